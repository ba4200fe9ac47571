/*
 * Extends the punch evaluation window for relays: it names the runner behind a punch and adds two
 * actions, marking runners as not started and putting them back. A punch's chip number is looked
 * up among the runners, the runner's StIdNr leads to the team, and calcFields and ReportRowHook
 * both read from the table positions this leaves behind. Each action stores its report number and
 * title, lets the user choose the kind of station, and then goes through BuildReport into
 * runAction. There the inputs are counted, the runners are scanned and listed, and data is changed
 * only after two confirmations. CheckStations and NameLayout are shared state, read by the later
 * steps.
 */
#include "finish/cards/RlyZielSIPostenAuswerten.h"

#include "finish/readout/CardProtocol.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/PmDBComp.h"
#include "data/Lookups.h"
#include "data/NavWKDatenArchiv.h"
#include "data/PmMLComp.h"
#include "data/RlyResults.h"
#include "data/RlyWKDaten.h"
#include "data/TableChecks.h"
#include "data/WKCfg.h"
#include "frame/AreaCommands.h"
#include "frame/PmComp.h"
#include "frame/PmDBGrid.h"
#include "frame/mainAllg.h"
#include "platform/DateFormat.h"
#include "platform/Errors.h"
#include "platform/MessageService.h"
#include "report/RptGrids.h"
#include "report/RptPreview.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

namespace rdesk {

namespace {

const QString IdNr = QStringLiteral("IdNr");
// This is the control character U+0001, not the digit 1. It goes in front of the text of the
// closing report rows and travels as part of that string.
const QString Bold = QString(QChar(1));

// A null becomes -1, so callers can treat "no value" as a negative number: numberText then prints
// nothing and a range check such as leg >= 1 fails. A stored -1 cannot be told from a null
// afterwards.
int intOf(db::DataSet &t, const QString &field)
{
    const db::Field &f = t.FieldByName(field);
    return f.IsNull() ? -1 : f.AsInteger();
}

// Integers shown empty when negative (and, for numbers of a runner, when 0).
QString numberText(int v, bool zeroEmpty)
{
    // With zeroEmpty, 0 gives an empty text, as for a start number. Without it 0 gives "0", which
    // the Num fields of the report need because zero can be a real value there.
    return v < 0 || (zeroEmpty && v == 0) ? QString() : QString::number(v);
}

QString noRunnerText()
{
    return QStringLiteral("--- ") + Translate(QStringLiteral("Kein Laeufer mit dieser Chipnr gefunden"));
}

} // namespace

// Relies on the base constructor having set up the menu, the work area and the top layout, because
// the new controls are inserted into them.
TRlyZielSIPostenAuswertenForm::TRlyZielSIPostenAuswertenForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TNavZielSIPostenAuswertenForm(owner, mainFormUtil)
{
    setObjectName(QStringLiteral("TRlyZielSIPostenAuswertenForm"));
    setWindowTitle(QStringLiteral("SI-Stationen auswerten"));
    miRptNotStarted = new QAction(QStringLiteral("&Nicht gestartete Laeufer"), this);
    miRptNotStarted->setObjectName(QStringLiteral("miRptNotStarted"));
    miRptNotStarted->setToolTip(QStringLiteral("Nicht gestartete Laeufer ermitteln"));
    miRptNotStarted->setStatusTip(QStringLiteral("Nicht gestartete Laeufer ermitteln"));
    miRptNotStartedUndo = new QAction(QStringLiteral("Nicht gestartete Laeufer &zuruecksetzen"), this);
    miRptNotStartedUndo->setObjectName(QStringLiteral("miRptNotStartedUndo"));
    // Its hint is its caption: the tool tip follows the translated text.
    auto *actions = new QMenu(QStringLiteral("&Aktionen"), mn_Bearbeiten);
    actions->setObjectName(QStringLiteral("miAktionen"));
    actions->addActions({miRptNotStarted, miRptNotStartedUndo});
    // Inserted before the existing submenu's own action, so the new actions menu stands directly
    // ahead of it.
    mn_Bearbeiten->insertMenu(miBearbeiten->menuAction(), actions);
    tbNotStarted = AddWorkToolButton(miRptNotStarted, QStringLiteral("tbNotStarted"), 3);
    tbNotStartedUndo = AddWorkToolButton(miRptNotStartedUndo, QStringLiteral("tbNotStartedUndo"), 4);
    // Short captions: the status each action sets (the hints say the rest).
    miRptNotStarted->setIconText(QStringLiteral("N Ang"));
    miRptNotStartedUndo->setIconText(QStringLiteral("OK"));
    connect(miRptNotStarted, &QAction::triggered, this, [this] { runGuarded([this] { miRptNotStartedClick(); }); });
    connect(miRptNotStartedUndo, &QAction::triggered, this,
            [this] { runGuarded([this] { miRptNotStartedUndoClick(); }); });
    // Kept as a replaceable function, so that askStationAndRun does not depend on a particular
    // dialog. The flag goes by reference: it brings in the last choice and can carry the new one
    // back into CheckStations.
    AskStation = [](const QString &caption, bool &checkStations) { return AskCheckStation(caption, checkStations); };

    // "Namen": the name layout of the grid and the reports, beside the time format.
    if (auto *top = findChild<QHBoxLayout *>(QStringLiteral("lay_Top"))) {
        auto *label = new QLabel(QStringLiteral("Na&men"), WorkContent);
        label->setObjectName(QStringLiteral("lbl_NameLayout"));
        fld_NameLayout = new TPmNameLayoutCombo(WorkContent);
        fld_NameLayout->setObjectName(QStringLiteral("fld_NameLayout"));
        label->setBuddy(fld_NameLayout);
        // The new pair goes in front of the layout's last item. With 5 items the label gets
        // position 4, the combo 5, and the former last item moves to 6. An empty layout would give
        // -1, which is raised to 0.
        const int at = std::max(0, top->count() - 1);
        top->insertWidget(at, label);
        top->insertWidget(at + 1, fld_NameLayout);
        // Qt sends activated only for a choice by the user, so setting the combo in InitView does
        // not come through here. The refresh is needed because the Name column is a calculated
        // field that holds text in the old layout.
        connect(fld_NameLayout, &QComboBox::activated, this, [this] {
            runGuarded([this] {
                NameLayout = fld_NameLayout->NameLayout();
                if (ChildDB.Active())
                    ChildDB.Refresh();
            });
        });
    }
}

TRlyZielSIPostenAuswertenForm::~TRlyZielSIPostenAuswertenForm() = default;

// ---- Tables -------------------------------------------------------------------------------------

void TRlyZielSIPostenAuswertenForm::LoadZeroTime()
{
    TNavZielSIPostenAuswertenForm::LoadZeroTime();
    // Runs after the base version, so the relay event's zero time replaces whatever was set there.
    // Without a relay configuration the base values stay.
    if (RlyWKCfg) {
        Times.ZeroTime = RlyWKCfg->ZT;
        // Qt counts Monday as 1 up to Sunday as 7. The remainder by 7 turns Sunday into 0 and
        // leaves Monday to Saturday at 1 to 6. Without a date the weekday is left alone.
        if (RlyWKCfg->ZTDate > 0)
            Times.ZeroWeekday = DaysToDateTime(RlyWKCfg->ZTDate).date().dayOfWeek() % 7;
    }
}

void TRlyZielSIPostenAuswertenForm::AttachTables()
{
    TNavZielSIPostenAuswertenForm::AttachTables();
    const std::pair<db::Table *, const char *> tables[] = {
        {&TeilnDB, "Teiln"}, {&TeilnStDB, "TeilnSt"}, {&KatDB, "Kat"}, {&ClubDB, "Club"}, {&SITeilnDB, "SITeiln"}};
    for (const auto &[table, name] : tables) {
        UrWKDaten->AttachTable(*table);
        table->SetTableName(QLatin1String(name));
    }
    ClubDB.SetIndexName(QStringLiteral("OrtAbk"));
    // Name stands for the whole group of calculated fields: if it is there, the others were added
    // with it. This keeps a repeated attach from adding them twice.
    if (!ChildDB.FindField(QStringLiteral("Name"))) {
        ChildDB.AddCalcField(QStringLiteral("Name"), db::FieldType::String, 40);
        for (const char *f : {"KatNr", "Start", "Ziel", "StartNr", "LNr"})
            ChildDB.AddCalcField(QLatin1String(f), db::FieldType::Integer);
        ChildDB.AddCalcField(QStringLiteral("Staffel"), db::FieldType::String, 50);
    }
    ChildDB.OnCalcFields.set([this](db::DataSet &punch) { calcFields(punch); });
}

void TRlyZielSIPostenAuswertenForm::OpenTables()
{
    // The lookup tables are opened before the base opens its own, so they are ready as soon as
    // calcFields is called for a punch.
    for (db::Table *t : {&KatDB, &ClubDB, &TeilnDB, &TeilnStDB, &SITeilnDB})
        OpenTable(*t);
    // Each opening starts with the check stations selected. A different choice in the station
    // dialog lasts until the tables are opened again.
    CheckStations = true;
    TNavZielSIPostenAuswertenForm::OpenTables();
    const std::pair<const char *, const char *> labels[] = {
        {"Name", "Name"}, {"Staffel", "Staffel"}, {"KatNr", "Kategorie"}, {"StartNr", "Startnr"},
        {"LNr", "Lnr"},   {"Start", "Start"},     {"Ziel", "Ziel"}};
    for (const auto &[field, label] : labels)
        ChildDB.FieldByName(QLatin1String(field)).SetDisplayLabel(Translate(QLatin1String(label)));
    // The field keeps the category number and only its display is the short name, looked up in
    // KatDB when the text is asked for. The -1 set by calcFields for an unknown runner shows as
    // empty.
    ChildDB.FieldByName(QStringLiteral("KatNr")).OnGetText = [this](db::Field &f, QString &text, bool) {
        const int kat = f.IsNull() ? -1 : f.AsInteger();
        text = kat < 0 ? QString() : KatKurzById(kat, KatDB);
    };
    for (const char *name : {"Start", "Ziel"})
        ChildDB.FieldByName(QLatin1String(name)).OnGetText = [this](db::Field &f, QString &text, bool) {
            text = f.IsNull() || f.AsInteger() == NoTime ? QString() : ZeitText(f.AsInteger());
        };
    for (const char *name : {"StartNr", "LNr"})
        ChildDB.FieldByName(QLatin1String(name)).OnGetText = [](db::Field &f, QString &text, bool) {
            text = f.IsNull() ? QString() : numberText(f.AsInteger(), true);
        };
    if (auto *grid = qobject_cast<TPmDBGrid *>(Grid)) {
        grid->SetFieldNames({QStringLiteral("SIP"), QStringLiteral("WKZeit"), QStringLiteral("SIKartenNr"),
                             QStringLiteral("Name"), QStringLiteral("Staffel"), QStringLiteral("KatNr"),
                             QStringLiteral("StartNr"), QStringLiteral("LNr"), QStringLiteral("Start"),
                             QStringLiteral("Ziel"), QStringLiteral("BoardNumber"), QStringLiteral("ModeId")});
        // Room for the runner's and the team's names.
        QList<TPmDBColumn> columns = grid->Model()->Columns();
        // The list is a copy of the model's columns, so the new widths take effect only through
        // SetColumns below. It has to be read after SetFieldNames, which determines the columns.
        for (TPmDBColumn &c : columns) {
            if (c.FieldName == QLatin1String("Name") || c.FieldName == QLatin1String("Staffel"))
                c.Width = 170;
        }
        grid->SetColumns(columns);
    }
}

void TRlyZielSIPostenAuswertenForm::InitView()
{
    // The name layout is set before the base prepares the view, so names worked out during that
    // step already use it. CloseTables writes the value back to the configuration.
    NameLayout = RlyAppCfg ? RlyAppCfg->NameLayout : 0;
    if (fld_NameLayout)
        fld_NameLayout->SetNameLayout(NameLayout);
    TNavZielSIPostenAuswertenForm::InitView();
    // Comes after the base call so that the relay event's name wins. Without a relay configuration
    // the name already there is kept.
    EventName = RlyWKCfg ? RlyWKCfg->Name : EventName;
}

void TRlyZielSIPostenAuswertenForm::CloseTables()
{
    if (RlyAppCfg)
        RlyAppCfg->NameLayout = NameLayout;
    // The handler is removed before the lookup tables close. Otherwise a recalculation during
    // closing could run calcFields against tables that are no longer open.
    ChildDB.OnCalcFields.set(nullptr);
    for (db::Table *t : {&TeilnDB, &TeilnStDB, &KatDB, &ClubDB, &SITeilnDB})
        CloseTable(*t);
    TNavZielSIPostenAuswertenForm::CloseTables();
}

// ---- The punch grid -----------------------------------------------------------------------------

bool TRlyZielSIPostenAuswertenForm::locateRunnerOfChip(int chip)
{
    // A null chip number arrives as -1 and is refused like 0, so a punch without a chip cannot
    // match a runner whose own number is 0. On success TeilnStDB stays on the runner found, and
    // callers read its fields from there.
    return chip > 0 && TeilnStDB.Locate(QStringLiteral("SIKartenNr"), chip);
}

void TRlyZielSIPostenAuswertenForm::calcFields(db::DataSet &punch)
{
    try {
        // All calculated fields except Name get their "unknown" value first, and each later step
        // overwrites what it can find out. An early return or an exception therefore leaves no
        // value from another punch. The lookups move TeilnStDB and TeilnDB, so code that needs its
        // own position in them must locate again afterwards.
        const auto set = [&punch](const char *f, const QVariant &v) { punch.FieldByName(QLatin1String(f)).SetValue(v); };
        set("StartNr", -1);
        set("LNr", -1);
        set("KatNr", -1);
        set("Staffel", QString());
        set("Start", NoTime);
        set("Ziel", NoTime);
        if (!locateRunnerOfChip(intOf(punch, QStringLiteral("SIKartenNr")))) {
            set("Name", noRunnerText());
            return;
        }
        const int leg = intOf(TeilnStDB, QStringLiteral("LNr"));
        set("Name", PersonName(TeilnStDB, NameLayout));
        set("LNr", leg);
        // StIdNr of the runner is the IdNr of the team. If the team is missing, the row still
        // shows the runner's name and leg, while team, category and times stay empty.
        if (!TeilnDB.Locate(IdNr, intOf(TeilnStDB, QStringLiteral("StIdNr"))))
            return;
        set("StartNr", intOf(TeilnDB, QStringLiteral("StartNr")));
        set("Staffel", TeamDisplayName(TeilnDB, ClubDB));
        set("KatNr", intOf(TeilnDB, QStringLiteral("KatNr")));
        // The leg number becomes part of a field name: leg 2 reads Ziel2. A missing leg (-1) or
        // one above MaxLegs has no such field, so the times keep NoTime. LegStartTime is handed
        // TeilnDB standing on this team.
        if (leg >= 1 && leg <= MaxLegs) {
            set("Ziel", intOf(TeilnDB, QStringLiteral("Ziel%1").arg(leg)));
            set("Start", RlyWKDaten->LegStartTime(leg, TeilnDB, KatDB));
        }
    } catch (...) {
        // The fields stay as far as they were filled.
    }
}

// ---- Report rows ----------------------------------------------------------------------------------

void TRlyZielSIPostenAuswertenForm::addTeamFields(QString &row, bool withFinish)
{
    // Expects TeilnStDB on the runner, TeilnDB on the runner's team, and a row that has already
    // been begun. The caller adds the finished row to the grid. The not started lists pass
    // withFinish as false and so leave out the finish cell.
    TReportGrid &grid = *ChildDBReport;
    const auto cell = [&](const QString &v, int id) { grid.SetLineCell(1, row, v, id, 0); };
    const int leg = intOf(TeilnStDB, QStringLiteral("LNr"));
    const int kat = intOf(TeilnDB, QStringLiteral("KatNr"));
    cell(numberText(intOf(TeilnDB, QStringLiteral("StartNr")), true), zfStartNr);
    cell(numberText(leg, true), zfLeg);
    cell(PersonName(TeilnStDB, NameLayout), zfName);
    cell(TeamDisplayName(TeilnDB, ClubDB), zfTeam);
    // The club is located anew because TeamDisplayName also works with ClubDB, so its position is
    // not relied on. With no matching club the nation cell is not written.
    if (ClubDB.Locate(QStringLiteral("ClubNr"), intOf(TeilnDB, QStringLiteral("ClubNr"))))
        cell(ClubDB.FieldByName(QStringLiteral("Nat")).AsString(), zfNat);
    cell(KatLangById(kat, KatDB), zfKatLang);
    cell(KatKurzById(kat, KatDB), zfKatKurz);
    if (leg >= 1 && leg <= MaxLegs) {
        const WKZeit start = RlyWKDaten->LegStartTime(leg, TeilnDB, KatDB);
        cell(start == NoTime ? QString() : ZeitText(start), zfStart);
        if (withFinish) {
            const int ziel = intOf(TeilnDB, QStringLiteral("Ziel%1").arg(leg));
            // A null finish comes as -1 and an unset one as NoTime; both must print as empty
            // rather than be formatted as a time.
            cell(ziel < 0 || ziel == NoTime ? QString() : ZeitText(ziel), zfFinish);
        }
    }
    // k runs from 0 to 2 while the fields are named Text1 to Text3 and Num1 to Num3. Adding k to
    // zfText1 and zfNum1 requires that the three ids of each group follow one another without a
    // gap.
    for (int k = 0; k < 3; ++k) {
        cell(TeilnDB.FieldByName(QStringLiteral("Text%1").arg(k + 1)).AsString(), zfText1 + k);
        cell(numberText(intOf(TeilnDB, QStringLiteral("Num%1").arg(k + 1)), false), zfNum1 + k);
    }
}

void TRlyZielSIPostenAuswertenForm::AddLaeuferZeile(QString &row)
{
    // Fills the row without adding it to the grid, so the caller can still set further cells, as
    // listRow does with its remark. Both runner and team must be located beforehand.
    ChildDBReport->NewLineRow(1, row);
    ChildDBReport->SetLineCell(1, row, numberText(intOf(TeilnStDB, QStringLiteral("SIKartenNr")), true), zfChip, 0);
    addTeamFields(row, false);
}

void TRlyZielSIPostenAuswertenForm::ReportRowHook(QString &row)
{
    TNavZielSIPostenAuswertenForm::ReportRowHook(row);
    // The chip comes from the report's own punch table, not from the grid on screen. An unknown
    // chip gets the notice in the name cell; a runner without a team leaves the row as the base
    // filled it.
    if (!locateRunnerOfChip(intOf(RptDB, QStringLiteral("SIKartenNr")))) {
        ChildDBReport->SetLineCell(1, row, noRunnerText(), zfName, 0);
        return;
    }
    if (!TeilnDB.Locate(IdNr, intOf(TeilnStDB, QStringLiteral("StIdNr"))))
        return;
    addTeamFields(row, true);
}

void TRlyZielSIPostenAuswertenForm::AppendLaeufer(int teamId, int leg)
{
    try {
        // Laeufer is emptied at the start of each not started report. A failure to append is
        // swallowed, so it does not stop the listing or the change that follows.
        Laeufer.emplace_back(teamId, leg);
    } catch (...) {
        // The row is not remembered.
    }
}

// ---- Actions ------------------------------------------------------------------------------------

void TRlyZielSIPostenAuswertenForm::miRptNotStartedClick()
{
    // The number selects the branch in BuildReport: 3 marks runners as not started, 4 puts them
    // back. The title is also the caption of the station dialog and of both questions, so it must
    // be set before the command runs.
    ReportNumber = 3;
    ReportKind = 3;
    ReportTitle = Translate(QStringLiteral("Nicht gestartete Laeufer ermitteln"));
    askStationAndRun();
}

void TRlyZielSIPostenAuswertenForm::miRptNotStartedUndoClick()
{
    ReportNumber = 4;
    ReportKind = 4;
    ReportTitle = Translate(QStringLiteral("Nicht gestartete Laeufer zuruecksetzen"));
    askStationAndRun();
}

// The station dialog, then the action; under another desk's lock neither:
// the status line says that the command can be run again.
void TRlyZielSIPostenAuswertenForm::askStationAndRun()
{
    RunReportCommand([this] { return AskStation(ReportTitle, CheckStations); });
}

void TRlyZielSIPostenAuswertenForm::BuildReport()
{
    // The base handles every other report number completely, including its own tables and rows.
    if (ReportNumber != 3 && ReportNumber != 4) {
        TNavZielSIPostenAuswertenForm::BuildReport();
        return;
    }
    // Calls the ancestor's step directly, because the immediate base's version would build its own
    // kind of report here.
    TChildForm::BuildReport();
    ChildDBReport->ClearRows();
    Laeufer.clear();
    OpenTable(RptDB);
    OpenTable(RptStationDB);
    // Closes both report tables on a normal return and also when the action throws. It is declared
    // after the tables are opened and stays in force while the action reads them.
    struct Close
    {
        TRlyZielSIPostenAuswertenForm *w;
        ~Close()
        {
            CloseTable(w->RptDB);
            CloseTable(w->RptStationDB);
        }
    } close{this};
    if (ReportNumber == 3)
        SetNotStarted();
    else
        UndoNotStarted();
}

void TRlyZielSIPostenAuswertenForm::SetNotStarted()
{
    runAction(false);
}

void TRlyZielSIPostenAuswertenForm::UndoNotStarted()
{
    runAction(true);
}

// Brings the given report rows into view while the report is still being built and returns their
// screen rectangle. The result is empty if the rows take no space or the view is hidden.
QRect TRlyZielSIPostenAuswertenForm::ShowRowsBeingBuilt(int first, int last)
{
    TReportGrid &grid = *ChildDBReport;
    TReportPreview &view = *ChildDBReportView;
    // The rows added so far must be laid out before the view can be asked where they are.
    grid.RebuildRows();
    // first and last count data rows, whereas the view also counts the fixed rows above them. With
    // 2 fixed rows, 5 to 8 become 7 to 10. If the view starts at 0 and shows 10 rows, row 10 lies
    // just outside, so it scrolls to 7. A list taller than the view is shown from its beginning.
    const int firstRow = grid.FixedRows + first, lastRow = grid.FixedRows + last;
    if (lastRow >= view.TopRow() + view.VisibleRows() || firstRow < view.TopRow())
        view.SetTopRow(firstRow);
    view.viewport()->update();
    const QRect rows = view.RowsRect(firstRow, lastRow);
    if (rows.isEmpty() || !view.isVisible())
        return {};
    return {view.viewport()->mapToGlobal(rows.topLeft()), rows.size()};
}

void TRlyZielSIPostenAuswertenForm::runAction(bool undo)
{
    // ApplyNotStarted is reached only if both questions are answered with yes and the scan found
    // someone. Every earlier exit leaves a message in the report and changes no runner.
    TReportGrid &grid = *ChildDBReport;
    // Reloads the runner table and the punch grid on every way out, cancelling included.
    // Exceptions are caught because one leaving a destructor during unwinding would end the
    // program.
    struct Refresh
    {
        TRlyZielSIPostenAuswertenForm *w;
        ~Refresh()
        {
            try {
                w->TeilnDB.Refresh();
                w->ChildDB.Refresh();
            } catch (...) {
            }
        }
    } refresh{this};
    const TNotStartedTables tables{TeilnDB, TeilnStDB, KatDB, SITeilnDB, RptDB};
    TNotStartedScan counts;
    CountNotStartedInputs(tables, CheckStations, counts);

    const QString punchLabel = Translate(CheckStations ? QStringLiteral("Anzahl gelesene Pruefstempel aus Stationen:")
                                                       : QStringLiteral("Anzahl gelesene Startstempel aus Stationen:"));
    const QString cardLabel = Translate(QStringLiteral("Anzahl eingelesene Chips:"));
    const QString br = QStringLiteral("\\\\n");
    QString question = punchLabel + QLatin1Char(' ') + QString::number(counts.Punches) + br + cardLabel
                       + QLatin1Char(' ') + QString::number(counts.Cards) + br + br;
    // More cards read than punches suggests that a station is missing: 120 cards with 100 punches
    // bring the warning, equal counts do not. It only adds text to the question, and the user may
    // still go on.
    if (counts.Cards > counts.Punches)
        question += Translate(CheckStations ? QStringLiteral("Wahrscheinlich wurden nicht alle Pruefstationen "
                                                             "eingelesen. Dies koennte hier zu Fehlern fuehren.")
                                            : QStringLiteral("Wahrscheinlich wurden nicht alle Startstationen "
                                                             "eingelesen. Dies koennte hier zu Fehlern fuehren."))
                    + br;
    question += Translate(QStringLiteral("Fortsetzen?"));
    if (!AskYesNo(ReportTitle, question)) {
        grid.AddRow(QStringLiteral("+++ ") + Translate(QStringLiteral("Aktion abgebrochen")), true);
        return;
    }
    grid.AddRow(punchLabel + QLatin1Char(' ') + QString::number(counts.Punches));
    grid.AddRow(cardLabel + QLatin1Char(' ') + QString::number(counts.Cards));
    grid.AddBlankRow();

    const TNotStartedScan scan = ScanNotStarted(tables, CheckStations, undo);
    // Finds team and runner again by their ids, since AddLaeuferZeile reads from the current table
    // positions. If either record is gone, the row is silently left out.
    const auto listRow = [&](const TNotStartedLeg &leg, const QString &text) {
        if (!TeilnDB.Locate(IdNr, leg.TeamId) || !TeilnStDB.Locate(IdNr, leg.RunnerId))
            return;
        QString row;
        AddLaeuferZeile(row);
        if (!text.isEmpty())
            grid.SetLineCell(1, row, text, zfText, 0);
        grid.AddLineRow(1, row);
    };
    // Remembers where the list begins, for the scroll before the second question. With 3 rows
    // already present and 5 runners listed, the range is 3 to 7. The count must be taken before
    // the first runner is added.
    const int firstListed = grid.Rows.Count();
    for (const TNotStartedLeg &leg : scan.Listed) {
        listRow(leg, QString());
        AppendLaeufer(leg.TeamId, leg.Leg);
    }
    // Runners marked before whose chip has a punch now: put back to OK with
    // the confirmed change.
    if (!scan.Punched.empty()) {
        grid.AddBlankRow();
        grid.AddRow(Translate(QStringLiteral("Diese Laeufer haben einen Stempel und werden wieder auf OK gesetzt:")));
        for (const TNotStartedLeg &leg : scan.Punched)
            listRow(leg, Translate(QStringLiteral("Stempel gefunden")));
    }
    // Taken before the closing blank rows, so the range ends at the last runner. If there are
    // runners with a punch, their heading lies inside the range too.
    const int lastListed = grid.Rows.Count() - 1;
    grid.AddBlankRow();
    grid.AddBlankRow();
    grid.AddRow(QStringLiteral(" "));
    // One filled list is enough to go on: with nobody to mark, runners with a found punch still
    // need the confirmation.
    if (scan.Listed.empty() && scan.Punched.empty()) {
        grid.AddRow(Bold + QStringLiteral("+++ ")
                        + Translate(undo ? QStringLiteral("Es wurden keine passenden Laeufer gefunden.")
                                         : QStringLiteral("Es wurden keine fehlenden Laeufer gefunden.")),
                    true);
        return;
    }
    const QString confirm = undo ? QStringLiteral("Die angezeigten Laeufer haben keinen Stempel und werden wieder "
                                                  "auf OK zurueckgesetzt.")
                                 : QStringLiteral("Die angezeigten Laeufer haben keinen Stempel und werden jetzt als "
                                                  "nicht gestartet gewertet.");
    // The question asks about the runners listed: they are on the screen
    // beside it, not under it.
    const QRect listed = ShowRowsBeingBuilt(firstListed, lastListed);
    // Must stay alive while the question is open, so it is a named variable that lasts to the end
    // of the function. A temporary would be gone before AskYesNo is called.
    const ScopedMessageKeepClear keepListed(listed);
    if (!AskYesNo(ReportTitle, confirm)) {
        grid.AddRow(Bold + QStringLiteral("+++ ") + Translate(QStringLiteral("Aktion abgebrochen")), true);
        return;
    }
    // Receives the same scan the user has just confirmed instead of a fresh one, so a runner who
    // was not listed cannot slip in. What comes back are the entries that were not changed.
    const std::vector<TNotStartedLeg> skipped = ApplyNotStarted(tables, scan, undo);
    if (!skipped.empty()) {
        // Changed since the list was made (a card read, a finish typed
        // meanwhile): left as they are now.
        grid.AddRow(Translate(QStringLiteral("Diese Laeufer wurden inzwischen geaendert und bleiben, wie sie sind:")));
        for (const TNotStartedLeg &leg : skipped)
            listRow(leg, QString());
        grid.AddBlankRow();
    }
    grid.AddRow(Bold + QStringLiteral("***** ")
                    + Translate(undo ? QStringLiteral("Diese Laeufer wurden wieder zurueckgesetzt.")
                                     : QStringLiteral("Diese Laeufer wurden als nicht gestartet gewertet.")),
                true);
}

void RegisterNotStartedWindow(IAreaCommands &areas)
{
    // The main window is looked up when the command runs, not when it is bound, so registration
    // may come before the window exists. Without a main window the command does nothing.
    areas.BindCommand(QStringLiteral("miZielSIStationenAuswerten"), [] {
        if (auto *main = MainWindow())
            main->OpenChildWindow<TRlyZielSIPostenAuswertenForm>(true);
    });
}

} // namespace rdesk
