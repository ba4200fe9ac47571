/*
 * Turns the fee amounts of clubs and teams into report rows, interface file lines and receipt
 * labels. The public builders take lists of ids, move the club or team table to each one, skip ids
 * that are not found, and fill cells or label fields from the current rows. The tables' positions
 * are the shared state: helpers read whatever row a table stands on, and lookups of names,
 * categories and runners move the club, category and runner tables as a side effect. Filters and
 * ranges set here are not removed, so a caller that needs the whole table must reset them.
 */
#include "entries/fees/FeeReports.h"

#include "data/LabelJob.h"
#include "data/Lookups.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"
#include "data/RptFormat.h"
#include "data/WKCfg.h"
#include "entries/fees/FeeAmounts.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/db/Table.h"
#include "report/RptGrids.h"

namespace rdesk {

namespace {

// Takes a plain literal so that the many field reads stay short. The result is a reference to the
// data set's field and not a copy, which is why the loops below fetch it again for each row.
db::Field &fld(db::DataSet &t, const char *name)
{
    return t.FieldByName(QLatin1String(name));
}

QString money(double value)
{
    return MoneyToRptStr(true, value);
}

QString rentalText()
{
    return Translate(QStringLiteral("Leihgebuehr fuer Chips"));
}

// "3 x name": the count (zero shown), " x " and the text.
QString timesText(int count, const QString &text)
{
    return IntToRptStr(count, true) + QStringLiteral(" x ") + text;
}

// Walks the teams of club `clubNr` (filter on the team table); the filter
// stays set.
void filterClubTeams(db::DataSet &teiln, int clubNr)
{
    teiln.SetFilter(QStringLiteral("ClubNr=") + QString::number(clubNr));
    teiln.SetFiltered(true);
    teiln.Refresh();
}

// Puts the team's runners (legs 1 to 10) into the runner table's range.
void rangeTeamRunners(TFeeTables &t)
{
    const int id = fld(t.Teiln, "IdNr").AsInteger();
    t.TeilnSt.SetRange({id, 1}, {id, 10});
}

// The dotted placeholder of a blank receipt: ". " `n` times.
QString dots(int n)
{
    return QStringLiteral(". ").repeated(n);
}

} // namespace

// ---- Amounts of the current rows ---------------------------------------------------

int FeeTeamRentedCards(TFeeTables &tables)
{
    // The range bounds are pairs of team id and leg, so the runner table has to be ordered by
    // these two. The team table must stand on the wanted team; only the runner table is moved, so
    // a caller may be in the middle of a walk through the teams.
    rangeTeamRunners(tables);
    int n = 0;
    for (tables.TeilnSt.First(); !tables.TeilnSt.Eof(); tables.TeilnSt.Next()) {
        const db::Field &leg = fld(tables.TeilnSt, "LNr");
        const db::Field &rented = fld(tables.TeilnSt, "MietSIKarte");
        // An empty leg or an empty rental flag does not count. The test of the leg repeats the
        // bounds of the range, so a row outside legs 1 to 10 cannot add a chip even if it turns up
        // in the walk.
        if (!leg.IsNull() && leg.AsInteger() >= 1 && leg.AsInteger() <= 10 && !rented.IsNull() && rented.AsBoolean())
            ++n;
    }
    return n;
}

double FeeTeamFee(db::DataSet &teiln)
{
    const db::Field &fee = fld(teiln, "IstStartgeld");
    return fee.IsNull() ? 0.0 : fee.AsFloat();
}

// An empty field counts as not paid, so the fee of such a team stays in the open amount.
bool FeeTeamPaid(db::DataSet &teiln)
{
    const db::Field &paid = fld(teiln, "Bezahlt");
    return !paid.IsNull() && paid.AsBoolean();
}

// Entry k holds SGAnz(k + 1): counts[0] is SGAnz1 and counts[4] is SGAnz5. The other methods rely
// on no entry being negative, for instance where they test for 0 to leave out a row.
std::array<int, 5> FeeClubCounts(db::DataSet &club)
{
    std::array<int, 5> counts{};
    for (int k = 0; k < 5; ++k) {
        // An empty count (possible only in rows written elsewhere) is no
        // unit at all rather than -1 units.
        const int c = FieldAsIntDef(club.FieldByName(QStringLiteral("SGAnz") + QString::number(k + 1)));
        // Also catches a negative number that is really stored in the field, not just an empty
        // one.
        counts[std::size_t(k)] = c > 0 ? c : 0;
    }
    return counts;
}

double FeeClubPaidAsWhole(db::DataSet &club)
{
    const db::Field &sg1 = fld(club, "SG1");
    return sg1.IsNull() ? 0.0 : sg1.AsFloat();
}

// ---- Report rows ---------------------------------------------------------------------

TFeeReportRows::TFeeReportRows(TReportGrid &grid, TFeeTables tables, const TNavWKCfg &cfg)
    : m_grid(grid), m_t(tables), m_cfg(cfg)
{
}

// Gives the overview a second title line under the first, with the unit prices below the names of
// the special fees. The second line must have the same columns as the first before its titles are
// set, because SetColumnTitle addresses a column by its field id and index.
void TFeeReportRows::PrepareOverviewHeads(TReportGrid &grid, const TNavWKCfg &cfg)
{
    TRptLabelListe &line1 = grid.Line(1);
    TRptLabelListe &line2 = grid.Line(2);
    // Without this a second call would append the columns once more.
    line2.Clear();
    for (int i = 0; i < line1.Count(); ++i) {
        // A copy, so clearing its title and text leaves the first line as it is; the remaining
        // settings of the column carry over to the second line.
        TRptLabel label = line1.Label(i);
        label.Title.clear();
        label.Text.clear();
        line2.Add(QString(), label);
    }
    const QString per = Translate(QStringLiteral("á_per")) + QLatin1Char(' ');
    for (int k = 1; k <= 5; ++k) {
        line1.SetColumnTitle(cfg.EFName[k], ffSpecial, k);
        line2.SetColumnTitle(per + money(cfg.EFAmount[k]), ffSpecial, k);
    }
    line2.SetColumnTitle(per + money(cfg.RentSIPrice), ffRented, 1);
    grid.UseLine(2);
}

// Gives an empty text when the category number is negative, as for an empty field, or is not in
// the table. A category that exists but has no start time goes through the formatter with NoTime
// instead. The category table stays on the row that was found.
QString TFeeReportRows::startTimeText(int katNr)
{
    if (katNr < 0 || !m_t.Kat.Locate(QStringLiteral("KatNr"), katNr))
        return QString();
    const db::Field &start = fld(m_t.Kat, "StartZ1");
    const WKZeit t = start.IsNull() ? NoTime : WKZeit(start.AsInteger());
    return Times.Absolute ? FormatClockTime(Times.ZeroTime, t, Times.Format) : FormatWKZeit(t, Times.Format);
}

// Expects the club table on the club to be printed, since the number, names and counts come from
// the current row. `extras` is rental plus special fees and must not contain the team fees, which
// are added here: extras 16, team fees 50 and paid 30 print a total of 66 and 36 open.
void TFeeReportRows::fillClubOverviewRow(QString &row, int rented, double extras, double teamFees, double paid)
{
    db::DataSet &c = m_t.Club;
    m_grid.NewLineRow(1, row);
    m_grid.SetLineCell(1, row, FieldIntToRptStr(fld(c, "ClubNr"), true), ffClubNr, 0);
    m_grid.SetLineCell(1, row, ClubText(c), ffClub, 0);
    m_grid.SetLineCell(1, row, fld(c, "Nat").AsString(), ffNat, 0);
    m_grid.SetLineCell(1, row, FieldIntToRptStr(fld(c, "Num1"), true), ffNum1, 0);
    m_grid.SetLineCell(1, row, FieldIntToRptStr(fld(c, "Num2"), true), ffNum2, 0);
    m_grid.SetLineCell(1, row, fld(c, "Text1").AsString(), ffText1, 0);
    m_grid.SetLineCell(1, row, fld(c, "Text2").AsString(), ffText2, 0);
    m_grid.SetLineCell(1, row, IntToRptStr(rented, false), ffRented, 0);
    const std::array<int, 5> counts = FeeClubCounts(c);
    for (int k = 1; k <= 5; ++k)
        m_grid.SetLineCell(1, row, IntToRptStr(counts[std::size_t(k - 1)], false), ffSpecial, k);
    m_grid.SetLineCell(1, row, money(extras), ffExtras, 0);
    m_grid.SetLineCell(1, row, money(teamFees), ffTeamFees, 0);
    m_grid.SetLineCell(1, row, money(extras + teamFees), ffTotal, 0);
    m_grid.SetLineCell(1, row, money(paid), ffPaid, 0);
    m_grid.SetLineCell(1, row, money(extras + teamFees - paid), ffOpen, 0);
}

void TFeeReportRows::clubTeams(int clubNr)
{
    filterClubTeams(m_t.Teiln, clubNr);
}

// `clubNr` only selects the teams; the counts and the club's own payment come from the row on
// which the club table stands. Callers must therefore locate the club first, as BuildOverview and
// ClubReceipts do. Afterwards the team table is filtered to this club and stands behind its last
// team.
TClubFeeAmounts ClubAmountsOf(TFeeTables &tables, const TNavWKCfg &cfg, int clubNr)
{
    QList<TFeeTeam> teams;
    filterClubTeams(tables.Teiln, clubNr);
    for (tables.Teiln.First(); !tables.Teiln.Eof(); tables.Teiln.Next()) {
        TFeeTeam team;
        team.Fee = FeeTeamFee(tables.Teiln);
        team.Paid = FeeTeamPaid(tables.Teiln);
        // Moves the runner table only, so the walk through the teams goes on undisturbed.
        team.RentedCards = FeeTeamRentedCards(tables);
        teams << team;
    }
    return ClubFeeAmounts(cfg, FeeClubCounts(tables.Club), FeeClubPaidAsWhole(tables.Club), teams);
}

TClubFeeAmounts TFeeReportRows::clubAmounts(int clubNr)
{
    return ClubAmountsOf(m_t, m_cfg, clubNr);
}

// Prints one row per club found, then a row with the summed counts and a row with the summed
// money. The sums cover just the clubs in the list that exist, and a number listed twice is
// printed and summed twice.
void TFeeReportRows::BuildOverview(const QList<int> &clubNrs)
{
    m_grid.AddBlankRow();
    double totalFees = 0, totalPaid = 0;
    int totalRented = 0;
    std::array<int, 5> totalCounts{};
    for (int clubNr : clubNrs) {
        if (!m_t.Club.Locate(QStringLiteral("ClubNr"), clubNr))
            continue;
        const TClubFeeAmounts a = clubAmounts(clubNr);
        const std::array<int, 5> counts = FeeClubCounts(m_t.Club);
        const int rented = a.RentedCards;
        const double fees = a.TeamFees;
        // Recomputed from its two parts because the row shows rental and special fees as one
        // figure, apart from the team fees.
        const double extras = a.Rental + a.SpecialSum();
        const double paid = a.Paid;
        QString row;
        fillClubOverviewRow(row, rented, extras, fees, paid);
        // Called while the club table still stands on this club and before its row is added to the
        // grid.
        if (OnSummary)
            OnSummary(clubNr, rented, fees);
        m_grid.AddLineRow(1, row);
        totalFees += fees;
        totalPaid += paid;
        totalRented += rented;
        for (std::size_t k = 0; k < 5; ++k)
            totalCounts[k] += counts[k];
    }

    // The 4 matches the rows that follow: a blank one, the counts, another blank one and the money
    // totals. It has to change with them.
    m_grid.AddKeepTogether(4);
    m_grid.AddBlankRow();
    QString row;
    m_grid.NewLineRow(1, row);
    m_grid.SetLineCell(1, row, IntToRptStr(totalRented, true), ffRented, 0);
    for (int k = 1; k <= 5; ++k)
        m_grid.SetLineCell(1, row, IntToRptStr(totalCounts[std::size_t(k - 1)], true), ffSpecial, k);
    m_grid.AddLineRow(1, row);
    m_grid.AddBlankRow();

    m_grid.NewLineRow(1, row);
    m_grid.SetLineCell(1, row, Translate(QStringLiteral("Gesamt")), ffClub, 0);
    // The money of the total row comes from the summed counts and not from the printed club
    // amounts, so no rounding of single rows enters it. With 3 and 2 rented chips at 4.00 each
    // this is 5 x 4.00 = 20.00.
    const double rental = totalRented * m_cfg.RentSIPrice;
    // Starts with the rental; the loop adds each special fee while it prints it, so the sum is
    // complete only after the loop.
    double extras = rental;
    m_grid.SetLineCell(1, row, money(rental), ffRented, 0);
    for (int k = 1; k <= 5; ++k) {
        const double amount = totalCounts[std::size_t(k - 1)] * m_cfg.EFAmount[k];
        extras += amount;
        m_grid.SetLineCell(1, row, money(amount), ffSpecial, k);
    }
    m_grid.SetLineCell(1, row, money(extras), ffExtras, 0);
    m_grid.SetLineCell(1, row, money(totalFees), ffTeamFees, 0);
    m_grid.SetLineCell(1, row, money(extras + totalFees), ffTotal, 0);
    m_grid.SetLineCell(1, row, money(totalPaid), ffPaid, 0);
    m_grid.SetLineCell(1, row, money(extras + totalFees - totalPaid), ffOpen, 0);
    m_grid.AddLineRow(1, row);
    m_grid.AddBlankRow();
}

// Fills one team's cells from the current team row. The chip count is handed in because the
// callers need it for their sums as well, so the runners are walked just once per team.
void TFeeReportRows::fillTeamRow(QString &row, int rented)
{
    db::DataSet &t = m_t.Teiln;
    m_grid.NewLineRow(1, row);
    m_grid.SetLineCell(1, row, FieldIntToRptStr(fld(t, "StartNr"), false), ffStartNr, 0);
    // An empty category number turns into a negative one, for which startTimeText gives an empty
    // cell.
    const int katNr = FieldAsIntDef(fld(t, "KatNr"));
    m_grid.SetLineCell(1, row, startTimeText(katNr), ffStartZeit, 0);
    m_grid.SetLineCell(1, row, TeamDisplayName(t, m_t.Club), ffTeamName, 0);
    // The name lookup leaves the club table on the team's club when it has one.
    const int clubNr = FieldAsIntDef(fld(t, "ClubNr"));
    // A team without a club, or with a number that is not in the table, would otherwise show the
    // nation of whichever club the table happens to stand on. The test for an empty table comes
    // before the field is read. This line must stay after the TeamDisplayName call, which does the
    // positioning.
    const bool onClub = clubNr >= 0 && !m_t.Club.IsEmpty() && FieldAsIntDef(fld(m_t.Club, "ClubNr")) == clubNr;
    m_grid.SetLineCell(1, row, onClub ? fld(m_t.Club, "Nat").AsString() : QString(), ffNat, 0);
    m_grid.SetLineCell(1, row, KatLangById(katNr, m_t.Kat), ffKatLang, 0);
    m_grid.SetLineCell(1, row, KatKurzById(katNr, m_t.Kat), ffKatKurz, 0);
    m_grid.SetLineCell(1, row, fld(t, "Text1").AsString(), ffText1, 0);
    m_grid.SetLineCell(1, row, fld(t, "Text2").AsString(), ffText2, 0);
    m_grid.SetLineCell(1, row, fld(t, "Text3").AsString(), ffText3, 0);
    m_grid.SetLineCell(1, row, FieldIntToRptStr(fld(t, "Num1"), true), ffNum1, 0);
    m_grid.SetLineCell(1, row, FieldIntToRptStr(fld(t, "Num2"), true), ffNum2, 0);
    m_grid.SetLineCell(1, row, FieldIntToRptStr(fld(t, "Num3"), true), ffNum3, 0);
    m_grid.SetLineCell(1, row, FieldMoneyToRptStr(fld(t, "IstStartgeld"), true), ffTeamFees, 0);
    m_grid.SetLineCell(1, row, FieldBoolToX(fld(t, "Bezahlt")), ffPaid, 0);
    // A team without rented chips gets an empty cell and not a zero amount; 2 chips at 3.50 print
    // as 7.00.
    m_grid.SetLineCell(1, row, rented > 0 ? money(rented * m_cfg.RentSIPrice) : QString(), ffRented, 0);
}

void TFeeReportRows::fillClubHeaderRow(QString &row)
{
    m_grid.NewHeaderRow(row);
    m_grid.SetHeaderCell(row, FieldIntToRptStr(fld(m_t.Club, "ClubNr"), true), ffClubNr, 0);
    m_grid.SetHeaderCell(row, ClubText(m_t.Club), ffClub, 0);
    m_grid.SetHeaderCell(row, fld(m_t.Club, "Nat").AsString(), ffNat, 0);
}

// Puts the text into the team name column and the amount into the team fee column, so that the
// sums stand right below the figures of the team rows.
void TFeeReportRows::amountRow(const QString &text, double amount)
{
    QString row;
    m_grid.NewLineRow(1, row);
    m_grid.SetLineCell(1, row, text, ffTeamName, 0);
    m_grid.SetLineCell(1, row, money(amount), ffTeamFees, 0);
    m_grid.AddLineRow(1, row);
}

// `n` selects the kind of row: above 0 it is printed as the running number, -1 leaves the number
// out but prints the amount, and -10 leaves out both, which makes a heading. `amount` is ignored
// for -10 and below.
void TFeeReportRows::fillSummaryRow(int n, const QString &text, double amount)
{
    QString row;
    m_grid.NewLineRow(2, row);
    if (n > 0)
        m_grid.SetLineCell(2, row, QString::number(n), ffRunningNr, 0);
    m_grid.SetLineCell(2, row, text, ffSummaryText, 0);
    if (n > -10)
        m_grid.SetLineCell(2, row, money(amount), ffTotal, 0);
    m_grid.AddLineRow(2, row);
}

// Prints the listed teams in the order of the list, followed by one block of sums for them all. It
// sets no filter on the team table, so Locate works on the table as the caller left it. Special
// fees and the club's own payment play no part here.
void TFeeReportRows::BuildTeamInvoices(const QList<int> &teamIds)
{
    double fees = 0, paid = 0;
    int rentedTotal = 0;
    for (int id : teamIds) {
        if (!m_t.Teiln.Locate(QStringLiteral("IdNr"), id))
            continue;
        const double fee = FeeTeamFee(m_t.Teiln);
        const bool teamPaid = FeeTeamPaid(m_t.Teiln);
        fees += fee;
        // With a fee of 20 and 2 chips at 3.00, a paid team adds 20 here and 6 below, so 26 is
        // paid in all. A team that has not paid adds nothing to `paid`, but its fee and its chips
        // still enter the sum owed.
        if (teamPaid)
            paid += fee;
        const int rented = FeeTeamRentedCards(m_t);
        rentedTotal += rented;
        // A team that paid on its own paid its rented chips too.
        if (teamPaid && rented > 0)
            paid += rented * m_cfg.RentSIPrice;
        QString row;
        fillTeamRow(row, rented);
        if (OnSummary)
            OnSummary(id, -1, 0);
        m_grid.AddLineRow(1, row);
    }
    m_grid.AddBlankRow();
    // Covers the fee, rental, sum, paid and open rows; without rented chips the rental row is
    // missing and the blank row at the end makes up the five.
    m_grid.AddKeepTogether(5);
    amountRow(Translate(QStringLiteral("Startgeld")), fees);
    if (rentedTotal > 0) {
        const double rental = rentedTotal * m_cfg.RentSIPrice;
        amountRow(timesText(rentedTotal, rentalText()), rental);
        // From here on `fees` is the whole amount owed, so the row with the bare team fees has to
        // be printed before.
        fees += rental;
    }
    amountRow(Translate(QStringLiteral("Summe")), fees);
    amountRow(Translate(QStringLiteral("Bezahlt")), paid);
    amountRow(Translate(QStringLiteral("Offener Betrag")), fees - paid);
    m_grid.AddBlankRow();
}

// Prints a block for each club, with its header, its numbered teams and its sums, and then a
// summary of all clubs. The running totals keep team fees, chips, special fees and payments apart,
// because the summary lists them one by one.
void TFeeReportRows::BuildClubInvoices(const QList<int> &clubNrs)
{
    double totalFees = 0, totalPaid = 0;
    int totalRented = 0;
    std::array<double, 5> totalSpecial{};
    for (int clubNr : clubNrs) {
        if (!m_t.Club.Locate(QStringLiteral("ClubNr"), clubNr))
            continue;
        int n = 0, rented = 0;
        double fees = 0, paidByTeams = 0;
        clubTeams(clubNr);
        const int teams = m_t.Teiln.RecordCount();
        // Header row and blank row come on top of the teams: 3 teams give 5 rows. From 6 teams on
        // it stays at 7, the two leading rows and the first five teams, so a long list can still
        // be split between pages.
        m_grid.AddKeepTogether(std::uint8_t(teams <= 5 ? teams + 2 : 7));
        QString row;
        fillClubHeaderRow(row);
        m_grid.AddTitleRow(row);
        m_grid.AddBlankRow();
        for (m_t.Teiln.First(); !m_t.Teiln.Eof(); m_t.Teiln.Next()) {
            ++n;
            // Must be counted before the row is filled, as fillTeamRow prints the rental. The same
            // number then goes into the club's sum.
            const int r = FeeTeamRentedCards(m_t);
            fillTeamRow(row, r);
            // fillTeamRow does not write the running number, so it is added afterwards; it starts
            // at 1 again for each club.
            m_grid.SetLineCell(1, row, QString::number(n), ffRunningNr, 0);
            const double fee = FeeTeamFee(m_t.Teiln);
            fees += fee;
            if (FeeTeamPaid(m_t.Teiln))
                paidByTeams += fee;
            rented += r;
            m_grid.AddLineRow(1, row);
        }
        // The name lookups of the team rows may have moved the club table.
        m_t.Club.Locate(QStringLiteral("ClubNr"), clubNr);
        m_grid.AddBlankRow();
        if (OnSummary)
            OnSummary(clubNr, rented, fees);
        const double paid = paidByTeams + FeeClubPaidAsWhole(m_t.Club);
        totalFees += fees;
        totalPaid += paid;
        totalRented += rented;

        const std::array<int, 5> counts = FeeClubCounts(m_t.Club);
        // Counts the optional rows, one for rental and one for each special fee in use, by the
        // same conditions that print them below. The 4 added to it stands for fee, sum, paid and
        // open; with chips and two special fees that makes 7, and the most possible is 10.
        int lines = rented > 0 ? 1 : 0;
        for (int c : counts)
            lines += c > 0 ? 1 : 0;
        m_grid.AddKeepTogether(std::uint8_t(lines + 4));
        amountRow(Translate(QStringLiteral("Startgeld")), fees);
        for (std::size_t k = 0; k < 5; ++k)
            totalSpecial[k] += counts[k] * m_cfg.EFAmount[int(k) + 1];
        if (rented > 0) {
            const double rental = rented * m_cfg.RentSIPrice;
            amountRow(timesText(rented, rentalText()), rental);
            fees += rental;
        }
        for (int k = 1; k <= 5; ++k) {
            const int c = counts[std::size_t(k - 1)];
            // Fees without units are left out of the club's block, while the summary at the end
            // lists all five even when they are zero.
            if (c == 0)
                continue;
            const double amount = c * m_cfg.EFAmount[k];
            amountRow(timesText(c, m_cfg.EFName[k]), amount);
            fees += amount;
        }
        amountRow(Translate(QStringLiteral("Summe")), fees);
        amountRow(Translate(QStringLiteral("Bezahlt")), paid);
        amountRow(Translate(QStringLiteral("Offener Betrag")), fees - paid);
        m_grid.AddBlankRow();
        m_grid.AddBlankRow();
        m_grid.AddBlankRow();
    }

    // The summary of all clubs on a page of its own.
    QString title;
    m_grid.NewHeaderRow(title);
    m_grid.AddTitleRow(title);
    m_grid.AddPageBreak();
    fillSummaryRow(-10, Translate(QStringLiteral("Zusammenfassung")), 0);
    m_grid.AddBlankRow();
    // Starts from the bare team fees and takes in rental and special fees as their rows are
    // printed: 100 + 12 + 8 gives 120 for the sum row.
    double total = totalFees;
    fillSummaryRow(-1, Translate(QStringLiteral("Startgeld")), totalFees);
    const double rental = totalRented * m_cfg.RentSIPrice;
    fillSummaryRow(-1, rentalText(), rental);
    total += rental;
    for (int k = 1; k <= 5; ++k) {
        fillSummaryRow(k, m_cfg.EFName[k], totalSpecial[std::size_t(k - 1)]);
        total += totalSpecial[std::size_t(k - 1)];
    }
    m_grid.AddBlankRow();
    fillSummaryRow(-1, Translate(QStringLiteral("Summe")), total);
    fillSummaryRow(-1, Translate(QStringLiteral("Bezahlt")), totalPaid);
    fillSummaryRow(-1, Translate(QStringLiteral("Offener Betrag")), total - totalPaid);
    m_grid.AddBlankRow();
}

// ---- Interface files -------------------------------------------------------------------

QString FeeInterfaceHeader(const TInterfaceOptions &options, const TNavWKCfg &cfg, int report)
{
    // The titles have to stay in step with the values written by FeeClubInterfaceLine and
    // FeeTeamInterfaceLine: 8 fixed columns and 5 pairs of count and amount for clubs, 6 columns
    // for teams. A column added in one place must be added in the other too. The names of the
    // special fees come from the settings and are not translated.
    if (report == frOverview || report == frClubInvoices) {
        QStringList titles;
        for (const char *key : {"Club-Nr.", "Abk", "Ort", "Nat", "Startgeld", "Bezahlt", "Anz", "Leihgebuehr fuer Chips"})
            titles << Translate(QLatin1String(key));
        for (int k = 1; k <= 5; ++k)
            titles << Translate(QStringLiteral("Anz")) << cfg.EFName[k];
        return JoinTitles(options, titles);
    }
    if (report == frTeamInvoices)
        return JoinTranslatedTitles(options, {QStringLiteral("Stnr"), QStringLiteral("Staffel"), QStringLiteral("Lang"),
                                              QStringLiteral("Startgeld"), QStringLiteral("Leihgebuehr"),
                                              QStringLiteral("Bezahlt")});
    return MissingText;
}

QString FeeClubInterfaceLine(const TInterfaceOptions &options, const TNavWKCfg &cfg, db::DataSet &club, bool found,
                             double teamFees, int rentedCards, double paidByTeams)
{
    // `found` tells whether the caller's search put the table on a row; if not, the current row
    // belongs to something else and must not be read.
    if (!found)
        return MissingText;
    TInterfaceLine line(options);
    line.Bare(FieldIntToRptStr(fld(club, "ClubNr"), true), 5, TColAlign::Right);
    line.Quoted(fld(club, "Abk").AsString(), 10);
    line.Quoted(fld(club, "Ort").AsString(), 30);
    line.Quoted(fld(club, "Nat").AsString(), 3);
    line.Quoted(InterfaceMoney(teamFees), 12, TColAlign::Right);
    // The club's own payment is added here, so `paidByTeams` must be just the fees of the teams
    // that paid themselves. Passing a finished paid amount would count SG1 twice.
    line.Quoted(InterfaceMoney(paidByTeams + FeeClubPaidAsWhole(club)), 12, TColAlign::Right);
    line.Bare(QString::number(rentedCards), 5, TColAlign::Right);
    line.Quoted(InterfaceMoney(rentedCards * cfg.RentSIPrice), 12, TColAlign::Right);
    const std::array<int, 5> counts = FeeClubCounts(club);
    for (int k = 1; k <= 5; ++k) {
        const int c = counts[std::size_t(k - 1)];
        line.Bare(QString::number(c), 5, TColAlign::Right);
        line.Quoted(InterfaceMoney(c * cfg.EFAmount[k]), 12, TColAlign::Right);
    }
    return line.Line();
}

QString FeeTeamInterfaceLine(const TInterfaceOptions &options, const TNavWKCfg &cfg, TFeeTables &tables, bool found)
{
    if (!found)
        return MissingText;
    db::DataSet &t = tables.Teiln;
    TInterfaceLine line(options);
    line.Bare(FieldIntToRptStr(fld(t, "StartNr"), false), 5, TColAlign::Right);
    line.Quoted(TeamDisplayName(t, tables.Club), 52);
    line.Quoted(KatLangById(FieldAsIntDef(fld(t, "KatNr")), tables.Kat), 20);
    line.Quoted(InterfaceMoney(FeeTeamFee(t)), 12, TColAlign::Right);
    // The chips are counted anew for the current team, which leaves the runner table in that
    // team's range. With no rented chips an amount of 0 is written.
    line.Quoted(InterfaceMoney(FeeTeamRentedCards(tables) * cfg.RentSIPrice), 12, TColAlign::Right);
    line.Quoted(FieldBoolToX0(fld(t, "Bezahlt")), 1);
    return line.Line();
}

// ---- Receipts ----------------------------------------------------------------------------

TFeeReceipts::TFeeReceipts(ILabelJob &job, TFeeTables tables, const TNavWKCfg &cfg, TRlyWKDaten &daten)
    : m_job(job), m_t(tables), m_cfg(cfg), m_daten(daten)
{
}

void TFeeReceipts::ClubReceipts(const QList<int> &clubNrs)
{
    for (int clubNr : clubNrs) {
        if (!m_t.Club.Locate(QStringLiteral("ClubNr"), clubNr))
            continue;
        // The amounts come before NextLabel and after the search, so a club that is not found uses
        // up no label.
        const TClubFeeAmounts a = ClubAmountsOf(m_t, m_cfg, clubNr);
        m_job.NextLabel();
        clubReceipt(a);
    }
}

void TFeeReceipts::clubReceipt(const TClubFeeAmounts &a)
{
    db::DataSet &c = m_t.Club;
    m_daten.FillClubLabel(m_job, c, true);
    const int adress = FieldAsIntDef(fld(c, "AdressIdNr"));
    // An empty or zero address id skips the search, and the receipt then carries no address fields
    // from this step.
    if (adress > 0 && m_t.Adress.Locate(QStringLiteral("IdNr"), adress))
        m_daten.FillAdressLabel(m_job, m_t.Adress, true);
    m_job.SetField(EventName, ffEventName, 0);
    m_job.SetField(rentalText(), ffSummaryText, 1);
    m_job.SetField(money(a.Rental), ffExtras, 1);
    for (int k = 1; k <= 5; ++k) {
        // Index 1 belongs to the chip rental, so special fee k goes to k + 1: the first is at 2,
        // the fifth at 6. BlankReceipts uses the same places for the texts.
        m_job.SetField(m_cfg.EFName[k], ffSummaryText, k + 1);
        m_job.SetField(money(a.Special[std::size_t(k - 1)]), ffExtras, k + 1);
    }
    m_job.SetField(money(a.Total), ffTotal, 0);
    m_job.SetField(money(a.TeamFees), ffTeamFees, 0);
    m_job.SetField(money(a.Paid), ffPaid, 0);
    m_job.SetField(money(a.Open), ffOpen, 0);
}

void TFeeReceipts::TeamReceipts(const QList<int> &teamIds)
{
    for (int id : teamIds) {
        if (!m_t.Teiln.Locate(QStringLiteral("IdNr"), id))
            continue;
        m_job.NextLabel();
        teamReceipt();
    }
}

void TFeeReceipts::teamReceipt()
{
    db::DataSet &t = m_t.Teiln;
    m_daten.FillTeilnLabel(m_job, t, m_t.Club);
    const int katNr = FieldAsIntDef(fld(t, "KatNr"));
    // Without a known category the label gets neither category fields nor a start time nor a
    // result; the fees below are filled in all the same.
    if (katNr >= 0 && m_t.Kat.Locate(QStringLiteral("KatNr"), katNr)) {
        m_daten.FillKatLabel(m_job, m_t.Kat, false);
        const db::Field &start = fld(m_t.Kat, "StartZ1");
        const WKZeit t0 = start.IsNull() ? NoTime : WKZeit(start.AsInteger());
        m_job.SetField(Times.Absolute ? FormatClockTime(Times.ZeroTime, t0, Times.Format)
                                      : FormatWKZeit(t0, Times.Format),
                       ffStartZeit, 0);
        bool emergency = false;
        int status = 0;
        // Takes the number of legs from the category row just located, so it has to stay inside
        // this branch.
        const WKZeit result = m_daten.ComputeTeamResult(FieldAsIntDef(fld(m_t.Kat, "AnzL")), t, m_t.Kat, emergency,
                                                        status);
        m_job.SetField(FormatStatusOrTime(result, status, ResultFormat), ffResult, 0);
    }
    int rented = 0;
    // One walk serves two purposes: it fills the label for each runner and counts the rented
    // chips. The limit to legs 1 to 10 comes from the range alone here.
    rangeTeamRunners(m_t);
    for (m_t.TeilnSt.First(); !m_t.TeilnSt.Eof(); m_t.TeilnSt.Next()) {
        const db::Field &flag = fld(m_t.TeilnSt, "MietSIKarte");
        if (!flag.IsNull() && flag.AsBoolean())
            ++rented;
        m_daten.FillTeilnStLabel(m_job, m_t.TeilnSt, NameLayout, true);
    }
    m_job.SetField(EventName, ffEventName, 0);
    m_job.SetField(rentalText(), ffSummaryText, 0);
    // Index 0 is used for the text and the amount, since a team receipt has the rental as its only
    // extra; club receipts number their extras from 1.
    m_job.SetField(money(rented * m_cfg.RentSIPrice), ffExtras, 0);
    m_job.SetField(money(FeeTeamFee(t)), ffTeamFees, 0);
}

// Receipts to be filled in by hand: event name and fee names are printed, names, numbers and
// amounts are dotted. No table is read, and a count of 0 or less produces no label.
void TFeeReceipts::BlankReceipts(int count)
{
    for (int i = 1; i <= count; ++i) {
        m_job.NextLabel();
        m_job.SetField(EventName, ffEventName, 0);
        // Each pair is a field and the number of dots for it; as a dot comes with a space, 24 dots
        // take 48 characters.
        for (const auto &[id, n] : {std::pair{int(ffTeamName), 24}, std::pair{int(ffClub), 40},
                                    std::pair{int(ffKatLang), 20}, std::pair{int(ffKatKurz), 6},
                                    std::pair{int(ffStartNr), 6}, std::pair{int(ffClubNr), 5},
                                    std::pair{int(ffKatNr), 5}, std::pair{int(ffTeamFees), 12},
                                    std::pair{int(ffExtras), 12}, std::pair{int(ffTotal), 12}})
            m_job.SetField(dots(n), id, 0);
        m_job.SetField(rentalText(), ffSummaryText, 1);
        for (int k = 1; k <= 5; ++k)
            m_job.SetField(m_cfg.EFName[k], ffSummaryText, k + 1);
    }
}

} // namespace rdesk
