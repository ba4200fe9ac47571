/*
 * Assigns chips to relay runners from typed numbers, a barcode or a card reader, and logs each
 * assignment. A card from either reader arrives as DrvData, goes through WMDrvData and TakeChip
 * into the card field, and from there takes the same path as Enter in that field: AssignChip. The
 * checks and the write are done by TChipAssign, which moves this window's team and runner cursors;
 * the log line is then read from them. InitView must create TChipAssign before the driver, since a
 * started driver can deliver cards.
 */
#include "finish/chips/RlyZielSIKartenZuordnen.h"

#include "frame/NamedAction.h"
#include "finish/readout/CardProtocol.h"
#include "ui_RlyZielSIKartenZuordnen.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/Lookups.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"
#include "data/TableChecks.h"
#include "data/WKCfg.h"
#include "devices/emit/EmitDriv.h"
#include "devices/sportident/SIV3ReadDriv.h"
#include "frame/PmDBFields.h"
#include "platform/Clock.h"
#include "platform/Errors.h"
#include "report/RptGrids.h"
#include "report/RptPreview.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QToolButton>

namespace rdesk {

namespace {

// Deleter of m_siDriver: the driver is released through the base class function instead of a plain
// delete.
void freeDriver(TXstTreiber *d)
{
    if (d)
        TXstTreiber::Free(d);
}

// Log fields (report field ids).
enum : int {
    RfName = 1,
    RfKatLang = 3,
    RfStartNr = 5,
    RfKatKurz = 15,
    RfUhrzeit = 16,
    RfSIKartenNr = 25,
    RfLNr = 30,
    RfTeam = 82,
};

} // namespace

TRlyZielSIKartenzuordnenForm::TRlyZielSIKartenzuordnenForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TChildForm(owner, mainFormUtil)
    , ui(std::make_unique<Ui::TRlyZielSIKartenzuordnenForm>())
    , m_siDriver(nullptr, &freeDriver)
{
    ui->setupUi(WorkContent);
    HelpContext = HelpTopic;
    // The grid holds the log rows and the preview displays them, so the grid has to exist first.
    ReportGrid = new TReportGrid(this);
    ReportGridView = new TReportPreview(ReportGrid, ui->pnl_Log);
    ReportGridView->setObjectName(QStringLiteral("ReportGrid"));
    ui->pnl_Log->layout()->addWidget(ReportGridView);
    ui->fld_Barcode->setVisible(false);

    // The window is worked through its four input fields only.
    // It builds no report of its own: the log has its print and publish commands.
    for (QAction *a : {miInsert, miDelete, miPost, miCancel, miSuchen, miReport})
        a->setVisible(false);
    for (QToolButton *b : {tbReport, tbInsert, tbDelete, tbPost, tbCancel, tbSuchen})
        b->hide();
    if (fld_indexname)
        fld_indexname->hide();
    miPost->setShortcuts({});

    miSIRestart = NewNamedAction(this, QStringLiteral("S&tarten"), "miSIRestart", QStringLiteral("Lesegeraet starten"));
    miCommCfg = NewNamedAction(this, QStringLiteral("&Einstellen"), "miCommCfg",
                          QStringLiteral("Einstellungen fuer die serielle Schnittstelle"));
    miLogDrucken = NewNamedAction(this, QStringLiteral("&Drucken"), "miLogDrucken",
                             QStringLiteral("Das Log-Fenster ausdrucken"));
    miLogPublizieren = NewNamedAction(this, QStringLiteral("&Publizieren"), "miLogPublizieren",
                                 QStringLiteral("Das Log-Fenster publizieren (html, txt)"));
    miLogLayout = NewNamedAction(this, QStringLiteral("&Layout"), "miLogLayout",
                            QStringLiteral("Layout des Log-Fensters anpassen"));
    miBearbeiten->addSeparator();
    miChipSystem = miBearbeiten->addMenu(QStringLiteral("&Chip-System"));
    miChipSystem->setObjectName(QStringLiteral("miChipSystem"));
    miChipSystem->addActions({miSIRestart, miCommCfg});
    miLogFenster = miBearbeiten->addMenu(QStringLiteral("Log-&Fenster"));
    miLogFenster->setObjectName(QStringLiteral("miLogFenster"));
    miLogFenster->addActions({miLogDrucken, miLogPublizieren, miLogLayout});
    AddWorkToolButton(miSIRestart, QStringLiteral("tbSIRestart"), 2);
    AddWorkToolButton(miCommCfg, QStringLiteral("tbCommCfg"), 3);

    connectGuarded(miSIRestart, &QAction::triggered, this, &TRlyZielSIKartenzuordnenForm::miSIRestartClick);
    connectGuarded(miCommCfg, &QAction::triggered, this, &TRlyZielSIKartenzuordnenForm::miCommCfgClick);
    connect(miLogDrucken, &QAction::triggered, this, [this] { runGuarded([this] { miDruckerReportClick(); }); });
    connect(miLogPublizieren, &QAction::triggered, this, [this] { runGuarded([this] { miPublishReportClick(); }); });
    connect(miLogLayout, &QAction::triggered, this, [this] { runGuarded([this] { miReportLayoutClick(); }); });
    connectGuarded(ui->cb_Barcode, &QCheckBox::clicked, this, &TRlyZielSIKartenzuordnenForm::cb_BarcodeClick);

    // Enter moves on through the input line; Enter in the card field assigns.
    const auto next = [](QLineEdit *to) {
        to->setFocus();
        to->selectAll();
    };
    connect(ui->fld_StartNr, &QLineEdit::returnPressed, this, [this, next] { next(ui->fld_LNr); });
    connect(ui->fld_LNr, &QLineEdit::returnPressed, this, [this, next] { next(ui->fld_SIKartenNr); });
    connect(ui->fld_Barcode, &QLineEdit::returnPressed, this, [this, next] { next(ui->fld_SIKartenNr); });
    connectGuarded(ui->fld_SIKartenNr, &QLineEdit::returnPressed, this, &TRlyZielSIKartenzuordnenForm::AssignChip);
    // textEdited reports only typing by the user. A card number set by TakeChip and the clearing
    // after an assignment do not mark the line as modified.
    for (QLineEdit *e : {ui->fld_StartNr, ui->fld_LNr, ui->fld_Barcode, ui->fld_SIKartenNr})
        connect(e, &QLineEdit::textEdited, this, [this] {
            SetModified(true);
            UpdateActions();
        });
    // LoadLogLayout also triggers this when it puts a different zoom into the field; the check of
    // Creating keeps the signal from acting on a window still being built.
    connect(ui->fld_LogZoomFaktor, &QSpinBox::valueChanged, this, [this](int value) {
        if (Creating || !ReportGrid)
            return;
        ReportGrid->Zoom = value;
        // The rows are rebuilt from the layout, so the layout is calculated for the new zoom
        // first.
        ReportGrid->CalcLayout();
        ReportGrid->RebuildRows();
    });
}

// Both drivers go while the window and the LED panel they were placed on still exist. At most one
// of them is set.
TRlyZielSIKartenzuordnenForm::~TRlyZielSIKartenzuordnenForm()
{
    m_siDriver.reset();
    if (m_emitDriver)
        delete m_emitDriver.data();
}

// The cast holds because createDriver stores no other type in m_siDriver. Null when the Emit
// reader is in use, so callers test the result.
TSIV3LeseTreiber *TRlyZielSIKartenzuordnenForm::SIDriver() const
{
    return static_cast<TSIV3LeseTreiber *>(m_siDriver.get());
}

// ---- Tables -------------------------------------------------------------------------------------

void TRlyZielSIKartenzuordnenForm::AttachTables()
{
    TChildForm::AttachTables();
    const std::pair<db::Table *, const char *> tables[] = {
        {&TeilnStDB, "TeilnSt"}, {&OtherTeilnStDB, "TeilnSt"}, {&ClubDB, "Club"},
        {&KatDB, "Kat"},         {&ChildDB, "Teiln"},          {&RptDB, "Teiln"},
    };
    // The runner table gets two cursors: TeilnStDB stands on the runner being written, while
    // OtherTeilnStDB is limited to one chip number for the duplicate search.
    for (const auto &[table, name] : tables) {
        UrWKDaten->AttachTable(*table);
        table->SetTableName(QLatin1String(name));
    }
    // Chip system 0 selects the Emit reader. Any other value, or no event configuration, selects
    // the SPORTident reader in createDriver.
    m_emit = RlyWKCfg && RlyWKCfg->ChipSystem == 0;
}

void TRlyZielSIKartenzuordnenForm::OpenTables()
{
    TChildForm::OpenTables();
    for (db::Table *t : {&TeilnStDB, &ClubDB, &KatDB, &ChildDB, &RptDB, &OtherTeilnStDB})
        OpenTable(*t);
}

void TRlyZielSIKartenzuordnenForm::CloseTables()
{
    // The layout is saved before anything is torn down.
    if (ReportGrid)
        ReportGrid->SaveLayout();
    SetModified(false);
    // TChipAssign refers to the tables closed below. Without it AssignChip returns at once, so a
    // late card changes nothing.
    m_assign.reset();
    for (db::Table *t : {&ChildDB, &RptDB, &TeilnStDB, &OtherTeilnStDB, &ClubDB, &KatDB})
        CloseTable(*t);
    TChildForm::CloseTables();
}

// ---- Opening ------------------------------------------------------------------------------------

void TRlyZielSIKartenzuordnenForm::InitView()
{
    TChildForm::InitView();
    WorkReportGrid = ReportGrid;
    ActiveReportGrid = ReportGrid;
    EventName = RlyWKCfg ? RlyWKCfg->Name : QString();
    LoadLogLayout();
    m_assign = std::make_unique<TChipAssign>(TChipTables{ChildDB, TeilnStDB, OtherTeilnStDB, KatDB});
    // Lets TChipAssign point at a field without knowing the window.
    m_assign->Refused = [this](TChipField field) { refused(field); };
    createDriver();
    // No card has been read yet, so the first Emit card is not taken for a repeated one.
    m_lastChip = 0;
    SetModified(false);
    SetStatusPanel1(Translate(QStringLiteral("Benutzen Sie den num. Tastenblock und <Enter>")));
    SetCaption();
}

void TRlyZielSIKartenzuordnenForm::LoadLogLayout()
{
    LoadRollingLogLayout(*ReportGrid, HelpContext);
    ui->fld_LogZoomFaktor->setValue(ReportGrid->Zoom);
}

// Creates the one driver that fits the chip system. The data signal is connected before the
// session starts, so the first card is not missed.
void TRlyZielSIKartenzuordnenForm::createDriver()
{
    if (m_emit) {
        m_emitDriver = new TEmitTreiber(this, RlyAppCfg ? RlyAppCfg->EmitReadDevice : 0);
        m_emitDriver->PlaceLed(ui->LEDPanel);
        connect(m_emitDriver, &TEmitTreiber::DrvData, this, [this] { runGuarded([this] { WMDrvData(); }); });
    } else {
        auto *driver = new TSIV3LeseTreiber(this);
        m_siDriver.reset(driver);
        driver->PlaceLed(ui->LEDPanel);
        // SI-card 6: only the card number.
        driver->SI6BlockSelection.clear();
        connect(driver, &TXstTreiber::DrvData, this, [this] { runGuarded([this] { WMDrvData(); }); });
    }
    startSession();
}

// Runs guarded so that a reader that fails to start does not stop the window from opening; typing
// still works, and the start command tries again.
void TRlyZielSIKartenzuordnenForm::startSession()
{
    runGuarded([this] {
        if (m_emitDriver)
            m_emitDriver->StartSession();
        else if (SIDriver())
            SIDriver()->StartSession();
    });
}

void TRlyZielSIKartenzuordnenForm::TranslateForm()
{
    TChildForm::TranslateForm();
    // Set again here because this text is put in by code and has to follow a change of language.
    SetStatusPanel1(Translate(QStringLiteral("Benutzen Sie den num. Tastenblock und <Enter>")));
}

void TRlyZielSIKartenzuordnenForm::UpdateActions()
{
    // The modified mark belongs to the input line, not to the team cursor:
    // the generic commands and the caption only.
    TChildFormAllg::UpdateActions();
    if (miChipSystem)
        miChipSystem->setEnabled(true);
    if (miLogFenster)
        miLogFenster->setEnabled(true);
}

void TRlyZielSIKartenzuordnenForm::FocusFirstField()
{
    QLineEdit *first = ui->cb_Barcode->isChecked() ? ui->fld_Barcode : ui->fld_StartNr;
    first->setFocus();
    first->selectAll();
}

// The input line is no table record, so only its modified mark is dropped; the typed texts stay.
void TRlyZielSIKartenzuordnenForm::CancelRecord()
{
    SetModified(false);
}

// Switches between one barcode field and the two fields for start number and leg. Text left in a
// hidden field does no harm, since AssignChip reads the fields chosen by the check box.
void TRlyZielSIKartenzuordnenForm::cb_BarcodeClick()
{
    const bool barcode = ui->cb_Barcode->isChecked();
    ui->fld_StartNr->setVisible(!barcode);
    ui->fld_LNr->setVisible(!barcode);
    ui->lbl_LNr->setVisible(!barcode);
    ui->fld_Barcode->setVisible(barcode);
    // The label's shortcut key must lead to the field that is visible.
    ui->lbl_StartNr->setBuddy(barcode ? ui->fld_Barcode : ui->fld_StartNr);
}

void TRlyZielSIKartenzuordnenForm::miSIRestartClick()
{
    startSession();
}

void TRlyZielSIKartenzuordnenForm::miCommCfgClick()
{
    if (SIDriver())
        SIDriver()->ConfigurePort();
    else if (m_emitDriver)
        m_emitDriver->ConfigurePort();
    // The session is started again after the port dialog so that it runs with the port settings
    // now in force.
    startSession();
}

// ---- Cards and assignment -----------------------------------------------------------------------

void TRlyZielSIKartenzuordnenForm::WMDrvData()
{
    if (SIDriver()) {
        auto cards = SIDriver()->TakeCards();
        // The LED is reset even when the message brought no card.
        SIDriver()->SetLed(0);
        if (cards.empty())
            return; // other data announced by the same message
        // If several cards are waiting, only the last one is used: with 5001 and 5002 in the list,
        // 5002 is assigned and 5001 is dropped.
        m_lastChip = cards.back()->CardNumber;
        TakeChip();
    } else if (m_emitDriver) {
        const QList<TEmitControlCard> cards = m_emitDriver->TakeCards();
        m_emitDriver->SetLed(0);
        if (cards.isEmpty())
            return;
        const int chip = cards.last().CardNo;
        // Compared before m_lastChip is overwritten. Reading 4711, 4711, 4712, 4711 assigns the
        // first, third and fourth. A refused card counts as read too; after a correction, Enter in
        // the card field assigns it.
        const bool same = chip == m_lastChip;
        m_lastChip = chip;
        // The same Emit card read twice in a row is assigned once.
        if (same)
            return;
        TakeChip();
    }
}

// Puts the number into the card field, because AssignChip takes its input from there. After a
// refusal the number stays visible, and the operator can correct the other fields and press Enter.
void TRlyZielSIKartenzuordnenForm::TakeChip()
{
    ui->fld_SIKartenNr->setText(QString::number(m_lastChip));
    // The guard keeps a refusal from leaving this method, so the acknowledgement and RestoreCursor
    // below still run.
    const bool done = runGuarded([this] { AssignChip(); });
    Q_UNUSED(done);
    // The station hears the card was read, whether it was assigned or not.
    if (SIDriver())
        SIDriver()->Acknowledge(true);
    RestoreCursor();
}

// Called by TChipAssign before its message appears. In barcode mode start number and leg share one
// field, so both refusals lead to it.
void TRlyZielSIKartenzuordnenForm::refused(TChipField field)
{
    const bool barcode = ui->cb_Barcode->isChecked();
    QLineEdit *edit = nullptr;
    switch (field) {
    case TChipField::StartNr:
        edit = barcode ? ui->fld_Barcode : ui->fld_StartNr;
        break;
    case TChipField::Leg:
        edit = barcode ? ui->fld_Barcode : ui->fld_LNr;
        break;
    case TChipField::Chip:
        edit = ui->fld_SIKartenNr;
        break;
    case TChipField::None:
        break;
    }
    if (edit) {
        edit->setFocus();
        edit->selectAll();
    }
    QApplication::beep();
}

void TRlyZielSIKartenzuordnenForm::AssignChip()
{
    // There is no assignment object before InitView or after CloseTables.
    if (!m_assign)
        return;
    TChipInput input;
    // The barcode "12302" gives start number "123" and leg "02", which TChipAssign reads as 2.
    if (ui->cb_Barcode->isChecked())
        SplitBarcode(ui->fld_Barcode->text(), input.StartNr, input.Leg);
    else {
        input.StartNr = ui->fld_StartNr->text();
        input.Leg = ui->fld_LNr->text();
    }
    input.Chip = ui->fld_SIKartenNr->text();
    try {
        m_assign->AssignChip(input);
    } catch (...) {
        // The input line keeps its text for correction.
        if (ChildDB.State() == db::dsEdit || ChildDB.State() == db::dsInsert)
            ChildDB.Cancel();
        // Passed on to the guard of the caller. The log line and the clearing below are skipped,
        // so a refused input leaves no trace in the log.
        throw;
    }
    // Has to follow the assignment directly, while the cursors still stand on the team and runner
    // just written.
    AddZuordnungZeile();
    // The leg is not cleared. Enter in the start number field selects it, so it can be kept with
    // Enter or typed over.
    for (QLineEdit *e : {ui->fld_StartNr, ui->fld_Barcode, ui->fld_SIKartenNr})
        e->clear();
    FocusFirstField();
    SetModified(false);
    UpdateActions();
}

// Takes the values from the records and not from the input fields, so the log shows what was
// stored: a typed "0815" appears as 815. Only the time comes from the clock.
void TRlyZielSIKartenzuordnenForm::AddZuordnungZeile()
{
    QString row;
    ReportGrid->NewLineRow(1, row);
    const auto set = [&](const QString &value, int id) { ReportGrid->SetLineCell(1, row, value, id, 0); };
    const int katNr = ChildDB.FieldByName(QStringLiteral("KatNr")).IsNull()
        ? -1
        : ChildDB.FieldByName(QStringLiteral("KatNr")).AsInteger();
    set(Clock::instance().timeOfDay().toString(QStringLiteral("HH:mm:ss")), RfUhrzeit);
    set(ChildDB.FieldByName(QStringLiteral("StartNr")).AsString(), RfStartNr);
    set(TeilnStDB.FieldByName(QStringLiteral("LNr")).AsString(), RfLNr);
    set(TeilnStDB.FieldByName(QStringLiteral("SIKartenNr")).AsString(), RfSIKartenNr);
    set(PersonName(TeilnStDB, RlyAppCfg ? RlyAppCfg->NameLayout : 0), RfName);
    set(TeamDisplayName(ChildDB, ClubDB), RfTeam);
    set(KatKurzById(katNr, KatDB), RfKatKurz);
    set(KatLangById(katNr, KatDB), RfKatLang);
    ReportGrid->AddLogLine(row, true);
    // Repaints the preview so that the new line shows at once.
    ReportGridView->viewport()->update();
}

} // namespace rdesk
