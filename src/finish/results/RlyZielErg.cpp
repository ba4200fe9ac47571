/*
 * Runs the results window: a menu command names a base list, the range dialog narrows it,
 * DetailedMode turns both into a report mode, and BuildReport looks that mode up in DispatchTable
 * to fill the report grid. One TErgRows object makes the rows over the window's tables and notes
 * the listed teams in ReportMemDB, from which labels and interface files are made later. An
 * automatic cycle driven by ErgAutoTimer rebuilds and puts out the list again and again, while
 * m_autoOutput keeps the other output commands away. AttachTables has to run before the first
 * list, because it creates the row builder.
 */
#include "finish/results/RlyZielErg.h"

#include "finish/results/ErgExtList.h"
#include "finish/results/ErgIofXml.h"
#include "finish/results/ErgListProgress.h"
#include "finish/results/ErgRunnerLists.h"
#include "finish/results/ErgSplitLists.h"
#include "finish/results/ErgSplitRows.h"
#include "devices/cards/SIKartenDB.h"
#include "finish/results/ErgTextExport.h"

#include "finish/results/ErgAutoIntSekDlg.h"
#include "finish/results/ErgAutoPrint.h"
#include "finish/results/ErgRows.h"
#include "finish/results/ErgTables.h"
#include "finish/results/RlyBerErg.h"

#include "ui_RlyBerErg.h"
#include "ui_RlyZielErg.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/LabelJob.h"
#include "data/Lookups.h"
#include "data/WKInterface.h"
#include "data/NavWKDatenArchiv.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"
#include "data/WKCfg.h"
#include "frame/FrameEventUi.h"
#include "frame/PmComp.h"
#include "platform/Errors.h"
#include "platform/db/LockWait.h"
#include "report/PmLabelPrintDlg.h"
#include "report/PmLabels.h"
#include "report/PmPrintDlg.h"
#include "report/PmReport.h"
#include "report/RptPrinter.h"
#include "report/RptGrids.h"

#include <QAction>
#include <QCloseEvent>
#include <QBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include <optional>

namespace rdesk {

namespace {

// The fallback decides how a null takes part: teamListed passes -1 so that a missing club does not
// equal 0, and FillOneLabel passes NoTime for a missing difference.
int intOr(const db::Field &f, int none)
{
    return f.IsNull() ? none : f.AsInteger();
}

// An empty edit counts as 0 and is not converted.
int numberOf(const TPmIntegerEdit *edit)
{
    return edit->text().trimmed().isEmpty() ? 0 : edit->Value();
}

// The record filter of RptDB: teams of club 0 and of the category ReserveKatNr stay out of the
// lists that walk this table. A null ClubNr reads as -1 and passes.
bool teamListed(db::DataSet &t)
{
    return intOr(t.FieldByName(QStringLiteral("ClubNr")), -1) != 0 &&
           intOr(t.FieldByName(QStringLiteral("KatNr")), -1) != ReserveKatNr;
}

// For these modes BuildReport counts the split columns and RunRowList shows a progress box. A new
// split-time mode has to be added here as well as in DispatchTable.
bool isSplitMode(int mode)
{
    return mode == ermZwZeitenStaffeln || mode == ermZwZeitenKat || mode == ermZwZeitenVerein ||
           mode == ermZwZeitenBahn || mode == ermEinzelKatZwZeiten || mode == ermEinzelKombiZwZeiten;
}

// Relies on ermKategorienGross to ermBahnenSehrGross being consecutive. A mode placed between them
// in the enumeration would count as large print and lose its page head in ConfigureReportGrid.
bool isLargePrintMode(int mode)
{
    return (mode >= ermKategorienGross && mode <= ermBahnenSehrGross) || mode == ermAutomatischGross ||
           mode == ermAutomatischSehrGross;
}

TErgListTables tablesOf(TRlyZielErgForm &w)
{
    return w.ListTables();
}

// The row builders of the runner, split-time, course and extended lists over
// the window's own rows and report grid: the team rows and headings come
// from the window's rows, the split-time blocks, course headings and the
// extended list's runner cells from the split-time row builders.
class TErgRowAdapter final : public IErgRowOutput
{
public:
    // The tables, options and settings are held by reference, so the adapter may not outlive the
    // call in RunRowList that owns them. It takes ExtendedDB away from the shared row builder for
    // its own lifetime; the old pointer is saved in m_extended first, in the initializer list.
    TErgRowAdapter(TRlyZielErgForm &w, TReportGrid &grid, const TErgRowListTables &tables,
                   const TErgRowListOptions &options, const TErgSplitRowSettings &settings,
                   TErgListProgress *progress)
        : m_rows(w.Rows()), m_grid(grid), m_tables(tables), m_options(options), m_settings(settings),
          m_progress(progress),
          m_card(-1, settings.card.timeFormat, settings.card.zeroDate, settings.card.zeroTime, false),
          m_extended(m_rows.ExtendedDB)
    {
        // the extended list's runner cells come with the list's own rows
        m_rows.ExtendedDB = nullptr;
    }
    // Gives ExtendedDB back also when the list is cancelled or fails, so the next list finds the
    // row builder complete.
    ~TErgRowAdapter() override { m_rows.ExtendedDB = m_extended; }
    // A copy's destructor would give ExtendedDB back while the other adapter is still building, so
    // copying is barred.
    TErgRowAdapter(const TErgRowAdapter &) = delete;
    TErgRowAdapter &operator=(const TErgRowAdapter &) = delete;

    QString KatHeader(const QString &printTime, int listed, int total, int leg) override
    {
        return m_rows.KatHeader(printTime, listed, total, leg);
    }
    QString KatTx() override { return m_rows.KatTx(); }
    QString ErgZeile(std::int32_t teamId, int place, int leg, int line) override
    {
        return m_rows.ErgZeile(teamId, place, leg, line);
    }
    QString StatistikZeile(const QString &label, int count) override { return m_rows.StatistikZeile(label, count); }
    void ReportMemRow(std::int32_t teamId, int place, int leg, WKZeit behind) override
    {
        m_rows.ReportMemRow(teamId, place, leg, behind);
    }
    bool LineHasColumns(int line) const override { return m_rows.LineHasColumns(line); }
    void AddKeepTogether(int rows) override { m_rows.AddKeepTogether(rows); }
    void AddTitleRow(const QString &row) override { m_rows.AddTitleRow(row); }
    void AddLineRow(int line, const QString &row) override { m_rows.AddLineRow(line, row); }
    void AddBlankRow() override { m_rows.AddBlankRow(); }
    void AddRow(const QString &text) override { m_rows.AddRow(text); }

    QString AddClubHeader() override { return m_rows.ClubHeader(); }
    QString AddBahnHeader(const QString &printTime, int listed, int total, const QString &kombi, int leg) override
    {
        return BahnHeaderRow(m_grid, m_tables, m_options.mode, m_options.largeFont, printTime, listed, total, kombi,
                             leg);
    }
    QString AddLaeuferZeile(std::int32_t, const TErgRunner &runner, const TErgExtRow *ext) override
    {
        // The row builder takes a list of runners; here it gets one and its first row is used.
        // constFirst() needs at least one row to come back.
        QString row = m_rows.LaeuferZeilen({runner}).constFirst();
        // The extra cells are written into the finished row, and only for lists that pass an
        // extended record.
        if (ext)
            SetExtRunnerCells(m_grid, row, *ext, runner.LNr, m_settings.timeFormat);
        return row;
    }
    void AddZwZeitStempel(const TLNrKombi &item, int place, const TSITeilnSatz *best) override
    {
        AddZwZeitRows(m_grid, m_tables, m_settings, m_card, item, place, best, &m_cache);
        // A false from Step() means that the list is to stop. The exception leaves the builder
        // from any depth, and BuildReport turns it into a closing line. Without a progress object
        // a list cannot be stopped here.
        if (m_progress && !m_progress->Step())
            throw EErgListCancelled();
    }

private:
    TErgRows &m_rows;
    TReportGrid &m_grid;
    const TErgRowListTables &m_tables;
    const TErgRowListOptions &m_options;
    const TErgSplitRowSettings &m_settings;
    TErgListProgress *m_progress;   // stepped for every runner with split times
    TDBSITeilnSatz m_card; // the card record the split-time rows reuse for every runner
    TZwZeitCache m_cache;  // categories and courses of the list
    db::DataSet *m_extended;
};

// Runs a list builder of the runner, split-time, course and extended lists
// with the window's tables, choices and row builders.
template <class Build>
void RunRowList(TRlyZielErgForm &w, bool courseNotStarted, Build build)
{
    const TErgRowListTables tables = w.RowListTables();
    const TErgListOptions l = w.ListOptions();
    TErgRowListOptions o;
    o.mode = l.mode;
    o.printTime = l.printTime;
    o.selectedLeg = l.selectedLeg;
    o.walk = l.walk;
    o.notStartLast = l.select.notStartLast;
    // The course lists take this choice from the course panel, the others from the category panel,
    // so the caller has to say which one applies.
    o.noNotStarted = courseNotStarted ? w.CourseNoNotStarted() : l.select.noNotStarted;
    o.withRunners = l.withRunners;
    o.largeFont = l.largeFont;
    o.veryLargeFont = l.veryLargeFont;
    o.teamIndex = l.subIndex;
    o.card = w.CardSetup();
    TErgSplitRowSettings settings;
    settings.mode = l.mode;
    settings.timeFormat = o.card.timeFormat;
    settings.nameLayout = w.NameLayout();
    // BuildReport has counted the columns just before, and does so only for split-time modes.
    settings.splitColumns = w.SplitColumns;
    settings.card = o.card;
    // The split-time lists step their progress for every runner, counted
    // among the stored cards.
    std::optional<TErgListProgress> progress;
    // The box exists only for split-time modes; for the others the adapter gets a null pointer and
    // steps nothing.
    if (isSplitMode(l.mode))
        progress.emplace(w.ProgressBoxMaker, TErgStoredCards(tables.siTeiln).Count());
    TErgRowAdapter out(w, *w.ChildDBReport, tables, o, settings, progress ? &*progress : nullptr);
    // All that out refers to lives in this function, so build has to finish its list before it
    // returns and may not keep the adapter.
    build(tables, o, out);
}

} // namespace

// ---- Dispatch -------------------------------------------------------------------------------

std::vector<TRlyZielErgForm::TDispatchLine> &TRlyZielErgForm::DispatchTable()
{
    // Normal, large, very large and official print share one builder, which learns the difference
    // from the mode and the font choices in the options.
    const auto kategorien = [](TRlyZielErgForm &w) {
        ReportKategorien(tablesOf(w), w.ListOptions(), w.Range->SelectedKatNr(), w.Rows());
    };
    const auto automatisch = [](TRlyZielErgForm &w) {
        TErgAutoOptions o;
        const TErgListOptions l = w.ListOptions();
        o.printTime = l.printTime;
        o.selectedLeg = l.selectedLeg;
        o.select = l.select;
        o.walk = l.walk;
        o.largeFont = l.largeFont;
        o.veryLargeFont = l.veryLargeFont;
        // While the automatic printing builds its list, the cards read
        // meanwhile are stored and shown between its categories.
        TErgServingOutput out(w.Rows(), w.AutoOutputRunning() ? ErgAutoServePending : std::function<void()>());
        BuildAutomaticList(*RlyWKDaten, w.KatDB, w.RptDB, w.Range->SelectedKatNr(), o, out);
    };
    // the runner, split-time, course and extended lists
    const auto split = [](auto list) {
        // list is captured by value, because the static table keeps the returned function long
        // after this helper is gone.
        return [list](TRlyZielErgForm &w) {
            RunRowList(w, false, [&](const TErgRowListTables &t, const TErgRowListOptions &o, IErgRowOutput &out) {
                list(t, o, out, w);
            });
        };
    };
    // The true makes RunRowList take the choice about teams that did not start from the course
    // panel.
    const auto bahnen = [](TRlyZielErgForm &w) {
        RunRowList(w, true, [&](const TErgRowListTables &t, const TErgRowListOptions &o, IErgRowOutput &out) {
            ReportBahnen(t, w.Range->SelectedBahnNr(), o, out);
        });
    };
    const auto einzelKat = [](TRlyZielErgForm &w) {
        RunRowList(w, false, [&](const TErgRowListTables &t, const TErgRowListOptions &o, IErgRowOutput &out) {
            ReportEinzelKat(t, w.Range->SelectedKatNr(), o, out);
        });
    };
    const auto einzelKombi = [](TRlyZielErgForm &w) {
        RunRowList(w, false, [&](const TErgRowListTables &t, const TErgRowListOptions &o, IErgRowOutput &out) {
            ReportEinzelKombi(t, w.Range->SelectedBahnNr(), o, out);
        });
    };
    // Built once on the first call and shared by all results windows, so a change made through the
    // returned reference holds for each of them. The entries therefore capture no window but get
    // it as an argument.
    static std::vector<TDispatchLine> table = {
        {ermKategorien, "ReportKategorien", kategorien},
        {ermStatistik, "ReportStatistik",
         [](TRlyZielErgForm &w) { BuildStatistikList(*RlyWKDaten, w.RptDB, w.KatDB, w.Rows()); }},
        {ermStaffeln, "ReportStaffeln",
         [](TRlyZielErgForm &w) { ReportStaffeln(tablesOf(w), w.ListOptions(), w.Range->SelectedTeams(), w.Rows()); }},
        {ermZwZeitenStaffeln, "ReportZwZeitenStaffeln", split([](auto &t, auto &o, auto &out, TRlyZielErgForm &w) { ReportZwZeitenStaffeln(t, w.Range->SelectedTeams(), o, out); })},
        {ermAutomatisch, "ReportAutomatisch", automatisch},
        {ermSieger, "ReportSieger",
         [](TRlyZielErgForm &w) { ReportSieger(tablesOf(w), w.ListOptions(), w.Range->SelectedKatNr(), w.Rows()); }},
        {ermBahnen, "ReportBahnen", bahnen},
        {ermKategorienGross, "ReportKategorien", kategorien},
        {ermBahnenGross, "ReportBahnen", bahnen},
        {ermKategorienSehrGross, "ReportKategorien", kategorien},
        {ermBahnenSehrGross, "ReportBahnen", bahnen},
        {ermKategorienOffiziell, "ReportKategorien", kategorien},
        {ermVereine, "ReportVereine",
         [](TRlyZielErgForm &w) { ReportVereine(tablesOf(w), w.ListOptions(), w.Range->SelectedClubNr(), w.Rows()); }},
        {ermBahnenOffiziell, "ReportBahnen", bahnen},
        {ermVereineErw, "ReportVereineErw",
         [](TRlyZielErgForm &w) {
             ReportVereineErw(tablesOf(w), w.ListOptions(), w.Range->SelectedClubNr(), w.Rows());
         }},
        {ermPresse, "ReportPresse",
         [](TRlyZielErgForm &w) { ReportPresse(tablesOf(w), w.ListOptions(), w.Range->SelectedClubNr(), w.Rows()); }},
        {ermKategorienErw, "ReportKategorienErw", split([](auto &t, auto &o, auto &out, TRlyZielErgForm &w) { ReportKategorienErw(t, w.Range->SelectedKatNr(), o, out); })},
        {ermPresseNationen, "ReportPresseNationen",
         [](TRlyZielErgForm &w) {
             ReportPresseNationen(tablesOf(w), w.ListOptions(), w.Range->SelectedNations(), w.Rows());
         }},
        {ermZwZeitenKat, "ReportZwZeitenKat", split([](auto &t, auto &o, auto &out, TRlyZielErgForm &w) { ReportZwZeitenKat(t, w.Range->SelectedKatNr(), o, out); })},
        {ermZwZeitenVerein, "ReportZwZeitenVerein", split([](auto &t, auto &o, auto &out, TRlyZielErgForm &w) { ReportZwZeitenVerein(t, w.Range->SelectedClubNr(), o, out); })},
        {ermZwZeitenBahn, "ReportZwZeitenBahn", split([](auto &t, auto &o, auto &out, TRlyZielErgForm &w) { ReportZwZeitenBahn(t, w.Range->SelectedBahnNr(), o, out); })},
        {ermAutomatischGross, "ReportAutomatisch", automatisch},
        {ermAutomatischSehrGross, "ReportAutomatisch", automatisch},
        {ermEinzelKat, "ReportEinzelKat", einzelKat},
        {ermEinzelKombi, "ReportEinzelKombi", einzelKombi},
        {ermEinzelKatZwZeiten, "ReportEinzelKat", einzelKat},
        {ermEinzelKombiZwZeiten, "ReportEinzelKombi", einzelKombi},
    };
    return table;
}

// ---- Window ---------------------------------------------------------------------------------

TRlyZielErgForm::TRlyZielErgForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TChildForm(owner, mainFormUtil), ui(std::make_unique<Ui::TRlyZielErgForm>())
{
    ui->setupUi(WorkContent);
    HelpContext = HelpTopic;
    // The title is read when a box is made, not now, so it is the title of the list being built at
    // that time.
    ProgressBoxMaker = [this] {
        return TFrameEventUi().CreateProgressBox(ReportTitle, QStringLiteral("Liste wird erstellt ..."));
    };
    SizeableWork = false;

    // Lists only: no editing, no record commands.
    for (QAction *a : {miInsert, miDelete, miPost, miCancel, miFirst, miPrior, miNext, miLAst, miSuchen, miRefresh,
                       miResetColumns}) {
        a->setVisible(false);
        a->setEnabled(false);
    }
    for (QMenu *m : {miView, miOptions})
        m->menuAction()->setVisible(false);
    for (QToolButton *b : {tbInsert, tbDelete, tbPost, tbCancel, tbSuchen, tbReset})
        b->setVisible(false);

    miReport->setText(QStringLiteral("&Vorlaeufig"));
    miReport->setToolTip(QStringLiteral("Vorlaeufiges Ergebnis ausgeben"));
    // Inserts each new action before miHIlfeKontext, so the order of the calls below is the order
    // in the menu.
    const auto action = [this](const char *name, const QString &text, const QString &hint) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(hint);
        miBearbeiten->insertAction(miHIlfeKontext, a);
        return a;
    };
    miERgAuto = action("miERgAuto", QStringLiteral("Auto&matisch"),
                       QStringLiteral("Vorlaeufiges Ergebnis automatisch drucken"));
    miErgListen = action("miErgListen", QStringLiteral("&Offiziell"), QStringLiteral("Offizielles Ergebnis ausgeben"));
    miSiegerliste = action("miSiegerliste", QStringLiteral("Sie&ger"), QStringLiteral("Liste der Sieger"));
    miERgSIListen = action("miERgSIListen", QStringLiteral("Z&wischenzeiten"), QStringLiteral("Zwischenzeiten Ergebnis"));
    miERgStatistik = action("miERgStatistik", QStringLiteral("S&tatistik"),
                            QStringLiteral("Statistik: gemeldet, gestartet, etc."));
    miBearbeiten->insertSeparator(miHIlfeKontext);
    tbErgStatistik = AddWorkToolButton(miERgStatistik, QStringLiteral("tbErgStatistik"), 1);
    tbErglisten = AddWorkToolButton(miErgListen, QStringLiteral("tbErglisten"), 2);
    tbErgAuto = AddWorkToolButton(miERgAuto, QStringLiteral("tbErgAuto"), 3);
    tbSiegerliste = AddWorkToolButton(miSiegerliste, QStringLiteral("tbSiegerliste"), 4);
    // This button and the next trigger the same action; AttachTables shows one of them, depending
    // on the chip system.
    tbErgSIListen = AddWorkToolButton(miERgSIListen, QStringLiteral("tbErgSIListen"), 5);
    tbErgEmitListen = AddWorkToolButton(miERgSIListen, QStringLiteral("tbErgEmitListen"), 6);

    // "EMail" beside the interface file in the report menu and tool bar.
    miSendEMails = new QAction(QStringLiteral("&EMail"), this);
    miSendEMails->setObjectName(QStringLiteral("miSendEMails"));
    miSendEMails->setToolTip(QStringLiteral("EMails versenden"));
    mn_Report->insertAction(miReportLayout, miSendEMails);
    tbSendEMails = new QToolButton(mntb_Report);
    tbSendEMails->setObjectName(QStringLiteral("tbSendEMails"));
    tbSendEMails->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    tbSendEMails->setAutoRaise(true);
    tbSendEMails->setFixedSize(24, 24);
    // The new button goes right after the interface button. If that one is not in the layout,
    // indexOf gives -1 and the new button lands at position 0.
    if (auto *bar = qobject_cast<QBoxLayout *>(mntb_Report->layout()))
        bar->insertWidget(bar->indexOf(tbInterfaceReport) + 1, tbSendEMails);
    connect(tbSendEMails, &QToolButton::clicked, miSendEMails, &QAction::trigger);
    // The button has no default action, so its enabled state and hint are copied each time the
    // action changes, for instance after UpdateActions.
    connect(miSendEMails, &QAction::changed, tbSendEMails, [this] {
        tbSendEMails->setEnabled(miSendEMails->isEnabled());
        tbSendEMails->setToolTip(miSendEMails->toolTip());
    });

    // "Einstellungen Automatik" of the report menu.
    auto *automatik = new QMenu(QStringLiteral("Einstellungen Auto&matik"), this);
    automatik->menuAction()->setObjectName(QStringLiteral("miReportAuto"));
    miSetErgautoIntervall = automatik->addAction(QStringLiteral("&Intervall"));
    miSetErgautoIntervall->setObjectName(QStringLiteral("miSetErgautoIntervall"));
    miErgautoReset = automatik->addAction(QStringLiteral("&Zuruecksetzen"));
    miErgautoReset->setObjectName(QStringLiteral("miErgautoReset"));
    mn_Report->insertMenu(miReportLayout, automatik);
    connectGuarded(miSetErgautoIntervall, &QAction::triggered, this, &TRlyZielErgForm::miSetErgautoIntervallClick);
    connectGuarded(miErgautoReset, &QAction::triggered, this, &TRlyZielErgForm::miErgautoResetClick);
    // Print, publish and interface file of the report menu run through this
    // window's own handlers (the automatic printing follows their outcome).
    for (auto [item, handler] : {std::pair{miDruckerReport, &TRlyZielErgForm::miDruckerReportClick},
                                 std::pair{miPublishReport, &TRlyZielErgForm::miPublishReportClick},
                                 std::pair{miInterfaceReport, &TRlyZielErgForm::miInterfaceReportClick},
                                 std::pair{miLabelReport, &TRlyZielErgForm::labelReportClick}}) {
        // Removes the connections from this item to this window before the new one is made;
        // otherwise one click would run an inherited handler as well as the one named here.
        disconnect(item, &QAction::triggered, this, nullptr);
        connectGuarded(item, &QAction::triggered, this, handler);
    }
    ErgAutoTimer = new QTimer(this);
    // The timer only polls. The print interval itself is in NextPrint, so a due print that had to
    // wait is tried again within three seconds.
    ErgAutoTimer->setInterval(3000);
    ClockTimer = new QTimer(this);
    ClockTimer->setInterval(1000);
    connectGuarded(ErgAutoTimer, &QTimer::timeout, this, &TRlyZielErgForm::ErgAutoTimerTick);
    connectGuarded(ClockTimer, &QTimer::timeout, this,
                   [this] { SetStatusPanel0(Clock().time().toString(QLocale::system().timeFormat(QLocale::LongFormat))); });

    // "Vorlaeufig" is the base report command; the others name their base mode first.
    connectGuarded(miERgAuto, &QAction::triggered, this, &TRlyZielErgForm::miERgAutoClick);
    connectGuarded(miErgListen, &QAction::triggered, this, &TRlyZielErgForm::miErgListenClick);
    connectGuarded(miSiegerliste, &QAction::triggered, this, &TRlyZielErgForm::miSiegerlisteClick);
    connectGuarded(miERgSIListen, &QAction::triggered, this, &TRlyZielErgForm::miERgSIListenClick);
    connectGuarded(miERgStatistik, &QAction::triggered, this, &TRlyZielErgForm::miERgStatistikClick);
    connectGuarded(miSendEMails, &QAction::triggered, this, &TRlyZielErgForm::miSendEMailsClick);
    connectGuarded(ui->fld_LargeFont, &QCheckBox::toggled, this, &TRlyZielErgForm::fld_LargeFontClick);
    connectGuarded(ui->fld_NotstartamEnde, &QCheckBox::toggled, this, &TRlyZielErgForm::fld_NotstartamEndeClick);

    // The report memory: one record per printed team, in printing order.
    ReportMemDB.AddField(QStringLiteral("LNr"), db::FieldType::Integer);
    ReportMemDB.AddField(QStringLiteral("Platz"), db::FieldType::Integer);
    ReportMemDB.AddField(QStringLiteral("Diff"), db::FieldType::Integer);
    // The rows of the extended category list and the leg results by course
    // and variant of its variant places.
    for (const char *f : {"IdNr", "Pl", "Zeit"})
        ReportDB.AddField(QLatin1String(f), db::FieldType::Integer);
    ReportDB.AddField(QStringLiteral("ncKen"), db::FieldType::Smallint);
    ReportDB.AddField(QStringLiteral("AnzL"), db::FieldType::Smallint);
    // Each leg has six columns numbered from 1; leg 2 uses Zeit2, Pl2, Var2, VarPl2, WZeit2 and
    // WPl2. Code that reads them has to stay within MaxLegs.
    for (int n = 1; n <= MaxLegs; ++n) {
        ReportDB.AddField(QStringLiteral("Zeit%1").arg(n), db::FieldType::Integer);
        ReportDB.AddField(QStringLiteral("Pl%1").arg(n), db::FieldType::Smallint);
        ReportDB.AddField(QStringLiteral("Var%1").arg(n), db::FieldType::String, 10);
        ReportDB.AddField(QStringLiteral("VarPl%1").arg(n), db::FieldType::Smallint);
        ReportDB.AddField(QStringLiteral("WZeit%1").arg(n), db::FieldType::Integer);
        ReportDB.AddField(QStringLiteral("WPl%1").arg(n), db::FieldType::Smallint);
    }
    KombiDB.AddField(QStringLiteral("IdNr"), db::FieldType::Integer);
    KombiDB.AddField(QStringLiteral("LNr"), db::FieldType::Smallint);
    KombiDB.AddField(QStringLiteral("Bahnnr"), db::FieldType::Integer);
    KombiDB.AddField(QStringLiteral("Var"), db::FieldType::String, 10);
    KombiDB.AddField(QStringLiteral("Zeit"), db::FieldType::Integer);
    TChildForm::DefineRecipientsTable(EMailMemDB);
}

TRlyZielErgForm::~TRlyZielErgForm() = default;

// Binds the table objects to their tables, sets the filters and then creates the row builder over
// them. ChildDB and RptDB are two cursors on Teiln: the lists walk RptDB, so the window's own
// position in ChildDB is left alone. Both event data objects have to exist by now, as they are
// dereferenced here.
void TRlyZielErgForm::AttachTables()
{
    for (auto [table, name] : {std::pair{&ChildDB, "Teiln"}, std::pair{&RptDB, "Teiln"}, std::pair{&KatDB, "Kat"},
                               std::pair{&ClubDB, "Club"}, std::pair{&AdressDB, "Adress"},
                               std::pair{&BahnenDB, "Bahnen"}, std::pair{&BahnteilDB, "BahnTeil"},
                               std::pair{&SITeilnDB, "SITeiln"}, std::pair{&RptTeilnStDB, "TeilnSt"},
                               std::pair{&PosReservDB, "PosReserv"}}) {
        UrWKDaten->AttachTable(*table);
        table->SetTableName(QLatin1String(name));
    }
    RptTeilnStDB.SetIndexName(QStringLiteral("StLNr"));
    RptDB.SetOnFilterRecord(teamListed);
    RptDB.SetFiltered(true);
    RptDB.SetFilter(QString());
    RptTeilnStDB.SetFilter(QString());
    RptTeilnStDB.SetFiltered(true);
    KatDB.SetOnFilterRecord(
        [](db::DataSet &t) { return intOr(t.FieldByName(QStringLiteral("KatNr")), -1) != ReserveKatNr; });
    KatDB.SetFiltered(true);
    ClubDB.SetOnFilterRecord([](db::DataSet &t) { return intOr(t.FieldByName(QStringLiteral("ClubNr")), 0) > 0; });
    // The club filter is defined but starts switched off. closeReportTables switches it off again,
    // so a list that wants it has to turn it on itself.
    ClubDB.SetFiltered(false);
    // ChipSystem 0 shows tbErgEmitListen; any other value, and also a missing event configuration,
    // shows tbErgSIListen.
    const bool emitChips = UrWKCfg && UrWKCfg->ChipSystem == 0;
    tbErgSIListen->setVisible(!emitChips);
    tbErgEmitListen->setVisible(emitChips);

    m_rows = std::make_unique<TErgRows>(
        *ChildDBReport, TErgRowTables{*RlyWKDaten, RptDB, RptTeilnStDB, KatDB, ClubDB, BahnenDB, BahnteilDB});
    // MemDB receives the listed teams for labels and exports. TErgRowAdapter sets ExtendedDB to
    // null while it works, so this link is not constant.
    m_rows->MemDB = &ReportMemDB;
    m_rows->ExtendedDB = &ReportDB;
    m_rows->SITeiln = &SITeilnDB;
    m_rows->PosReserv = &PosReservDB;
}

// Only ChildDB stays open with the window. The report tables are opened around each list, label
// run or export.
void TRlyZielErgForm::OpenTables()
{
    OpenTable(ChildDB);
}

// Loads the layout choices that CloseTables writes back, so both have to cover the same settings.
// PrintNames is not read here because the range dialog reads it in its constructor.
void TRlyZielErgForm::InitView()
{
    TChildForm::InitView();
    if (fld_indexname)
        fld_indexname->setVisible(false);
    HelpContext = HelpTopic;
    EventName = UrWKCfg ? UrWKCfg->Name : QString();
    if (RlyAppCfg) {
        ui->fld_RptzeitFormat->SetWKZeitTyp(RlyAppCfg->RptZFormat);
        ui->fld_NotstartamEnde->setChecked(RlyAppCfg->LatestartEnd);
        ui->fld_NameLayout->SetNameLayout(RlyAppCfg->NameLayout);
    }
    ui->rb_ErgAutoReport->setChecked(true);
}

void TRlyZielErgForm::CloseTables()
{
    if (RlyAppCfg) {
        RlyAppCfg->RptZFormat = TWKZeitTyp(ui->fld_RptzeitFormat->WKZeitTyp());
        // The window may close before a range dialog exists; PrintNames then keeps its stored
        // value.
        if (Range)
            RlyAppCfg->PrintNames = Range->ui->fld_MitNamen->isChecked();
        RlyAppCfg->LatestartEnd = ui->fld_NotstartamEnde->isChecked();
        RlyAppCfg->NameLayout = ui->fld_NameLayout->NameLayout();
    }
    CloseTable(ChildDB);
}

// The dialog stays in Range after it has closed, because ListOptions, DetailedMode and the
// dispatch entries read its widgets and selections while a list is built.
void TRlyZielErgForm::CreateRangeDialog()
{
    Range = new TBereichRlyErgebnisForm(this);
}

// Runs after the base class so that its settings win. The statistics mode gets neither labels nor
// an interface file, and e-mail needs one of the two club modes. AskReportRange calls this after
// each change of ReportMode.
void TRlyZielErgForm::UpdateActions()
{
    TChildForm::UpdateActions();
    for (QAction *a : {miReport, miERgAuto, miErgListen, miSiegerliste, miERgSIListen, miERgStatistik, miDruckerReport,
                       miPublishReport})
        a->setEnabled(true);
    miLabelReport->setEnabled(ReportMode != ermStatistik);
    miInterfaceReport->setEnabled(ReportMode != ermStatistik);
    miSendEMails->setEnabled(ReportMode == ermVereine || ReportMode == ermZwZeitenVerein);
    miSetErgautoIntervall->setEnabled(true);
    miErgautoReset->setEnabled(true);
}

// The very large font is a step beyond the large one: DetailedMode counts it only when both boxes
// are checked.
void TRlyZielErgForm::fld_LargeFontClick()
{
    ui->fld_VerylargeFont->setEnabled(ui->fld_LargeFont->isChecked());
}

void TRlyZielErgForm::fld_NotstartamEndeClick()
{
    // Stored at once, so that code reading the settings sees the change before CloseTables runs.
    if (RlyAppCfg)
        RlyAppCfg->LatestartEnd = ui->fld_NotstartamEnde->isChecked();
}

// ---- Commands -------------------------------------------------------------------------------

void TRlyZielErgForm::startList(int baseMode, const QString &title)
{
    // The base command takes no argument, so the mode travels to AskReportRange through this
    // member. 0 stands for the plain report command and is restored afterwards.
    m_pendingBase = baseMode;
    ReportTitle = Translate(title);
    TChildFormAllg::miReportClick();
    m_pendingBase = 0;
}

void TRlyZielErgForm::miReportClick()
{
    startList(ermKategorien, QStringLiteral("Vorlaeufiges Ergebnis"));
}

// Starts the automatic cycle: builds the list once with its range dialog, puts it out, serves the
// web targets of the layout and sets the next due time.
void TRlyZielErgForm::miERgAutoClick()
{
    if (m_autoOutput)
        return;
    // No cycle may fall due while the range dialog is open.
    ErgAutoTimer->stop();
    startList(ermAutomatisch, QStringLiteral("Vorlaeufiges Ergebnis"));
    if (!IsReportMode())
        return;   // range dialog cancelled: the timer stays off
    // Taken as true until a print or label dialog is cancelled. That sets it back to false, and
    // autoCycleOutputs then leaves out the printing.
    PrintedOnce = true;
    // The repeat flags start false. miPublishReportClick and miInterfaceReportClick set them when
    // their output succeeds while the cycle runs.
    RepeatPublish = false;
    RepeatInterface = false;
    autoOutput();
    // The layout's web targets: published and written once now, with their
    // dialogs; the cycle repeats them once they were chosen by hand.
    if (ChildDBReport->PublishtoWeb)
        publish();
    if (ChildDBReport->InterfacetoWeb)
        writeInterface();
    // The following runs take the stored printer or label file without a dialog. A print dialog
    // still appears for a manual print as long as PrintedOnce is false.
    AskPrintDialog = false;
    AskLabelDialog = false;
    AskInterfaceDialog = !RepeatInterface;
    AskPublishDialog = !RepeatPublish;
    ScheduleErgAuto();
}

void TRlyZielErgForm::autoOutput()
{
    if (ui->rb_ErgAutoLabels->isChecked())
        PrintLabels();
    else
        printReport();
}

// The outputs of one cycle after the list was rebuilt. Each has its own flag, so a cancelled print
// does not stop publishing or the interface file.
void TRlyZielErgForm::autoCycleOutputs()
{
    if (PrintedOnce)
        autoOutput();
    if (RepeatPublish)
        publish();
    if (RepeatInterface)
        writeInterface();
}

// Counts the next due time from now and starts both timers. AutoResultIntSec is divided by 10, so
// a stored 6000 gives 600 seconds. Without settings 1800 seconds apply, and a negative value
// counts as 0, which makes the list due at the next tick.
void TRlyZielErgForm::ScheduleErgAuto()
{
    const int seconds = RlyAppCfg ? std::max(0, RlyAppCfg->AutoResultIntSec / 10) : 1800;
    NextPrint = Clock().addSecs(seconds);
    SetStatusPanel1(Translate(QStringLiteral("Naechster automatischer Ausdruck")) + QStringLiteral(": ") +
                    NextPrint.time().toString(QLocale::system().timeFormat(QLocale::LongFormat)));
    ClockTimer->start();
    ErgAutoTimer->start();
}

// Each early return leaves NextPrint as it is, so a print that is due but cannot run now stays due
// and is tried at the following ticks.
void TRlyZielErgForm::ErgAutoTimerTick()
{
    // An invalid NextPrint counts as due.
    if (NextPrint.isValid() && Clock() < NextPrint)
        return;
    // Due while a question is open or another automatic print runs: the
    // next tick after it prints.
    if (ErgAutoMustWait())
        return;
    // Another desk writes: no list is made and nothing printed; the status
    // line says so and the next tick tries again.
    if (!DataReadable())
        return;
    SetStatusPanel1(Translate(QStringLiteral("Drucke")) + QLatin1Char(' ') + ReportTitle);
    const db::CommandLockWait briefly; // a moment for each statement
    RefreshReport();
}

// While ErgAutoTimer is active, any refresh counts as an automatic run: rebuild, put out, schedule
// again. Otherwise only the list is rebuilt. The timer is stopped during a run so that no tick can
// start a second one.
void TRlyZielErgForm::RefreshReport()
{
    if (m_autoOutput)
        return;   // the automatic output under way rebuilds the list itself
    // Has to be read before stop(), after which it would be false in both cases.
    const bool automatic = ErgAutoTimer->isActive();
    ErgAutoTimer->stop();
    if (!automatic) {
        TChildForm::RefreshReport();
        return;
    }
    try {
        const TErgAutoOutputScope scope;
        // Set before the rebuild, because events can still arrive while the list is made; the
        // output commands and closeEvent test this flag.
        m_autoOutput = true;
        TChildForm::RefreshReport();
        if (ReportStoppedByLock()) {
            // the list shown before stays; nothing is printed from rows
            // that could not be read, and the next tick tries again
            m_autoOutput = false;
            // Only the timer starts again. NextPrint is already past, so the next tick is due at
            // once instead of after a whole interval.
            ErgAutoTimer->start();
            return;
        }
        autoCycleOutputs();
        m_autoOutput = false;
    } catch (...) {
        // The failure is shown; the cycle goes on.
        m_autoOutput = false;
        // A failed run waits a full interval, unlike a locked one, which is tried again at the
        // next tick. The schedule is set before the rethrow, or the cycle would end here.
        ScheduleErgAuto();
        if (m_closeAfterOutput)
            QTimer::singleShot(0, this, &QWidget::close);
        throw;
    }
    ScheduleErgAuto();
    // A close held back by closeEvent is made up for now. The zero timer lets this call return
    // first, so the window does not go away under its own running code.
    if (m_closeAfterOutput)
        QTimer::singleShot(0, this, &QWidget::close);
}

void TRlyZielErgForm::closeEvent(QCloseEvent *event)
{
    if (m_autoOutput) {
        // The automatic output uses the window's list: it closes afterwards.
        m_closeAfterOutput = true;
        // RefreshReport asks for the close again after the run; m_autoOutput is false by then and
        // the event reaches the base class.
        event->ignore();
        return;
    }
    TChildForm::closeEvent(event);
}

// Prints the active grid and returns false if there is none or the dialog was cancelled. The
// dialog appears until something was printed once, and as long as AskPrintDialog is set; after
// that the printer and orientation kept in the grid are selected without asking.
bool TRlyZielErgForm::printReport()
{
    // A modal dialog runs its own event loop, in which the timer would go on ticking. The pause
    // holds it for this scope and leaves it as it was.
    const TErgAutoPause pause(*ErgAutoTimer);
    TReportGrid *grid = ActiveReportGrid;
    if (!grid)
        return false;
    if (!PrintedOnce || AskPrintDialog) {
        TPmPrintDialog dialog(MainWindow(), grid);
        if (dialog.exec() != QDialog::Accepted) {
            PrintedOnce = false;   // not printed: the cycle prints nothing until it is
            return false;
        }
    } else {
        SelectPrinter(grid->PrinterName, grid->Orientation);
    }
    grid->SaveLayout(); // the printer settings of the dialog persist
    TRptPrintOut out(ReportTitle, EventName, grid);
    // ConfigureReportGrid switches the page head off for the large print modes.
    out.PageHead = PrintPageHead;
    out.Print();
    PrintedOnce = true;
    return true;
}

void TRlyZielErgForm::miDruckerReportClick()
{
    // The click can arrive while the automatic run is using the list and the printer, so it is
    // dropped. The other output commands begin with the same test.
    if (m_autoOutput)
        return;
    printReport();
}

// Takes the label file from the dialog, or, when AskLabelDialog is off, the one the dialog object
// has selected without showing it. PrintedOnce is shared with printReport, so cancelling here also
// leaves out the printing of later cycles.
void TRlyZielErgForm::PrintLabels()
{
    const TErgAutoPause pause(*ErgAutoTimer);
    TPmLabelPrintDialog dialog(MainWindow(), LayoutFile);
    QString chosen;
    if (AskLabelDialog) {
        if (dialog.exec() != QDialog::Accepted) {
            PrintedOnce = false;
            return;
        }
        chosen = dialog.ChosenFile();
    } else {
        chosen = dialog.SelectedFile();
    }
    PrintedOnce = true;
    PrintLabelsWith(chosen);
}

void TRlyZielErgForm::labelReportClick()
{
    if (m_autoOutput)
        return;
    PrintLabels();
}

// Shared by the start of the cycle, the cycle itself and the menu command. Only the menu handler
// draws conclusions for later runs from the outcome.
void TRlyZielErgForm::publish()
{
    const TErgAutoPause pause(*ErgAutoTimer);
    TChildForm::miPublishReportClick();
}

void TRlyZielErgForm::writeInterface()
{
    const TErgAutoPause pause(*ErgAutoTimer);
    TChildForm::miInterfaceReportClick();
}

void TRlyZielErgForm::miPublishReportClick()
{
    if (m_autoOutput)
        return;
    // The outcome changes later runs only if the cycle was on; without it the flags stay as they
    // are.
    const bool running = ErgAutoTimer->isActive();
    publish();
    if (!running)
        return;
    // Made: every following automatic print publishes too, without the
    // dialog; cancelled: it does not.
    AskPublishDialog = !Published;
    RepeatPublish = Published;
}

void TRlyZielErgForm::miInterfaceReportClick()
{
    if (m_autoOutput)
        return;
    const bool running = ErgAutoTimer->isActive();
    writeInterface();
    if (!running)
        return;
    // The same rule as for publishing: a file that was written is repeated by the cycle without a
    // dialog, a cancelled one is not.
    AskInterfaceDialog = !InterfaceWritten;
    RepeatInterface = InterfaceWritten;
}

// Ends the cycle along with the list: both timers stop, the due time is cleared, and the flags
// return to the state in which each output asks first and nothing is repeated.
void TRlyZielErgForm::miReportEndeClick()
{
    if (m_autoOutput)
        return;
    ErgAutoTimer->stop();
    ClockTimer->stop();
    NextPrint = QDateTime();
    AskPrintDialog = AskLabelDialog = AskPublishDialog = AskInterfaceDialog = true;
    RepeatPublish = RepeatInterface = false;
    TChildForm::miReportEndeClick();
}

void TRlyZielErgForm::miSetErgautoIntervallClick()
{
    // The timer's state as it was: a stopped list stays stopped (the next
    // automatic list starts its own schedule).
    const bool running = ErgAutoTimer->isActive();
    // Stopped while the dialog is open, so nothing falls due before the new interval is known.
    ErgAutoTimer->stop();
    // The question stands first in the condition, so the interval can also be set while no cycle
    // runs. The new due time is counted from now; a cancelled dialog leaves the old one in place.
    if (AskErgAutoInterval(this) && running) {
        const int seconds = RlyAppCfg ? std::max(0, RlyAppCfg->AutoResultIntSec / 10) : 1800;
        NextPrint = Clock().addSecs(seconds);
        SetStatusPanel1(Translate(QStringLiteral("Naechster automatischer Ausdruck")) + QStringLiteral(": ") +
                        NextPrint.time().toString(QLocale::system().timeFormat(QLocale::LongFormat)));
    }
    if (running)
        ErgAutoTimer->start();
}

void TRlyZielErgForm::miErgautoResetClick()
{
    const TErgAutoPause pause(*ErgAutoTimer); // as it was afterwards
    // under another desk's lock nothing is asked: the status line says so
    if (!DataReadable())
        return;
    if (AskOkCancel(Translate(QStringLiteral("Vorlaeufiges Ergebnis automatisch drucken")),
                    Translate(QStringLiteral("Beim naechsten automatischen Ergebnis werden wieder alle Kategorien "
                                             "gedruckt.")))) {
        // Only the marks of the standing the list prints (the selected leg,
        // or each category's last leg).
        SetHourglass();
        // A local guard whose destructor restores the cursor, also when opening the table or
        // resetting the marks throws.
        struct Cursor
        {
            ~Cursor() { RestoreCursor(); }
        } cursor;
        const TOpenedTables opened{&KatDB};
        ResetErgDrOfStanding(KatDB, SelLeg);
    }
}

void TRlyZielErgForm::miErgListenClick()
{
    startList(ermStaffeln, QStringLiteral("Ergebnis"));
}

void TRlyZielErgForm::miSiegerlisteClick()
{
    startList(ermSieger, QStringLiteral("Liste der Sieger"));
}

void TRlyZielErgForm::miERgSIListenClick()
{
    startList(ermZwZeitenStaffeln, QStringLiteral("Zwischenzeiten Ergebnis"));
}

void TRlyZielErgForm::miERgStatistikClick()
{
    startList(ermStatistik, QStringLiteral("Abschluss-Bilanz"));
}

// Turns the pending base mode into the report mode, with the range dialog in between. A base mode
// without a page, such as the statistics, is used as it is and asks nothing. On cancel the result
// is false and ReportMode and SelLeg keep the values of the list shown before.
bool TRlyZielErgForm::AskReportRange()
{
    // The base report command of the framework is "Vorlaeufig".
    const int base = m_pendingBase == 0 ? ermKategorien : m_pendingBase;
    // For the other commands startList has already set the title.
    if (m_pendingBase == 0)
        ReportTitle = Translate(QStringLiteral("Vorlaeufiges Ergebnis"));
    int page = 0;
    switch (base) {
    case ermKategorien: page = 1; break;
    case ermStaffeln: page = 2; break;
    case ermZwZeitenStaffeln: page = 3; break;
    case ermSieger: page = 4; break;
    case ermAutomatisch: page = 5; break;
    default: break;
    }
    if (page == 0) {
        ReportMode = base;
        ReportNumber = ReportMode;
        UpdateActions();
        return true;
    }
    Range->SetPage(page);
    if (Range->exec() != QDialog::Accepted)
        return false;
    // The dialog stores the leg in the settings when it is accepted, so it is read from there and
    // not from the edits.
    SelLeg = RlyAppCfg ? RlyAppCfg->SelLeg : 0;
    ReportMode = DetailedMode(base);
    ReportNumber = ReportMode;
    UpdateActions();
    return true;
}

// Combines the base mode with the checked list kind and the font boxes. ermStaffeln with rb_TypNat
// gives ermPresseNationen; ermAutomatisch with rb_TypBahn and both font boxes gives
// ermBahnenSehrGross. Range is dereferenced, so the dialog has to exist.
int TRlyZielErgForm::DetailedMode(int baseMode) const
{
    const auto &r = *Range->ui;
    // At most one of large and veryLarge is true; with only the very large box checked both are
    // false and the normal mode results.
    const bool large = ui->fld_LargeFont->isChecked() && !ui->fld_VerylargeFont->isChecked();
    const bool veryLarge = ui->fld_LargeFont->isChecked() && ui->fld_VerylargeFont->isChecked();
    const auto byCategory = [&] {
        return large ? ermKategorienGross : veryLarge ? ermKategorienSehrGross : ermKategorien;
    };
    const auto byCourse = [&] { return large ? ermBahnenGross : veryLarge ? ermBahnenSehrGross : ermBahnen; };
    switch (baseMode) {
    case ermKategorien:
        return r.rb_TypBahn->isChecked() ? byCourse() : byCategory();
    case ermStaffeln: {
        const std::pair<QRadioButton *, int> order[] = {
            {r.rb_TypClub, ermVereine},           {r.rb_TypClubExtEinzeln, ermVereineErw},
            {r.rb_TypClubExtZusammen, ermPresse}, {r.rb_TypNat, ermPresseNationen},
            {r.rb_TypKat, ermKategorienOffiziell}, {r.rb_TypKatExt, ermKategorienErw},
            {r.rb_TypEinzelKat, ermEinzelKat},    {r.rb_TypBahn, ermBahnenOffiziell},
            {r.rb_TypEinzelBahn, ermEinzelKombi}};
        // The first checked button in the table decides. rb_TypTeiln has no entry, so it ends in
        // the plain team list below.
        for (const auto &[rb, mode] : order)
            if (rb->isChecked())
                return mode;
        return ermStaffeln;
    }
    case ermZwZeitenStaffeln: {
        const std::pair<QRadioButton *, int> order[] = {{r.rb_TypClub, ermZwZeitenVerein},
                                                        {r.rb_TypKat, ermZwZeitenKat},
                                                        {r.rb_TypEinzelKat, ermEinzelKatZwZeiten},
                                                        {r.rb_TypBahn, ermZwZeitenBahn},
                                                        {r.rb_TypEinzelBahn, ermEinzelKombiZwZeiten}};
        // Works as above; kinds without a split-time list of their own end in the one by teams.
        for (const auto &[rb, mode] : order)
            if (rb->isChecked())
                return mode;
        return ermZwZeitenStaffeln;
    }
    case ermAutomatisch:
        // The order decides: a course list wins over rb_DrAutoGeaendert, and with neither checked
        // the automatic command prints an ordinary category list.
        if (r.rb_TypBahn->isChecked())
            return byCourse();
        if (r.rb_DrAutoGeaendert->isChecked())
            return large ? ermAutomatischGross : veryLarge ? ermAutomatischSehrGross : ermAutomatisch;
        return byCategory();
    default:
        return baseMode;
    }
}

void TRlyZielErgForm::ConfigureReportGrid()
{
    ChildDBReport->UseLine(1);
    if (isLargePrintMode(ReportMode)) {
        PrintPageHead = false;
        return;
    }
    PrintPageHead = true;
    const bool runners = Range && Range->ui->fld_MitNamen->isChecked();
    if (ChildDBReport->LineHasColumns(3) && (runners || ReportMode == ermKategorienErw))
        ChildDBReport->UseLine(3);
}

bool TRlyZielErgForm::InterfaceOption()
{
    return ErgInterfaceOffersXml(ReportMode);
}

// Gathers the tables with the mode, time format and options of this moment for the export
// functions. It opens nothing itself; WriteInterfaceFile opens the report tables around the whole
// export.
TErgExportContext TRlyZielErgForm::ExportContext(const TInterfaceOptions &options)
{
    TErgExportContext ctx{*RlyWKDaten, RptDB, RptTeilnStDB, ClubDB, KatDB, BahnenDB, BahnteilDB, SITeilnDB,
                          PosReservDB};
    ctx.reportMode = ReportMode;
    ctx.timeFormat = ui->fld_RptzeitFormat->WKZeitTyp();
    ctx.options = options;
    SetEventZero(ctx);
    return ctx;
}

int TRlyZielErgForm::CountSplitColumns() const
{
    return ChildDBReport->CountLineFields(1, erfSplitColumn);
}

TErgListTables TRlyZielErgForm::ListTables()
{
    return TErgListTables{*RlyWKDaten, RptDB, RptTeilnStDB, KatDB, ClubDB};
}

TErgRowListTables TRlyZielErgForm::RowListTables()
{
    // Filled by position, so the order has to match the members of the struct; a swap of two
    // tables of the same type would still compile.
    return TErgRowListTables{*RlyWKDaten, RptDB, RptTeilnStDB, KatDB, ClubDB, BahnenDB, BahnteilDB, SITeilnDB,
                             PosReservDB};
}

// Without an event configuration the zero time and zero date are both 0.
TErgCardSetup TRlyZielErgForm::CardSetup() const
{
    TErgCardSetup c;
    c.timeFormat = std::uint8_t(ui->fld_RptzeitFormat->WKZeitTyp());
    c.zeroTime = UrWKCfg ? UrWKCfg->ZT : 0;
    c.zeroDate = UrWKCfg ? UrWKCfg->ZTDate : 0;
    return c;
}

int TRlyZielErgForm::NameLayout() const
{
    return ui->fld_NameLayout->NameLayout();
}

bool TRlyZielErgForm::CourseNoNotStarted() const
{
    // A checked box counts only while it is enabled. The range dialog disables it unless all teams
    // are to be listed, and its check mark stays in place meanwhile.
    return Range && Range->ui->cb_keineNangBahn->isEnabled() && Range->ui->cb_keineNangBahn->isChecked();
}

// Takes a snapshot of the window, the range dialog and the settings for one list. If the dialog or
// the settings are missing, their fields keep the defaults of the struct.
TErgListOptions TRlyZielErgForm::ListOptions() const
{
    TErgListOptions o;
    o.mode = ReportMode;
    o.printTime = ErgPrintTime();
    o.selectedLeg = SelLeg;
    o.select.notStartLast = ui->fld_NotstartamEnde->isChecked();
    if (Range) {
        const auto &r = *Range->ui;
        o.select.noNotStarted = r.cb_keineNAngKat->isEnabled() && r.cb_keineNAngKat->isChecked();
        o.withRunners = r.fld_MitNamen->isChecked();
        o.clubExtFirst = numberOf(r.fld_ClubExtAnzKat);
        o.natFirst = numberOf(r.fld_NatAnzKat);
        o.subIndex = Range->SubIndex();
    }
    if (RlyAppCfg) {
        // The clamp keeps the cast within the three known values; a stored 5 becomes 2.
        o.walk.resultType = TErgResultType(std::clamp(RlyAppCfg->ResultType, 0, 2));
        o.walk.resultNum = RlyAppCfg->ResultNum;
    }
    o.largeFont = ui->fld_LargeFont->isChecked();
    o.veryLargeFont = ui->fld_VerylargeFont->isChecked();
    return o;
}

// Filter texts of an earlier list are cleared before the tables open. The callers pair this with
// closeReportTables, also when the work in between throws.
void TRlyZielErgForm::openReportTables()
{
    RptDB.SetFilter(QString());
    RptTeilnStDB.SetFilter(QString());
    for (db::Table *t : {&ClubDB, &BahnenDB, &BahnteilDB, &KatDB, &SITeilnDB, &PosReservDB, &RptTeilnStDB, &RptDB})
        OpenTable(*t);
}

// Removes what a list may have left behind, namely the range on RptTeilnStDB, both filter texts
// and the club filter, so the next one starts from the same state. The range is cancelled while
// its table is still open.
void TRlyZielErgForm::closeReportTables()
{
    CloseTable(RptDB);
    RptTeilnStDB.CancelRange();
    CloseTable(RptTeilnStDB);
    RptDB.SetFilter(QString());
    RptTeilnStDB.SetFilter(QString());
    CloseTable(ClubDB);
    CloseTable(KatDB);
    ClubDB.SetFiltered(false);
    for (db::Table *t : {&BahnenDB, &BahnteilDB, &SITeilnDB, &PosReservDB})
        CloseTable(*t);
}

// Builds the list of the current ReportMode: copies the choices to the row builder, forgets the
// teams of the last list, opens the tables and runs the entry found in the dispatch table.
void TRlyZielErgForm::BuildReport()
{
    TChildForm::BuildReport();
    const auto &table = DispatchTable();
    const auto line = std::find_if(table.begin(), table.end(), [this](const TDispatchLine &l) {
        return l.mode == ReportMode;
    });
    if (line == table.end())
        return;   // any other mode builds nothing
    if (!line->build) {
        ShowError(Translate(QStringLiteral("Diese Liste gibt es in diesem Programm noch nicht.")));
        return;
    }
    // Copied for each build, because the boxes can change between two runs of the same list.
    m_rows->Options.mode = ReportMode;
    m_rows->Options.timeFormat = ui->fld_RptzeitFormat->WKZeitTyp();
    m_rows->Options.nameLayout = ui->fld_NameLayout->NameLayout();
    m_rows->Options.largeFont = ui->fld_LargeFont->isChecked();
    m_rows->Options.eventName = EventName;
    m_rows->Options.zeroTime = UrWKCfg ? UrWKCfg->ZT : 0;
    m_rows->EventDate = UrWKCfg ? UrWKCfg->ZTDate : 0;
    // Without this, teams of the previous list would still be in the memory that labels and
    // exports use.
    m_rows->ClearMemory();
    if (isSplitMode(ReportMode)) {
        SplitColumns = CountSplitColumns();
        // m_splitWarned limits the message to once per window; otherwise each rebuild of an
        // automatic or refreshed list would bring it up again.
        if (SplitColumns == 0 && !m_splitWarned) {
            m_splitWarned = true;
            ShowInfo(windowTitle(), Translate(QStringLiteral("Das Layout dieser Liste hat keine Spalte fuer "
                                                             "Zwischenzeiten; die Staffeln werden ohne "
                                                             "Zwischenzeiten gedruckt.")));
        }
    }
    openReportTables();
    try {
        // The handler for a cancelled list has to stand before the general one: the rows made so
        // far are kept, and the code goes on to the normal close below.
        line->build(*this);
    } catch (const EErgListCancelled &) {
        // The list ends where the user stopped it, and says so.
        m_rows->AddRow(Translate(QStringLiteral("+++ Aktion abgebrochen")));
    } catch (...) {
        closeReportTables();
        throw;
    }
    closeReportTables();
    // These are the teams that could not be noted in the memory table although the list went on.
    // Their ids are joined for the message, for example "12, 40".
    if (!m_rows->RefusedMemRows().empty()) {
        QStringList ids;
        for (const std::int32_t id : m_rows->RefusedMemRows())
            ids << QString::number(id);
        ShowError(Translate(QStringLiteral("Nicht alle Staffeln der Liste konnten vermerkt werden; Etiketten, "
                                           "Schnittstellen-Dateien und EMails fehlen fuer die Staffeln (Id):")) +
                  QLatin1Char(' ') + ids.join(QStringLiteral(", ")));
    }
}

// ---- Labels and e-mail ------------------------------------------------------------------------

void TRlyZielErgForm::FillLabels()
{
    RptDB.SetFilter(QString());
    RptTeilnStDB.SetFilter(QString());
    m_rows->Options.eventName = EventName;
    // The start time settings are needed for labels and are set here only; BuildReport leaves them
    // alone.
    if (RlyAppCfg) {
        m_rows->Options.startAbsolute = RlyAppCfg->StZAbs;
        m_rows->Options.startFormat = RlyAppCfg->StZFormat;
    }
    m_rows->Options.zeroTime = UrWKCfg ? UrWKCfg->ZT : 0;
    openReportTables();
    try {
        TChildForm::FillLabels();
    } catch (...) {
        closeReportTables();
        throw;
    }
    closeReportTables();
}

// Makes one label from the record on which ReportMemDB stands. A null place is passed as -1, a
// null leg as 0 and a null difference as NoTime, so a missing place is not mistaken for a real
// number.
void TRlyZielErgForm::FillOneLabel()
{
    if (!LabelPrintOut)
        return;
    m_rows->ErgLabel(*LabelPrintOut, ReportMemDB.FieldByName(QStringLiteral("IdNr")).AsInteger(),
                     intOr(ReportMemDB.FieldByName(QStringLiteral("Platz")), -1),
                     intOr(ReportMemDB.FieldByName(QStringLiteral("LNr")), 0),
                     intOr(ReportMemDB.FieldByName(QStringLiteral("Diff")), NoTime));
}

// A hook shared by all results windows and empty at first. Once a function is stored through the
// returned reference, it replaces the built-in XML export.
std::function<void(TRlyZielErgForm &)> &TRlyZielErgForm::XmlResultWriter()
{
    static std::function<void(TRlyZielErgForm &)> writer;
    return writer;
}

// CSVType 2 writes XML, through the hook if there is one and otherwise by the built-in export.
// Other types go to the base class with the report tables open around it.
void TRlyZielErgForm::WriteInterfaceFile()
{
    if (ChildDBReport->CSVType == 2) {
        if (XmlResultWriter()) {
            // The report tables are not opened for the hook and InterfaceWritten is not set after
            // it, so the hook has to see to both itself.
            XmlResultWriter()(*this);
            return;
        }
        // the IOF XML result list of the rows just listed
        openReportTables();
        try {
            TErgExportContext ctx = ExportContext(InterfaceOptions(*UrAppCfg, ifXML, QStringLiteral("ResultList")));
            // The outcome goes into InterfaceWritten, by which miInterfaceReportClick decides
            // whether the automatic cycle repeats the export.
            InterfaceWritten = ExportErgResultList(ChildDBReport->InterfaceFileName(), ctx, ErgMemRows(ReportMemDB));
        } catch (...) {
            closeReportTables();
            throw;
        }
        closeReportTables();
        return;
    }
    openReportTables();
    try {
        TChildForm::WriteInterfaceFile();
    } catch (...) {
        closeReportTables();
        throw;
    }
    closeReportTables();
}

void TRlyZielErgForm::InterfaceHeaderLine(const TInterfaceOptions &options, QString &text)
{
    TErgExportContext ctx = ExportContext(options);
    text = ErgInterfaceHeaderLine(ctx);
}

void TRlyZielErgForm::InterfaceDataLine(const TInterfaceOptions &options, QString &text)
{
    TErgExportContext ctx = ExportContext(options);
    // Reads the record on which ReportMemDB stands, so the position of that cursor decides which
    // team the line describes.
    text = ErgInterfaceDataLine(ctx, ErgMemRowOf(ReportMemDB));
}

void TRlyZielErgForm::miSendEMailsClick()
{
    if (m_autoOutput)
        return;
    const TErgAutoPause pause(*ErgAutoTimer);
    // The same condition as in UpdateActions, repeated so that a direct call in another mode sends
    // nothing.
    if (ReportMode != ermVereine && ReportMode != ermZwZeitenVerein)
        return;
    // Cleared before and after, so the mails are not limited by a filter of the last list and
    // leave none for the next one.
    RptDB.SetFilter(QString());
    {
        const TOpenedTables opened{&ClubDB, &RptDB, &AdressDB};
        SendEMails(HelpContext, ClubDB, RptDB, AdressDB, EMailMemDB);
    }
    RptDB.SetFilter(QString());
}

} // namespace rdesk
