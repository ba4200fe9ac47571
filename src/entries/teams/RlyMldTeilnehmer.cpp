/*
 * Runs the window in which teams and their runners are entered: a team grid over ChildDB and a
 * runner grid over TeilnStDB, which is filtered to the current team. The constructor makes the
 * actions and hooks the runner table; AttachTables, OpenTables and InitView then bind the tables,
 * hang a transaction on the team post and set up editors, columns and the reading driver. A change
 * of team comes in through ChildSrcDataChange and ends in readTeamRunners. Column choices and
 * modes are kept in NavAppCfg, from which menu marks and grids are set.
 */
#include "entries/teams/RlyMldTeilnehmer.h"

#include "ui_RlyMldTeilnehmer.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/Lookups.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"
#include "data/RunnerChips.h"
#include "data/WKCfg.h"
#include "devices/emit/EmitDriv.h"
#include "devices/sportident/SIV3ReadDriv.h"
#include "entries/dialogs/RlyBerTeiln.h"
#include "entries/dialogs/SuchTeiln.h"
#include "entries/master/NavArchivSuchen.h"
#include "entries/fees/NavStartgeld2Dlg.h"
#include "frame/GridReads.h"
#include "frame/ModalDialog.h"
#include "frame/PmComp.h"
#include "frame/PmDBFields.h"
#include "frame/PmDBGrid.h"
#include "platform/Errors.h"
#include "platform/IniFile.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QSplitter>
#include <QToolButton>

#include <algorithm>

namespace rdesk {

namespace {

// One item of the view menu with the column it switches. The setting is a pointer to a member, so
// the same code can read and write a different flag of NavAppCfg for every item.
struct ViewItem
{
    const char *name;
    const char *caption;
    bool TNavAppCfg::*setting;
    // Chooses the grid that has the column: true for TeilnStDBGrid, false for ChildDBGrid.
    bool runnerGrid;
    const char *field;
};

// createActions makes one action per entry in this order and appends it to ViewItems, so index i
// means the same item in both lists. applyColumnSettings and ShowGridColumnClick rely on that; an
// action put into ViewItems from elsewhere would shift the pairs.
const ViewItem viewItems[] = {
    {"miShowStartnr", "Start&nummer", &TNavAppCfg::ShowStno, false, "StartNr"},
    {"miShowBezahlt", "&Bezahlt", &TNavAppCfg::ShowPaid, false, "Bezahlt"},
    {"miShowStBlock", "B&lock", &TNavAppCfg::ShowBlock, false, "StBlock"},
    {"miShowAKKen", "A&K_notclass", &TNavAppCfg::ShowAK, false, "AKKen"},
    {"miShowText1", "&Text1", &TNavAppCfg::ShowT1, false, "Text1"},
    {"miShowText2", "T&ext2", &TNavAppCfg::ShowT2, false, "Text2"},
    {"miShowText3", "Te&xt3", &TNavAppCfg::ShowT3, false, "Text3"},
    {"miShowNum1", "Num&1", &TNavAppCfg::ShowN1, false, "Num1"},
    {"miShowNum2", "Num&2", &TNavAppCfg::ShowN2, false, "Num2"},
    {"miShowNum3", "Num&3", &TNavAppCfg::ShowN3, false, "Num3"},
    {"miShowSIKartenNr", "&Chip", &TNavAppCfg::ShowSICardno, true, "SIKartenNr"},
    {"miShowMietSIKarte", "&Gemietet", &TNavAppCfg::ShowRentedSICard, true, "MietSIKarte"},
    {"miShowMaennlich", "Geschlec&ht", &TNavAppCfg::ShowSex, true, "Maennlich"},
    {"miShowAdresse", "&Adresse", &TNavAppCfg::IndAddress, true, "AdressIdNr"},
    {"miShowDBIdNr", "&Datenbank Id", &TNavAppCfg::ShowDBId, true, "DBIdNr"},
};

// Puts the named columns at positions 0, 1, ... in that order; the others
// keep their order behind them.
void reorderColumns(TPmDBGrid *grid, const QStringList &first)
{
    QList<TPmDBColumn> columns = grid->Model()->Columns();
    QList<TPmDBColumn> ordered;
    for (const QString &name : first) {
        for (int i = 0; i < columns.size(); ++i) {
            if (columns.at(i).FieldName.compare(name, Qt::CaseInsensitive) == 0) {
                // Taken out of the remaining columns, so that the column is not added a second
                // time below. Columns A, B, C, D with C, A asked for become C, A, B, D; a name the
                // grid does not have is skipped.
                ordered << columns.takeAt(i);
                break;
            }
        }
    }
    grid->SetColumns(ordered + columns);
}

// The design of one grid column. The width is a starting value that designColumns raises when the
// title or the widest value needs more room.
struct ColumnDesign
{
    const char *field;
    const char *title;
    int width;                    // 0: as built
    const char *widest = nullptr; // the widest value the column must show whole (translated)
};

// Titles and widths of the grid's columns as designed.
void designColumns(TPmDBGrid *grid, std::initializer_list<ColumnDesign> design)
{
    // Works on a copy of the column list and hands it back once at the end. Columns that the
    // design does not mention keep title and width, and a design entry without a column has no
    // effect.
    QList<TPmDBColumn> columns = grid->Model()->Columns();
    for (const ColumnDesign &d : design) {
        for (TPmDBColumn &column : columns) {
            if (column.FieldName.compare(QLatin1String(d.field), Qt::CaseInsensitive) != 0)
                continue;
            column.Title = Translate(QLatin1String(d.title));
            if (d.width > 0)
                column.Width = d.width;
            // Wide enough for the title, in bold as a sort column shows it.
            QFont bold = grid->horizontalHeader()->font();
            bold.setBold(true);
            // The larger value wins at both steps. Say StartNr is designed 45 wide, its bold title
            // measures 30 and its widest value 40: the title asks for 46 and the value for 52, so
            // the column gets 52.
            column.Width = std::max(column.Width, QFontMetrics(bold).horizontalAdvance(column.Title) + 16);
            if (d.widest)
                column.Width = std::max(column.Width,
                                        grid->fontMetrics().horizontalAdvance(Translate(QLatin1String(d.widest))) + 12);
        }
    }
    grid->SetColumns(columns);
}

// The year of birth of a runner. The field keeps two digits, as the
// imports store it: a year typed with four digits ("1990") is stored as its
// last two (90), never cut to its first two.
class TPmFieldEXJgg : public TPmFieldEXInteger
{
public:
    using TPmFieldEXInteger::TPmFieldEXInteger;

protected:
    // The base class reads the text first, then the stored number is cut to its last two digits:
    // 1990 becomes 90, 2005 becomes 5, and 85 stays as it is.
    void SetText(db::Field &field, const QString &text) override
    {
        TPmFieldEXInteger::SetText(field, text);
        const int year = FieldAsIntDef(field);
        if (year >= 100)
            field.SetAsInteger(year % 100);
    }
};

// The club of a team. A text that begins no club's text is not dropped
// without a word: `Unknown` gets it (the question for a new club).
class TPmFieldEXTeamClub : public TPmFieldEXClub
{
public:
    using TPmFieldEXClub::TPmFieldEXClub;
    // Gets a trimmed, non-empty text that matches neither the list nor one single abbreviation.
    // While it is unset, such a text goes on to the base class.
    std::function<void(const QString &text)> Unknown;

protected:
    void SetText(db::Field &field, const QString &text) override
    {
        // The tries run from the strict to the loose: a match in the list is left to the base
        // class, then the abbreviation is tried, then Unknown is asked. An empty text skips these
        // steps and goes straight to the base class.
        const QString typed = text.trimmed();
        int index = -1;
        if (!typed.isEmpty() && MatchText(typed, index) == TLookupMatch::None) {
            // The lists show the place first; the abbreviation alone, or the
            // club as the grid shows it ("Abk Ort"), picks the club too.
            const int club = clubByAbbreviation(typed);
            if (club >= 0) {
                field.SetAsInteger(club);
                return;
            }
            if (Unknown) {
                Unknown(typed);
                silentAbort();
            }
        }
        TPmFieldEXClub::SetText(field, typed);
    }

private:
    // The one club whose abbreviation is `typed`, or whose "Abk Ort" begins
    // with it; -1 when none or several.
    int clubByAbbreviation(const QString &typed) const
    {
        // The search walks the reference table itself, which is the window's ClubDB, so its
        // position is remembered and put back afterwards. With no open table there is nothing to
        // find and the answer is -1.
        db::DataSet *clubs = RefTable();
        if (!clubs || !clubs->Active())
            return -1;
        int found = -1;
        int matches = 0;
        const db::Bookmark at = clubs->GetBookmark();
        for (clubs->First(); !clubs->Eof(); clubs->Next()) {
            const QString abk = clubs->FieldByName(QStringLiteral("Abk")).AsString().trimmed();
            const QString shown = abk + QLatin1Char(' ') + clubs->FieldByName(QStringLiteral("Ort")).AsString().trimmed();
            // An exact abbreviation has no priority over a longer text. With clubs "ABC Nord" and
            // "ABC Sued", "abc" matches both and gives -1, while "abc n" picks the first. A club
            // without an abbreviation is left out, since its shown text would begin with a blank.
            if (!abk.isEmpty() && (abk.compare(typed, Qt::CaseInsensitive) == 0 || shown.startsWith(typed, Qt::CaseInsensitive))) {
                found = clubs->FieldByName(QStringLiteral("ClubNr")).AsInteger();
                ++matches;
            }
        }
        if (at.isValid() && clubs->BookmarkValid(at))
            clubs->GotoBookmark(at);
        return matches == 1 ? found : -1;
    }
};

} // namespace

TRlyMldTeilnehmerForm::TRlyMldTeilnehmerForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TChildForm(owner, mainFormUtil)
    , ui(std::make_unique<Ui::TRlyMldTeilnehmerForm>())
{
    ui->setupUi(WorkContent);
    HelpContext = EntryHelpContext;
    ChildDBGrid = ui->ChildDBGrid;
    TeilnStDBGrid = ui->TeilnStDBGrid;
    // Filtering is switched on from the start, so a filter text set later takes effect without a
    // further call.
    for (db::Table *t : {&TeilnStDB, &RptTeilnStDB, &RptDB})
        t->SetFiltered(true);
    TeilnStDB.setObjectName(QStringLiteral("TeilnStDB"));
    // The runner grid never shows one team's runners under another team,
    // also while another desk's lock keeps them from being read.
    m_runners = new TDetailRows(this, TeilnStDB, [this] { readTeamRunners(); });
    m_runners->SetGrid(TeilnStDBGrid);
    m_runners->GuardEdits();
    connect(m_runners, &TDetailRows::shownAfterWait, this, [this] { runGuarded([this] { UpdateActions(); }); });
    DefineRecipientsTable(EMailMemDB);
    // Held as a replaceable function, so that the question for the fee can be answered without the
    // dialog. The full qualification is needed because the member of the same name hides the free
    // function.
    AskStartgeld = [](db::DataSet &kat) { return ::rdesk::AskStartgeld(kat); };
    createActions();

    // Runner rows follow the rules of TeamRules.cpp.
    TeilnStDB.BeforeInsert.add([this](db::DataSet &) {
        // Rows are added to TeilnStDB while AdjustingRunners is set, that is by the code that fits
        // a team's runners to its category. An insert from the grid is stopped here, as it would
        // give the team a leg too many.
        if (!AdjustingRunners)
            silentAbort();
    });
    TeilnStDB.BeforePost.add([this](db::DataSet &) {
        // The rows the program writes while adjusting skip the check; it is meant for what the
        // user has typed.
        if (!AdjustingRunners)
            CheckRunnerRow();
    });
    TeilnStDB.AfterWrite.add([this](db::DataSet &) { runnerPostWritten(); });
    TeilnStDB.OnPostFailed.add([this](db::DataSet &) { runnerPostFailed(); });
    TeilnStDB.BeforeDelete.add([this](db::DataSet &) { runnerBeforeDelete(); });
    TeilnStDB.AfterPost.add([this](db::DataSet &) {
        // The exchange clears the flag before the refresh starts, so one write from the side leads
        // to one refresh and an event raised by the refresh finds the flag down.
        if (std::exchange(m_runnersWrittenAside, false))
            TeilnStDB.Refresh();
        // During an adjustment or a running team post the team is being dealt with further up the
        // call chain; posting it from here would start a second post inside the first.
        if (AdjustingRunners || Posting)
            return;
        // An open team edit ends together with the runner's post. With changes it is posted,
        // without changes it is cancelled, so no needless write of the team row takes place.
        if (ChildDB.State() == db::dsEdit && ChildDB.Modified())
            ChildDB.Post();
        else if (ChildDB.State() == db::dsEdit)
            ChildDB.Cancel();
    });
    HookEditErrors(TeilnStDB);
    connect(&TeilnStDB, &db::DataSet::stateChanged, this, [this] { runGuarded([this] { runnerStateChange(); }); });
    TeilnStDBGrid->installEventFilter(this);
    // The team's category decides the fee while the team is edited.
    connectGuarded(ui->btn_TeilnStUp, &QToolButton::clicked, this, [this] { btn_TeilnStUpClick(true); });
    connectGuarded(ui->btn_TeilnStDown, &QToolButton::clicked, this, [this] { btn_TeilnStUpClick(false); });
    connectGuarded(ui->fld_StartzeitFormat, &QComboBox::currentIndexChanged, this,
                   [this] { ui->fld_StartzeitFormat->ForceClockFormat(); });
}

TRlyMldTeilnehmerForm::~TRlyMldTeilnehmerForm()
{
    // The grids go before QObject would end the connection.
    disconnect(m_focusConnection);
    // TeilnStDB is a data member and is destroyed before the base class deletes the child widgets.
    // A grid still bound to it would then hold a table that no longer exists.
    if (TeilnStDBGrid)
        TeilnStDBGrid->SetDataSet(nullptr);
    // CloseTables frees the driver and clears the pointer; this covers a window that is destroyed
    // without having gone through it.
    if (m_siDriver)
        TXstTreiber::Free(m_siDriver);
    m_siDriver = nullptr;
}

QString TRlyMldTeilnehmerForm::nn() const
{
    return Translate(QStringLiteral("N.N."));
}

void TRlyMldTeilnehmerForm::createActions()
{
    // Makes an action, names it, puts it into the menu and connects it. A null handler leaves the
    // connection to the caller, as for the three layout items, whose handler needs a number.
    auto action = [this](QMenu *menu, const char *name, const QString &caption,
                         void (TRlyMldTeilnehmerForm::*handler)()) {
        auto *a = new QAction(caption, this);
        a->setObjectName(QLatin1String(name));
        menu->addAction(a);
        if (handler)
            connectGuarded(a, &QAction::triggered, this, handler);
        return a;
    };
    miBearbeiten->addSeparator();
    miSIKartesuchen = action(miBearbeiten, "miSIKartesuchen", QStringLiteral("&Chip suchen"),
                             &TRlyMldTeilnehmerForm::miSIKartesuchenClick);
    miMldJumpSI = action(miBearbeiten, "miMldJumpSI", QStringLiteral("Naechster Teilnehmer &ohne Chip"),
                         &TRlyMldTeilnehmerForm::miMldJumpSIClick);
    miMldJumpSI->setShortcut(Qt::Key_F12);
    miMldJumpSI->setShortcutContext(Qt::WindowShortcut);
    // The action also belongs to the window itself, so F12 does not depend on the menu that shows
    // it.
    addAction(miMldJumpSI);
    miTeilnStDelete = action(miBearbeiten, "miTeilnStDelete", QStringLiteral("Laeufer loesc&hen"),
                             &TRlyMldTeilnehmerForm::TeilnStDeleteClick);
    miBearbeiten->addSeparator();
    miSIRestart = action(miBearbeiten, "miSIRestart", QStringLiteral("S&tarten"), &TRlyMldTeilnehmerForm::miSIRestartClick);
    miSIRestart->setToolTip(QStringLiteral("Lesegeraet starten"));
    miCommCfg = action(miBearbeiten, "miCommCfg", QStringLiteral("E&instellen"), &TRlyMldTeilnehmerForm::miCommCfgClick);
    miCommCfg->setToolTip(QStringLiteral("Einstellungen fuer die serielle Schnittstelle"));
    miSuchen->setText(QStringLiteral("&Staffel suchen"));
    // The hints of searching and deleting are the items' own (translated) texts.
    miSuchen->setToolTip(QString());
    miSIKartesuchen->setToolTip(QStringLiteral("Chip suchen"));
    miInsert->setText(QStringLiteral("Neue Sta&ffel"));
    miInsert->setToolTip(QStringLiteral("Neue Staffel eingeben"));
    miDelete->setText(QStringLiteral("Staffel &loeschen"));
    miDelete->setToolTip(QString());
    for (QAction *hidden : {miFirst, miPrior, miNext, miLAst})
        hidden->setVisible(false);

    for (const ViewItem &v : viewItems) {
        auto *a = new QAction(QLatin1String(v.caption), this);
        a->setObjectName(QLatin1String(v.name));
        a->setCheckable(true);
        miView->addAction(a);
        ViewItems << a;
        connectGuarded(a, &QAction::triggered, this, [this, a] { ShowGridColumnClick(a); });
    }
    miMldQuickEnter = action(miOptions, "miMldQuickEnter", QStringLiteral("&Quick Modus"),
                             &TRlyMldTeilnehmerForm::miMldQuickEnterClick);
    miMldInsertFilter = action(miOptions, "miMldInsertFilter", QStringLiteral("Neueingabe: Ansicht &beschraenken"),
                               &TRlyMldTeilnehmerForm::miMldInsertFilterClick);
    miUseArchivClubNr = action(miOptions, "miUseArchivClubNr", QStringLiteral("&Club-Nr. uebernehmen"),
                               &TRlyMldTeilnehmerForm::miUseArchivClubNrClick);
    miSetArchivGemietet = action(miOptions, "miSetArchivGemietet", QStringLiteral("Gemieteten Chip &setzen"),
                                 &TRlyMldTeilnehmerForm::miSetArchivGemietetClick);
    for (QAction *a : {miMldQuickEnter, miMldInsertFilter, miUseArchivClubNr, miSetArchivGemietet})
        a->setCheckable(true);
    miOptions->addSeparator();
    miSetPreLayout = action(miOptions, "miSetPreLayout", QStringLiteral("Layout: Voranmeldungen &mit Archiv"), nullptr);
    miSetPreLayoutOhne = action(miOptions, "miSetPreLayoutOhne", QStringLiteral("Layout: Voranmeldungen &ohne Archiv"),
                                nullptr);
    miSetLateLayout = action(miOptions, "miSetLateLayout", QStringLiteral("Layout: &Nach der Auslosung"), nullptr);
    // The numbers are the presets of SetPresetLayout: 0 without archive, 1 with archive and quick
    // mode, 2 for the time after the draw.
    connectGuarded(miSetPreLayoutOhne, &QAction::triggered, this, [this] { SetPresetLayout(0); });
    connectGuarded(miSetPreLayout, &QAction::triggered, this, [this] { SetPresetLayout(1); });
    connectGuarded(miSetLateLayout, &QAction::triggered, this, [this] { SetPresetLayout(2); });

    auto *f8 = new QShortcut(QKeySequence(Qt::Key_F8), this);
    connectGuarded(f8, &QShortcut::activated, this, &TRlyMldTeilnehmerForm::SwitchGrid);

    // Club commands and the archive window.
    miBearbeiten->addSeparator();
    miMldClubNeu = action(miBearbeiten, "miMldClubNeu", QStringLiteral("Ne&uer Verein"),
                          &TRlyMldTeilnehmerForm::miMldClubNeuClick);
    miMldClubNeu->setToolTip(QStringLiteral("Neuen Verein eingeben"));
    miMldClubEdit = action(miBearbeiten, "miMldClubEdit", QStringLiteral("Verein &bearbeiten"),
                           &TRlyMldTeilnehmerForm::miMldClubEditClick);
    miMldClubEdit->setToolTip(QStringLiteral("Verein dieser Staffel bearbeiten"));
    miMldClubArchiv = action(miBearbeiten, "miMldClubArchiv", QStringLiteral("Verein vo&m Archiv"),
                             &TRlyMldTeilnehmerForm::miMldClubArchivClick);
    miMldClubArchiv->setToolTip(QStringLiteral("Neuen Verein aus dem Archiv einfuegen"));
    miMldMitArchiv = action(miOptions, "miMldMitArchiv", QStringLiteral("Archiv &zeigen"),
                            &TRlyMldTeilnehmerForm::miMldMitArchivClick);
    miMldMitArchiv->setCheckable(true);
    // The item was appended at the end of the menu by the helper; inserting it again moves it in
    // front of the quick mode item.
    miOptions->insertAction(miMldQuickEnter, miMldMitArchiv);
    for (TPmDBGrid *grid : {ChildDBGrid, TeilnStDBGrid}) {
        // Each grid has its own F4 shortcut, limited to the grid and its children. It therefore
        // works while a cell editor is open, and the two do not compete for the key.
        auto *f4 = new QShortcut(QKeySequence(Qt::Key_F4), grid);
        f4->setContext(Qt::WidgetWithChildrenShortcut);
        connectGuarded(f4, &QShortcut::activated, this, &TRlyMldTeilnehmerForm::FocusArchive);
        GridFocusChanged(grid, false);
    }
    // The signal comes from the application object, which outlives the window. The connection is
    // kept so that the destructor can cut it before the grids go, as a focus change during
    // destruction would reach a half destroyed window.
    m_focusConnection = connect(qApp, &QApplication::focusChanged, this,
                                [this](QWidget *, QWidget *now) { FocusWidgetChanged(now); });
    // The address column's ellipsis (a double click on the cell).
    connect(TeilnStDBGrid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        const int col = TeilnStDBGrid->ColumnOfField(QStringLiteral("AdressIdNr"));
        if (col >= 0 && index.column() == col)
            runGuarded([this] { TeilnStDBGridEditButtonClick(); });
    });

    // Report commands: "Meldungen" is the framework's report item.
    miReport->setText(QStringLiteral("&Meldungen"));
    miReport2 = miReport;
    // Drops the connections from this action to the window that were made so far. Without it a
    // click would run the framework's report handler as well as the one connected next, so the
    // order of these two lines matters.
    disconnect(miReport, nullptr, this, nullptr);
    connectGuarded(miReport, &QAction::triggered, this, &TRlyMldTeilnehmerForm::miReportClick);
    auto *reports = new QMenu(QStringLiteral("Beri&chte"), mn_Bearbeiten);
    reports->setObjectName(QStringLiteral("miBerichte"));
    mn_Bearbeiten->insertMenu(miBearbeiten->menuAction(), reports);
    mn_Bearbeiten->removeAction(miReport);
    reports->addAction(miReport);
    miMldTeilnehmerzahlen = action(reports, "miMldTeilnehmerzahlen", QStringLiteral("&Teilnehmerzahlen"),
                                   &TRlyMldTeilnehmerForm::miMldTeilnehmerzahlenClick);
    miMldTeilnehmerzahlen->setToolTip(QStringLiteral("Teilnehmerzahlen-Uebersichten pro Kategorie/Verein"));
    miRptRented = action(reports, "miRptRented", QStringLiteral("&Gemietete Chips"),
                         &TRlyMldTeilnehmerForm::miRptRentedClick);
    miRptAdressen = action(reports, "miRptAdressen", QStringLiteral("&Adressen"),
                           &TRlyMldTeilnehmerForm::miRptAdressenClick);

    // Report mode: the two kinds of interface file and the e-mail.
    miInterfaceReportStandard = new QAction(QStringLiteral("&Standard-Format"), this);
    miInterfaceReportStandard->setObjectName(QStringLiteral("miInterfaceReportStandard"));
    miInterfaceReportLegsOnly = new QAction(QStringLiteral("St&recken einzeln"), this);
    miInterfaceReportLegsOnly->setObjectName(QStringLiteral("miInterfaceReportLegsOnly"));
    auto *interfaceMenu = new QMenu(miInterfaceReport->text(), mn_Report);
    interfaceMenu->setObjectName(QStringLiteral("miInterfaceReportMenu"));
    interfaceMenu->addActions({miInterfaceReportStandard, miInterfaceReportLegsOnly});
    // The old item marks the place for the submenu, so it can be removed from the menu after the
    // insert and not before. The submenu takes over its text as well.
    mn_Report->insertMenu(miInterfaceReport, interfaceMenu);
    mn_Report->removeAction(miInterfaceReport);
    tbInterfaceReport->setMenu(interfaceMenu);
    tbInterfaceReport->setPopupMode(QToolButton::MenuButtonPopup);
    tbInterfaceReport->setFixedSize(36, 24);
    connectGuarded(miInterfaceReportStandard, &QAction::triggered, this,
                   &TRlyMldTeilnehmerForm::miInterfaceReportStandardClick);
    connectGuarded(miInterfaceReportLegsOnly, &QAction::triggered, this,
                   &TRlyMldTeilnehmerForm::miInterfaceReportLegsOnlyClick);
    miSendEMails = new QAction(QStringLiteral("E&Mail"), this);
    miSendEMails->setObjectName(QStringLiteral("miSendEMails"));
    miSendEMails->setToolTip(QStringLiteral("EMails versenden"));
    mn_Report->insertAction(miReportLayout, miSendEMails);
    connectGuarded(miSendEMails, &QAction::triggered, this, &TRlyMldTeilnehmerForm::miSendEMailsClick);
    auto *mailButton = new QToolButton(mntb_Report);
    mailButton->setObjectName(QStringLiteral("tbSendEMails"));
    mailButton->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
    mailButton->setToolTip(miSendEMails->toolTip());
    mailButton->setAutoRaise(true);
    mailButton->setFixedSize(24, 24);
    connect(mailButton, &QToolButton::clicked, miSendEMails, &QAction::trigger);
    // The button is not bound to the action as its default action, so enabled state and visibility
    // are copied at every change. UpdateActions can then switch the action alone and the button
    // follows.
    connect(miSendEMails, &QAction::changed, mailButton, [mailButton, this] {
        mailButton->setEnabled(miSendEMails->isEnabled());
        mailButton->setVisible(miSendEMails->isVisible());
    });
    if (auto *box = qobject_cast<QBoxLayout *>(mntb_Report->layout()))
        box->insertWidget(box->indexOf(tbReportLayout), mailButton);
    OwnToolButtons << mailButton;

    // Tool buttons of the window's own commands, behind the search button.
    OwnToolButtons << ownToolButton(miMldTeilnehmerzahlen, "tbMldTeilnehmerzahlen", QStyle::SP_FileDialogListView)
                   << ownToolButton(miSIKartesuchen, "tbSIKarteSuchen", QStyle::SP_FileDialogContentsView)
                   << ownToolButton(miMldClubNeu, "tbMldClubNeu", QStyle::SP_FileDialogNewFolder)
                   << ownToolButton(miMldClubEdit, "tbMldClubEdit", QStyle::SP_FileDialogDetailedView)
                   << ownToolButton(miMldClubArchiv, "tbMldClubArchiv", QStyle::SP_DirOpenIcon)
                   << ownToolButton(miSIRestart, "tbSIRestart", QStyle::SP_MediaPlay)
                   << ownToolButton(miCommCfg, "tbCommCfg", QStyle::SP_ComputerIcon);
}

QToolButton *TRlyMldTeilnehmerForm::ownToolButton(QAction *action, const char *name, int icon)
{
    auto *b = new QToolButton(mntb_bearbeiten);
    b->setObjectName(QLatin1String(name));
    b->setIcon(style()->standardIcon(QStyle::StandardPixmap(icon)));
    b->setToolTip(action->toolTip());
    b->setAutoRaise(true);
    b->setFixedSize(24, 24);
    // The signal connected below reports later changes, so the state the action has now must be
    // copied once by hand.
    b->setEnabled(action->isEnabled());
    connect(b, &QToolButton::clicked, action, &QAction::trigger);
    connect(action, &QAction::changed, b, [b, action] {
        b->setEnabled(action->isEnabled());
        b->setToolTip(action->toolTip());
    });
    // Behind the framework's search button, in the order they are made.
    if (auto *box = qobject_cast<QBoxLayout *>(mntb_bearbeiten->layout())) {
        // Finds the first place behind the search button that is not taken by an own button. With
        // the search button at index 4 and two own buttons at 5 and 6, the third goes to 7. This
        // needs every button to be in OwnToolButtons before the next one is made, which the
        // chained calls in createActions provide.
        int at = box->indexOf(tbSuchen) + 1;
        while (at < box->count() && box->itemAt(at)->widget()
               && OwnToolButtons.contains(qobject_cast<QToolButton *>(box->itemAt(at)->widget())))
            ++at;
        box->insertWidget(at, b);
    }
    return b;
}

// ---- Tables --------------------------------------------------------------------------------------
void TRlyMldTeilnehmerForm::AttachTables()
{
    // Set before the base class runs, so that it finds the team grid as the window's main grid.
    Grid = ChildDBGrid;
    AdjustingRunners = false;
    TChildForm::AttachTables();
    // Several table objects stand on the same data, such as TeilnStDB and RptTeilnStDB on TeilnSt.
    // Each has its own cursor, filter and index, so a report or a chip search does not move the
    // row shown in the grid.
    const std::pair<db::Table *, const char *> event[] = {
        {&ChildDB, "Teiln"},   {&RptDB, "Teiln"},       {&KatDB, "Kat"},         {&BahnenDB, "Bahnen"},
        {&ClubDB, "Club"},     {&AdressDB, "Adress"},   {&RptAdressDB, "Adress"}, {&SITeilnDB, "SITeiln"},
        {&TeilnStDB, "TeilnSt"}, {&RptTeilnStDB, "TeilnSt"}};
    for (const auto &[table, name] : event) {
        UrWKDaten->AttachTable(*table);
        table->SetTableName(QLatin1String(name));
    }
    const std::pair<db::Table *, const char *> archive[] = {
        {&ArchivTeilnDB, "ArTeiln"}, {&ArchivClubDB, "ArClub"}, {&ArchivKatDB, "ArKat"}, {&ArchivAdressDB, "ArAdress"}};
    for (const auto &[table, name] : archive) {
        UrWKDaten->AttachArchiveTable(*table);
        table->SetTableName(QLatin1String(name));
    }
    // The walk from leg to leg in nextLegOrTeam follows the order of this index.
    TeilnStDB.SetIndexName(QStringLiteral("StLNr"));
    RptTeilnStDB.SetIndexName(QStringLiteral("StLNr"));
    for (db::Table *t : {&RptDB, &TeilnStDB, &RptTeilnStDB})
        t->SetFilter(QString());
    BindTable(QStringLiteral("TeilnSt"), &TeilnStDB);
}

void TRlyMldTeilnehmerForm::OpenTables()
{
    TChildForm::OpenTables();
    for (db::Table *t : {&SITeilnDB, &TeilnStDB, &RptTeilnStDB, &AdressDB, &ClubDB, &KatDB, &BahnenDB, &ArchivTeilnDB,
                         &ArchivClubDB, &ArchivKatDB, &ArchivAdressDB})
        OpenTable(*t);
    // The team post and the adjustment of its runner rows are one
    // transaction: it opens after the checks, the runner rows are adjusted
    // when the team row is written, and it ends with the numbering.
    ChildDB.BeforePost.add([this](db::DataSet &) {
        // A transaction that is already open is kept. The start number is claimed inside it, so a
        // post that fails takes back what the claim has written.
        if (!m_postTx)
            m_postTx = std::make_unique<db::Transaction>(*ChildDB.GetDatabase());
        claimStartNr();
    });
    // The AfterWrite handlers make up one sequence, and the order in which they are added is the
    // order of the steps: runner rows, numbering, commit. A step added behind the commit would
    // write outside the transaction.
    ChildDB.AfterWrite.add([this](db::DataSet &) { teamPostWrite(); });
    m_teamAutoInc = new TPmDBAutoInc(this);
    m_teamAutoInc->SetDataSet(&ChildDB);
    m_teamAutoInc->Loaded();
    ChildDB.AfterWrite.add([this](db::DataSet &) {
        if (m_postTx) {
            m_postTx->commit();
            m_postTx.reset();
        }
    });
    ChildDB.OnPostFailed.add([this](db::DataSet &) {
        // Must be read before the reset, which ends the transaction without a commit and so undoes
        // its writes. A post refused before the transaction was opened leaves nothing to reread.
        const bool rolledBack = bool(m_postTx);
        m_postTx.reset();
        // Runner, address and read-out rows written in the transaction are gone again.
        for (db::Table *t : {&TeilnStDB, &AdressDB, &SITeilnDB}) {
            try {
                // A table in edit or insert state is left alone, since a refresh would cost the
                // user the open input. An error is logged for its own table, so the remaining ones
                // still get their refresh.
                if (rolledBack && t->Active() && t->State() == db::dsBrowse)
                    t->Refresh();
            } catch (const std::exception &) {
                logDiscardedError("TRlyMldTeilnehmerForm: refresh after a failed post");
            }
        }
    });
    m_runnerAutoInc = new TPmDBAutoInc(this);
    m_runnerAutoInc->SetDataSet(&TeilnStDB);
    m_runnerAutoInc->Loaded();
    OpenTable(ChildDB);
    OpenTable(RptAdressDB);
    OpenTable(RptDB);
    // A team refers to a category and a club, so without at least one of each the window does not
    // open.
    if (KatDB.IsEmpty())
        RefuseOpening(QStringLiteral("Keine Kategorien definiert"));
    if (ClubDB.IsEmpty())
        RefuseOpening(QStringLiteral("Kein Verein eingegeben"));
    ClubDB.SetIndexName(QStringLiteral("OrtAbk"));
    KatDB.SetIndexName(QStringLiteral("KatKurz"));
}

void TRlyMldTeilnehmerForm::setFieldEditors()
{
    auto integer = [this](db::DataSet &table, const char *field, int length, bool showNull) {
        auto *fe = new TPmFieldEXInteger(this);
        fe->ValidLength = length;
        fe->ShowNull = showNull;
        fe->SetNegativErlaubt(false);
        fe->SetField(table, QLatin1String(field));
        return fe;
    };
    auto boolean = [this](db::DataSet &table, const char *field) {
        auto *fe = new TPmFieldEXBoolean(this);
        fe->ValidLength = 1;
        fe->SetField(table, QLatin1String(field));
        return fe;
    };
    fe_StartNr = integer(ChildDB, "StartNr", 5, false);
    fe_StBlock = integer(ChildDB, "StBlock", 4, false);
    for (int i = 0; i < 3; ++i)
        fe_Num[i] = integer(ChildDB, i == 0 ? "Num1" : i == 1 ? "Num2" : "Num3", 5, true);
    // Four digits can be typed, although two are stored: the editor shortens the year after it has
    // been read.
    fe_Jgg = new TPmFieldEXJgg(this);
    fe_Jgg->ValidLength = 4;
    fe_Jgg->ShowNull = true;
    fe_Jgg->SetNegativErlaubt(false);
    fe_Jgg->SetField(TeilnStDB, QStringLiteral("Jgg"));
    fe_SIKartenNr = integer(TeilnStDB, "SIKartenNr", 8, false);
    fe_Bezahlt = boolean(ChildDB, "Bezahlt");
    fe_AKKen = boolean(ChildDB, "AKKen");
    fe_MietSIKarte = boolean(TeilnStDB, "MietSIKarte");
    fe_Maennlich = boolean(TeilnStDB, "Maennlich");
    fe_Maennlich->SetTxTrue(Translate(QStringLiteral("M_Male")));
    fe_Maennlich->SetTxFalse(Translate(QStringLiteral("W_Female")));
    fe_IstStartgeld = new TPmFieldEXCurrency(this);
    fe_IstStartgeld->ValidLength = 9;
    fe_IstStartgeld->ValidDec = 2;
    fe_IstStartgeld->SetField(ChildDB, QStringLiteral("IstStartgeld"));
    fe_KatKurz = new TPmFieldEXKatKurz(this);
    fe_KatKurz->ValidLength = 6;
    fe_KatKurz->SetRefTable(&KatDB);
    fe_KatKurz->SetField(ChildDB, QStringLiteral("KatNr"));
    // Held under its own type first, because Unknown belongs to the derived class. It is set
    // before the editor is tied to the field, so a text without a match finds it in place.
    auto *club = new TPmFieldEXTeamClub(this);
    club->Unknown = [this](const QString &text) { UnknownClub(text); };
    fe_Club = club;
    fe_Club->ValidLength = 41;
    fe_Club->SetRefTable(&ClubDB);
    fe_Club->SetField(ChildDB, QStringLiteral("ClubNr"));
    // The field holds the id of an address record; the cell shows the text that AdressById makes
    // of it. The stored id is not touched.
    TeilnStDB.FieldByName(QStringLiteral("AdressIdNr")).OnGetText = [this](db::Field &f, QString &text, bool) {
        text = AdressById(FieldAsIntDef(f), AdressDB, false);
    };
    ChildDB.FieldByName(QStringLiteral("KatNr")).OnChange.add([this](db::Field &) {
        // Changes outside an edit or insert do not come from input and leave the fee alone.
        if (ChildDB.State() != db::dsEdit && ChildDB.State() != db::dsInsert)
            return;
        const double fee = ChooseFee();
        // A negative result of ChooseFee means that the fee stays as it is. Zero is a valid fee: 0
        // is written, 25 is written, -1 is not.
        if (fee >= 0)
            ChildDB.FieldByName(QStringLiteral("IstStartgeld")).SetAsCurrency(fee);
    });
}

void TRlyMldTeilnehmerForm::buildPickLists()
{
    fe_KatKurz->BindColumn(ChildDBGrid, QStringLiteral("KatNr"));
    fe_Club->BindColumn(ChildDBGrid, QStringLiteral("ClubNr"));
}

void TRlyMldTeilnehmerForm::InitView()
{
    // The editors come first, because the pick lists are bound through them and the fields'
    // display hooks are set there.
    setFieldEditors();
    buildPickLists();
    // designColumns changes the columns the grid already has, so the table must be attached before
    // the design is applied.
    TeilnStDBGrid->SetDataSet(&TeilnStDB);
    // A five-digit start number and the name of a reserve team show whole.
    designColumns(ChildDBGrid, {{"StartNr", "Stnr", 45, "99999"}, {"KatNr", "Kategorie", 55}, {"StBez", "Bez", 47, "Reserve"},
                                {"ClubNr", "Verein", 126}, {"IstStartgeld", "Startgeld", 0}, {"Bezahlt", "Bezahlt", 45},
                                {"StBlock", "Block", 32}, {"AKKen", "AK_notClass", 22}, {"Num1", "Num1", 35},
                                {"Num2", "Num2", 38}, {"Num3", "Num3", 36}});
    designColumns(TeilnStDBGrid, {{"LNr", "Nr", 30}, {"Name", "Nachname", 0}, {"Vorname", "Vorname", 0},
                                  {"Maennlich", "Geschlecht", 0}, {"Jgg", "Jgg", 40}, {"SIKartenNr", "Chip", 70},
                                  {"MietSIKarte", "Gemietet", 0}, {"DBIdNr", "DB Id", 63}, {"AdressIdNr", "Adresse", 197}});
    TChildForm::InitView();
    HelpContext = EntryHelpContext;
    LayoutSet = false;
    DeleteQuestion = Translate(QStringLiteral("Staffel wirklich loeschen?"));
    EventName = RlyWKCfg->Name;
    // Two parallel lists: a caption belongs to the index name at the same position. A new order
    // needs an entry in both.
    fld_indexname->FillIndexList({QStringLiteral("Eingabereihenfolge"), QStringLiteral("Startnr."),
                                  QStringLiteral("Verein"), QStringLiteral("Kategorie")},
                                 {QString(), QStringLiteral("StartNr"), QStringLiteral("ClubNrKat"),
                                  QStringLiteral("KatNr")});
    ui->fld_StartZeitAbs->SetZeitAbsolut(NavAppCfg->StZAbs);
    ui->fld_StartzeitFormat->SetWKZeitTyp(NavAppCfg->StZFormat);
    ui->fld_NameLayout->SetNameLayout(NavAppCfg->NameLayout);
    // Stands behind the restored format, which would otherwise replace the forced one again.
    // Absolute start times are shown as clock times whatever format was saved.
    if (ui->fld_StartZeitAbs->ZeitAbsolut())
        ui->fld_StartzeitFormat->ForceClockFormat();
    createDriver();
    // ChipArrived compares the next Emit card with this number. Starting at 0 keeps a number left
    // from an earlier opening from swallowing the first card.
    LastChipNumber = 0;
    LastPostedClub = -1;
    LastPostedKat = -1;
    // The runners are read before the first field gets the focus, since FocusFirstField moves to
    // the first runner and selects a cell in that grid.
    ShowTeamRunners();
    FocusFirstField();
    SetStatusPanel1(QStringLiteral("<F4>: zum Archiv; <F8>: Staffeln<->Laeufer"));
    miUseArchivClubNr->setChecked(NavAppCfg->ArchiveCopyClubno);
    miSetArchivGemietet->setChecked(NavAppCfg->ArchiveSetRented);
    applyColumnSettings();
    if (NavAppCfg->Archive)
        ShowArchiveWindow();
}

void TRlyMldTeilnehmerForm::createDriver()
{
    // Chip system 0 gets the Emit driver, any other value the SportIdent one. The code that
    // handles cards tests the two pointers to see which is in use. Driver signals arrive from the
    // event loop, where an exception must not leave the slot, so the handlers run through
    // runGuarded.
    if (RlyWKCfg->ChipSystem == 0) {
        m_emitDriver = new TEmitTreiber(this, NavAppCfg->EmitReadDevice);
        m_emitDriver->PlaceLed(ui->LEDPanel);
        connect(m_emitDriver, &TEmitTreiber::DrvData, this, [this] { runGuarded([this] { WMDrvData(); }); });
        // The driver's errors while it reads by itself come as DrvError.
        connect(m_emitDriver, &TEmitTreiber::DrvError, this, [this] {
            runGuarded([this] {
                if (m_emitDriver)
                    m_emitDriver->ShowLastError();
            });
        });
    } else {
        m_siDriver = new TSIV3LeseTreiber(this);
        m_siDriver->PlaceLed(ui->LEDPanel);
        m_siDriver->SI6BlockSelection.clear();
        connect(m_siDriver, &TXstTreiber::DrvData, this, [this] { runGuarded([this] { WMDrvData(); }); });
        // A session that started at the first try leaves the reader's errors
        // asynchronous: read errors, "nicht bereit" (also of a port that
        // closed itself) and the extended-protocol notice come as DrvError.
        connect(m_siDriver, &TXstTreiber::DrvError, this, [this] {
            runGuarded([this] {
                // CloseTables clears the pointer when it frees the driver, so the handler asks for
                // it before use.
                if (m_siDriver)
                    m_siDriver->ShowLastError();
            });
        });
    }
}

void TRlyMldTeilnehmerForm::RememberWorkPanelSize()
{
    TChildForm::RememberWorkPanelSize();
    // Done after the base class, so that the settings in NavAppCfg have the last word on which
    // columns show.
    applyColumnSettings();
}

void TRlyMldTeilnehmerForm::applyColumnSettings()
{
    // Setting a mark by code does not emit triggered, so the click handlers do not run here and
    // the settings are not written back.
    miMldMitArchiv->setChecked(NavAppCfg->Archive);
    miMldQuickEnter->setChecked(NavAppCfg->QuickEnterMode);
    miMldInsertFilter->setChecked(NavAppCfg->FilterInsertEntries);
    for (int i = 0; i < ViewItems.size(); ++i) {
        const ViewItem &v = viewItems[i];
        const bool on = NavAppCfg->*v.setting;
        ViewItems.at(i)->setChecked(on);
        (v.runnerGrid ? TeilnStDBGrid : ChildDBGrid)->ShowColumn(QLatin1String(v.field), on);
    }
}

void TRlyMldTeilnehmerForm::ShowGridColumnClick(QAction *item)
{
    // The position in the menu list leads to the entry in viewItems that holds setting, grid and
    // field. An action that is not in the list gives -1 and changes nothing.
    const int i = int(ViewItems.indexOf(item));
    if (i < 0)
        return;
    const ViewItem &v = viewItems[i];
    bool &setting = NavAppCfg->*v.setting;
    // the click has flipped the check already
    setting = item->isChecked();
    (v.runnerGrid ? TeilnStDBGrid : ChildDBGrid)->ShowColumn(QLatin1String(v.field), setting);
}

void TRlyMldTeilnehmerForm::miMldQuickEnterClick()
{
    // While the window is still being built a change of the mark does not reach the settings.
    if (!Creating)
        NavAppCfg->QuickEnterMode = miMldQuickEnter->isChecked();
}

void TRlyMldTeilnehmerForm::miMldInsertFilterClick()
{
    if (!Creating)
        NavAppCfg->FilterInsertEntries = miMldInsertFilter->isChecked();
}

void TRlyMldTeilnehmerForm::miUseArchivClubNrClick()
{
    NavAppCfg->ArchiveCopyClubno = miUseArchivClubNr->isChecked();
}

void TRlyMldTeilnehmerForm::miSetArchivGemietetClick()
{
    NavAppCfg->ArchiveSetRented = miSetArchivGemietet->isChecked();
}

void TRlyMldTeilnehmerForm::SetPresetLayout(int preset)
{
    if (!AskOkCancel(windowTitle(), QStringLiteral("Zum Setzen dieses Layouts wird die Maske geschlossen.")))
        return;
    // The preset is written into the settings and the column order, then the window closes; the
    // settings take effect when InitView runs at the next opening.
    TNavAppCfg &cfg = *NavAppCfg;
    cfg.Archive = preset != 0;
    // The flags listed are off in all three presets. What differs is set around this loop: preset
    // 0 has neither archive nor quick mode, 1 has both, and 2 has the archive together with start
    // number and payment.
    for (bool *off : {&cfg.IndAddress, &cfg.AddressL2, &cfg.ShowAK, &cfg.ShowDBId, &cfg.ShowBlock, &cfg.ShowT1,
                      &cfg.ShowT2, &cfg.ShowT3, &cfg.ShowN1, &cfg.ShowN2, &cfg.ShowN3, &cfg.FilterInsertEntries})
        *off = false;
    cfg.ShowStno = preset == 2;
    cfg.ShowSICardno = cfg.ShowSex = cfg.ShowRentedSICard = true;
    cfg.ShowPaid = preset == 2;
    cfg.QuickEnterMode = preset == 1;
    QStringList teams{QStringLiteral("KatNr"), QStringLiteral("StBez"), QStringLiteral("ClubNr"),
                      QStringLiteral("IstStartgeld")};
    // Preset 2 puts the start number in front and the payment behind: StartNr, KatNr, StBez,
    // ClubNr, IstStartgeld, Bezahlt. The other two begin with KatNr.
    if (preset == 2)
        teams = QStringList{QStringLiteral("StartNr")} + teams + QStringList{QStringLiteral("Bezahlt")};
    reorderColumns(ChildDBGrid, teams);
    reorderColumns(TeilnStDBGrid, {QStringLiteral("LNr"), QStringLiteral("Name"), QStringLiteral("Vorname"),
                                   QStringLiteral("Jgg"), QStringLiteral("Maennlich"), QStringLiteral("SIKartenNr"),
                                   QStringLiteral("MietSIKarte")});
    // Must be set before close. CloseTables would otherwise overwrite the preset's archive setting
    // with the present visibility of the archive window.
    LayoutSet = true;
    close();
}

// ---- Runners of the current team ----------------------------------------------------------------
bool TRlyMldTeilnehmerForm::ShowTeamRunners()
{
    // The reading goes through m_runners, which calls readTeamRunners by the callback given in the
    // constructor and knows whether the rows are shown. A direct call of readTeamRunners would
    // leave that state behind.
    return m_runners->Show();
}

bool TRlyMldTeilnehmerForm::RunnersShown() const
{
    return m_runners->Shown();
}

void TRlyMldTeilnehmerForm::readTeamRunners()
{
    // A team being inserted has no runner rows yet, so the filter stays on the former team;
    // UpdateActions hides the runner panel during that time.
    if (!ChildDB.Active() || ChildDB.State() == db::dsInsert || !TeilnStDB.Active())
        return;
    // With no team at all the filter asks for team -1, which leaves the runner grid empty instead
    // of showing rows of a team that is gone.
    const int team = ChildDB.IsEmpty() ? -1 : ChildDB.FieldByName(QStringLiteral("IdNr")).AsInteger();
    const QString filter = QStringLiteral("StIdNr=%1").arg(team);
    // For team 17 the filter is "StIdNr=17". It is set when it differs, but the refresh below runs
    // in either case, as another desk may have changed the runners of the same team.
    // ChildSrcDataChange compares this very text, so both places must build it alike.
    if (TeilnStDB.Filter() != filter) {
        TeilnStDB.SetFilter(filter);
        TeilnStDB.SetFiltered(true);
    }
    TeilnStDB.Refresh();
    TeilnStDB.First();
    RunnerCountShown = TeilnStDB.RecordCount();
}

void TRlyMldTeilnehmerForm::ChildSrcDataChange()
{
    TChildForm::ChildSrcDataChange();
    // While the team row is edited or inserted the runners shown stay as they are; they are looked
    // at again once the table is back in browse state.
    if (Creating || ChildDB.State() != db::dsBrowse)
        return;
    const int team = ChildDB.IsEmpty() ? -1 : ChildDB.FieldByName(QStringLiteral("IdNr")).AsInteger();
    // Reading again sets the runner cursor to the first leg, so it is done when the team has
    // changed or its runners could not be shown before, and not at every data change.
    if (!RunnersShown() || TeilnStDB.Filter() != QStringLiteral("StIdNr=%1").arg(team))
        ShowTeamRunners();
}

void TRlyMldTeilnehmerForm::RefreshData()
{
    AdressDB.Refresh();
    ClubDB.Close();
    OpenTable(ClubDB);
    // Filling the list is saved when no club was added: with 40 entries in the list, 41 records
    // lead to a new list and 40 do not.
    if (ClubDB.RecordCount() > fe_Club->ListCount())
        fe_Club->BindColumn(ChildDBGrid, QStringLiteral("ClubNr"));
    TChildForm::RefreshData();
    // Follows the refresh of the teams, after which another team may be the current one.
    ShowTeamRunners();
}

void TRlyMldTeilnehmerForm::FocusFirstField()
{
    // The cursor moves in browse state only, because leaving a row would end an edit that is open.
    if (TeilnStDB.Active() && !TeilnStDB.IsEmpty() && TeilnStDB.State() == db::dsBrowse)
        TeilnStDB.First();
    // The column number counts from 1 and Column from 0, so a first editable column of 2 selects
    // Column(1). Zero or less means that there is none.
    const int col = TeilnStDBGrid->FirstEditableColumn();
    if (col > 0 && TeilnStDB.Active())
        TeilnStDBGrid->SelectField(TeilnStDBGrid->Column(col - 1).FieldName);
    TChildForm::FocusFirstField();
}

void TRlyMldTeilnehmerForm::UpdateActions()
{
    TChildForm::UpdateActions();
    // The base class may ask for an update while the actions are still being made. The two tested
    // are made at the start and near the end of createActions.
    if (!miSIKartesuchen || !miSendEMails)
        return;
    const bool browse = ChildDB.State() == db::dsBrowse;
    // Narrows the state that the base class has just set, so its call has to come first. The chip
    // search below takes over the result.
    miSuchen->setEnabled(miSuchen->isEnabled() && !ChildDB.IndexName().isEmpty());
    miSIKartesuchen->setEnabled(miSuchen->isEnabled());
    miMldJumpSI->setEnabled(miReport->isEnabled());
    miTeilnStDelete->setEnabled(browse && TeilnStDB.Active() && !TeilnStDB.IsEmpty() && RunnersShown());
    miMldClubNeu->setEnabled(true);
    miMldClubArchiv->setEnabled(true);
    miMldClubEdit->setEnabled(ChildDB.Active() && browse && !ChildDB.IsEmpty());
    for (QAction *a : {miMldTeilnehmerzahlen, miRptRented, miRptAdressen})
        a->setEnabled(miReport->isEnabled());
    // Labels and interface files for every report but the counts and the
    // rented chips; e-mail for the lists by club.
    const bool listed = ReportKind != 2 && ReportKind != 21 && ReportKind != 3 && ReportKind != 31 && ReportKind != 32;
    for (QAction *a : {miLabelReport, miInterfaceReport, miInterfaceReportStandard, miInterfaceReportLegsOnly})
        a->setEnabled(listed);
    tbInterfaceReport->setEnabled(listed);
    miInterfaceReportLegsOnly->setEnabled(listed && ReportKind != 4);
    // Independent of the flag above: kind 32 has e-mail but no labels or interface files, while
    // kind 12 has them all.
    miSendEMails->setEnabled(ReportKind == 12 || ReportKind == 32);
    const bool inserting = ChildDB.State() == db::dsInsert;
    try {
        // isHidden tells whether the panel itself was hidden, not whether the window is on screen.
        // The branches therefore run at the change into or out of an insert, and repeated updates
        // do not pull the focus back to the window.
        if (inserting && !ui->pn_TeilnSt->isHidden()) {
            ui->pn_TeilnSt->hide();
            if (ArchiveWindow)
                ArchiveWindow->hide();
            FocusWindow();
        } else if (!inserting && ui->pn_TeilnSt->isHidden()) {
            ui->pn_TeilnSt->show();
            // The archive window comes back if its menu item is still checked, so an insert does
            // not undo the user's choice.
            if (ArchiveWindow && miMldMitArchiv->isChecked())
                ArchiveWindow->show();
            FocusWindow();
        }
    } catch (const std::exception &) {
        logDiscardedError("TRlyMldTeilnehmerForm: showing or hiding the runner panel");
    }
}

void TRlyMldTeilnehmerForm::SwitchGrid()
{
    // An open cell editor has the focus in place of its grid and must count as the grid, or the
    // key would lead back to the same one.
    if (ChildDBGrid->hasFocus() || (ChildDBGrid->OpenEditor() && ChildDBGrid->OpenEditor()->hasFocus())) {
        if (!ui->pn_TeilnSt->isHidden())
            TeilnStDBGrid->setFocus();
    } else {
        ChildDBGrid->setFocus();
    }
}

void TRlyMldTeilnehmerForm::miSuchenClick()
{
    ExecModal(new TSuchTeilnForm(this, ChildDB, ClubDB, KatDB, -1), [](TSuchTeilnForm &dialog, int) {
        dialog.setWindowTitle(Translate(QStringLiteral("Staffel suchen")));
    });
    // The dialog works on ChildDB itself and may have moved it to another team.
    ShowTeamRunners();
    FocusWindow();
}

// ---- Layout of the runner grid --------------------------------------------------------------------
void TRlyMldTeilnehmerForm::SaveGridLayout()
{
    TChildForm::SaveGridLayout();
    // Opened after the base class has saved, so that the file written below contains its entries
    // too.
    IniFile ini(SettingsFileName());
    // The runner grid has a section of its own, named like the team grid's with a 2 behind it; in
    // a common section the two grids would overwrite each other's entries.
    const QString section = SectionName() + QLatin1Char('2');
    TeilnStDBGrid->SaveLayout(ini, section);
    ini.writeInteger(section, QStringLiteral("TeilnStDBGrid.Height"), ui->pn_TeilnSt->height());
    ini.save();
}

void TRlyMldTeilnehmerForm::LoadGridLayout()
{
    TChildForm::LoadGridLayout();
    const IniFile ini(SettingsFileName());
    const QString section = SectionName() + QLatin1Char('2');
    TeilnStDBGrid->LoadLayout(ini, section);
    const int height = ini.readInteger(section, QStringLiteral("TeilnStDBGrid.Height"), -1);
    if (height > 0) {
        QList<int> sizes = ui->Splitter1->sizes();
        if (sizes.size() == 2) {
            // The saved height goes to the runner panel and the rest to the teams: 300 and 200
            // with a saved 180 become 320 and 180. A saved 600 would leave -100 for the teams,
            // which is raised to 0.
            const int total = sizes.at(0) + sizes.at(1);
            ui->Splitter1->setSizes({qMax(0, total - height), height});
        }
    }
}

void TRlyMldTeilnehmerForm::ResetGridLayout()
{
    TChildForm::ResetGridLayout();
    IniFile ini(SettingsFileName());
    ini.eraseSection(SectionName() + QLatin1Char('2'));
    ini.save();
    // Erasing the section affects the next opening; this call resets the grid that is on screen
    // now.
    TeilnStDBGrid->RestoreDesignLayout();
}

void TRlyMldTeilnehmerForm::CloseTables()
{
    // A preset layout has set the setting itself.
    if (!LayoutSet)
        NavAppCfg->Archive = ArchiveWindow && ArchiveWindow->isVisible();
    // The visibility has been stored above, as a closed window would count as not wanted. An error
    // while closing it is logged and the tables are still closed.
    if (ArchiveWindow) {
        try {
            ArchiveWindow->close();
        } catch (const std::exception &) {
            logDiscardedError("TRlyMldTeilnehmerForm: closing the archive window");
        }
    }
    ArchiveWindow = nullptr;
    NavAppCfg->StZAbs = ui->fld_StartZeitAbs->ZeitAbsolut();
    NavAppCfg->StZFormat = TWKZeitTyp(ui->fld_StartzeitFormat->WKZeitTyp());
    NavAppCfg->NameLayout = ui->fld_NameLayout->NameLayout();
    // The range dialog exists once a report has asked for it; without it the saved choice stays.
    if (RangeTeams && RlyAppCfg)
        RlyAppCfg->PrintNames = RangeTeams->MitNamen();
    // Freed before the tables close, so that no card can arrive for a table that is shut. The
    // cleared pointer keeps the destructor from freeing the driver again.
    if (m_siDriver) {
        TXstTreiber::Free(m_siDriver);
        m_siDriver = nullptr;
    }
    // The grid lets go of the runner table before it closes, and the base class follows after the
    // window's own tables.
    TeilnStDBGrid->SetDataSet(nullptr);
    for (db::Table *t : {&ChildDB, &ClubDB, &KatDB, &BahnenDB, &AdressDB, &SITeilnDB, &TeilnStDB, &RptTeilnStDB,
                         &ArchivTeilnDB, &ArchivClubDB, &ArchivKatDB, &ArchivAdressDB, &RptAdressDB, &RptDB})
        CloseTable(*t);
    TChildForm::CloseTables();
}

} // namespace rdesk
