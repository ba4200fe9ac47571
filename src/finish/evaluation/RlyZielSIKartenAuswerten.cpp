/*
 * Shows the relay teams in a grid and, for one runner of the chosen team, the card with its
 * punches, times, status and verdict, and lets the user correct and save them. A grid scroll
 * filters the runner cursor to the team, and ShowBahn then reads the runner into m_card and
 * m_shown. Edits change only m_card, the fields and the change mark until PostRecord stores them.
 * Reads wait briefly for another desk's lock; the runner part then stays empty until lockReleased
 * reads again. m_opening, m_filling and m_scrolling keep the handlers from reacting to the
 * window's own changes.
 */
#include "finish/evaluation/RlyZielSIKartenAuswerten.h"

#include "finish/evaluation/CardEdit.h"
#include "finish/evaluation/EvalReport.h"
#include "finish/evaluation/NavSICheckStempelDlg.h"
#include "finish/evaluation/SIInsertCodeDlg.h"
#include "finish/evaluation/SIStempelDlg.h"
#include "finish/readout/CardProtocol.h"

#include "ui_RlyZielSIKartenAuswerten.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/DbFailure.h"
#include "data/Lookups.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/RlyResults.h"
#include "data/RlyWKDaten.h"
#include "data/TableChecks.h"
#include "data/WKCfg.h"
#include "entries/dialogs/SuchTeiln.h"
#include "frame/GridReads.h"
#include "frame/ModalDialog.h"
#include "frame/PmComp.h"
#include "frame/PmDBFields.h"
#include "frame/PmDBGrid.h"
#include "frame/RlyEmitCfgDlg.h"
#include "frame/RlySICfgDlg.h"
#include "platform/Clock.h"
#include "platform/Errors.h"
#include "platform/MessageService.h"
#include "platform/db/LockWait.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDateTime>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>

namespace rdesk {

using namespace evaluation;

namespace {

// A null field reads as -1, so callers can test ids, legs and chip numbers with "> 0". The
// const_cast is there because the helper takes a const data set and calls FieldByName on it.
int fieldInt(const db::DataSet &t, const QString &field)
{
    const db::Field &f = const_cast<db::DataSet &>(t).FieldByName(field);
    return f.IsNull() ? -1 : f.AsInteger();
}

// 0 days stands for "no time" and gives an empty text, not the calendar's first day.
QString dateTimeText(double days)
{
    if (days == 0)
        return QString();
    return DaysToDateTime(days).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

// Draws the tab-separated columns of a list line right-aligned, in the
// colour the window gives the line.
class TColumnsDelegate : public QStyledItemDelegate
{
public:
    // The colour function may be empty, as for the course list; the lines then take the palette's
    // text colour.
    TColumnsDelegate(QObject *parent, QList<int> widths, std::function<QColor(int)> color)
        : QStyledItemDelegate(parent), m_widths(std::move(widths)), m_color(std::move(color))
    {
    }
    // The style draws the item without its text, which leaves background, selection and focus as
    // usual; the columns are then painted over it.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        const QString text = o.text;
        o.text.clear();
        QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &o, painter, o.widget);
        const QStringList parts = text.split(QLatin1Char('\t'));
        QColor c = m_color ? m_color(index.row()) : QColor();
        // A selected line ignores its own colour, so that it stays readable on the highlight.
        if (!c.isValid() || (o.state & QStyle::State_Selected))
            c = o.palette.color((o.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text);
        painter->save();
        painter->setPen(c);
        int x = o.rect.left();
        // Columns are cut to the widths given: with {40, 50, 90} they start at 0, 40 and 90 and
        // are 34, 44 and 84 wide, the 6 left over being the gap. A fourth part would not be drawn.
        for (int i = 0; i < parts.size() && i < m_widths.size(); ++i) {
            const QRect r(x, o.rect.top(), m_widths[i] - 6, o.rect.height());
            painter->drawText(r, Qt::AlignRight | Qt::AlignVCenter, parts[i]);
            x += m_widths[i];
        }
        painter->restore();
    }

private:
    QList<int> m_widths;
    std::function<QColor(int)> m_color;
};

// Paints the team result cell on the background its status gives.
class TTeamResultDelegate : public QStyledItemDelegate
{
public:
    // Keeps a reference to the team table, which must therefore outlive the delegate.
    TTeamResultDelegate(QObject *parent, db::DataSet &team) : QStyledItemDelegate(parent), m_team(team) {}
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The three calculated fields are looked up by name at each paint; if one is absent or the
        // table is closed, the cell is painted without a background of its own.
        const db::Field *total = m_team.FindField(QStringLiteral("GesamtZeit"));
        const db::Field *status = m_team.FindField(QStringLiteral("GesNcKen"));
        const db::Field *mass = m_team.FindField(QStringLiteral("GesNotstartOK"));
        QColor c;
        if (total && status && mass && m_team.Active()) {
            // a row that cannot be read now (another desk's lock) keeps the plain background
            ReadForPaint([&] {
                // Values are fetched by the row being painted, not from the current record. A null
                // total counts as NoTime, so a team without a result still gets the colour of its
                // status.
                const QVariant t = m_team.ValueAt(index.row(), total->Index());
                c = TeamResultColor(m_team.ValueAt(index.row(), status->Index()).toInt(), t.isNull() ? NoTime : t.toInt(),
                                    m_team.ValueAt(index.row(), mass->Index()).toBool());
            });
        }
        if (c.isValid())
            painter->fillRect(option.rect, c);
        // The base class paints last, so that text and selection lie above the coloured
        // background.
        QStyledItemDelegate::paint(painter, option, index);
    }

private:
    db::DataSet &m_team;
};

QAction *newAction(QObject *owner, const char *text, const char *name, const char *hint = nullptr)
{
    auto *a = new QAction(QLatin1String(text), owner);
    a->setObjectName(QLatin1String(name));
    if (hint)
        a->setToolTip(QLatin1String(hint));
    return a;
}

} // namespace

// Builds the widgets, menus and connections, but reads no data: tables are attached and opened
// later, and InitView fills the controls.
TRlyZielSIKartenAuswertenForm::TRlyZielSIKartenAuswertenForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TChildForm(owner, mainFormUtil), ui(std::make_unique<Ui::TRlyZielSIKartenAuswertenForm>())
{
    setObjectName(QStringLiteral("TRlyZielSIKartenAuswertenForm"));
    HelpContext = HelpTopic;
    ui->setupUi(WorkContent);
    setWindowTitle(QStringLiteral("Chips auswerten"));
    ui->SICardMovePanel->hide();
    ui->spl_Main->setStretchFactor(0, 1);
    ui->spl_Main->setStretchFactor(1, 2);
    // Two columns for the course and three for the punches. PunchLineColor is asked at paint time,
    // so a new m_refIndex shows at the next repaint without refilling the list.
    ui->fld_BahnCode->setItemDelegate(new TColumnsDelegate(ui->fld_BahnCode, {40, 50}, {}));
    ui->fld_Stempel->setItemDelegate(
        new TColumnsDelegate(ui->fld_Stempel, {40, 50, 90}, [this](int line) { return PunchLineColor(line); }));
    buildMenus();
    connectForm();
    // What other windows of the desk store shows here too (see followStored).
    m_follow = new QTimer(this);
    m_follow->setInterval(FollowMs);
    connect(m_follow, &QTimer::timeout, this, [this] { runGuarded([this] { followStored(); }); });
    connect(&TLockWatch::Instance(), &TLockWatch::released, this, [this] { runGuarded([this] { lockReleased(); }); });

    // The commands reach these dialogs and the clock through function members, which can be
    // replaced. A replacement for AskCode or AskChip has to return 0 or less for "nothing chosen",
    // as the callers test for that.
    RunPunchDialog = [](TSIStempelForm &dialog) { return dialog.exec() == QDialog::Accepted; };
    AskCode = [] { return AskInsertCode(true); };
    AskChip = [] { return AskChipNumber(0); };
    AskBatchCode = [] { return AskInsertCode(false); };
    AskCheckTimes = [](WKZeit &minimum, WKZeit &maximum) { return AskCheckstempel(minimum, maximum); };
    // m_emit is read when the dialog opens, not here, because AttachTables sets it only later.
    ProcessingDialog = [this] {
        if (m_emit)
            ExecModal(new TRlyEmitCfgForm(this));
        else
            ExecModal(new TRlySICfgForm(this));
    };
    Now = [] { return DateTimeToDays(Clock::instance().now()); };
    // An empty card exists from the start, so the handlers can use m_card without a null check. It
    // is refilled in place and not exchanged by ShowBahn.
    m_card = std::make_unique<TDBSITeilnSatz>(-1, 0, 0, 0, false);
}

TRlyZielSIKartenAuswertenForm::~TRlyZielSIKartenAuswertenForm() = default;

// Adapts the inherited edit menu and creates the window's own actions. Their handlers are bound
// through the table at the end; an action missing from it gets no handler here.
void TRlyZielSIKartenAuswertenForm::buildMenus()
{
    // Teams are neither added here; "Loeschen" deletes the runner's chip.
    miInsert->setVisible(false);
    tbInsert->hide();
    miDelete->setText(QStringLiteral("Chip &loeschen"));
    miDelete->setToolTip(QStringLiteral("Aktuellen Chip loeschen"));
    miSuchen->setToolTip(QStringLiteral("Staffel suchen"));
    DeleteQuestion = QStringLiteral("Der Chip dieses Laeufers wird geloescht.");

    miSIPostenEinfuegenEinzeln = newAction(this, "Posten &einfuegen (aktueller Laeufer)", "miSIPostenEinfuegenEinzeln");
    miSIKartesuchen = newAction(this, "Chip suc&hen", "miSIKartesuchen");
    miSIKarteVerschieben = newAction(this, "Chip verschie&ben", "miSIKarteVerschieben",
                                     "Den aktuellen Chip einem anderen Laeufer zuordnen");
    miSICfg = newAction(this, "&Verarbeitung", "miSICfg", "Einstellungen zur Verarbeitung der Chips");
    miSIaktSchnellwertung = newAction(this, "Aktuelle &Schnellwertung", "miSIaktSchnellwertung",
                                      "Schnellwertungs-Abschnitt dieses Laeufers drucken");
    miBearbeiten->addSeparator();
    miBearbeiten->addAction(miSIKartesuchen);
    miBearbeiten->addAction(miSIKarteVerschieben);
    buildReportCommands();

    StempelMenu = new QMenu(this);
    StempelMenu->setObjectName(QStringLiteral("StempelMenu"));
    miStempelAendern = newAction(this, "Ae&ndern", "miStempelAendern");
    miStempelEinfuegen = newAction(this, "&Einfuegen", "miStempelEinfuegen");
    miStempelLoeschen = newAction(this, "&LoeschenDel", "miStempelLoeschen");
    StempelMenu->addActions({miStempelAendern, miStempelEinfuegen, miStempelLoeschen});

    using W = TRlyZielSIKartenAuswertenForm;
    // Member function pointers without arguments, so a handler that needs one cannot be listed and
    // must be connected by a lambda, as the two 250 buttons are in connectForm.
    const std::pair<QAction *, void (W::*)()> commands[] = {
        {miSIPostenEinfuegenEinzeln, &W::miSIPostenEinfuegenEinzelnClick},
        {miSIKartesuchen, &W::miSIKartesuchenClick},
        {miSIKarteVerschieben, &W::miSIKarteVerschiebenClick},
        {miSICfg, &W::miSICfgClick},
        {miStempelAendern, &W::miStempelAendernClick},
        {miStempelEinfuegen, &W::miStempelEinfuegenClick},
        {miStempelLoeschen, &W::miStempelLoeschenClick},
    };
    for (const auto &[action, handler] : commands)
        connectGuarded(action, &QAction::triggered, this, handler);
}

// Joins the controls to their handlers. Most handlers run guarded, and those for fields and status
// must tell the user's input from values the window sets itself.
void TRlyZielSIKartenAuswertenForm::connectForm()
{
    using W = TRlyZielSIKartenAuswertenForm;
    const std::pair<QAbstractButton *, void (W::*)()> buttons[] = {
        {ui->btn_TeilnStUp, &W::btn_TeilnStUpClick},   {ui->btn_TeilnStDown, &W::btn_TeilnStDownClick},
        {ui->btn_Verschieben, &W::btn_VerschiebenClick}, {ui->btn_Tauschen, &W::btn_TauschenClick},
        {ui->btn_Abbrechen, &W::btn_AbbrechenClick},
    };
    for (const auto &[button, handler] : buttons)
        connectGuarded(button, &QAbstractButton::clicked, this, handler);
    // The flag is the direction handed to SwitchReference: false for up, true for down.
    connect(ui->btn_Switch250Up, &QToolButton::clicked, this,
            [this] { runGuarded([this] { btn_Switch250Click(false); }); });
    connect(ui->btn_Switch250Down, &QToolButton::clicked, this,
            [this] { runGuarded([this] { btn_Switch250Click(true); }); });

    // Edits of the enabled time fields and of the status mark the record;
    // a typed finish is remembered as the user's.
    for (TPmWKZeitEdit *e : {ui->fld_StartStempel, ui->fld_ZielStempel, ui->fld_CheckStempel, ui->fld_Start,
                             ui->fld_Ziel})
        connect(e, &QLineEdit::textEdited, this, [this, e] {
            // A disabled field or one being filled by the window must not mark the runner as
            // changed, since the mark leads to the save question on leaving.
            if (!e->isEnabled() || m_filling)
                return;
            // Only these two flags make Edits pass on a finish time. Without them the field's
            // value counts as display only and is not handed to the save.
            if (e == ui->fld_ZielStempel)
                m_typedFinishPunch = true;
            else if (e == ui->fld_Ziel)
                m_typedFinish = true;
            markChanged();
        });
    // This signal also comes when the program sets the index, unlike the textEdited above, so
    // m_filling is the only thing that tells a shown status from a chosen one.
    connect(ui->fld_NCKen, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling)
            markChanged();
    });
    // The activated signal comes only from the user's choice; InitView can set these boxes without
    // starting the handlers.
    for (QComboBox *c : std::initializer_list<QComboBox *>{ui->fld_RptzeitFormat, ui->fld_StartZeitAbs})
        connectGuarded(c, &QComboBox::activated, this, &W::timeFormatChosen);
    connectGuarded(ui->fld_NameLayout, &QComboBox::activated, this, &W::nameLayoutChosen);
    QListWidget *punches = ui->fld_Stempel;
    connect(punches, &QListWidget::customContextMenuRequested, this, [this, punches](const QPoint &pos) {
        runGuarded([this, punches, pos] {
            // A right click on a line selects it first, so the menu acts on the line under the
            // mouse. Below the last line the row is -1 and the current selection stays.
            const int line = punches->indexAt(pos).row();
            if (line >= 0)
                punches->setCurrentRow(line);
            if (!PreparePunchMenu(punches->currentRow())) {
                QApplication::beep();
                return;
            }
            StempelMenu->popup(punches->viewport()->mapToGlobal(pos));
        });
    });
    connectGuarded(punches, &QListWidget::itemDoubleClicked, this, &W::punchDoubleClicked);
    // The filter delivers Insert and Delete on the punch list to eventFilter.
    punches->installEventFilter(this);
    for (QLineEdit *e : {static_cast<QLineEdit *>(ui->fld_CheckStempel), static_cast<QLineEdit *>(ui->fld_ClearStempel)})
        e->setReadOnly(true);
}

// A time format or the absolute times chosen: clock times need hours.
void TRlyZielSIKartenAuswertenForm::timeFormatChosen()
{
    // Comes before SetupTimeEdits, which reads the format box and passes its value to the time
    // fields.
    if (ui->fld_StartZeitAbs->ZeitAbsolut())
        ui->fld_RptzeitFormat->ForceClockFormat();
    SetupTimeEdits();
    // ShowBahn reads the runner again and drops the change mark, so this path must not run over
    // unsaved edits; UpdateActions switches both boxes by the state's TimeFormat for that.
    if (!m_opening)
        ShowBahn();
}

void TRlyZielSIKartenAuswertenForm::nameLayoutChosen()
{
    // Only the name text is made anew. The runner is not read again, so pending edits survive a
    // change of layout.
    if (TeilnStDB.Active() && !TeilnStDB.IsEmpty())
        ui->fld_Name->setText(PersonName(TeilnStDB, ui->fld_NameLayout->NameLayout()));
}

// A double click on a punch edits it at once.
void TRlyZielSIKartenAuswertenForm::punchDoubleClicked()
{
    // PreparePunchMenu sets the enabled state for the current line first; the action's state is
    // then the permission to edit, the same rule as for menu and keys.
    if (PreparePunchMenu(ui->fld_Stempel->currentRow()) && miStempelAendern->isEnabled())
        miStempelAendernClick();
}

// ---- Tables -------------------------------------------------------------------------------------

void TRlyZielSIKartenAuswertenForm::AttachTables()
{
    // Grid must point at the form's grid before the base class works with it.
    Grid = ui->ChildDBGrid;
    // Several cursors stand on the same table on purpose. ChildDB carries the grid and TeilnStDB
    // the runner shown, while CardTeilnDB and RptTeilnStDB are handed to the evaluation functions,
    // which can move them without scrolling the display. KatCalcDB likewise serves the calculated
    // fields apart from KatDB.
    const std::pair<db::Table *, const char *> list[] = {
        {&ChildDB, "Teiln"},    {&RptDB, "Teiln"},         {&CardTeilnDB, "Teiln"},   {&KatDB, "Kat"},
        {&KatCalcDB, "Kat"},    {&ClubDB, "Club"},         {&BahnenDB, "Bahnen"},     {&BahnteilDB, "BahnTeil"},
        {&TeilnStDB, "TeilnSt"}, {&RptTeilnStDB, "TeilnSt"}, {&SITeilnDB, "SITeiln"}, {&PosReservDB, "PosReserv"},
    };
    for (const auto &[table, name] : list) {
        UrWKDaten->AttachTable(*table);
        table->SetTableName(QLatin1String(name));
    }
    // Chip system 0 is Emit; any other value, or no event settings, makes this an SI window. The
    // flag also picks the tool buttons and the settings dialog.
    m_emit = RlyWKCfg && RlyWKCfg->ChipSystem == 0;
    ui->btn_Switch250Up->setVisible(m_emit);
    ui->btn_Switch250Down->setVisible(m_emit);
    ui->lbl_CheckStempel->setText(Translate(m_emit ? QStringLiteral("Lesen") : QStringLiteral("Pruefen")));
    for (QWidget *w : std::initializer_list<QWidget *>{ui->lbl_ClearStempel, ui->fld_ClearStempel, ui->fld_ClearCodeNr})
        w->setVisible(!m_emit);
    for (QToolButton *b : {tbSIFehlstempel, tbSIPostenEinfuegen, tbSIPostenEinfuegenEinzeln, tbSIKarteVerschieben,
                           tbDelete, tbSICodeKontrolle})
        b->setVisible(!m_emit);
    for (QToolButton *b : {tbEmitFehlstempel, tbEmitPostenEinfuegen, tbEmitPostenEinfuegenEinzeln,
                           tbEmitKarteVerschieben, tbEmitDelete, tbEmitCodeKontrolle})
        b->setVisible(m_emit);
    // The team result of each row (the form's calculated fields).
    if (!ChildDB.FindField(QStringLiteral("GesamtZeit"))) {
        // Guarded by the FindField above, so that attaching again adds neither the fields nor the
        // handler a second time.
        ChildDB.AddCalcField(QStringLiteral("GesamtZeit"), db::FieldType::Integer);
        ChildDB.AddCalcField(QStringLiteral("GesNcKen"), db::FieldType::Integer);
        ChildDB.AddCalcField(QStringLiteral("GesNotstartOK"), db::FieldType::Boolean);
        // One computation gives three results: the total is returned, status and mass start come
        // back through the arguments. The team delegate and the GesamtZeit text read them from the
        // row.
        ChildDB.OnCalcFields.add([this](db::DataSet &team) {
            bool massStart = false;
            int status = 0;
            const WKZeit total = RlyWKDaten->ComputeTeamResult(MaxLegs, team, KatCalcDB, massStart, status);
            team.FieldByName(QStringLiteral("GesamtZeit")).SetAsInteger(total);
            team.FieldByName(QStringLiteral("GesNcKen")).SetAsInteger(status);
            team.FieldByName(QStringLiteral("GesNotstartOK")).SetAsBoolean(massStart);
        });
    }
}

// Sets the indexes and opens the cursors with m_opening on, which InitView clears once the
// controls are filled. Until then scroll handlers, ShowTeamLaeufer and the timer do nothing.
void TRlyZielSIKartenAuswertenForm::OpenTables()
{
    m_opening = true;
    // Runners are ordered by the StLNr index, so the first record after the team filter is the one
    // ShowTeamLaeufer falls back to.
    TeilnStDB.SetIndexName(QStringLiteral("StLNr"));
    RptTeilnStDB.SetIndexName(QStringLiteral("StLNr"));
    PosReservDB.SetIndexName(QString());
    // ChildDB opens last, because its rows need KatCalcDB for the team result and ClubDB for the
    // team name. CloseTables closes it first for the same reason.
    for (db::Table *t : {&KatDB, &KatCalcDB, &ClubDB, &BahnenDB, &BahnteilDB, &TeilnStDB, &RptTeilnStDB, &SITeilnDB,
                         &PosReservDB, &CardTeilnDB, &RptDB, &ChildDB})
        OpenTable(*t);
}

void TRlyZielSIKartenAuswertenForm::CloseTables()
{
    // The display choices are kept for the next opening; InitView reads the same three settings
    // back.
    if (RlyAppCfg) {
        RlyAppCfg->StZAbs = ui->fld_StartZeitAbs->ZeitAbsolut();
        RlyAppCfg->RptZFormat = TWKZeitTyp(ui->fld_RptzeitFormat->WKZeitTyp());
        RlyAppCfg->NameLayout = ui->fld_NameLayout->NameLayout();
    }
    // The timer stops before the tables close, so that no tick looks at closed cursors.
    m_follow->stop();
    // A change mark still set is dropped here without a question; asking whether to save has to
    // happen before this call.
    SetModified(false);
    for (db::Table *t : {&ChildDB, &RptDB, &CardTeilnDB, &KatDB, &KatCalcDB, &ClubDB, &BahnenDB, &BahnteilDB,
                         &TeilnStDB, &RptTeilnStDB, &SITeilnDB, &PosReservDB})
        CloseTable(*t);
    TChildForm::CloseTables();
}

void TRlyZielSIKartenAuswertenForm::setupGrid()
{
    // The columns are the form's; their titles are the fields' labels.
    const std::tuple<const char *, const char *, int> columns[] = {
        {"StartNr", "Stnr", 50},
        {"KatNr", "Kategorie", 120},
        {"ClubNr", "Staffel", 220},
        {"GesamtZeit", "Gesamtzeit/Wertung", 130},
    };
    TPmDBGrid *grid = ui->ChildDBGrid;
    QList<TPmDBColumn> design = grid->Model()->Columns();
    // The label goes to the field, the width to the design column of the same name. A field
    // without such a column keeps its label and the width is not used.
    for (const auto &[field, label, width] : columns) {
        ChildDB.FieldByName(QLatin1String(field)).SetDisplayLabel(QLatin1String(label));
        for (TPmDBColumn &c : design)
            if (c.FieldName == QLatin1String(field))
                c.Width = width;
    }
    grid->SetColumns(design);
    // A negative index means that the grid has no result column; the team delegate is then not
    // installed.
    const int result = grid->ColumnOfField(QStringLiteral("GesamtZeit"));
    if (result >= 0)
        grid->setItemDelegateForColumn(result, new TTeamResultDelegate(grid, ChildDB));
    ChildDB.FieldByName(QStringLiteral("KatNr")).OnGetText = [this](db::Field &f, QString &text, bool) {
        text = f.IsNull() ? QString() : KatLangById(f.AsInteger(), KatCalcDB);
        if (text.isEmpty())
            text = QStringLiteral("???");
    };
    ChildDB.FieldByName(QStringLiteral("ClubNr")).OnGetText = [this](db::Field &, QString &text, bool) {
        text = TeamDisplayName(ChildDB, ClubDB);
    };
    ChildDB.FieldByName(QStringLiteral("GesamtZeit")).OnGetText = [this](db::Field &f, QString &text, bool) {
        // A null status reaches TeamResultText as -1 and a null total as NoTime. The format is
        // read at each call, so the column follows the format box.
        text = TeamResultText(fieldInt(ChildDB, QStringLiteral("GesNcKen")), f.IsNull() ? NoTime : f.AsInteger(),
                              ui->fld_RptzeitFormat->WKZeitTyp());
    };
}

// ---- Opening ------------------------------------------------------------------------------------

void TRlyZielSIKartenAuswertenForm::InitView()
{
    // The first display depends on the order below: fill the controls, create the punch dialog,
    // add the scroll handlers, clear m_opening, show the first team, then start the timer.
    setupGrid();
    TChildForm::InitView();
    EventName = RlyWKCfg ? RlyWKCfg->Name : QString();
    LabelTitle = Translate(QStringLiteral("Schnellwertungsabschnitte"));
    m_moveMode = false;
    // No leg is remembered yet, so the first team shows its first runner.
    m_lastLeg = -1;
    // Filling the box changes its index, which would mark a runner as changed before one is shown.
    m_filling = true;
    ui->fld_NCKen->clear();
    // The order is the rule here: an item's index from 0 to 5 is its status number, and fillStatus
    // and ShownStatus use it without a table.
    for (const char *item : {"OK", "N Ang", "Aufg", "Fehlst", "Disqu", "ZeitUeb"})
        ui->fld_NCKen->addItem(Translate(QLatin1String(item)));
    ui->fld_NCKen->setCurrentIndex(0);
    m_filling = false;
    SetModified(false);
    if (RlyAppCfg) {
        ui->fld_RptzeitFormat->SetWKZeitTyp(RlyAppCfg->RptZFormat);
        ui->fld_StartZeitAbs->SetZeitAbsolut(RlyAppCfg->StZAbs);
        ui->fld_NameLayout->SetNameLayout(RlyAppCfg->NameLayout);
    }
    if (ui->fld_StartZeitAbs->ZeitAbsolut())
        ui->fld_RptzeitFormat->ForceClockFormat();
    // Must exist before SetupTimeEdits, which passes format and zero time on to it.
    m_punchDialog = new TSIStempelForm(this);
    SetupTimeEdits();
    UpdateTimeControls();
    fld_indexname->FillIndexList({QStringLiteral("Startnr."), QStringLiteral("Verein"), QStringLiteral("Kategorie"),
                                  QStringLiteral("Eingabereihenfolge")},
                                 {QStringLiteral("StartNr"), QStringLiteral("ClubNr"), QStringLiteral("KatNr"),
                                  QString()});
    // Leaving a changed runner by scrolling the teams settles the change
    // first ("Aenderungen speichern?"); the scroll then goes ahead.
    ChildDB.BeforeScroll.add([this](db::DataSet &) {
        // m_scrolling keeps this from entering itself, and tells PostRecord and CancelRecord that
        // another team follows, so they do not show the old one again.
        if (m_opening || m_filling || m_scrolling || !Modified())
            return;
        m_scrolling = true;
        m_saveLocked = false;
        runGuarded([this] { CanLeaveRecord(); });
        m_scrolling = false;
        // PostRecord sets m_saveLocked when a lock prevented the save. The abort is raised here,
        // outside runGuarded, so that it reaches the scroll and stops it.
        if (m_saveLocked) {
            // Another desk held the event: the runner stays with the changes.
            m_saveLocked = false;
            silentAbort();
        }
        // Without a lock the scroll goes on after any answer, and the mark must not pass to the
        // next team's runner.
        SetModified(false);
    });
    ChildDB.AfterScroll.add([this](db::DataSet &) {
        if (m_opening || m_filling)
            return;
        // -1 asks for the leg shown last, so scrolling through the teams compares the same leg.
        runGuarded([this] { showTeamRunner(-1); });
    });
    // Parking changes stored data, so the grid is read again, but only if something was parked.
    if (parkReadOuts())
        ChildDB.Refresh();
    // Has to be cleared before the first display, as ShowTeamLaeufer returns at once while it is
    // set.
    m_opening = false;
    ChildDB.First();
    showTeamRunner(-1);
    // Comes after the first display, as it may open the settings dialog, whose handler reads the
    // runner again.
    checkSettings();
    FocusFirstField();
    m_follow->start();
}

// Sends the user to the settings dialog when they are not confirmed or, for Emit, when a finish is
// used without a finish code. Example: Emit with UseFinish on and EmitFinishCode 0 asks even if
// SIOptionsOK is set.
void TRlyZielSIKartenAuswertenForm::checkSettings()
{
    if (!RlyWKCfg)
        return;
    const bool emitWithoutFinish = m_emit && RlyWKCfg->UseFinish && RlyWKCfg->EmitFinishCode <= 0;
    if (RlyWKCfg->SIOptionsOK && !emitWithoutFinish)
        return;
    ShowInfo(windowTitle(), m_emit ? QStringLiteral("Bitte ueberpruefen Sie die Emit Einstellungen.")
                                   : QStringLiteral("Bitte ueberpruefen Sie die SPORTident Einstellungen."));
    miSICfgClick();
}

// The base class places the window first, then its height is judged. With 450 below the top it
// becomes 450, with 900 it stops at 600, and with 200 it stays at 300.
void TRlyZielSIKartenAuswertenForm::PlaceWindow()
{
    TChildForm::PlaceWindow();
    // A window still at the least height gets 600, as far as the main
    // window's work area below it allows.
    if (height() == 300)
        resize(width(), qBound(300, HeightBelow(), 600));
}

void TRlyZielSIKartenAuswertenForm::FocusFirstField()
{
    if (isVisible() && ui->ChildDBGrid->isVisible())
        ui->ChildDBGrid->setFocus();
}

// Collected anew at each call from the controls and the event settings, so a new choice counts at
// the next use without being passed around. Without event settings the zero time is 0 and the card
// options are the defaults.
TEvalSettings TRlyZielSIKartenAuswertenForm::Settings() const
{
    TEvalSettings s;
    s.TimeFormat = std::uint8_t(ui->fld_RptzeitFormat->WKZeitTyp());
    s.ShowClockTime = ui->fld_StartZeitAbs->ZeitAbsolut();
    s.ZeroTime = RlyWKCfg ? RlyWKCfg->ZT : 0;
    s.ZeroDate = RlyWKCfg ? RlyWKCfg->ZTDate : 0;
    s.Options = RlyWKCfg ? TCardOptions::From(*RlyWKCfg) : TCardOptions{};
    return s;
}

// The struct is filled by position, so the order must follow its declaration. It holds neither
// ChildDB nor TeilnStDB: what the evaluation does with these cursors leaves the grid row and the
// runner cursor alone.
TEvalTables TRlyZielSIKartenAuswertenForm::tables()
{
    return TEvalTables{CardTeilnDB, RptTeilnStDB, KatDB, SITeilnDB, BahnteilDB, PosReservDB};
}

// Brings format, clock time and zero time to the time fields and the punch dialog; needed after
// any change of these settings, else old values are read by the wrong scale.
void TRlyZielSIKartenAuswertenForm::SetupTimeEdits()
{
    const int format = ui->fld_RptzeitFormat->WKZeitTyp();
    const bool absolute = ui->fld_StartZeitAbs->ZeitAbsolut();
    const WKZeit zero = RlyWKCfg ? RlyWKCfg->ZT : 0;
    // The leg time is a duration, so it keeps zero time 0 and is not shown as a clock time even
    // when the others are.
    ui->fld_Zeit->SetWKZeitTyp(format);
    ui->fld_Zeit->SetAbsoluteTime(false);
    ui->fld_Zeit->SetZeroTime(0);
    for (TPmWKZeitEdit *e : {ui->fld_StartStempel, ui->fld_CheckStempel, ui->fld_ClearStempel, ui->fld_ZielStempel,
                             ui->fld_Start, ui->fld_Ziel}) {
        e->SetWKZeitTyp(format);
        e->SetAbsoluteTime(absolute);
        e->SetZeroTime(zero);
    }
    // The dialog is created only in InitView; an earlier call sets the fields alone.
    if (m_punchDialog)
        m_punchDialog->SetTimeFormat(format, absolute, zero);
}

// Fields that only show a value are switched off here once; those which take input depend on the
// runner and are left to enableRunnerInput.
void TRlyZielSIKartenAuswertenForm::UpdateTimeControls()
{
    const bool fromCard = Settings().FinishFromCard();
    ui->lbl_ZielStempel->setEnabled(fromCard);
    for (QWidget *w : std::initializer_list<QWidget *>{ui->fld_StartStempel, ui->lbl_StartStempel, ui->fld_Start,
                                                       ui->fld_Zeit, ui->fld_CheckStempel, ui->fld_ClearStempel})
        w->setEnabled(false);
    enableRunnerInput(m_shown.RunnerId > 0);
}

// The card's finish punch or the team's finish (by the event's finish
// settings) and the status take input while a runner is on display; the
// empty runner part (another desk's lock keeps the team's runners unread)
// takes none.
void TRlyZielSIKartenAuswertenForm::enableRunnerInput(bool runner)
{
    const bool fromCard = Settings().FinishFromCard();
    // With a runner on display exactly one of the two finish fields is open, so a finish can be
    // typed in one place only. The edit handler ignores the closed one.
    ui->fld_ZielStempel->setEnabled(runner && fromCard);
    ui->fld_Ziel->setEnabled(runner && !fromCard);
    ui->fld_NCKen->setEnabled(runner);
    ui->btn_Switch250Up->setEnabled(runner);
    ui->btn_Switch250Down->setEnabled(runner);
}

// A value at or above NoTime gives an empty text. Otherwise the absolute box decides between a
// clock time counted from the event's zero time and the plain time.
QString TRlyZielSIKartenAuswertenForm::ZeitText(WKZeit t) const
{
    const int format = ui->fld_RptzeitFormat->WKZeitTyp();
    if (t >= NoTime)
        return QString();
    return ui->fld_StartZeitAbs->ZeitAbsolut() ? FormatClockTime(RlyWKCfg ? RlyWKCfg->ZT : 0, t, format)
                                               : FormatWKZeit(t, format);
}

// ---- Display ------------------------------------------------------------------------------------

int TRlyZielSIKartenAuswertenForm::RunnerId() const
{
    // A closed table, an empty one and a null id give -1 alike; the callers treat "<= 0" as no
    // runner. TeamId and Leg follow the same rule.
    return TeilnStDB.Active() && !TeilnStDB.IsEmpty() ? fieldInt(TeilnStDB, QStringLiteral("IdNr")) : -1;
}

int TRlyZielSIKartenAuswertenForm::TeamId() const
{
    return ChildDB.Active() && !ChildDB.IsEmpty() ? fieldInt(ChildDB, QStringLiteral("IdNr")) : -1;
}

int TRlyZielSIKartenAuswertenForm::Leg() const
{
    return TeilnStDB.Active() && !TeilnStDB.IsEmpty() ? fieldInt(TeilnStDB, QStringLiteral("LNr")) : -1;
}

// Narrows the runner cursor to the grid's team and looks for a leg: the one asked for, else the
// one shown last, else the first. Example: after leg 3, a team with two runners shows its first
// one. It only moves the cursor; displaying is ShowBahn's work.
void TRlyZielSIKartenAuswertenForm::ShowTeamLaeufer(int leg)
{
    if (m_opening)
        return;
    TeilnStDB.SetFilter(QStringLiteral("StIdNr=%1").arg(TeamId()));
    TeilnStDB.SetFiltered(true);
    TeilnStDB.First();
    const int want = leg > 0 ? leg : m_lastLeg;
    if (want > 0 && !TeilnStDB.Locate(QStringLiteral("LNr"), want))
        TeilnStDB.First();
}

QColor TRlyZielSIKartenAuswertenForm::PunchLineColor(int line) const
{
    QListWidget *list = ui->fld_Stempel;
    if (line <= 0 || line >= list->count())
        return {};
    switch (PunchLineMark(list->item(line)->text(), m_refIndex >= 0 && line - 1 == m_refIndex)) {
    case TPunchLineMark::Reference:
        return QColor(0x00, 0x80, 0x00);
    case TPunchLineMark::NoTime:
        return QColor(0xFF, 0x00, 0xFF);
    case TPunchLineMark::NotOnCourse:
        return QColor(0xFF, 0x00, 0x00);
    case TPunchLineMark::Plain:
        break;
    }
    return {};
}

void TRlyZielSIKartenAuswertenForm::fillStatus(int status)
{
    // The old value is put back at the end instead of false, because callers such as ShowBahn are
    // still filling when they call this.
    const bool filling = m_filling;
    m_filling = true;
    QComboBox *combo = ui->fld_NCKen;
    // Removes the extra item of the runner before, so index 6 is free and at most one such item
    // exists.
    while (combo->count() > 6)
        combo->removeItem(6);
    // Example: status 7 becomes item 6 carrying 7 as its data, and ShownStatus returns 7 again. A
    // status outside 0 to 9 selects nothing and reads back as -1.
    if (status >= 6 && status <= 9) {
        // The event's own status has no item: shown as an extra one and kept.
        combo->addItem(StatusText(status), status);
        combo->setCurrentIndex(6);
    } else {
        combo->setCurrentIndex(status >= 0 && status <= 5 ? status : -1);
    }
    m_filling = filling;
}

// Counterpart of fillStatus: up to 5 the index is the status, from 6 on the item's data is.
int TRlyZielSIKartenAuswertenForm::ShownStatus() const
{
    const int index = ui->fld_NCKen->currentIndex();
    if (index >= 6)
        return ui->fld_NCKen->itemData(index).toInt();
    return index;
}

// Only times the user typed are set; one left unset tells the evaluation to go by the card or the
// stored value.
TEvalEdits TRlyZielSIKartenAuswertenForm::Edits() const
{
    TEvalEdits edits;
    if (m_typedFinishPunch)
        edits.FinishPunch = ui->fld_ZielStempel->Value();
    if (m_typedFinish)
        edits.Finish = ui->fld_Ziel->Value();
    return edits;
}

// The course name from its first letter on (the variant comes first), and
// whole in the tip when the field is narrower than the name.
void TRlyZielSIKartenAuswertenForm::showCourseName(const QString &text)
{
    ui->fld_BahnName->setText(text);
    ui->fld_BahnName->setCursorPosition(0);
    ui->fld_BahnName->setToolTip(text);
}

// Forgets the runner as well as emptying the fields: with m_shown reset, commands and input close
// at the next UpdateActions. Leg, chip number and name are not cleared here; callers that need
// them empty do it themselves.
void TRlyZielSIKartenAuswertenForm::clearDisplay()
{
    m_shown = TEvalShown{};
    showCourseName(Translate(NoCourseText()));
    for (QLineEdit *e : {ui->fld_BahnKm, ui->fld_BahnHm, ui->fld_Lesezeit, ui->fld_Manuellzeit, ui->fld_StartCodenr,
                         ui->fld_ZielCodenr, ui->fld_CheckCodeNr, ui->fld_ClearCodeNr})
        e->clear();
    ui->fld_BahnCode->clear();
    for (TPmWKZeitEdit *e : {ui->fld_Ziel, ui->fld_Start, ui->fld_Zeit, ui->fld_StartStempel, ui->fld_ZielStempel,
                             ui->fld_CheckStempel, ui->fld_ClearStempel})
        e->SetValue(NoTime);
    fillStatus(0);
    ui->fld_Stempel->clear();
    showVerdict(QString(), QColor());
}

// The verdict of the card shown; none (no text, the label's own colour)
// while no card is shown.
void TRlyZielSIKartenAuswertenForm::showVerdict(const QString &text, const QColor &color)
{
    ui->fld_IsFehlstempel->setText(text.isEmpty() ? QString() : Translate(text));
    QPalette p = ui->fld_IsFehlstempel->palette();
    // Without a colour the parent's background is set expressly, because the label's own palette
    // still holds the colour of the verdict before.
    p.setColor(QPalette::Window, color.isValid() ? color : ui->fld_IsFehlstempel->parentWidget()->palette().color(QPalette::Window));
    ui->fld_IsFehlstempel->setPalette(p);
}

void TRlyZielSIKartenAuswertenForm::showSpecialPunches()
{
    // Every record as read: an SI-card 5 keeps no code on its start, finish
    // and check records, yet their times are the card's.
    const std::pair<const TSITimeRecord *, std::pair<QLineEdit *, TPmWKZeitEdit *>> punches[] = {
        {&m_card->StartRec, {ui->fld_StartCodenr, ui->fld_StartStempel}},
        {&m_card->FinishRec, {ui->fld_ZielCodenr, ui->fld_ZielStempel}},
        {&m_card->CheckRec, {ui->fld_CheckCodeNr, ui->fld_CheckStempel}},
        {&m_card->ClearRec, {ui->fld_ClearCodeNr, ui->fld_ClearStempel}},
    };
    const bool filling = m_filling;
    m_filling = true;
    for (const auto &[record, edits] : punches) {
        // The time alone decides whether a record counts. With a valid time and code 0 the time is
        // shown and the code field stays empty.
        const bool timed = IsValidTime(record->Time);
        edits.first->setText(timed && record->Code > 0 ? QString::number(record->Code) : QString());
        edits.second->SetValue(timed ? record->Time : NoTime);
    }
    m_filling = filling;
}

// Puts m_shown and m_card on the screen. Both must come from the same ShowRunner call, or the
// times and the punch list would belong to different runners.
void TRlyZielSIKartenAuswertenForm::showShown()
{
    showCourseName(m_shown.CourseText);
    ui->fld_BahnKm->setText(m_shown.CourseKm);
    ui->fld_BahnHm->setText(m_shown.CourseHm);
    ui->fld_BahnCode->clear();
    ui->fld_BahnCode->addItems(m_shown.CourseLines);
    ui->fld_Lesezeit->setText(dateTimeText(m_card->SILesezeit));
    ui->fld_Manuellzeit->setText(dateTimeText(m_card->SIManzeit));
    ui->fld_Ziel->SetValue(m_shown.Ziel);
    ui->fld_Start->SetValue(m_shown.Start);
    ui->fld_Zeit->SetValue(m_shown.LegTime);
    fillStatus(m_shown.Status);
    showSpecialPunches();
    // Only an Emit card has a reader's punch, whatever system the event uses.
    m_refIndex = m_card->IsEmit() ? FindReferencePunch(*m_card) : -1;
    m_card->PunchLines(ui->fld_Stempel);
    const int leg = m_shown.Leg;
    ui->fld_LNr->setText(leg > 0 ? QString::number(leg) : QString());
    ui->fld_SIKartenNr->setText(m_shown.Chip > 0 ? QString::number(m_shown.Chip) : QString());
    ui->fld_Name->setText(m_shown.Name);
    // Leg, chip number and name share the leg's colour, so a change of leg is seen in the three
    // fields.
    for (QLineEdit *e : {ui->fld_LNr, ui->fld_SIKartenNr, ui->fld_Name}) {
        QPalette p = e->palette();
        p.setColor(QPalette::Text, LegColor(leg));
        e->setPalette(p);
    }
    // Remembered for ShowTeamLaeufer, which looks for this leg in the next team.
    m_lastLeg = leg;
}

// Central display path: reads the runner the cursors stand on from the store and shows him. Typed
// times, punch edits and the change mark are lost by it, which is why CancelRecord needs no more
// than this call.
void TRlyZielSIKartenAuswertenForm::ShowBahn()
{
    m_filling = true;
    m_refIndex = -1;
    // The typed times belonged to the display before; left set, they would pass the newly shown
    // values to the save as the user's.
    m_typedFinishPunch = m_typedFinish = false;
    // Taken before reading, so that heldByLock can see whether a lock wait was given up meanwhile.
    const quint64 giveUps = db::LockGiveUps();
    try {
        db::LockWaitBudget briefly(BriefLockWaitMs);
        // Only a runner of the team the grid stands on is shown (the runner
        // cursor may still hold the team before when its read failed).
        int runner = RunnerId();
        if (runner > 0 && fieldInt(TeilnStDB, QStringLiteral("StIdNr")) != TeamId())
            runner = -1;
        const TEvalSettings settings = Settings();
        if (runner <= 0) {
            // The card is emptied too, since the verdict and the punch menu are worked out from
            // m_card and not from the fields.
            m_card->Init(settings.TimeFormat, settings.ZeroTime, settings.ZeroDate, settings.ShowClockTime);
            clearDisplay();
            for (QLineEdit *e : {ui->fld_LNr, ui->fld_SIKartenNr, ui->fld_Name})
                e->clear();
        } else {
            auto t = tables();
            // ShowRunner fills m_card and returns what is to be displayed, including the stored
            // state that followStored later compares.
            m_shown = ShowRunner(t, BahnenDB, settings, ui->fld_NameLayout->NameLayout(), *m_card, runner);
            showShown();
        }
        ShowChipStatus();
    } catch (const ESilentAbort &) {
        clearDisplay();
    } catch (...) {
        clearDisplay();
        // A lock is a passing state: the window stays empty and waits for the release. Other
        // errors are reported to the user.
        if (heldByLock(std::current_exception(), giveUps))
            waitForLock();
        else
            ShowDbError(QStringLiteral("Datenbank inkonsistent"), TeilnStDB.TableName());
    }
    SetModified(false);
    // Ends the filling before UpdateActions, so that input counts as the user's again once the
    // fields are enabled.
    m_filling = false;
    UpdateActions();
}

// Two signs count as a lock: the counter of given-up waits has moved, or the error itself is one.
// The counter also catches a wait whose error arrives in another form.
bool TRlyZielSIKartenAuswertenForm::heldByLock(std::exception_ptr error, quint64 giveUpsBefore)
{
    return db::LockGiveUps() != giveUpsBefore || IsLockError(error);
}

// Runs a read with a short lock wait. False means that a lock stopped it and the release is being
// watched for; other errors go on to the caller, so a false result needs no message. Whatever the
// read did before it stopped stays done.
bool TRlyZielSIKartenAuswertenForm::readBriefly(const std::function<void()> &read)
{
    const quint64 giveUps = db::LockGiveUps();
    try {
        db::LockWaitBudget briefly(BriefLockWaitMs);
        read();
    } catch (...) {
        if (!heldByLock(std::current_exception(), giveUps))
            throw;
        waitForLock();
        return false;
    }
    return true;
}

// Marks the window as waiting, tells the user in the status line and starts the watch. The mark
// also stops followStored, so the timer does not run into the same lock again and again.
void TRlyZielSIKartenAuswertenForm::waitForLock()
{
    m_lockWaiting = true;
    TLockWatch::ShowInStatusLine(ui->ChildDBGrid, TLockWatch::WaitingText());
    TLockWatch::Instance().Watch();
}

// The lock is gone: what waited for it is read now, the runner on display
// (unless the user changed him) shown again.
void TRlyZielSIKartenAuswertenForm::lockReleased()
{
    // The release is announced by a watch shared through Instance, so a window that waits for
    // nothing ignores it.
    if (!m_lockWaiting || !ChildDB.Active())
        return;
    // Cleared before reading, because readBriefly sets it again if the next lock is already there.
    m_lockWaiting = false;
    TLockWatch::ShowInStatusLine(ui->ChildDBGrid, QString());
    // A runner changed here stays as the user left him; an empty runner part
    // (also while a chip is moved) shows the runner now.
    if ((Modified() && m_shown.RunnerId > 0) || m_opening || IsReportMode())
        return;
    // The grid is refreshed before the runner cursors, as the team it ends on decides which
    // runners are read.
    if (readBriefly([this] {
            keepTeamRow();
            refreshCursors();
        }))
        showTeamRunner(-1);
}

// Positions and then displays. If a lock stops the positioning, the runner part is emptied
// instead, so that the grid's team and the runner cannot disagree.
void TRlyZielSIKartenAuswertenForm::showTeamRunner(int leg)
{
    if (readBriefly([this, leg] { ShowTeamLaeufer(leg); }))
        ShowBahn();
    else
        showNoRunner();
}

// Not the runners of the team shown before under the team the grid stands on.
void TRlyZielSIKartenAuswertenForm::showNoRunner()
{
    m_filling = true;
    clearDisplay();
    for (QLineEdit *e : {ui->fld_LNr, ui->fld_SIKartenNr, ui->fld_Name})
        e->clear();
    // With the wait mark set and no runner shown, this clears the verdict instead of reporting a
    // missing card.
    ShowChipStatus();
    SetModified(false);
    m_filling = false;
    UpdateActions();
}

// Called by the timer to take over what others have stored. It reads again only when a cursor is
// stale, and shows the runner anew only if his stored state differs, so an unchanged runner keeps
// his selected punch line.
void TRlyZielSIKartenAuswertenForm::followStored()
{
    // Not while the window fills, scrolls, waits or prints, nor under a modal dialog, whose
    // command still relies on the runner and cursors as they are.
    if (m_opening || m_filling || m_scrolling || m_lockWaiting || m_progress || IsReportMode() || !isVisible()
        || !ChildDB.Active() || QApplication::activeModalWidget())
        return;
    // The marks are taken before the refreshes below, which bring the cursors up to date.
    const bool teams = ChildDB.Stale();
    const bool cards = SITeilnDB.Stale();
    const bool runner = CardTeilnDB.Stale() || cards || TeilnStDB.Stale();
    if (!teams && !runner)
        return;
    // Kept to notice that the grid came to stand on another team, for instance because its team
    // was deleted.
    const int team = TeamId();
    if (teams && !readBriefly([this] { keepTeamRow(); }))
        return;
    // A changed runner is compared with what is stored when he is saved.
    if (Modified() || m_moveMode)
        return;
    // Only changed read-outs can bring new ones without a runner, so parking is tried only then;
    // the grid is read again if something was parked.
    if (cards && parkReadOuts() && !readBriefly([this] { keepTeamRow(); }))
        return;
    bool changed = TeamId() != team || m_shown.RunnerId <= 0;
    if (!changed) {
        auto t = tables();
        if (!readBriefly([&] {
                refreshCursors();
                // Compares the stored state now with the one kept at the last display, for the
                // same runner, team and leg.
                changed = StoredStateOf(t, m_shown.RunnerId, m_shown.TeamId, m_shown.Leg) != m_shown.Stored;
            }))
            return;
    }
    if (changed)
        showTeamRunner(-1);
}

bool TRlyZielSIKartenAuswertenForm::InputEmpty() const
{
    // The qualifier is needed: inside the class the plain name finds this member and not the free
    // function.
    return rdesk::InputEmpty(*m_card, Edits());
}

void TRlyZielSIKartenAuswertenForm::ShowChipStatus()
{
    // the runner part withheld under another desk's lock shows no card
    if (m_lockWaiting && m_shown.RunnerId <= 0) {
        showVerdict(QString(), QColor());
        return;
    }
    QString text;
    QColor color;
    switch (CardVerdict(*m_card, Edits())) {
    case TCardVerdict::Missing:
        text = QStringLiteral("Fehlt");
        color = QColor(0xFF, 0x00, 0xFF);
        break;
    case TCardVerdict::Mispunched:
        text = QStringLiteral("Fehler");
        color = QColor(0xFF, 0x00, 0x00);
        break;
    case TCardVerdict::OK:
        text = QStringLiteral("OK");
        color = QColor(0x00, 0xFF, 0x00);
        break;
    }
    // On a changed runner whose card has input, the status follows the verdict. fillStatus does
    // this with m_filling set, so it does not count as a choice by the user.
    if (Modified() && !InputEmpty()) {
        const int status = StatusFollowingCheck(m_card->Mispunched, ShownStatus());
        if (status != ShownStatus())
            fillStatus(status);
    }
    showVerdict(text, color);
}

// Compares the status on display, not the stored one, with the card's code check.
bool TRlyZielSIKartenAuswertenForm::StatusMatchesCodeCheck() const
{
    return rdesk::StatusMatchesCodeCheck(m_card->Mispunched, ShownStatus());
}

void TRlyZielSIKartenAuswertenForm::markChanged()
{
    SetModified(true);
    UpdateActions();
}

void TRlyZielSIKartenAuswertenForm::UpdateActions()
{
    // The grid's table is never edited here: the change marking is the
    // window's own (punches, times, status), which the base must not reset.
    if (m_updating)
        return;
    m_updating = true;
    // The base class works on the grid's table and would set the mark by that; the window's own
    // mark is saved around the call. m_updating stops a nested call in between.
    const bool modified = Modified();
    TChildForm::UpdateActions();
    SetModified(modified);
    m_updating = false;
    // The base may ask for an update before buildMenus has created the actions; a null miSICfg
    // shows that.
    if (!miSICfg || IsReportMode())
        return;
    // One function decides on the whole state, from the change mark, move mode, chip system,
    // whether the grid has an index, and whether a runner is shown. The lines below only apply it,
    // so a new rule belongs there.
    const TEvalCommandState state = EvalCommandState(Modified(), m_moveMode, m_emit, !ChildDB.IndexName().isEmpty(),
                                                     m_shown.RunnerId > 0);
    for (QAction *a : {miReport, miRptEdited, miSIFehlstempel, miSICfg, miSISchnellwertung, miSICodeKontrolle,
                       miSIPostenEinfuegen})
        a->setEnabled(state.Commands);
    // These act on the runner displayed and need one, while the group above works without.
    for (QAction *a : {miSIPostenEinfuegenEinzeln, miDelete, miSIKarteVerschieben, miSIaktSchnellwertung})
        a->setEnabled(state.RunnerCommands);
    tbReport->setEnabled(state.Commands);
    for (QToolButton *b : {tbDelete, tbEmitDelete})
        b->setEnabled(state.RunnerCommands);
    enableRunnerInput(state.RunnerInput);
    ui->btn_Verschieben->setEnabled(state.MoveTarget);
    ui->btn_Tauschen->setEnabled(state.MoveTarget);
    for (QMenu *m : {miBerichte, miSchnellwertung, miAktionen, miChipSystem})
        m->setEnabled(state.Commands);
    miSICheckCheckStempel->setEnabled(state.CheckPunches);
    miSuchen->setEnabled(state.TeamSearch);
    tbSuchen->setEnabled(state.TeamSearch);
    miSIKartesuchen->setEnabled(state.ChipSearch);
    for (QAction *a : {miPost, miCancel})
        a->setEnabled(state.PostCancel);
    for (QToolButton *b : {tbPost, tbCancel})
        b->setEnabled(state.PostCancel);
    ui->fld_RptzeitFormat->setEnabled(state.TimeFormat);
    ui->fld_StartZeitAbs->setEnabled(state.TimeFormat);
}

void TRlyZielSIKartenAuswertenForm::RefreshData()
{
    // Parking comes first, so that the refresh already shows its result.
    parkReadOuts();
    if (readBriefly([this] {
            TChildForm::RefreshData();
            refreshCursors();
        }))
        showTeamRunner(-1);
}

// True only if at least one read-out was parked, which tells the caller to refresh. A lock gives
// false and, unlike readBriefly, starts no waiting: nothing on display depends on it.
bool TRlyZielSIKartenAuswertenForm::parkReadOuts()
{
    if (!ChildDB.Active())
        return false;
    const quint64 giveUps = db::LockGiveUps();
    try {
        db::LockWaitBudget briefly(BriefLockWaitMs);
        auto t = tables();
        return ParkReadOutsWithoutRunner(t) > 0;
    } catch (...) {
        if (!heldByLock(std::current_exception(), giveUps))
            throw;
        return false; // another desk holds the event: the next look parks them
    }
}

// Leaves out ChildDB, whose refresh may move the grid and goes through keepTeamRow.
void TRlyZielSIKartenAuswertenForm::refreshCursors()
{
    for (db::Table *t : {&TeilnStDB, &RptTeilnStDB, &SITeilnDB, &PosReservDB, &CardTeilnDB})
        if (t->Active())
            t->Refresh();
}

// The grid shows what the tables hold now; its cursor keeps its team.
void TRlyZielSIKartenAuswertenForm::keepTeamRow()
{
    // Holds the scroll handlers back: a refresh is no change of team by the user and must neither
    // ask to save nor redraw. The callers therefore display the runner themselves.
    m_filling = true;
    const int team = TeamId();
    ChildDB.Refresh();
    // A search is needed only if the refresh lost the row. If team 17 is no longer there, the grid
    // goes to the first team.
    if (team > 0 && TeamId() != team && !ChildDB.Locate(QStringLiteral("IdNr"), team))
        ChildDB.First();
    m_filling = false;
}

// ---- Saving -------------------------------------------------------------------------------------

void TRlyZielSIKartenAuswertenForm::BeforePostCheck()
{
    // Collects what is to be saved from the display. The check works on this input, and only a
    // passed one reaches m_saveInput, from which PostRecord saves.
    TEvalSaveInput in = SaveInputOf(m_shown, *m_card, Edits(), ShownStatus(), Settings(), m_moveMode);
    if (!CheckBeforeSave(*m_card, in, windowTitle(), Now())) {
        ui->fld_Stempel->setFocus();
        silentAbort();
    }
    // In move mode the status shown is brought in line with the one in the checked input.
    if (in.MoveMode)
        fillStatus(in.Status);
    m_saveInput = in;
}

// Saves the displayed runner. The outcomes differ in what stays on screen: saved or changed
// elsewhere shows the stored state, a lock keeps the edits, and in move mode display and errors
// are left to the caller.
void TRlyZielSIKartenAuswertenForm::PostRecord()
{
    if (!MoveFocusTo(ui->fld_Stempel))
        return;
    // The runner displayed must be the one the cursor stands on, else the edits of one would be
    // saved under another.
    if (m_shown.RunnerId <= 0 || m_shown.RunnerId != RunnerId()) {
        // Nothing on display to save: a change is not kept silently.
        if (Modified()) {
            SetModified(false);
            UpdateActions();
            ShowError(QStringLiteral("Es wird kein Laeufer angezeigt: es wurde nichts gespeichert."));
        }
        return;
    }
    try {
        // An aborted check returns quietly, with the runner still marked as changed so that the
        // user can go on correcting.
        BeforePostCheck();
    } catch (const ESilentAbort &) {
        return;
    }
    auto t = tables();
    const quint64 giveUps = db::LockGiveUps();
    TEvalSaved saved;
    try {
        db::LockWaitBudget briefly(BriefLockWaitMs);
        saved = SaveEvaluation(t, *m_card, m_saveInput);
    } catch (const EChangedMeanwhile &) {
        // Another window or desk changed the card or the leg since it was
        // shown: the window shows what is stored now, then says why nothing
        // was saved (also when the save came from leaving the runner).
        if (!m_scrolling)
            keepTeamRow();
        // Replaces the edits by the stored state before the message, so the user reads it with the
        // new values in view.
        ShowBahn();
        presentError(std::current_exception());
        silentAbort();
    } catch (...) {
        // m_saveLocked below tells the BeforeScroll handler to stop the scroll, since the edits
        // are still on display. The abort at the end keeps the caller from treating the record as
        // saved.
        if (!m_moveMode && heldByLock(std::current_exception(), giveUps)) {
            // Another desk holds the event: nothing is stored, the changes
            // stay on display to be saved once it is done.
            m_saveLocked = true;
            waitForLock();
            ShowCaughtDbError(CardTeilnDB.TableName());
            silentAbort();
        }
        if (!m_moveMode)
            ShowBahn();
        throw;
    }
    if (m_scrolling) {
        // Saved on the way to another team: the scroll shows the next one.
        SetModified(false);
        return;
    }
    // The team result in the grid depends on the saved runner, so the row is read again before he
    // is shown.
    readBriefly([this] { keepTeamRow(); });
    if (!m_moveMode)
        ShowBahn();
    tellWhatWasNotSaved({saved});
}

// Reports by one message what the saves left out. It takes a list, so several saves can share the
// message.
void TRlyZielSIKartenAuswertenForm::tellWhatWasNotSaved(const QList<TEvalSaved> &saved)
{
    const TEvalSettings settings = Settings();
    TProtocolSettings s;
    s.TimeFormat = settings.TimeFormat;
    s.Absolute = settings.ShowClockTime;
    s.ZeroTime = settings.ZeroTime;
    QStringList lines;
    for (const TEvalSaved &one : saved) {
        const QString text = EvalSavedText(one, s);
        if (!text.isEmpty())
            lines << text;
    }
    if (lines.isEmpty())
        return;
    // The same reason from two runners is told once.
    lines.removeDuplicates();
    const QString text = lines.join(QLatin1Char('\n'));
    QApplication::beep();
    // Composed of translated lines: shown as it is.
    MessageRequest r;
    r.caption = windowTitle();
    r.text = text;
    r.type = MsgType::Warning;
    MessageService::instance().show(r);
}

void TRlyZielSIKartenAuswertenForm::CancelRecord()
{
    // While scrolling only the mark goes; reading the old runner again would be wasted, as
    // AfterScroll shows the next team.
    if (m_scrolling) {
        SetModified(false);
        return;
    }
    ShowBahn();
}

// ---- Navigation and search --------------------------------------------------------------------

void TRlyZielSIKartenAuswertenForm::btn_TeilnStUpClick()
{
    if (!CanLeaveRecord())
        return;
    // At the first runner the cursor stays. A lock only prevents the move, and ShowBahn then
    // checks for itself that runner and team belong together.
    readBriefly([this] {
        if (!TeilnStDB.Bof())
            TeilnStDB.Prior();
    });
    ShowBahn();
}

void TRlyZielSIKartenAuswertenForm::btn_TeilnStDownClick()
{
    if (!CanLeaveRecord())
        return;
    readBriefly([this] {
        TeilnStDB.Next();
        // Next past the last runner leaves the cursor at the end; Last brings it back onto a
        // record to display.
        if (TeilnStDB.Eof())
            TeilnStDB.Last();
    });
    ShowBahn();
}

void TRlyZielSIKartenAuswertenForm::miSuchenClick()
{
    if (!CanLeaveRecord())
        return;
    auto *dialog = new TSuchTeilnForm(this, ChildDB, ClubDB, KatDB, -1);
    dialog->setWindowTitle(Translate(QStringLiteral("Staffel suchen")));
    ExecModal(dialog);
    // The dialog works on ChildDB itself, so the grid may have moved. The runner is shown again
    // after a cancel too.
    showTeamRunner(-1);
}

void TRlyZielSIKartenAuswertenForm::miSIKartesuchenClick()
{
    if (!CanLeaveRecord())
        return;
    const int chip = AskChip();
    if (chip <= 0)
        return;
    bool found = false;
    // Searches with RptTeilnStDB, because TeilnStDB is filtered to the current team. The refresh
    // lets chips assigned meanwhile be found.
    if (!readBriefly([&] {
            RptTeilnStDB.Refresh();
            found = RptTeilnStDB.Locate(QStringLiteral("SIKartenNr"), chip);
        }))
        return;
    if (!found) {
        ShowError(QStringLiteral("Kein Laeufer mit dieser Chipnr gefunden"));
        return;
    }
    const int team = fieldInt(RptTeilnStDB, QStringLiteral("StIdNr"));
    bool onTeam = false;
    // Keeps AfterScroll from showing the remembered leg of the new team before the chip's runner
    // is looked up. The catch resets the flag, as the window would otherwise ignore later input.
    m_filling = true;
    try {
        onTeam = readBriefly([&] { ChildDB.Locate(QStringLiteral("IdNr"), team); });
    } catch (...) {
        m_filling = false;
        throw;
    }
    m_filling = false;
    if (!onTeam)
        return;
    // ShowTeamLaeufer goes to the leg shown last; if that runner has the chip he stays. Example:
    // chip 500 on legs 1 and 3 with leg 3 shown last gives leg 3, otherwise the first match.
    if (readBriefly([&] {
            ShowTeamLaeufer(-1);
            if (fieldInt(TeilnStDB, QStringLiteral("SIKartenNr")) != chip)
                TeilnStDB.Locate(QStringLiteral("SIKartenNr"), chip);
        }))
        ShowBahn();
    else
        showNoRunner();
}

// ---- Punch edits --------------------------------------------------------------------------------

int TRlyZielSIKartenAuswertenForm::PunchIndex() const
{
    // Undoes the heading line: row 1 is punch 0. The heading gives -1 and no selection -2, so
    // callers test for below 0.
    return ui->fld_Stempel->currentRow() - 1;
}

// Sets the three punch actions for a line and tells whether a menu makes sense at all. Menu,
// double click and keys go through here first, so the actions' state is never that of an earlier
// line.
bool TRlyZielSIKartenAuswertenForm::PreparePunchMenu(int line)
{
    TPunchMenuState state = PunchMenuState(*m_card, line);
    if (m_shown.RunnerId <= 0)
        state = TPunchMenuState{}; // no runner on display: no punch to edit
    miStempelAendern->setEnabled(state.Edit);
    miStempelEinfuegen->setEnabled(state.Insert);
    miStempelLoeschen->setEnabled(state.Delete);
    return state.Opens;
}

bool TRlyZielSIKartenAuswertenForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->fld_Stempel && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Both keys are used up even when refused with a beep, so the list does not handle them as
        // well.
        if (key == Qt::Key_Insert || key == Qt::Key_Delete) {
            runGuarded([this, key] {
                if (!PreparePunchMenu(ui->fld_Stempel->currentRow())) {
                    QApplication::beep();
                    return;
                }
                if (key == Qt::Key_Insert && miStempelEinfuegen->isEnabled())
                    miStempelEinfuegenClick();
                else if (key == Qt::Key_Delete && miStempelLoeschen->isEnabled())
                    miStempelLoeschenClick();
            });
            return true;
        }
    }
    return TChildForm::eventFilter(watched, event);
}

void TRlyZielSIKartenAuswertenForm::finishEdit()
{
    UpdateActions();
    ui->fld_Stempel->setFocus();
}

// The punch list shows the changed card, the record is changed and the
// verdict (with the status following it) is the changed card's.
void TRlyZielSIKartenAuswertenForm::punchesChanged()
{
    m_card->PunchLines(ui->fld_Stempel);
    // The mark comes before ShowChipStatus, which lets the status follow the verdict only on a
    // changed record.
    SetModified(true);
    ShowChipStatus();
}

// Shared by change and insert. A preset from the card fills the dialog, the card is changed only
// on OK, and focus returns to the list either way.
void TRlyZielSIKartenAuswertenForm::editPunch(int index, bool insert)
{
    const TPunchDialogPreset preset = PunchDialogPreset(*m_card, index, insert);
    m_punchDialog->SetStempel(preset.Code, preset.Time);
    m_punchDialog->setWindowTitle(Translate(preset.Caption));
    if (RunPunchDialog(*m_punchDialog)) {
        const int select = ApplyPunchDialog(*m_card, index, insert, m_punchDialog->ResultCode(),
                                            m_punchDialog->ResultTime());
        // Refills the list before a line is selected, as refilling loses the selection; the index
        // is checked against the new count.
        punchesChanged();
        if (select >= 0 && select < ui->fld_Stempel->count())
            ui->fld_Stempel->setCurrentRow(select);
    }
    finishEdit();
}

void TRlyZielSIKartenAuswertenForm::miStempelAendernClick()
{
    const int index = PunchIndex();
    // The heading and lines behind the last punch have no record to edit.
    if (index >= 0 && index < m_card->Punches.Count())
        editPunch(index, false);
}

void TRlyZielSIKartenAuswertenForm::miStempelEinfuegenClick()
{
    // Caps the position at the last punch: with 5 punches the highest index passed is 4. On an
    // empty card it is -1 at most, so ApplyPunchDialog has to accept a negative index for an
    // insert.
    if (CanInsertPunch(*m_card))
        editPunch(std::min(PunchIndex(), m_card->Punches.Count() - 1), true);
}

void TRlyZielSIKartenAuswertenForm::miStempelLoeschenClick()
{
    const int index = PunchIndex();
    if (index < 0 || index >= m_card->Punches.Count())
        return;
    // The card is changed first, then the list and verdict are made from it. The punch is stored
    // as deleted only by a later save.
    DeletePunch(*m_card, index);
    punchesChanged();
    finishEdit();
}

void TRlyZielSIKartenAuswertenForm::miSIPostenEinfuegenEinzelnClick()
{
    const int code = AskCode();
    if (code > 0) {
        // CountControl also learns whether the runner has any input. Its result gives the message,
        // if there is one, and only an inserted control makes the list worth refilling.
        const TCountResult result = CountControl(*m_card, code, InputEmpty());
        const QString message = CountControlMessage(result);
        if (!message.isEmpty())
            ShowError(message);
        if (result == TCountResult::Inserted)
            m_card->PunchLines(ui->fld_Stempel);
    }
    // Also after a cancel or a refusal the record counts as changed.
    SetModified(true);
    // Runs after the mark is set, so that the status can follow the verdict with the control
    // counted in.
    ShowChipStatus();
    UpdateActions();
}

void TRlyZielSIKartenAuswertenForm::btn_Switch250Click(bool down)
{
    // Only an Emit card has a reference punch; on another card the buttons do nothing and the
    // runner stays unchanged.
    if (!m_card->IsEmit())
        return;
    const int found = SwitchReference(*m_card, m_refIndex, down);
    if (found < 0)
        return;
    // Set before the list is redrawn, because PunchLineColor marks the reference line by this
    // index. A negative result has already left card and mark alone.
    m_refIndex = found;
    showSpecialPunches();
    punchesChanged();
    UpdateActions();
}

// New settings may change the source of the finish, the zero time and the evaluation itself, so
// input fields, time formats and cursors are renewed before ShowBahn evaluates the runner again.
// This happens after a cancelled dialog as well.
void TRlyZielSIKartenAuswertenForm::miSICfgClick()
{
    if (ProcessingDialog)
        ProcessingDialog();
    UpdateTimeControls();
    SetupTimeEdits();
    refreshCursors();
    ShowBahn();
}

} // namespace rdesk
