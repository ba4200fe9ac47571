/*
 * Runs the window that reads chips at the finish. The driver of one of two chip systems signals
 * data, DrvData moves its cards into the arrival queue and runArrival works that queue off. A
 * stored card comes back through LogCard, which writes the log line and, unless quick results are
 * off, queues label sections for PrintSchnellw. Opening has a fixed order: AttachTables settles
 * the chip system, OpenTables the log file, and InitView builds the arrival before the driver.
 * While m_busy is set by the log report command, cards are queued but not stored.
 */
#include "finish/readout/RlyZielSIKartenLesen.h"

#include "frame/NamedAction.h"
#include "finish/readout/QuickResultsLayout.h"
#include "finish/readout/CardProtocol.h"
#include "ui_RlyZielSIKartenLesen.h"

#include "finish/readout/StNrDlgRly.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/ForkedLegs.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"
#include "data/WKCfg.h"
#include "devices/cards/SIKartenTXT.h"
#include "devices/emit/EmitDriv.h"
#include "devices/sportident/SIV3ReadDriv.h"
#include "frame/ModalDialog.h"
#include "frame/PmComp.h"
#include "frame/PmDBFields.h"
#include "frame/RlyEmitCfgDlg.h"
#include "frame/RlySICfgDlg.h"
#include "frame/mainAllg.h"
#include "platform/Errors.h"
#include "platform/MessageService.h"
#include "platform/db/Database.h"
#include "report/PmLabelPrintDlg.h"
#include "report/PmLabels.h"
#include "report/RptGrids.h"
#include "report/RptPreview.h"
#include "report/RptPrinter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPrinter>
#include <QTimer>
#include <QToolButton>

namespace rdesk {

namespace {

// Deleter of m_siDriver: the driver is given back through TXstTreiber::Free, not by a plain
// delete.
void freeDriver(TXstTreiber *d)
{
    if (d)
        TXstTreiber::Free(d);
}

// A text made of translated words and numbers: shown as it is.
void showStatus1(TChildFormAllg &w, const QString &text)
{
    // The panel is looked up by its object name; a form without such a label drops the text.
    if (auto *panel = w.findChild<QLabel *>(QStringLiteral("StatusPanel1")))
        panel->setText(text);
}

} // namespace

// Builds widgets, menus and actions and fills the dialog callbacks (OwnerDialog, ProcessingDialog,
// ChooseAutoLayout, ChooseLogFile). Driver and arrival do not exist yet, they come in InitView,
// which is why the handlers connected here test for them before use.
TRlyZielSIKartenLesenForm::TRlyZielSIKartenLesenForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TChildForm(owner, mainFormUtil), ui(std::make_unique<Ui::TRlyZielSIKartenLesenForm>()),
      m_siDriver(nullptr, &freeDriver)
{
    ui->setupUi(WorkContent);
    HelpContext = HelpTopic;
    ReportGrid = new TReportGrid(this);
    ReportGridView = new TReportPreview(ReportGrid, ui->pnl_Log);
    ReportGridView->setObjectName(QStringLiteral("ReportGrid"));
    ui->pnl_Log->layout()->addWidget(ReportGridView);

    // The window edits no record of its own.
    for (QAction *a : {miInsert, miDelete, miPost, miCancel, miSuchen, miReport})
        a->setVisible(false);
    for (QToolButton *b : {tbReport, tbInsert, tbDelete, tbPost, tbCancel, tbSuchen})
        b->hide();
    if (fld_indexname)
        fld_indexname->hide();
    // The hidden post action gives up its keys too, so that none of them can trigger it in this
    // window.
    miPost->setShortcuts({});

    miZielSchnellwertung = NewNamedAction(this, QStringLiteral("Sc&hnellwertung"), "miZielSchnellwertung",
                                     QStringLiteral("Schnellwertungs-Abschnitte drucken"));
    miSIRestart = NewNamedAction(this, QStringLiteral("S&tarten"), "miSIRestart", QStringLiteral("Lesegeraet starten"));
    miCommCfg = NewNamedAction(this, QStringLiteral("&Einstellen"), "miCommCfg",
                          QStringLiteral("Einstellungen fuer die serielle Schnittstelle"));
    miSICfg = NewNamedAction(this, QStringLiteral("&Verarbeitung"), "miSICfg",
                        QStringLiteral("Einstellungen zur Verarbeitung der Chips"));
    miLogDrucken = NewNamedAction(this, QStringLiteral("&Drucken"), "miLogDrucken",
                             QStringLiteral("Das Log-Fenster ausdrucken"));
    miLogPublizieren = NewNamedAction(this, QStringLiteral("&Publizieren"), "miLogPublizieren",
                                 QStringLiteral("Das Log-Fenster publizieren (html, txt)"));
    miLogLayout = NewNamedAction(this, QStringLiteral("&Layout"), "miLogLayout",
                            QStringLiteral("Layout des Log-Fensters anpassen"));
    miLogBericht = NewNamedAction(this, QStringLiteral("&Bericht"), "miLogBericht");
    miLogLoeschen = NewNamedAction(this, QStringLiteral("&Loeschen"), "miLogLoeschen");

    miBearbeiten->addSeparator();
    miBearbeiten->addAction(miZielSchnellwertung);
    miChipSystem = miBearbeiten->addMenu(QStringLiteral("&Chip-System"));
    miChipSystem->setObjectName(QStringLiteral("miChipSystem"));
    miChipSystem->addActions({miSIRestart, miCommCfg, miSICfg});
    miLogFenster = miBearbeiten->addMenu(QStringLiteral("Log-&Fenster"));
    miLogFenster->setObjectName(QStringLiteral("miLogFenster"));
    miLogFenster->addActions({miLogDrucken, miLogPublizieren, miLogLayout});
    miLogDatei = miBearbeiten->addMenu(QStringLiteral("Log-Da&tei"));
    miLogDatei->setObjectName(QStringLiteral("miLogDatei"));
    miLogDatei->addActions({miLogBericht, miLogLoeschen});
    // Of the four buttons added here only this one is kept in a member, because UpdateActions
    // writes the length of the queue on it.
    tbZielSchnellwertung = AddWorkToolButton(miZielSchnellwertung, QStringLiteral("tbZielSchnellwertung"), 2);
    AddWorkToolButton(miSIRestart, QStringLiteral("tbSIRestart"), 3);
    AddWorkToolButton(miCommCfg, QStringLiteral("tbCommCfg"), 4);
    AddWorkToolButton(miSICfg, QStringLiteral("tbSICfg"), 5);

    // Handlers may throw, as miLogDeleteClick does with EUserError, and Qt does not support
    // exceptions that escape from a slot; each handler connected here therefore runs inside
    // runGuarded.
    auto guarded = [this](QAction *a, void (TRlyZielSIKartenLesenForm::*handler)()) {
        connect(a, &QAction::triggered, this, [this, handler] { runGuarded([this, handler] { (this->*handler)(); }); });
    };
    guarded(miZielSchnellwertung, &TRlyZielSIKartenLesenForm::miZielSchnellwertungClick);
    guarded(miSIRestart, &TRlyZielSIKartenLesenForm::miSIRestartClick);
    guarded(miCommCfg, &TRlyZielSIKartenLesenForm::miCommCfgClick);
    guarded(miSICfg, &TRlyZielSIKartenLesenForm::miSICfgClick);
    guarded(miLogBericht, &TRlyZielSIKartenLesenForm::miLogReportClick);
    guarded(miLogLoeschen, &TRlyZielSIKartenLesenForm::miLogDeleteClick);
    connect(miLogDrucken, &QAction::triggered, this, [this] { runGuarded([this] { miDruckerReportClick(); }); });
    connect(miLogPublizieren, &QAction::triggered, this, [this] { runGuarded([this] { miPublishReportClick(); }); });
    connect(miLogLayout, &QAction::triggered, this, [this] { runGuarded([this] { miReportLayoutClick(); }); });
    // The chip log entry and the read-out of station memories.
    CreateBatchCommands();
    // Hidden and checked: SI-card 6 read by blocks 0, 6 and 7 ("6") or whole ("8").
    connect(ui->fld_SIQuickRead, &QCheckBox::clicked, this, [this](bool checked) {
        // Does nothing for an Emit event, where SIDriver() is null. createDriver gives each new SI
        // driver "6", which agrees with the box being checked at first.
        if (!Creating && SIDriver())
            SIDriver()->SI6BlockSelection = checked ? QStringLiteral("6") : QStringLiteral("8");
    });
    connect(ui->fld_SchnellwModus, &QComboBox::activated, this,
            [this] { runGuarded([this] { fld_SchnellwModusClick(); }); });
    connect(ui->fld_StartZeitAbs, &QComboBox::activated, this, [this] { runGuarded([this] { applyClockFormatRule(); }); });
    connect(ui->fld_RptzeitFormat, &QComboBox::activated, this, [this] { runGuarded([this] { applyClockFormatRule(); }); });
    connect(ui->fld_LogZoomFaktor, &QSpinBox::valueChanged, this, [this](int value) {
        // Qt emits valueChanged for values set by code as well, as LoadLogLayout does, so changes
        // during creation are ignored. Afterwards the new zoom needs the layout calculated first
        // and the rows rebuilt on top of it.
        if (Creating || !ReportGrid)
            return;
        ReportGrid->Zoom = value;
        ReportGrid->CalcLayout();
        ReportGrid->RebuildRows();
    });

    // Turns the card of the arrival into display text for the question about its owner. A negative
    // chip number means none and gives an empty field. startNr and leg are references to the
    // caller's variables and are handed on to AskStNrLNr together with the text.
    OwnerDialog = [this](const TOwnerCard &card, int &startNr, int &leg) {
        TOwnerDialogCard shown;
        shown.Chip = card.Chip >= 0 ? QString::number(card.Chip) : QString();
        shown.Start = ZeitText(card.Start);
        shown.Finish = ZeitText(card.Finish);
        shown.Punches = card.Punches;
        shown.StartNrNotFound = card.StartNrNotFound;
        AskStNrLNr(this, shown, startNr, leg);
    };
    // m_emit is looked at when the dialog is opened, not now: AttachTables sets the flag later.
    ProcessingDialog = [this] {
        if (m_emit)
            ExecModal(new TRlyEmitCfgForm(this));
        else
            ExecModal(new TRlySICfgForm(this));
    };
    // An empty or vanished layout path is replaced by the shipped one before the chooser opens.
    // `file` can therefore change even when the user cancels; a caller must work on a copy and
    // take it over only on true, as AutoSettings does.
    ChooseAutoLayout = [this](QString &file) {
        file = QuickResultLayoutOrShipped(file);
        return ChooseAutoLabelLayout(this, file);
    };
    ChooseLogFile = [this](QString &file) {
        // Qt takes the patterns from the last pair of parentheses, where blanks separate them. The
        // list with the comma in the translated part is for display only.
        const QString chosen = QFileDialog::getOpenFileName(this, Translate(QStringLiteral("Chip Log-Datei auswaehlen")),
                                                            file, Translate(QStringLiteral("Chip Log-Dateien (*.sid, *.smd)"))
                                                                      + QStringLiteral(" (*.sid *.smd)"));
        if (chosen.isEmpty())
            return false;
        file = chosen;
        return true;
    };
}

// The arrival goes first, because its callbacks use the drivers. The Emit driver is also a Qt
// child of the window, but is deleted here while the window's members still exist; left to Qt it
// would go only after them. Its pointer clears itself, so a driver already deleted by
// releaseReader is not deleted twice.
TRlyZielSIKartenLesenForm::~TRlyZielSIKartenLesenForm()
{
    m_arrival.reset();
    m_siDriver.reset();
    if (m_emitDriver)
        delete m_emitDriver.data();
}

// The cast holds because createDriver stores nothing but a TSIV3LeseTreiber in m_siDriver. Null
// means an Emit event, or that the driver is not yet made or already released; callers choose
// between the two chip systems by this.
TSIV3LeseTreiber *TRlyZielSIKartenLesenForm::SIDriver() const
{
    return static_cast<TSIV3LeseTreiber *>(m_siDriver.get());
}

// ---- Tables -------------------------------------------------------------------------------------

void TRlyZielSIKartenLesenForm::AttachTables()
{
    TChildForm::AttachTables();
    // Three table objects open "Teiln": RptDB serves the label sections and CardTeilnDB the card
    // handling, so that a search or range on one of them does not move the others.
    const std::pair<db::Table *, const char *> tables[] = {
        {&ChildDB, "Teiln"},        {&RptDB, "Teiln"},       {&CardTeilnDB, "Teiln"},   {&TeilnStDB, "TeilnSt"},
        {&KatDB, "Kat"},
        {&ClubDB, "Club"},          {&BahnenDB, "Bahnen"},   {&BahnteilDB, "BahnTeil"}, {&SITeilnDB, "SITeiln"},
        {&PosReservDB, "PosReserv"},
    };
    for (const auto &[table, name] : tables) {
        UrWKDaten->AttachTable(*table);
        table->SetTableName(QLatin1String(name));
    }
    // The lost cards are read only: opened shared, so that a second finish
    // window or a second desk on the same data folder opens as well.
    UrWKDaten->AttachArchiveTable(SILostDB);
    SILostDB.SetTableName(QStringLiteral("SILost"));
    SILostDB.SetExclusive(false);
    // Chip system 0 is Emit; any other value, or a missing event configuration, leads to the SI
    // branches. The flag decides which driver createDriver builds, which settings dialog opens and
    // which station button is shown.
    m_emit = RlyWKCfg && RlyWKCfg->ChipSystem == 0;
}

// Fixes the path of the chip log for as long as the window is open, then opens the tables. The log
// is opened once and closed at once: the window keeps no handle on it, and the arrival, the
// setting aside of other cards and the delete command each get the path.
void TRlyZielSIKartenLesenForm::OpenTables()
{
    TChildForm::OpenTables();
    ChipLogFile = UrWKDaten->ChipLogFileName(0, 0);
    {
        TCardFile file;
        OpenCardFile(ChipLogFile, file);
        file.File.close();
    }
    PosReservDB.SetIndexName(QString());
    for (db::Table *t : {&SILostDB, &SITeilnDB, &TeilnStDB, &PosReservDB, &BahnenDB, &BahnteilDB, &ClubDB, &KatDB,
                         &ChildDB, &RptDB, &CardTeilnDB})
        OpenTable(*t);
}

// Counterpart of OpenTables and InitView: the choices in the window go back to RlyAppCfg, where
// the next InitView reads them, and only then are the arrival and the tables closed.
void TRlyZielSIKartenLesenForm::CloseTables()
{
    if (ReportGrid)
        ReportGrid->SaveLayout();
    if (RlyAppCfg) {
        RlyAppCfg->SheetMode = std::uint8_t(SchnellwModus);
        RlyAppCfg->StZAbs = ui->fld_StartZeitAbs->ZeitAbsolut();
        RlyAppCfg->RptZFormat = TWKZeitTyp(ui->fld_RptzeitFormat->WKZeitTyp());
        RlyAppCfg->NameLayout = ui->fld_NameLayout->NameLayout();
    }
    SetModified(false);
    // The arrival works on six of the tables closed below, so it has to be gone before them. From
    // here on DrvData returns at once, even while the driver is still alive.
    m_arrival.reset();
    for (db::Table *t : {&ChildDB, &RptDB, &CardTeilnDB, &SITeilnDB, &TeilnStDB, &PosReservDB, &SILostDB, &KatDB,
                         &ClubDB, &BahnenDB, &BahnteilDB})
        CloseTable(*t);
    // Empties the queue directly, not through ClearSchnellw, which would also run UpdateActions in
    // the middle of closing.
    Schnellw.Clear();
    TChildForm::CloseTables();
}

// miSICfgClick calls this after the settings dialog, so that the window works with the data as
// they are then. Tables that are not open are passed over.
void TRlyZielSIKartenLesenForm::RefreshData()
{
    TChildForm::RefreshData();
    for (db::Table *t : {&RptDB, &CardTeilnDB, &TeilnStDB, &KatDB, &ClubDB, &BahnenDB, &BahnteilDB, &SITeilnDB,
                         &PosReservDB, &SILostDB})
        if (t->Active())
            t->Refresh();
}

// ---- Opening ------------------------------------------------------------------------------------

void TRlyZielSIKartenLesenForm::InitView()
{
    // The order of the steps counts: the controls are filled first because arrivalSettings reads
    // them, the arrival comes next and takes over cards left from before, and the driver follows,
    // so that its first card finds an arrival ready. Steps that may ask the user something about
    // settings come after that.
    TChildForm::InitView();
    WorkReportGrid = ReportGrid;
    ActiveReportGrid = ReportGrid;
    EventName = RlyWKCfg ? RlyWKCfg->Name : QString();
    LabelTitle = Translate(QStringLiteral("Schnellwertungsabschnitte"));
    m_busy = false;

    LoadLogLayout();
    ClearSchnellw();

    ui->fld_RptzeitFormat->SetWKZeitTyp(RlyAppCfg->RptZFormat);
    ui->fld_StartZeitAbs->SetZeitAbsolut(RlyAppCfg->StZAbs);
    ui->fld_NameLayout->SetNameLayout(RlyAppCfg->NameLayout);
    // There is no arrival yet, so this call only brings the two boxes into agreement; their values
    // reach the new arrival through arrivalSettings.
    applyClockFormatRule();

    // A stored mode outside the range is pulled into it, because it serves as index of the three
    // entries added below: 7 becomes 2, which is "Automatisch".
    SchnellwModus = std::clamp(int(RlyAppCfg->SheetMode), 0, 2);
    ui->fld_SchnellwModus->clear();
    for (const char *item : {"Keine", "Warteschlange", "Automatisch"})
        ui->fld_SchnellwModus->addItem(Translate(QLatin1String(item)));
    ui->fld_SchnellwModus->setCurrentIndex(SchnellwModus);

    ChosenLogFile = ChipLogFile;
    ShowLabelDialog = true;

    m_arrival = std::make_unique<TCardArrival>(
        TArrivalTables{CardTeilnDB, TeilnStDB, KatDB, SITeilnDB, PosReservDB, BahnteilDB}, arrivalSettings());
    // The callbacks hold a plain pointer to this window. That works because CloseTables and the
    // destructor drop the arrival before the window is gone. OwnerDialog is looked up at each
    // call, so the dialog set at that time is used.
    m_arrival->AskOwner = [this](const TOwnerCard &card, int &startNr, int &leg) { OwnerDialog(card, startNr, leg); };
    m_arrival->ToFront = [this] { bringToFront(); };
    // Only an SI station gets an answer to its card; with an Emit reader the result goes nowhere.
    m_arrival->Acknowledge = [this](bool ok) {
        if (SIDriver())
            SIDriver()->Acknowledge(ok);
    };
    m_arrival->Stored = [this](const TStoredCard &stored) { LogCard(stored); };
    m_arrival->TookOver = [this](const QList<TTakenOverCard> &cards) {
        sayOfKeptCards(TakenOverCardsLines(cards), true);
    };
    // Cards a desk of this computer kept in the chip log and did not store
    // before it ended are stored first; those read for another event of
    // this number are refused, with a word.
    const bool takenOver = m_arrival->TakeOverKept() > 0;
    const QList<int> refused = m_arrival->RefusedKeptChips();
    // The log holds only this event's cards: those read for an event of
    // this number deleted or replaced since (on another computer: it
    // removed its own logs only) are set aside into a file of their own,
    // with a word, so that no entry of the log takes them for this event's.
    const TOtherEventsSetAside aside =
        SetAsideOtherEventsCards(ChipLogFile, ChipLogEventMark(arrivalSettings().EventId));
    // Posted rather than run here, so that the message and the first run come after the present
    // step. `refused` and `aside` are captured by value because these locals may be gone when the
    // timer fires. That happens as soon as events are processed, which the processEvents call
    // further down can already do inside InitView.
    if (takenOver || !refused.isEmpty() || !aside.Chips.isEmpty())
        QTimer::singleShot(0, this, [this, refused, aside] {
            runGuarded([this, &refused, &aside] {
                if (!refused.isEmpty() || !aside.Chips.isEmpty())
                    sayOfKeptCards(RefusedKeptCardsLines(refused, aside), false);
                if (!m_busy)
                    runArrival();
            });
        });
    createDriver();

    SetModified(false);
    SetCaption();
    if (MainFormUtil)
        MainFormUtil->RenameWindow(windowTitle(), this);
    // Automatic mode needs its sheet settings before sections can be counted against a sheet;
    // without a usable layout AutoSettings puts the mode back to "Keine".
    if (SchnellwModus == smAutomatisch)
        AutoSettings();
    RlyWKDaten->CreateReserveKat(KatDB);
    // Lets pending events run, painting among them, before the two checks may open boxes over the
    // window.
    QCoreApplication::processEvents();
    checkForkVariants();
    checkTimingSettings();
}

void TRlyZielSIKartenLesenForm::LoadLogLayout()
{
    LoadRollingLogLayout(*ReportGrid, HelpContext);
    ui->fld_LogZoomFaktor->setValue(ReportGrid->Zoom);
}

// Builds the driver for the chip system in m_emit and leaves the pointer of the other one null;
// the other methods tell the systems apart by that. The signals are connected before startSession,
// so that data or errors from opening the port are not missed.
void TRlyZielSIKartenLesenForm::createDriver()
{
    if (m_emit) {
        m_emitDriver = new TEmitTreiber(this, RlyAppCfg->EmitReadDevice);
        m_emitDriver->PlaceLed(ui->LEDPanel);
        m_emitDriver->SetAsyncErrors(true);
        connect(m_emitDriver, &TEmitTreiber::DrvData, this, [this] { runGuarded([this] { DrvData(); }); });
        connect(m_emitDriver, &TEmitTreiber::DrvError, this, [this] { runGuarded([this] { DrvError(); }); });
    } else {
        auto *driver = new TSIV3LeseTreiber(this);
        m_siDriver.reset(driver);
        driver->PlaceLed(ui->LEDPanel);
        driver->AsyncErrors = true;
        driver->SI6BlockSelection = QStringLiteral("6");
        connect(driver, &TXstTreiber::DrvData, this, [this] { runGuarded([this] { DrvData(); }); });
        connect(driver, &TXstTreiber::DrvError, this, [this] { runGuarded([this] { DrvError(); }); });
    }
    startSession();
}

// Shared by the first start, "Starten", the port settings, the return from the Emit settings and
// the recovery from a read error. The port is looked at after runGuarded has returned, so that a
// start which ended early with an error is reported in the status line too.
void TRlyZielSIKartenLesenForm::startSession()
{
    SetStatusPanel1(QString());
    runGuarded([this] {
        if (m_emitDriver)
            m_emitDriver->StartSession();
        else if (SIDriver())
            SIDriver()->StartSession();
    });
    // An Emit port that does not open stays closed until "Starten" or
    // "Einstellen": the status line says so (the driver has said why).
    if (m_emitDriver && !m_emitDriver->PortOpen())
        showNotReady();
}

// Runners of forked legs without a variant are named before the first card:
// their cards would be read without a punch check.
void TRlyZielSIKartenLesenForm::checkForkVariants()
{
    const std::shared_ptr<db::Database> dbase = TeilnStDB.GetDatabase();
    if (!dbase)
        return;
    const QStringList runners = RunnersWithoutVariant(*dbase);
    if (runners.isEmpty())
        return;
    // The list names at most 12 runners, the number in the text counts them all: with 15 runners
    // the message says 15, names 12 and ends in ", ...".
    constexpr int shown = 12;
    QString list = QStringList(runners.mid(0, shown)).join(QStringLiteral(", "));
    if (runners.size() > shown)
        list += QStringLiteral(", ...");
    ShowInfo(QStringLiteral("Chips lesen"),
             Translate(QStringLiteral("Laeufer auf gegabelten Strecken ohne Variante:")) + u' '
                 + QString::number(runners.size()) + QStringLiteral("\\n") + MessageArg(list) + QStringLiteral("\\n")
                 + Translate(QStringLiteral("Ihre Chips werden ohne Code-Kontrolle gelesen. Verteilen Sie die Varianten "
                                            "unter Bahnen > Bahnverteilung.")));
}

// Runs at the end of InitView and asks for the timing settings when they are not confirmed yet.
// Without an event configuration there is nothing to check.
void TRlyZielSIKartenLesenForm::checkTimingSettings()
{
    if (!RlyWKCfg)
        return;
    // An Emit event that uses a finish control but has no code for it counts as not set up, even
    // with SIOptionsOK: UseFinish with EmitFinishCode 0 leads to the question, with code 90 it
    // does not. For an SI event this is false and SIOptionsOK alone decides.
    const bool emitNoCode = m_emit && RlyWKCfg->UseFinish && RlyWKCfg->EmitFinishCode <= 0;
    if (RlyWKCfg->SIOptionsOK && !emitNoCode)
        return;
    // Only the server's desk may change the event's timing settings; a
    // network desk is not asked to. Without a zero time its cards give no
    // finish and no changeover: it is told so, once.
    if (TTimingCfgFormBase::IsNetworkClient()) {
        if (!IsValidTime(RlyWKCfg->ZT))
            ShowInfo(QStringLiteral("Chips lesen"),
                     QStringLiteral("Die Nullzeit dieses Wettkampfs ist nicht eingestellt: Die Chips werden ohne "
                                    "Zielzeit und ohne Wechsel gespeichert.\\\\nDie Nullzeit kann nur direkt auf "
                                    "dem Server eingestellt werden."));
        return;
    }
    ShowInfo(QStringLiteral("Chips lesen"), m_emit ? QStringLiteral("Bitte ueberpruefen Sie die Emit Einstellungen.")
                                   : QStringLiteral("Bitte ueberpruefen Sie die SPORTident Einstellungen."));
    // Opens the same dialog as the menu. With an Emit reader this closes the port that
    // createDriver has just opened and opens it again afterwards.
    miSICfgClick();
}

// Absolute times are shown in clock format only. The box is forced first and read afterwards; the
// other way round the arrival would be given the format from before the correction. An existing
// arrival gets the new values at once, so they count from its next card.
void TRlyZielSIKartenLesenForm::applyClockFormatRule()
{
    if (ui->fld_StartZeitAbs->ZeitAbsolut())
        ui->fld_RptzeitFormat->ForceClockFormat();
    if (m_arrival) {
        m_arrival->Settings().TimeFormat = std::uint8_t(ui->fld_RptzeitFormat->WKZeitTyp());
        m_arrival->Settings().ShowClockTime = ui->fld_StartZeitAbs->ZeitAbsolut();
        m_arrival->Settings().NameLayout = ui->fld_NameLayout->NameLayout();
    }
}

// The event's timing settings are read where they are needed, never kept:
// a zero time changed in the timing settings dialog (of this window or any
// other) counts from the next card and the next line shown.
TProtocolSettings TRlyZielSIKartenLesenForm::protocolSettings() const
{
    const TEventTiming timing = TEventTiming::Current();
    TProtocolSettings s;
    s.TimeFormat = ui->fld_RptzeitFormat->WKZeitTyp();
    s.Absolute = ui->fld_StartZeitAbs->ZeitAbsolut();
    s.ZeroTime = timing.ZeroTime;
    s.NameLayout = ui->fld_NameLayout->NameLayout();
    s.Options = timing.Options;
    return s;
}

// Snapshot of controls and event for a new arrival. Zero time, zero date and options are those of
// this moment, while EventTiming is a function through which the arrival can ask for the current
// ones. Later changes are pushed into the arrival: the time formats by applyClockFormatRule, the
// silent mode by runArrival before each run.
TArrivalSettings TRlyZielSIKartenLesenForm::arrivalSettings() const
{
    const TEventTiming timing = TEventTiming::Current();
    TArrivalSettings s;
    s.SilentMode = ui->fld_SISilentMode->isChecked();
    s.NameLayout = ui->fld_NameLayout->NameLayout();
    s.TimeFormat = std::uint8_t(ui->fld_RptzeitFormat->WKZeitTyp());
    s.ShowClockTime = ui->fld_StartZeitAbs->ZeitAbsolut();
    s.ZeroTime = timing.ZeroTime;
    s.ZeroDate = timing.ZeroDate;
    s.Options = timing.Options;
    s.EventTiming = [] { return TEventTiming::Current(); };
    s.ChipLogFile = ChipLogFile;
    s.EventId = RlyWKCfg ? RlyWKCfg->EventId : QString();
    return s;
}

// Goes through protocolSettings at each call, so a time is shown by the zero time and the format
// valid at that moment.
QString TRlyZielSIKartenLesenForm::ZeitText(WKZeit t) const
{
    return ZielZeitText(protocolSettings(), t);
}

// ---- Caption and actions ------------------------------------------------------------------------

void TRlyZielSIKartenLesenForm::SetCaption()
{
    TChildForm::SetCaption();
    if (IsReportMode())
        return;
    // The custom port is shown by its own name, the others by number: port 3 makes the title end
    // in " - COM3:". Without a driver the caption stays without a port.
    const auto portText = [](const TCommPortDriver &p) {
        return p.Port == cp::PortCustom ? p.PortName : QStringLiteral("COM") + QString::number(p.Port);
    };
    QString port;
    if (SIDriver())
        port = portText(SIDriver()->ComPort());
    else if (m_emitDriver && m_emitDriver->ComPort())
        port = portText(*m_emitDriver->ComPort());
    setWindowTitle(WorkCaption + (port.isEmpty() ? QString() : QStringLiteral(" - ") + port + QLatin1Char(':')));
}

void TRlyZielSIKartenLesenForm::TranslateForm()
{
    // The caption with the port is no key: translate the form's own caption.
    setWindowTitle(QStringLiteral("Chips lesen"));
    TChildForm::TranslateForm();
    // Puts the port back, which the plain caption set above has removed.
    SetCaption();
}

void TRlyZielSIKartenLesenForm::UpdateActions()
{
    TChildForm::UpdateActions();
    // These actions exist only once the constructor has made them; a call that comes earlier ends
    // here.
    if (!miZielSchnellwertung || !miLogDatei || !miChipSystem)
        return;
    const bool queued = isVisible() && Schnellw.Count() > 0;
    miZielSchnellwertung->setEnabled(queued);
    // The button carries the number of queued sections as its text, so it has to be refreshed
    // after each change of the queue; LogCard and ClearSchnellw call this method for that.
    if (tbZielSchnellwertung)
        tbZielSchnellwertung->setText(QString::number(Schnellw.Count()));
    miLogDatei->setEnabled(true);
    miChipSystem->setEnabled(true);
    // The device read-out button of the event's chip system.
    if (tbSIStationenAusLesen && tbEmitStationenAusLesen) {
        tbSIStationenAusLesen->setVisible(!m_emit);
        tbEmitStationenAusLesen->setVisible(m_emit);
    }
}

void TRlyZielSIKartenLesenForm::ConfigureReportGrid()
{
    ChildDBReport->UseLine(1);
}

// ---- Cards --------------------------------------------------------------------------------------

void TRlyZielSIKartenLesenForm::DrvData()
{
    // Without an arrival, before InitView or after CloseTables, the cards are not fetched and stay
    // in the driver.
    if (!m_arrival)
        return;
    if (SIDriver()) {
        // Takes what the driver has collected, since one signal may stand for several cards. Both
        // chip systems use the same waiting entry, with either its SI or its Emit part filled;
        // nothing is stored in this loop.
        for (auto &card : SIDriver()->TakeCards()) {
            TWaitingCard w;
            w.SI = std::shared_ptr<const TControlCard>(std::move(card));
            m_arrival->Add(std::move(w));
        }
    } else if (m_emitDriver) {
        for (TEmitControlCard &card : m_emitDriver->TakeCards()) {
            TWaitingCard w;
            w.Emit = std::move(card);
            m_arrival->Add(std::move(w));
        }
    }
    // While a command runs, the cards wait until it has ended.
    if (!m_busy)
        runArrival();
}

// Hands the waiting cards to the arrival. A box opened during a run lets further driver signals
// in, so a second call can come while the first is at work; it stops at Busy() and its cards stay
// queued. The early way out still refreshes the status line.
void TRlyZielSIKartenLesenForm::runArrival()
{
    if (!m_arrival || m_arrival->Busy() || m_arrival->Waiting() == 0) {
        showLockWait();
        return;
    }
    m_arrival->Settings().SilentMode = ui->fld_SISilentMode->isChecked();
    // toInt() gives 0 for a text that is no number, so a real "0" has to be asked for separately:
    // "4711" passes 4711, "0" passes 0, and an empty field or other text passes -1 for no last
    // chip.
    m_arrival->SetLastChip(ui->fld_LesKartenNr->text().toInt() > 0 || ui->fld_LesKartenNr->text() == QLatin1String("0")
                               ? ui->fld_LesKartenNr->text().toInt()
                               : -1);
    const auto led = [this](int state) {
        if (SIDriver())
            SIDriver()->SetLed(state);
        else if (m_emitDriver)
            m_emitDriver->SetLed(state);
    };
    led(2);
    // Sets light and status line back in its destructor, so this happens also when Run throws. The
    // status update runs inside runGuarded because an exception leaving a destructor would end the
    // program. Being declared before `owner`, this object is destroyed after it.
    struct Green
    {
        std::function<void()> f;
        ~Green() { f(); }
    } green{[this, led] {
        // Cards waiting for another desk's lock keep the light busy.
        led(m_arrival && m_arrival->LockWaiting() ? 2 : 0);
        runGuarded([this] { showLockWait(); });
    }};
    // The questions and boxes of the arrival belong to this window.
    const ScopedMessageOwner owner(this);
    m_arrival->Run();
}

// Writes the lines into the log grid and shows them in one box. `done` picks the mark of the first
// line, "***** " for cards taken over and "+++ " for refused ones; further lines are indented by
// five blanks, so that they read as its continuation. The box gets the lines without marks.
void TRlyZielSIKartenLesenForm::sayOfKeptCards(const QStringList &lines, bool done)
{
    if (lines.isEmpty())
        return;
    QStringList message;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString lead = i > 0 ? QStringLiteral("     ") : done ? QStringLiteral("***** ") : QStringLiteral("+++ ");
        ReportGrid->AddRow(lead + lines[i], true);
        message << MessageArg(lines[i]);
    }
    const ScopedMessageOwner owner(this);
    ShowInfo(QStringLiteral("Chips lesen"), message.join(QStringLiteral("\\\\n")));
}

// Cards that wait for another desk's write lock are shown in the status
// line and tried again shortly; the window stays usable meanwhile.
void TRlyZielSIKartenLesenForm::showLockWait()
{
    const bool waiting = m_arrival && m_arrival->LockWaiting() && m_arrival->Waiting() > 0;
    if (waiting) {
        showStatus1(*this, Translate(QStringLiteral("Chips warten auf die Datenbank (von anderem Benutzer gesperrt):"))
                               + QLatin1Char(' ') + QString::number(m_arrival->Waiting()));
        // The timer is made once and fires once per start. Its timeout calls runArrival, which
        // ends here again, so the tries go on until no card waits for the lock. If a command is
        // running at the timeout no new try is started; the end of miLogReportClick runs the
        // arrival instead.
        if (!m_lockRetry) {
            m_lockRetry = new QTimer(this);
            m_lockRetry->setSingleShot(true);
            connect(m_lockRetry, &QTimer::timeout, this, [this] {
                runGuarded([this] {
                    if (!m_busy)
                        runArrival();
                });
            });
        }
        m_lockRetry->start(TCardArrival::LockRetryMs);
    } else if (m_showingLockWait) {
        showStatus1(*this, QString());
    }
    // Remembers whether the waiting text was put up, so that the line is cleared once after the
    // wait. Without this each call would also wipe messages about the device.
    m_showingLockWait = waiting;
}

void TRlyZielSIKartenLesenForm::bringToFront()
{
    if (!isVisible())
        return;
    raise();
    activateWindow();
}

namespace {

// In automatic quick-result mode a full sheet is printed at once. While the
// program's printer prints another list (a print serves the program's events
// between its pages, so a card may be stored meanwhile) the sheet follows as
// soon as the printer is free.
void printFullSheet(TRlyZielSIKartenLesenForm &w)
{
    // SectionsPerSheet is 0 without a usable layout, which rules printing out. With 24 sections to
    // a sheet, 23 go on waiting and 24 are printed; more than 24 pass the test as well.
    if (w.SchnellwModus != smAutomatisch || w.SectionsPerSheet <= 0 || w.Schnellw.Count() < w.SectionsPerSheet)
        return;
    if (ReportPrinter().paintingActive()) {
        // Looks again every 200 ms until the printer is free. The call starts from the top each
        // time, because mode, queue or layout may have changed meanwhile, and several timers do no
        // harm: once the queue is printed the others find too few sections. The guarded pointer
        // covers a window deleted in between.
        const QPointer<TRlyZielSIKartenLesenForm> window(&w);
        QTimer::singleShot(200, &w, [window] {
            if (window)
                runGuarded([&] { printFullSheet(*window); });
        });
        return;
    }
    // Prints the whole queue, not just one sheet of it.
    w.PrintSchnellw();
    w.ShowLabelDialog = false;
}

// The text comes in translated and put together, so it goes into the request as it is.
void showComposedError(const QString &text)
{
    MessageRequest r;
    r.caption = Translate(QStringLiteral("Fehler"));
    r.text = text;
    r.type = MsgType::Warning;
    MessageService::instance().show(r);
}

} // namespace

// Error code 1 is a failed reading: the session is started again and no box interrupts the work.
// Any other code, also the 0 used when there is no driver, counts as a device that is not ready:
// its port is closed and stays so until startSession runs again.
void TRlyZielSIKartenLesenForm::DrvError()
{
    const int code = SIDriver() ? SIDriver()->LastError : (m_emitDriver ? m_emitDriver->LastError() : 0);
    const QString time = QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
    if (code == 1) {
        showStatus1(*this, deviceText() + QLatin1Char(' ') + Translate(QStringLiteral(": Lesefehler"))
                               + QStringLiteral("  ") + time);
        startSession();
        return;
    }
    const QString notReady = showNotReady();
    if (SIDriver())
        SIDriver()->ClosePort();
    else if (m_emitDriver)
        m_emitDriver->ClosePort();
    // The box comes last, so the port is already closed while it waits for the user.
    showComposedError(notReady);
}

// The time of day goes to the status line only; the text returned without it serves as the message
// in DrvError.
QString TRlyZielSIKartenLesenForm::showNotReady()
{
    const QString notReady = deviceText() + QLatin1Char(' ') + Translate(QStringLiteral("nicht bereit"));
    showStatus1(*this, notReady + QStringLiteral("  ")
                           + QTime::currentTime().toString(QStringLiteral("hh:mm:ss")));
    return notReady;
}

QString TRlyZielSIKartenLesenForm::deviceText() const
{
    if (m_emitDriver)
        return m_emitDriver->DeviceCaption();
    return Translate(QStringLiteral("SI-Station"));
}

// Called by the arrival for a card it has stored, thus from within a run. It shows the card in the
// fields, adds its line and warnings to the log grid and, depending on the mode, queues its
// quick-result sections.
void TRlyZielSIKartenLesenForm::LogCard(const TStoredCard &stored)
{
    const TProtocolSettings settings = protocolSettings();
    const TCardProtocol p = BuildCardProtocol(*ReportGrid, TProtocolTables{CardTeilnDB, TeilnStDB, KatDB, ClubDB, &SILostDB},
                                              stored.Card, settings, stored.LogWritten, stored.Rejudged,
                                              stored.RefusedFinish, stored.RefusedLongLeg);
    ui->fld_LesStartNr->setText(p.StartNr);
    ui->fld_LesLNr->setText(p.Leg);
    ui->fld_LesName->setText(p.Name);
    // More than display: runArrival reads this field back as the number of the last chip.
    ui->fld_LesKartenNr->setText(p.Chip);
    ui->fld_Zeit->setText(p.Time);
    // A style sheet set again polishes its widget again: only a change is set.
    const auto setSheet = [](QWidget *w, const QString &sheet) {
        if (w->styleSheet() != sheet)
            w->setStyleSheet(sheet);
    };
    setSheet(ui->fld_LesName, p.ReservePlace ? QStringLiteral("background-color: fuchsia;") : QString());
    setSheet(ui->fld_Zeit, p.TimeInRed ? QStringLiteral("color: red;") : QStringLiteral("color: black;"));
    // The warnings follow as rows of their own directly below the line they belong to.
    ReportGrid->AddLogLine(p.Line, true);
    for (const QString &w : p.Warnings)
        ReportGrid->AddRow(w, true);
    if (p.Sound != TProtocolSound::None)
        QApplication::beep();
    if (!stored.Emit && SIDriver() && SIDriver()->Debug)
        stored.Card.TracePunches(SIDriver()->TraceMemo());

    // Both other modes queue the sections. Whether they are also printed now is decided in
    // printFullSheet, which acts in automatic mode only.
    if (SchnellwModus == smKeine)
        return;
    Schnellw.AddLegs(stored.TeamId, stored.Leg, stored.Rejudged);
    UpdateActions();
    printFullSheet(*this);
}

// ---- Quick results ------------------------------------------------------------------------------

void TRlyZielSIKartenLesenForm::ClearSchnellw()
{
    Schnellw.Clear();
    UpdateActions();
}

void TRlyZielSIKartenLesenForm::miZielSchnellwertungClick()
{
    PrintSchnellw();
}

// Prints the queue as labels. The queue is emptied only when every section
// was printed: a cancelled dialog, a layout that cannot be loaded or a print
// that did not go through keeps it for the next try.
void TRlyZielSIKartenLesenForm::PrintSchnellw()
{
    // An empty queue ends the method before any dialog or print job is made.
    if (Schnellw.IsEmpty())
        return;
    QString chosen = LayoutFile;
    if (ShowLabelDialog) {
        // Without a layout of its own the window offers the shipped one.
        TPmLabelPrintDialog dialog(this, QuickResultLayoutOrShipped(LayoutFile));
        if (dialog.exec() != QDialog::Accepted)
            return;
        chosen = dialog.ChosenFile();
    } else if (chosen.isEmpty()) {
        // This dialog is never executed: it is built only to ask which file it would have
        // selected, so that automatic printing works without a layout chosen before.
        TPmLabelPrintDialog dialog(this, QuickResultLayoutOrShipped(LayoutFile));
        chosen = dialog.SelectedFile();
    }
    // The choice is kept for the next print; an empty one leaves the earlier layout in place.
    if (!chosen.isEmpty())
        LayoutFile = chosen;
    TLabelLayout layout(LayoutFile);
    TLabelPrintOut job(LabelTitle, &layout);
    // Checked before any label is filled. On this way out the queue is untouched, so the sections
    // can be printed with another layout.
    if (layout.FileName.isEmpty() || layout.Fields.isEmpty()) {
        ShowError(QStringLiteral("Das Layout konnte nicht geladen werden."));
        return;
    }
    SetHourglass();
    // LabelPrintOut will point at the local `job`. This guard is declared after it and so
    // destroyed before it, which clears the pointer while the job still exists, also when filling
    // or printing throws.
    struct Cursor
    {
        TRlyZielSIKartenLesenForm *w;
        ~Cursor()
        {
            w->LabelPrintOut = nullptr;
            RestoreCursor();
        }
    } cursor{this};
    LabelPrintOut = &job;
    // Progress appears only where the user has also seen the dialog; automatic sheets are printed
    // without it.
    job.ShowProgress = ShowLabelDialog;
    FillLabels();
    job.Print();
    // With 10 sections queued and 7 placed the queue is kept whole, so the next try prints all 10
    // again.
    if (job.LabelsPlaced().size() >= Schnellw.Count())
        ClearSchnellw();
}

void TRlyZielSIKartenLesenForm::FillLabels()
{
    if (!LabelPrintOut)
        return;
    // A range left on RptDB would hide the teams outside it, so it is lifted first. The refreshes
    // bring in what was written through other table objects, such as CardTeilnDB, or by other
    // desks.
    RptDB.CancelRange();
    RptDB.Refresh();
    TeilnStDB.Refresh();
    SITeilnDB.Refresh();
    const TProtocolSettings s = protocolSettings();
    const double zeroDate = RlyWKCfg ? RlyWKCfg->ZTDate : 0;
    for (int i = 0; i < Schnellw.Count(); ++i) {
        // One label for each entry, in the order of the queue, and begun before its section is
        // filled. That makes the number of labels comparable with Schnellw.Count() in
        // PrintSchnellw.
        LabelPrintOut->NextLabel();
        FillSchnellwSection(*LabelPrintOut,
                            TSchnellwTables{RptDB, TeilnStDB, KatDB, ClubDB, BahnenDB, BahnteilDB, SITeilnDB, PosReservDB},
                            Schnellw[i]->TeamId, Schnellw[i]->Leg, s, EventName, zeroDate);
    }
}

// Prepares automatic printing: asks for the layout, works out how many sections fill a sheet and
// turns the print dialog off. After a cancelled choice the layout used so far is taken.
void TRlyZielSIKartenLesenForm::AutoSettings()
{
    QString file = LayoutFile;
    if (ChooseAutoLayout(file))
        LayoutFile = file;
    TLabelLayout layout(LayoutFile);
    // 8 rows and 3 columns make 24 sections to a sheet. A layout without a file name gives 0, on
    // which UpdateAutoCaption switches the mode off.
    SectionsPerSheet = layout.FileName.isEmpty() ? 0 : layout.Rows * layout.Cols;
    ShowLabelDialog = false;
    UpdateAutoCaption(true);
}

// Without sections per sheet both the member and the box go back to "Keine"; otherwise the entry
// shows the size, as in "Automatisch [24]". setCurrentIndex does not emit activated, so
// fld_SchnellwModusClick is not entered a second time.
void TRlyZielSIKartenLesenForm::UpdateAutoCaption(bool showCount)
{
    if (SectionsPerSheet == 0) {
        SchnellwModus = smKeine;
        ui->fld_SchnellwModus->setCurrentIndex(smKeine);
    } else {
        QString text = Translate(QStringLiteral("Automatisch"));
        if (showCount)
            text += QStringLiteral(" [") + QString::number(SectionsPerSheet) + QLatin1Char(']');
        ui->fld_SchnellwModus->setItemText(smAutomatisch, text);
    }
}

// Choosing "Warteschlange" keeps that mode; only "Automatisch" needs the
// sheet settings, and falls back to "Keine" without them.
void TRlyZielSIKartenLesenForm::fld_SchnellwModusClick()
{
    SchnellwModus = ui->fld_SchnellwModus->currentIndex();
    // Each choice of a mode brings the print dialog back for the next print; for automatic mode
    // AutoSettings turns it off again right below.
    ShowLabelDialog = true;
    if (SchnellwModus == smAutomatisch)
        AutoSettings();
    else
        ui->fld_SchnellwModus->setItemText(smAutomatisch, Translate(QStringLiteral("Automatisch")));
}

// ---- Commands -----------------------------------------------------------------------------------

void TRlyZielSIKartenLesenForm::miSIRestartClick()
{
    startSession();
}

// Port settings may change the port, so the caption is built anew and passed on to the main
// window. The session is started again in any case, whether or not something was changed in the
// dialog.
void TRlyZielSIKartenLesenForm::miCommCfgClick()
{
    if (SIDriver())
        SIDriver()->ConfigurePort();
    else if (m_emitDriver)
        m_emitDriver->ConfigurePort();
    SetCaption();
    if (MainFormUtil)
        MainFormUtil->RenameWindow(windowTitle(), this);
    startSession();
}

// The Emit settings may open the MTR window, which talks to the device over
// the reader's port: the port is closed while the dialog is open, and opened
// again afterwards (OK or "Abbrechen"), so that the window reads on.
void TRlyZielSIKartenLesenForm::miSICfgClick()
{
    // With an SI station the port stays as it is and only the data are read again after the
    // dialog.
    if (!m_emitDriver) {
        ProcessingDialog();
        RefreshData();
        return;
    }
    m_emitDriver->ClosePort();
    // The dialog runs an event loop of its own, in which this window may be deleted. After it,
    // members may be touched only while `self` is still set.
    const QPointer<TRlyZielSIKartenLesenForm> self(this);
    try {
        ProcessingDialog();
    } catch (...) {
        // The reader is opened again before the exception goes on to the caller, so a failed
        // dialog does not leave the window without its device.
        if (self)
            reopenEmitReader();
        throw;
    }
    if (!self)
        return;
    reopenEmitReader();
    RefreshData();
}

// The reader of the device type the settings name now, on its port again.
void TRlyZielSIKartenLesenForm::reopenEmitReader()
{
    if (!m_emitDriver)
        return;
    // A changed device type needs its baud rate set before the port is opened; startSession
    // therefore comes last.
    if (RlyAppCfg && RlyAppCfg->EmitReadDevice != m_emitDriver->DeviceType()) {
        m_emitDriver->SetDeviceType(RlyAppCfg->EmitReadDevice);
        m_emitDriver->SetBaudForDevice();
    }
    startSession();
}

void TRlyZielSIKartenLesenForm::miLogReportClick()
{
    if (!CanLeaveRecord())
        return;
    // Until the command ends DrvData only queues its cards. The object below clears the flag and
    // then runs the arrival on each way out: no file chosen, a file that is not valid, an
    // exception or a finished report. The flag must be cleared before that run.
    m_busy = true;
    struct EndCommand
    {
        TRlyZielSIKartenLesenForm *w;
        ~EndCommand()
        {
            w->m_busy = false;
            // The cards read meanwhile are handled now.
            runGuarded([this] { w->runArrival(); });
        }
    } end{this};
    // The chooser gets a copy, so a cancel keeps the file chosen before. InitView sets that back
    // to the window's own log at each opening.
    QString file = ChosenLogFile;
    if (!ChooseLogFile(file))
        return;
    ChosenLogFile = file;
    // 7 selects the branch of BuildReport that lists the log file alone.
    ReportNumber = 7;
    ReportTitle = Translate(QStringLiteral("Chip Log-Datei"));
    if (!CardFileValid(ChosenLogFile)) {
        ShowError(QStringLiteral("Die Log-Datei stammt aus einer aelteren Version."));
        return;
    }
    // The log is a file of this desk's: its report reads no table and is
    // shown whole also while another desk writes.
    ShowReportBriefly();
}

// Empties the window's own log, whichever file was last chosen for the report. The file is
// truncated to length 0 and not removed, so its path stays valid for the cards that follow.
void TRlyZielSIKartenLesenForm::miLogDeleteClick()
{
    if (!AskYesNo(QStringLiteral("Chip Log-Datei"), QStringLiteral("Die Chip Log-Datei wird geloescht.")))
        return;
    QFile f(ChipLogFile);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EUserError(FileWriteErrorText(ChipLogFile));
    f.close();
}

// ---- Log file report ----------------------------------------------------------------------------

void TRlyZielSIKartenLesenForm::BuildReport()
{
    if (ReportNumber == 7) {
        // the chip log alone: no table is read (none is locked for it)
        if (ReportMemDB.Active())
            ReportMemDB.Close();
        // Closed above if it was still open from an earlier report, so each log report starts by
        // opening it anew.
        ReportMemDB.Open();
        PunchColumns = ChildDBReport->CountLineFields(2, zfPunch);
        ReportLogFile();
        return;
    }
    // Reports with other numbers go through the base class and do read tables; 8 and 9 add a step
    // of their own after it.
    TChildForm::BuildReport();
    RptDB.Refresh();
    SITeilnDB.Refresh();
    PosReservDB.Refresh();
    if (ReportNumber == 8)
        EnterLogFileCards();
    if (ReportNumber == 9)
        RestoreBatchRows();
}

// The cards of the chosen chip log, one row each with its punches as code
// and time rows below. A layout without punch columns lists the cards
// without punch rows and says so once.
void TRlyZielSIKartenLesenForm::ReportLogFile()
{
    TReportGrid &grid = *ChildDBReport;
    grid.AddBlankRow();
    grid.AddTitleRow(Translate(QStringLiteral("Datei")) + QStringLiteral(": ") + ChosenLogFile);
    grid.AddBlankRow();
    if (PunchColumns <= 0)
        grid.AddRow(Translate(QStringLiteral("Das Layout hat keine Spalten fuer Stempel: die Stempel werden nicht "
                                             "gelistet.")));
    const TProtocolSettings s = protocolSettings();
    const double zeroDate = RlyWKCfg ? RlyWKCfg->ZTDate : 0;
    TCardFile file;
    file.File.setFileName(ChosenLogFile);
    if (!file.File.open(QIODevice::ReadOnly))
        throw EUserError(Translate(QStringLiteral("Datei konnte nicht geoeffnet werden:")) + QLatin1Char(' ')
                         + ChosenLogFile);
    const qint64 n = file.RecordCount();
    for (qint64 i = 0; i < n; ++i) {
        // A new object for each record, so no value carries over from the card before. It gets the
        // settings the window shows times with, and its record number counts from 0.
        TTxtSITeilnSatz card(-1, std::uint8_t(s.TimeFormat), zeroDate, s.ZeroTime, s.Absolute);
        card.Options = s.Options;
        card.RecNo = std::int32_t(i);
        card.ReadRecord(file);
        // Records that come back with chip number -5 are left out of the list.
        if (card.SIKartenNr == -5)
            continue;
        card.SetStartFinish(NoTime, NoTime);
        fillLogReportCard(card, PunchColumns > 0);
    }
}

void TRlyZielSIKartenLesenForm::fillLogReportCard(TTxtSITeilnSatz &card, bool punchRows)
{
    TReportGrid &grid = *ChildDBReport;
    const int punches = card.Punches.Count();
    // Keeps the card together on a page: two rows for each started group of columns and one for
    // the head. 23 punches in 10 columns give (22 / 10 + 1) * 2 + 1 = 7. The value is passed as a
    // byte, hence the limit of 255.
    if (punchRows)
        grid.AddKeepTogether(std::uint8_t(std::min(255, ((punches - 1) / PunchColumns + 1) * 2 + 1)));
    QString row;
    grid.NewLineRow(1, row);
    if (card.SILesezeit > 0)
        grid.SetLineCell(1, row, DaysToDateTime(card.SILesezeit).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")),
                         zfReadTime, 0);
    // Negative numbers stand for a value that is absent and leave the cell empty; 0 is shown.
    const auto number = [](int v) { return v >= 0 ? QString::number(v) : QString(); };
    grid.SetLineCell(1, row, number(card.SIKartenNr), zfChip, 0);
    grid.SetLineCell(1, row, number(card.CardStartNo), zfStartNr, 0);
    grid.SetLineCell(1, row, number(card.LogByte), zfLeg, 0);
    grid.SetLineCell(1, row, ZeitText(card.CheckRec.Time), zfCheck, 0);
    grid.SetLineCell(1, row, ZeitText(card.FinishRec.Time), zfFinishPunch, 0);
    grid.SetLineCell(1, row, ZeitText(card.StartRec.Time), zfStartPunch, 0);
    grid.AddLineRow(1, row);
    if (punchRows) {
        int p = 0;
        // At most five pairs of rows are written, so 10 columns show punches 1 to 50.
        for (int pair = 0; pair < 5 && p < punches; ++pair) {
            QString codes, times;
            grid.NewLineRow(2, codes);
            grid.NewLineRow(2, times);
            int k = 1;
            // `p` is the first punch of the pair and `k` the column, counted from 1. With 23
            // punches and 10 columns the pairs begin at 0, 10 and 20; the last one stops at k = 4,
            // so `p` becomes 23 and the outer loop ends.
            for (; k <= PunchColumns && p + k - 1 < punches; ++k) {
                const int i = p + k - 1;
                grid.SetLineCell(2, codes, QString::number(i + 1) + QLatin1Char('(') + card.PunchCodeText(i) + QLatin1Char(')'),
                                 zfPunch, k);
                grid.SetLineCell(2, times, card.PunchTimeText(i), zfPunch, k);
            }
            p += k - 1;
            grid.AddLineRow(2, codes);
            grid.AddLineRow(2, times);
        }
    }
    grid.AddBlankRow();
}

// ---- Closing ------------------------------------------------------------------------------------

void TRlyZielSIKartenLesenForm::closeEvent(QCloseEvent *event)
{
    // Cards that wait for another desk's lock are tried once more; the desk
    // closes on them only when it says so.
    if (!IsReportMode() && m_arrival && m_arrival->Waiting() > 0 && !m_busy) {
        runGuarded([this] { runArrival(); });
        // Cards kept in the chip log are stored when "Chips lesen" opens
        // again on this computer; any other is lost.
        const QString question =
            m_arrival && m_arrival->WaitingNotKept() > 0
                ? QStringLiteral("Es warten noch Chips auf die Datenbank. Sie werden nicht gespeichert.\\\\n"
                                 "Trotzdem schliessen?")
                : QStringLiteral("Es warten noch Chips auf die Datenbank. Sie sind in der Chip-Protokolldatei "
                                 "gesichert und werden gespeichert, sobald \"Chips lesen\" wieder geoeffnet "
                                 "wird.\\\\nTrotzdem schliessen?");
        // Asked anew after the run above, which may have stored the remaining cards; then no
        // question appears. "No" is the default answer, and it keeps the window open with its
        // cards still waiting.
        if (m_arrival && m_arrival->Waiting() > 0 && !AskYesNoDefaultNo(QStringLiteral("Chips lesen"), question)) {
            event->ignore();
            return;
        }
    }
    // m_closeAsked keeps the question from coming twice for one close. It is taken back wherever
    // the window stays open after it, so the next attempt asks again.
    if (!IsReportMode() && !Schnellw.IsEmpty() && !m_closeAsked) {
        m_closeAsked = true;
        if (AskYesNo(QStringLiteral("Chips lesen"), QStringLiteral("Es sind noch Schnellwertungs-Abschnitte zu drucken.\\\\nJetzt drucken?"))) {
            runGuarded([this] { PrintSchnellw(); });
            // Printing was wanted but did not happen (the print dialog
            // cancelled, a layout that cannot be loaded, a print that did not
            // go through): the sections are not dropped behind the user's
            // back; the window stays open with its queue, and the next close
            // asks again.
            if (!Schnellw.IsEmpty()) {
                m_closeAsked = false;
                event->ignore();
                return;
            }
        }
    }
    TChildForm::closeEvent(event);
    // The base class can refuse the close. The reader is released only after it has accepted, so a
    // window that stays open goes on reading.
    if (!event->isAccepted()) {
        m_closeAsked = false;
        return;
    }
    // The port is given back now, not when the closed window is deleted
    // later: "Chips lesen" opened again right away finds it free.
    releaseReader();
}

// Closes the port and deletes the driver for whichever chip system is in use. The destructor does
// its own cleanup later and then finds both pointers empty.
void TRlyZielSIKartenLesenForm::releaseReader()
{
    if (SIDriver())
        SIDriver()->ClosePort();
    m_siDriver.reset();
    if (m_emitDriver) {
        m_emitDriver->ClosePort();
        delete m_emitDriver.data();
    }
}

} // namespace rdesk
