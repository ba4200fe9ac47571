/*
 * Shows the archive's runners in a grid, moves through them by typed keys and signals the owner
 * when one is to be taken over. The hooks attach and open the tables, then `InitView` connects the
 * fields with the lookup tables and applies sort order and column flags. `ChildDB`'s current
 * record is the shared state: quick search, search dialog and grid work on it, and the hand-over
 * signal carries no runner of its own. The sort order decides which quick search fields show and
 * how the typed text becomes a key. An event filter adds the keyboard commands.
 */
#include "entries/master/NavArchivSuchen.h"

#include "entries/master/MasterHelpers.h"

#include "entries/dialogs/SuchTeiln.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/Lookups.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/WKDatenAllg.h"
#include "frame/ModalDialog.h"
#include "frame/PmDBFields.h"
#include "frame/PmDBGrid.h"
#include "frame/childfrm.h"
#include "platform/Errors.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"

#include "ui_NavArchivSuchen.h"

#include <QAction>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QKeySequence>
#include <QSignalBlocker>
#include <QToolButton>

namespace rdesk {

namespace {

// One optional column: the key of its setting, the field that names the grid column, the object
// name and caption of its menu item, and whether it shows when no setting is stored.
struct TFlagDef
{
    const char *key;
    const char *field;
    const char *item;
    const char *caption;
    bool byDefault;
};
// Indexed by `TColumnFlag`, so the rows must keep the order of that enum. A row in the wrong place
// would tie a menu item to another column's field and setting.
const TFlagDef Flags[TNavArchivSuchenForm::cfCount] = {
    {"ShowDBId", "DBIdNr", "miShowDBIdNr", "&Datenbank Id", false},
    {"ShowSICardno", "SIKartenNr", "miShowSIKartenNr", "&Chip", true},
    {"ShowSex", "Maennlich", "miShowMaennlich", "&Geschlecht", false},
    {"ShowClubTIdnr", "ClubIdNr", "miShowClubIdNr", "Club_TIdN&r", false},
    {"ShowAddress", "AdressIdNr", "miShowAdresse", "&Adresse", false},
    {"ShowCat", "KatNr", "miShowKat", "&Kategorie", true},
    {"ShowT1", "Text1", "miShowText1", "&Text1", false},
    {"ShowT2", "Text2", "miShowText2", "T&ext2", false},
    {"ShowT3", "Text3", "miShowText3", "Te&xt3", false},
    {"ShowN1", "Num1", "miShowNum1", "Num&1", false},
    {"ShowN2", "Num2", "miShowNum2", "Num&2", false},
    {"ShowN3", "Num3", "miShowNum3", "Num&3", false},
    {"ShowRentedSICard", "MietSIKarte", "miShowMietSIKarte", "Ge&mietet", false},
};
// The order of the view menu.
const TNavArchivSuchenForm::TColumnFlag MenuOrder[] = {
    TNavArchivSuchenForm::cfDBId, TNavArchivSuchenForm::cfSICardno, TNavArchivSuchenForm::cfSex,
    TNavArchivSuchenForm::cfRentedSICard, TNavArchivSuchenForm::cfClubTIdnr, TNavArchivSuchenForm::cfCat,
    TNavArchivSuchenForm::cfAddress, TNavArchivSuchenForm::cfT1, TNavArchivSuchenForm::cfT2,
    TNavArchivSuchenForm::cfT3, TNavArchivSuchenForm::cfN1, TNavArchivSuchenForm::cfN2, TNavArchivSuchenForm::cfN3,
};

// Index names that have a quick search. They are compared with `ChildDB.IndexName()`, so they must
// match the keys given to `FillIndexList` in `InitView`.
const QString IndexName = QStringLiteral("Name");
const QString IndexDBIdNr = QStringLiteral("DBIdNr");
const QString IndexChip = QStringLiteral("SIKartenNr");

// The single description of the grid, used for the first layout, the field labels and the final
// layout. The field names in `Flags` must occur here, since columns are shown and hidden by field
// name.
QList<TColumnSpec> gridColumns()
{
    return {{QStringLiteral("DBIdNr"), QStringLiteral("Db Id"), 10, true},
                                      {QStringLiteral("Name"), QStringLiteral("Nachname"), 24, true},
                                      {QStringLiteral("Vorname"), QStringLiteral("Vorname"), 16, true},
                                      {QStringLiteral("Jgg"), QStringLiteral("Jgg"), 4, true},
                                      {QStringLiteral("Maennlich"), QStringLiteral("Geschlecht"), 11, true},
                                      {QStringLiteral("ClubNr"), QStringLiteral("Verein"), 30, true},
                                      {QStringLiteral("ClubIdNr"), QStringLiteral("Club_TIdNr"), 11, true},
                                      {QStringLiteral("KatNr"), QStringLiteral("Kategorie"), 10, true},
                                      {QStringLiteral("SIKartenNr"), QStringLiteral("Chip"), 8, true},
                                      {QStringLiteral("MietSIKarte"), QStringLiteral("Gemietet"), 9, true},
                                      {QStringLiteral("AdressIdNr"), QStringLiteral("Adresse"), 30, true},
                                      {QStringLiteral("Text1"), QStringLiteral("Text1"), 12, true},
                                      {QStringLiteral("Text2"), QStringLiteral("Text2"), 12, true},
                                      {QStringLiteral("Text3"), QStringLiteral("Text3"), 12, true},
                                      {QStringLiteral("Num1"), QStringLiteral("Num1"), 7, true},
                                      {QStringLiteral("Num2"), QStringLiteral("Num2"), 7, true},
                                      {QStringLiteral("Num3"), QStringLiteral("Num3"), 7, true}};
}

} // namespace

TNavArchivSuchenForm::TNavArchivSuchenForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TChildForm(owner, mainFormUtil)
    , ui(std::make_unique<Ui::TNavArchivSuchenForm>())
{
    ui->setupUi(WorkContent);
    SetGridColumns(*ui->ChildDBGrid, gridColumns());
    HelpContext = 2010;
    ArchivKatDB.setObjectName(QStringLiteral("ArchivKatDB"));
    ArchivClubDB.setObjectName(QStringLiteral("ArchivClubDB"));
    ArchivAdressDB.setObjectName(QStringLiteral("ArchivAdressDB"));
    // Starting values only; `LoadGridLayout` replaces them with the stored settings.
    for (int i = 0; i < cfCount; ++i)
        m_flags[i] = Flags[i].byDefault;

    // Menus: hand-over and search instead of the edit menu; no reports.
    miInsertMld = new QAction(QStringLiteral("Einfuegen in &Wettkampf"), this);
    miInsertMld->setObjectName(QStringLiteral("miInsertMld"));
    miSuchen2 = new QAction(QStringLiteral("S&uchen"), this);
    miSuchen2->setObjectName(QStringLiteral("miSuchen2"));
    // Both items go in front of the edit menu's entry, which is hidden just below, so they appear
    // in its place.
    mn_Bearbeiten->insertAction(miBearbeiten->menuAction(), miInsertMld);
    mn_Bearbeiten->insertAction(miBearbeiten->menuAction(), miSuchen2);
    for (QMenu *m : {miBearbeiten, miOptions})
        m->menuAction()->setVisible(false);
    // `MenuOrder` must name each flag exactly once. A flag left out would keep a null action in
    // `miShowColumn`, which `applyColumnFlags` uses without a check, and a shorter list would be
    // read past its end.
    for (int i = 0; i < cfCount; ++i) {
        const TColumnFlag flag = MenuOrder[i];
        if (flag == cfT1)
            miView->addSeparator();
        QAction *a = miView->addAction(QString::fromLatin1(Flags[flag].caption));
        a->setObjectName(QString::fromLatin1(Flags[flag].item));
        a->setCheckable(true);
        miShowColumn[flag] = a;
        // `triggered` comes from a user's click but not from `setChecked`. The code can therefore
        // set the check marks without calling `ShowGridColumnClick` and flipping the flag again.
        connect(a, &QAction::triggered, this, [this, flag] { runGuarded([&] { ShowGridColumnClick(flag); }); });
    }
    for (QToolButton *b : {tbReset, tbReport, tbInsert, tbDelete, tbPost, tbCancel})
        b->setVisible(false);
    for (QAction *a : {miRefresh, miReport, miInsert, miDelete, miPost, miCancel})
        a->setVisible(false);
    tbinsertMld = new QToolButton(mntb_bearbeiten);
    tbinsertMld->setObjectName(QStringLiteral("tbinsertMld"));
    // A picture button like the frame's: its hint is the menu item's (translated with it).
    tbinsertMld->setProperty("noTranslation", true);
    tbinsertMld->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    tbinsertMld->setAutoRaise(true);
    tbinsertMld->setFixedSize(24, 24);
    miInsertMld->setToolTip(QStringLiteral("Teilnehmer in die Meldung uebernehmen"));
    tbinsertMld->setToolTip(miInsertMld->toolTip());
    connect(tbinsertMld, &QToolButton::clicked, miInsertMld, &QAction::trigger);
    // The button copies enabled state and hint whenever the menu item changes, so `UpdateActions`
    // and the translation need to deal with the menu item alone.
    connect(miInsertMld, &QAction::changed, tbinsertMld, [this] {
        tbinsertMld->setEnabled(miInsertMld->isEnabled());
        tbinsertMld->setToolTip(miInsertMld->toolTip());
    });
    if (auto *box = qobject_cast<QBoxLayout *>(mntb_bearbeiten->layout()))
        box->insertWidget(0, tbinsertMld);
    miSuchen->setToolTip(QStringLiteral("Teilnehmer suchen"));

    connectGuarded(miInsertMld, &QAction::triggered, this, &TNavArchivSuchenForm::tbinsertMldClick);
    connect(miSuchen2, &QAction::triggered, miSuchen, &QAction::trigger);
    connectGuarded(ui->fld_QuickSearch, &QLineEdit::textChanged, this, &TNavArchivSuchenForm::fld_QuickSearchChange);
    connectGuarded(ui->fld_QuickSearchVorname, &QLineEdit::textChanged, this,
                   &TNavArchivSuchenForm::fld_QuickSearchChange);
    connect(fld_indexname, &TPmDBIndexCombobox::indexChanged, this,
            [this] { runGuarded([this] { fld_indexnameChange(); }); });
    connect(miResetColumns, &QAction::triggered, this, [this] { runGuarded([this] { miResetColumnsClick(); }); });
    connect(ui->ChildDBGrid, &QAbstractItemView::doubleClicked, this,
            [this] { runGuarded([this] { tbinsertMldClick(); }); });
    // The filter sees keys before the widgets do, which lets Enter and F4 work as commands in the
    // search fields and the grid.
    for (QObject *o : {static_cast<QObject *>(ui->fld_QuickSearch), static_cast<QObject *>(ui->fld_QuickSearchVorname),
                       static_cast<QObject *>(ui->ChildDBGrid)})
        o->installEventFilter(this);
}

TNavArchivSuchenForm::~TNavArchivSuchenForm() = default;

// ---- Placement and tables ---------------------------------------------------------------------
void TNavArchivSuchenForm::PlaceWindow()
{
    TChildForm::PlaceWindow();
    QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (!owner)
        return;
    // Each coordinate is shifted on its own, and only when it equals the owner's, so that the
    // owner is not covered exactly. With the owner at (100, 80), a window at (100, 200) moves to
    // (160, 200).
    QPoint p = pos();
    if (p.x() == owner->x())
        p.rx() += 60;
    if (p.y() == owner->y())
        p.ry() += 30;
    if (p != pos()) {
        move(p);
        // `WorkRect` has to follow the move, or it would still describe the place chosen by the
        // inherited method.
        WorkRect = Bounds();
    }
}

void TNavArchivSuchenForm::AttachTables()
{
    Grid = ui->ChildDBGrid;
    // `ChildDB` and `RptDB` are two tables on the same archive data, each with its own cursor; the
    // other three supply the texts for category, club and address numbers.
    const std::pair<db::Table *, const char *> tables[] = {{&ChildDB, "ArTeiln"},
                                                           {&RptDB, "ArTeiln"},
                                                           {&ArchivKatDB, "ArKat"},
                                                           {&ArchivClubDB, "ArClub"},
                                                           {&ArchivAdressDB, "ArAdress"}};
    for (const auto &[table, name] : tables) {
        UrWKDaten->AttachArchiveTable(*table);
        table->SetTableName(QString::fromLatin1(name));
    }
}

void TNavArchivSuchenForm::OpenTables()
{
    ArchivKatDB.SetIndexName(QStringLiteral("KatKurz"));
    ArchivClubDB.SetIndexName(QStringLiteral("OrtAbk"));
    OpenTable(ArchivKatDB);
    OpenTable(ArchivClubDB);
    OpenTable(ArchivAdressDB);
    OpenTable(ChildDB);
    // Needs the fields of the opened `ChildDB`, so it cannot move above `OpenTable`.
    SetColumnLabels(ChildDB, gridColumns());
    if (ChildDB.IsEmpty())
        RefuseOpening(QStringLiteral("Das Archiv ist leer."));
    ChildDB.SetReadOnly(true);
}

void TNavArchivSuchenForm::CloseTables()
{
    for (db::Table *t : {&ChildDB, &RptDB, &ArchivKatDB, &ArchivClubDB, &ArchivAdressDB})
        CloseTable(*t);
    // Sent after the loop, so the owner must not expect to read a current runner from `ChildDB`
    // when it receives this signal.
    emit ArchiveClosed();
}

void TNavArchivSuchenForm::InitView()
{
    // The field objects created here have this window as their parent, so Qt deletes them with it;
    // the member pointers do not own them.
    m_jgg = new TPmFieldEXInteger(this);
    m_jgg->ValidLength = 2;
    m_jgg->SetNegativErlaubt(false);
    m_jgg->SetField(ChildDB, QStringLiteral("Jgg"));
    m_chip = new TPmFieldEXInteger(this);
    m_chip->ValidLength = 8;
    m_chip->SetNegativErlaubt(false);
    m_chip->SetField(ChildDB, QStringLiteral("SIKartenNr"));
    for (int i = 0; i < 3; ++i) {
        m_nums[i] = new TPmFieldEXInteger(this);
        m_nums[i]->ValidLength = 5;
        m_nums[i]->SetNegativErlaubt(false);
        // The loop counts from 0 but the fields from 1: `i` = 0 gives "Num1", `i` = 2 gives
        // "Num3".
        m_nums[i]->SetField(ChildDB, QStringLiteral("Num%1").arg(i + 1));
    }
    m_sex = new TPmFieldEXBoolean(this);
    m_sex->SetTxTrue(Translate(QStringLiteral("M_Male")));
    m_sex->SetTxFalse(Translate(QStringLiteral("W_Female")));
    m_sex->SetField(ChildDB, QStringLiteral("Maennlich"));
    // The record holds only the address number; the text is looked up in `ArchivAdressDB` each
    // time it is asked for. A null number gives an empty cell without a lookup.
    ChildDB.FieldByName(QStringLiteral("AdressIdNr")).OnGetText = [this](db::Field &f, QString &text, bool) {
        text = f.IsNull() ? QString() : AdressById(f.AsInteger(), ArchivAdressDB, true);
    };
    // Replaces all columns, so it must come before the `BindColumn` calls, which attach to columns
    // of the new set, and before `applyColumnFlags`, which hides some of them.
    SetGridColumns(*ui->ChildDBGrid, gridColumns());
    m_kat = new TPmFieldEXKatKurz(this);
    m_kat->SetRefTable(&ArchivKatDB);
    m_kat->SetField(ChildDB, QStringLiteral("KatNr"));
    m_kat->BindColumn(ui->ChildDBGrid, QStringLiteral("KatNr"));
    m_club = new TPmFieldEXClub(this);
    m_club->SetRefTable(&ArchivClubDB);
    m_club->SetField(ChildDB, QStringLiteral("ClubNr"));
    m_club->BindColumn(ui->ChildDBGrid, QStringLiteral("ClubNr"));

    TChildForm::InitView();
    // The two lists belong together by position: the third title, "Name", selects the third index.
    // An entry added to one list needs its partner at the same place in the other.
    fld_indexname->FillIndexList(
        {QStringLiteral("Eingabereihenfolge"), QStringLiteral("Datenbank Id"),
         QStringLiteral("Name"), QStringLiteral("Verein"), QStringLiteral("Kategorie"),
         QStringLiteral("Chipnr"), QStringLiteral("Verein/Name")},
        {QString(), IndexDBIdNr, IndexName, QStringLiteral("ClubIdNr"), QStringLiteral("KatNr"), IndexChip,
         QStringLiteral("ClubNrName")});
    miPost->setShortcut(QKeySequence());
    fld_indexnameChange();
    applyColumnFlags();
    SetStatusPanel1(QStringLiteral("<Enter>, <Doppelklick>: Laeufer in den Wettkampf eintragen"));
}

void TNavArchivSuchenForm::UpdateActions()
{
    // The inherited method goes first, so that the states set below have the last word.
    TChildForm::UpdateActions();
    // The view menu does not wait for reports (this window has none).
    miView->setEnabled(ChildDB.Active());
    miInsertMld->setEnabled(ChildDB.Active() && !ChildDB.IsEmpty());
}

void TNavArchivSuchenForm::miSuchenClick()
{
    ExecModal(new TSuchTeilnForm(this, ChildDB, ArchivClubDB, ArchivKatDB, -1));
    // Puts the cursor back into the quick search when that is shown; Enter there hands over the
    // runner just found.
    FocusWindow();
}

// ---- Column flags -------------------------------------------------------------------------------
void TNavArchivSuchenForm::applyColumnFlags()
{
    for (int i = 0; i < cfCount; ++i) {
        miShowColumn[i]->setChecked(m_flags[i]);
        ui->ChildDBGrid->ShowColumn(QString::fromLatin1(Flags[i].field), m_flags[i]);
    }
}

void TNavArchivSuchenForm::ShowGridColumnClick(TColumnFlag flag)
{
    // The new state comes from `m_flags`, not from the menu item, so a call from code works like a
    // click. The check mark is then set to match.
    m_flags[flag] = !m_flags[flag];
    miShowColumn[flag]->setChecked(m_flags[flag]);
    ui->ChildDBGrid->ShowColumn(QString::fromLatin1(Flags[flag].field), m_flags[flag]);
}

void TNavArchivSuchenForm::SaveGridLayout()
{
    TChildForm::SaveGridLayout();
    IniFile ini(SettingsFileName());
    // `LoadGridLayout` reads the same section and keys, so the two methods have to change
    // together.
    for (int i = 0; i < cfCount; ++i)
        ini.writeBool(SectionName(), QString::fromLatin1(Flags[i].key), m_flags[i]);
    ini.save();
}

void TNavArchivSuchenForm::LoadGridLayout()
{
    TChildForm::LoadGridLayout();
    const IniFile ini(SettingsFileName());
    // A missing setting falls back to the column's default: without "ShowCat" the category shows,
    // without "ShowSex" the sex stays hidden. Only the flags change here; the grid follows in
    // `applyColumnFlags`.
    for (int i = 0; i < cfCount; ++i)
        m_flags[i] = ini.readBool(SectionName(), QString::fromLatin1(Flags[i].key), Flags[i].byDefault);
}

void TNavArchivSuchenForm::miResetColumnsClick()
{
    // The inherited reset (asked before this handler) closes the window.
    if (ResetLayoutOnClose)
        emit ArchiveReset();
}

// ---- Quick search --------------------------------------------------------------------------------
QString TNavArchivSuchenForm::currentIndexKey() const
{
    return ChildDB.IndexName();
}

void TNavArchivSuchenForm::fld_indexnameChange()
{
    if (Creating)
        return;
    const QString index = currentIndexKey();
    // Any other order, such as "KatNr", hides all quick search fields; `fld_QuickSearchChange`
    // then does nothing and `FocusWindow` uses the inherited behaviour.
    const bool quick = index == IndexName || index == IndexDBIdNr || index == IndexChip;
    ui->fld_QuickSearch->setVisible(quick);
    ui->lbl_QuickSearch->setVisible(quick);
    ui->fld_QuickSearchVorname->setVisible(index == IndexName);
    // Without the blocker, clearing the first name would run `fld_QuickSearchChange` and could
    // move the list to another runner.
    const QSignalBlocker block(ui->fld_QuickSearchVorname);
    ui->fld_QuickSearchVorname->clear();
}

void TNavArchivSuchenForm::fld_QuickSearchChange()
{
    // `isHidden` tells whether the field itself was switched off. `isVisible` would also be false
    // while the window around it is not shown yet.
    if (ui->fld_QuickSearch->isHidden() || !ChildDB.Active())
        return;
    const QString index = currentIndexKey();
    const QString text = ui->fld_QuickSearch->text();
    if (index == IndexChip) {
        bool ok = false;
        const int chip = text.toInt(&ok);
        // Empty text, "12a" or a number too large for an int fails the conversion, and the current
        // runner stays.
        if (ok)
            ChildDB.FindNearest({chip});
    } else if (index == IndexName) {
        // This index takes a key of two parts, so both fields are passed whichever of them
        // changed.
        ChildDB.FindNearest({text, ui->fld_QuickSearchVorname->text()});
    } else if (index == IndexDBIdNr) {
        ChildDB.FindNearest({text});
    }
}

void TNavArchivSuchenForm::fld_QuickSearchVornameEnter()
{
    // Typing "Mei" may have found "Meier". Completing the surname matters because the first name
    // can only narrow the search among equal surnames. The changed text also starts
    // `fld_QuickSearchChange` again.
    if (ChildDB.Active() && !ChildDB.IsEmpty())
        ui->fld_QuickSearch->setText(ChildDB.FieldByName(QStringLiteral("Name")).AsString());
}

void TNavArchivSuchenForm::FocusWindow()
{
    if (!ui->fld_QuickSearch->isHidden()) {
        ui->fld_QuickSearch->setFocus();
        // With the old text selected, the next key typed replaces it and starts a new search.
        ui->fld_QuickSearch->selectAll();
    } else {
        TChildForm::FocusWindow();
    }
}

// ---- Hand-over and keys --------------------------------------------------------------------------
void TNavArchivSuchenForm::tbinsertMldClick()
{
    // Menu item, button, double click and Enter all end here; a message from before is removed
    // first.
    statusBar()->clearMessage();
    emit ArchiveInsert();
}

void TNavArchivSuchenForm::focusOwner()
{
    QWidget *owner = parentWidget();
    // Another child window decides for itself where its focus belongs; a plain widget just
    // receives it, and without an owner nothing happens.
    if (auto *child = dynamic_cast<TChildFormAllg *>(owner))
        child->FocusWindow();
    else if (owner)
        owner->setFocus();
}

bool TNavArchivSuchenForm::QuickSearchKey(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Handles waiting events first, so that characters still in the queue can move the search
        // on before the runner is handed over.
        QCoreApplication::processEvents();
        tbinsertMldClick();
        return true;
    case Qt::Key_F4:
        focusOwner();
        return true;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Only the focus moves here. The key counts as unused, so `eventFilter` still passes it to
        // the inherited filter.
        ui->ChildDBGrid->setFocus();
        return false;
    default:
        return false;
    }
}

bool TNavArchivSuchenForm::GridKey(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        tbinsertMldClick();
        return true;
    case Qt::Key_F4:
        focusOwner();
        return true;
    default:
        return false;
    }
}

bool TNavArchivSuchenForm::eventFilter(QObject *watched, QEvent *event)
{
    // The focus event is not consumed: it goes on to the inherited filter below, so the field
    // still gets its focus in the normal way.
    if (event->type() == QEvent::FocusIn && watched == ui->fld_QuickSearchVorname)
        runGuarded([this] { fld_QuickSearchVornameEnter(); });
    if (event->type() != QEvent::KeyPress)
        return TChildForm::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    // Starts as false, so a key whose handler ends in an error is passed on as unused.
    bool used = false;
    runGuarded([&] {
        used = watched == ui->ChildDBGrid ? GridKey(key) : QuickSearchKey(key);
    });
    return used || TChildForm::eventFilter(watched, event);
}

} // namespace rdesk
