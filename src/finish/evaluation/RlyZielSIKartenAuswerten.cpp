#include "finish/evaluation/RlyZielSIKartenAuswerten.h"

#include "finish/evaluation/CardEdit.h"
#include "finish/evaluation/EvalReport.h"
#include "finish/evaluation/NavSICheckStempelDlg.h"
#include "finish/evaluation/SIInsertCodeDlg.h"
#include "finish/evaluation/SIStempelDlg.h"
#include "finish/readout/QuickResults.h"
#include "finish/reports/BatchProgressBox.h"
#include "finish/reports/RlyBerProt.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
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
#include "platform/Errors.h"
#include "report/PmLabels.h"
#include "report/RptGrids.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace rdesk {

using namespace evaluation;

namespace {

const QString NoCourseText = QStringLiteral("- Keine Bahn definiert fuer diese Kategorie -");

int fieldInt(db::DataSet &t, const QString &field)
{
    const db::Field &f = t.FieldByName(field);
    return f.IsNull() ? -1 : f.AsInteger();
}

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
    TColumnsDelegate(QObject *parent, QList<int> widths, std::function<QColor(int)> color)
        : QStyledItemDelegate(parent), m_widths(std::move(widths)), m_color(std::move(color))
    {
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        const QString text = o.text;
        o.text.clear();
        QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &o, painter, o.widget);
        const QStringList parts = text.split(QLatin1Char('\t'));
        QColor c = m_color ? m_color(index.row()) : QColor();
        if (!c.isValid() || (o.state & QStyle::State_Selected))
            c = o.palette.color((o.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text);
        painter->save();
        painter->setPen(c);
        int x = o.rect.left();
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
    TTeamResultDelegate(QObject *parent, db::DataSet &team) : QStyledItemDelegate(parent), m_team(team) {}
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const db::Field *total = m_team.FindField(QStringLiteral("GesamtZeit"));
        const db::Field *status = m_team.FindField(QStringLiteral("GesNcKen"));
        const db::Field *mass = m_team.FindField(QStringLiteral("GesNotstartOK"));
        QColor c;
        if (total && status && mass && m_team.Active()) {
            // a row that cannot be read now (another desk's lock) keeps the plain background
            ReadForPaint([&] {
                const QVariant t = m_team.ValueAt(index.row(), total->Index());
                c = TRlyZielSIKartenAuswertenForm::TeamResultColor(
                    m_team.ValueAt(index.row(), status->Index()).toInt(), t.isNull() ? NoTime : t.toInt(),
                    m_team.ValueAt(index.row(), mass->Index()).toBool());
            });
        }
        if (c.isValid())
            painter->fillRect(option.rect, c);
        QStyledItemDelegate::paint(painter, option, index);
    }

private:
    db::DataSet &m_team;
};

QLineEdit *readOnlyEdit(QWidget *parent, const char *name, int width = 0)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    if (width > 0)
        e->setMaximumWidth(width);
    return e;
}

QLabel *namedLabel(QWidget *parent, const char *name, const char *text)
{
    auto *l = new QLabel(QLatin1String(text), parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

TPmWKZeitEdit *timeEdit(QWidget *parent, const char *name)
{
    auto *e = new TPmWKZeitEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setMaximumWidth(110);
    return e;
}

QAction *newAction(QObject *owner, const char *text, const char *name, const char *hint = nullptr)
{
    auto *a = new QAction(QLatin1String(text), owner);
    a->setObjectName(QLatin1String(name));
    if (hint)
        a->setToolTip(QLatin1String(hint));
    return a;
}

} // namespace

TRlyZielSIKartenAuswertenForm::TRlyZielSIKartenAuswertenForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TChildForm(owner, mainFormUtil)
{
    setObjectName(QStringLiteral("TRlyZielSIKartenAuswertenForm"));
    HelpContext = HelpTopic;
    setWindowTitle(QStringLiteral("Chips auswerten"));
    buildForm();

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

    auto guarded = [this](QAction *a, void (TRlyZielSIKartenAuswertenForm::*handler)()) {
        connect(a, &QAction::triggered, this, [this, handler] { runGuarded([this, handler] { (this->*handler)(); }); });
    };
    guarded(miSIPostenEinfuegenEinzeln, &TRlyZielSIKartenAuswertenForm::miSIPostenEinfuegenEinzelnClick);
    guarded(miSIKartesuchen, &TRlyZielSIKartenAuswertenForm::miSIKartesuchenClick);
    guarded(miSIKarteVerschieben, &TRlyZielSIKartenAuswertenForm::miSIKarteVerschiebenClick);
    guarded(miSICfg, &TRlyZielSIKartenAuswertenForm::miSICfgClick);
    guarded(miSIaktSchnellwertung, &TRlyZielSIKartenAuswertenForm::miSIaktSchnellwertungClick);
    guarded(miSISchnellwertung, &TRlyZielSIKartenAuswertenForm::miSISchnellwertungClick);
    // The base window's report command is "Chips"; each report command sets
    // its mode before the report road.
    disconnect(miReport, &QAction::triggered, nullptr, nullptr);
    const std::tuple<QAction *, int, bool> reports[] = {
        {miReport2, BatchChips, false},          {miRptEdited, BatchChips, true},
        {miSIFehlstempel, BatchFehlstempel, false}, {miSICheckCheckStempel, BatchCheckStempel, false},
        {miSICodeKontrolle, BatchCodeKontrolle, false}, {miSIPostenEinfuegen, BatchPostenWerten, false},
    };
    for (const auto &[a, mode, edited] : reports) {
        const int m = mode;
        const bool e = edited;
        connect(a, &QAction::triggered, this, [this, m, e] { runGuarded([this, m, e] { RunReport(m, e); }); });
    }
    guarded(miStempelAendern, &TRlyZielSIKartenAuswertenForm::miStempelAendernClick);
    guarded(miStempelEinfuegen, &TRlyZielSIKartenAuswertenForm::miStempelEinfuegenClick);
    guarded(miStempelLoeschen, &TRlyZielSIKartenAuswertenForm::miStempelLoeschenClick);
    connectGuarded(btn_TeilnStUp, &QToolButton::clicked, this, &TRlyZielSIKartenAuswertenForm::btn_TeilnStUpClick);
    connectGuarded(btn_TeilnStDown, &QToolButton::clicked, this, &TRlyZielSIKartenAuswertenForm::btn_TeilnStDownClick);
    connectGuarded(btn_Verschieben, &QPushButton::clicked, this, &TRlyZielSIKartenAuswertenForm::btn_VerschiebenClick);
    connectGuarded(btn_Tauschen, &QPushButton::clicked, this, &TRlyZielSIKartenAuswertenForm::btn_TauschenClick);
    connectGuarded(btn_Abbrechen, &QPushButton::clicked, this, &TRlyZielSIKartenAuswertenForm::btn_AbbrechenClick);
    connect(btn_Switch250Up, &QToolButton::clicked, this, [this] { runGuarded([this] { btn_Switch250Click(false); }); });
    connect(btn_Switch250Down, &QToolButton::clicked, this, [this] { runGuarded([this] { btn_Switch250Click(true); }); });

    // Edits of the enabled time fields and of the status mark the record.
    for (TPmWKZeitEdit *e : {fld_StartStempel, fld_ZielStempel, fld_CheckStempel, fld_Start, fld_Ziel})
        connect(e, &QLineEdit::textEdited, this, [this, e] {
            if (e->isEnabled() && !m_filling)
                markChanged();
        });
    connect(fld_NCKen, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling)
            markChanged();
    });
    for (QComboBox *c : std::initializer_list<QComboBox *>{fld_RptzeitFormat, fld_StartZeitAbs})
        connect(c, &QComboBox::activated, this, [this] {
            runGuarded([this] {
                if (fld_StartZeitAbs->ZeitAbsolut())
                    fld_RptzeitFormat->ForceClockFormat();
                SetupTimeEdits();
                if (!m_opening)
                    ShowBahn();
            });
        });
    connect(fld_NameLayout, &QComboBox::activated, this, [this] {
        runGuarded([this] {
            if (TeilnStDB.Active() && !TeilnStDB.IsEmpty())
                fld_Name->setText(PersonName(TeilnStDB, fld_NameLayout->NameLayout()));
        });
    });
    fld_Stempel->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(fld_Stempel, &QListWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        runGuarded([this, pos] {
            const int line = fld_Stempel->indexAt(pos).row();
            if (line >= 0)
                fld_Stempel->setCurrentRow(line);
            if (!PreparePunchMenu(fld_Stempel->currentRow())) {
                QApplication::beep();
                return;
            }
            StempelMenu->popup(fld_Stempel->viewport()->mapToGlobal(pos));
        });
    });
    connect(fld_Stempel, &QListWidget::itemDoubleClicked, this, [this] {
        runGuarded([this] {
            if (PreparePunchMenu(fld_Stempel->currentRow()) && miStempelAendern->isEnabled())
                miStempelAendernClick();
        });
    });
    fld_Stempel->installEventFilter(this);

    RunPunchDialog = [](TSIStempelForm &dialog) { return dialog.exec() == QDialog::Accepted; };
    AskCode = [] { return AskInsertCode(true); };
    AskChip = [] { return AskChipNumber(0); };
    AskBatchCode = [] { return AskInsertCode(false); };
    AskCheckTimes = [](WKZeit &minimum, WKZeit &maximum) { return AskCheckstempel(minimum, maximum); };
    ProcessingDialog = [this] {
        if (m_emit)
            ExecModal(new TRlyEmitCfgForm(this));
        else
            ExecModal(new TRlySICfgForm(this));
    };
    Now = [] {
        const QDateTime now = QDateTime::currentDateTime();
        return double(QDate(1899, 12, 30).daysTo(now.date())) + now.time().msecsSinceStartOfDay() / 86400000.0;
    };
    m_card = std::make_unique<TDBSITeilnSatz>(-1, 0, 0, 0, false);
}

TRlyZielSIKartenAuswertenForm::~TRlyZielSIKartenAuswertenForm() = default;

void TRlyZielSIKartenAuswertenForm::buildReportCommands()
{
    // "Berichte": the chips (the base window's report command), the edited
    // chips, the mispunches and the check punches.
    miReport->setText(QStringLiteral("&Chips"));
    miReport->setToolTip(QString());
    miReport2 = miReport;
    miRptEdited = newAction(this, "&Nur bearbeitete Chips", "miRptEdited");
    miSIFehlstempel = newAction(this, "&Fehlstempel", "miSIFehlstempel", "Bericht mit allen Fehlstempeln");
    miSICheckCheckStempel = newAction(this, "&Pruefstempel ueberpruefen", "miSICheckCheckStempel");
    miBerichte = new QMenu(QStringLiteral("Beri&chte"), mn_Bearbeiten);
    miBerichte->setObjectName(QStringLiteral("miBerichte"));
    mn_Bearbeiten->insertMenu(miBearbeiten->menuAction(), miBerichte);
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
    for (QMenu *m : {miSchnellwertung, miAktionen, miChipSystem})
        mn_Bearbeiten->insertMenu(miView->menuAction(), m);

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
        a->setIconVisibleInMenu(false);
    }
    int at = 2;
    auto button = [this, &at](QAction *a, const char *name) {
        QToolButton *b = AddWorkToolButton(a, QLatin1String(name), at++);
        b->setFixedSize(24, 24);
        return b;
    };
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
    miDelete->setIcon(miDelete->property("buttonIcon").value<QIcon>());
    miDelete->setIconVisibleInMenu(false);
    if (auto *box = qobject_cast<QBoxLayout *>(mntb_bearbeiten->layout()))
        at = box->indexOf(tbDelete) + 1;
    tbEmitDelete = button(miDelete, "tbEmitDelete");
    // "Chip loeschen" of SportIdent is the base window's delete button; it
    // no longer follows the command's visibility (the chip system decides).
    disconnect(miDelete, &QAction::changed, tbDelete, nullptr);
    connect(miDelete, &QAction::changed, tbDelete, [this] {
        tbDelete->setEnabled(miDelete->isEnabled());
        tbDelete->setToolTip(miDelete->toolTip());
    });
}

void TRlyZielSIKartenAuswertenForm::buildForm()
{
    auto *main = new QVBoxLayout(WorkContent);
    main->setContentsMargins(2, 2, 2, 2);
    auto *top = new QHBoxLayout;
    auto *lblFormat = namedLabel(WorkContent, "lbl_RptzeitFormat", "&Zeitformat");
    fld_RptzeitFormat = new TPmWKZeitTypCombo(WorkContent);
    fld_RptzeitFormat->setObjectName(QStringLiteral("fld_RptzeitFormat"));
    lblFormat->setBuddy(fld_RptzeitFormat);
    fld_StartZeitAbs = new TPmWKZeitAbsCombo(WorkContent);
    fld_StartZeitAbs->setObjectName(QStringLiteral("fld_StartZeitAbs"));
    auto *lblNames = namedLabel(WorkContent, "lbl_NameLayout", "Na&men");
    fld_NameLayout = new TPmNameLayoutCombo(WorkContent);
    fld_NameLayout->setObjectName(QStringLiteral("fld_NameLayout"));
    lblNames->setBuddy(fld_NameLayout);
    top->addWidget(lblFormat);
    top->addWidget(fld_RptzeitFormat);
    top->addWidget(fld_StartZeitAbs);
    top->addWidget(lblNames);
    top->addWidget(fld_NameLayout);
    top->addStretch();
    main->addLayout(top);

    auto *split = new QSplitter(Qt::Vertical, WorkContent);
    split->setObjectName(QStringLiteral("spl_Main"));
    ChildDBGrid = new TPmDBGrid(split);
    ChildDBGrid->setObjectName(QStringLiteral("ChildDBGrid"));
    ChildDBGrid->SetFieldNames({QStringLiteral("StartNr"), QStringLiteral("KatNr"), QStringLiteral("ClubNr"),
                                QStringLiteral("GesamtZeit")});
    split->addWidget(ChildDBGrid);

    auto *lower = new QWidget(split);
    lower->setObjectName(QStringLiteral("pnl_Laeufer"));
    auto *lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);

    // The runner on display.
    auto *runnerRow = new QHBoxLayout;
    auto *lblLNr = namedLabel(lower, "lbl_LNr", "Laeufer");
    fld_LNr = readOnlyEdit(lower, "fld_LNr", 36);
    fld_SIKartenNr = readOnlyEdit(lower, "fld_SIKartenNr", 90);
    fld_Name = readOnlyEdit(lower, "fld_Name");
    btn_TeilnStUp = new QToolButton(lower);
    btn_TeilnStUp->setObjectName(QStringLiteral("btn_TeilnStUp"));
    btn_TeilnStUp->setArrowType(Qt::UpArrow);
    btn_TeilnStUp->setToolTip(QStringLiteral("Vorheriger Laeufer"));
    btn_TeilnStDown = new QToolButton(lower);
    btn_TeilnStDown->setObjectName(QStringLiteral("btn_TeilnStDown"));
    btn_TeilnStDown->setArrowType(Qt::DownArrow);
    btn_TeilnStDown->setToolTip(QStringLiteral("Naechster Laeufer"));
    for (QLineEdit *e : {fld_LNr, fld_SIKartenNr, fld_Name}) {
        QFont f = e->font();
        f.setBold(true);
        e->setFont(f);
    }
    runnerRow->addWidget(lblLNr);
    runnerRow->addWidget(fld_LNr);
    runnerRow->addWidget(namedLabel(lower, "lbl_SIKartenNr", "Chip"));
    runnerRow->addWidget(fld_SIKartenNr);
    runnerRow->addWidget(fld_Name, 1);
    runnerRow->addWidget(btn_TeilnStUp);
    runnerRow->addWidget(btn_TeilnStDown);
    lowerLayout->addLayout(runnerRow);

    auto *groups = new QHBoxLayout;
    // Course.
    auto *gbBahn = new QGroupBox(QStringLiteral("Bahn"), lower);
    gbBahn->setObjectName(QStringLiteral("gb_Bahn"));
    auto *bahnLayout = new QGridLayout(gbBahn);
    fld_BahnName = readOnlyEdit(gbBahn, "fld_BahnName");
    fld_BahnKm = readOnlyEdit(gbBahn, "fld_BahnKm", 60);
    fld_BahnHm = readOnlyEdit(gbBahn, "fld_BahnHm", 60);
    fld_BahnCode = new QListWidget(gbBahn);
    fld_BahnCode->setObjectName(QStringLiteral("fld_BahnCode"));
    fld_BahnCode->setItemDelegate(new TColumnsDelegate(fld_BahnCode, {40, 50}, {}));
    fld_BahnCode->setMinimumWidth(110);
    bahnLayout->addWidget(fld_BahnName, 0, 0, 1, 4);
    bahnLayout->addWidget(namedLabel(gbBahn, "lbl_BahnKm", "km_Kilometer"), 1, 0);
    bahnLayout->addWidget(fld_BahnKm, 1, 1);
    bahnLayout->addWidget(namedLabel(gbBahn, "lbl_BahnHm", "Hm_Climbmeter"), 1, 2);
    bahnLayout->addWidget(fld_BahnHm, 1, 3);
    bahnLayout->addWidget(fld_BahnCode, 2, 0, 1, 4);
    groups->addWidget(gbBahn, 2);

    // The card.
    auto *gbChip = new QGroupBox(QStringLiteral("Chip"), lower);
    gbChip->setObjectName(QStringLiteral("gb_Chip"));
    auto *chipLayout = new QGridLayout(gbChip);
    auto punchRow = [&](int row, const char *caption, QLabel *&label, QLineEdit *&code, TPmWKZeitEdit *&time,
                        const char *codeName, const char *timeName, const char *labelName) {
        label = new QLabel(QLatin1String(caption), gbChip);
        label->setObjectName(QLatin1String(labelName));
        code = readOnlyEdit(gbChip, codeName, 44);
        time = timeEdit(gbChip, timeName);
        chipLayout->addWidget(label, row, 0);
        chipLayout->addWidget(code, row, 1);
        chipLayout->addWidget(time, row, 2);
    };
    punchRow(0, "Start", lbl_StartStempel, fld_StartCodenr, fld_StartStempel, "fld_StartCodenr", "fld_StartStempel",
             "lbl_StartStempel");
    punchRow(1, "Ziel", lbl_ZielStempel, fld_ZielCodenr, fld_ZielStempel, "fld_ZielCodenr", "fld_ZielStempel",
             "lbl_ZielStempel");
    punchRow(2, "Pruefen", lbl_CheckStempel, fld_CheckCodeNr, fld_CheckStempel, "fld_CheckCodeNr",
             "fld_CheckStempel", "lbl_CheckStempel");
    punchRow(3, "Loeschen", lbl_ClearStempel, fld_ClearCodeNr, fld_ClearStempel, "fld_ClearCodeNr",
             "fld_ClearStempel", "lbl_ClearStempel");
    btn_Switch250Up = new QToolButton(gbChip);
    btn_Switch250Up->setObjectName(QStringLiteral("btn_Switch250Up"));
    btn_Switch250Up->setArrowType(Qt::UpArrow);
    btn_Switch250Down = new QToolButton(gbChip);
    btn_Switch250Down->setObjectName(QStringLiteral("btn_Switch250Down"));
    btn_Switch250Down->setArrowType(Qt::DownArrow);
    for (QToolButton *b : {btn_Switch250Up, btn_Switch250Down})
        b->setToolTip(QStringLiteral("Referenzstempel (250) aendern"));
    chipLayout->addWidget(btn_Switch250Up, 2, 3);
    chipLayout->addWidget(btn_Switch250Down, 2, 4);
    fld_IsFehlstempel = new QLabel(gbChip);
    fld_IsFehlstempel->setObjectName(QStringLiteral("fld_IsFehlstempel"));
    fld_IsFehlstempel->setAlignment(Qt::AlignCenter);
    fld_IsFehlstempel->setAutoFillBackground(true);
    fld_IsFehlstempel->setMinimumHeight(28);
    QFont bold = fld_IsFehlstempel->font();
    bold.setBold(true);
    fld_IsFehlstempel->setFont(bold);
    chipLayout->addWidget(fld_IsFehlstempel, 4, 0, 1, 3);
    fld_Lesezeit = readOnlyEdit(gbChip, "fld_Lesezeit");
    fld_Manuellzeit = readOnlyEdit(gbChip, "fld_Manuellzeit");
    for (QLineEdit *e : {fld_Lesezeit, fld_Manuellzeit})
        e->setMinimumWidth(150);
    chipLayout->addWidget(namedLabel(gbChip, "lbl_Lesezeit", "Zuletzt gelesen"), 5, 0);
    chipLayout->addWidget(fld_Lesezeit, 5, 1, 1, 2);
    chipLayout->addWidget(namedLabel(gbChip, "lbl_Manuellzeit", "Zuletzt bearbeitet"), 6, 0);
    chipLayout->addWidget(fld_Manuellzeit, 6, 1, 1, 2);
    chipLayout->setRowStretch(7, 1);
    groups->addWidget(gbChip, 3);

    // The punches.
    fld_Stempel = new QListWidget(lower);
    fld_Stempel->setObjectName(QStringLiteral("fld_Stempel"));
    fld_Stempel->setToolTip(QStringLiteral("Stempel bearbeiten: Rechtsklick/Einfg/Entf"));
    fld_Stempel->setItemDelegate(new TColumnsDelegate(fld_Stempel, {40, 50, 90},
                                                      [this](int line) { return PunchLineColor(line); }));
    fld_Stempel->setMinimumWidth(200);
    groups->addWidget(fld_Stempel, 3);

    // The leg's times.
    auto *gbZeiten = new QGroupBox(QStringLiteral("Zeiten"), lower);
    gbZeiten->setObjectName(QStringLiteral("gb_Zeiten"));
    auto *zeitLayout = new QFormLayout(gbZeiten);
    fld_Start = timeEdit(gbZeiten, "fld_Start");
    fld_Ziel = timeEdit(gbZeiten, "fld_Ziel");
    fld_Zeit = timeEdit(gbZeiten, "fld_Zeit");
    fld_NCKen = new QComboBox(gbZeiten);
    fld_NCKen->setObjectName(QStringLiteral("fld_NCKen"));
    zeitLayout->addRow(namedLabel(gbZeiten, "lbl_Start", "Start"), fld_Start);
    zeitLayout->addRow(namedLabel(gbZeiten, "lbl_Ziel", "Ziel"), fld_Ziel);
    zeitLayout->addRow(namedLabel(gbZeiten, "lbl_Zeit", "Zeit"), fld_Zeit);
    zeitLayout->addRow(namedLabel(gbZeiten, "lbl_NCKen", "Wert."), fld_NCKen);
    auto *hint = new QLabel(QStringLiteral("Je nach Einstellung koennen Sie die Start-/Zielzeit direkt oder ueber den "
                                           "Start-/Ziel-Stempel aendern"),
                            gbZeiten);
    hint->setObjectName(QStringLiteral("lbl_ZeitenHinweis"));
    hint->setWordWrap(true);
    zeitLayout->addRow(hint);
    groups->addWidget(gbZeiten, 2);
    lowerLayout->addLayout(groups, 1);

    // The chip move.
    SICardMovePanel = new QFrame(lower);
    SICardMovePanel->setObjectName(QStringLiteral("SICardMovePanel"));
    static_cast<QFrame *>(SICardMovePanel)->setFrameShape(QFrame::StyledPanel);
    auto *moveLayout = new QHBoxLayout(SICardMovePanel);
    auto *moveInfo = new QVBoxLayout;
    auto *instruction = new QLabel(QStringLiteral("Suchen Sie oben den Laeufer, der den Chip erhalten soll!"),
                                   SICardMovePanel);
    instruction->setObjectName(QStringLiteral("lbl_MoveHinweis"));
    QFont boldInstruction = instruction->font();
    boldInstruction.setBold(true);
    instruction->setFont(boldInstruction);
    auto *moveLine = new QHBoxLayout;
    auto label = [this](const char *name) {
        auto *l = new QLabel(SICardMovePanel);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    fld_QuellSIKartenNR = label("fld_QuellSIKartenNR");
    fld_QuellStartNr = label("fld_QuellStartNr");
    fld_QuellLNr = label("fld_QuellLNr");
    fld_QuellClub = label("fld_QuellClub");
    moveLine->addWidget(namedLabel(SICardMovePanel, "lbl_Verschiebe", "Verschiebe Chip Nr."));
    moveLine->addWidget(fld_QuellSIKartenNR);
    moveLine->addWidget(fld_QuellStartNr);
    moveLine->addWidget(fld_QuellLNr);
    moveLine->addWidget(namedLabel(SICardMovePanel, "lbl_Von", "von"));
    moveLine->addWidget(fld_QuellClub);
    moveLine->addStretch();
    moveInfo->addWidget(instruction);
    moveInfo->addLayout(moveLine);
    moveLayout->addLayout(moveInfo, 1);
    btn_Verschieben = new QPushButton(QStringLiteral("&Verschieben"), SICardMovePanel);
    btn_Verschieben->setObjectName(QStringLiteral("btn_Verschieben"));
    btn_Tauschen = new QPushButton(QStringLiteral("&Tauschen"), SICardMovePanel);
    btn_Tauschen->setObjectName(QStringLiteral("btn_Tauschen"));
    btn_Abbrechen = new QPushButton(QStringLiteral("&Abbrechen"), SICardMovePanel);
    btn_Abbrechen->setObjectName(QStringLiteral("btn_Abbrechen"));
    moveLayout->addWidget(btn_Verschieben);
    moveLayout->addWidget(btn_Tauschen);
    moveLayout->addWidget(btn_Abbrechen);
    SICardMovePanel->hide();
    lowerLayout->addWidget(SICardMovePanel);

    split->addWidget(lower);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 2);
    main->addWidget(split, 1);

    for (QLineEdit *e : {fld_CheckStempel, fld_ClearStempel})
        e->setReadOnly(true);
    for (QLineEdit *e : {fld_StartCodenr, fld_ZielCodenr, fld_CheckCodeNr, fld_ClearCodeNr})
        e->setAlignment(Qt::AlignRight);
}

// ---- Tables -------------------------------------------------------------------------------------

void TRlyZielSIKartenAuswertenForm::AttachTables()
{
    Grid = ChildDBGrid;
    const std::pair<db::Table *, const char *> list[] = {
        {&ChildDB, "Teiln"},    {&RptDB, "Teiln"},         {&CardTeilnDB, "Teiln"},   {&KatDB, "Kat"},
        {&KatCalcDB, "Kat"},    {&ClubDB, "Club"},         {&BahnenDB, "Bahnen"},     {&BahnteilDB, "BahnTeil"},
        {&TeilnStDB, "TeilnSt"}, {&RptTeilnStDB, "TeilnSt"}, {&SITeilnDB, "SITeiln"}, {&PosReservDB, "PosReserv"},
    };
    for (const auto &[table, name] : list) {
        UrWKDaten->AttachTable(*table);
        table->SetTableName(QLatin1String(name));
    }
    m_emit = RlyWKCfg && RlyWKCfg->ChipSystem == 0;
    btn_Switch250Up->setVisible(m_emit);
    btn_Switch250Down->setVisible(m_emit);
    lbl_CheckStempel->setText(Translate(m_emit ? QStringLiteral("Lesen") : QStringLiteral("Pruefen")));
    for (QWidget *w : std::initializer_list<QWidget *>{lbl_ClearStempel, fld_ClearStempel, fld_ClearCodeNr})
        w->setVisible(!m_emit);
    for (QToolButton *b : {tbSIFehlstempel, tbSIPostenEinfuegen, tbSIPostenEinfuegenEinzeln, tbSIKarteVerschieben,
                           tbDelete, tbSICodeKontrolle})
        b->setVisible(!m_emit);
    for (QToolButton *b : {tbEmitFehlstempel, tbEmitPostenEinfuegen, tbEmitPostenEinfuegenEinzeln,
                           tbEmitKarteVerschieben, tbEmitDelete, tbEmitCodeKontrolle})
        b->setVisible(m_emit);
    if (!ChildDB.FindField(QStringLiteral("GesamtZeit"))) {
        ChildDB.AddCalcField(QStringLiteral("GesamtZeit"), db::FieldType::Integer);
        ChildDB.AddCalcField(QStringLiteral("GesNcKen"), db::FieldType::Integer);
        ChildDB.AddCalcField(QStringLiteral("GesNotstartOK"), db::FieldType::Boolean);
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

void TRlyZielSIKartenAuswertenForm::OpenTables()
{
    m_opening = true;
    TeilnStDB.SetIndexName(QStringLiteral("StLNr"));
    RptTeilnStDB.SetIndexName(QStringLiteral("StLNr"));
    PosReservDB.SetIndexName(QString());
    for (db::Table *t : {&KatDB, &KatCalcDB, &ClubDB, &BahnenDB, &BahnteilDB, &TeilnStDB, &RptTeilnStDB, &SITeilnDB,
                         &PosReservDB, &CardTeilnDB, &RptDB, &ChildDB})
        OpenTable(*t);
}

void TRlyZielSIKartenAuswertenForm::CloseTables()
{
    if (RlyAppCfg) {
        RlyAppCfg->StZAbs = fld_StartZeitAbs->ZeitAbsolut();
        RlyAppCfg->RptZFormat = TWKZeitTyp(fld_RptzeitFormat->WKZeitTyp());
        RlyAppCfg->NameLayout = fld_NameLayout->NameLayout();
    }
    SetModified(false);
    for (db::Table *t : {&ChildDB, &RptDB, &CardTeilnDB, &KatDB, &KatCalcDB, &ClubDB, &BahnenDB, &BahnteilDB,
                         &TeilnStDB, &RptTeilnStDB, &SITeilnDB, &PosReservDB})
        CloseTable(*t);
    TChildForm::CloseTables();
}

void TRlyZielSIKartenAuswertenForm::setupGrid()
{
    auto column = [](const QString &field, const QString &title, int width) {
        TPmDBColumn c;
        c.FieldName = field;
        c.Title = Translate(title);
        c.Width = width;
        c.ReadOnly = true;
        return c;
    };
    ChildDBGrid->SetColumns({column(QStringLiteral("StartNr"), QStringLiteral("Stnr"), 50),
                             column(QStringLiteral("KatNr"), QStringLiteral("Kategorie"), 120),
                             column(QStringLiteral("ClubNr"), QStringLiteral("Staffel"), 220),
                             column(QStringLiteral("GesamtZeit"), QStringLiteral("Gesamtzeit/Wertung"), 130)});
    ChildDBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int c = 0; c < ChildDBGrid->Model()->columnCount(); ++c) {
        const db::Field *f = ChildDBGrid->Model()->FieldOf(c);
        if (f && f->FieldName() == QLatin1String("GesamtZeit"))
            ChildDBGrid->setItemDelegateForColumn(c, new TTeamResultDelegate(ChildDBGrid, ChildDB));
    }
    ChildDB.FieldByName(QStringLiteral("KatNr")).OnGetText = [this](db::Field &f, QString &text, bool) {
        text = f.IsNull() ? QStringLiteral("???") : KatLangById(f.AsInteger(), KatCalcDB);
        if (text.isEmpty())
            text = QStringLiteral("???");
    };
    ChildDB.FieldByName(QStringLiteral("ClubNr")).OnGetText = [this](db::Field &, QString &text, bool) {
        text = TeamDisplayName(ChildDB, ClubDB);
    };
    ChildDB.FieldByName(QStringLiteral("GesamtZeit")).OnGetText = [this](db::Field &f, QString &text, bool) {
        const int status = fieldInt(ChildDB, QStringLiteral("GesNcKen"));
        const WKZeit total = f.IsNull() ? NoTime : f.AsInteger();
        if (status == 0 && total >= NoTime)
            text = Translate(QStringLiteral("Unvollstaendig"));
        else
            text = FormatStatusOrTime(total, status, fld_RptzeitFormat->WKZeitTyp());
    };
}

// ---- Opening ------------------------------------------------------------------------------------

void TRlyZielSIKartenAuswertenForm::InitView()
{
    setupGrid();
    TChildForm::InitView();
    EventName = RlyWKCfg ? RlyWKCfg->Name : QString();
    LabelTitle = Translate(QStringLiteral("Schnellwertungsabschnitte"));
    m_moveMode = false;
    m_lastLeg = -1;
    m_filling = true;
    fld_NCKen->clear();
    for (const char *item : {"OK", "N Ang", "Aufg", "Fehlst", "Disqu", "ZeitUeb"})
        fld_NCKen->addItem(Translate(QLatin1String(item)));
    fld_NCKen->setCurrentIndex(0);
    m_filling = false;
    SetModified(false);
    if (RlyAppCfg) {
        fld_RptzeitFormat->SetWKZeitTyp(RlyAppCfg->RptZFormat);
        fld_StartZeitAbs->SetZeitAbsolut(RlyAppCfg->StZAbs);
        fld_NameLayout->SetNameLayout(RlyAppCfg->NameLayout);
    }
    if (fld_StartZeitAbs->ZeitAbsolut())
        fld_RptzeitFormat->ForceClockFormat();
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
        if (m_opening || m_filling || m_scrolling || !Modified())
            return;
        m_scrolling = true;
        runGuarded([this] { CanLeaveRecord(); });
        SetModified(false);
        m_scrolling = false;
    });
    ChildDB.AfterScroll.add([this](db::DataSet &) {
        if (m_opening || m_filling)
            return;
        runGuarded([this] {
            ShowTeamLaeufer(-1);
            ShowBahn();
        });
    });
    m_opening = false;
    ChildDB.First();
    ShowTeamLaeufer(-1);
    ShowBahn();
    checkSettings();
    FocusFirstField();
}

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

void TRlyZielSIKartenAuswertenForm::PlaceWindow()
{
    TChildForm::PlaceWindow();
    if (height() == 300)
        resize(width(), 600);
}

void TRlyZielSIKartenAuswertenForm::FocusFirstField()
{
    if (isVisible() && ChildDBGrid->isVisible())
        ChildDBGrid->setFocus();
}

TEvalSettings TRlyZielSIKartenAuswertenForm::Settings() const
{
    TEvalSettings s;
    s.TimeFormat = std::uint8_t(fld_RptzeitFormat->WKZeitTyp());
    s.ShowClockTime = fld_StartZeitAbs->ZeitAbsolut();
    s.ZeroTime = RlyWKCfg ? RlyWKCfg->ZT : 0;
    s.ZeroDate = RlyWKCfg ? RlyWKCfg->ZTDate : 0;
    s.Options = RlyWKCfg ? TCardOptions::From(*RlyWKCfg) : TCardOptions{};
    return s;
}

TEvalTables TRlyZielSIKartenAuswertenForm::tables()
{
    return TEvalTables{CardTeilnDB, RptTeilnStDB, KatDB, SITeilnDB, BahnteilDB, PosReservDB};
}

void TRlyZielSIKartenAuswertenForm::SetupTimeEdits()
{
    const int format = fld_RptzeitFormat->WKZeitTyp();
    const bool absolute = fld_StartZeitAbs->ZeitAbsolut();
    const WKZeit zero = RlyWKCfg ? RlyWKCfg->ZT : 0;
    fld_Zeit->SetWKZeitTyp(format);
    fld_Zeit->SetAbsoluteTime(false);
    fld_Zeit->SetZeroTime(0);
    for (TPmWKZeitEdit *e : {fld_StartStempel, fld_CheckStempel, fld_ClearStempel, fld_ZielStempel, fld_Start, fld_Ziel}) {
        e->SetWKZeitTyp(format);
        e->SetAbsoluteTime(absolute);
        e->SetZeroTime(zero);
    }
    if (m_punchDialog)
        m_punchDialog->SetTimeFormat(format, absolute, zero);
}

void TRlyZielSIKartenAuswertenForm::UpdateTimeControls()
{
    const bool fromCard = RlyWKCfg && RlyWKCfg->UseFinish && RlyWKCfg->FinishType == 0;
    fld_ZielStempel->setEnabled(fromCard);
    lbl_ZielStempel->setEnabled(fromCard);
    fld_Ziel->setEnabled(!fromCard);
    for (QWidget *w : std::initializer_list<QWidget *>{fld_StartStempel, lbl_StartStempel, fld_Start, fld_Zeit,
                                                       fld_CheckStempel, fld_ClearStempel})
        w->setEnabled(false);
    fld_NCKen->setEnabled(true);
}

QString TRlyZielSIKartenAuswertenForm::ZeitText(WKZeit t) const
{
    const int format = fld_RptzeitFormat->WKZeitTyp();
    if (t >= NoTime)
        return QString();
    return fld_StartZeitAbs->ZeitAbsolut() ? FormatClockTime(RlyWKCfg ? RlyWKCfg->ZT : 0, t, format)
                                           : FormatWKZeit(t, format);
}

// ---- Display ------------------------------------------------------------------------------------

int TRlyZielSIKartenAuswertenForm::RunnerId() const
{
    return TeilnStDB.Active() && !TeilnStDB.IsEmpty() ? fieldInt(const_cast<db::Table &>(TeilnStDB), QStringLiteral("IdNr"))
                                                       : -1;
}

int TRlyZielSIKartenAuswertenForm::TeamId() const
{
    return ChildDB.Active() && !ChildDB.IsEmpty() ? fieldInt(const_cast<db::Table &>(ChildDB), QStringLiteral("IdNr"))
                                                   : -1;
}

int TRlyZielSIKartenAuswertenForm::Leg() const
{
    return TeilnStDB.Active() && !TeilnStDB.IsEmpty() ? fieldInt(const_cast<db::Table &>(TeilnStDB), QStringLiteral("LNr"))
                                                       : -1;
}

void TRlyZielSIKartenAuswertenForm::ShowTeamLaeufer(int leg)
{
    if (m_opening)
        return;
    const int team = TeamId();
    TeilnStDB.SetFilter(QStringLiteral("StIdNr=%1").arg(team));
    TeilnStDB.SetFiltered(true);
    TeilnStDB.First();
    const int want = leg > 0 ? leg : m_lastLeg;
    if (want > 0 && !TeilnStDB.Locate(QStringLiteral("LNr"), want))
        TeilnStDB.First();
}

QColor TRlyZielSIKartenAuswertenForm::LegColor(int leg)
{
    static const QColor colors[12] = {
        QColor(0x00, 0x00, 0x80), QColor(0x80, 0x00, 0x00), QColor(0x00, 0x80, 0x00), QColor(0x80, 0x00, 0x80),
        QColor(0x00, 0x80, 0x80), QColor(0xFF, 0x00, 0x00), QColor(0x00, 0x00, 0xFF), QColor(0x80, 0x80, 0x00),
        QColor(0x00, 0xFF, 0x00), QColor(0xFF, 0x00, 0xFF), QColor(0x00, 0xFF, 0xFF), QColor(0x00, 0x00, 0x00),
    };
    return colors[((leg % 12) + 12) % 12];
}

QColor TRlyZielSIKartenAuswertenForm::TeamResultColor(int status, WKZeit total, bool massStart)
{
    if (status == 0 && total >= NoTime)
        return QColor(0xFF, 0x00, 0xFF);
    if (status >= 2)
        return QColor(0xFF, 0x00, 0x00);
    if (massStart || status == 1)
        return QColor(0x00, 0x80, 0x00);
    return {};
}

QColor TRlyZielSIKartenAuswertenForm::PunchLineColor(int line) const
{
    if (!fld_Stempel || line <= 0 || line >= fld_Stempel->count())
        return {};
    if (m_emit && line - 1 == m_refIndex)
        return QColor(0x00, 0x80, 0x00);
    const QStringList parts = fld_Stempel->item(line)->text().split(QLatin1Char('\t'));
    if (parts.size() < 3 || parts[2].isEmpty())
        return QColor(0xFF, 0x00, 0xFF);
    if (parts[0].isEmpty())
        return QColor(0xFF, 0x00, 0x00);
    return {};
}

void TRlyZielSIKartenAuswertenForm::fillStatus(int status)
{
    const bool filling = m_filling;
    m_filling = true;
    while (fld_NCKen->count() > 6)
        fld_NCKen->removeItem(6);
    if (status >= 6 && status <= 9) {
        // The event's own status has no item: shown as an extra one and kept.
        fld_NCKen->addItem(StatusText(status), status);
        fld_NCKen->setCurrentIndex(6);
    } else {
        fld_NCKen->setCurrentIndex(status >= 0 && status <= 5 ? status : -1);
    }
    m_filling = filling;
}

int TRlyZielSIKartenAuswertenForm::ShownStatus() const
{
    const int index = fld_NCKen->currentIndex();
    if (index >= 6)
        return fld_NCKen->itemData(index).toInt();
    return index;
}

void TRlyZielSIKartenAuswertenForm::clearDisplay()
{
    fld_BahnName->setText(Translate(NoCourseText));
    for (QLineEdit *e : {fld_BahnKm, fld_BahnHm, fld_Lesezeit, fld_Manuellzeit, fld_StartCodenr, fld_ZielCodenr,
                         fld_CheckCodeNr, fld_ClearCodeNr})
        e->clear();
    fld_BahnCode->clear();
    for (TPmWKZeitEdit *e : {fld_Ziel, fld_Start, fld_Zeit, fld_StartStempel, fld_ZielStempel, fld_CheckStempel,
                             fld_ClearStempel})
        e->SetValue(NoTime);
    fillStatus(0);
    fld_Stempel->clear();
}

void TRlyZielSIKartenAuswertenForm::ShowBahn()
{
    m_filling = true;
    m_refIndex = -1;
    try {
        const int runner = RunnerId();
        const TEvalSettings settings = Settings();
        auto t = tables();
        if (runner <= 0) {
            m_card->Init(settings.TimeFormat, settings.ZeroTime, settings.ZeroDate, settings.ShowClockTime);
            clearDisplay();
            fld_LNr->clear();
            fld_SIKartenNr->clear();
            fld_Name->clear();
        } else {
            if (!LoadRunnerCard(t, settings, *m_card, runner))
                throw EUserError(Translate(QStringLiteral("Datenbank inkonsistent")));
            const int leg = fieldInt(RptTeilnStDB, QStringLiteral("LNr"));
            // Course.
            if (m_card->CourseCodes.IsEmpty()) {
                fld_BahnName->setText(Translate(NoCourseText));
                fld_BahnKm->clear();
                fld_BahnHm->clear();
                fld_BahnCode->clear();
            } else {
                const int bahnNr = fieldInt(KatDB, QStringLiteral("BahnNr%1").arg(leg));
                const QString var = RptTeilnStDB.FieldByName(QStringLiteral("Var")).AsString();
                QString bez;
                if (BahnenDB.Locate(QStringLiteral("BahnNr"), bahnNr))
                    bez = BahnenDB.FieldByName(QStringLiteral("Bez")).AsString();
                double km = 0;
                int hm = 0, controls = 0;
                RlyWKDaten->BahnTeilData(bahnNr, BahnteilDB, var, km, hm, controls);
                fld_BahnName->setText(var + QStringLiteral(" / ") + bez);
                fld_BahnKm->setText(QString::number(km, 'f', 1));
                fld_BahnHm->setText(QString::number(hm));
                QStringList lines{QString()};
                for (int i = 0; i < m_card->CourseCodes.Count(); ++i)
                    lines << QString::number(i + 1) + QLatin1Char('\t') + m_card->CourseCodes.Text(i);
                fld_BahnCode->clear();
                fld_BahnCode->addItems(lines);
            }
            fld_Lesezeit->setText(dateTimeText(m_card->SILesezeit));
            fld_Manuellzeit->setText(dateTimeText(m_card->SIManzeit));
            fld_Ziel->SetValue(TimeOf(CardTeilnDB, QStringLiteral("Ziel%1").arg(leg)));
            fld_Start->SetValue(RlyWKDaten->LegStartTime(leg, CardTeilnDB, KatDB));
            int status = 0;
            fld_Zeit->SetValue(RlyWKDaten->LegResult(leg, CardTeilnDB, KatDB, status));
            fillStatus(status);
            const std::pair<const TSITimeRecord *, std::pair<QLineEdit *, TPmWKZeitEdit *>> punches[] = {
                {&m_card->StartRec, {fld_StartCodenr, fld_StartStempel}},
                {&m_card->FinishRec, {fld_ZielCodenr, fld_ZielStempel}},
                {&m_card->CheckRec, {fld_CheckCodeNr, fld_CheckStempel}},
                {&m_card->ClearRec, {fld_ClearCodeNr, fld_ClearStempel}},
            };
            for (const auto &[rec, edits] : punches) {
                const bool has = IsValidTime(rec->Time) && rec->Code > 0;
                edits.first->setText(has && rec->Code > 0 ? QString::number(rec->Code) : QString());
                edits.second->SetValue(has ? rec->Time : NoTime);
            }
            m_refIndex = FindReferencePunch(*m_card);
            m_card->PunchLines(fld_Stempel);
            fld_LNr->setText(leg > 0 ? QString::number(leg) : QString());
            const int chip = fieldInt(RptTeilnStDB, QStringLiteral("SIKartenNr"));
            fld_SIKartenNr->setText(chip > 0 ? QString::number(chip) : QString());
            fld_Name->setText(PersonName(RptTeilnStDB, fld_NameLayout->NameLayout()));
            for (QLineEdit *e : {fld_LNr, fld_SIKartenNr, fld_Name}) {
                QPalette p = e->palette();
                p.setColor(QPalette::Text, LegColor(leg));
                e->setPalette(p);
            }
            m_lastLeg = leg;
        }
        ShowChipStatus();
    } catch (const ESilentAbort &) {
        clearDisplay();
    } catch (...) {
        clearDisplay();
        ShowDbError(QStringLiteral("Datenbank inkonsistent"), TeilnStDB.TableName());
    }
    SetModified(false);
    m_filling = false;
    UpdateActions();
}

bool TRlyZielSIKartenAuswertenForm::InputEmpty() const
{
    for (const QLineEdit *e : {static_cast<QLineEdit *>(fld_StartStempel), static_cast<QLineEdit *>(fld_ZielStempel),
                               static_cast<QLineEdit *>(fld_CheckStempel), static_cast<QLineEdit *>(fld_ClearStempel),
                               fld_Lesezeit, fld_Manuellzeit})
        if (!e->text().isEmpty())
            return false;
    return m_card->Punches.IsEmpty();
}

void TRlyZielSIKartenAuswertenForm::ShowChipStatus()
{
    QString text;
    QColor color;
    if (InputEmpty()) {
        text = QStringLiteral("Fehlt");
        color = QColor(0xFF, 0x00, 0xFF);
    } else if (m_card->Mispunched) {
        text = QStringLiteral("Fehler");
        color = QColor(0xFF, 0x00, 0x00);
        if (Modified())
            fillStatus(3);
    } else {
        text = QStringLiteral("OK");
        color = QColor(0x00, 0xFF, 0x00);
        if (Modified() && ShownStatus() == 3)
            fillStatus(0);
    }
    fld_IsFehlstempel->setText(Translate(text));
    QPalette p = fld_IsFehlstempel->palette();
    p.setColor(QPalette::Window, color);
    fld_IsFehlstempel->setPalette(p);
}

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
    const bool modified = Modified();
    TChildForm::UpdateActions();
    SetModified(modified);
    m_updating = false;
    if (!miSICfg || IsReportMode())
        return;
    const bool changed = Modified();
    const bool r = !changed && !m_moveMode;
    for (QAction *a : {miReport, miRptEdited, miSIFehlstempel, miSICfg, miSIPostenEinfuegenEinzeln, miDelete,
                       miSIKarteVerschieben, miSIaktSchnellwertung, miSISchnellwertung, miSICodeKontrolle,
                       miSIPostenEinfuegen})
        a->setEnabled(r);
    for (QToolButton *b : {tbReport, tbDelete, tbEmitDelete})
        b->setEnabled(r);
    // The check punch test needs the check punch of a SportIdent card.
    miSICheckCheckStempel->setEnabled(r && !m_emit);
    for (QMenu *m : {miBerichte, miSchnellwertung, miAktionen, miChipSystem})
        m->setEnabled(r);
    const bool search = !changed && !ChildDB.IndexName().isEmpty();
    miSuchen->setEnabled(search);
    tbSuchen->setEnabled(search);
    miSIKartesuchen->setEnabled(!changed);
    for (QAction *a : {miPost, miCancel})
        a->setEnabled(!m_moveMode);
    for (QToolButton *b : {tbPost, tbCancel})
        b->setEnabled(!m_moveMode);
    fld_RptzeitFormat->setEnabled(!changed);
    fld_StartZeitAbs->setEnabled(!changed);
}

void TRlyZielSIKartenAuswertenForm::RefreshData()
{
    TChildForm::RefreshData();
    ShowTeamLaeufer(-1);
    refreshCursors();
    ShowBahn();
}

void TRlyZielSIKartenAuswertenForm::refreshCursors()
{
    for (db::Table *t : {&TeilnStDB, &RptTeilnStDB, &SITeilnDB, &PosReservDB, &CardTeilnDB})
        if (t->Active())
            t->Refresh();
}

// ---- Saving -------------------------------------------------------------------------------------

void TRlyZielSIKartenAuswertenForm::BeforePostCheck()
{
    TEvalSaveInput in;
    in.RunnerId = RunnerId();
    in.TeamId = TeamId();
    in.Leg = Leg();
    in.CardEmpty = InputEmpty();
    in.FinishFromCard = fld_ZielStempel->isEnabled();
    in.Start = fld_Start->Value();
    in.CardFinish = fld_ZielStempel->Value();
    in.TypedFinish = fld_Ziel->Value();
    in.Status = ShownStatus();
    in.MoveMode = m_moveMode;
    if (!CheckBeforeSave(*m_card, in, windowTitle(), Now())) {
        fld_Stempel->setFocus();
        silentAbort();
    }
    if (in.MoveMode)
        fillStatus(in.Status);
    m_saveInput = in;
}

void TRlyZielSIKartenAuswertenForm::PostRecord()
{
    if (!MoveFocusTo(fld_Stempel))
        return;
    if (RunnerId() <= 0)
        return;
    try {
        BeforePostCheck();
    } catch (const ESilentAbort &) {
        return;
    }
    auto t = tables();
    try {
        SaveEvaluation(t, *m_card, m_saveInput);
    } catch (...) {
        if (!m_moveMode)
            ShowBahn();
        throw;
    }
    if (m_scrolling) {
        // Saved on the way to another team: the scroll shows the next one.
        SetModified(false);
        return;
    }
    // The grid shows the new team result; its cursor keeps its row.
    m_filling = true;
    const int team = TeamId();
    ChildDB.Refresh();
    if (TeamId() != team)
        ChildDB.Locate(QStringLiteral("IdNr"), team);
    m_filling = false;
    if (!m_moveMode)
        ShowBahn();
}

void TRlyZielSIKartenAuswertenForm::CancelRecord()
{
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
    if (!TeilnStDB.Bof()) {
        TeilnStDB.Prior();
    }
    ShowBahn();
}

void TRlyZielSIKartenAuswertenForm::btn_TeilnStDownClick()
{
    if (!CanLeaveRecord())
        return;
    TeilnStDB.Next();
    if (TeilnStDB.Eof())
        TeilnStDB.Last();
    ShowBahn();
}

void TRlyZielSIKartenAuswertenForm::locateRunner(int runnerId)
{
    if (!RptTeilnStDB.Locate(QStringLiteral("IdNr"), runnerId))
        return;
    const int team = fieldInt(RptTeilnStDB, QStringLiteral("StIdNr"));
    const int leg = fieldInt(RptTeilnStDB, QStringLiteral("LNr"));
    m_filling = true;
    ChildDB.Locate(QStringLiteral("IdNr"), team);
    m_filling = false;
    ShowTeamLaeufer(leg);
}

void TRlyZielSIKartenAuswertenForm::miSuchenClick()
{
    if (!CanLeaveRecord())
        return;
    auto *dialog = new TSuchTeilnForm(this, ChildDB, ClubDB, KatDB, -1);
    dialog->setWindowTitle(Translate(QStringLiteral("Staffel suchen")));
    ExecModal(dialog);
    ShowTeamLaeufer(-1);
    ShowBahn();
}

void TRlyZielSIKartenAuswertenForm::miSIKartesuchenClick()
{
    if (!CanLeaveRecord())
        return;
    const int chip = AskChip();
    if (chip <= 0)
        return;
    RptTeilnStDB.Refresh();
    if (!RptTeilnStDB.Locate(QStringLiteral("SIKartenNr"), chip)) {
        ShowError(QStringLiteral("Kein Laeufer mit dieser Chipnr gefunden"));
        return;
    }
    const int team = fieldInt(RptTeilnStDB, QStringLiteral("StIdNr"));
    m_filling = true;
    ChildDB.Locate(QStringLiteral("IdNr"), team);
    m_filling = false;
    ShowTeamLaeufer(-1);
    if (fieldInt(TeilnStDB, QStringLiteral("SIKartenNr")) != chip)
        TeilnStDB.Locate(QStringLiteral("SIKartenNr"), chip);
    ShowBahn();
}

// ---- Punch edits --------------------------------------------------------------------------------

int TRlyZielSIKartenAuswertenForm::PunchIndex() const
{
    return fld_Stempel->currentRow() - 1;
}

bool TRlyZielSIKartenAuswertenForm::PreparePunchMenu(int line)
{
    const int index = line - 1;
    if (index >= m_card->Punches.Count()) {
        for (QAction *a : {miStempelAendern, miStempelEinfuegen, miStempelLoeschen})
            a->setEnabled(false);
        return false;
    }
    miStempelEinfuegen->setEnabled(CanInsertPunch(*m_card));
    miStempelAendern->setEnabled(index >= 0);
    miStempelLoeschen->setEnabled(index >= 0);
    return true;
}

bool TRlyZielSIKartenAuswertenForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == fld_Stempel && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Insert || key == Qt::Key_Delete) {
            runGuarded([this, key] {
                if (!PreparePunchMenu(fld_Stempel->currentRow())) {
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
    fld_Stempel->setFocus();
}

void TRlyZielSIKartenAuswertenForm::savePunchesFromDialog(int index, bool insert)
{
    if (insert) {
        m_punchDialog->SetStempel(0, NullPunchTime);
        m_punchDialog->setWindowTitle(Translate(QStringLiteral("Stempel einfuegen")));
    } else {
        m_punchDialog->SetStempel(m_card->Punches[index]->Code, m_card->Punches[index]->Time);
        m_punchDialog->setWindowTitle(Translate(QStringLiteral("Stempel bearbeiten")));
    }
    if (RunPunchDialog(*m_punchDialog)) {
        int select = -1;
        if (insert) {
            const int at = InsertPunchAfter(*m_card, index, m_punchDialog->ResultCode(), m_punchDialog->ResultTime());
            if (at >= 0)
                select = at + 1;
        } else {
            ReplacePunch(*m_card, index, m_punchDialog->ResultCode(), m_punchDialog->ResultTime());
        }
        m_card->PunchLines(fld_Stempel);
        if (select >= 0 && select < fld_Stempel->count())
            fld_Stempel->setCurrentRow(select);
        SetModified(true);
        ShowChipStatus();
    }
    finishEdit();
}

void TRlyZielSIKartenAuswertenForm::miStempelAendernClick()
{
    const int index = PunchIndex();
    if (index < 0 || index >= m_card->Punches.Count())
        return;
    savePunchesFromDialog(index, false);
}

void TRlyZielSIKartenAuswertenForm::miStempelEinfuegenClick()
{
    if (!CanInsertPunch(*m_card))
        return;
    savePunchesFromDialog(std::min(PunchIndex(), m_card->Punches.Count() - 1), true);
}

void TRlyZielSIKartenAuswertenForm::miStempelLoeschenClick()
{
    const int index = PunchIndex();
    if (index < 0 || index >= m_card->Punches.Count())
        return;
    DeletePunch(*m_card, index);
    m_card->PunchLines(fld_Stempel);
    SetModified(true);
    ShowChipStatus();
    finishEdit();
}

void TRlyZielSIKartenAuswertenForm::miSIPostenEinfuegenEinzelnClick()
{
    const int code = AskCode();
    if (code > 0) {
        switch (CountControl(*m_card, code, InputEmpty())) {
        case TCountResult::NotOnCourse:
            ShowError(QStringLiteral("Die Codenr. ist nicht in der Bahn des Laeufers enthalten."));
            break;
        case TCountResult::CardFull:
            ShowError(QStringLiteral("Der Chip hat bereits 64 Stempel. Es kann kein weiterer eingefuegt werden."));
            break;
        case TCountResult::Inserted:
            m_card->PunchLines(fld_Stempel);
            break;
        case TCountResult::NoCourse:
        case TCountResult::AlreadyPunched:
            break;
        }
    }
    SetModified(true);
    ShowChipStatus();
    UpdateActions();
}

void TRlyZielSIKartenAuswertenForm::btn_Switch250Click(bool down)
{
    if (!m_emit)
        return;
    const int found = SwitchReference(*m_card, m_refIndex, down);
    if (found < 0)
        return;
    SetModified(true);
    m_refIndex = found;
    const bool filling = m_filling;
    m_filling = true;
    for (const auto &[rec, edit] : {std::pair{&m_card->StartRec, fld_StartStempel}, {&m_card->FinishRec, fld_ZielStempel},
                                    {&m_card->CheckRec, fld_CheckStempel}, {&m_card->ClearRec, fld_ClearStempel}})
        edit->SetValue(IsValidTime(rec->Time) ? rec->Time : NoTime);
    m_filling = filling;
    m_card->PunchLines(fld_Stempel);
    ShowChipStatus();
    UpdateActions();
}

// ---- Chips --------------------------------------------------------------------------------------

void TRlyZielSIKartenAuswertenForm::DeleteRecord()
{
    const int runner = RunnerId();
    if (runner <= 0)
        return;
    auto t = tables();
    const bool reserve = IsReserveTeam(t, TeamId());
    const bool keep = !reserve && AskYesNo(windowTitle(), QStringLiteral("Soll die Chipnummer erhalten bleiben?"));
    try {
        DeleteChip(t, Settings(), runner, keep);
    } catch (...) {
        endMove();
        throw;
    }
    endMove();
}

void TRlyZielSIKartenAuswertenForm::miSIKarteVerschiebenClick()
{
    if (!CanLeaveRecord())
        return;
    auto t = tables();
    const int runner = RunnerId();
    if (runner <= 0 || !HasStoredCard(t, runner)) {
        ShowError(QStringLiteral("Dieser Laeufer hat keinen Chip."));
        return;
    }
    m_moveMode = true;
    m_source = TChipSource{};
    m_source.RunnerId = runner;
    m_source.TeamId = TeamId();
    m_source.Leg = Leg();
    m_source.StartNr = fieldInt(ChildDB, QStringLiteral("StartNr"));
    m_source.Chip = fieldInt(TeilnStDB, QStringLiteral("SIKartenNr"));
    m_source.TeamText = TeamDisplayName(ChildDB, ClubDB);
    fld_QuellSIKartenNR->setText(QString::number(m_source.Chip));
    fld_QuellStartNr->setText(Translate(QStringLiteral("Stnr")) + QLatin1Char(' ') + QString::number(m_source.StartNr));
    fld_QuellLNr->setText(Translate(QStringLiteral("Laeufer")) + QLatin1Char(' ') + QString::number(m_source.Leg));
    fld_QuellClub->setText(m_source.TeamText);
    SICardMovePanel->show();
    UpdateActions();
}

void TRlyZielSIKartenAuswertenForm::endMove()
{
    SICardMovePanel->hide();
    m_moveMode = false;
    const int runner = RunnerId();
    m_filling = true;
    const int team = TeamId();
    ChildDB.Refresh();
    if (!ChildDB.Locate(QStringLiteral("IdNr"), team))
        ChildDB.First();
    m_filling = false;
    refreshCursors();
    ShowTeamLaeufer(-1);
    if (runner > 0)
        TeilnStDB.Locate(QStringLiteral("IdNr"), runner);
    UpdateActions();
    ShowBahn();
}

void TRlyZielSIKartenAuswertenForm::btn_AbbrechenClick()
{
    endMove();
}

void TRlyZielSIKartenAuswertenForm::btn_VerschiebenClick()
{
    const int target = RunnerId();
    auto t = tables();
    if (target > 0 && target != m_source.RunnerId
        && (!HasStoredCard(t, target)
            || AskYesNo(QStringLiteral("Chip verschieben"),
                        QStringLiteral("Dieser Laeufer hat bereits einen Chip.\\nDieser wird jetzt ueberschrieben.")))) {
        try {
            MoveChip(t, Settings(), m_source, target, Now());
        } catch (...) {
            endMove();
            throw;
        }
    }
    endMove();
}

void TRlyZielSIKartenAuswertenForm::btn_TauschenClick()
{
    const int target = RunnerId();
    auto t = tables();
    if (target > 0 && target != m_source.RunnerId) {
        if (!HasStoredCard(t, target)) {
            ShowError(QStringLiteral("Dieser Laeufer hat keinen Chip."));
        } else {
            try {
                SwapChips(t, Settings(), m_source, target, Now());
            } catch (...) {
                endMove();
                throw;
            }
        }
    }
    endMove();
}

void TRlyZielSIKartenAuswertenForm::miSICfgClick()
{
    if (ProcessingDialog)
        ProcessingDialog();
    UpdateTimeControls();
    SetupTimeEdits();
    refreshCursors();
    ShowBahn();
}

// ---- Reports -----------------------------------------------------------------------------------

void TRlyZielSIKartenAuswertenForm::ConfigureReportGrid()
{
    // Line 1 the runners; line 2 (the punches) where the layout has it.
    TChildForm::ConfigureReportGrid();
    ChildDBReport->UseLine(1);
}

void TRlyZielSIKartenAuswertenForm::AddTeilnFields(int leg, QString &row, const TSITeilnSatz &card)
{
    TEvalReportSource source{RptDB, RptTeilnStDB, KatDB, ClubDB};
    source.ReportMode = ReportNumber;
    source.TimeFormat = fld_RptzeitFormat->WKZeitTyp();
    source.Absolute = fld_StartZeitAbs->ZeitAbsolut();
    source.ZeroTime = RlyWKCfg ? RlyWKCfg->ZT : 0;
    source.NameLayout = fld_NameLayout->NameLayout();
    rdesk::AddTeilnFields(*ChildDBReport, source, card, leg, row);
}

QString TRlyZielSIKartenAuswertenForm::ReportModeTitle(int mode, bool editedOnly)
{
    switch (mode) {
    case BatchChips:
        return editedOnly ? QStringLiteral("Manuell bearbeitete Chips") : QStringLiteral("Chips");
    case BatchFehlstempel:
        return QStringLiteral("Fehlstempel");
    case BatchPostenWerten:
        return QStringLiteral("Posten werten");
    case BatchCodeKontrolle:
        return QStringLiteral("Code-Kontrolle");
    case BatchCheckStempel:
        return QStringLiteral("Pruefstempel ueberpruefen");
    default:
        return QString();
    }
}

void TRlyZielSIKartenAuswertenForm::RunReport(int mode, bool editedOnly)
{
    // An unsaved change is settled first (the base window's question).
    if (!CanLeaveRecord())
        return;
    ReportNumber = mode;
    if (mode == BatchChips)
        EditedOnly = editedOnly;
    ReportTitle = Translate(ReportModeTitle(mode, EditedOnly));
    miReportClick();
}

void TRlyZielSIKartenAuswertenForm::CreateRangeDialog()
{
    m_range = TBereichRlyZielProtForm::Create(this); // null after its message
}

bool TRlyZielSIKartenAuswertenForm::AskReportRange()
{
    if (ReportNumber != BatchChips && ReportNumber != BatchFehlstempel && ReportNumber != 12)
        return true;
    if (!m_range)
        m_range = TBereichRlyZielProtForm::Create(this);
    if (!m_range)
        return false;
    m_range->NameLayout = fld_NameLayout->NameLayout();
    m_range->TimeFormat = fld_RptzeitFormat->WKZeitTyp();
    m_range->AbsTimes = fld_StartZeitAbs->ZeitAbsolut();
    m_range->ZeroTime = RlyWKCfg ? RlyWKCfg->ZT : 0;
    return m_range->exec() == QDialog::Accepted;
}

void TRlyZielSIKartenAuswertenForm::LoadBahn(TDBSITeilnSatz &card, db::Table &team, db::Table &runner)
{
    TEvalTables t{team, runner, KatDB, SITeilnDB, BahnteilDB, PosReservDB};
    rdesk::LoadBahn(t, card);
}

void TRlyZielSIKartenAuswertenForm::BuildReport()
{
    TChildForm::BuildReport();
    if (ReportNumber < BatchChips || ReportNumber > BatchCheckStempel)
        return;
    RptDB.SetIndexName(QString());
    for (db::Table *t : {&RptDB, &RptTeilnStDB, &SITeilnDB, &PosReservDB, &KatDB, &ClubDB})
        t->Refresh();
    TBatchSettings s;
    s.TimeFormat = std::uint8_t(fld_RptzeitFormat->WKZeitTyp());
    s.ShowClockTime = fld_StartZeitAbs->ZeitAbsolut();
    s.ZeroTime = RlyWKCfg ? RlyWKCfg->ZT : 0;
    s.ZeroDate = RlyWKCfg ? RlyWKCfg->ZTDate : 0;
    s.NameLayout = fld_NameLayout->NameLayout();
    s.EditedOnly = EditedOnly;
    s.Options = Settings().Options;
    // Modes 3 and 4 lock the layout's columns for their run only.
    ChildDBReport->ColumnsEditable = true;
    TCardBatchChecks checks(TBatchTables{RptDB, RptTeilnStDB, SITeilnDB, KatDB, ClubDB, PosReservDB, BahnteilDB}, s,
                            *ChildDBReport);
    checks.LoadBahn = [this](TDBSITeilnSatz &card) { LoadBahn(card, RptDB, RptTeilnStDB); };
    m_lastReportTeam = -1;
    checks.AddTeilnFields = [this](int leg, const TSITeilnSatz &card, int, QString &row) {
        // One record of the report per team listed.
        const int team = fieldInt(RptDB, QStringLiteral("IdNr"));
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
        if (OnProgress)
            OnProgress(done, total);
        return box->Step(done, total);
    };
    const QList<int> selection =
        m_range && (ReportNumber == BatchChips || ReportNumber == BatchFehlstempel) ? m_range->MarkedRunnerIds()
                                                                                    : QList<int>();
    // Whatever the run ends with, the window shows what the tables now hold.
    struct After
    {
        TRlyZielSIKartenAuswertenForm &w;
        ~After() { w.afterBatch(); }
    } after{*this};
    LastOutcome = TBatchOutcome{};
    try {
        LastOutcome = checks.Run(ReportNumber, selection);
    } catch (const ESilentAbort &) {
        // Refused with its message (a layout without punch columns).
    }
}

void TRlyZielSIKartenAuswertenForm::afterBatch()
{
    m_progress = nullptr;
    RptDB.CancelRange();
    RptDB.SetIndexName(QString());
    if (ReportNumber < BatchPostenWerten)
        return;
    runGuarded([this] {
        m_filling = true;
        const int team = TeamId();
        ChildDB.Refresh();
        if (team > 0 && TeamId() != team)
            ChildDB.Locate(QStringLiteral("IdNr"), team);
        m_filling = false;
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
    ReportNumber = 11;
    PrintLabels();
}

void TRlyZielSIKartenAuswertenForm::miSISchnellwertungClick()
{
    ReportNumber = 12;
    if (AskReportRange())
        PrintLabels();
}

void TRlyZielSIKartenAuswertenForm::FillLabels()
{
    if (!LabelPrintOut || (ReportNumber != 11 && ReportNumber != 12))
        return;
    for (db::Table *t : {&RptDB, &RptTeilnStDB, &SITeilnDB})
        t->Refresh();
    TProtocolSettings s;
    s.TimeFormat = fld_RptzeitFormat->WKZeitTyp();
    s.Absolute = fld_StartZeitAbs->ZeitAbsolut();
    s.ZeroTime = RlyWKCfg ? RlyWKCfg->ZT : 0;
    s.NameLayout = fld_NameLayout->NameLayout();
    s.Options = Settings().Options;
    const TSchnellwTables tables{RptDB, RptTeilnStDB, KatDB, ClubDB, BahnenDB, BahnteilDB, SITeilnDB, PosReservDB};
    const double zeroDate = RlyWKCfg ? RlyWKCfg->ZTDate : 0;
    LastLabelRunners.clear();
    if (ReportNumber == 11) {
        LabelPrintOut->NextLabel();
        FillSchnellwSection(*LabelPrintOut, tables, TeamId(), Leg(), s, EventName, zeroDate);
        LastLabelRunners << RunnerId();
        return;
    }
    // The marked runners of the range dialog that have a stored card.
    if (!m_range)
        return;
    for (const int runner : m_range->MarkedRunnerIds()) {
        if (!RptTeilnStDB.Locate(QStringLiteral("IdNr"), runner) || !LocateCard(runner, SITeilnDB))
            continue;
        const int team = fieldInt(RptTeilnStDB, QStringLiteral("StIdNr"));
        const int leg = fieldInt(RptTeilnStDB, QStringLiteral("LNr"));
        LabelPrintOut->NextLabel();
        FillSchnellwSection(*LabelPrintOut, tables, team, leg, s, EventName, zeroDate);
        LastLabelRunners << runner;
    }
}

} // namespace rdesk
