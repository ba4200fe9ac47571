/*
 * Shared base of windows that print lists of teams. AskReportRange hands the time display to the
 * range dialog and lets the subclass take over the answer; ListTeams then records the reported
 * teams in ReportMemDB. The interface lines and the labels work from those recorded ids and look
 * each team up again in RptDB and its related tables. ChildDB stays open from OpenTables to
 * CloseTables, while the other tables are opened for one task at a time. The format boxes are
 * loaded from RlyAppCfg in InitView and written back in CloseTables.
 */
#include "startlists/lists/StlListWindow.h"

#include "data/AppCfgAllg.h"
#include "data/PmDBComp.h"
#include "data/RlyWKDaten.h"
#include "data/WKCfg.h"
#include "frame/PmComp.h"
#include "frame/PmDBFields.h"
#include "platform/Errors.h"
#include "report/PmLabels.h"
#include "report/RptGrids.h"
#include "startlists/lists/RlyBerStl.h"
#include "startlists/lists/StlLabels.h"
#include "startlists/settings/StlCommands.h"

#include "ui_RlyStlListen.h"

#include <QAction>
#include <QBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QToolButton>

namespace rdesk {

TStlListWindow::TStlListWindow(QWidget *owner, IMainFormUtil *mainFormUtil, int helpContext)
    : TChildForm(owner, mainFormUtil), ui(std::make_unique<Ui::TRlyStlListenForm>())
{
    ui->setupUi(WorkContent);
    HelpContext = helpContext;
    SizeableWork = false;
    // Reports only: no editing, no record menu, no columns of its own.
    DropCommands({miInsert, miDelete, miPost, miCancel, miFirst, miPrior, miNext, miLAst, miSuchen, miRefresh,
                  miResetColumns, miBearbeiten->menuAction(), miView->menuAction(), miOptions->menuAction()});
    for (QToolButton *b : {tbInsert, tbDelete, tbPost, tbCancel, tbSuchen, tbReset})
        b->setVisible(false);

    // "EMail" beside the interface file in the report menu and tool bar.
    miSendEMails = new QAction(QStringLiteral("&EMail"), this);
    miSendEMails->setObjectName(QStringLiteral("miSendEMails"));
    miSendEMails->setToolTip(QStringLiteral("EMails versenden"));
    mn_Report->insertAction(miReportLayout, miSendEMails);
    tbSendEMails = new QToolButton(mntb_Report);
    tbSendEMails->setObjectName(QStringLiteral("tbSendEMails"));
    tbSendEMails->setProperty("noTranslation", true);
    tbSendEMails->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    tbSendEMails->setAutoRaise(true);
    tbSendEMails->setFixedSize(24, 24);
    // The new button goes directly behind the interface button: at index 2 it would be inserted at
    // 3. If the layout does not hold that button, indexOf gives -1 and the new one lands at the
    // front.
    if (auto *bar = qobject_cast<QBoxLayout *>(mntb_Report->layout()))
        bar->insertWidget(bar->indexOf(tbInterfaceReport) + 1, tbSendEMails);
    connect(tbSendEMails, &QToolButton::clicked, miSendEMails, &QAction::trigger);
    // The button is not bound to the action as its default action, so its enabled state and tool
    // tip have to be copied whenever the action changes. With the button as context object, the
    // connection ends together with it.
    connect(miSendEMails, &QAction::changed, tbSendEMails, [this] {
        tbSendEMails->setEnabled(miSendEMails->isEnabled());
        tbSendEMails->setToolTip(miSendEMails->toolTip());
    });
    connectGuarded(miSendEMails, &QAction::triggered, this, &TStlListWindow::miSendEMailsClick);

    // Gives the recipients table its fields before miSendEMailsClick hands it to SendEMails.
    TChildForm::DefineRecipientsTable(EMailMemDB);
    connectGuarded(ui->fld_StartzeitFormat, &QComboBox::currentIndexChanged, this,
                   &TStlListWindow::fld_StartzeitFormatChange);
    connectGuarded(ui->fld_StartZeitAbs, &QComboBox::currentIndexChanged, this,
                   &TStlListWindow::fld_StartzeitFormatChange);
}

// Defined here because the header only forward-declares the Ui class, and unique_ptr needs the
// complete type to delete it.
TStlListWindow::~TStlListWindow() = default;

void TStlListWindow::AttachTables()
{
    // ChildDB and RptDB are two cursors on the same table "Teiln", so a report can filter and move
    // RptDB without moving the window's own record.
    for (auto [table, name] : {std::pair{&ChildDB, "Teiln"}, std::pair{&RptDB, "Teiln"},
                               std::pair{&RptTeilnStDB, "TeilnSt"}, std::pair{&KatDB, "Kat"},
                               std::pair{&ClubDB, "Club"}, std::pair{&BahnenDB, "Bahnen"},
                               std::pair{&BahnteilDB, "BahnTeil"}, std::pair{&AdressDB, "Adress"}}) {
        UrWKDaten->AttachTable(*table);
        table->SetTableName(QLatin1String(name));
    }
    RptTeilnStDB.SetIndexName(QStringLiteral("StLNr"));
    RptDB.SetFilter(QString());
    RptTeilnStDB.SetFilter(QString());
}

void TStlListWindow::OpenTables()
{
    OpenTable(ChildDB);
}

void TStlListWindow::InitView()
{
    TChildForm::InitView();
    if (fld_indexname)
        fld_indexname->setVisible(false);   // no sort order of its own
    EventName = UrWKCfg->Name;
    ui->fld_StartzeitFormat->SetWKZeitTyp(RlyAppCfg->StZFormat);
    ui->fld_StartZeitAbs->SetZeitAbsolut(RlyAppCfg->StZAbs);
    ui->fld_NameLayout->SetNameLayout(RlyAppCfg->NameLayout);
    // Called directly as well, because the boxes signal only a changed index: loading values that
    // were already selected would otherwise leave the clock format unchecked.
    fld_StartzeitFormatChange();
}

void TStlListWindow::CloseTables()
{
    RlyAppCfg->StZFormat = TWKZeitTyp(ui->fld_StartzeitFormat->WKZeitTyp());
    RlyAppCfg->StZAbs = ui->fld_StartZeitAbs->ZeitAbsolut();
    RlyAppCfg->NameLayout = ui->fld_NameLayout->NameLayout();
    CloseTable(ChildDB);
}

void TStlListWindow::UpdateActions()
{
    // The base class goes first, so that the states set below have the last word.
    TChildForm::UpdateActions();
    for (QAction *a : {miReport, miInterfaceReport})
        a->setEnabled(true);
    miSendEMails->setEnabled(Mode == smVereine);
}

// Connected to both boxes: switching absolute times on forces a clock format, and so does picking
// another format while they are on.
void TStlListWindow::fld_StartzeitFormatChange()
{
    if (ui->fld_StartZeitAbs->ZeitAbsolut())
        ui->fld_StartzeitFormat->ForceClockFormat();
}

// Built from the boxes at each call, so a report and labels printed later from it can differ if
// the choices were changed in between.
TStlFormat TStlListWindow::Format() const
{
    TStlFormat f;
    f.timeFormat = ui->fld_StartzeitFormat->WKZeitTyp();
    f.absolute = ui->fld_StartZeitAbs->ZeitAbsolut();
    f.zeroTime = UrWKCfg->ZT;
    f.nameLayout = ui->fld_NameLayout->NameLayout();
    return f;
}

bool TStlListWindow::AskReportRange()
{
    const TStlFormat f = Format();
    TBereichRlyStartlistenForm *range = RangeDialog();
    range->SetStartZeitDisplay(f.timeFormat, f.absolute, f.zeroTime);
    if (range->exec() != QDialog::Accepted)
        return false;
    TakeRange();
    // TakeRange may have changed Mode, on which the e-mail command depends.
    UpdateActions();
    return true;
}

void TStlListWindow::OpenReportTables()
{
    RptDB.SetFilter(QString());
    RptTeilnStDB.SetFilter(QString());
    for (db::Table *t : {&ClubDB, &KatDB, &RptDB, &RptTeilnStDB, &BahnenDB, &BahnteilDB})
        OpenTable(*t);
}

// Drops the range on the runners and the team filter while the tables are still open, so that
// neither carries over into the next report.
void TStlListWindow::CloseReportTables()
{
    RptTeilnStDB.CancelRange();
    RptDB.SetFilter(QString());
    for (db::Table *t : {&ClubDB, &KatDB, &RptDB, &RptTeilnStDB, &BahnenDB, &BahnteilDB})
        CloseTable(*t);
}

void TStlListWindow::ListTeams(const std::vector<int> &ids, const std::vector<int> &rows)
{
    for (std::size_t i = 0; i < ids.size(); ++i) {
        ReportMemDB.Append();
        ReportMemDB.FieldByName(QStringLiteral("IdNr")).SetAsInteger(ids[i]);
        // The rows may be fewer than the ids: with ids {7, 9} and rows {3}, team 7 gets Zeile 3
        // and the record of team 9 is posted without one.
        if (i < rows.size())
            ReportMemDB.FieldByName(QStringLiteral("Zeile")).SetAsInteger(rows[i]);
        ReportMemDB.Post();
    }
}

void TStlListWindow::WriteInterfaceFile()
{
    RptDB.SetFilter(QString());
    RptTeilnStDB.SetFilter(QString());
    const TOpenedTables opened{&ClubDB, &KatDB, &RptDB, &RptTeilnStDB, &BahnenDB, &BahnteilDB};
    // XML needs both a mode that has an XML list and the CSVType 2; any other combination goes to
    // the base class's writer.
    if (XmlMode() != 0 && ChildDBReport->CSVType == 2) {
        WriteStartListXml(ChildDBReport->InterfaceFileName(), XmlMode(), ReportIds(), *RlyWKDaten,
                          ui->fld_StartzeitFormat->WKZeitTyp(), RptDB, RptTeilnStDB, ClubDB, KatDB, BahnenDB,
                          BahnteilDB);
        return;
    }
    TChildForm::WriteInterfaceFile();
}

void TStlListWindow::InterfaceHeaderLine(const TInterfaceOptions &options, QString &text)
{
    text = RlyWKDaten->WriteTeilnHeader(options);
}

void TStlListWindow::InterfaceDataLine(const TInterfaceOptions &options, QString &text)
{
    const int id = ReportMemDB.FieldByName(QStringLiteral("IdNr")).AsInteger();
    if (!RptDB.Locate(QStringLiteral("IdNr"), id)) {
        text = QStringLiteral("???");
        return;
    }
    text = RlyWKDaten->WriteTeilnRecord(options, TWKZeitTyp(ui->fld_StartzeitFormat->WKZeitTyp()), RptDB, RptTeilnStDB,
                                        ClubDB, KatDB, &BahnteilDB);
}

void TStlListWindow::FillLabels()
{
    if (LabelPrintOut)
        FillLabelsInto(*LabelPrintOut);
}

// Needs the team list of a report; while ReportMemDB is not open, nothing is written to the job.
void TStlListWindow::FillLabelsInto(ILabelJob &job)
{
    if (!ReportMemDB.Active())
        return;
    RptDB.SetFilter(QString());
    RptTeilnStDB.SetFilter(QString());
    const TOpenedTables opened{&ClubDB, &KatDB, &RptDB, &RptTeilnStDB, &BahnenDB, &BahnteilDB};
    TStlLabelFill fill(job, *RlyWKDaten, RptDB, RptTeilnStDB, KatDB, ClubDB, BahnenDB);
    fill.Format = Format();
    fill.EventName = EventName;
    for (ReportMemDB.First(); !ReportMemDB.Eof(); ReportMemDB.Next()) {
        // Begins the first label of each team here, as FillTeamLabels expects; further labels of
        // that team are up to the subclass.
        job.NextLabel();
        FillTeamLabels(fill, ReportMemDB.FieldByName(QStringLiteral("IdNr")).AsInteger());
    }
    RptTeilnStDB.CancelRange();
}

void TStlListWindow::miSendEMailsClick()
{
    // The method is public and can be called without the action, so the mode is checked here too
    // and not just by disabling the command.
    if (Mode != smVereine)
        return;
    RptDB.SetFilter(QString());
    {
        // The block limits how long the tables are held: the scope ends before the filter on RptDB
        // is cleared.
        const TOpenedTables opened{&ClubDB, &RptDB, &AdressDB};
        SendEMails(HelpContext, ClubDB, RptDB, AdressDB, EMailMemDB);
    }
    RptDB.SetFilter(QString());
}

} // namespace rdesk
