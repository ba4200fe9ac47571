/*
 * Plays a generated relay event through the real desktop program, from a new event to printed
 * result lists, and compares what the program computed with what the generator expected.
 * RunScenario hands the options and an empty report to a TScenario, whose Run calls the stages in
 * a fixed order and stops at the first that fails. The stages work through menu items, dialogs and
 * windows where they can, and straight on the event's tables elsewhere. They share the generated
 * event, the team ids learnt at the import, the start numbers and variants read after the draw,
 * and the report. Each depends on what the earlier ones stored, so none can be moved or left out
 * alone.
 */
#include "race/RaceScenario.h"

#include "frame/ModalDriver.h"

#include "app/AreaRegistration.h"
#include "courses/files/BahnImport.h"
#include "courses/descriptions/IOFSheetBox.h"
#include "courses/descriptions/IOFSheets.h"
#include "courses/forking/KombiDb.h"
#include "courses/forking/RlyBerKombi.h"
#include "courses/model/RlyBahnBahnen.h"
#include "data/AppCfgAllg.h"
#include "data/LongLivedObjects.h"
#include "data/RlyResults.h"
#include "data/RlyWKDaten.h"
#include "data/ShippedLayouts.h"
#include "data/WKCfg.h"
#include "data/WKInterface.h"
#include "devices/cards/SIKartenTXT.h"
#include "devices/sportident/SIControlCard.h"
#include "entries/imports/RlyMldImport.h"
#include "finish/cards/BatchCardEntry.h"
#include "finish/manual/ZielEingabe.h"
#include "finish/readout/CardArrival.h"
#include "finish/results/ErgLists.h"
#include "finish/results/ErgTables.h"
#include "finish/results/RlyBerErg.h"
#include "finish/results/RlyZielErg.h"
#include "report/RptGrids.h"
#include "ui_RlyBerErg.h"
#include "frame/Pictures.h"
#include "frame/PmComp.h"
#include "frame/RlyMain.h"
#include "frame/RlySICfgDlg.h"
#include "frame/RlyWKBearbeiten.h"
#include "frame/childfrm.h"
#include "frame/mainAllg.h"
#include "platform/Errors.h"
#include "platform/MessageService.h"
#include "platform/Paths.h"
#include "platform/db/Table.h"
#include "startlists/draw/StlDraw.h"
#include "startlists/lists/RlyBerStl.h"
#include "startlists/lists/RlyStlListen.h"
#include "startlists/lists/StlListRows.h"
#include "frame/BerAusw.h"
#include "frame/PmDBGrid.h"
#include "startlists/massstart/StlNotstart.h"
#include "startlists/restart/RestartCalc.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <algorithm>
#include <map>
#include <memory>

namespace rdesk::race {
namespace {

// Peak resident memory of this process (VmHWM), in kB.
qint64 scenarioPeakRssKb()
{
    // This file exists on Linux; where it cannot be opened the result is 0, which a reader of the
    // report must take as unknown.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // The text after the six characters of the key is trimmed and cut at the first blank: "VmHWM:
    // 204800 kB" gives "204800 kB" and then 204800.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}


// The organiser at the desk: answers the program's questions so that the
// work goes on, and notes every box.
class TOrganiserMessages final : public MessageService
{
public:
    // The object installs itself as the one message service of the process, and the destructor
    // leaves none installed rather than a previous one. Two of them must therefore not overlap.
    TOrganiserMessages() { MessageService::setInstance(this); }
    ~TOrganiserMessages() override { MessageService::setInstance(nullptr); }
    int show(const MessageRequest &request) override
    {
        shown << (request.caption + QStringLiteral(": ") + request.text);
        // Yes wins wherever a box offers it, also beside No or Cancel. Any other box is answered
        // with OK, so no box waits for a person.
        if (request.buttons & MsgButton::Yes)
            return mrYes;
        return mrOk;
    }
    QStringList shown;
};

// Gives the caller a table of its own on the open event, with its own cursor and its own index.
// The table is attached to the event's data and named before Open, and without an index name the
// table's default order stays. RlyWKDaten must exist, so this works only after program().
std::unique_ptr<db::Table> openTable(const QString &name, const QString &index = {})
{
    auto t = std::make_unique<db::Table>();
    RlyWKDaten->AttachTable(*t);
    t->SetTableName(name);
    if (!index.isEmpty())
        t->SetIndexName(index);
    t->Open();
    return t;
}

int intOf(const db::Table &t, const char *field) { return t.FieldByName(QLatin1String(field)).AsInteger(); }

void setField(db::Table &t, const QString &field, const QVariant &value) { t.FieldByName(field).SetValue(value); }

// Converts seconds of the day to the program's scale, tenths of a second after the event's zero
// time. With a zero time of 36000, 39600 gives (39600 - 36000) * 10 = 36000. Negative seconds mean
// that there is no such time and become RaceNoTime, not a negative number.
int tenths(const TRaceEvent &e, int secs) { return secs < 0 ? RaceNoTime : (secs - e.ZeroSecs) * 10; }

// Types `text` into `edit` key by key, as the organiser does (letters
// outside ASCII as key events carrying their text).
void typeInto(QWidget *edit, const QString &text)
{
    // A letter such as ä is sent with the key code of its capital Ä, while the event's text
    // carries the ä itself, which is what the edit field inserts.
    for (const QChar c : text) {
        if (c.unicode() < 128)
            QTest::keyClick(edit, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
    }
}

// Returns true without looking at the file when no reference folder is given, so a run without
// reference data skips this check. The error text is filled only when the result is false.
bool validateXml(const QString &refDir, const QString &file, QString &error)
{
    if (refDir.isEmpty())
        return true;
    const QString dtd = QDir(refDir).filePath(QStringLiteral("iof/IOFdata.dtd"));
    if (!QFileInfo::exists(dtd)) {
        error = QStringLiteral("the IOF DTD is missing: %1 (the reference data ../shared/ref)").arg(dtd);
        return false;
    }
    QProcess p;
    // The DTD is named on the command line, so the file is checked against the reference copy and
    // not against one it names itself; the parsed document is not echoed.
    p.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--dtdvalid"), dtd, file});
    // The wait also returns false when xmllint could not be started at all, so this message covers
    // a missing program as well as one that needs more than two minutes.
    if (!p.waitForFinished(120000)) {
        error = QStringLiteral("xmllint did not finish");
        return false;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        error = QString::fromLocal8Bit(p.readAllStandardError()).left(2000);
        return false;
    }
    return true;
}

// A SportIdent card as the station reads it: punches and finish in tenths
// of a second after midnight.
TControlCard controlCard(const TRaceCard &c)
{
    TControlCard card;
    // records without a punch, as the decoder gives them (no time)
    card.ClearRecord = card.CheckRecord = card.StartRecord = card.FinishRecord = TSITimeRecord{0, -1, NoTime};
    card.Valid = true;
    card.CardKind = 6;
    card.CardNumber = std::int32_t(c.Chip);
    int i = 0;
    for (const auto &punch : c.Punches) {
        // The seconds become tenths: a punch at 41000 is stored as 410000. The punches keep the
        // order of the race card, and the index reached at the end becomes PunchCount.
        card.Punches[std::size_t(i)] = {quint16(punch.first), 1, punch.second * 10};
        ++i;
    }
    card.PunchCount = std::uint8_t(i);
    // A negative finish leaves the empty record set above, so the card looks like that of a runner
    // who missed the finish station.
    if (c.FinishSecs >= 0)
        card.FinishRecord = {2, 1, c.FinishSecs * 10};
    return card;
}

// Holds the state of one run. The options and the report are references, so both must outlive the
// object.
class TScenario
{
public:
    TScenario(const TScenarioOptions &options, TScenarioReport &report) : o(options), r(report) {}
    void Run();

private:
    bool step(const QString &name, const std::function<bool()> &body);
    // Notes the problem and returns false, so that a stage can report and end in one statement.
    bool fail(const QString &problem)
    {
        r.Problems << problem;
        return false;
    }
    bool program();
    bool newEvent();
    bool categories();
    bool entries();
    bool courses();
    bool start();
    bool race();
    bool results();
    bool resultLists();
    bool compare();
    // A child window opened from its menu item, as the organiser opens it.
    template <class W> W *openWindow(const char *item);
    bool printed(const QString &file, const QString &what);
    // Notes the wall time since the step or the last part of it began.
    void lap(const QString &name);
    void screenshot(QWidget *w, const QString &name);

    const TScenarioOptions &o;
    TScenarioReport &r;
    // Generated in Run and not changed by the stages that compare against it. A team's position in
    // event.Teams is the key to the other per-team lists.
    TRaceEvent event;
    TLongLivedObjects objects;
    // Declared after the long-lived objects, so that the language destroys the window before them
    // even when Run is left by an exception.
    std::unique_ptr<TRlyMainForm> main;
    // One entry for each team in the order of event.Teams, filled by start(). The race and the
    // comparison pick a team's entry by its position, so no team may be skipped.
    QList<TRaceAssignment> assignments;
    QHash<int, int> teamIdOf; // entry id -> team IdNr
    QElapsedTimer m_lap;
};

// A part of a step is reported under an indented name and stands before its step in the list,
// because the step adds itself only when its body has ended. The clock restarts after the
// callback, so the time spent in StepDone counts for the step but not for the next part.
void TScenario::lap(const QString &name)
{
    const double ms = double(m_lap.nsecsElapsed()) / 1e6;
    r.Steps << qMakePair(QStringLiteral("  ") + name, ms);
    if (o.StepDone)
        o.StepDone(QStringLiteral("  ") + name, ms);
    m_lap.restart();
}

// Runs one stage, times it and turns an exception from it into a problem, so that Run gets on to
// its cleanup. The part clock starts together with the step's own timer, which makes the first lap
// count from the beginning of the stage.
bool TScenario::step(const QString &name, const std::function<bool()> &body)
{
    QElapsedTimer timer;
    timer.start();
    m_lap.start();
    bool ok = false;
    try {
        ok = body();
    } catch (const std::exception &e) {
        ok = fail(name + QStringLiteral(": ") + QString::fromLocal8Bit(e.what()));
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    r.Steps << qMakePair(name, ms);
    if (o.StepDone)
        o.StepDone(name, ms);
    // Makes sure that a failed step is named. If entries() notes "teams imported: 3 of 40", the
    // line "2 entries: failed" follows it; a problem made from an exception starts with the step's
    // name already and gets no second line.
    if (!ok && (r.Problems.isEmpty() || !r.Problems.last().startsWith(name)))
        r.Problems << name + QStringLiteral(": failed");
    return ok;
}

void TScenario::Run()
{
    // Must be installed before the first stage, since any message box would otherwise wait for
    // someone to press a button. As a local of Run it goes last, so it also answers boxes that
    // come up while the windows are closed.
    TOrganiserMessages organiser;
    paths::setProgramFolder(o.Folder);
    event = GenerateRace(o.Size);
    r.Teams = int(event.Teams.size());
    for (const TRaceTeam &t : event.Teams)
        r.Runners += int(t.Runners.size());
    // The && chain keeps a stage from running on data that an earlier one failed to produce. The
    // comparison comes before the result lists, so lists are built only for an event whose results
    // agree.
    const bool ok = step(QStringLiteral("1 program and event"), [this] { return program() && newEvent() && categories(); })
                    && step(QStringLiteral("2 entries"), [this] { return entries(); })
                    && step(QStringLiteral("3 courses"), [this] { return courses(); })
                    && step(QStringLiteral("4 start"), [this] { return start(); })
                    && step(QStringLiteral("5 race"), [this] { return race(); })
                    && step(QStringLiteral("7 results"), [this] { return results(); })
                    && step(QStringLiteral("7 comparison"), [this] { return compare(); })
                    && step(QStringLiteral("7 result lists"), [this] { return resultLists(); });
    // The outcome is not needed here: a failure is already in the problems, and the cleanup below
    // is the same either way.
    Q_UNUSED(ok);
    // Copied before the windows are closed, so boxes shown during the closing are answered but do
    // not appear in the report.
    r.Messages = organiser.shown;
    r.PeakRssKb = scenarioPeakRssKb();
    // The main window is missing when program() failed early. Closed child windows may be waiting
    // for a deferred delete, which processEvents alone does not carry out here; sending those
    // events explicitly destroys them while the data objects still exist.
    if (main) {
        main->CloseAllChilds();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The window goes first and the global pointer to it is cleared next; only then are the data
    // objects released that the windows work on.
    main.reset();
    SetMainWindow(nullptr);
    objects.Release();
    // These paths belong to the whole process, so they are cleared for a following run in another
    // folder.
    paths::setProgramName({});
    paths::setProgramFolder({});
}

// ---- 1. Program, event, timing settings, categories ----------------------------------------

bool TScenario::program()
{
    SetApplicationTitle();
    paths::setProgramName(QStringLiteral("rdesk3"));
    QFile shipped(QDir(o.ResourcesDir).filePath(QStringLiteral("rdesk3.MLF")));
    if (!shipped.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("the language table is missing: ") + shipped.fileName());
    QFile mlf(QDir(o.Folder).filePath(QStringLiteral("rdesk3.MLF")));
    QFile ini(QDir(o.Folder).filePath(QStringLiteral("rdesk3.ini")));
    if (!mlf.open(QIODevice::WriteOnly) || !ini.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("the program folder cannot be written: ") + o.Folder);
    // The program folder gets its own language table and settings file, replacing any of the same
    // name. Both are closed before the configuration objects are created, so that their full
    // content is on disk for whoever reads them.
    mlf.write(shipped.readAll());
    ini.write("[General]\r\nLanguage=3\r\n");
    mlf.close();
    ini.close();
    // The application configuration comes first because the layouts are installed into it below,
    // and the event data must exist before any table can be opened.
    objects.CreateAppCfg();
    objects.CreateWKCfg();
    objects.CreateWKDaten();
    // The result is a count, so zero is treated as a failure like a negative value.
    if (InstallShippedLayouts(*objects.appCfg, o.ResourcesDir) <= 0)
        return fail(QStringLiteral("no factory layouts installed"));
    main = std::make_unique<TRlyMainForm>([](IAreaCommands &areas) { RegisterAreas(areas); });
    SetMainWindow(main.get());
    main->resize(1200, 800);
    main->show();
    QApplication::setActiveWindow(main.get());
    return QTest::qWaitForWindowExposed(main.get()) || fail(QStringLiteral("the main window is not shown"));
}

bool TScenario::newEvent()
{
    bool typed = false;
    // The handler is registered before the menu item is triggered, because trigger() returns only
    // when the modal dialog has closed. If the dialog never appears, typed stays false and the
    // stage fails.
    test::whenModal<TRlyWKBearbeitenForm>([this, &typed](TRlyWKBearbeitenForm &form) {
        for (auto [edit, text] : {std::pair<QLineEdit *, QString>{form.BezEdit(), event.Name},
                                  {form.DatumEdit(), QStringLiteral("14.06.2026")},
                                  {form.NullzeitEdit(), QStringLiteral("10:00:00")}}) {
            // Each field is emptied first, so that a value the dialog proposes does not mix with
            // the typed one.
            edit->setFocus();
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Delete);
            typeInto(edit, text);
        }
        typed = true;
        form.findChild<QPushButton *>(QStringLiteral("btn_OK"))->click();
    });
    QAction *item = main->findChild<QAction *>(QStringLiteral("miWKNeu"));
    if (!item)
        return fail(QStringLiteral("no menu item miWKNeu"));
    item->trigger();
    if (!typed || UrWKCfg->WKNr < 1)
        return fail(QStringLiteral("no event was created"));
    // The dialog reads text, so this checks its parsing too. The zero time is compared in tenths:
    // 10:00:00 is 36000 seconds and must be stored as 360000, which requires the generated event
    // to have ZeroSecs 36000.
    if (UrWKCfg->Name != event.Name || UrWKCfg->ZT != event.ZeroSecs * 10)
        return fail(QStringLiteral("the event dialog stored %1 / %2").arg(UrWKCfg->Name).arg(UrWKCfg->ZT));
    // Timing with SportIdent, set in the event's settings: finish times
    // from the finish station, starts from the changeover.
    bool timing = false;
    test::whenModal<TRlyWKBearbeitenForm>([&timing](TRlyWKBearbeitenForm &form) {
        // The SportIdent dialog opens on top of the event dialog, so its handler is registered
        // from inside the outer one, before the button that opens it. The inner OK comes first and
        // the outer OK last, as each dialog confirms its own part.
        test::whenModal<TRlySICfgForm>([&timing](TRlySICfgForm &si) {
            auto *finish = si.findChild<QCheckBox *>(QStringLiteral("fld_SIMitZielzeit"));
            // A click toggles the box, so it is sent only when the box is off. Unlike a direct
            // change of the state, it also sets off what the dialog ties to a user's click.
            if (!finish->isChecked())
                finish->click();
            si.findChild<QComboBox *>(QStringLiteral("fld_SIZielPostenTyp"))->setCurrentIndex(0);
            timing = true;
            si.findChild<QPushButton *>(QStringLiteral("btn_OK"))->click();
        });
        form.findChild<QPushButton *>(QStringLiteral("btn_SICfg"))->click();
        form.findChild<QPushButton *>(QStringLiteral("btn_OK"))->click();
    });
    QAction *settings = main->findChild<QAction *>(QStringLiteral("miWKBearbeiten"));
    if (!settings)
        return fail(QStringLiteral("no menu item miWKBearbeiten"));
    // Comes before trigger() because Qt ignores trigger() on a disabled action, and the item's
    // state may date from before the event was created.
    main->UpdateMenus();
    settings->trigger();
    // The dialogs hand back no result, so success is read from the settings in force. FinishType 0
    // is the combo box index chosen above, and UseStart has to be off because start times come
    // from the changeover.
    if (!timing || RlyWKCfg->ChipSystem != 1 || !RlyWKCfg->SIOptionsOK || !RlyWKCfg->UseFinish || RlyWKCfg->FinishType != 0
        || RlyWKCfg->UseStart)
        return fail(QStringLiteral("the SportIdent settings were not stored"));
    return true;
}

bool TScenario::categories()
{
    auto kat = openTable(QStringLiteral("Kat"));
    for (const TRaceCategory &c : event.Categories) {
        kat->Append();
        // The defaults go in before the values below, as they could otherwise overwrite them. The
        // courses of the legs are left to courses(), which fills them in once the courses have
        // been imported.
        RlyWKDaten->SetKatDefaults(*kat);
        setField(*kat, QStringLiteral("KatNr"), c.KatNr);
        setField(*kat, QStringLiteral("KatKurz"), c.Kurz);
        setField(*kat, QStringLiteral("KatLang"), c.Lang);
        setField(*kat, QStringLiteral("AnzL"), c.Legs);
        setField(*kat, QStringLiteral("Vakant"), 0);
        setField(*kat, QStringLiteral("StartZ1"), tenths(event, c.StartSecs));
        setField(*kat, QStringLiteral("NotStartZ1"), tenths(event, c.MassStartSecs));
        setField(*kat, QStringLiteral("RestartStr"), c.RestartLeg);
        setField(*kat, QStringLiteral("RestartZ"), tenths(event, c.RestartSecs));
        // This is a length of time and not a time of day, so the zero time is not subtracted: a
        // gap of 600 seconds is stored as 6000. A negative gap means none.
        setField(*kat, QStringLiteral("RestartL"), c.RestartMaxGapSecs < 0 ? RaceNoTime : c.RestartMaxGapSecs * 10);
        setField(*kat, QStringLiteral("RestartZM"), tenths(event, c.RestartMassSecs));
        kat->Post();
    }
    return true;
}

// ---- 2. Entries through the team import window ------------------------------------------------

bool TScenario::entries()
{
    const QString file = QDir(o.Folder).filePath(QStringLiteral("Meldungen.xml"));
    {
        // The inner scope closes the file, so that the import window finds it completely written.
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            return fail(QStringLiteral("cannot write ") + file);
        f.write(EntryListXml(event));
    }
    r.Files << file;
    QAction *item = main->findChild<QAction *>(QStringLiteral("miMldImportAlles"));
    if (!item)
        return fail(QStringLiteral("no menu item miMldImportAlles"));
    main->UpdateMenus();
    item->trigger();
    QApplication::processEvents();
    TRlyMldImportForm *w = nullptr;
    // The import window is not modal, so after the trigger it is looked up among the top-level
    // windows. The check for visibility passes over a closed window of the same class that has not
    // been deleted yet.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *f = qobject_cast<TRlyMldImportForm *>(top); f && f->isVisible())
            w = f;
    if (!w)
        return fail(QStringLiteral("the team import window did not open"));
    w->findChild<QRadioButton *>(QStringLiteral("rb_TeilnNeu"))->setChecked(true);
    w->SetKind(ifXML);
    w->ImportFileEdit()->clear();
    typeInto(w->ImportFileEdit(), file);
    runGuarded([w] { w->miReportClick(); });
    if (!w->IsReportMode())
        return fail(QStringLiteral("the team import window shows no protocol"));
    // The counts and the protocol are taken before the window is closed, because it may be gone
    // once the events have been processed.
    const int inserted = w->Counts().TeamsInserted;
    const QStringList messages = w->Messages();
    w->close();
    QApplication::processEvents();
    if (inserted != int(event.Teams.size()))
        return fail(QStringLiteral("teams imported: %1 of %2; protocol: %3")
                        .arg(inserted)
                        .arg(event.Teams.size())
                        .arg(messages.mid(0, 20).join(QStringLiteral(" / "))));
    // The teams by the entry id each keeps in its free field Text3.
    auto teiln = openTable(QStringLiteral("Teiln"));
    // Links the generator's entry ids to the ids the program gave out. The later stages find their
    // teams through this map alone, so it has to be filled before courses() and start().
    for (teiln->First(); !teiln->Eof(); teiln->Next())
        teamIdOf.insert(teiln->FieldByName(QStringLiteral("Text3")).AsString().toInt(), intOf(*teiln, "IdNr"));
    auto club = openTable(QStringLiteral("Club"));
    auto teilnSt = openTable(QStringLiteral("TeilnSt"));
    teilnSt->SetIndexName(QStringLiteral("StLNr"));
    int wrong = 0;
    QStringList samples;
    for (const TRaceTeam &t : event.Teams) {
        const int id = teamIdOf.value(t.EntryId, -1);
        // An entry id that the import did not store yields -1 and counts as one wrong team.
        // Otherwise Locate leaves the table on the team's row, from which the club number and the
        // designation are read below.
        if (id < 0 || !teiln->Locate(QStringLiteral("IdNr"), id)) {
            ++wrong;
            continue;
        }
        const TRaceClub &c = event.Clubs.at(t.Club);
        // Locate has to come first in the condition: it moves the club table to the row whose
        // fields are compared after it.
        const bool clubOk = club->Locate(QStringLiteral("ClubNr"), intOf(*teiln, "ClubNr"))
                            && club->FieldByName(QStringLiteral("Abk")).AsString() == c.ShortName
                            && club->FieldByName(QStringLiteral("Ort")).AsString() == c.Town;
        bool runnersOk = true;
        // Legs count from 1 and the runners from 0, so leg 1 is compared with the runner at index
        // 0. One missing row or differing field marks the whole team as wrong.
        for (int leg = 1; leg <= t.Runners.size(); ++leg) {
            const TRaceRunner &runner = t.Runners.at(leg - 1);
            if (!teilnSt->Locate(QStringLiteral("StIdNr;LNr"), QVariantList{id, leg})
                || teilnSt->FieldByName(QStringLiteral("Name")).AsString() != runner.Family
                || teilnSt->FieldByName(QStringLiteral("Vorname")).AsString() != runner.Given
                || teilnSt->FieldByName(QStringLiteral("SIKartenNr")).AsInteger() != runner.Chip)
                runnersOk = false;
        }
        if (!clubOk || !runnersOk || teiln->FieldByName(QStringLiteral("StBez")).AsString() != QString::number(t.Number)) {
            // The text describes at most five teams to stay readable, while the count covers all.
            // The two checks print as 1 or 0.
            if (samples.size() < 5)
                samples << QStringLiteral("%1 (%2): club %3 [%6|%7], runners %4, designation '%5'")
                               .arg(t.TeamName(event.Clubs))
                               .arg(t.EntryId)
                               .arg(clubOk)
                               .arg(runnersOk)
                               .arg(teiln->FieldByName(QStringLiteral("StBez")).AsString())
                               .arg(club->FieldByName(QStringLiteral("Abk")).AsString(),
                                    club->FieldByName(QStringLiteral("Ort")).AsString());
            ++wrong;
        }
    }
    if (wrong)
        return fail(QStringLiteral("%1 teams not imported as the list has them: %2").arg(wrong).arg(samples.join(QStringLiteral("; "))));
    return true;
}

// ---- 3. Courses, variants, combination check ----------------------------------------------

bool TScenario::courses()
{
    const QString file = QDir(o.Folder).filePath(QStringLiteral("Bahnen.xml"));
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            return fail(QStringLiteral("cannot write ") + file);
        f.write(CourseDataXml(event));
    }
    r.Files << file;
    {
        TCourseImportOptions options;
        options.FileName = file;
        options.Kind = TCourseFileKind::Xml;
        options.Mode = 0;
        options.ControlsNew = true;
        TCourseImport import(*RlyWKDaten, RlyWKDaten->EventFolder, options);
        import.Run();
        // The number inserted must be exact: a course left out would surface only later, as a leg
        // whose course number points to nothing.
        if (import.RolledBack() || import.Counts().CoursesInserted != int(event.Courses.size()))
            return fail(QStringLiteral("courses imported: %1 of %2").arg(import.Counts().CoursesInserted).arg(event.Courses.size()));
    }
    lap(QStringLiteral("3a course import"));
    // The courses of the legs, the spare control.
    {
        auto kat = openTable(QStringLiteral("Kat"));
        for (const TRaceCategory &c : event.Categories) {
            if (!kat->Locate(QStringLiteral("KatNr"), c.KatNr))
                return fail(QStringLiteral("category %1 is gone").arg(c.Kurz));
            // Only now do the courses exist that the categories refer to. The field name is built
            // from the leg, so leg 2 writes BahnNr2.
            kat->Edit();
            for (int leg = 1; leg <= c.Legs; ++leg)
                setField(*kat, QStringLiteral("BahnNr%1").arg(leg), c.CourseOfLeg.at(leg - 1));
            kat->Post();
        }
        auto spare = openTable(QStringLiteral("PosReserv"));
        for (const auto &pair : event.SpareControls) {
            spare->Append();
            setField(*spare, QStringLiteral("CodeNr"), pair.first);
            setField(*spare, QStringLiteral("ReserveCodeNr"), pair.second);
            spare->Post();
        }
    }
    // The variants: the first teams of each category by start number are
    // the templates; the automatic distribution copies them to the others.
    auto teilnSt = openTable(QStringLiteral("TeilnSt"));
    for (int cat = 0; cat < event.Categories.size(); ++cat) {
        std::vector<int> teams;
        QList<int> entries;
        for (const TRaceTeam &t : event.Teams)
            if (t.Category == cat)
                entries << t.EntryId;
        // The entry ids decide which teams become templates, as the start numbers are drawn only
        // in the next stage. Sorting makes the choice independent of the order of the generated
        // teams.
        std::sort(entries.begin(), entries.end());
        for (int e : entries)
            teams.push_back(teamIdOf.value(e));
        // At most six templates, and at least one team left over to receive a copy. A category of
        // 40 teams uses 6, one of 4 uses 3; with one team n is 0, with none it is -1, and both are
        // skipped.
        const int n = std::min<int>(6, int(teams.size()) - 1);
        if (n < 1)
            continue;
        // Template i is written to team i of the sorted list. DistributeKombis then gets the whole
        // list with n, so the first n teams must already hold their variants.
        const QList<QStringList> templates = event.ForkingTemplates(cat, n);
        for (int i = 0; i < n; ++i)
            WriteTeamVariants(*teilnSt, teams.at(std::size_t(i)), event.Categories.at(cat).Legs, templates.at(i));
        DistributeKombis(*teilnSt, teams, n);
    }
    auto kat = openTable(QStringLiteral("Kat"));
    auto bahnen = openTable(QStringLiteral("Bahnen"));
    auto teiln = openTable(QStringLiteral("Teiln"));
    const std::vector<TTeamCheck> failed = CheckEventKombis(*kat, *bahnen, *teiln, *teilnSt);
    if (!failed.empty())
    {
        QStringList teams;
        for (const TTeamCheck &c : failed) {
            if (teams.size() >= 5)
                break;
            QStringList vars;
            teilnSt->SetIndexName(QStringLiteral("StLNr"));
            // The range works on the current index, which is why StLNr is set just before it. It
            // limits the loop to the runners of one team and has to be cancelled before the next
            // team is looked up.
            teilnSt->SetRange({c.IdNr}, {c.IdNr});
            for (teilnSt->First(); !teilnSt->Eof(); teilnSt->Next())
                vars << teilnSt->FieldByName(QStringLiteral("Var")).AsString();
            teilnSt->CancelRange();
            teams << QStringLiteral("%1 (kind %2, leg %3, value %4: %5)")
                         .arg(c.IdNr)
                         .arg(int(c.check.kind))
                         .arg(c.check.leg)
                         .arg(c.check.value)
                         .arg(vars.join(u' '));
        }
        // The courses and the leg courses of the categories are added to the message, so that a
        // refused combination can be explained from the report alone.
        for (bahnen->First(); !bahnen->Eof(); bahnen->Next())
            teams << QStringLiteral("course %1 %2 parts %3 variants %4")
                         .arg(intOf(*bahnen, "BahnNr"))
                         .arg(bahnen->FieldByName(QStringLiteral("Bez")).AsString())
                         .arg(intOf(*bahnen, "AnzTb"))
                         .arg(intOf(*bahnen, "AnzVar"));
        for (kat->First(); !kat->Eof(); kat->Next())
            teams << QStringLiteral("cat %1 %2 %3 %4").arg(intOf(*kat, "KatNr")).arg(intOf(*kat, "BahnNr1")).arg(intOf(*kat, "BahnNr2")).arg(intOf(*kat, "AnzL"));
        return fail(QStringLiteral("the combination check refuses %1 teams: %2")
                        .arg(failed.size())
                        .arg(teams.join(QStringLiteral("; "))));
    }
    lap(QStringLiteral("3b variants distributed and checked"));
    if (!o.Printouts)
        return true;
    // The control-description sheets of every combination, printed from the
    // courses window.
    TRlyBahnBahnenForm *w = openWindow<TRlyBahnBahnenForm>("miBahnBahnen");
    if (!w)
        return false;
    // The selection and the report number are set before the switch to report mode, because the
    // sheets are drawn from them. The check after the switch catches an empty selection before
    // anything is printed.
    w->KombiRangeDialog->ShowKombis();
    w->KombiRangeDialog->Frame()->Grid()->SelectAllRows();
    w->ReportNumber = 2;
    w->SwitchToReportMode();
    if (!w->IOFBox->List() || w->IOFBox->List()->Count() == 0)
        return fail(QStringLiteral("the courses window drew no description sheet"));
    const QString pdf = QDir(o.Folder).filePath(QStringLiteral("Postenbeschreibungen.pdf"));
    // A PDF path in place of a printer name sends the print to that file. The print dialog is
    // turned off, since nobody has registered an answer to it here.
    w->ChildDBReport->PrinterName = pdf;
    w->AskPrintDialog = false;
    w->miPrintClick();
    if (!printed(pdf, QStringLiteral("the control descriptions (PDF)")))
        return false;
    lap(QStringLiteral("3c control descriptions (PDF)"));
    w->miReportEndeClick();
    w->close();
    QApplication::processEvents();
    return true;
}

// ---- 4. Start numbers, start list --------------------------------------------------------------

bool TScenario::start()
{
    {
        // The tables used for the draw are closed at the end of this scope, and the ones opened
        // below read the stored result. The seed is the one of the generated race, so a repeated
        // run with the same size draws from the same seed.
        auto kat = openTable(QStringLiteral("Kat"));
        auto teiln = openTable(QStringLiteral("Teiln"));
        auto teilnSt = openTable(QStringLiteral("TeilnSt"));
        auto club = openTable(QStringLiteral("Club"));
        TStartNrDraw draw(*RlyWKDaten, *RlyWKCfg, *kat, *teiln, *teilnSt, *club, o.Size.Seed);
        draw.RunAllKat(1);
    }
    lap(QStringLiteral("4a start numbers drawn"));
    // What the program decided: start numbers and variant strings.
    auto teiln = openTable(QStringLiteral("Teiln"));
    auto teilnSt = openTable(QStringLiteral("TeilnSt"), QStringLiteral("StLNr"));
    QSet<int> numbers;
    for (const TRaceTeam &t : event.Teams) {
        TRaceAssignment a;
        const int id = teamIdOf.value(t.EntryId);
        if (!teiln->Locate(QStringLiteral("IdNr"), id))
            return fail(QStringLiteral("team %1 is gone after the draw").arg(t.EntryId));
        a.StartNo = intOf(*teiln, "StartNr");
        // Start numbers must be positive and unique across the whole event, not just within a
        // category, because the race identifies a runner by start number and leg.
        if (a.StartNo <= 0 || numbers.contains(a.StartNo))
            return fail(QStringLiteral("team %1 drew start number %2").arg(t.EntryId).arg(a.StartNo));
        numbers.insert(a.StartNo);
        for (int leg = 1; leg <= t.Runners.size(); ++leg) {
            if (!teilnSt->Locate(QStringLiteral("StIdNr;LNr"), QVariantList{id, leg}))
                return fail(QStringLiteral("team %1 lost its runner of leg %2").arg(t.EntryId).arg(leg));
            // The variants are added in leg order, so the entry at index 0 belongs to leg 1.
            a.Variants << teilnSt->FieldByName(QStringLiteral("Var")).AsString();
        }
        assignments << a;
    }
    // The start list by category with the runners, from the start-list
    // window: printed to PDF and written as IOF XML, valid against the DTD.
    TRlyStlListenForm *w = openWindow<TRlyStlListenForm>("miStlListen");
    if (!w)
        return false;
    // TakeRange hands these choices over to the list, so it comes after them and before the switch
    // that builds the report. With all categories marked, the list must hold every team of the
    // event.
    w->Range->SetReportMode(2);
    w->Range->MarkAll(true);
    w->Range->SetMitNamen(true);
    w->TakeRange();
    w->SwitchToReportMode();
    if (!w->IsReportMode() || w->ReportMemDB.RecordCount() != int(event.Teams.size()))
        return fail(QStringLiteral("the start list lists %1 teams of %2").arg(w->ReportMemDB.RecordCount()).arg(event.Teams.size()));
    lap(QStringLiteral("4b start list built"));
    screenshot(w, QStringLiteral("race_startliste.png"));
    const QDir dir(o.Folder);
    if (o.Printouts) {
        w->ChildDBReport->PrinterName = dir.filePath(QStringLiteral("Startliste.pdf"));
        w->AskPrintDialog = false;
        w->miDruckerReportClick();
        if (!printed(w->ChildDBReport->PrinterName, QStringLiteral("the start list (PDF)")))
            return false;
        lap(QStringLiteral("4c start list (PDF)"));
    }
    const QString xml = dir.filePath(QStringLiteral("Startliste.xml"));
    w->ChildDBReport->CSVType = 2;
    w->ChildDBReport->XML = xml;
    w->WriteInterfaceFile();
    w->miReportEndeClick();
    w->close();
    QApplication::processEvents();
    // The window is closed before the file is examined, so that nothing of the export is still
    // pending.
    if (!printed(xml, QStringLiteral("the IOF XML start list")))
        return false;
    QString error;
    if (!validateXml(o.RefDir, xml, error))
        return fail(QStringLiteral("the start list is not valid IOF XML: ") + error);
    lap(QStringLiteral("4d start list (IOF XML, validated)"));
    QFile f(xml);
    f.open(QIODevice::ReadOnly);
    // A rough count of the opening tags that checks what the DTD cannot: a file with half the
    // teams would be just as valid.
    const int teamStarts = int(f.readAll().count("<TeamStart>"));
    if (teamStarts != int(event.Teams.size()))
        return fail(QStringLiteral("the start list holds %1 teams of %2").arg(teamStarts).arg(event.Teams.size()));
    return true;
}

// ---- 5. The race: cards at the finish, mass start, restart ---------------------------------------

bool TScenario::race()
{
    // The race is computed from the start numbers and variants the program decided, so the
    // expected results fit this draw. The day is kept in the report because the comparison and the
    // result lists need it later.
    r.Day = RunRace(event, assignments, true);
    const TRaceDay &day = r.Day;
    r.Cards = int(day.Cards.size());

    auto teiln = openTable(QStringLiteral("Teiln"));
    auto teilnSt = openTable(QStringLiteral("TeilnSt"));
    auto kat = openTable(QStringLiteral("Kat"));
    auto siTeiln = openTable(QStringLiteral("SITeiln"));
    auto posReserv = openTable(QStringLiteral("PosReserv"));
    auto bahnTeil = openTable(QStringLiteral("BahnTeil"));
    RlyWKDaten->CreateReserveKat(*kat);
    TArrivalSettings settings;
    settings.SilentMode = true;
    settings.TimeFormat = 1;
    settings.ZeroTime = RlyWKCfg->ZT;
    settings.ZeroDate = RlyWKCfg->ZTDate;
    settings.Options = TCardOptions::Current();
    settings.EventId = RlyWKCfg->EventId;

    // The desk's work in time order: a card when its runner has finished,
    // the mass start of a category at its time (after the cards of the
    // runners who finished before it), the restart computation ten minutes
    // before the restart.
    struct Work
    {
        int secs;
        int order; // cards before the mass start of the same second
        // An index into the cards of the day. Just one of card, category and manual is set for a
        // piece of work, the others stay -1; restart tells the two kinds of category work apart.
        int card = -1;
        int category = -1;
        bool restart = false;
        int manual = -1;
    };
    QList<Work> work;
    for (int i = 0; i < day.Cards.size(); ++i) {
        const TRaceCard &c = day.Cards.at(i);
        // A card without a finish punch has no time of its own to be sorted by, so it comes in one
        // second after its last punch: 41000 gives 41001. A card without any punches is placed at
        // 0, ahead of the race.
        const int secs = c.FinishSecs >= 0 ? c.FinishSecs : (c.Punches.isEmpty() ? 0 : c.Punches.last().second + 1);
        work.push_back({secs, 0, i});
    }
    for (int i = 0; i < day.ManualTimes.size(); ++i)
        work.push_back({day.ManualTimes.at(i).FinishSecs, 0, -1, -1, false, i});
    for (int cat = 0; cat < event.Categories.size(); ++cat) {
        const TRaceCategory &c = event.Categories.at(cat);
        if (c.MassStartSecs >= 0)
            work.push_back({c.MassStartSecs, 1, -1, cat, false});
        if (c.RestartLeg > 0)
            work.push_back({c.RestartSecs - 10 * 60, 1, -1, cat, true});
    }
    // Sorted by second, then by order: a card at 43200 is handled before a mass start at 43200, so
    // its runner counts as finished. The stable sort keeps equal entries in the order they were
    // added, which leaves the result repeatable.
    std::stable_sort(work.begin(), work.end(),
                     [](const Work &a, const Work &b) { return std::pair(a.secs, a.order) < std::pair(b.secs, b.order); });

    int segment = 0;
    QList<int> pending;
    QList<int> pendingManual;
    // The phase with the most cards is the one in which the desk is killed.
    int largest = 0;
    {
        // Counts the cards between two category tasks, just as they will pile up in pending. Times
        // typed by hand do not end a phase: card, card, manual time, card, mass start, card gives
        // phases of 3 and 1, so the largest is 3.
        int cards = 0;
        for (const Work &w : work) {
            if (w.card >= 0)
                ++cards;
            else if (w.manual < 0)
                cards = 0;
            largest = std::max(largest, cards);
        }
    }
    bool killed = false;
    // Hands the waiting cards and typed times to the race day callback as one phase and checks
    // that all of them arrived. With nothing waiting it succeeds without counting a phase.
    auto raceDay = [&]() -> bool {
        if (pending.isEmpty() && pendingManual.isEmpty())
            return true;
        TRaceDayOptions d;
        d.ProgramFolder = o.Folder;
        d.EventFolder = RlyWKDaten->EventFolder;
        for (int i : pending)
            d.Cards << day.Cards.at(i);
        for (int i : pendingManual)
            d.ManualTimes << day.ManualTimes.at(i);
        d.Speed = o.RaceDaySpeed;
        // True for the first phase that reaches the largest size. The killed flag keeps a second
        // phase of equal size from being interrupted as well.
        const bool big = !killed && pending.size() == largest;
        d.AutoPrint = big;
        d.AutoPrintSecs = o.AutoPrintSecs;
        d.PdfFolder = QDir(o.Folder).filePath(QStringLiteral("Automatisch"));
        // The desk is stopped half way through, after 20 of 41 cards; -1 stands for a phase
        // without interruption.
        d.KillAfterCards = big ? int(pending.size()) / 2 : -1;
        killed = killed || big;
        ++r.RaceDayPhases;
        const TRaceDayReport got = o.RaceDay(d);
        TRaceDayReport &f = r.RaceDayFigures;
        // The figures of the phases are added up, except the peak memory, where the highest value
        // counts.
        f.CardsSent += got.CardsSent;
        f.CardsStored += got.CardsStored;
        f.Restarts += got.Restarts;
        f.CardPathMs += got.CardPathMs;
        f.CommitMs += got.CommitMs;
        f.ReadToAckMs += got.ReadToAckMs;
        f.BeyondCommitMs += got.BeyondCommitMs;
        f.PeakRssKb = std::max(f.PeakRssKb, got.PeakRssKb);
        f.AutoPrints += got.AutoPrints;
        f.ManualTyped += got.ManualTyped;
        f.Boxes += got.Boxes;
        f.WallSecs += got.WallSecs;
        r.CardsEntered += got.CardsStored;
        // The full number is demanded in the interrupted phase too, so a card lost through the
        // kill fails the run here.
        if (!got.Ok || got.CardsStored != pending.size() || got.ManualTyped != pendingManual.size())
            return fail(QStringLiteral("race day phase %1: %2 of %3 cards stored, %4 of %5 times typed: %6")
                            .arg(r.RaceDayPhases)
                            .arg(got.CardsStored)
                            .arg(pending.size())
                            .arg(got.ManualTyped)
                            .arg(pendingManual.size())
                            .arg(got.Error));
        pending.clear();
        pendingManual.clear();
        // The callback has changed the event's data through its own access, so the tables held
        // open here must read their rows again before the next mass start or restart looks at
        // them.
        for (db::Table *t : {teiln.get(), teilnSt.get(), kat.get(), siTeiln.get()})
            t->Refresh();
        return true;
    };
    // Brings in all cards waiting so far, in one of two ways: through the race day callback if the
    // options have one, else through a chip log that the batch entry reads within this process.
    auto enterPending = [&]() -> bool {
        if (o.RaceDay)
            return raceDay();
        if (pending.isEmpty())
            return true;
        // Each batch gets a log of its own, Chips1.sid, Chips2.sid and so on. A leftover file is
        // removed first because records are appended, and old cards would be entered together with
        // the new ones.
        const QString log = QDir(o.Folder).filePath(QStringLiteral("Chips%1.sid").arg(++segment));
        QFile::remove(log);
        for (int i : pending) {
            const TRaceCard &c = day.Cards.at(i);
            TTxtSITeilnSatz rec(-1, 1, settings.ZeroDate, settings.ZeroTime, false);
            const TControlCard card = controlCard(c);
            if (!rec.FillFromControlCard(card))
                return fail(QStringLiteral("card %1 cannot be filled").arg(c.Chip));
            // Start number and leg are added to the record because the card itself carries just
            // the chip number and the times.
            rec.CardStartNo = c.StartNo;
            rec.LogByte = std::uint8_t(c.Leg);
            rec.EventMark = ChipLogEventMark(settings.EventId); // as the event's desk logs it
            if (!AppendChipLog(log, rec))
                return fail(QStringLiteral("the chip log %1 cannot be written").arg(log));
        }
        TBatchCardEntry entry(TArrivalTables{*teiln, *teilnSt, *kat, *siTeiln, *posReserv, *bahnTeil}, settings);
        QStringList failedRows;
        entry.Row = [&failedRows](const TBatchRow &row) {
            // A row counts as failed when its runner was not found or when the program labels it
            // with this text, which must match the program's wording exactly. Since such a card
            // may still be counted as entered, the rows are checked as well as the number.
            if (!row.Found || row.Text == QLatin1String("Fehlerhafter Chip"))
                failedRows << QStringLiteral("%1 %2 %3").arg(row.Chip).arg(row.Text, row.Cause);
        };
        const TBatchResult result = entry.EnterLogFile(log);
        r.CardsEntered += result.Entered;
        if (result.Entered != pending.size() || !failedRows.isEmpty())
            return fail(QStringLiteral("cards entered %1 of %2: %3")
                            .arg(result.Entered)
                            .arg(pending.size())
                            .arg(failedRows.mid(0, 5).join(QStringLiteral("; "))));
        pending.clear();
        return true;
    };

    // Works through the day in order. Cards are only collected; any other work first brings them
    // in, so that it sees every finish before it. With the race day callback typed times are
    // collected too, without it they are entered one by one.
    for (const Work &w : work) {
        if (w.card >= 0) {
            pending << w.card;
            continue;
        }
        if (w.manual >= 0 && o.RaceDay) {
            pendingManual << w.manual;
            continue;
        }
        if (!enterPending())
            return false;
        if (w.manual >= 0) {
            // The finish of the lost chip, typed at the manual finish desk.
            const TManualTime &m = day.ManualTimes.at(w.manual);
            auto club = openTable(QStringLiteral("Club"));
            // The cards just entered may have changed team rows, and the check of the typed finish
            // relies on the current ones. Only a checked input is written, together with the
            // result of the check.
            teiln->Refresh();
            const TZielEingabeTables tables{*teiln, *teilnSt, *kat, *club};
            TZielEingabeInput input;
            input.StartNr = QString::number(m.StartNo);
            input.Leg = QString::number(m.Leg);
            input.Time = tenths(event, m.FinishSecs);
            TZielEingabeResult checked = CheckZielEingabe(tables, input, [] { return false; });
            if (!checked.Ok)
                return fail(QStringLiteral("the manual finish %1/%2 was refused: %3").arg(m.StartNo).arg(m.Leg).arg(checked.Message));
            WriteZielEingabe(tables, input, checked);
            continue;
        }
        const TRaceCategory &c = event.Categories.at(w.category);
        if (w.restart) {
            // The restart computation gets the team table for itself. The shared table must be
            // closed before the exclusive one can open, and it is opened again only after the
            // other is closed; its next rows then include the computed restarts.
            auto exclusive = std::make_unique<db::Table>();
            RlyWKDaten->AttachTable(*exclusive);
            exclusive->SetTableName(QStringLiteral("Teiln"));
            exclusive->SetExclusive(true);
            teiln->Close();
            exclusive->Open();
            auto categories = openTable(QStringLiteral("Kat"));
            TRestartCalc calc(*RlyWKDaten, *categories, *exclusive);
            calc.Compute();
            exclusive->Close();
            exclusive->SetExclusive(false);
            teiln->Open();
            continue;
        }
        // The mass start: every runner the mass-start list shows for this
        // category is set into it.
        CategoryStart start;
        start.legs = c.Legs;
        start.startZ1 = tenths(event, c.StartSecs);
        start.notStartZ1 = tenths(event, c.MassStartSecs);
        start.restartStr = c.RestartLeg;
        teiln->Refresh();
        QList<QPair<int, int>> marks;
        // The runners are collected first and set afterwards, because PostNotstart works on this
        // same table and could move the cursor or reorder the rows under the loop.
        for (teiln->First(); !teiln->Eof(); teiln->Next()) {
            if (intOf(*teiln, "KatNr") != c.KatNr)
                continue;
            // a runner who is back already (his team mate's card had no
            // finish punch) stays out of it
            const TeamTimes times = ReadTeamTimes(*teiln);
            // A finish at or above NoTime means that none is stored. For leg 2 the entry at index
            // 1 decides, since the times count from 0.
            for (int leg : MassStartLegs(times, intOf(*teiln, "ClubNr"), start))
                if (times.finish[std::size_t(leg - 1)] >= NoTime)
                    marks << qMakePair(intOf(*teiln, "StartNr"), leg);
        }
        for (const auto &mark : marks) {
            TNotstartEntry entry;
            entry.startNrText = QString::number(mark.first);
            entry.legText = QString::number(mark.second);
            entry.set = true;
            int focus = 0;
            if (!PostNotstart(*teiln, entry, QStringLiteral("Notstart"), focus))
                return fail(QStringLiteral("runner %1/%2 not set into the mass start").arg(mark.first).arg(mark.second));
        }
    }
    // Brings in the cards that came after the last mass start or restart.
    return enterPending();
}

// ---- 7. Results ----------------------------------------------------------------------------

bool TScenario::results()
{
    auto kat = openTable(QStringLiteral("Kat"));
    auto teiln = openTable(QStringLiteral("Teiln"));
    // Stores the places in the team table, where the comparison reads them from Pl. It needs all
    // cards of the day, so it cannot run before race() has ended.
    CalcPlaces(*RlyWKDaten, *kat, *teiln, false);
    return true;
}

// Returns the first visible top-level window of the wanted class, or null after noting the problem
// itself, so a caller just returns false. The window still belongs to the program; the caller
// closes it when it is done.
template <class W> W *TScenario::openWindow(const char *item)
{
    QAction *action = main->findChild<QAction *>(QLatin1String(item));
    if (!action) {
        fail(QStringLiteral("no menu item ") + QLatin1String(item));
        return nullptr;
    }
    main->UpdateMenus();
    action->trigger();
    QApplication::processEvents();
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *w = qobject_cast<W *>(top); w && w->isVisible())
            return w;
    fail(QStringLiteral("%1 opened no window").arg(QLatin1String(item)));
    return nullptr;
}

// A file counts as written when it exists and is not empty; its content is not examined here. It
// is then listed in the report.
bool TScenario::printed(const QString &file, const QString &what)
{
    QFileInfo info(file);
    if (!info.exists() || info.size() == 0)
        return fail(QStringLiteral("%1 was not written: %2").arg(what, file));
    r.Files << file;
    return true;
}

// Does nothing without a folder for pictures. The fixed size keeps pictures of different runs
// comparable. A picture that cannot be saved adds a problem, but the stage goes on.
void TScenario::screenshot(QWidget *w, const QString &name)
{
    if (o.ScreenshotDir.isEmpty())
        return;
    QDir().mkpath(o.ScreenshotDir);
    w->resize(1100, 760);
    QApplication::processEvents();
    if (!w->grab().save(QDir(o.ScreenshotDir).filePath(name)))
        fail(QStringLiteral("the screenshot %1 was not saved").arg(name));
}

// The official category lists printed to PDF and written as HTML, the IOF
// XML result list, the split times, all from the results window.
bool TScenario::resultLists()
{
    TRlyZielErgForm *w = openWindow<TRlyZielErgForm>("miZielErg");
    if (!w)
        return false;
    // Every category; a dialog that stays open (its input refused) is
    // closed, so the list is not built and the step fails.
    const auto chooseCategories = [](TBereichRlyErgebnisForm &d) {
        d.ui->rb_TypKat->click();
        d.ui->btn_OK->click();
        if (d.isVisible())
            d.reject();
    };
    // Registered before the trigger, since the range dialog is modal and blocks it. The split
    // times further down open the same dialog and register the handler again.
    test::whenModal<TBereichRlyErgebnisForm>(chooseCategories);
    w->miErgListen->trigger();
    if (!w->IsReportMode() || w->ChildDBReport->Rows.Count() == 0)
        return fail(QStringLiteral("the official category list shows nothing"));
    lap(QStringLiteral("7a official category list built"));
    screenshot(w, QStringLiteral("race_ergebnis.png"));
    const QDir dir(o.Folder);
    if (o.Printouts) {
        w->ChildDBReport->PrinterName = dir.filePath(QStringLiteral("Ergebnis.pdf"));
        // The results window asks for the printer at a list's first print;
        // the scenario has chosen its PDF file already.
        w->AskPrintDialog = false;
        w->PrintedOnce = true;
        w->miDruckerReportClick();
        if (!printed(w->ChildDBReport->PrinterName, QStringLiteral("the result list (PDF)")))
            return false;
        lap(QStringLiteral("7b result list (PDF)"));
        // The folder is created before the page is published into it, and the publish dialog is
        // turned off because the path and the format are already set.
        QDir().mkpath(dir.filePath(QStringLiteral("web")));
        w->ChildDBReport->HTM = dir.filePath(QStringLiteral("web/ergebnis.htm"));
        w->ChildDBReport->AsHTM = true;
        w->AskPublishDialog = false;
        w->miPublishReportClick();
        if (!printed(w->ChildDBReport->HTM, QStringLiteral("the result list (HTML)")))
            return false;
        lap(QStringLiteral("7c result list (HTML)"));
    }
    w->ChildDBReport->CSVType = 2;
    w->ChildDBReport->XML = dir.filePath(QStringLiteral("Ergebnis.xml"));
    w->AskInterfaceDialog = false;
    w->miInterfaceReportClick();
    const QString xml = w->ChildDBReport->XML;
    if (!printed(xml, QStringLiteral("the IOF XML result list")))
        return false;
    QString error;
    if (!validateXml(o.RefDir, xml, error))
        return fail(QStringLiteral("the result list is not valid IOF XML: ") + error);
    {
        QFile f(xml);
        f.open(QIODevice::ReadOnly);
        const int teams = int(f.readAll().count("<TeamResult>"));
        // a team that has neither finished nor a status is in no ranking
        // list
        int ranked = 0;
        // A true condition adds 1. A team with status 0 and a time below RaceNoTime counts, and so
        // does one with another status and no time; status 0 without a time adds nothing.
        for (const TRaceExpected &x : r.Day.Expected)
            ranked += x.Status != 0 || x.Time < RaceNoTime;
        if (teams != ranked)
            return fail(QStringLiteral("the IOF XML result list holds %1 teams, %2 have a time or a status").arg(teams).arg(ranked));
    }
    lap(QStringLiteral("7d result list (IOF XML, validated)"));
    w->miReportEndeClick();

    // The split times of every category.
    test::whenModal<TBereichRlyErgebnisForm>(chooseCategories);
    w->miERgSIListen->trigger();
    if (!w->IsReportMode() || w->ChildDBReport->Rows.Count() == 0)
        return fail(QStringLiteral("the split-time list shows nothing"));
    if (o.Printouts) {
        w->ChildDBReport->PrinterName = dir.filePath(QStringLiteral("Zwischenzeiten.pdf"));
        // The results window asks for the printer at a list's first print;
        // the scenario has chosen its PDF file already.
        w->AskPrintDialog = false;
        w->PrintedOnce = true;
        w->miDruckerReportClick();
        if (!printed(w->ChildDBReport->PrinterName, QStringLiteral("the split-time list (PDF)")))
            return false;
        lap(QStringLiteral("7e split times (built and PDF)"));
    }
    w->miReportEndeClick();
    w->close();
    QApplication::processEvents();
    return true;
}

// The legs of a team as the program holds them and as they were run.
QString describe(db::Table &teiln, const QList<TRaceLeg> &legs)
{
    // Expects the table to stand on the team's row. In each bracket the stored fields are on the
    // left and the legs as run on the right; the fields are raw table values and the others are
    // seconds, so matching times do not look alike.
    QStringList parts;
    for (int leg = 1; leg <= legs.size(); ++leg) {
        const TRaceLeg &l = legs.at(leg - 1);
        parts << QStringLiteral("[%1: %2-%3 %4 | %5-%6%7%8%9%10]")
                     .arg(leg)
                     .arg(teiln.FieldByName(QStringLiteral("Start%1").arg(leg)).AsInteger())
                     .arg(teiln.FieldByName(QStringLiteral("Ziel%1").arg(leg)).AsInteger())
                     .arg(teiln.FieldByName(QStringLiteral("NcKen%1").arg(leg)).AsInteger())
                     .arg(l.StartSecs)
                     .arg(l.FinishSecs)
                     .arg(l.Mispunch ? QStringLiteral(" mp") : QString())
                     .arg(l.NoFinishPunch ? QStringLiteral(" nf") : QString())
                     .arg(l.LostChip ? QStringLiteral(" lost") : QString())
                     .arg(l.MassStart ? QStringLiteral(" ms") : QString());
    }
    return parts.join(u' ');
}

bool TScenario::compare()
{
    auto kat = openTable(QStringLiteral("Kat"));
    auto teiln = openTable(QStringLiteral("Teiln"));
    QStringList samples;
    for (int ti = 0; ti < event.Teams.size(); ++ti) {
        const TRaceTeam &t = event.Teams.at(ti);
        const TRaceExpected &x = r.Day.Expected.at(ti);
        const int id = teamIdOf.value(t.EntryId);
        if (!teiln->Locate(QStringLiteral("IdNr"), id)) {
            // A team that cannot be found counts as a difference but not as compared, and it has
            // no row from which a sample could be built.
            ++r.Differences;
            continue;
        }
        bool emergency = false;
        int status = 0;
        const int time = RlyWKDaten->ComputeTeamResult(10, *teiln, *kat, emergency, status);
        const int place = intOf(*teiln, "Pl");
        // Every value from RaceNoTime upwards means that there is no time. They are all reduced to
        // that one value, so that two teams without a time compare as equal.
        const int shownTime = time >= RaceNoTime ? RaceNoTime : time;
        ++r.Compared;
        if (status != x.Status || shownTime != x.Time || place != x.Place) {
            ++r.Differences;
            // At most eight samples are kept, shared between results and restart starts, while the
            // counters go on for every team.
            if (samples.size() < 8)
                samples << QStringLiteral("%1 (Stnr %2): program %3/%4/%5, expected %6/%7/%8")
                               .arg(t.TeamName(event.Clubs))
                               .arg(assignments.at(ti).StartNo)
                               .arg(status)
                               .arg(shownTime)
                               .arg(place)
                               .arg(x.Status)
                               .arg(x.Time)
                               .arg(x.Place)
                    + describe(*teiln, r.Day.Legs.at(ti));
        }
        const TRaceCategory &c = event.Categories.at(t.Category);
        // Covers only the teams for which the generator expects a computed restart, keyed by their
        // position in event.Teams. The field follows the category's restart leg: for leg 3 it is
        // Start3.
        if (c.RestartLeg > 0 && r.Day.RestartStarts.contains(ti)) {
            ++r.RestartCompared;
            const int start = teiln->FieldByName(QStringLiteral("Start%1").arg(c.RestartLeg)).AsInteger();
            if (start != r.Day.RestartStarts.value(ti)) {
                ++r.RestartDifferences;
                if (samples.size() < 8)
                    samples << QStringLiteral("%1: restart start %2, expected %3")
                                   .arg(t.TeamName(event.Clubs))
                                   .arg(start)
                                   .arg(r.Day.RestartStarts.value(ti));
            }
        }
    }
    if (r.Differences || r.RestartDifferences)
        return fail(QStringLiteral("%1 teams differ, %2 restart starts differ: %3")
                        .arg(r.Differences)
                        .arg(r.RestartDifferences)
                        .arg(samples.join(QStringLiteral("; "))));
    return true;
}

} // namespace

// The problems in the report give the verdict: an empty list means that every stage ran to its
// end. The scenario keeps a reference to the options, which therefore only need to live during
// this call.
TScenarioReport RunScenario(const TScenarioOptions &options)
{
    TScenarioReport report;
    TScenario scenario(options, report);
    scenario.Run();
    return report;
}

} // namespace rdesk::race
