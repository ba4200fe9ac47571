/*
 * Window that puts single runners into the mass start or takes them out, and prints lists of
 * mass-start runners. The two edits lead through PostEntry to PostNotstart, which checks the input
 * and writes through ChildDB. Reports share one path steered by ReportNumber: AskReportRange fills
 * it and m_selection from the dialog, and BuildReport picks the list by it. Number 3 is the reset
 * of all marked runners; it skips the dialog and ends in resetAll, which lists, asks and then
 * writes. Reports read through RptDB, so changes and listing use separate cursors.
 */
#include "startlists/massstart/RlyStlNotstart.h"

#include "data/FieldCaption.h"
#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"
#include "data/WKCfg.h"
#include "frame/PmComp.h"
#include "frame/PmDBFields.h"
#include "platform/Errors.h"
#include "report/RptGrids.h"
#include "startlists/lists/RlyBerStl.h"
#include "startlists/lists/StlListRows.h"
#include "startlists/massstart/StlNotstart.h"
#include "startlists/settings/StlCommands.h"

#include <QAction>
#include <QToolButton>

#include "ui_RlyStlNotstart.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QStyle>

namespace rdesk {

TRlyStlNotstartForm::TRlyStlNotstartForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TChildForm(owner, mainFormUtil), ui(std::make_unique<Ui::TRlyStlNotstartForm>())
{
    ui->setupUi(WorkContent);
    HelpContext = 4160;
    SizeableWork = false;
    miPost->setText(QStringLiteral("&Speichern"));
    miPost->setToolTip(QStringLiteral("Setzen/Zuruecksetzen"));
    miPost->setShortcut({});
    miRptResetNotstart = AddStlCommand(*this, "miRptResetNotstart", QStringLiteral("&Zuruecksetzen"),
                                       QStringLiteral("Alle manuell gesetzten Laeufer zuruecksetzen"),
                                       QStyle::SP_BrowserReload, "tbRptResetNotstart");
    connectGuarded(miRptResetNotstart, &QAction::triggered, this, &TRlyStlNotstartForm::miRptResetNotstartClick);
    // The window writes no interface file; labels wait for the label output.
    DropCommands({miInsert, miDelete, miCancel, miFirst, miPrior, miNext, miLAst, miSuchen, miInterfaceReport,
                  miLabelReport, miOptions->menuAction()});
    for (QToolButton *b : {tbInsert, tbDelete, tbCancel, tbSuchen})
        b->setVisible(false);
    connectGuarded(ui->fld_StartzeitFormat, &QComboBox::currentIndexChanged, this,
                   &TRlyStlNotstartForm::fld_StartzeitFormatChange);
    connectGuarded(ui->fld_StartZeitAbs, &QComboBox::currentIndexChanged, this,
                   &TRlyStlNotstartForm::fld_StartzeitFormatChange);
    // Enter moves from the start number to the leg and there posts the entry. The leg is selected,
    // so it can be kept with another Enter or simply typed over.
    connectGuarded(ui->fld_StartNr, &QLineEdit::returnPressed, this, [this] {
        ui->fld_LNr->setFocus();
        ui->fld_LNr->selectAll();
    });
    connectGuarded(ui->fld_LNr, &QLineEdit::returnPressed, this, &TRlyStlNotstartForm::PostEntry);
}

// Placed here because the Ui class is complete only in this file, which the unique_ptr needs for
// deleting it.
TRlyStlNotstartForm::~TRlyStlNotstartForm() = default;

void TRlyStlNotstartForm::AttachTables()
{
    // No index is set here: the routines that search these tables choose the index themselves
    // before each search.
    for (auto [table, name] : {std::pair{&ChildDB, "Teiln"}, std::pair{&RptDB, "Teiln"},
                               std::pair{&RptTeilnStDB, "TeilnSt"}, std::pair{&KatDB, "Kat"},
                               std::pair{&ClubDB, "Club"}}) {
        UrWKDaten->AttachTable(*table);
        table->SetTableName(QLatin1String(name));
    }
}

void TRlyStlNotstartForm::OpenTables()
{
    OpenTable(ChildDB);
}

void TRlyStlNotstartForm::InitView()
{
    EventName = UrWKCfg->Name;
    ui->fld_StartzeitFormat->SetWKZeitTyp(RlyAppCfg->StZFormat);
    ui->fld_StartZeitAbs->SetZeitAbsolut(RlyAppCfg->StZAbs);
    ui->fld_NameLayout->SetNameLayout(RlyAppCfg->NameLayout);
    // Run once by hand, since setting a box to the index it already has sends no signal.
    fld_StartzeitFormatChange();
    TChildForm::InitView();
    if (fld_indexname)
        fld_indexname->setVisible(false);   // no sort order of its own
    SetStatusPanel1(QStringLiteral("<Enter> Setzen/Zuruecksetzen"));
}

void TRlyStlNotstartForm::CloseTables()
{
    RlyAppCfg->StZFormat = TWKZeitTyp(ui->fld_StartzeitFormat->WKZeitTyp());
    RlyAppCfg->StZAbs = ui->fld_StartZeitAbs->ZeitAbsolut();
    RlyAppCfg->NameLayout = ui->fld_NameLayout->NameLayout();
    CloseTable(ChildDB);
}

void TRlyStlNotstartForm::UpdateActions()
{
    TChildForm::UpdateActions();
    // The entry lives in the edits and not in an edited record, so the command has to stay
    // available whatever the base class made of the record's state.
    miPost->setEnabled(true);
}

void TRlyStlNotstartForm::FocusFirstField()
{
    if (!isVisible())
        return;
    ui->fld_StartNr->setFocus();
    ui->fld_StartNr->selectAll();
}

void TRlyStlNotstartForm::fld_StartzeitFormatChange()
{
    if (ui->fld_StartZeitAbs->ZeitAbsolut())
        ui->fld_StartzeitFormat->ForceClockFormat();
}

void TRlyStlNotstartForm::SetEntry(const QString &startNr, const QString &leg, bool set)
{
    ui->fld_StartNr->setText(startNr);
    ui->fld_LNr->setText(leg);
    (set ? ui->rb_SetNotstart : ui->rb_resetNotstart)->setChecked(true);
}

QString TRlyStlNotstartForm::EntryStartNr() const
{
    return ui->fld_StartNr->text();
}

void TRlyStlNotstartForm::PostRecord()
{
    PostEntry();
}

void TRlyStlNotstartForm::PostEntry()
{
    // An empty field is named in the message and keeps the cursor.
    for (QLineEdit *edit : {static_cast<QLineEdit *>(ui->fld_StartNr), static_cast<QLineEdit *>(ui->fld_LNr)})
        if (edit->text().trimmed().isEmpty()) {
            QApplication::beep();
            ShowFieldError(edit, QStringLiteral("unvollstaendige Eingabe"));
            return;
        }
    // Marks the form as changed just for the time of the call; each way out, the exception
    // included, takes the mark back.
    SetModified(true);
    int focus = 0;
    bool written = false;
    try {
        written = PostNotstart(ChildDB, {ui->fld_StartNr->text(), ui->fld_LNr->text(), ui->rb_SetNotstart->isChecked()},
                               windowTitle(), focus);
    } catch (...) {
        // A refused or failed change leaves nothing marked as changed.
        SetModified(false);
        throw;
    }
    SetModified(false);
    if (!written) {
        // PostNotstart reports the field at fault: 1 for the start number, 2 for the leg. The
        // texts stay as typed so that they can be corrected.
        if (focus == 2) {
            ui->fld_LNr->setFocus();
        } else {
            ui->fld_StartNr->setFocus();
        }
        if (focus != 0)
            QApplication::beep();
        return;
    }
    // Rereads the table after the write, then clears the start number but keeps the leg. After 12
    // and leg 2, the next runner of leg 2 needs just 13 and Enter twice.
    ChildDB.Refresh();
    ui->fld_StartNr->clear();
    ui->fld_StartNr->setFocus();
}

void TRlyStlNotstartForm::miRptResetNotstartClick()
{
    // Comes before the report number is touched, so a refusal leaves the report settings as they
    // were.
    if (!CanLeaveRecord())
        return;
    ReportNumber = 3;
    // Also serves as the caption of the question in resetAll.
    ReportTitle = Translate(QStringLiteral("Laeufer aus dem Notstart zuruecksetzen"));
    // (no range dialog for report 3)
    StartReport();
}

void TRlyStlNotstartForm::CreateRangeDialog()
{
    Range = new TBereichRlyStartlistenForm(this);
    Range->HideForMassStart();
}

// Needs the dialog made by CreateRangeDialog, except for report 3, which covers every marked
// runner and has nothing to choose.
bool TRlyStlNotstartForm::AskReportRange()
{
    if (ReportNumber == 3)
        return true;
    Range->SetStartZeitDisplay(ui->fld_StartzeitFormat->WKZeitTyp(), ui->fld_StartZeitAbs->ZeitAbsolut(), UrWKCfg->ZT);
    if (Range->exec() != QDialog::Accepted)
        return false;
    TakeRange();
    return true;
}

void TRlyStlNotstartForm::TakeRange()
{
    const int mode = Range->ReportMode();
    // Turns the dialog's mode into the report number that BuildReport switches on; any mode other
    // than categories and start times becomes the team list.
    ReportNumber = mode == smKategorien ? 2 : mode == smStartzeiten ? 4 : 1;
    ReportTitle = WorkCaption;
    // What the keys mean depends on the report number: team ids for 1, category numbers for 2 and
    // mass-start times for 4.
    m_selection = Range->SelectedKeys();
}

void TRlyStlNotstartForm::ConfigureReportGrid()
{
    ChildDBReport->UseLine(1);
}

void TRlyStlNotstartForm::BuildReport()
{
    TChildForm::BuildReport();
    if (ReportNumber == 3) {
        // The reset opens and closes the report tables itself, so it has to branch off before they
        // are opened below.
        resetAll();
        return;
    }
    for (db::Table *t : {&RptDB, &RptTeilnStDB, &KatDB, &ClubDB}) {
        t->SetFilter(QString());
        OpenTable(*t);
    }
    TStlFormat format;
    format.timeFormat = ui->fld_StartzeitFormat->WKZeitTyp();
    format.absolute = ui->fld_StartZeitAbs->ZeitAbsolut();
    format.zeroTime = UrWKCfg->ZT;
    format.nameLayout = ui->fld_NameLayout->NameLayout();
    TNotstartListRows rows(*ChildDBReport, RptDB, RptTeilnStDB, KatDB, ClubDB);
    // Just a pointer is kept, so format must outlive rows; being declared first, it does.
    rows.Format = &format;
    switch (ReportNumber) {
    case 2: rows.ReportKategorien(m_selection); break;
    case 4: rows.ReportStartzeiten(std::vector<WKZeit>(m_selection.begin(), m_selection.end())); break;
    default: rows.ReportStaffeln(m_selection); break;
    }
    // One record per printed runner and not per team: a team waiting with legs 2 and 3 is recorded
    // twice.
    for (const TNotstartRunner &r : rows.Listed) {
        ReportMemDB.Append();
        ReportMemDB.FieldByName(QStringLiteral("IdNr")).SetAsInteger(r.IdNr);
        ReportMemDB.Post();
    }
    RptDB.SetFilter(QString());
    for (db::Table *t : {&RptDB, &RptTeilnStDB, &KatDB, &ClubDB})
        CloseTable(*t);
}

// Lists the marked runners first and changes them only after the question is answered with yes.
// The same vector serves for the rows and for the reset, so nobody is reset who was marked after
// the list was made.
void TRlyStlNotstartForm::resetAll()
{
    TReportGrid &g = *ChildDBReport;
    for (db::Table *t : {&RptDB, &RptTeilnStDB, &KatDB, &ClubDB}) {
        t->SetFilter(QString());
        OpenTable(*t);
    }
    TStlFormat format;
    format.timeFormat = ui->fld_StartzeitFormat->WKZeitTyp();
    format.absolute = ui->fld_StartZeitAbs->ZeitAbsolut();
    format.zeroTime = UrWKCfg->ZT;
    format.nameLayout = ui->fld_NameLayout->NameLayout();
    const std::vector<TMarkedRunner> runners = MarkedRunners(RptDB, KatDB);
    // MarkedRunners leaves the start number index set; finding a team by IdNr needs the default
    // index again.
    RptDB.SetIndexName(QString());
    for (const TMarkedRunner &r : runners) {
        if (!RptDB.FindKey({r.IdNr}))
            continue;
        g.AddLineRow(1, NotstartRunnerRow(g, RptDB, RptTeilnStDB, KatDB, ClubDB, r.leg, format));
        NewIdNr();
    }
    g.AddBlankRow();
    g.AddBlankRow();
    // With no runner found there is nothing to confirm, so the message replaces the question.
    if (runners.empty()) {
        g.AddRow(QStringLiteral("\x01") + Translate(QStringLiteral("+++ Es wurden keine passenden Laeufer gefunden.")));
    } else if (!AskYesNo(ReportTitle, QStringLiteral("Die angezeigten Laeufer werden wieder aus dem Notstart zurueckgesetzt."))) {
        g.AddRow(QStringLiteral("\x01") + Translate(QStringLiteral("+++ Aktion abgebrochen")));
    } else {
        // Writes through ChildDB, while RptDB served for the listing.
        ResetMarkedRunners(ChildDB, runners);
        g.AddRow(QStringLiteral("\x01***** ")
                 + Translate(QStringLiteral("Diese Laeufer wurden wieder vom Notstart zurueckgesetzt.")));
    }
    ChildDB.Refresh();
    for (db::Table *t : {&RptDB, &RptTeilnStDB, &KatDB, &ClubDB})
        CloseTable(*t);
}

} // namespace rdesk
