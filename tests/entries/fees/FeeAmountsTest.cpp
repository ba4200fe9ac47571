// The money of a club: team fees, rented chips, special fees, what was paid
// and what is open.

#include "../EntriesFixture.h"

#include "data/WKCfg.h"
#include "entries/fees/FeeAmounts.h"

#include <QRegularExpression>

using namespace rdesk;

namespace {

// The cases fill this struct by position, so the order of the members must match the order of the
// values in the list below. The expected number of rented chips comes last, after all the money.
struct AmountCase
{
    const char *name;
    // Units taken of the special fees 1 to 5; index 0 belongs to fee 1.
    std::array<int, 5> counts;
    // The lump sum paid by the club, which is added to what its teams paid themselves.
    double paidAsWhole;
    QList<TFeeTeam> teams;
    double teamFees, rental, special, total, paidIndividually, paid, open;
    int rentedCards;
};

// GoogleTest finds this function by its name and prints the case name in failure messages; without
// it the struct would be dumped as raw bytes.
void PrintTo(const AmountCase &c, std::ostream *os)
{
    *os << c.name;
}

class ClubFees : public ::testing::TestWithParam<AmountCase>
{
};

TEST_P(ClubFees, AmountsFollowTheFeeRules)
{
    TRlyWKCfg cfg;
    cfg.RentSIPrice = 2.5;
    const double prices[5] = {10, 5, -3, 0, 1.25};
    // EFAmount counts from 1 while the local array counts from 0, hence the shift.
    for (int i = 1; i <= 5; ++i)
        cfg.EFAmount[i] = prices[i - 1];
    const AmountCase &c = GetParam();
    const TClubFeeAmounts a = ClubFeeAmounts(cfg, c.counts, c.paidAsWhole, c.teams);
    EXPECT_DOUBLE_EQ(a.TeamFees, c.teamFees);
    EXPECT_EQ(a.RentedCards, c.rentedCards);
    EXPECT_DOUBLE_EQ(a.Rental, c.rental);
    EXPECT_DOUBLE_EQ(a.SpecialSum(), c.special);
    EXPECT_DOUBLE_EQ(a.Total, c.total);
    EXPECT_DOUBLE_EQ(a.PaidIndividually, c.paidIndividually);
    EXPECT_DOUBLE_EQ(a.Paid, c.paid);
    EXPECT_DOUBLE_EQ(a.Open, c.open);
}

// The second case in numbers: the teams owe 120 + 80 = 200, three chips cost 3 * 2.5 = 7.5, and
// the special fees are 1 * 10 + 2 * 5 + 4 * 1.25 = 25, in total 232.5. Paid are 120 by the first
// team and 50 by the club, 170 together, which leaves 62.5 open. In the last case 400 paid against
// 200 owed gives -200: an overpayment stays negative and is not cut to 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClubFees,
    ::testing::Values(
        AmountCase{"no teams, nothing taken", {0, 0, 0, 0, 0}, 0, {}, 0, 0, 0, 0, 0, 0, 0, 0},
        // A paid team's rental is not part of what it paid.
        AmountCase{"two teams, one paid itself",
                   {1, 2, 0, 0, 4},
                   50,
                   {{120, true, 2}, {80, false, 1}},
                   200, 7.5, 25, 232.5, 120, 170, 62.5, 3},
        // An empty count (-1) is no unit; a negative price is a discount.
        AmountCase{"empty count and a discount",
                   {-1, 0, 2, 0, 0},
                   0,
                   {{100, false, 0}},
                   100, 0, -6, 94, 0, 0, 94, 0},
        AmountCase{"overpaid club", {0, 0, 0, 0, 0}, 300, {{100, true, 0}, {100, false, 0}}, 200, 0, 0, 200, 100,
                   400, -200, 0}),
    [](const ::testing::TestParamInfo<AmountCase> &info) {
        // Names of parameterized tests may hold only letters, digits and underscores, and must be
        // unique. "overpaid club" becomes "overpaid_club".
        QString name = QString::fromLatin1(info.param.name);
        name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_"));
        return name.toStdString();
    });

class ClubFeeTables : public test::EntriesFixture
{
};

// Every team of the club counts, also one not competing; rented chips count
// on legs 1 to 10 only; empty money fields and counts are 0.
TEST_F(ClubFeeTables, AmountsOfAClubAreReadFromItsTeamsAndRunners)
{
    cfg->RentSIPrice = 3;
    cfg->EFAmount[1] = 10;
    addKat(1, QStringLiteral("H21"), 3);
    addClub(7, QStringLiteral("Zürich"), QStringLiteral("OLZ"));
    addClub(8, QStringLiteral("Bern"), QStringLiteral("OLB"));
    addTeam(1, 101, 1, 7);
    addTeam(2, 102, 1, 7);
    addTeam(3, 103, 1, 8);
    // Team 1 has paid its 90 itself, team 2 has an empty fee and does not compete, and team 3
    // belongs to club 8. Its 1000 would stand out in the sums if the choice by club failed.
    for (int id : {1, 2, 3}) {
        db::Table &teiln = table(QStringLiteral("Teiln"));
        ASSERT_TRUE(teiln.Locate(QStringLiteral("IdNr"), id));
        teiln.Edit();
        if (id == 1) {
            teiln.FieldByName(QStringLiteral("IstStartgeld")).SetAsCurrency(90);
            teiln.FieldByName(QStringLiteral("Bezahlt")).SetAsBoolean(true);
        } else if (id == 2) {
            teiln.FieldByName(QStringLiteral("IstStartgeld")).Clear();
            teiln.FieldByName(QStringLiteral("AKKen")).SetAsBoolean(true);
        } else {
            teiln.FieldByName(QStringLiteral("IstStartgeld")).SetAsCurrency(1000);
        }
        teiln.Post();
    }
    addRunner(11, 1, 1, QStringLiteral("Muster"));
    addRunner(12, 1, 2, QStringLiteral("Meier"));
    addRunner(13, 1, 3, QStringLiteral("Huber"));
    addRunner(14, 1, 11, QStringLiteral("Zusatz"));
    addRunner(21, 2, 1, QStringLiteral("Keller"));
    addRunner(31, 3, 1, QStringLiteral("Fremd"));
    db::Table &runners = table(QStringLiteral("TeilnSt"));
    // Runner 12 is left out, so leg 2 of team 1 has no rented chip and must not be counted.
    for (int id : {11, 13, 14, 21, 31}) {
        ASSERT_TRUE(runners.Locate(QStringLiteral("IdNr"), id));
        runners.Edit();
        runners.FieldByName(QStringLiteral("MietSIKarte")).SetAsBoolean(true);
        runners.Post();
    }
    db::Table &club = table(QStringLiteral("Club"));
    // The function is given no club number, so the cursor of this table selects the club. It must
    // stand on club 7, with the edit posted, when the amounts are read.
    ASSERT_TRUE(club.Locate(QStringLiteral("ClubNr"), 7));
    club.Edit();
    club.FieldByName(QStringLiteral("SGAnz1")).SetAsInteger(2);
    club.FieldByName(QStringLiteral("SGAnz2")).Clear();
    club.FieldByName(QStringLiteral("SG1")).Clear();
    club.Post();

    const TClubFeeAmounts a = ClubFeeAmountsOf(*cfg, club, table(QStringLiteral("Teiln")),
                                               table(QStringLiteral("TeilnSt"), QStringLiteral("StLNr")));
    EXPECT_DOUBLE_EQ(a.TeamFees, 90);
    EXPECT_EQ(a.RentedCards, 3); // legs 1 and 3 of team 1, leg 1 of team 2; not leg 11, not club 8
    EXPECT_DOUBLE_EQ(a.Rental, 9);
    EXPECT_DOUBLE_EQ(a.SpecialSum(), 20);
    // 90 team fees, 3 * 3 = 9 for chips and 2 * 10 = 20 for the first special fee make 119. Only
    // team 1 has paid, 90, so 29 stay open.
    EXPECT_DOUBLE_EQ(a.Total, 119);
    EXPECT_DOUBLE_EQ(a.PaidIndividually, 90);
    EXPECT_DOUBLE_EQ(a.Paid, 90);
    EXPECT_DOUBLE_EQ(a.Open, 29);
}

} // namespace
