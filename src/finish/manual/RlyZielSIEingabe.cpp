/*
 * Runs a window that lists the read cards in an in-memory table and lets the desk type a finish
 * time into the current row. OpenTables binds the grid to SIZielDB, InitView restores the stored
 * settings and RefreshList fills the rows from the event's tables. An edit in the list raises the
 * modified mark through listChanged; PostRecord then writes the row to the team table, queues the
 * leg in Schnellw and moves on. m_building silences the change handler and two cell texts while
 * rows are appended. The tables must be open before InitView, and CloseTables stores the settings
 * and empties the queue.
 */
#include "finish/manual/RlyZielSIEingabe.h"

#include "finish/readout/CardProtocol.h"
#include "finish/readout/QuickResultsLayout.h"
#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"
#include "data/WKCfg.h"
#include "frame/ModalDialog.h"
#include "frame/PmComp.h"
#include "frame/PmDBFields.h"
#include "frame/PmDBGrid.h"
#include "frame/mainAllg.h"
#include "platform/DateFormat.h"
#include "platform/Errors.h"
#include "platform/MessageService.h"
#include "platform/db/DbError.h"
#include "report/PmLabelPrintDlg.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressDialog>
#include <QToolButton>
#include <QVBoxLayout>

namespace rdesk {

namespace {

// The ampersand in the text becomes a keyboard shortcut only because the label has a buddy: Alt
// with the marked letter moves the focus to that widget. The label is made without a parent; the
// layout it is added to gives it one.
QLabel *buddyLabel(const QString &text, QWidget *buddy, const char *name)
{
    auto *l = new QLabel(text);
    l->setObjectName(QLatin1String(name));
    l->setBuddy(buddy);
    return l;
}

} // namespace

// The list's fields are defined first, then the widgets are built. The queue gets its two
// callbacks here because InitView may already call AutoSettings, which uses ChooseAutoLayout. No
// table is open yet, so nothing here may read data.
TRlyZielSIEingabeForm::TRlyZielSIEingabeForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TChildForm(owner, mainFormUtil)
{
    setWindowTitle(QStringLiteral("Zielzeiten (Stempel-Reihenfolge)"));
    HelpContext = HelpTopic;
    DefineZielSIList(SIZielDB);
    buildForm();

    for (QAction *a : {miInsert, miDelete, miSuchen, miReport, miFirst, miPrior, miNext, miLAst})
        a->setVisible(false);
    for (QToolButton *b : {tbReport, tbInsert, tbDelete, tbSuchen})
        b->hide();
    if (fld_indexname)
        fld_indexname->hide();
    miPost->setToolTip(QStringLiteral("Eingabe pruefen und speichern"));
    miCancel->setToolTip(QStringLiteral("Alten Inhalt wiederherstellen"));
    miRefresh->setToolTip(QStringLiteral("Tabelle aktualisieren"));

    miZielSchnellwertung = new QAction(QStringLiteral("Sc&hnellwertung"), this);
    miZielSchnellwertung->setObjectName(QStringLiteral("miZielSchnellwertung"));
    miZielSchnellwertung->setToolTip(QStringLiteral("Schnellwertungs-Abschnitte drucken"));
    miBearbeiten->addSeparator();
    miBearbeiten->addAction(miZielSchnellwertung);
    tbZielSchnellwertung = AddWorkToolButton(miZielSchnellwertung, QStringLiteral("tbZielSchnellwertung"), 2);
    connect(miZielSchnellwertung, &QAction::triggered, this, [this] {
        runGuarded([this] {
            Schnellw.Print(*this);
            UpdateActions();
        });
    });
    Schnellw.ChooseAutoLayout = [this](QString &file) { return ChooseAutoLabelLayout(this, file); };
    // Runs when a label is printed, not when the leg is queued, so a section shows the results and
    // the time format valid at that moment. It is given RptDB for the team, which leaves the
    // position of ChildDB alone.
    Schnellw.FillSection = [this](ILabelJob &job, int teamId, int leg) {
        FillSchnellwSection(job, TSchnellwTables{RptDB, TeilnStDB, KatDB, ClubDB, BahnenDB, BahnteilDB, SITeilnDB, PosReservDB},
                            teamId, leg, ProtocolSettings(), EventName, RlyWKCfg ? RlyWKCfg->ZTDate : 0);
    };
    connect(&SIZielDB, &db::DataSet::stateChanged, this, [this] { listChanged(); });
    connect(&SIZielDB, &db::DataSet::rowChanged, this, [this] { listChanged(); });
}

TRlyZielSIEingabeForm::~TRlyZielSIEingabeForm() = default;

// Builds the row of choosers above the grid. The handlers hang on QComboBox::activated, which Qt
// sends only for a choice by the user, so the setCurrentIndex calls in InitView do not set off
// another rebuild of the list.
void TRlyZielSIEingabeForm::buildForm()
{
    auto *main = new QVBoxLayout(WorkContent);
    main->setContentsMargins(2, 2, 2, 2);
    auto *top = new QHBoxLayout;
    fld_SchnellwModus = new QComboBox;
    fld_SchnellwModus->setObjectName(QStringLiteral("fld_SchnellwModus"));
    fld_SchnellwModus->setToolTip(QStringLiteral("Druckmodus fuer Schnellwertung"));
    fld_SchnellwModus->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    fld_ZielSIEingabeModus = new QComboBox;
    fld_ZielSIEingabeModus->setObjectName(QStringLiteral("fld_ZielSIEingabeModus"));
    fld_ZielSIEingabeModus->setToolTip(QStringLiteral("Welche Laeufer sollen angezeigt werden?"));
    fld_RptzeitFormat = new TPmWKZeitTypCombo;
    fld_RptzeitFormat->setObjectName(QStringLiteral("fld_RptzeitFormat"));
    fld_StartZeitAbs = new TPmWKZeitAbsCombo;
    fld_StartZeitAbs->setObjectName(QStringLiteral("fld_StartZeitAbs"));
    fld_NameLayout = new TPmNameLayoutCombo;
    fld_NameLayout->setObjectName(QStringLiteral("fld_NameLayout"));
    top->addWidget(buddyLabel(QStringLiteral("Schnell&w."), fld_SchnellwModus, "lbl_SchnellwModus"));
    top->addWidget(fld_SchnellwModus);
    top->addWidget(buddyLabel(QStringLiteral("&Anzeige"), fld_ZielSIEingabeModus, "lbl_ZielSIEingabeModus"));
    top->addWidget(fld_ZielSIEingabeModus);
    top->addWidget(buddyLabel(QStringLiteral("&Zeitformat"), fld_RptzeitFormat, "lbl_RptzeitFormat"));
    top->addWidget(fld_RptzeitFormat);
    top->addWidget(fld_StartZeitAbs);
    top->addWidget(buddyLabel(QStringLiteral("Na&men"), fld_NameLayout, "lbl_NameLayout"));
    top->addWidget(fld_NameLayout);
    top->addStretch();
    main->addLayout(top);

    auto *grid = new TPmDBGrid(WorkContent);
    grid->setObjectName(QStringLiteral("ChildDBGrid"));
    m_grid = grid;
    main->addWidget(grid, 1);

    connect(fld_SchnellwModus, &QComboBox::activated, this, [this] {
        runGuarded([this] {
            Schnellw.ModeChosen(*this, *fld_SchnellwModus);
            UpdateActions();
        });
    });
    connect(fld_ZielSIEingabeModus, &QComboBox::activated, this, [this] {
        runGuarded([this] {
            if (RlyAppCfg)
                RlyAppCfg->ViewMode = std::uint8_t(fld_ZielSIEingabeModus->currentIndex());
            RefreshList();
        });
    });
    // Format and reference point only change how stored times are drawn, so a repaint is enough;
    // the name layout goes into the rows while they are built and needs a RefreshList.
    for (QComboBox *box : {static_cast<QComboBox *>(fld_RptzeitFormat), static_cast<QComboBox *>(fld_StartZeitAbs)})
        connect(box, &QComboBox::activated, this, [this] {
            runGuarded([this] {
                applyTimeFormat();
                m_grid->viewport()->update();
            });
        });
    connect(fld_NameLayout, &QComboBox::activated, this, [this] { runGuarded([this] { RefreshList(); }); });
}

// ---- Tables ---------------------------------------------------------------------------------------

void TRlyZielSIEingabeForm::AttachTables()
{
    TChildForm::AttachTables();
    // ChildDB and RptDB are two cursors on the same table, one for writing the team and one for
    // printing sections, so that each has its own position.
    const std::pair<db::Table *, const char *> tables[] = {
        {&ChildDB, "Teiln"},      {&RptDB, "Teiln"},       {&TeilnStDB, "TeilnSt"},      {&SITeilnDB, "SITeiln"},
        {&KatDB, "Kat"},          {&ClubDB, "Club"},       {&BahnenDB, "Bahnen"},        {&BahnteilDB, "BahnTeil"},
        {&PosReservDB, "PosReserv"}};
    for (const auto &[table, name] : tables) {
        UrWKDaten->AttachTable(*table);
        table->SetTableName(QLatin1String(name));
    }
}

void TRlyZielSIEingabeForm::OpenTables()
{
    TChildForm::OpenTables();
    PosReservDB.SetIndexName(QString());
    for (db::Table *t : {&ClubDB, &KatDB, &BahnenDB, &BahnteilDB, &SITeilnDB, &PosReservDB, &TeilnStDB, &ChildDB, &RptDB})
        OpenTable(*t);
    SIZielDB.Open();
    // The grid shows the list, not the team table of the window's records;
    // it becomes the window's grid (column layout) in InitView, after the
    // base bound its grid.
    m_grid->SetDataSet(&SIZielDB);
    // The last value of a column is false for Ziel alone, the column FocusFirstField selects for
    // typing. Ziel and SIZiel are separate fields: the first holds the entered finish, the second
    // the finish punch.
    m_grid->SetColumns({
        {QStringLiteral("SILesezeit"), QStringLiteral("Gelesen um"), 130, true},
        {QStringLiteral("SIKartenNr"), QStringLiteral("Chip"), 70, true},
        {QStringLiteral("Staffel"), QStringLiteral("Staffel"), 180, true},
        {QStringLiteral("Name"), QStringLiteral("Name"), 150, true},
        {QStringLiteral("StartNr"), QStringLiteral("Stnr"), 50, true},
        {QStringLiteral("LNr"), QStringLiteral("Lnr"), 35, true},
        {QStringLiteral("Start"), QStringLiteral("Start"), 70, true},
        {QStringLiteral("SIZiel"), QStringLiteral("Zielstempel"), 80, true},
        {QStringLiteral("ncKen"), QStringLiteral("Wert."), 50, true},
        {QStringLiteral("Ziel"), QStringLiteral("Zielzeit"), 80, false},
    });
    m_grid->setColumnWidth(0, 140);
    m_start = new TPmFieldEXWKZeit(this);
    m_ziel = new TPmFieldEXWKZeit(this);
    m_siZiel = new TPmFieldEXWKZeit(this);
    m_start->SetField(SIZielDB, QStringLiteral("Start"));
    m_ziel->SetField(SIZielDB, QStringLiteral("Ziel"));
    m_siZiel->SetField(SIZielDB, QStringLiteral("SIZiel"));
    m_chip = new TPmFieldEXInteger(this);
    m_chip->ValidLength = 8;
    m_chip->SetField(SIZielDB, QStringLiteral("SIKartenNr"));
    m_startNr = new TPmFieldEXInteger(this);
    m_startNr->ValidLength = 5;
    m_startNr->SetField(SIZielDB, QStringLiteral("StartNr"));
    SIZielDB.FieldByName(QStringLiteral("ncKen")).OnGetText = [this](db::Field &f, QString &text, bool) {
        text = f.IsNull() || m_building ? QString() : StatusText(f.AsInteger());
    };
    // The read time is held as a number of days, so a fraction of 0.5 is twelve hours. Null, zero
    // and negative values give an empty cell, as does a list still being built.
    SIZielDB.FieldByName(QStringLiteral("SILesezeit")).OnGetText = [this](db::Field &f, QString &text, bool) {
        const double d = f.IsNull() ? 0 : f.AsFloat();
        text = d <= 0 || m_building ? QString()
                                    : FormatShortDate(DaysToDateTime(d).date()) + QLatin1Char(' ')
                                          + DaysToDateTime(d).time().toString(QStringLiteral("hh:mm:ss"));
    };
}

// The choosers are saved before anything closes, and InitView reads them back. The modified mark
// is dropped and an open edit cancelled, so a time typed but not posted is lost here.
void TRlyZielSIEingabeForm::CloseTables()
{
    if (RlyAppCfg) {
        RlyAppCfg->SheetMode = std::uint8_t(Schnellw.Modus);
        RlyAppCfg->StZAbs = fld_StartZeitAbs->ZeitAbsolut();
        RlyAppCfg->RptZFormat = TWKZeitTyp(fld_RptzeitFormat->WKZeitTyp());
        RlyAppCfg->NameLayout = fld_NameLayout->NameLayout();
    }
    SetModified(false);
    if (SIZielDB.Active()) {
        if (SIZielDB.State() != db::dsBrowse)
            SIZielDB.Cancel();
        SIZielDB.Close();
    }
    for (db::Table *t : {&ClubDB, &KatDB, &BahnenDB, &BahnteilDB, &SITeilnDB, &PosReservDB, &TeilnStDB, &ChildDB, &RptDB})
        CloseTable(*t);
    // The queued pairs are of no use once the tables they point into are closed, so the queue goes
    // with them; closeEvent offers to print it before.
    Schnellw.List.Clear();
    TChildForm::CloseTables();
}

// ---- Opening ----------------------------------------------------------------------------------------

void TRlyZielSIEingabeForm::InitView()
{
    TChildForm::InitView();
    Grid = m_grid;
    LoadGridLayout();
    EventName = RlyWKCfg ? RlyWKCfg->Name : QString();
    LabelTitle = Translate(QStringLiteral("Schnellwertungsabschnitte"));
    Schnellw.List.Clear();
    fld_RptzeitFormat->SetWKZeitTyp(RlyAppCfg->RptZFormat);
    fld_StartZeitAbs->SetZeitAbsolut(RlyAppCfg->StZAbs);
    fld_NameLayout->SetNameLayout(RlyAppCfg->NameLayout);
    applyTimeFormat();
    // A stored mode outside the three known ones is pulled to the nearest: 7 becomes 2, which is
    // smAutomatisch. FillModes then selects the entry with that index.
    Schnellw.Modus = std::clamp(int(RlyAppCfg->SheetMode), 0, 2);
    Schnellw.FillModes(*fld_SchnellwModus);
    fld_ZielSIEingabeModus->clear();
    fld_ZielSIEingabeModus->addItem(Translate(QStringLiteral("Eingabe")));
    fld_ZielSIEingabeModus->addItem(Translate(QStringLiteral("Alle")));
    fld_ZielSIEingabeModus->setCurrentIndex(std::clamp(int(RlyAppCfg->ViewMode), 0, 1));
    Schnellw.ShowLabelDialog = true;
    RefreshList();
    SetModified(false);
    SetStatusPanel1(Translate(QStringLiteral("Benutzen Sie den num. Tastenblock und <Enter>")));
    SetCaption();
    // A stored automatic mode has no sheet size yet, because SectionsPerSheet is not saved. The
    // layout is asked for again, and the mode falls back to smKeine if it gives no labels.
    if (Schnellw.Modus == smAutomatisch)
        Schnellw.AutoSettings(*this, *fld_SchnellwModus);
    UpdateActions();
}

// Hands the choice to the three time fields of the list. Absolute display forces the clock format
// before the loop reads the chooser; the other way round the fields would keep the old format. The
// fields exist only after OpenTables and are skipped until then.
void TRlyZielSIEingabeForm::applyTimeFormat()
{
    if (fld_StartZeitAbs->ZeitAbsolut())
        fld_RptzeitFormat->ForceClockFormat();
    for (TPmFieldEXWKZeit *f : {m_start, m_ziel, m_siZiel}) {
        if (!f)
            continue;
        f->SetWKZeitTyp(fld_RptzeitFormat->WKZeitTyp());
        f->ZeitAbsolut = fld_StartZeitAbs->ZeitAbsolut();
        f->Nullzeit = RlyWKCfg ? RlyWKCfg->ZT : 0;
    }
}

TProtocolSettings TRlyZielSIEingabeForm::ProtocolSettings() const
{
    TProtocolSettings s;
    s.TimeFormat = fld_RptzeitFormat->WKZeitTyp();
    s.Absolute = fld_StartZeitAbs->ZeitAbsolut();
    s.ZeroTime = RlyWKCfg ? RlyWKCfg->ZT : 0;
    s.NameLayout = fld_NameLayout->NameLayout();
    s.Options = TCardOptions::Current();
    return s;
}

// The list is rebuilt from the event; an error while building is shown
// (by the command's guard) after the progress box has closed, and the list
// keeps the rows appended before it.
void TRlyZielSIEingabeForm::RefreshList()
{
    QProgressDialog progress(windowTitle(), QString(), 0, 0, this);
    progress.setLabelText(Translate(QStringLiteral("Aktualisiere die Anzeige ...")));
    progress.setMinimumDuration(500);
    m_building = true;
    // The destructor runs on a normal return and on an exception alike. Without it a failed build
    // would leave the grid disabled and m_building set, and listChanged would then ignore edits.
    struct End
    {
        TRlyZielSIEingabeForm *w;
        QProgressDialog &progress;
        ~End()
        {
            progress.close();
            w->m_building = false;
            w->m_grid->setEnabled(true);
            w->SetModified(false);
            w->m_grid->viewport()->update();
        }
    } end{this, progress};
    for (db::Table *t : {&ChildDB, &TeilnStDB, &SITeilnDB, &PosReservDB})
        t->Refresh();
    progress.setMaximum(TeilnStDB.RecordCount());
    m_grid->setEnabled(false);
    int done = 0;
    const int nameLayout = fld_NameLayout->NameLayout();
    BuildZielSIList(SIZielDB, TZielSITables{ChildDB, TeilnStDB, SITeilnDB, KatDB, ClubDB},
                    fld_ZielSIEingabeModus->currentIndex(), RlyWKCfg ? RlyWKCfg->ZT : 0, [&] {
                        progress.setValue(++done);
                        if (BuildStep)
                            BuildStep();
                    }, nameLayout);
    m_building = false;
    FocusFirstField();
}

// ---- Actions ----------------------------------------------------------------------------------------

void TRlyZielSIEingabeForm::listChanged()
{
    // Appending rows also changes the list, and that must not count as an edit by the user.
    if (m_building || !SIZielDB.Active())
        return;
    // Only the first change of a row sets the mark; the following ones find Modified already true
    // and skip the update.
    if (SIZielDB.State() == db::dsEdit && !Modified()) {
        SetModified(true);
        UpdateActions();
    }
}

void TRlyZielSIEingabeForm::UpdateActions()
{
    // The list is the window's record: its edit state is the modified mark
    // (set by listChanged), not that of the team table.
    TChildFormAllg::UpdateActions();
    if (!miZielSchnellwertung)
        return;
    const bool modified = Modified();
    miPost->setEnabled(modified);
    miCancel->setEnabled(modified);
    // Refreshing or changing the view rebuilds the list and would drop the time just typed, so
    // both wait until the row is posted or cancelled. The time format is held as well, so a typed
    // time keeps the format it was typed in.
    miRefresh->setEnabled(!modified);
    fld_ZielSIEingabeModus->setEnabled(!modified);
    fld_RptzeitFormat->setEnabled(!modified);
    fld_StartZeitAbs->setEnabled(!modified);
    miZielSchnellwertung->setEnabled(isVisible() && Schnellw.List.Count() > 0);
    if (tbZielSchnellwertung)
        tbZielSchnellwertung->setText(QString::number(Schnellw.List.Count()));
}

void TRlyZielSIEingabeForm::RefreshData()
{
    // The event goes first because RefreshList passes its zero time to the build and would
    // otherwise use the old one.
    if (RlyWKCfg)
        RlyWKCfg->Load();
    TChildForm::RefreshData();
    RefreshList();
}

void TRlyZielSIEingabeForm::FocusFirstField()
{
    if (!m_grid || !SIZielDB.Active())
        return;
    m_grid->setFocus();
    m_grid->SelectField(QStringLiteral("Ziel"));
}

void TRlyZielSIEingabeForm::CancelRecord()
{
    // The editor is dropped before the row is cancelled, so text still open in the cell does not
    // get into the restored row.
    m_grid->DropEditor();
    if (SIZielDB.State() != db::dsBrowse)
        SIZielDB.Cancel();
    SetModified(false);
    UpdateActions();
}

// Enter: the typed time into the team, the quick result queued, the next
// row. When the write fails the row stays current and unsaved (the window
// keeps its modified mark) and the error is shown; nothing is queued.
void TRlyZielSIEingabeForm::PostRecord()
{
    BeforePostCheck();
    // The time may still stand in the open cell editor; committing it first puts it into the row
    // that Post then closes. After a failed attempt the row is already posted, so unless it was
    // edited again Post is skipped and the same row is written once more.
    m_grid->CommitEditor();
    if (SIZielDB.State() == db::dsEdit || SIZielDB.State() == db::dsInsert)
        SIZielDB.Post();
    const int teamId = SIZielDB.FieldByName(QStringLiteral("IdNr")).AsInteger();
    const int leg = SIZielDB.FieldByName(QStringLiteral("LNr")).AsInteger();
    bool nextStartKept = false;
    try {
        PostZielSIRow(SIZielDB, TZielSITables{ChildDB, TeilnStDB, SITeilnDB, KatDB, ClubDB}, &nextStartKept);
    } catch (...) {
        // ChildDB is taken out of edit state so that the next attempt can start afresh. The list
        // row was posted above and would no longer report an edit, so the modified mark is set by
        // hand; it keeps the post command enabled.
        if (ChildDB.State() != db::dsBrowse)
            ChildDB.Cancel();
        SetModified(true);
        UpdateActions();
        throw;
    }
    SetModified(false);
    if (nextStartKept) {
        // Translated already: shown as it is.
        MessageRequest r;
        r.caption = windowTitle();
        r.text = NextStartKeptText();
        r.type = MsgType::Warning;
        MessageService::instance().show(r);
    }
    if (Schnellw.Add(*this, teamId, leg))
        UpdateActions();
    SIZielDB.Next();
    UpdateActions();
    FocusFirstField();
}

// ---- Closing ------------------------------------------------------------------------------------------

void TRlyZielSIEingabeForm::closeEvent(QCloseEvent *event)
{
    // The queue is offered for printing before the base closes the window, since CloseTables
    // clears it. m_closeAsked keeps a repeated close event from asking again; it is reset when the
    // close is refused, so a later attempt asks anew.
    if (!IsReportMode() && !Schnellw.List.IsEmpty() && !m_closeAsked) {
        m_closeAsked = true;
        if (AskYesNo(windowTitle(), QStringLiteral("Es sind noch Schnellwertungs-Abschnitte zu drucken.\\\\nJetzt drucken?")))
            runGuarded([this] { Schnellw.Print(*this); });
    }
    TChildForm::closeEvent(event);
    if (!event->isAccepted())
        m_closeAsked = false;
}

} // namespace rdesk
