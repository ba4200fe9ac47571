/*
 * Takes finish times typed by hand and logs each one in a rolling report. Enter leads from the
 * start number to the leg and on to the time; there, or in the status box, it calls EnterFinish,
 * which checks the entry, writes it, logs it and offers it to the quick results queue Schnellw.
 * showStoredLeg fills time and status from the database, and m_timeEdited, m_shownFinishText and
 * m_statusPicked tell those shown values from the user's own. InitView loads the display settings
 * that CloseTables saves.
 */
#include "finish/manual/RlyZielEingabe.h"

#include "frame/NamedAction.h"
#include "finish/readout/QuickResultsLayout.h"
#include "finish/readout/CardProtocol.h"
#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"
#include "data/WKCfg.h"
#include "frame/ModalDialog.h"
#include "frame/PmComp.h"
#include "frame/PmDBFields.h"
#include "frame/mainAllg.h"
#include "platform/Errors.h"
#include "platform/MessageService.h"
#include "platform/db/DbError.h"
#include "report/PmLabelPrintDlg.h"
#include "report/PmLabels.h"
#include "report/RptGrids.h"
#include "report/RptPreview.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace rdesk {

namespace {

// The label is created without a parent; it gets one when its layout becomes part of the window.
QLabel *buddyLabel(const QString &text, QWidget *buddy, const char *name)
{
    auto *l = new QLabel(text);
    l->setObjectName(QLatin1String(name));
    l->setBuddy(buddy);
    return l;
}

// A message made of a translated text and a number: shown as it is.
void showComposedError(const QString &text)
{
    MessageRequest r;
    r.caption = Translate(QStringLiteral("Fehler"));
    r.text = text;
    r.type = MsgType::Warning;
    MessageService::instance().show(r);
}

} // namespace

TRlyZielEingabeForm::TRlyZielEingabeForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TChildForm(owner, mainFormUtil)
{
    setWindowTitle(QStringLiteral("Zielzeiten eingeben"));
    HelpContext = HelpTopic;
    buildForm();

    // Records are not edited through the general commands here: an entry is written only by
    // EnterFinish, so the insert, post and browse actions are hidden.
    for (QAction *a : {miInsert, miDelete, miPost, miCancel, miSuchen, miReport, miFirst, miPrior, miNext, miLAst})
        a->setVisible(false);
    for (QToolButton *b : {tbReport, tbInsert, tbDelete, tbPost, tbCancel, tbSuchen})
        b->hide();
    if (fld_indexname)
        fld_indexname->hide();
    // miPost also loses its keys, so that no shortcut can start a post beside the Enter handling
    // in eventFilter.
    miPost->setShortcuts({});

    miZielSchnellwertung = NewNamedAction(this, QStringLiteral("Sc&hnellwertung"), "miZielSchnellwertung",
                                     QStringLiteral("Schnellwertungs-Abschnitte drucken"));
    miLogDrucken = NewNamedAction(this, QStringLiteral("&Drucken"), "miLogDrucken", QStringLiteral("Das Log-Fenster ausdrucken"));
    miLogPublizieren = NewNamedAction(this, QStringLiteral("&Publizieren"), "miLogPublizieren",
                                 QStringLiteral("Das Log-Fenster publizieren (html, txt)"));
    miLogLayout = NewNamedAction(this, QStringLiteral("&Layout"), "miLogLayout",
                            QStringLiteral("Layout des Log-Fensters anpassen"));
    miBearbeiten->addSeparator();
    miBearbeiten->addAction(miZielSchnellwertung);
    miLogFenster = miBearbeiten->addMenu(QStringLiteral("Log-&Fenster"));
    miLogFenster->setObjectName(QStringLiteral("miLogFenster"));
    miLogFenster->addActions({miLogDrucken, miLogPublizieren, miLogLayout});
    tbZielSchnellwertung = AddWorkToolButton(miZielSchnellwertung, QStringLiteral("tbZielSchnellwertung"), 2);
    AddWorkToolButton(miLogDrucken, QStringLiteral("tbLogReport"), 3);
    AddWorkToolButton(miLogPublizieren, QStringLiteral("tbPublishLog"), 4);
    AddWorkToolButton(miLogLayout, QStringLiteral("tbLogLayout"), 5);

    connect(miZielSchnellwertung, &QAction::triggered, this, [this] {
        runGuarded([this] {
            // Printing can change the queue, so the actions and the count on the tool button are
            // brought up to date afterwards.
            Schnellw.Print(*this);
            UpdateActions();
        });
    });
    connect(miLogDrucken, &QAction::triggered, this, [this] { runGuarded([this] { miDruckerReportClick(); }); });
    connect(miLogPublizieren, &QAction::triggered, this, [this] { runGuarded([this] { miPublishReportClick(); }); });
    connect(miLogLayout, &QAction::triggered, this, [this] { runGuarded([this] { miReportLayoutClick(); }); });

    Schnellw.ChooseAutoLayout = [this](QString &file) { return ChooseAutoLabelLayout(this, file); };
    // The time format, name layout and event name are read when a section is filled, not when it
    // was queued, so a section prints with the settings chosen at that moment.
    Schnellw.FillSection = [this](ILabelJob &job, int teamId, int leg) {
        FillZielEingabeSection(job, RptDB, TeilnStDB, KatDB, ClubDB, teamId, leg, ProtocolSettings(), EventName);
    };
}

TRlyZielEingabeForm::~TRlyZielEingabeForm() = default;

void TRlyZielEingabeForm::buildForm()
{
    auto *main = new QVBoxLayout(WorkContent);
    main->setContentsMargins(2, 2, 2, 2);

    auto *top = new QHBoxLayout;
    fld_RptzeitFormat = new TPmWKZeitTypCombo;
    fld_RptzeitFormat->setObjectName(QStringLiteral("fld_RptzeitFormat"));
    fld_StartZeitAbs = new TPmWKZeitAbsCombo;
    fld_StartZeitAbs->setObjectName(QStringLiteral("fld_StartZeitAbs"));
    fld_NameLayout = new TPmNameLayoutCombo;
    fld_NameLayout->setObjectName(QStringLiteral("fld_NameLayout"));
    fld_SchnellwModus = new QComboBox;
    fld_SchnellwModus->setObjectName(QStringLiteral("fld_SchnellwModus"));
    fld_SchnellwModus->setToolTip(QStringLiteral("Druckmodus fuer Schnellwertung"));
    fld_SchnellwModus->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    fld_LogZoomFaktor = new QSpinBox;
    fld_LogZoomFaktor->setObjectName(QStringLiteral("fld_LogZoomFaktor"));
    fld_LogZoomFaktor->setRange(0, 150);
    // The start value is set before the zoom handler is connected below, so it triggers no layout
    // of the grid, which does not exist yet.
    fld_LogZoomFaktor->setValue(100);
    fld_LogZoomFaktor->setToolTip(QStringLiteral("Zoom in %"));
    top->addWidget(buddyLabel(QStringLiteral("&Zeitformat"), fld_RptzeitFormat, "lbl_RptzeitFormat"));
    top->addWidget(fld_RptzeitFormat);
    top->addWidget(fld_StartZeitAbs);
    top->addWidget(buddyLabel(QStringLiteral("Na&men"), fld_NameLayout, "lbl_NameLayout"));
    top->addWidget(fld_NameLayout);
    top->addWidget(buddyLabel(QStringLiteral("S&chnellwertung"), fld_SchnellwModus, "lbl_SchnellwModus"));
    top->addWidget(fld_SchnellwModus);
    top->addStretch();
    top->addWidget(fld_LogZoomFaktor);
    main->addLayout(top);

    ReportGrid = new TReportGrid(this);
    ReportGridView = new TReportPreview(ReportGrid, WorkContent);
    ReportGridView->setObjectName(QStringLiteral("ReportGrid"));
    // The view stays hidden until LoadLogLayout has loaded a layout. CloseTables saves the layout
    // only while the view is visible, so one that was never loaded does not overwrite the stored
    // one.
    ReportGridView->hide();
    main->addWidget(ReportGridView, 1);

    auto *bottom = new QFrame;
    bottom->setObjectName(QStringLiteral("pnl_Eingabe"));
    auto *row = new QHBoxLayout(bottom);
    QFont bold = bottom->font();
    bold.setBold(true);
    bold.setPixelSize(16);
    bottom->setFont(bold);
    fld_StartNr = new TPmIntegerEdit;
    fld_StartNr->setObjectName(QStringLiteral("fld_StartNr"));
    // Five characters allow start numbers up to 99999, and the two of the leg field allow legs up
    // to 99.
    fld_StartNr->SetMaxInputLength(5);
    fld_LNr = new TPmIntegerEdit;
    fld_LNr->setObjectName(QStringLiteral("fld_LNr"));
    fld_LNr->SetMaxInputLength(2);
    fld_Ziel = new TPmWKZeitEdit;
    fld_Ziel->setObjectName(QStringLiteral("fld_Ziel"));
    fld_NCKen = new QComboBox;
    fld_NCKen->setObjectName(QStringLiteral("fld_NCKen"));
    row->addWidget(buddyLabel(QStringLiteral("Startn&ummer"), fld_StartNr, "lbl_StartNr"));
    row->addWidget(fld_StartNr);
    row->addWidget(buddyLabel(QStringLiteral("S&trecke"), fld_LNr, "lbl_LNr"));
    row->addWidget(fld_LNr);
    row->addWidget(buddyLabel(QStringLiteral("Zie&lzeit"), fld_Ziel, "lbl_Ziel"));
    row->addWidget(fld_Ziel);
    row->addWidget(buddyLabel(QStringLiteral("&Wertung"), fld_NCKen, "lbl_NCKen"));
    row->addWidget(fld_NCKen);
    row->addStretch();
    main->addWidget(bottom);

    // The filter sees Enter before the fields do, which lets eventFilter use it to step through
    // the entry.
    for (QWidget *w : std::initializer_list<QWidget *>{fld_StartNr, fld_LNr, fld_Ziel, fld_NCKen})
        w->installEventFilter(this);
    // textEdited reports typing only. Values set by showFinish therefore do not mark the form as
    // modified.
    for (QLineEdit *e : {static_cast<QLineEdit *>(fld_StartNr), static_cast<QLineEdit *>(fld_LNr),
                         static_cast<QLineEdit *>(fld_Ziel)})
        connect(e, &QLineEdit::textEdited, this, [this] { fieldChanged(); });
    connect(fld_Ziel, &QLineEdit::textEdited, this, [this] { m_timeEdited = true; });
    // This signal also comes when the program changes the index, so m_showingStatus keeps a status
    // shown by showStatus from counting as the user's choice.
    connect(fld_NCKen, &QComboBox::currentIndexChanged, this, [this] {
        if (m_showingStatus)
            return;
        m_statusPicked = true;
        fieldChanged();
    });
    // A new start number or leg is a new entry: its leg's status and
    // finish are shown.
    for (QLineEdit *e : {static_cast<QLineEdit *>(fld_StartNr), static_cast<QLineEdit *>(fld_LNr)})
        connect(e, &QLineEdit::textEdited, this, [this] { runGuarded([this] { showStoredLeg(false); }); });
    // activated comes only from the user's choice, so the presets made in InitView do not run
    // these handlers.
    connect(fld_SchnellwModus, &QComboBox::activated, this, [this] {
        runGuarded([this] {
            Schnellw.ModeChosen(*this, *fld_SchnellwModus);
            UpdateActions();
        });
    });
    connect(fld_StartZeitAbs, &QComboBox::activated, this, [this] { runGuarded([this] { applyTimeFormat(); }); });
    connect(fld_RptzeitFormat, &QComboBox::activated, this, [this] { runGuarded([this] { applyTimeFormat(); }); });
    connect(fld_LogZoomFaktor, &QSpinBox::valueChanged, this, [this](int value) {
        if (Creating || !ReportGrid)
            return;
        ReportGrid->Zoom = value;
        // The layout has to be computed with the new zoom before the rows are rebuilt from it.
        ReportGrid->CalcLayout();
        ReportGrid->RebuildRows();
    });
}

// ---- Tables ---------------------------------------------------------------------------------------

void TRlyZielEingabeForm::AttachTables()
{
    TChildForm::AttachTables();
    // Two table objects stand on "Teiln": ChildDB serves the check and the writing of an entry,
    // RptDB the lookup of the stored leg and the quick results sections. Refreshing or moving one
    // leaves the position of the other alone.
    const std::pair<db::Table *, const char *> tables[] = {
        {&ChildDB, "Teiln"}, {&RptDB, "Teiln"}, {&KatDB, "Kat"}, {&ClubDB, "Club"}, {&TeilnStDB, "TeilnSt"}};
    for (const auto &[table, name] : tables) {
        UrWKDaten->AttachTable(*table);
        table->SetTableName(QLatin1String(name));
    }
}

void TRlyZielEingabeForm::OpenTables()
{
    TChildForm::OpenTables();
    for (db::Table *t : {&TeilnStDB, &ClubDB, &KatDB, &ChildDB, &RptDB})
        OpenTable(*t);
}

void TRlyZielEingabeForm::CloseTables()
{
    // The layout is saved while the grid is still on screen, before any table is closed.
    if (ReportGrid && ReportGridView && ReportGridView->isVisible())
        ReportGrid->SaveLayout();
    // InitView reads these four values back when the window is opened again.
    if (RlyAppCfg) {
        RlyAppCfg->SheetMode = std::uint8_t(Schnellw.Modus);
        RlyAppCfg->StZAbs = fld_StartZeitAbs->ZeitAbsolut();
        RlyAppCfg->RptZFormat = TWKZeitTyp(fld_RptzeitFormat->WKZeitTyp());
        RlyAppCfg->NameLayout = fld_NameLayout->NameLayout();
    }
    // Typed but unwritten input is dropped here; only EnterFinish writes a finish.
    SetModified(false);
    for (db::Table *t : {&ChildDB, &KatDB, &RptDB, &ClubDB, &TeilnStDB})
        CloseTable(*t);
    // Sections not yet printed are lost at this point, which is why closeEvent offers to print
    // them first.
    Schnellw.List.Clear();
    TChildForm::CloseTables();
}

// ---- Opening ----------------------------------------------------------------------------------------

void TRlyZielEingabeForm::InitView()
{
    TChildForm::InitView();
    WorkReportGrid = ReportGrid;
    ActiveReportGrid = ReportGrid;
    EventName = RlyWKCfg ? RlyWKCfg->Name : QString();
    LabelTitle = Translate(QStringLiteral("Schnellwertungsabschnitte"));
    LoadLogLayout();
    Schnellw.List.Clear();

    // The controls get their stored values first, because applyTimeFormat reads the format and the
    // absolute flag from them.
    fld_RptzeitFormat->SetWKZeitTyp(RlyAppCfg->RptZFormat);
    fld_StartZeitAbs->SetZeitAbsolut(RlyAppCfg->StZAbs);
    fld_NameLayout->SetNameLayout(RlyAppCfg->NameLayout);
    applyTimeFormat();
    // The stored mode is a plain number and is forced into 0 to 2 before the list of modes is
    // filled; a stored 7 becomes 2.
    Schnellw.Modus = std::clamp(int(RlyAppCfg->SheetMode), 0, 2);
    Schnellw.FillModes(*fld_SchnellwModus);
    {
        // Clearing and filling the box changes its current index, which would otherwise be taken
        // for a status picked by the user.
        const QSignalBlocker filling(fld_NCKen);
        fld_NCKen->clear();
        for (const char *item : ZielStatusItems)
            fld_NCKen->addItem(Translate(QLatin1String(item)));
    }
    // Must follow the filling, since showStatus limits the index by the number of items.
    showStatus(0);
    Schnellw.ShowLabelDialog = true;
    SetModified(false);
    SetStatusPanel1(Translate(QStringLiteral("Benutzen Sie den num. Tastenblock und <Enter>")));
    SetCaption();
    if (Schnellw.Modus == smAutomatisch)
        Schnellw.AutoSettings(*this, *fld_SchnellwModus);
    UpdateActions();
}

void TRlyZielEingabeForm::LoadLogLayout()
{
    LoadRollingLogLayout(*ReportGrid, HelpContext);
    fld_LogZoomFaktor->setValue(ReportGrid->Zoom);
    ReportGridView->show();
}

void TRlyZielEingabeForm::applyTimeFormat()
{
    // Absolute times need a clock format, so the format box is corrected before its value is
    // passed on to the time edit. In the other order the edit would keep the format chosen
    // earlier.
    if (fld_StartZeitAbs->ZeitAbsolut())
        fld_RptzeitFormat->ForceClockFormat();
    fld_Ziel->SetWKZeitTyp(fld_RptzeitFormat->WKZeitTyp());
    // The text shown may change with these settings although the time does not. The shown text is
    // therefore taken again below; otherwise EnterFinish would see a difference and treat the
    // stored finish as typed.
    fld_Ziel->SetAbsoluteTime(fld_StartZeitAbs->ZeitAbsolut());
    fld_Ziel->SetZeroTime(RlyWKCfg ? RlyWKCfg->ZT : 0);
    // The leg's finish shown again in the new format is still the one shown.
    if (!m_timeEdited)
        m_shownFinishText = fld_Ziel->text();
}

// Built from the controls at each call, so every log line and section follows the current choice.
// Without a configuration the zero time is 0.
TProtocolSettings TRlyZielEingabeForm::ProtocolSettings() const
{
    TProtocolSettings s;
    s.TimeFormat = fld_RptzeitFormat->WKZeitTyp();
    s.Absolute = fld_StartZeitAbs->ZeitAbsolut();
    s.ZeroTime = RlyWKCfg ? RlyWKCfg->ZT : 0;
    s.NameLayout = fld_NameLayout->NameLayout();
    return s;
}

QString TRlyZielEingabeForm::ZeitText(WKZeit t) const
{
    return ZielZeitText(ProtocolSettings(), t);
}

// ---- Actions --------------------------------------------------------------------------------------

void TRlyZielEingabeForm::UpdateActions()
{
    TChildForm::UpdateActions();
    // UpdateActions can run before the constructor has created this action; the steps below need
    // it.
    if (!miZielSchnellwertung)
        return;
    // The report actions are switched on after the base class has set its states, so the log can
    // be printed whatever the record state is.
    for (QAction *a : {miReport, miDruckerReport, miReportEnde})
        a->setEnabled(true);
    miZielSchnellwertung->setEnabled(isVisible() && Schnellw.List.Count() > 0);
    if (tbZielSchnellwertung)
        tbZielSchnellwertung->setText(QString::number(Schnellw.List.Count()));
}

void TRlyZielEingabeForm::ConfigureReportGrid()
{
    ChildDBReport->UseLine(1);
}

void TRlyZielEingabeForm::FocusFirstField()
{
    // The number stays in the field but is selected, so the next one can be typed straight over
    // it.
    fld_StartNr->setFocus();
    fld_StartNr->selectAll();
}

void TRlyZielEingabeForm::CancelRecord()
{
    // Only the modified mark is dropped; the fields keep their texts.
    SetModified(false);
}

// Shows the stored status and finish of the leg named by the two number fields. It runs on each
// edit of these fields without a refresh, and with one when Enter leaves the leg field. Both show
// methods clear the marks of user input, so a time typed before the number or leg was changed is
// replaced and no longer counts as typed.
void TRlyZielEingabeForm::showStoredLeg(bool reread)
{
    if (Creating || !RptDB.Active())
        return;
    try {
        // The refresh is left out while typing, so a five-digit number does not cause five rereads
        // of the table.
        if (reread)
            RptDB.Refresh();
        const TStoredLeg stored = StoredLeg(RptDB, fld_StartNr->text(), fld_LNr->text());
        showStatus(stored.Status);
        showFinish(stored.Finish);
    } catch (const db::EDatabaseError &) {
        // Another desk holds the event: the fields keep what they show. The
        // entry reads the leg again when it writes (its stored status and
        // finish, unless the user picks or types others) and says so if it
        // still cannot.
        logDiscardedError("showing the status of a leg");
    }
}

void TRlyZielEingabeForm::showFinish(WKZeit finish)
{
    fld_Ziel->SetValue(finish);
    // The text is read back after the value was set, because EnterFinish compares what the edit
    // shows in its current format, not the time value.
    m_shownFinishText = fld_Ziel->text();
    m_timeEdited = false;
}

void TRlyZielEingabeForm::showStatus(int status)
{
    m_showingStatus = true;
    // The limit needs at least one item in the box; with none, the upper bound would be -1 and lie
    // below the lower one. A stored status beyond the last item shows the last one.
    fld_NCKen->setCurrentIndex(std::clamp(status, 0, fld_NCKen->count() - 1));
    m_showingStatus = false;
    // From here on the status counts as the stored one until the user picks another, even if the
    // entry before had a picked one.
    m_statusPicked = false;
}

void TRlyZielEingabeForm::fieldChanged()
{
    // Changes during the setup of the window are not input and must not mark it as modified.
    if (Creating)
        return;
    SetModified(true);
    UpdateActions();
}

bool TRlyZielEingabeForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return TChildForm::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    // Key_Return is the main keyboard's key and Key_Enter the one on the number pad; both drive
    // the entry.
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return TChildForm::eventFilter(watched, event);
    // Enter is consumed even when the focus cannot move, so it never reaches the edit or a default
    // action of the window.
    if (watched == fld_StartNr) {
        if (MoveFocusTo(fld_LNr))
            fld_LNr->selectAll();
        return true;
    }
    if (watched == fld_LNr) {
        // The status as the leg has it now (another desk may have written it).
        runGuarded([this] { showStoredLeg(true); });
        // The stored time is selected after it was loaded: another Enter keeps it, and typing
        // replaces it.
        if (MoveFocusTo(fld_Ziel))
            fld_Ziel->selectAll();
        return true;
    }
    if (watched == fld_Ziel || watched == fld_NCKen) {
        // Enter is used up here whether or not the entry is accepted; after a refusal EnterFinish
        // has already placed the focus.
        runGuarded([this] { EnterFinish(); });
        return true;
    }
    return TChildForm::eventFilter(watched, event);
}

// ---- Entering a finish ------------------------------------------------------------------------------

bool TRlyZielEingabeForm::EnterFinish()
{
    // The time edit checks its text in its format; it has shown its message.
    if (!fld_Ziel->CheckValue()) {
        fld_Ziel->setFocus();
        return false;
    }
    // Start number and leg are handed over as typed; CheckZielEingabe judges them and names the
    // field at fault.
    TZielEingabeInput in;
    in.StartNr = fld_StartNr->text();
    in.Leg = fld_LNr->text();
    in.Time = fld_Ziel->Value();
    // A time nobody typed for this leg is never written: left as it shows
    // the leg's own finish, the entry keeps the finish the leg has.
    in.TimeTyped = m_timeEdited || fld_Ziel->text() != m_shownFinishText;
    // Without a choice by the user, the mark for "keep" is sent instead of the index shown, so a
    // status written by another desk in the meantime is not overwritten by an outdated display. An
    // empty selection, index -1, counts as 0.
    in.Status = m_statusPicked ? std::max(0, fld_NCKen->currentIndex()) : ZielStatusKept;
    const TZielEingabeTables tables{ChildDB, TeilnStDB, KatDB, ClubDB};
    // The next entry sees what other desks wrote meanwhile.
    ChildDB.Refresh();
    // The check can ask through this callback whether an existing valid finish may be deleted, so
    // the question comes before anything is written.
    TZielEingabeResult r = CheckZielEingabe(tables, in, [this] {
        return AskYesNo(windowTitle(), QStringLiteral("Dieser Laeufer hat bereits eine gueltige Zielzeit.\\\\nSoll sie geloescht werden?"));
    });
    if (!r.Ok) {
        // A refusal without a message ends the entry quietly: no beep, no change of focus, and the
        // input stays for another try.
        if (r.Message.isEmpty())
            return false;
        // The leg field is the fallback for every field value other than start number and finish.
        QWidget *focus = r.Field == TZielFeld::StartNr ? static_cast<QWidget *>(fld_StartNr)
                         : r.Field == TZielFeld::Ziel  ? static_cast<QWidget *>(fld_Ziel)
                                                       : static_cast<QWidget *>(fld_LNr);
        focus->setFocus();
        QApplication::beep();
        if (r.DatabaseError)
            ShowDbError(QStringLiteral("Datenbank inkonsistent"), r.DatabaseFile);
        else
            showComposedError(r.Message);
        return false;
    }
    // A failed write is shown by the guard of the command; nothing is logged.
    WriteZielEingabe(tables, in, r);
    // The table is read again after the write and set to the team just entered, so that LogEntry
    // and the display work with the new data.
    ChildDB.Refresh();
    ChildDB.Locate(QStringLiteral("IdNr"), r.TeamId);
    // The leg's status and finish as written; the next entry starts from
    // its own leg's.
    showStatus(r.Status);
    // This also clears the marks of user input. Pressing Enter again for the same leg therefore
    // sends no typed time and keeps the finish.
    showFinish(r.Ziel);
    SetModified(false);
    UpdateActions();
    // The log comes after the write, so a line in the report stands for a stored entry.
    LogEntry(r);
    FocusFirstField();
    return true;
}

void TRlyZielEingabeForm::LogEntry(const TZielEingabeResult &r)
{
    // Sets the leg table to the record of this team and leg before the log text is built from the
    // tables.
    TeilnStDB.Locate(QStringLiteral("StIdNr;LNr"), QVariantList{r.TeamId, r.Leg});
    const TZielEingabeLog log = BuildZielEingabeLog(*ReportGrid, TZielEingabeTables{ChildDB, TeilnStDB, KatDB, ClubDB}, r,
                                                    ProtocolSettings());
    ReportGrid->AddLogLine(log.Line, true);
    // The second line appears only when the result has an older state to show; the notices follow
    // as plain rows.
    if (!log.OldLine.isEmpty())
        ReportGrid->AddLogLine(log.OldLine, true);
    for (const QString &n : log.Notices)
        ReportGrid->AddRow(n, true);
    if (log.Beep)
        QApplication::beep();
    // Add decides from the team, the leg and the rejudged mark whether the queue takes the
    // section; the count on the button is renewed only if it reports so.
    if (Schnellw.Add(*this, r.TeamId, r.Leg, r.Rejudged))
        UpdateActions();
}

void TRlyZielEingabeForm::FillLabels()
{
    // The labels of the quick results are filled by the queue's print.
}

// ---- Closing ------------------------------------------------------------------------------------------

void TRlyZielEingabeForm::closeEvent(QCloseEvent *event)
{
    // m_closeAsked limits the question to once per attempt to close, even if this event arrives
    // again. In report mode it is not asked.
    if (!IsReportMode() && !Schnellw.List.IsEmpty() && !m_closeAsked) {
        m_closeAsked = true;
        // An error while printing is caught by runGuarded and does not stop the closing. After a
        // "no" the queue is dropped when the tables are closed.
        if (AskYesNo(windowTitle(), QStringLiteral("Es sind noch Schnellwertungs-Abschnitte zu drucken.\\\\nJetzt drucken?")))
            runGuarded([this] { Schnellw.Print(*this); });
    }
    TChildForm::closeEvent(event);
    // If the base class keeps the window open, the next attempt to close asks again, since more
    // sections may have been queued by then.
    if (!event->isAccepted())
        m_closeAsked = false;
}

} // namespace rdesk
