/*
 * Sets up a test environment with one open event and supplies a catalogue of named factories, each
 * building one window of the program. WindowEnv writes the program's files into its folder,
 * creates the configuration objects, then the event, and the main window last. FillSampleEvent and
 * the factories reach the event's tables through the shared UrWKDaten, so a WindowEnv has to exist
 * before either is used. A factory returns a plain pointer whose owner differs: some windows are
 * handed to the environment, others hang on a hidden holder widget, and the rest free themselves
 * when closed. The entries are not independent, because some add rows or open tables that later
 * entries meet.
 */
#include "WindowCatalog.h"

#include "support/FactoryLayouts.h"
#include "data/AppCfgAllg.h"

#include "courses/descriptions/IOFPal.h"
#include "courses/descriptions/IOFSymDlgs.h"
#include "courses/files/RlyBahnImport.h"
#include "courses/forking/KombiAutoDlg.h"
#include "courses/forking/RlyBahnVerteilung.h"
#include "courses/forking/RlyBerKombi.h"
#include "courses/model/RlyBahnBahnen.h"
#include "courses/model/RlyBahnKategorien.h"
#include "courses/model/RlyBerBahnTz.h"
#include "courses/model/SuchBahn.h"
#include "courses/network/BahnPostenDlg.h"
#include "courses/network/BerPosten.h"
#include "courses/network/RlyBahnPosBes.h"
#include "courses/network/SuchPosten.h"
#include "courses/reports/RlyBerBahn.h"
#include "courses/reports/RlyBerStrecken.h"
#include "data/PmMLComp.h"
#include "devices/emit/NavZielEmitSetMTR.h"
#include "devices/emit/NavZielEmitStationenAuslesen.h"
#include "devices/lostcards/NavSILostImport.h"
#include "devices/lostcards/RlySILost.h"
#include "devices/sportident/ComDrv32Cfg.h"
#include "devices/stations/NavZielSIPostenAuswerten.h"
#include "devices/stations/NavZielSIStationenAuslesen.h"
#include "frame/PmEmailSend.h"
#include "finish/results/ErgAutoIntSekDlg.h"
#include "finish/results/RlyBerErg.h"
#include "finish/readout/RlyZielSIKartenLesen.h"
#include "finish/evaluation/RlyZielSIKartenAuswerten.h"
#include "finish/evaluation/NavSICheckStempelDlg.h"
#include "finish/evaluation/SIInsertCodeDlg.h"
#include "finish/evaluation/SIStempelDlg.h"
#include "finish/cards/RlyZielSIPostenAuswerten.h"
#include "finish/readout/StNrDlgRly.h"
#include "finish/results/RlyZielErg.h"
#include "finish/manual/RlyZielEingabe.h"
#include "finish/manual/RlyZielSIEingabe.h"
#include "finish/reports/RlyZielReports.h"
#include "finish/chips/RlyZielPosReserv.h"
#include "finish/chips/RlyZielSIKartenZuordnen.h"
#include "finish/reports/RlyBerProt.h"
#include "data/WKDatenAllg.h"
#include "entries/master/AdressDlg.h"
#include "entries/master/ClubDlg.h"
#include "entries/master/MoveKat.h"
#include "entries/master/NavArchivSuchen.h"
#include "entries/master/NavMldClub.h"
#include "entries/master/NavMldDirClubArchiv.h"
#include "entries/master/RlyMldKategorien.h"
#include "entries/fees/NavMldStgCfg.h"
#include "entries/fees/NavStartgeld2Dlg.h"
#include "entries/fees/RlyMldStartgeld.h"
#include "entries/imports/RlyMldImport.h"
#include "entries/imports/RlyMldImportLaeufer.h"
#include "entries/teams/RlyMldTeilnehmer.h"
#include "frame/Info.h"
#include "frame/NavNameToV10Dlg.h"
#include "frame/NavWKAuswLoe.h"
#include "frame/NetzwerkDlg.h"
#include "frame/NetzwerkFehlerDlg.h"
#include "frame/MailGenDlg.h"
#include "frame/NumDlg.h"
#include "frame/PmEmailDefDlg.h"
#include "frame/childfrm.h"
#include "frame/Pictures.h"
#include "frame/PmMLOverrideDlg.h"
#include "frame/PmMLSelectDlg.h"
#include "frame/RlyEmitCfgDlg.h"
#include "frame/RlyInfo.h"
#include "frame/RlySICfgDlg.h"
#include "frame/RlyWKBearbeiten.h"
#include "frame/NavWKReparieren.h"
#include "frame/NavWKSichern.h"
#include "frame/RlyWKExport.h"
#include "frame/RlyWKImport.h"
#include "frame/RlyWKKopieren.h"
#include "frame/Splash.h"
#include "frame/Wartedlg.h"
#include "entries/dialogs/BerAdress.h"
#include "entries/dialogs/BerClub.h"
#include "entries/dialogs/BerKat.h"
#include "entries/dialogs/BerMeldTz.h"
#include "entries/dialogs/RlyBerTeiln.h"
#include "entries/dialogs/SuchClub.h"
#include "entries/dialogs/SuchKat.h"
#include "entries/dialogs/SuchTeiln.h"
#include "platform/Paths.h"
#include "platform/db/Table.h"
#include "startlists/draw/RlyStlErstellen.h"
#include "startlists/lists/RlyBerStl.h"
#include "startlists/lists/RlyStlListen.h"
#include "startlists/lists/SelectLNrDlg.h"
#include "startlists/massstart/RlyStlNotstart.h"
#include "startlists/restart/RlyRestartListen.h"
#include "startlists/restart/RlyRestartOrganisation.h"
#include "startlists/settings/RlyStlOrganisation.h"
#include "platform/CPDrv.h"
#include "report/LayoutDefDlg.h"
#include "report/LayoutTextDlg.h"
#include "report/NavSaveRPF.h"
#include "report/PmLabelPrintDlg.h"
#include "report/PmLabels.h"
#include "report/PmReportColSelectDlg.h"
#include "report/PmReportEditor.h"
#include "report/PmWebServerDef.h"
#include "report/PmWebUploadDlg.h"
#include "report/InterfaceReport.h"
#include "report/PublishReport.h"
#include "report/RptGrids.h"

#include <QDate>
#include <QFile>

#include <gtest/gtest.h>

namespace rdesk::test {

namespace {

// Turns a calendar date into a day number counted from 30 December 1899, the zero day of Delphi's
// TDateTime. The event date 14 June 2025 becomes 45822.0; the fraction, which would be the time of
// day, stays zero.
double days(const QDate &date)
{
    return double(QDate(1899, 12, 30).daysTo(date));
}

// Builds a factory for windows that the environment owns. The arguments are copied into the lambda
// when the catalogue is built and passed on as const values at each call, so the factory can run
// repeatedly and makes a fresh window each time. Arguments that need a live environment cannot be
// given here; those entries have their own lambda.
template <class W, class... Args>
std::function<QWidget *(WindowEnv &)> make(Args... args)
{
    return [=](WindowEnv &env) -> QWidget * { return env.Own(std::make_unique<W>(args...)); };
}

// A table of the open event (`archive`: of the archive), settings only.
std::unique_ptr<db::Table> eventTable(const char *name, bool archive = false)
{
    // The table is returned closed and belongs to the caller. It has to be attached to its
    // database before it is opened, and which of the two databases that is gets decided here once.
    auto table = std::make_unique<db::Table>();
    if (archive)
        UrWKDaten->AttachArchiveTable(*table);
    else
        UrWKDaten->AttachTable(*table);
    table->SetTableName(QString::fromLatin1(name));
    return table;
}

// An open cursor on a table of the open event, kept as long as the main window.
db::Table &eventTable(WindowEnv &env, const QString &name)
{
    // The main window is the parent, so the reference stays valid until the main window is
    // destroyed. WindowEnv's destructor clears its owned windows before that, which lets a dialog
    // keep the reference for its whole life. Each call adds another open table.
    auto *table = new db::Table(&env.Main());
    UrWKDaten->AttachTable(*table);
    table->SetTableName(name);
    table->Open();
    return *table;
}

// A child window deletes itself when it is closed: the catalogue does not own it.
template <class W>
std::function<QWidget *(WindowEnv &)> selfFreeingChild()
{
    // The result must not be passed to Own: the window would then have two owners, itself on
    // closing and the environment. The caller has to close it to get rid of it.
    return [](WindowEnv &) -> QWidget * { return new W(nullptr, nullptr); };
}

// A search dialog over tables of the open event that live as long as the
// environment (they belong to a hidden holder, the dialog's owner).
template <class Dialog>
std::function<QWidget *(WindowEnv &)> search(const char *table, const char *index)
{
    // The lambda keeps the two bare pointers, not copies of the text, so table and index have to
    // be string literals or live as long as the catalogue.
    return [=](WindowEnv &env) -> QWidget * {
        // The holder is what the environment owns. Tables and dialog are created with it as their
        // parent, so they go when it goes and the dialog is returned without a call to Own.
        QWidget *holder = env.Own(std::make_unique<QWidget>());
        auto open = [holder](const char *name, const char *order) {
            auto *t = new db::Table(holder);
            UrWKDaten->AttachTable(*t);
            t->SetTableName(QLatin1String(name));
            t->SetIndexName(QLatin1String(order));
            t->Open();
            return t;
        };
        db::Table *main = open(table, index);
        // The runner search takes two more tables and a number, so its constructor does not fit
        // the general call. With a plain if both calls would have to compile for each dialog type;
        // if constexpr drops the one that does not apply.
        if constexpr (std::is_same_v<Dialog, TSuchTeilnForm>)
            return new TSuchTeilnForm(holder, *main, *open("Club", ""), *open("Kat", ""), -1);
        else
            return new Dialog(holder, *main);
    };
}

// A child window kept by the environment (not freed when it closes).
template <class W, class... Args>
std::function<QWidget *(WindowEnv &)> child(Args... args)
{
    // The first constructor argument is fixed to null here, so args holds just what follows it.
    return [=](WindowEnv &env) -> QWidget * {
        auto window = std::make_unique<W>(nullptr, args...);
        // Has to be cleared before the window is handed over. With it set, closing the window
        // would delete an object the environment still owns and deletes again later.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        return env.Own(std::move(window));
    };
}

} // namespace

// Builds the environment in the order its parts depend on each other: program name, files in the
// folder, configuration objects, event, main window. A step that fails is recorded with EXPECT and
// construction goes on, because the ASSERT macros of GoogleTest return from the function and
// cannot be used in a constructor.
WindowEnv::WindowEnv()
{
    SetApplicationTitle();
    // The name matches the base name of the two files written below, rdesk3.MLF and rdesk3.ini,
    // and is set before the configuration objects are created.
    paths::setProgramName(QStringLiteral("rdesk3"));
    // The path is joined by the compiler from two adjacent literals, so RDESK_RESOURCES_DIR must
    // be defined as a quoted string without a closing slash.
    QFile shipped(QStringLiteral(RDESK_RESOURCES_DIR "/rdesk3.MLF"));
    EXPECT_TRUE(shipped.open(QIODevice::ReadOnly)) << "resources/rdesk3.MLF is missing";
    // If the file could not be opened, readAll yields nothing and an empty rdesk3.MLF is written;
    // the failed check above is then the first sign of the trouble.
    folder.write(QStringLiteral("rdesk3.MLF"), shipped.readAll());
    folder.write(QStringLiteral("rdesk3.ini"), "[General]\r\nLanguage=3\r\n");

    // All three objects come before the event, since the event folder is created through wkDaten
    // and the event is selected through appCfg.
    m_objects.CreateAppCfg();
    m_objects.CreateWKCfg();
    m_objects.CreateWKDaten();

    TRlyWKCfg event;
    event.WKNr = 1;
    event.Name = QStringLiteral("Stadtstaffel");
    event.ZTDate = days(QDate(2025, 6, 14));
    // Times are counted in tenths of a second: 36000 of them make an hour, so this is 360000, ten
    // hours.
    event.ZT = 10 * 36000;
    event.ChipSystem = 1;
    // The fee names the German program gives a new event (made here before
    // the main window sets the language).
    for (int i = 1; i <= 5; ++i)
        event.EFName[i] = QStringLiteral("Gebühr Nr. %1").arg(i);
    // The call does the work as well as the check: it creates the event folder, and 0 is the
    // result expected of it. It must come before the event is selected.
    EXPECT_EQ(m_objects.wkDaten->CreateEventFolder(event), 0);
    // The number has to be the WKNr given to the event above.
    m_objects.appCfg->SetWKI(1);

    // Comes last, when the configuration exists and event 1 is selected.
    m_main = std::make_unique<TRlyMainForm>();
    // Registers a bare pointer while m_main stays the owner, so the destructor has to take the
    // registration back.
    SetMainWindow(m_main.get());
}

// Takes things down against the order of construction. The owned windows go first because they may
// use tables whose parent is the main window. The registration is cleared after the main window
// has gone, so it still stands while that window is being destroyed, and the data objects are
// released when no window is left that needs them.
WindowEnv::~WindowEnv()
{
    m_owned.clear();
    m_main.reset();
    SetMainWindow(nullptr);
    m_objects.Release();
    // The name is not a member of the environment and would otherwise outlast it, so it is put
    // back to empty for whatever runs next in the same process.
    paths::setProgramName({});
}

namespace {

// Appends a row to a table of the open event.
void addRow(const char *table, const QList<std::pair<const char *, QVariant>> &values)
{
    // The table is opened and closed again for each row. That is slow for many rows but leaves no
    // table open behind, which matters to the catalogue entry that needs the event's tables to
    // itself.
    std::unique_ptr<db::Table> t = eventTable(table);
    t->Open();
    t->Append();
    // Columns not named in the list are not touched, so a short list is enough for a row such as
    // the reserve runner's.
    for (const auto &[field, value] : values)
        t->FieldByName(QLatin1String(field)).SetValue(value);
    t->Post();
    t->Close();
}

} // namespace

// Fills the event with two categories, twelve clubs, twelve ordinary teams, one team with a high
// start number, a reserve team and two courses. The keys are fixed numbers that refer to each
// other across the tables, so it is meant for a fresh event: a second call would try to append the
// same numbers again.
void FillSampleEvent()
{
    // One hour in tenths of a second, the same unit as the event's ZT.
    constexpr int hour = 36000;
    // AnzL has to agree with the three legs the teams of this category get below, and BahnNr1 to
    // BahnNr3 point to course 1, which is created further down.
    addRow("Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren Elite"}, {"AnzL", 3}, {"Startgeld", 145.5},
                   {"StartNr1", 101}, {"StartZ1", hour}, {"NotStartZ1", 2 * hour}, {"Vakant", 1}, {"BahnNr1", 1},
                   {"BahnNr2", 1}, {"BahnNr3", 1}, {"RestartStr", 3}, {"RestartZ", 3 * hour}, {"RestartL", 3}});
    // Two legs, both on course 2. The start is 3000 tenths, that is five minutes, after the first
    // category's; the team loop repeats the same sum for its start times.
    addRow("Kat", {{"KatNr", 2}, {"KatKurz", "D21"}, {"KatLang", "Damen Elite"}, {"AnzL", 2}, {"Startgeld", 98.0},
                   {"StartNr1", 201}, {"StartZ1", hour + 3000}, {"Vakant", 0}, {"BahnNr1", 2}, {"BahnNr2", 2},
                   {"RestartStr", -1}});
    // Each row gives Ort, Abk and Nat in that order. There are twelve of them because teams 1 to
    // 12 use their own number as their club number. The umlauts make the windows show text beyond
    // ASCII.
    const char *const towns[][3] = {
        {"Zürich", "OLZ", "SUI"},      {"Bern", "OLG Bern", "SUI"},   {"St. Gallen", "OLG StG", "SUI"},
        {"Basel", "OLV Basel", "SUI"}, {"Freiburg", "OLF", "GER"},    {"München", "TSV Mü", "GER"},
        {"Stuttgart", "SV Stgt", "GER"}, {"Konstanz", "OLK", "GER"},  {"Luzern", "OLG Lu", "SUI"},
        {"Winterthur", "OLV Wi", "SUI"}, {"Augsburg", "TSG Augs", "GER"}, {"Lörrach", "OLL", "GER"}};
    // Raised before use, so the clubs are numbered from 1 to 12. Club 7, which the fee window's
    // entry looks for, is therefore present in a filled event.
    int club = 0;
    for (const auto &town : towns) {
        ++club;
        addRow("Club", {{"ClubNr", club}, {"Ort", QString::fromUtf8(town[0])}, {"Abk", QString::fromUtf8(town[1])},
                        {"Nat", QString::fromUtf8(town[2])}});
    }
    // Picked by runner number modulo 6: runner 1 gets the second pair, runner 6 the first. Names
    // therefore repeat across the teams, and a runner can be told apart by his number, not by his
    // name.
    const char *const names[][2] = {{"Müller", "Jörg"}, {"Brenck", "Halvar"}, {"Imhof", "Beat"},
                                    {"Schäfer", "Anna"}, {"Oswald", "Eva"},    {"Keller", "Max"}};
    // Counts on across all teams and is never reset, so it serves as the unique IdNr. The twelve
    // teams use 1 to 32 (eight times three and four times two), the next team 33 to 35 and the
    // reserve runner 36.
    int runner = 0;
    // One entry per leg, with a letter for each of the two parts of course 1. Over the three legs
    // the first part is run as A, B, C and the second as B, C, A, so each team covers each variant
    // once.
    static const char *const forks[] = {"AB", "BC", "CA"};
    for (int team = 1; team <= 12; ++team) {
        const bool men = team <= 8;
        const int legs = men ? 3 : 2;
        // Must equal the StartZ1 of the team's category above, 36000 or 39000.
        const int start = men ? hour : hour + 3000;
        // The start numbers begin at the StartNr1 of the category: team 1 gets 101, and team 9,
        // the first of the second category, gets 192 + 9 = 201. StBez runs through 2, 3, 1 as the
        // team number rises.
        QList<std::pair<const char *, QVariant>> row = {{"IdNr", team},     {"KatNr", men ? 1 : 2},
                                                        {"ClubNr", team},   {"StBez", QString::number(team % 3 + 1)},
                                                        {"StartNr", (men ? 100 : 192) + team}, {"StBlock", -1}};
        // The times of all legs are columns of the one team row, so they are collected here before
        // the row is written. The two name arrays have three entries, which is the upper limit for
        // legs.
        for (int leg = 1; leg <= legs; ++leg) {
            static const char *const starts[] = {"Start1", "Start2", "Start3"};
            static const char *const finishes[] = {"Ziel1", "Ziel2", "Ziel3"};
            // A leg lasts 4800 tenths, eight minutes, and each team is shifted by its number in
            // seconds. Team 2 starts leg 2 at 36000 + 4800 + 20 = 40820, which is also the finish
            // of its leg 1, so the legs join without a gap.
            row.append({starts[leg - 1], start + (leg - 1) * 4800 + team * 10});
            row.append({finishes[leg - 1], start + leg * 4800 + team * 10});
        }
        addRow("Teiln", row);
        for (int leg = 1; leg <= legs; ++leg) {
            // Has to come before the name is picked and the row is written, since both use the new
            // number.
            ++runner;
            const auto &name = names[runner % 6];
            // StIdNr ties the runner to the IdNr of his team row. Jgg stays between 85 and 99:
            // runner 14 gets 99 and runner 15 starts at 85 again. Teams of the second category use
            // variant A because their course has no other.
            addRow("TeilnSt", {{"IdNr", runner},
                               {"StIdNr", team},
                               {"LNr", leg},
                               {"Name", QString::fromUtf8(name[0])},
                               {"Vorname", QString::fromUtf8(name[1])},
                               {"Jgg", 85 + runner % 15},
                               {"SIKartenNr", 2001000 + runner},
                               {"Var", men ? QString::fromLatin1(forks[leg - 1]) : QStringLiteral("A")}});
        }
    }
    // A team numbered in the five-digit range of a large event, and a
    // reserve team with its runner.
    addRow("Teiln", {{"IdNr", 13}, {"KatNr", 1}, {"ClubNr", 12}, {"StBez", "1"}, {"StartNr", 50013}, {"StBlock", -1}});
    // The increment and the later use of runner in the same list are well defined, because the
    // elements of a braced list are evaluated from left to right. The first of these runners gets
    // IdNr 33 and chip 2001033.
    for (int leg = 1; leg <= 3; ++leg)
        addRow("TeilnSt", {{"IdNr", ++runner}, {"StIdNr", 13}, {"LNr", leg}, {"Name", "Oswald"}, {"Vorname", "Eva"},
                           {"Jgg", 90}, {"SIKartenNr", 2001000 + runner}, {"Var", QString::fromLatin1(forks[leg - 1])}});
    // The category, team and runner of the reserve hang together through KatNr 11000 and team 14.
    // The runner is given no SIKartenNr, so he is the one sample runner without a chip.
    addRow("Kat", {{"KatNr", 11000}, {"KatKurz", "Res"}, {"KatLang", "Reserve"}, {"AnzL", 1}, {"Vakant", 0}});
    addRow("Teiln", {{"IdNr", 14}, {"KatNr", 11000}, {"ClubNr", -1}, {"StBez", "Reserve"}, {"StartNr", -1}, {"StBlock", -1}});
    addRow("TeilnSt", {{"IdNr", ++runner}, {"StIdNr", 14}, {"LNr", 1}, {"Name", "Reserve"}});
    // Both courses name this control as their StartCodeNr.
    addRow("PosBes", {{"CodeNr", 1}, {"PTyp", 1}, {"PBes", "Startpunkt"}});
    // Used as the last control, CodeNr3, in all parts of course 1.
    addRow("PosBes", {{"CodeNr", 10}, {"PTyp", 2}, {"PBes", "Pflichtstrecke Ziel"}});
    const char *const places[] = {"Waldecke", "Bachknie", "Felsen", "Hügelkuppe", "Mulde", "Zaunecke"};
    // Gives codes 31 to 36, which are the codes the course parts below refer to.
    for (int i = 0; i < 6; ++i)
        addRow("PosBes", {{"CodeNr", 31 + i}, {"PTyp", 0}, {"PBes", QString::fromUtf8(places[i])}});
    // AnzTb and AnzVar announce two parts with three variants each and have to match the rows the
    // BahnTeil loop writes.
    addRow("Bahnen", {{"BahnNr", 1}, {"Bez", "Herren Gabelung"}, {"ZielStr", 120}, {"ZielTyp", 0},
                      {"StartCodeNr", 1}, {"AnzTb", 2}, {"AnzVar", 3}});
    addRow("Bahnen", {{"BahnNr", 2}, {"Bez", "Damen Kurzbahn"}, {"ZielStr", 80}, {"ZielTyp", 1},
                      {"StartCodeNr", 1}, {"AnzTb", 1}, {"AnzVar", 1}});
    // Numbers the parts of both courses in one sequence: 1 to 6 for course 1 and 7 for course 2.
    int part = 0;
    // Writes one row for each part and variant. Variant C, with var 2, gets 2.45 km, 70 m of climb
    // and the controls 33, 36 and 10. The two parts differ in TbNr but use the same controls.
    for (int part1 = 1; part1 <= 2; ++part1)
        for (int var = 0; var < 3; ++var)
            addRow("BahnTeil", {{"IdNr", ++part}, {"BahnNr", 1}, {"TbNr", part1}, {"Var", QString(QChar(u'A' + var))},
                                {"BahnKm", 2.25 + var * 0.1}, {"BahnHm", 60 + var * 5}, {"CodeNr1", 31 + var},
                                {"CodeNr2", 34 + var}, {"CodeNr3", 10}});
    // The single part and variant of course 2, matching its AnzTb and AnzVar of 1.
    addRow("BahnTeil", {{"IdNr", ++part}, {"BahnNr", 2}, {"TbNr", 1}, {"Var", "A"}, {"BahnKm", 4.2}, {"BahnHm", 150},
                        {"CodeNr1", 31}, {"CodeNr2", 32}, {"CodeNr3", 33}});
}

// The list is built once, at the first call, and lives to the end of the program, so the reference
// can be kept. Building it opens no window and no table; that happens when an entry's function is
// called. Where a class appears in two forms, the words after its name tell them apart. New
// entries should respect the order, since some rely on rows or closed tables left by those before
// them.
const std::vector<WindowEntry> &Windows()
{
    static const std::vector<WindowEntry> windows = {
        {"TRlyMainForm", [](WindowEnv &env) -> QWidget * { return &env.Main(); }},
        // Needs every table of the event to itself: before any entry keeps one open.
        {"TRlyStlErstellenForm", selfFreeingChild<TRlyStlErstellenForm>()},
        {"TSplashForm", make<TSplashForm>()},
        {"TNavWKAuswaehlenForm select", make<TNavWKAuswaehlenForm>(nullptr, true)},
        {"TNavWKAuswaehlenForm delete", make<TNavWKAuswaehlenForm>(nullptr, false)},
        {"TRlyWKBearbeitenForm new", make<TRlyWKBearbeitenForm>(nullptr, true)},
        {"TRlyWKBearbeitenForm edit", make<TRlyWKBearbeitenForm>(nullptr, false)},
        {"TNavWKSichernForm backup", make<TNavWKSichernForm>(nullptr, true)},
        {"TNavWKSichernForm restore", make<TNavWKSichernForm>(nullptr, false)},
        {"TNavWKReparierenForm", make<TNavWKReparierenForm>(nullptr)},
        {"TRlyWKExportForm", make<TRlyWKExportForm>(nullptr)},
        {"TRlyWKKopierenForm", make<TRlyWKKopierenForm>(nullptr)},
        {"TRlyWKImportForm",
         [](WindowEnv &) -> QWidget * {
             // A child window frees itself when it is closed.
             auto *w = new TRlyWKImportForm(nullptr, nullptr);
             w->EnsureCreated();
             return w;
         }},
        {"TRlySICfgForm", make<TRlySICfgForm>(nullptr)},
        {"TRlyEmitCfgForm", make<TRlyEmitCfgForm>(nullptr)},
        {"TNetzwerkForm", make<TNetzwerkForm>(nullptr)},
        {"TNetzwerkFehlerForm", [](WindowEnv &env) -> QWidget * {
             // The network check translates it when it shows it.
             QWidget *dialog = env.Own(std::make_unique<TNetzwerkFehlerForm>(nullptr, &env.Main()));
             TranslateComponent(dialog);
             return dialog;
         }},
        {"TRlyHilfeInfoBox", make<TRlyHilfeInfoBox>(nullptr)},
        {"TMLSelectForm", [](WindowEnv &env) -> QWidget * {
             // The translator is looked up when the entry runs. Given as an argument to make, it
             // would be dereferenced while the list is being built, possibly before any
             // environment exists.
             return env.Own(std::make_unique<TMLSelectForm>(nullptr, *GlobalTranslator(), 0));
         }},
        {"TPmMLOverrideDialog", make<TPmMLOverrideDialog>(nullptr)},
        {"TNummernForm", make<TNummernForm>(nullptr, 1, QStringLiteral("Geben Sie die 1. Startnummer ein:"),
                                            QStringLiteral("1. Startnummer"))},
        {"TNavNameToV10Form", make<TNavNameToV10Form>(nullptr, QStringList{QStringLiteral("Brenck Halvar")})},
        {"TMoveKatForm", [](WindowEnv &env) -> QWidget * {
             // The table is a temporary and is gone at the end of this statement. The dialog may
             // take its settings while it is being constructed but must not hold on to it.
             return env.Own(std::make_unique<TMoveKatForm>(nullptr, *eventTable("Kat")));
         }},
        {"TAdressForm", [](WindowEnv &env) -> QWidget * {
             return env.Own(std::make_unique<TAdressForm>(nullptr, -1, QStringLiteral("OLG Bern"), *eventTable("Adress")));
         }},
        {"TClubForm", [](WindowEnv &env) -> QWidget * {
             return env.Own(std::make_unique<TClubForm>(nullptr, -1, *eventTable("Club"), *eventTable("Adress")));
         }},
        {"TNavMldDirClubArchivForm", [](WindowEnv &env) -> QWidget * {
             // The order counts: club and address table of the event first, then the same two of
             // the archive. All four last no longer than the construction of the dialog.
             return env.Own(std::make_unique<TNavMldDirClubArchivForm>(nullptr, *eventTable("Club"), *eventTable("Adress"),
                                                                       *eventTable("ArClub", true),
                                                                       *eventTable("ArAdress", true)));
         }},
        {"TRlyMldKategorienForm", [](WindowEnv &) -> QWidget * {
             // A child window frees itself when it is closed.
             auto *w = new TRlyMldKategorienForm(nullptr, nullptr);
             w->EnsureCreated();
             return w;
         }},
        {"TNavMldClubForm", [](WindowEnv &) -> QWidget * {
             auto *w = new TNavMldClubForm(nullptr, nullptr);
             w->EnsureCreated();
             return w;
         }},
        {"TNavArchivSuchenForm", [](WindowEnv &) -> QWidget * {
             // A runner in the archive, else the window does not open.
             std::unique_ptr<db::Table> runners = eventTable("ArTeiln", true);
             runners->Open();
             // Adds the runner just when there is none, so opening the window again does not pile
             // up rows. The table is closed again before the window is created.
             if (runners->IsEmpty()) {
                 runners->Append();
                 runners->FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("Brenck"));
                 runners->FieldByName(QStringLiteral("Vorname")).SetAsString(QStringLiteral("Halvar"));
                 runners->Post();
             }
             runners->Close();
             auto *w = new TNavArchivSuchenForm(nullptr, nullptr);
             w->EnsureCreated();
             return w;
         }},
        {"TSuchKatForm", search<TSuchKatForm>("Kat", "KatKurz")},
        {"TSuchClubForm", search<TSuchClubForm>("Club", "OrtAbk")},
        {"TSuchTeilnForm", search<TSuchTeilnForm>("Teiln", "StartNr")},
        {"TBereichKatForm", make<TBereichKatForm>(nullptr, false)},
        {"TBereichClubForm", make<TBereichClubForm>(nullptr, false)},
        {"TBereichMeldungTzForm", make<TBereichMeldungTzForm>(nullptr, false)},
        {"TBereichRlyTeilnForm", make<TBereichRlyTeilnForm>(nullptr)},
        {"TBereichAdressForm archive", make<TBereichAdressForm>(nullptr, true)},
        {"TNavMldStgCfgForm", make<TNavMldStgCfgForm>(nullptr)},
        {"TNavStartgeld2Form", [](WindowEnv &env) -> QWidget * {
             // The dialog reads the category on which the caller's table stands.
             QWidget *holder = env.Own(std::make_unique<QWidget>());
             // Both the table and the dialog are children of the holder that the environment owns,
             // so the dialog is returned without being handed to Own itself. The table has to be
             // open before the dialog is built, as it is then that it stands on a category.
             auto *kat = new db::Table(holder);
             UrWKDaten->AttachTable(*kat);
             kat->SetTableName(QStringLiteral("Kat"));
             kat->Open();
             return new TNavStartgeld2Form(holder, *kat);
         }},
        {"TRlyMldImportForm",
         [](WindowEnv &) -> QWidget * {
             auto *w = new TRlyMldImportForm(nullptr, nullptr);
             w->EnsureCreated();
             return w;
         }},
        {"TRlyMldImportLaeuferForm",
         [](WindowEnv &) -> QWidget * {
             auto *w = new TRlyMldImportLaeuferForm(nullptr, nullptr);
             w->EnsureCreated();
             return w;
         }},
        {"TRlyMldStartgeldForm", [](WindowEnv &) -> QWidget * {
             // A club above 0, else the window does not open.
             db::Table club;
             // A local table, closed at the latest when the lambda returns; it is still there
             // while the window is being created.
             UrWKDaten->AttachTable(club);
             club.SetTableName(QStringLiteral("Club"));
             club.Open();
             // In an event filled by FillSampleEvent club 7 is found and nothing is added. In an
             // empty event the row is appended at the first run and found at the next.
             if (!club.Locate(QStringLiteral("ClubNr"), 7)) {
                 club.Append();
                 club.FieldByName(QStringLiteral("ClubNr")).SetAsInteger(7);
                 club.FieldByName(QStringLiteral("Ort")).SetAsString(QStringLiteral("Zürich"));
                 club.Post();
             }
             // A child window frees itself when it is closed.
             auto *w = new TRlyMldStartgeldForm(nullptr, nullptr);
             w->EnsureCreated();
             return w;
         }},
        {"TRlyMldTeilnehmerForm", [](WindowEnv &) -> QWidget * {
             // A category and a club (club 7 of the fee window), else the window does not open.
             db::Table kat;
             UrWKDaten->AttachTable(kat);
             kat.SetTableName(QStringLiteral("Kat"));
             kat.Open();
             // Adds a category if there is none but does not add a club. In an event without
             // sample data the club comes from the fee window's entry, so this one has to stay
             // behind it.
             if (kat.IsEmpty()) {
                 kat.Append();
                 kat.FieldByName(QStringLiteral("KatNr")).SetAsInteger(1);
                 kat.FieldByName(QStringLiteral("KatKurz")).SetAsString(QStringLiteral("H21"));
                 kat.FieldByName(QStringLiteral("AnzL")).SetAsInteger(4);
                 kat.Post();
             }
             auto *w = new TRlyMldTeilnehmerForm(nullptr, nullptr);
             w->EnsureCreated();
             return w;
         }},
        {"TWarteBox", make<TWarteBox>(nullptr, QStringLiteral("Wettkampf reparieren"), QStringLiteral("Bitte warten"))},
        {"TSuchBahnForm", [](WindowEnv &env) -> QWidget * {
             // This dialog works on an open table for as long as it lives, so it gets one that
             // belongs to the main window and not a temporary one as the club and address dialogs
             // do.
             return env.Own(std::make_unique<TSuchBahnForm>(nullptr, eventTable(env, QStringLiteral("Bahnen"))));
         }},
        {"TBahnPostenForm", [](WindowEnv &env) -> QWidget * {
             return env.Own(std::make_unique<TBahnPostenForm>(nullptr, eventTable(env, QStringLiteral("BahnTeil"))));
         }},
        {"TKombiAutoForm", make<TKombiAutoForm>(nullptr, -1)},
        {"TBereichRlyKombiForm", make<TBereichRlyKombiForm>(nullptr)},
        {"TSuchPostenForm", [](WindowEnv &env) -> QWidget * {
             return env.Own(std::make_unique<TSuchPostenForm>(nullptr, eventTable(env, QStringLiteral("PosBes"))));
         }},
        {"TRlyBahnBahnenForm", [](WindowEnv &env) -> QWidget * {
             // It checks the text font of the descriptions as its view opens.
             env.messages.allowUnexpected(true);
             return new TRlyBahnBahnenForm(nullptr, nullptr);
         }},
        {"TRlyBahnVerteilungForm", selfFreeingChild<TRlyBahnVerteilungForm>()},
        {"TBereichRlyBahnForm", make<TBereichRlyBahnForm>(nullptr)},
        {"TBereichRlyStreckenForm", make<TBereichRlyStreckenForm>(nullptr)},
        {"TIOFSymPalette", make<TIOFSymPalette>(nullptr)},
        {"TIOFSymFDlg", make<TIOFSymFDlg>(nullptr)},
        {"TIOFSymRouteForm", [](WindowEnv &env) -> QWidget * {
             db::Table &posBes = eventTable(env, QStringLiteral("PosBes"));
             return env.Own(std::make_unique<TIOFSymRouteForm>(nullptr, posBes));
         }},
        {"TRlyBahnImportForm", selfFreeingChild<TRlyBahnImportForm>(), false},
        {"TBereichRlyBahnTzForm", make<TBereichRlyBahnTzForm>(nullptr)},
        {"TBereichPostenForm", make<TBereichPostenForm>(nullptr)},
        {"TRlyStlOrganisationForm", selfFreeingChild<TRlyStlOrganisationForm>()},
        {"TRlyStlListenForm", selfFreeingChild<TRlyStlListenForm>()},
        {"TBereichRlyStartlistenForm", make<TBereichRlyStartlistenForm>(nullptr)},
        {"TSelectLNrForm", make<TSelectLNrForm>(nullptr)},
        {"TRlyStlNotstartForm", selfFreeingChild<TRlyStlNotstartForm>()},
        {"TRlyRestartOrganisationForm", selfFreeingChild<TRlyRestartOrganisationForm>()},
        {"TRlyRestartListenForm", selfFreeingChild<TRlyRestartListenForm>()},
        {"TBereichRlyRestartlistenForm", make<TBereichRlyRestartlistenForm>(nullptr)},
        // Results
        {"TBereichRlyErgebnisForm", make<TBereichRlyErgebnisForm>(nullptr)},
        {"TErgAutoIntSekForm", make<TErgAutoIntSekForm>(nullptr)},
        // Report layouts and labels
        {"TReportEditorForm", make<TReportEditorForm>(nullptr, QStringLiteral("000100001.rpf"), true)},
        {"TLayoutTextDialog", make<TLayoutTextDialog>(nullptr, QStringLiteral("Zeit"), QStringLiteral("Text"))},
        {"TPmReportColSelectForm", [](WindowEnv &env) -> QWidget * {
             // Static, so the object is still there when the dialog uses it after the factory has
             // returned. It is a single object for the whole process: what one opening changes in
             // it is met by the next.
             static TRptLabelListe line;
             return env.Own(std::make_unique<TPmReportColSelectForm>(nullptr, line));
         }},
        {"TPmLabelPrintDialog", make<TPmLabelPrintDialog>(nullptr, QString())},
        {"TLayoutDefDialog", [](WindowEnv &env) -> QWidget * {
             static TLabelLayout layout;
             return env.Own(std::make_unique<TLayoutDefDialog>(nullptr, &layout));
         }},
        {"TNavSaveRPFForm", make<TNavSaveRPFForm>(nullptr, nullptr)},
        {"TMailGenForm", make<TMailGenForm>(nullptr)},
        {"TPmWebServerDefForm", [](WindowEnv &env) -> QWidget * {
             static TWebServer target;
             return env.Own(std::make_unique<TPmWebServerDefForm>(nullptr, QStringList{QStringLiteral("erg.htm")},
                                                                  &target));
         }},
        {"TPmWebUploadForm", make<TPmWebUploadForm>(nullptr, QStringList{QStringLiteral("erg.htm")}, TWebServer{})},
        {"TPublishReportForm", [](WindowEnv &env) -> QWidget * {
             static TReportGrid grid;
             return env.Own(std::make_unique<TPublishReportForm>(nullptr, &grid));
         }},
        {"TInterfaceReportForm", [](WindowEnv &env) -> QWidget * {
             static TReportGrid grid;
             return env.Own(std::make_unique<TInterfaceReportForm>(nullptr, false, &grid, true));
         }},
        {"TComDrv32CfgForm", [](WindowEnv &env) -> QWidget * {
             static TCommPortDriver port;
             // A fixed list stands in for the ports of the machine. It is local and passed by
             // address, so it may be used during the call but not kept by the dialog.
             const QStringList found{QStringLiteral("/dev/ttyUSB0:  USB Serial Port")};
             return env.Own(TComDrv32CfgForm::CreateForPort(nullptr, port, QString(), &found));
         }},
        {"TPmEmailDefForm", [](WindowEnv &env) -> QWidget * {
             // The table needs its columns defined before it can be opened, and it is opened
             // before the dialog gets it.
             auto *recipients = new db::MemTable;
             TChildForm::DefineRecipientsTable(*recipients);
             recipients->Open();
             auto *dialog = env.Own(std::make_unique<TPmEmailDefForm>(nullptr, nullptr, *recipients));
             // Hands the table to the dialog, which frees it as its child. Qt deletes children
             // after the destructor of the derived class has run, so the table outlasts the
             // dialog's own members.
             recipients->setParent(dialog);
             return dialog;
         }},
        {"TNavZielEmitSetMTRForm", [](WindowEnv &env) -> QWidget * {
             // It reads the MTR as soon as it shows: no MTR here, "nicht bereit".
             env.messages.allowUnexpected(true);
             auto window = std::make_unique<TNavZielEmitSetMTRForm>(nullptr, nullptr);
             // The same rule as in child, written out because the messages have to be allowed
             // before the window is built.
             window->setAttribute(Qt::WA_DeleteOnClose, false);
             return env.Own(std::move(window));
         }},
        // The course windows bring the font notice of the IOF descriptions
        // once they are shown, where those fonts are not installed.
        {"TRlyBahnKategorienForm", [](WindowEnv &env) -> QWidget * {
             // None of the entries sets this back to false, so it stays on for the environment and
             // its later windows unless the caller resets it.
             env.messages.allowUnexpected(true);
             return new TRlyBahnKategorienForm(nullptr, nullptr);
         }},
        {"TRlyBahnPostennetzForm", [](WindowEnv &env) -> QWidget * {
             env.messages.allowUnexpected(true);
             return new TRlyBahnPostennetzForm(nullptr, nullptr);
         }},
        {"TNavZielEmitStationenAuslesenForm", child<TNavZielEmitStationenAuslesenForm>(static_cast<IMainFormUtil *>(nullptr))},
        {"TNavZielSIStationenAuslesenForm", child<TNavZielSIStationenAuslesenForm>(2, static_cast<IMainFormUtil *>(nullptr))},
        {"TRlySILostForm", child<TRlySILostForm>(static_cast<IMainFormUtil *>(nullptr))},
        {"TNavSILostImportForm", child<TNavSILostImportForm>(static_cast<IMainFormUtil *>(nullptr))},
        {"TNavZielSIPostenAuswertenForm", child<TNavZielSIPostenAuswertenForm>(static_cast<IMainFormUtil *>(nullptr))},
        {"TNavZielSISelectCheckForm", [](WindowEnv &env) -> QWidget * {
             return env.Own(CheckStationDialog(nullptr, QString(), true));
         }},
        // Finish: the read-out window (its settings dialog left out) and the chip owner dialog
        {"TRlyZielSIKartenLesenForm", [](WindowEnv &env) -> QWidget * {
             env.messages.allowUnexpected(true);
             // Installed before the window is constructed, so that the layout is in the report
             // folder from the start. The folder is read from RlyAppCfg when the entry runs, not
             // when the list is built.
             InstallFactoryLayout(RlyAppCfg->ReportDir, TRlyZielSIKartenLesenForm::HelpTopic, 0);
             auto *w = new TRlyZielSIKartenLesenForm(nullptr, nullptr);
             // An empty function takes the place of the settings dialog, which would otherwise
             // wait for input. It is set before the window is handed out, so it is in force by the
             // time the caller shows it.
             w->ProcessingDialog = [] {};
             return w;
         }},
        // Finish: the station evaluation of the relay (runners who did not start)
        {"TRlyZielSIPostenAuswertenForm", child<TRlyZielSIPostenAuswertenForm>(static_cast<IMainFormUtil *>(nullptr))},
        {"TStnrLNrForm", make<TStnrLNrForm>(nullptr, QStringLiteral("Definieren Sie den Eigentuemer dieses Chips"), -1, -1)},
        // Finish: the results window
        {"TRlyZielErgForm", [](WindowEnv &env) -> QWidget * {
             env.messages.allowUnexpected(true);
             InstallFactoryLayout(RlyAppCfg->ReportDir, TRlyZielErgForm::HelpTopic, 1);
             return new TRlyZielErgForm(nullptr, nullptr);
         }},
        {"TPmEMailSendForm", [](WindowEnv &env) -> QWidget * {
             auto window = std::make_unique<TPmEMailSendForm>(nullptr, TMailJob{});
             window->setAttribute(Qt::WA_DeleteOnClose, false);
             return env.Own(std::move(window));
         }},
        // Finish: typed finish times, finish times in punch order, the finish reports
        {"TRlyZielEingabeForm", [](WindowEnv &env) -> QWidget * {
             env.messages.allowUnexpected(true);
             InstallFactoryLayout(RlyAppCfg->ReportDir, TRlyZielEingabeForm::HelpTopic, 0);
             return new TRlyZielEingabeForm(nullptr, nullptr);
         }},
        {"TRlyZielSIEingabeForm", child<TRlyZielSIEingabeForm>(static_cast<IMainFormUtil *>(nullptr))},
        {"TRlyZielReportsForm", child<TRlyZielReportsForm>(static_cast<IMainFormUtil *>(nullptr))},
        // Finish: the card evaluation window (its settings dialog left out) and its punch dialogs
        {"TRlyZielSIKartenAuswertenForm", [](WindowEnv &env) -> QWidget * {
             env.messages.allowUnexpected(true);
             auto *w = new TRlyZielSIKartenAuswertenForm(nullptr, nullptr);
             // As in the read-out window, this has to be replaced before the caller gets the
             // window.
             w->ProcessingDialog = [] {};
             return w;
         }},
        {"TSIStempelForm", make<TSIStempelForm>(nullptr)},
        {"TSICheckstempelForm", make<TSICheckstempelForm>(nullptr)},
        {"TSIInsertCodeForm", make<TSIInsertCodeForm>(nullptr)},
        // Finish: the spare controls, the chip assignment (its reader finds
        // no station here) and the protocol range dialog of the card reports
        {"TRlyZielPosReservForm", selfFreeingChild<TRlyZielPosReservForm>()},
        {"TRlyZielSIKartenzuordnenForm", [](WindowEnv &env) -> QWidget * {
             env.messages.allowUnexpected(true);
             InstallFactoryLayout(RlyAppCfg->ReportDir, TRlyZielSIKartenzuordnenForm::HelpTopic, 0);
             return new TRlyZielSIKartenzuordnenForm(nullptr, nullptr);
         }},
        {"TBereichRlyZielProtForm", [](WindowEnv &env) -> QWidget * {
             // Create returns a plain pointer, which is wrapped here because Own takes over a
             // unique_ptr.
             return env.Own(std::unique_ptr<TBereichRlyZielProtForm>(TBereichRlyZielProtForm::Create(nullptr)));
         }},
    };
    return windows;
}

} // namespace rdesk::test
