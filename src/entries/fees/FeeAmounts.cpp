/*
 * Adds up a club's money from its database rows. ClubFeeAmountsOf reads the special fee counts and
 * the club's own payment from the club row, ClubFeeTeams walks the filtered team table, FeeTeamOf
 * counts rented chips in the runner table, and ClubFeeAmounts does the arithmetic without touching
 * a table. The club table must already stand on the wanted row; the walks move the team and runner
 * tables and do not put them back.
 */
#include "entries/fees/FeeAmounts.h"

#include "data/WKCfg.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"

namespace rdesk {

namespace {

double moneyOf(const db::Field &field)
{
    return field.IsNull() ? 0.0 : field.AsFloat();
}

} // namespace

TClubFeeAmounts ClubFeeAmounts(const TNavWKCfg &cfg, const std::array<int, 5> &counts, double paidAsWhole,
                               const QList<TFeeTeam> &teams)
{
    TClubFeeAmounts a;
    for (const TFeeTeam &team : teams) {
        a.TeamFees += team.Fee;
        a.RentedCards += team.RentedCards;
        if (team.Paid)
            a.PaidIndividually += team.Fee;
    }
    a.Rental = a.RentedCards * cfg.RentSIPrice;
    // `counts` runs from 0 to 4 but EFAmount is read from 1 to 5, hence i + 1. A count of -1 gives
    // 0, so it cannot lower the total.
    for (int i = 0; i < 5; ++i)
        a.Special[std::size_t(i)] = (counts[std::size_t(i)] > 0 ? counts[std::size_t(i)] : 0) * cfg.EFAmount[i + 1];
    a.Total = a.TeamFees + a.Rental + a.SpecialSum();
    a.Paid = a.PaidIndividually + paidAsWhole;
    // Goes negative when more was paid than is owed: 50 in team fees, 6 rental and 10 special fees
    // make 66, and 70 paid leaves -4.
    a.Open = a.Total - a.Paid;
    return a;
}

TFeeTeam FeeTeamOf(db::DataSet &teiln, db::DataSet &teilnSt)
{
    TFeeTeam team;
    team.Fee = moneyOf(teiln.FieldByName(QStringLiteral("IstStartgeld")));
    const db::Field &paid = teiln.FieldByName(QStringLiteral("Bezahlt"));
    team.Paid = !paid.IsNull() && paid.AsBoolean();
    teilnSt.SetFilter(QStringLiteral("StIdNr=")
                      + QString::number(teiln.FieldByName(QStringLiteral("IdNr")).AsInteger()));
    teilnSt.SetFiltered(true);
    teilnSt.Refresh();
    for (teilnSt.First(); !teilnSt.Eof(); teilnSt.Next()) {
        const db::Field &leg = teilnSt.FieldByName(QStringLiteral("LNr"));
        const db::Field &rented = teilnSt.FieldByName(QStringLiteral("MietSIKarte"));
        // An empty leg number becomes 0 and so falls outside 1 to 10: a chip on such a row is not
        // counted.
        const int l = leg.IsNull() ? 0 : leg.AsInteger();
        if (l >= 1 && l <= 10 && !rented.IsNull() && rented.AsBoolean())
            ++team.RentedCards;
    }
    return team;
}

QList<TFeeTeam> ClubFeeTeams(int clubNr, db::DataSet &teiln, db::DataSet &teilnSt)
{
    QList<TFeeTeam> teams;
    teiln.SetFilter(QStringLiteral("ClubNr=") + QString::number(clubNr));
    teiln.SetFiltered(true);
    teiln.Refresh();
    for (teiln.First(); !teiln.Eof(); teiln.Next())
        teams << FeeTeamOf(teiln, teilnSt);
    return teams;
}

TClubFeeAmounts ClubFeeAmountsOf(const TNavWKCfg &cfg, db::DataSet &club, db::DataSet &teiln,
                                 db::DataSet &teilnSt)
{
    std::array<int, 5> counts{};
    for (int i = 0; i < 5; ++i) {
        const db::Field &count = club.FieldByName(QStringLiteral("SGAnz") + QString::number(i + 1));
        counts[std::size_t(i)] = count.IsNull() ? 0 : count.AsInteger();
    }
    const double paidAsWhole = moneyOf(club.FieldByName(QStringLiteral("SG1")));
    const int clubNr = club.FieldByName(QStringLiteral("ClubNr")).AsInteger();
    return ClubFeeAmounts(cfg, counts, paidAsWhole, ClubFeeTeams(clubNr, teiln, teilnSt));
}

} // namespace rdesk
