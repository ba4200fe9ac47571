// The report, batch and label commands of "Chips auswerten": the menus
// "Berichte", "Schnellwertung", "Aktionen" and "Chip-System" with their
// SportIdent and Emit tool buttons, the report road of the batch checks
// (finish/reports/CardBatchChecks) and the quick-result labels. What they are
// run with comes from EvalReport.

#include "finish/evaluation/RlyZielSIKartenAuswerten.h"

#include "finish/evaluation/EvalReport.h"
#include "finish/readout/QuickResults.h"
#include "finish/reports/BatchProgressBox.h"
#include "finish/reports/RlyBerProt.h"

#include "ui_RlyZielSIKartenAuswerten.h"

#include "data/PmMLComp.h"
#include "data/WKCfg.h"
#include "frame/GridReads.h"
#include "frame/PmComp.h"
#include "platform/Errors.h"
#include "platform/db/LockWait.h"
#include "report/PmLabels.h"
#include "report/RptGrids.h"

#include <QAction>
#include <QBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QToolButton>

namespace rdesk {

namespace {

// The action belongs to `owner`, which deletes it. Texts are read as Latin-1, and without a hint
// Qt derives the tool tip from the action's text.
QAction *newAction(QObject *owner, const char *text, const char *name, const char *hint = nullptr)
{
    auto *a = new QAction(QLatin1String(text), owner);
    a->setObjectName(QLatin1String(name));
    if (hint)
        a->setToolTip(QLatin1String(hint));
    return a;
}

} // namespace

// Builds on actions and menus that must exist already, such as miReport, miView, miSICfg and the
// Bearbeiten menu. It is meant for one call per window, as each call creates new menus,
// connections and buttons.
void TRlyZielSIKartenAuswertenForm::buildReportCommands()
{
    // "Berichte": the chips (the base window's report command), the edited
    // chips, the mispunches and the check punches.
    miReport->setText(QStringLiteral("&Chips"));
    // An empty tool tip makes Qt fall back to the action's text, so the tip follows the new name
    // "Chips".
    miReport->setToolTip(QString());
    // A second name for the same action, not a copy: whatever is done to miReport also holds for
    // miReport2.
    miReport2 = miReport;
    miRptEdited = newAction(this, "&Nur bearbeitete Chips", "miRptEdited");
    miSIFehlstempel = newAction(this, "&Fehlstempel", "miSIFehlstempel", "Bericht mit allen Fehlstempeln");
    miSICheckCheckStempel = newAction(this, "&Pruefstempel ueberpruefen", "miSICheckCheckStempel");
    miBerichte = new QMenu(QStringLiteral("Beri&chte"), mn_Bearbeiten);
    miBerichte->setObjectName(QStringLiteral("miBerichte"));
    mn_Bearbeiten->insertMenu(miBearbeiten->menuAction(), miBerichte);
    // Only takes the action out of this menu; it lives on and is shown in the submenu instead.
    mn_Bearbeiten->removeAction(miReport);
    miBerichte->addActions({miReport2, miRptEdited, miSIFehlstempel, miSICheckCheckStempel});

    // "Schnellwertung", "Aktionen" and "Chip-System" beside "Bearbeiten".
    miSISchnellwertung = newAction(this, "&Auswahl", "miSISchnellwertung",
                                   "Mehrere Schnellwertungs-Abschnitte auswaehlen");
    miSICodeKontrolle = newAction(this, "&Code-Kontrolle", "miSICodeKontrolle", "Code-Kontrolle wiederholen");
    miSIPostenEinfuegen = newAction(this, "&Posten werten", "miSIPostenEinfuegen",
                                    "Fehlenden Posten bei allen Laeufern werten");
    miSchnellwertung = new QMenu(QStringLiteral("Schnell&wertung"), mn_Bearbeiten);
    miSchnellwertung->setObjectName(QStringLiteral("miSchnellwertung"));
    miSchnellwertung->addActions({miSIaktSchnellwertung, miSISchnellwertung});
    miAktionen = new QMenu(QStringLiteral("A&ktionen"), mn_Bearbeiten);
    miAktionen->setObjectName(QStringLiteral("miAktionen"));
    miAktionen->addActions({miSICodeKontrolle, miSIPostenEinfuegen, miSIPostenEinfuegenEinzeln});
    miChipSystem = new QMenu(QStringLiteral("Chip-S&ystem"), mn_Bearbeiten);
    miChipSystem->setObjectName(QStringLiteral("miChipSystem"));
    miChipSystem->addAction(miSICfg);
    // Each menu goes directly before the view menu, so the three end up in the order of this list.
    for (QMenu *m : {miSchnellwertung, miAktionen, miChipSystem})
        mn_Bearbeiten->insertMenu(miView->menuAction(), m);

    connectGuarded(miSIaktSchnellwertung, &QAction::triggered, this,
                   &TRlyZielSIKartenAuswertenForm::miSIaktSchnellwertungClick);
    connectGuarded(miSISchnellwertung, &QAction::triggered, this,
                   &TRlyZielSIKartenAuswertenForm::miSISchnellwertungClick);
    // The base window's report command is "Chips"; each report command sets
    // its mode before the report road.
    disconnect(miReport, &QAction::triggered, nullptr, nullptr);
    // miReport2 is miReport itself, so the disconnect above has to come before the loop below;
    // done afterwards it would also cut the new connection. The flag in the third column matters
    // for the two chips entries, which share one mode and differ only in it.
    const std::tuple<QAction *, int, bool> reports[] = {
        {miReport2, BatchChips, false},          {miRptEdited, BatchChips, true},
        {miSIFehlstempel, BatchFehlstempel, false}, {miSICheckCheckStempel, BatchCheckStempel, false},
        {miSICodeKontrolle, BatchCodeKontrolle, false}, {miSIPostenEinfuegen, BatchPostenWerten, false},
    };
    for (const auto &[a, mode, edited] : reports) {
        // Plain copies for the nested lambdas, so that nothing refers to the local table once this
        // method has returned.
        const int m = mode;
        const bool e = edited;
        connect(a, &QAction::triggered, this, [this, m, e] { runGuarded([this, m, e] { RunReport(m, e); }); });
    }

    // Tool buttons after "Bericht": one set for SportIdent, one for Emit
    // (the same commands); AttachTables shows the set of the event's chips.
    const std::pair<QAction *, QStyle::StandardPixmap> icons[] = {
        {miSIFehlstempel, QStyle::SP_MessageBoxWarning},   {miSICheckCheckStempel, QStyle::SP_BrowserStop},
        {miSIaktSchnellwertung, QStyle::SP_FileIcon},      {miSISchnellwertung, QStyle::SP_FileDialogListView},
        {miSIPostenEinfuegen, QStyle::SP_DialogYesButton}, {miSIPostenEinfuegenEinzeln, QStyle::SP_ArrowRight},
        {miSICodeKontrolle, QStyle::SP_MessageBoxQuestion}, {miSIKarteVerschieben, QStyle::SP_ArrowForward},
        {miSICfg, QStyle::SP_ComputerIcon},
    };
    for (const auto &[a, icon] : icons) {
        a->setIcon(style()->standardIcon(icon));
        // The icons are meant for the tool buttons; the menus show the text alone.
        a->setIconVisibleInMenu(false);
    }
    // Insert position of the next tool button. The lambda holds it by reference and raises it with
    // each button, so the buttons stand in the order of the calls, and a later assignment to it
    // moves the place for those that follow.
    int at = 2;
    auto button = [this, &at](QAction *a, const char *name) {
        QToolButton *b = AddWorkToolButton(a, QLatin1String(name), at++);
        b->setFixedSize(24, 24);
        return b;
    };
    // Where an SI and an Emit button carry the same command they share one action, so triggering
    // either runs the same code.
    tbSIFehlstempel = button(miSIFehlstempel, "tbSIFehlstempel");
    tbEmitFehlstempel = button(miSIFehlstempel, "tbEmitFehlstempel");
    tbSICheckCheckStempel = button(miSICheckCheckStempel, "tbSICheckCheckStempel");
    tbSIaktSchnellwertung = button(miSIaktSchnellwertung, "tbSIaktSchnellwertung");
    tbSISchnellwertung = button(miSISchnellwertung, "tbSISchnellwertung");
    tbSIPostenEinfuegen = button(miSIPostenEinfuegen, "tbSIPostenEinfuegen");
    tbEmitPostenEinfuegen = button(miSIPostenEinfuegen, "tbEmitPostenEinfuegen");
    tbSIPostenEinfuegenEinzeln = button(miSIPostenEinfuegenEinzeln, "tbSIPostenEinfuegenEinzeln");
    tbEmitPostenEinfuegenEinzeln = button(miSIPostenEinfuegenEinzeln, "tbEmitPostenEinfuegenEinzeln");
    tbSICodeKontrolle = button(miSICodeKontrolle, "tbSICodeKontrolle");
    tbEmitCodeKontrolle = button(miSICodeKontrolle, "tbEmitCodeKontrolle");
    tbSIKarteVerschieben = button(miSIKarteVerschieben, "tbSIKarteVerschieben");
    tbEmitKarteVerschieben = button(miSIKarteVerschieben, "tbEmitKarteVerschieben");
    tbSICfg = button(miSICfg, "tbSICfg");
    // The icon comes from a dynamic property of the action; if that is not set, the result is an
    // empty icon.
    miDelete->setIcon(miDelete->property("buttonIcon").value<QIcon>());
    miDelete->setIconVisibleInMenu(false);
    // Places the Emit delete button right behind the base window's one: with tbDelete at index 7
    // it goes to 8. If the layout is no box layout, the running position is kept and the button
    // follows the last one added.
    if (auto *box = qobject_cast<QBoxLayout *>(mntb_bearbeiten->layout()))
        at = box->indexOf(tbDelete) + 1;
    tbEmitDelete = button(miDelete, "tbEmitDelete");
    // "Chip loeschen" of SportIdent is the base window's delete button; it
    // no longer follows the command's visibility (the chip system decides).
    disconnect(miDelete, &QAction::changed, tbDelete, nullptr);
    // The disconnect above cuts all of the action's change notices to this button, so the enabled
    // state and the tool tip are carried over by hand and visibility is left out.
    connect(miDelete, &QAction::changed, tbDelete, [this] {
        tbDelete->setEnabled(miDelete->isEnabled());
        tbDelete->setToolTip(miDelete->toolTip());
    });
}

// ---- Reports -----------------------------------------------------------------------------------

void TRlyZielSIKartenAuswertenForm::ConfigureReportGrid()
{
    // Line 1 the runners; line 2 (the punches) where the layout has it.
    TChildForm::ConfigureReportGrid();
    ChildDBReport->UseLine(1);
}

// Takes the mode from ReportNumber and the cursors from the report's own team and runner tables,
// which must stand on the team to be listed. The namespace prefix in the last line is needed
// because this method hides the free function of the same name.
void TRlyZielSIKartenAuswertenForm::AddTeilnFields(int leg, QString &row, const TSITeilnSatz &card)
{
    TEvalReportSource source =
        ReportSourceOf(RptDB, RptTeilnStDB, KatDB, ClubDB, Settings(), ui->fld_NameLayout->NameLayout(), ReportNumber);
    rdesk::AddTeilnFields(*ChildDBReport, source, card, leg, row);
}

void TRlyZielSIKartenAuswertenForm::RunReport(int mode, bool editedOnly)
{
    // An unsaved change is settled first (the base window's question).
    if (!CanLeaveRecord())
        return;
    // Under another desk's lock neither the questions of the run nor the
    // run itself: the status line says so after a moment.
    if (!DataReadable())
        return;
    // Mode, flag and title have to be set before miReportClick, because AskReportRange and
    // BuildReport take no arguments and read these members.
    ReportNumber = mode;
    // Other modes leave the flag as the last chips command set it; the title looks at it for
    // BatchChips alone.
    if (mode == BatchChips)
        EditedOnly = editedOnly;
    ReportTitle = Translate(ReportModeTitle(mode, EditedOnly));
    // the report is built with a moment's wait for another desk's lock
    miReportClick();
}

void TRlyZielSIKartenAuswertenForm::CreateRangeDialog()
{
    m_range = TBereichRlyZielProtForm::Create(this); // null after its message
}

// True means the run may go on, which is so at once for modes without a range question. False
// means the dialog could not be created or was not accepted.
bool TRlyZielSIKartenAuswertenForm::AskReportRange()
{
    if (!ReportAsksRange(ReportNumber))
        return true;
    // The dialog is kept between runs, so its earlier state is still there next time; it is
    // created here only if there is none yet.
    if (!m_range)
        m_range = TBereichRlyZielProtForm::Create(this);
    if (!m_range)
        return false;
    // The display settings are copied before each showing, since the user may have changed them
    // since the kept dialog was last open.
    const TEvalSettings settings = Settings();
    m_range->NameLayout = ui->fld_NameLayout->NameLayout();
    m_range->TimeFormat = settings.TimeFormat;
    m_range->AbsTimes = settings.ShowClockTime;
    m_range->ZeroTime = settings.ZeroTime;
    return m_range->exec() == QDialog::Accepted;
}

// The caller chooses the team and runner cursors; BuildReport passes the report's own, so the
// window's team and runner cursors are not used for it. The other four tables are the window's.
void TRlyZielSIKartenAuswertenForm::LoadBahn(TDBSITeilnSatz &card, db::Table &team, db::Table &runner)
{
    TEvalTables t{team, runner, KatDB, SITeilnDB, BahnteilDB, PosReservDB};
    rdesk::LoadBahn(t, card);
}

// Runs a batch check with this window as its supplier: the callbacks load the course, fill the
// runner cells, ask the questions and show progress. The base part is done for every mode, the
// rest only for batch modes.
void TRlyZielSIKartenAuswertenForm::BuildReport()
{
    TChildForm::BuildReport();
    // Relies on the batch modes being consecutive values between these two constants; a new one
    // outside them would end here without a run.
    if (ReportNumber < BatchChips || ReportNumber > BatchCheckStempel)
        return;
    RptDB.SetIndexName(QString());
    // Refreshed before the run so that it works on the rows as they are stored now, including what
    // other desks have written.
    for (db::Table *t : {&RptDB, &RptTeilnStDB, &SITeilnDB, &PosReservDB, &KatDB, &ClubDB})
        t->Refresh();
    // Modes 3 and 4 lock the layout's columns for their run only.
    ChildDBReport->ColumnsEditable = true;
    TCardBatchChecks checks(TBatchTables{RptDB, RptTeilnStDB, SITeilnDB, KatDB, ClubDB, PosReservDB, BahnteilDB},
                            BatchSettingsOf(Settings(), ui->fld_NameLayout->NameLayout(), EditedOnly),
                            *ChildDBReport);
    checks.LoadBahn = [this](TDBSITeilnSatz &card) { LoadBahn(card, RptDB, RptTeilnStDB); };
    // No team has been listed yet, so the first runner row always starts a new record.
    m_lastReportTeam = -1;
    checks.AddTeilnFields = [this](int leg, const TSITeilnSatz &card, int, QString &row) {
        // One record of the report per team listed.
        const int team = evaluation::IntOf(RptDB, QStringLiteral("IdNr"));
        // Compares with the previous row only: teams 7, 7, 9 call NewIdNr twice, while 7, 9, 7
        // would call it three times. Rows of one team therefore have to follow each other.
        if (team != m_lastReportTeam) {
            m_lastReportTeam = team;
            NewIdNr();
        }
        AddTeilnFields(leg, row, card);
    };
    checks.AskInsertCode = AskBatchCode;
    checks.AskCheckstempel = AskCheckTimes;
    // The progress box comes with the first step, after the run's question.
    std::unique_ptr<TBatchProgressBox> box;
    checks.Progress = [this, &box](int done, int total) {
        if (!box) {
            box = std::make_unique<TBatchProgressBox>(this, ReportModeTitle(ReportNumber, EditedOnly));
            m_progress = box.get();
        }
        // OnProgress is only told about the step; what the run gets back is the answer of the box.
        if (OnProgress)
            OnProgress(done, total);
        return box->Step(done, total);
    };
    // The dialog outlives a run, so its marks may stem from an earlier report. The mode is tested
    // as well, and modes that did not ask get an empty list.
    const QList<int> selection =
        m_range && (ReportNumber == BatchChips || ReportNumber == BatchFehlstempel) ? m_range->MarkedRunnerIds()
                                                                                    : QList<int>();
    // Whatever the run ends with, the window shows what the tables now hold.
    struct After
    {
        TRlyZielSIKartenAuswertenForm &w;
        // Runs on a normal end and on an exception alike. Because `after` is declared later than
        // `box` it is destroyed first, so m_progress is already null when the box goes away.
        ~After() { w.afterBatch(); }
    } after{*this};
    // Cleared first, so a run that ends with an exception leaves an empty outcome and not that of
    // the run before.
    LastOutcome = TBatchOutcome{};
    try {
        LastOutcome = checks.Run(ReportNumber, selection);
    } catch (const ESilentAbort &) {
        // Refused with its message (a layout without punch columns).
    }
}

// Removes the range and index order a run may have left on the report's team table. Modes below
// BatchPostenWerten stop there; the others also reload the window's cursors and redraw the course.
void TRlyZielSIKartenAuswertenForm::afterBatch()
{
    m_progress = nullptr;
    RptDB.CancelRange();
    RptDB.SetIndexName(QString());
    if (ReportNumber < BatchPostenWerten)
        return;
    runGuarded([this] {
        keepTeamRow();
        // The runner is noted before the refresh, which may move the cursor. Afterwards it is
        // looked up again only if the cursor stands elsewhere, and ShowBahn comes last because it
        // has to show that runner.
        const int runner = RunnerId();
        refreshCursors();
        if (runner > 0 && RunnerId() != runner)
            TeilnStDB.Locate(QStringLiteral("IdNr"), runner);
        ShowBahn();
    });
}

// ---- Quick results -------------------------------------------------------------------------------

void TRlyZielSIKartenAuswertenForm::miSIaktSchnellwertungClick()
{
    if (RunnerId() <= 0)
        return;
    // Set before printing, because FillLabels picks its runners by this mode and does nothing for
    // others.
    ReportNumber = LabelCurrentRunner;
    PrintLabels();
}

void TRlyZielSIKartenAuswertenForm::miSISchnellwertungClick()
{
    // The mode has to be set first: AskReportRange would skip its question for a mode that needs
    // no range. The question and the printing are handed over as two separate steps.
    ReportNumber = LabelMarkedRunners;
    RunReportCommand([this] { return AskReportRange(); }, [this] { PrintLabels(); });
}

// Adds one section per runner to the label printout. Without a printout, or in a mode other than
// the two label modes, nothing is touched, not even LastLabelRunners.
void TRlyZielSIKartenAuswertenForm::FillLabels()
{
    if (!LabelPrintOut || (ReportNumber != LabelCurrentRunner && ReportNumber != LabelMarkedRunners))
        return;
    // The refresh comes before the runners are chosen, so a card stored a moment ago is found by
    // LabelRunners.
    for (db::Table *t : {&RptDB, &RptTeilnStDB, &SITeilnDB})
        t->Refresh();
    const TEvalSettings settings = Settings();
    const TProtocolSettings s = LabelSettingsOf(settings, ui->fld_NameLayout->NameLayout());
    const TSchnellwTables tables{RptDB, RptTeilnStDB, KatDB, ClubDB, BahnenDB, BahnteilDB, SITeilnDB, PosReservDB};
    QList<TLabelRunner> runners;
    // The runner on display is taken as the window has it, without a look at the card table.
    // Marked runners go through LabelRunners, which leaves out those without a card; with no
    // dialog the list stays empty.
    if (ReportNumber == LabelCurrentRunner)
        runners << TLabelRunner{RunnerId(), TeamId(), Leg()};
    else if (m_range)
        runners = LabelRunners(m_range->MarkedRunnerIds(), RptTeilnStDB, SITeilnDB);
    // Holds the runners of this printout only, in the order of their sections.
    LastLabelRunners.clear();
    for (const TLabelRunner &runner : runners) {
        // Comes before the section is filled, so each runner starts on a label of his own.
        LabelPrintOut->NextLabel();
        FillSchnellwSection(*LabelPrintOut, tables, runner.TeamId, runner.Leg, s, EventName, settings.ZeroDate);
        LastLabelRunners << runner.RunnerId;
    }
}

} // namespace rdesk
