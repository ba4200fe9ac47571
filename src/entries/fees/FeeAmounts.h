#pragma once
// The money a club owes and has paid: team fees, rented chips, the five
// special fees, what was paid by teams one by one and by the club as a whole.
// Every figure of the fee window, the fee overview, the invoices and the
// receipts is computed here, in double precision without rounding; a figure is
// rounded only when it becomes text.

#include <QList>

#include <array>

namespace rdesk {

namespace db {
class DataSet;
} // namespace db

class TNavWKCfg;

// One team of a club as far as money goes.
struct TFeeTeam
{
    double Fee = 0;      // IstStartgeld (empty: 0)
    bool Paid = false;   // Bezahlt: the team paid its fee individually
    int RentedCards = 0; // runner rows of legs 1 to 10 with MietSIKarte
};

struct TClubFeeAmounts
{
    double TeamFees = 0;               // sum of the team fees
    int RentedCards = 0;               // rented chips of all teams
    double Rental = 0;                 // RentedCards x RentSIPrice
    std::array<double, 5> Special{};   // SGAnz i x EFAmount i
    double Total = 0;                  // team fees + rental + special fees
    double PaidIndividually = 0;       // fees of the teams that paid themselves
    double Paid = 0;                   // PaidIndividually + what the club paid (SG1)
    double Open = 0;                   // Total - Paid

    double SpecialSum() const { return Special[0] + Special[1] + Special[2] + Special[3] + Special[4]; }
};

// The amounts of a club with the special fee counts `counts` (SGAnz1..5; a
// negative count, which an empty field would give, counts as 0), the amount
// `paidAsWhole` (SG1) and its teams, under the fee settings of `cfg`.
TClubFeeAmounts ClubFeeAmounts(const TNavWKCfg &cfg, const std::array<int, 5> &counts, double paidAsWhole,
                               const QList<TFeeTeam> &teams);

// The money fields of the current team row of `teiln` and its rented chips
// counted in `teilnSt`. `teilnSt` is filtered to the team's runners and the
// filter stays set.
TFeeTeam FeeTeamOf(db::DataSet &teiln, db::DataSet &teilnSt);

// The teams of club `clubNr` (every team, also those not competing). Both
// tables are filtered for the walk and the filters stay set.
QList<TFeeTeam> ClubFeeTeams(int clubNr, db::DataSet &teiln, db::DataSet &teilnSt);

// The amounts of the club on which `club` stands: its counts SGAnz1..5 and
// SG1 (empty fields are 0), its teams from `teiln` and `teilnSt`.
TClubFeeAmounts ClubFeeAmountsOf(const TNavWKCfg &cfg, db::DataSet &club, db::DataSet &teiln,
                                 db::DataSet &teilnSt);

} // namespace rdesk
