// The team entry window's reports: the entries (single teams, by club, by
// category, optionally with their runners), the rented chips, the entry
// counts per category or club and the addresses; their labels, interface
// files and the IOF XML entry list grouped by club.
#include "entries/teams/RlyMldTeilnehmer.h"

#include "ui_RlyMldTeilnehmer.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/LabelJob.h"
#include "data/Lookups.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"
#include "data/RptFormat.h"
#include "data/TableChecks.h"
#include "data/WKCfg.h"
#include "data/WKInterface.h"
#include "data/XMLAllg.h"
#include "entries/dialogs/BerAdress.h"
#include "entries/dialogs/BerMeldTz.h"
#include "entries/dialogs/RlyBerTeiln.h"
#include "frame/BerAusw.h"
#include "frame/PmComp.h"
#include "frame/Wartedlg.h"
#include "platform/Errors.h"
#include "report/InterfaceFile.h"
#include "report/PmLabels.h"
#include "report/RptGrids.h"

#include <QAction>
#include <QMap>

namespace rdesk {

namespace {

// Field ids of the report layouts and labels.
enum : int {
    rfName = 1,
    rfClub = 2,
    rfKatLang = 3,
    rfStartZeit = 4,
    rfStartNr = 5,
    rfClubNr = 6,
    rfStrasse = 7,
    rfOrt = 8,
    rfKatNr = 9,
    rfEventName = 12,
    rfKatKurz = 15,
    rfLegResult = 16,
    rfStartgeld = 17,
    rfPLZ = 19,
    rfZus = 20,
    rfChip = 25,
    rfPl = 26,
    rfTeamResult = 28,
    rfLNr = 30,
    rfTel = 32,
    rfFax = 33,
    rfEMail = 34,
    // ReportRowHook adds 0 to 2 to this id and to rfText1, so 40 to 42 and 43 to 45 are taken and
    // must not be given to other fields.
    rfNum1 = 40,
    rfText1 = 43,
    rfNat = 46,
    rfDBIdNr = 47,
    rfJgg = 48,
    rfSex = 52,
    rfTeams = 60,
    rfGroupNr = 61,
    rfRented = 62,
    rfPaid = 63,
    rfBlock = 64,
    rfAdress = 65,
    rfRunners = 81,
    rfTeamName = 82,
    rfBez = 83,
    rfVorname = 130,
    rfNachname = 131,
};

const QString IdNrField = QStringLiteral("IdNr");
const QString ClubNrField = QStringLiteral("ClubNr");
const QString KatNrField = QStringLiteral("KatNr");

bool isEntries(int kind)
{
    // Kind 1 lists single teams, 11 groups them by category and 12 by club.
    return kind == 1 || kind == 11 || kind == 12;
}

} // namespace

// ---- Commands ------------------------------------------------------------------------------------------
void TRlyMldTeilnehmerForm::startReport(int first, const QString &caption)
{
    // Checked before anything is set, so a record that cannot be left keeps the previous report's
    // number and titles.
    if (!CanLeaveRecord())
        return;
    // The command passes 1 to 4. AskReportRange chooses its dialog by this number and then
    // replaces it with the exact kind.
    ReportNumber = first;
    ReportTitle = caption;
    LabelTitle = caption;
    StartReport();
}

void TRlyMldTeilnehmerForm::miReportClick()
{
    startReport(1, WorkCaption);
}

void TRlyMldTeilnehmerForm::miMldTeilnehmerzahlenClick()
{
    startReport(2, Translate(QStringLiteral("Teilnehmerzahlen")));
}

void TRlyMldTeilnehmerForm::miRptRentedClick()
{
    startReport(3, Translate(QStringLiteral("Gemietete Chips")));
}

void TRlyMldTeilnehmerForm::miRptAdressenClick()
{
    startReport(4, Translate(QStringLiteral("Adressen")));
}

void TRlyMldTeilnehmerForm::CreateRangeDialog()
{
    // Each dialog is made on the first call and its pointer kept, because the build methods later
    // read the marked rows from it.
    if (!RangeCounts)
        RangeCounts = new TBereichMeldungTzForm(this, false);
    if (!RangeAdress)
        RangeAdress = new TBereichAdressForm(this, false);
    if (!RangeTeams)
        RangeTeams = new TBereichRlyTeilnForm(this);
}

bool TRlyMldTeilnehmerForm::AskReportRange()
{
    CreateRangeDialog();
    const int first = ReportNumber;
    // The entries and the rented chips share the team dialog; the counts and the addresses have
    // their own.
    QDialog *dialog = first == 2 ? static_cast<QDialog *>(RangeCounts)
        : first == 4             ? static_cast<QDialog *>(RangeAdress)
                                 : static_cast<QDialog *>(RangeTeams);
    // After a cancel ReportKind still names the report built before.
    if (dialog->exec() != QDialog::Accepted)
        return false;
    switch (first) {
    case 1:
    case 3:
        // A digit is appended for the grouping: the rented chips (3) by club become 32, the
        // entries (1) by category 11, and without grouping the number stays. The club choice is
        // tested first.
        ReportNumber = RangeTeams->ByClub() ? first * 10 + 2 : RangeTeams->ByCategory() ? first * 10 + 1 : first;
        break;
    case 2:
        // Here the plain number already means a grouping: 2 counts by category, 21 by club.
        ReportNumber = RangeCounts->ByCategory() ? 2 : 21;
        break;
    default:
        ReportNumber = 4;
        break;
    }
    // Set before the build starts, since withRunners and InterfaceOption go by ReportKind and not
    // by ReportNumber.
    ReportKind = ReportNumber;
    return true;
}

bool TRlyMldTeilnehmerForm::withRunners() const
{
    // The pointer is tested because this can be asked before CreateRangeDialog has run; the answer
    // is then no runners.
    return isEntries(ReportKind) && RangeTeams && RangeTeams->MitNamen();
}

bool TRlyMldTeilnehmerForm::InterfaceOption()
{
    // WriteEntryListXml starts a new club entry whenever the club changes, so it needs teams
    // already grouped by club, which only kind 12 delivers.
    return ReportKind == 12 && !LegsOnly;
}

void TRlyMldTeilnehmerForm::ConfigureReportGrid()
{
    ChildDBReport->UseLine(1);
    if (withRunners())
        ChildDBReport->UseLine(2);
}

void TRlyMldTeilnehmerForm::miReportEndeClick()
{
    clearReportFilters();
    TChildForm::miReportEndeClick();
    // Reset after the base class has closed the report and before UpdateActions, so the actions
    // are set for the default kind.
    ReportKind = 1;
    UpdateActions();
}

void TRlyMldTeilnehmerForm::clearReportFilters()
{
    // A filter left from one group would make later Locate calls miss teams outside it, so the
    // report, label and file methods call this before they start and again at the end.
    for (db::Table *t : {&RptDB, &RptAdressDB, &RptTeilnStDB}) {
        // A closed table has nothing to re-read and is passed over.
        if (!t->Active())
            continue;
        t->SetFilter(QString());
        t->Refresh();
    }
    // The grouped builds sort RptDB by an index of their own; the index of the other two tables is
    // not changed by the reports.
    if (RptDB.Active() && !RptDB.IndexName().isEmpty())
        RptDB.SetIndexName(QString());
}

// ---- Rows ------------------------------------------------------------------------------------------------
QList<int> TRlyMldTeilnehmerForm::markedKeys(TBerAuswFrame *frame, db::DataSet &table, const QString &field)
{
    // The keys are copied out first, so the caller may move or filter tables freely while it works
    // through them. With no marks the list is empty.
    QList<int> keys;
    for (int i = 0, n = TBereichDialog::MarkedCount(frame); i < n; ++i) {
        // Moves the dialog's table to the i-th marked row; `table` must be the one behind `frame`,
        // or the key read would belong to another row.
        TBereichDialog::GotoMarked(frame, i);
        keys << table.FieldByName(field).AsInteger();
    }
    return keys;
}

int TRlyMldTeilnehmerForm::legsOf(int katNr)
{
    // Moves KatDB as a side effect. A negative or missing category gives 0 legs, so its teams add
    // no runners to the counts.
    return katNr >= 0 && KatDB.Locate(KatNrField, katNr) ? FieldAsIntDef(KatDB.FieldByName(QStringLiteral("AnzL")))
                                                          : 0;
}

QString TRlyMldTeilnehmerForm::categoryStartTime(int katNr)
{
    // Leaves KatDB on the category when it is found. No category, or one without a start time,
    // gives an empty text.
    if (katNr < 0 || !KatDB.Locate(KatNrField, katNr))
        return QString();
    const db::Field &start = KatDB.FieldByName(QStringLiteral("StartZ1"));
    if (start.IsNull())
        return QString();
    const int format = ui->fld_StartzeitFormat->WKZeitTyp();
    // With the absolute setting the stored value is shown as a clock time based on the event's ZT;
    // otherwise it is shown as the race time it is stored as.
    if (ui->fld_StartZeitAbs->ZeitAbsolut())
        return FormatClockTime(RlyWKCfg->ZT, start.AsInteger(), format);
    return FormatWKZeit(start.AsInteger(), format);
}

void TRlyMldTeilnehmerForm::ReportRowHook(QString &text)
{
    TReportGrid &g = *ChildDBReport;
    // Only starts and fills the row. The caller adds it with AddLineRow, which lets addTeamRows
    // put in the group number first.
    g.NewLineRow(1, text);
    auto cell = [&](const QString &value, int id) { g.SetLineCell(1, text, value, id, 0); };
    auto field = [this](const char *name) -> db::Field & { return RptDB.FieldByName(QLatin1String(name)); };
    const int katNr = FieldAsIntDef(field("KatNr"));
    // In the report by club the header above the group already names the club.
    if (ReportKind != 12)
        cell(ClubNameById(FieldAsIntDef(field("ClubNr")), ClubDB), rfClub);
    // Likewise the category is left to the header in the report by category.
    if (ReportKind != 11) {
        cell(KatLangById(katNr, KatDB), rfKatLang);
        cell(KatKurzById(katNr, KatDB), rfKatKurz);
    }
    cell(categoryStartTime(katNr), rfStartZeit);
    cell(FieldIntToRptStr(field("StartNr"), false), rfStartNr);
    cell(field("StBez").AsString(), rfBez);
    cell(FieldMoneyToRptStr(field("IstStartgeld"), false), rfStartgeld);
    cell(FieldBoolToX(field("Bezahlt")), rfPaid);
    cell(FieldIntToRptStr(field("StBlock"), false), rfBlock);
    // The third pass, i = 2, writes Text3 under id 45 and Num3 under id 42.
    for (int i = 0; i < 3; ++i) {
        cell(field(i == 0 ? "Text1" : i == 1 ? "Text2" : "Text3").AsString(), rfText1 + i);
        cell(FieldIntToRptStr(field(i == 0 ? "Num1" : i == 1 ? "Num2" : "Num3"), true), rfNum1 + i);
    }
}

void TRlyMldTeilnehmerForm::setGroupNumber(QString &row, int n)
{
    // Must be called after ReportRowHook has started the row and before AddLineRow hands it over.
    ChildDBReport->SetLineCell(1, row, QString::number(n), rfGroupNr, 0);
}

void TRlyMldTeilnehmerForm::RunnerReportRow()
{
    TReportGrid &g = *ChildDBReport;
    db::Table &r = RptTeilnStDB;
    QString row;
    // Works on the row RptTeilnStDB stands on; ForEachTeamRunner in addTeamRows puts it there.
    g.NewLineRow(2, row);
    auto cell = [&](const QString &value, int id) { g.SetLineCell(2, row, value, id, 0); };
    cell(FieldIntToRptStr(r.FieldByName(QStringLiteral("LNr")), false), rfLNr);
    // The name goes out whole in the chosen name layout and also as separate last and first name,
    // so a report layout can use either form.
    cell(PersonName(r, ui->fld_NameLayout->NameLayout()), rfName);
    cell(r.FieldByName(QStringLiteral("Name")).AsString(), rfNachname);
    cell(r.FieldByName(QStringLiteral("Vorname")).AsString(), rfVorname);
    cell(FieldInt2ToRptStr(r.FieldByName(QStringLiteral("Jgg")), true), rfJgg);
    cell(FieldSexToRptStr(r.FieldByName(QStringLiteral("Maennlich"))), rfSex);
    cell(FieldIntToRptStr(r.FieldByName(QStringLiteral("SIKartenNr")), false), rfChip);
    cell(FieldBoolToX(r.FieldByName(QStringLiteral("MietSIKarte"))), rfRented);
    cell(r.FieldByName(QStringLiteral("DBIdNr")).AsString(), rfDBIdNr);
    cell(AdressById(FieldAsIntDef(r.FieldByName(QStringLiteral("AdressIdNr"))), RptAdressDB, false), rfAdress);
    g.AddLineRow(2, row);
}

void TRlyMldTeilnehmerForm::RentedChipRow()
{
    TReportGrid &g = *ChildDBReport;
    db::Table &r = RptTeilnStDB;
    QString row;
    g.NewLineRow(1, row);
    auto cell = [&](const QString &value, int id) { g.SetLineCell(1, row, value, id, 0); };
    // RptDB must stand on the team the runner belongs to; rentedOfTeam keeps the two tables
    // together.
    const int katNr = FieldAsIntDef(RptDB.FieldByName(KatNrField));
    cell(FieldIntToRptStr(RptDB.FieldByName(QStringLiteral("StartNr")), false), rfStartNr);
    cell(FieldIntToRptStr(r.FieldByName(QStringLiteral("LNr")), false), rfLNr);
    cell(TeamDisplayName(RptDB, ClubDB), rfTeamName);
    cell(KatLangById(katNr, KatDB), rfKatLang);
    cell(KatKurzById(katNr, KatDB), rfKatKurz);
    cell(categoryStartTime(katNr), rfStartZeit);
    cell(PersonName(r, ui->fld_NameLayout->NameLayout()), rfName);
    cell(r.FieldByName(QStringLiteral("Name")).AsString(), rfNachname);
    cell(r.FieldByName(QStringLiteral("Vorname")).AsString(), rfVorname);
    cell(FieldInt2ToRptStr(r.FieldByName(QStringLiteral("Jgg")), true), rfJgg);
    cell(FieldSexToRptStr(r.FieldByName(QStringLiteral("Maennlich"))), rfSex);
    cell(FieldIntToRptStr(r.FieldByName(QStringLiteral("SIKartenNr")), false), rfChip);
    cell(FieldBoolToX(r.FieldByName(QStringLiteral("MietSIKarte"))), rfRented);
    g.AddLineRow(1, row);
}

void TRlyMldTeilnehmerForm::ClubHeaderRow()
{
    QString row;
    // Reads whatever club ClubDB stands on, so callers first locate it and leave the header out
    // when that fails.
    ChildDBReport->NewHeaderRow(row);
    ChildDBReport->SetHeaderCell(row, FieldIntToRptStr(ClubDB.FieldByName(ClubNrField), true), rfClubNr, 0);
    ChildDBReport->SetHeaderCell(row, ClubText(ClubDB), rfClub, 0);
    ChildDBReport->SetHeaderCell(row, ClubDB.FieldByName(QStringLiteral("Nat")).AsString(), rfNat, 0);
    ChildDBReport->AddTitleRow(row);
}

void TRlyMldTeilnehmerForm::categoryHeaderRow()
{
    QString row;
    // The same rule applies here to KatDB.
    ChildDBReport->NewHeaderRow(row);
    ChildDBReport->SetHeaderCell(row, FieldIntToRptStr(KatDB.FieldByName(KatNrField), true), rfKatNr, 0);
    ChildDBReport->SetHeaderCell(row, KatDB.FieldByName(QStringLiteral("KatLang")).AsString(), rfKatLang, 0);
    ChildDBReport->SetHeaderCell(row, KatDB.FieldByName(QStringLiteral("KatKurz")).AsString(), rfKatKurz, 0);
    ChildDBReport->AddTitleRow(row);
}

// ---- Building ------------------------------------------------------------------------------------------
void TRlyMldTeilnehmerForm::BuildReport()
{
    // Done before the base class starts the report, so that it does not begin with the filter of
    // an earlier run.
    clearReportFilters();
    TChildForm::BuildReport();
    ReportKind = ReportNumber;
    // Categories and clubs may have changed since the last report, and the rows below look their
    // names up in these tables.
    KatDB.Refresh();
    ClubDB.Refresh();
    struct Cleanup
    {
        // Runs on each way out, so a build that fails halfway does not leave RptDB filtered to one
        // group.
        TRlyMldTeilnehmerForm *w;
        ~Cleanup()
        {
            // An exception leaving a destructor would end the program, so a failure here is only
            // logged.
            try {
                w->clearReportFilters();
            } catch (const std::exception &) {
                logDiscardedError("TRlyMldTeilnehmerForm: clearing the report filters");
            }
        }
    } cleanup{this};
    switch (ReportKind) {
    case 1: BuildReportByTeam(); break;
    case 11: BuildReportByCategory(); break;
    case 12: BuildReportByClub(); break;
    case 2:
    case 21: buildCounts(); break;
    case 3:
    case 31:
    case 32: buildRented(); break;
    case 4: buildAddresses(); break;
    default: break;
    }
    UpdateActions();
}

void TRlyMldTeilnehmerForm::addTeamRows(bool runners, int n)
{
    if (runners) {
        // The runners are gone through twice: the height of the block has to be announced before
        // its first row is added.
        int count = 0;
        ForEachTeamRunner(RptDB, RptTeilnStDB, [&count] { ++count; });
        // One row for the team plus one per runner: 4 runners give 5. The cap at 255 keeps the
        // value within its byte; 256 would wrap to 0.
        ChildDBReport->AddKeepTogether(std::uint8_t(qMin(count + 1, 255)));
    }
    QString row;
    ReportRowHook(row);
    // BuildReportByTeam passes 0, which leaves the number cell out; the groups count from 1.
    if (n > 0)
        setGroupNumber(row, n);
    ChildDBReport->AddLineRow(1, row);
    // Called once per team and while RptDB still stands on it, before the runner rows are written.
    NewIdNr();
    if (runners) {
        ForEachTeamRunner(RptDB, RptTeilnStDB, [this] { RunnerReportRow(); });
        // Only teams with runner rows are set apart by a blank row; plain team rows follow each
        // other directly.
        ChildDBReport->AddBlankRow();
    }
}

void TRlyMldTeilnehmerForm::BuildReportByTeam()
{
    const bool runners = withRunners();
    for (int id : markedKeys(RangeTeams->VisibleFrame(), RangeTeams->TeilnDB, IdNrField)) {
        // A team that was deleted after it was marked is no longer found and drops out of the
        // report.
        if (RptDB.Locate(IdNrField, id))
            addTeamRows(runners, 0);
    }
}

void TRlyMldTeilnehmerForm::buildGroupedReport(const QList<int> &keys, const QString &field,
                                               const std::function<void(int key)> &header)
{
    const bool runners = withRunners();
    // The order of the teams within a group is the one chosen in the dialog; the order of the
    // groups is that of `keys`.
    RptDB.SetIndexName(RangeTeams->SubIndexName());
    for (int key : keys) {
        // For the field ClubNr and key 12 the filter reads ClubNr=12. It takes effect with the
        // refresh, so the count must come after it.
        RptDB.SetFilter(QStringLiteral("%1=%2").arg(field).arg(key));
        RptDB.SetFiltered(true);
        RptDB.Refresh();
        const int teams = RptDB.RecordCount();
        // A marked club or category without teams leaves neither a header nor blank rows.
        if (teams == 0)
            continue;
        // Small groups with runners are kept together at 4 rows per team plus 2: one team gives 6,
        // two give 10. Larger groups, and groups without runners, ask for 6 rows.
        ChildDBReport->AddKeepTogether(std::uint8_t(runners && teams <= 2 ? 4 * teams + 2 : 6));
        header(key);
        ChildDBReport->AddBlankRow();
        int n = 0;
        // The counter starts anew in each group, so the first team of every group has number 1.
        for (RptDB.First(); !RptDB.Eof(); RptDB.Next())
            addTeamRows(runners, ++n);
        ChildDBReport->AddBlankRow();
        ChildDBReport->AddBlankRow();
    }
}

void TRlyMldTeilnehmerForm::BuildReportByClub()
{
    // The header function runs only for groups with teams. If the club itself can no longer be
    // found, its teams are still listed, without a header.
    buildGroupedReport(markedKeys(RangeTeams->VisibleFrame(), RangeTeams->ClubDB, ClubNrField), ClubNrField,
                       [this](int clubNr) {
                           if (ClubDB.Locate(ClubNrField, clubNr))
                               ClubHeaderRow();
                       });
}

void TRlyMldTeilnehmerForm::BuildReportByCategory()
{
    // Works like the club variant, with the category as key and header.
    buildGroupedReport(markedKeys(RangeTeams->VisibleFrame(), RangeTeams->KatDB, KatNrField), KatNrField,
                       [this](int katNr) {
                           if (KatDB.Locate(KatNrField, katNr))
                               categoryHeaderRow();
                       });
}

void TRlyMldTeilnehmerForm::buildRented()
{
    // Counted across all groups for the total in the last line.
    int chips = 0;
    // The rented runners of RptDB's current team; `before` runs once ahead
    // of the first of them.
    auto rentedOfTeam = [this, &chips](const std::function<void()> &before) {
        bool any = false;
        ForEachTeamRunner(RptDB, RptTeilnStDB, [&] {
            // Leaves only the lambda, so the loop goes on with the team's next runner.
            if (!RptTeilnStDB.FieldByName(QStringLiteral("MietSIKarte")).AsBoolean())
                return;
            // Waiting for the first rented chip keeps a header from appearing over a group that
            // has none.
            if (!any && before)
                before();
            any = true;
            RentedChipRow();
            ++chips;
        });
        // Once per team, however many chips it rents, and not at all for a team without one.
        if (any)
            NewIdNr();
        return any;
    };
    // Without grouping the marked teams are taken one by one and no header is needed.
    if (ReportKind == 3) {
        for (int id : markedKeys(RangeTeams->VisibleFrame(), RangeTeams->TeilnDB, IdNrField)) {
            if (RptDB.Locate(IdNrField, id))
                rentedOfTeam(nullptr);
        }
        ChildDBReport->AddBlankRow();
    } else {
        const bool byClub = ReportKind == 32;
        RptDB.SetIndexName(RangeTeams->SubIndexName());
        const QList<int> keys = byClub ? markedKeys(RangeTeams->VisibleFrame(), RangeTeams->ClubDB, ClubNrField)
                                       : markedKeys(RangeTeams->VisibleFrame(), RangeTeams->KatDB, KatNrField);
        for (int key : keys) {
            // One filter per marked club or category, for example KatNr=7 for category 7; the
            // refresh applies it before the teams are walked.
            RptDB.SetFilter((byClub ? QStringLiteral("ClubNr=%1") : QStringLiteral("KatNr=%1")).arg(key));
            RptDB.SetFiltered(true);
            RptDB.Refresh();
            bool any = false;
            // Handed to rentedOfTeam and not called here. It refers to this pass's `key`, so it
            // must not outlive the loop body.
            auto header = [&] {
                ChildDBReport->AddKeepTogether(6);
                if (byClub && ClubDB.Locate(ClubNrField, key))
                    ClubHeaderRow();
                else if (!byClub && KatDB.Locate(KatNrField, key))
                    categoryHeaderRow();
                ChildDBReport->AddBlankRow();
            };
            // The header goes along only until some team had a rented chip. The call stands left
            // of the `||` on purpose: the other way round, teams after the first hit would be
            // skipped.
            for (RptDB.First(); !RptDB.Eof(); RptDB.Next())
                any = rentedOfTeam(any ? std::function<void()>() : std::function<void()>(header)) || any;
            if (any) {
                ChildDBReport->AddBlankRow();
                ChildDBReport->AddBlankRow();
            }
        }
    }
    // Written even when no chip was found; the line then shows 0.
    ChildDBReport->AddRow(Translate(QStringLiteral("Anzahl Chips")) + QStringLiteral(": ") + QString::number(chips));
    ChildDBReport->AddBlankRow();
}

void TRlyMldTeilnehmerForm::buildCounts()
{
    // Teams per category and club, and runners per club, in the primary order.
    RptDB.SetIndexName(QString());
    // All teams are counted in one pass, and the marked keys are looked up in the maps afterwards.
    // A key used for the first time starts at 0.
    QMap<int, int> teamsOfKat, teamsOfClub, runnersOfClub;
    // Keeps the number of legs per category, so KatDB is searched once for each category and not
    // for each team.
    QMap<int, int> legs;
    for (RptDB.First(); !RptDB.Eof(); RptDB.Next()) {
        const int katNr = FieldAsIntDef(RptDB.FieldByName(KatNrField));
        const int clubNr = FieldAsIntDef(RptDB.FieldByName(ClubNrField));
        if (!legs.contains(katNr))
            legs.insert(katNr, legsOf(katNr));
        ++teamsOfKat[katNr];
        ++teamsOfClub[clubNr];
        // Runners are counted as legs, not as names entered: a team in a category of 4 legs adds 4
        // even while its runners are still empty.
        runnersOfClub[clubNr] += legs.value(katNr);
    }
    TReportGrid &g = *ChildDBReport;
    const bool byKat = ReportKind == 2;
    // The two closing lines put their text into the same column that holds the category or club
    // name above.
    const int labelId = byKat ? rfKatLang : rfClub;
    int totalTeams = 0, totalRunners = 0;
    g.AddBlankRow();
    const QList<int> keys = byKat ? markedKeys(RangeCounts->VisibleFrame(), RangeCounts->KatDB, KatNrField)
                                  : markedKeys(RangeCounts->VisibleFrame(), RangeCounts->ClubDB, ClubNrField);
    for (int key : keys) {
        QString row;
        g.NewLineRow(1, row);
        int teams = 0, runners = 0;
        if (byKat) {
            // A marked category without teams is not in the map and is listed with 0.
            teams = teamsOfKat.value(key);
            // All teams of a category have the same number of legs, so 5 teams with 3 legs give 15
            // runners. A club mixes categories and needs the sum from the first pass.
            runners = teams * legsOf(key);
            g.SetLineCell(1, row, QString::number(key), rfKatNr, 0);
            g.SetLineCell(1, row, KatDB.Locate(KatNrField, key) ? KatDB.FieldByName(QStringLiteral("KatLang")).AsString()
                                                                 : MissingText,
                          rfKatLang, 0);
        } else {
            teams = teamsOfClub.value(key);
            runners = runnersOfClub.value(key);
            g.SetLineCell(1, row, QString::number(key), rfClubNr, 0);
            // A club that no longer exists keeps its line with its number and counts, and shows
            // the placeholder text as its name.
            const QString text = ClubDB.Locate(ClubNrField, key)
                ? ClubText(ClubDB) + QLatin1Char(' ') + ClubDB.FieldByName(QStringLiteral("Nat")).AsString()
                : MissingText;
            g.SetLineCell(1, row, text, rfClub, 0);
        }
        g.SetLineCell(1, row, QString::number(teams), rfTeams, 0);
        g.SetLineCell(1, row, QString::number(runners), rfRunners, 0);
        g.AddLineRow(1, row);
        // The totals cover the marked keys only, not the whole event.
        totalTeams += teams;
        totalRunners += runners;
    }
    g.AddBlankRow();
    QString total;
    g.NewLineRow(1, total);
    g.SetLineCell(1, total, Translate(QStringLiteral("Gesamt")), labelId, 0);
    g.SetLineCell(1, total, QString::number(totalTeams), rfTeams, 0);
    g.SetLineCell(1, total, QString::number(totalRunners), rfRunners, 0);
    g.AddLineRow(1, total);
    g.AddBlankRow();
    QString chosen;
    g.NewLineRow(1, chosen);
    g.SetLineCell(1, chosen, Translate(byKat ? QStringLiteral("Anzahl Kategorien") : QStringLiteral("Anzahl Vereine")),
                  labelId, 0);
    const int all = byKat ? KatDB.RecordCount() : ClubDB.RecordCount();
    // Shows the marked keys against all that exist: 3 of 12 categories appear as 3/12.
    g.SetLineCell(1, chosen, QStringLiteral("%1/%2").arg(keys.size()).arg(all), rfTeams, 0);
    g.AddLineRow(1, chosen);
}

void TRlyMldTeilnehmerForm::buildAddresses()
{
    TReportGrid &g = *ChildDBReport;
    for (int id : markedKeys(RangeAdress->Frame(), RangeAdress->AdressDB, IdNrField)) {
        // An address deleted since it was marked gets no line.
        if (!RptAdressDB.Locate(IdNrField, id))
            continue;
        QString row;
        g.NewLineRow(1, row);
        // Pairs each address field with its layout id, so a further column needs only one more
        // entry here.
        const std::pair<const char *, int> cells[] = {{"Name", rfName}, {"Strasse", rfStrasse}, {"Zus", rfZus},
                                                      {"PLZ", rfPLZ},   {"Ort", rfOrt},         {"Tel", rfTel},
                                                      {"Fax", rfFax},   {"EMail", rfEMail}};
        for (const auto &[name, fieldId] : cells)
            g.SetLineCell(1, row, RptAdressDB.FieldByName(QLatin1String(name)).AsString(), fieldId, 0);
        g.AddLineRow(1, row);
        // The address id goes into the row store by hand; FillEntryLabel and InterfaceDataLine
        // later find the address through it.
        try {
            ReportMemDB.Append();
            ReportMemDB.FieldByName(IdNrField).SetAsInteger(id);
            ReportMemDB.Post();
        } catch (const std::exception &) {
            // Drops the half-made entry so the next Append starts from a settled state; the line
            // already in the report stays.
            ReportMemDB.Cancel();
        }
    }
}

// ---- Labels ------------------------------------------------------------------------------------------------
void TRlyMldTeilnehmerForm::FillLabels()
{
    // The labels look up their teams and addresses with Locate, which needs the tables unfiltered.
    clearReportFilters();
    TChildForm::FillLabels();
    clearReportFilters();
}

void TRlyMldTeilnehmerForm::FillOneLabel()
{
    // Without an open label print-out there is nothing to fill.
    if (LabelPrintOut)
        FillEntryLabel(*LabelPrintOut);
}

void TRlyMldTeilnehmerForm::FillEntryLabel(ILabelJob &job)
{
    // The number is an address in report 4 and a team in all others, so the kind has to be tested
    // before any lookup.
    const int id = ReportMemDB.FieldByName(IdNrField).AsInteger();
    if (ReportKind == 4) {
        if (RptAdressDB.Locate(IdNrField, id))
            RlyWKDaten->FillAdressLabel(job, RptAdressDB, true);
        return;
    }
    // A team deleted since the report was built leaves its label without any fields.
    if (!RptDB.Locate(IdNrField, id))
        return;
    const int format = NavAppCfg->RptZFormat;
    job.SetField(RlyWKCfg->Name, rfEventName, 0);
    job.SetField(FieldIntToRptStr(RptDB.FieldByName(QStringLiteral("Pl")), false), rfPl, 0);
    RlyWKDaten->FillTeilnLabel(job, RptDB, ClubDB);
    const int katNr = FieldAsIntDef(RptDB.FieldByName(KatNrField));
    // Without a valid category the label still gets the team, club and runners, but no start time,
    // results or courses.
    const bool hasKat = katNr >= 0 && KatDB.Locate(KatNrField, katNr);
    if (hasKat) {
        RlyWKDaten->FillKatLabel(job, KatDB, true);
        job.SetField(categoryStartTime(katNr), rfStartZeit, 0);
        // Puts KatDB on the team's category again, so that the leg count and the course fields
        // below do not depend on where the calls before left the table.
        KatDB.Locate(KatNrField, katNr);
        const int legs = FieldAsIntDef(KatDB.FieldByName(QStringLiteral("AnzL")));
        bool emergency = false;
        int status = 0;
        const WKZeit result = RlyWKDaten->ComputeTeamResult(legs, RptDB, KatDB, emergency, status);
        job.SetField(FormatStatusOrTime(result, status, format), rfTeamResult, 0);
        // Reads BahnNr1, BahnNr2 and so on, one per leg: 3 legs read three fields, and above 10
        // legs it stops at BahnNr10.
        for (int leg = 1; leg <= qMin(legs, 10); ++leg) {
            const int course = FieldAsIntDef(KatDB.FieldByName(QStringLiteral("BahnNr%1").arg(leg)));
            // A leg without a course, or with one that no longer exists, leaves its course fields
            // out.
            if (course > 0 && BahnenDB.Locate(QStringLiteral("BahnNr"), course))
                RlyWKDaten->FillBahnLabel(job, BahnenDB, leg);
        }
    }
    ForEachTeamRunner(RptDB, RptTeilnStDB, [&] {
        RlyWKDaten->FillTeilnStLabel(job, RptTeilnStDB, ui->fld_NameLayout->NameLayout(), true);
        const int leg = FieldAsIntDef(RptTeilnStDB.FieldByName(QStringLiteral("LNr")));
        // The category is located anew for each runner, because LegResult reads KatDB's current
        // row. Rows without a leg number above 0 get no leg result.
        if (hasKat && leg > 0 && KatDB.Locate(KatNrField, katNr)) {
            int status = 0;
            const WKZeit t = RlyWKDaten->LegResult(leg, RptDB, KatDB, status);
            // The leg serves as the index of the field, so each runner's result has its own place
            // on the label.
            job.SetField(FormatStatusOrTime(t, status, format), rfLegResult, leg);
        }
    });
}

// ---- Interface files -----------------------------------------------------------------------------------
void TRlyMldTeilnehmerForm::miInterfaceReportStandardClick()
{
    // Set before the base command runs, because the option, header and data methods it leads to
    // all ask LegsOnly.
    LegsOnly = false;
    miInterfaceReportClick();
}

void TRlyMldTeilnehmerForm::miInterfaceReportLegsOnlyClick()
{
    LegsOnly = true;
    // The flag holds for this one command and is cleared even when writing fails; otherwise
    // InterfaceOption would go on refusing the XML list.
    struct Reset
    {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{LegsOnly};
    miInterfaceReportClick();
}

void TRlyMldTeilnehmerForm::WriteInterfaceFile()
{
    // IOF XML only where it is offered.
    if (ChildDBReport->CSVType == ifXML && !InterfaceOption())
        ChildDBReport->CSVType = ifCSV;
    // The data lines find their teams with Locate, so a filter left over from a group would turn
    // the others into missing ones.
    clearReportFilters();
    struct Cleanup
    {
        // Clears the filters again on each way out; errors are logged because a destructor must
        // not throw.
        TRlyMldTeilnehmerForm *w;
        ~Cleanup()
        {
            try {
                w->clearReportFilters();
            } catch (const std::exception &) {
                logDiscardedError("TRlyMldTeilnehmerForm: clearing the report filters");
            }
        }
    } cleanup{this};
    // The entry list needs club elements around the teams, so it has a writer of its own; other
    // formats go through the base class, which uses the two methods below.
    if (ChildDBReport->CSVType == ifXML)
        WriteEntryListXml();
    else
        TChildForm::WriteInterfaceFile();
}

void TRlyMldTeilnehmerForm::InterfaceHeaderLine(const TInterfaceOptions &options, QString &text)
{
    // The titles follow the same order as the cells buildAddresses writes.
    if (ReportKind == 4)
        text = JoinTranslatedTitles(options, {QStringLiteral("Name"), QStringLiteral("Strasse"), QStringLiteral("Zus"),
                                              QStringLiteral("PLZ"), QStringLiteral("Ort"), QStringLiteral("Tel"),
                                              QStringLiteral("Fax"), QStringLiteral("EMail")});
    else
        text = LegsOnly ? RlyWKDaten->WriteTeilnStHeader(options) : RlyWKDaten->WriteTeilnHeader(options);
}

void TRlyMldTeilnehmerForm::InterfaceDataLine(const TInterfaceOptions &options, QString &text)
{
    const int id = ReportMemDB.FieldByName(IdNrField).AsInteger();
    // The address report lists addresses: their lines, not teams'.
    if (ReportKind == 4) {
        text = RptAdressDB.Locate(IdNrField, id) ? RlyWKDaten->WriteAdressRecord(options, RptAdressDB)
                                                 : MissingText;
        return;
    }
    // The line is still written, with the placeholder text, so a deleted team shows up as a gap
    // and does not vanish unnoticed.
    if (!RptDB.Locate(IdNrField, id)) {
        text = MissingText;
        return;
    }
    const TWKZeitTyp format = NavAppCfg->RptZFormat;
    // In XML a team's own record is followed directly by those of its runners. Otherwise a line
    // holds either the legs or the team, as LegsOnly says.
    if (options.IsXml())
        text = RlyWKDaten->WriteTeilnRecord(options, format, RptDB, RptTeilnStDB, ClubDB, KatDB, nullptr)
            + RlyWKDaten->WriteTeilnStRecord(options, format, RptDB, RptTeilnStDB, ClubDB, KatDB, RptAdressDB);
    else if (LegsOnly)
        text = RlyWKDaten->WriteTeilnStRecord(options, format, RptDB, RptTeilnStDB, ClubDB, KatDB, RptAdressDB);
    else
        text = RlyWKDaten->WriteTeilnRecord(options, format, RptDB, RptTeilnStDB, ClubDB, KatDB, nullptr);
}

void TRlyMldTeilnehmerForm::WriteEntryListXml()
{
    try {
        TWarteBox box(MainWindow(), TransferCaption, TransferText);
        // Without a main form helper the work runs with the progress box hidden. The explicit
        // repaint draws the box at once, as the loop below does not return to the event loop.
        if (MainFormUtil) {
            box.show();
            box.repaint();
        }
        const TInterfaceOptions options = InterfaceOptions(*UrAppCfg, ifXML, XmlListName());
        // Written beside the target and put in place whole: a failed run
        // leaves the earlier file as it was.
        TInterfaceFileOut out(ChildDBReport->InterfaceFileName(), ifXML, options.XmlList);
        out.Begin(QString());
        // The row store decides which teams are written and in what order; it may be closed at
        // this point.
        if (!ReportMemDB.Active())
            ReportMemDB.Open();
        box.SetRange(1, ReportMemDB.RecordCount());
        const QString clubEntry = QStringLiteral("ClubEntry");
        int lastClub = -1;
        // Needed beside lastClub, because a team without a club can have the same number as the
        // starting value and must still open an entry.
        bool clubOpen = false;
        int n = 0;
        for (ReportMemDB.First(); !ReportMemDB.Eof(); ReportMemDB.Next()) {
            box.SetText(QString::number(++n));
            box.StepIt();
            // Skipped before the club is looked at, so a deleted team cannot open a club entry
            // that stays empty.
            if (!RptDB.Locate(IdNrField, ReportMemDB.FieldByName(IdNrField).AsInteger()))
                continue;
            const int clubNr = FieldAsIntDef(RptDB.FieldByName(ClubNrField));
            // Teams of clubs 5, 5, 8 give two entries: the first team opens one, the second joins
            // it, the third closes it and opens another. Unsorted teams would give the same club
            // several entries.
            if (!clubOpen || clubNr != lastClub) {
                if (clubOpen)
                    out.WriteRecord(XmlCloseTag(clubEntry));
                out.WriteRecord(XmlOpenTag(clubEntry));
                clubOpen = true;
                lastClub = clubNr;
                // A club entry must name its club: a club that is gone
                // still gives its number.
                if (clubNr >= 0 && ClubDB.Locate(ClubNrField, clubNr))
                    out.WriteRecord(RlyWKDaten->WriteClubRecord(options, ClubDB, AdressDB));
                else
                    out.WriteRecord(XmlTextElement(QStringLiteral("ClubId"), IntToRptStr(clubNr, true)));
            }
            QString line;
            InterfaceDataLine(options, line);
            out.WriteRecord(line);
        }
        // Closes the last club's entry, which no change of club has ended; with no team written
        // there is none to close.
        if (clubOpen)
            out.WriteRecord(XmlCloseTag(clubEntry));
        out.Finish();
    } catch (const ESilentAbort &) {
        // Passed on without a message, and caught ahead of the general handler so that a silent
        // stop is not reported as an error.
        throw;
    } catch (const EUserError &e) {
        ShowError(e.message());
    } catch (const std::exception &) {
        // Shown for every other failure, so this text does not tell the actual cause.
        ShowError(QStringLiteral("Laufwerk nicht bereit"));
    }
}

// ---- E-mail ------------------------------------------------------------------------------------------------
void TRlyMldTeilnehmerForm::miSendEMailsClick()
{
    // The mail dialog is to see all teams and addresses, not the group a report filtered last.
    clearReportFilters();
    struct Cleanup
    {
        // Ends with unfiltered tables again, whatever the mail function did to them, and also when
        // it throws.
        TRlyMldTeilnehmerForm *w;
        ~Cleanup()
        {
            try {
                w->clearReportFilters();
            } catch (const std::exception &) {
                logDiscardedError("TRlyMldTeilnehmerForm: clearing the report filters");
            }
        }
    } cleanup{this};
    SendEMails(HelpContext, ClubDB, RptDB, RptAdressDB, EMailMemDB);
}

} // namespace rdesk
