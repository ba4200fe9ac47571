// The outputs of the entry fee window on one event with three clubs: the
// rows of the fee overview and of both kinds of invoice (in the shipped
// layouts), the fee interface lines and the receipts.

#include "FeeEventFixture.h"

#include "data/LabelJob.h"
#include "data/WKZeit.h"
#include "entries/fees/FeeReports.h"
#include "report/RptGrids.h"

#include <gtest/gtest.h>

using namespace rdesk;
using test::rowsOf;
using test::shippedLayout;

namespace {

// Runs the report builders straight on the fixture's tables, without a window. A test collects the
// grid as a list of coded strings through rowsOf and compares the whole list, so a missing, extra
// or reordered row fails as well as a wrong amount.
class FeeReports : public test::FeeEventFixture
{
protected:
    // The table order has to match the members of TFeeTables, because this is positional
    // initialisation.
    TFeeTables tables()
    {
        return TFeeTables{club, teiln, teilnSt, kat, adress};
    }
    // The report rows of `report` in its shipped layout.
    QStringList rows(int report)
    {
        // A fresh grid for each call, so no rows of an earlier report can leak into the
        // comparison.
        TReportGrid grid;
        EXPECT_TRUE(grid.LoadLayout(shippedLayout(report)));
        TFeeReportRows r(grid, tables(), *cfg);
        r.Times = times;
        // The callback stores each summary as "id:count:sum", so club 7 gives "7:2:170". It
        // captures the fixture and must only run while the test is alive, which holds because r is
        // local to this call.
        r.OnSummary = [this](int id, int count, double sum) { summaries << QStringLiteral("%1:%2:%3").arg(id).arg(count).arg(sum); };
        // The ids mean different things: the overview and the club invoices take club numbers 7 to
        // 9, the team invoices take team ids 1 to 3.
        if (report == frOverview)
            r.BuildOverview({7, 8, 9});
        else if (report == frTeamInvoices)
            r.BuildTeamInvoices({1, 2, 3});
        else
            r.BuildClubInvoices({7, 8, 9});
        return rowsOf(grid);
    }
    // Filled by rows() and not cleared there. A test that called rows() twice would see the
    // entries of both reports, whereas gtest gives every test a new fixture object.
    QStringList summaries;
};

TEST_F(FeeReports, TheOverviewListsEachClubAndTheTotals)
{
    // Club 7 shows how a row adds up: 2 chips at 5,00, 3 x Essen at 12,50 and 1 x Parken at -2,00
    // make 45,50. With 170,00 of team fees that is 215,50, and after 140,00 paid 75,50 stay open.
    // A special fee count of zero is left blank in a club row, but the totals row prints it as 0.
    const QStringList expected{
        "B",
        "1 7|OLZ Zürich|2||3|||1|45,50 €|170,00 €|215,50 €|140,00 €|75,50 €",
        "1 8|OLB Bern|||||||0,00 €|0,00 €|0,00 €|0,00 €|0,00 €",
        "1 9|OLV Thun|1|2|||||25,00 €|70,00 €|95,00 €|0,00 €|95,00 €",
        "K4",
        "B",
        "1 ||3|2|3|0|0|1",
        "B",
        // the open amount of "Gesamt" is the sum of the clubs' open amounts
        "1 |Gesamt|15,00 €|20,00 €|37,50 €|0,00 €|0,00 €|-2,00 €|70,50 €|240,00 €|310,50 €|140,00 €|170,50 €",
        "B",
    };
    EXPECT_EQ(rows(frOverview), expected);
    EXPECT_EQ(summaries, QStringList({"7:2:170", "8:0:0", "9:1:70"}));
}

// Checks the two head lines alone. PrepareOverviewHeads needs just the grid and the configuration,
// so no club is read and no row is built.
TEST_F(FeeReports, TheOverviewHeadsNameTheFeesWithTheirPrices)
{
    TReportGrid grid;
    ASSERT_TRUE(grid.LoadLayout(shippedLayout(frOverview)));
    TFeeReportRows::PrepareOverviewHeads(grid, *cfg);
    ASSERT_EQ(grid.Line(2).Count(), grid.Line(1).Count());
    EXPECT_TRUE(grid.Line(2).Used);
    const int fee2 = grid.Line(1).IndexOf(ffSpecial, 2);
    EXPECT_EQ(grid.Line(1).Caption(fee2), QStringLiteral("Essen"));
    // The price and the euro sign are joined by a no-break space. It looks like an ordinary space
    // in an editor, hence the escape.
    EXPECT_EQ(grid.Line(2).Caption(fee2), QStringLiteral("à 12,50\u00a0€"));
    EXPECT_EQ(grid.Line(2).Caption(grid.Line(2).IndexOf(ffRented, 1)), QStringLiteral("à 5,00\u00a0€"));
    // A column that is no fee, such as the club, keeps an empty second head.
    EXPECT_EQ(grid.Line(2).Caption(grid.Line(2).IndexOf(ffClub, 0)), QString());
}

// Here the paid sum includes the rental: team 1 counts with 90,00 + 10,00 = 100,00, so 255,00 -
// 100,00 = 155,00 stay open. The club invoices below count only the 90,00 of the same team.
TEST_F(FeeReports, TeamInvoicesCountTheRentalOfATeamThatPaidAsPaid)
{
    // Built with the fixture's own time format, so the expected rows follow that format instead of
    // a fixed text.
    const QString start = FormatWKZeit(36000, times.Format);
    const QStringList expected{
        "1 101|OLZ Zürich|H21|" + start + "|90,00 €|10,00 €|X",
        "1 102|OLZ Zürich|H21|" + start + "|80,00 €",
        "1 103|OLV Thun|H21|" + start + "|70,00 €|5,00 €",
        "B",
        "K5",
        "1 |Startgeld|||240,00 €",
        "1 |3 x Leihgebühr für Chips|||15,00 €",
        "1 |Summe|||255,00 €",
        // team 1 paid its fee and its two chips
        "1 |Bezahlt|||100,00 €",
        "1 |Offener Betrag|||155,00 €",
        "B",
    };
    EXPECT_EQ(rows(frTeamInvoices), expected);
    // A team invoice reports no count and no sum; the callback gets -1 and 0 with the team id.
    EXPECT_EQ(summaries, QStringList({"1:-1:0", "2:-1:0", "3:-1:0"}));
}

// The second K row of a club equals the number of sum lines that follow: 7 for club 7, 4 for club
// 8, 6 for club 9. Fees a club does not take are left out of its section, so the number varies,
// while the closing summary lists all five special fees. The running number of the teams starts
// again at 1 in each section.
TEST_F(FeeReports, ClubInvoicesHaveOneSectionPerClubAndASummary)
{
    // Selects the start number index before the rows are built; the expected section of club 7 has
    // 101 before 102.
    teiln.SetIndexName(QStringLiteral("StartNr"));
    const QStringList expected{
        "K4",
        "T 7|OLZ Zürich",
        "B",
        "1 1|101|OLZ Zürich|H21|90,00 €|10,00 €|X",
        "1 2|102|OLZ Zürich|H21|80,00 €",
        "B",
        "K7",
        "1 ||Startgeld||170,00 €",
        "1 ||2 x Leihgebühr für Chips||10,00 €",
        "1 ||3 x Essen||37,50 €",
        "1 ||1 x Parken||-2,00 €",
        "1 ||Summe||215,50 €",
        // only the team fee of the team that paid itself
        "1 ||Bezahlt||140,00 €",
        "1 ||Offener Betrag||75,50 €",
        "B", "B", "B",
        // a club without teams and fees still gets its invoice
        "K2",
        "T 8|OLB Bern",
        "B",
        "B",
        "K4",
        "1 ||Startgeld||0,00 €",
        "1 ||Summe||0,00 €",
        "1 ||Bezahlt||0,00 €",
        "1 ||Offener Betrag||0,00 €",
        "B", "B", "B",
        "K3",
        "T 9|OLV Thun",
        "B",
        "1 1|103|OLV Thun|H21|70,00 €|5,00 €",
        "B",
        "K6",
        "1 ||Startgeld||70,00 €",
        "1 ||1 x Leihgebühr für Chips||5,00 €",
        "1 ||2 x Zelt||20,00 €",
        "1 ||Summe||95,00 €",
        "1 ||Bezahlt||0,00 €",
        "1 ||Offener Betrag||95,00 €",
        "B", "B", "B",
        "T ",
        "P",
        "2 |Zusammenfassung",
        "B",
        "2 |Startgeld|240,00 €",
        "2 |Leihgebühr für Chips|15,00 €",
        "2 1|Zelt|20,00 €",
        "2 2|Essen|37,50 €",
        // a fee nobody takes has its summary row
        "2 3|Karte|0,00 €",
        "2 4|Dusche|0,00 €",
        "2 5|Parken|-2,00 €",
        "B",
        "2 |Summe|310,50 €",
        "2 |Bezahlt|140,00 €",
        "2 |Offener Betrag|170,50 €",
        "B",
    };
    // The summary must agree with the sections above it: 215,50 + 0,00 + 95,00 = 310,50 in total
    // and 75,50 + 0,00 + 95,00 = 170,50 open.
    EXPECT_EQ(rows(frClubInvoices), expected);
    EXPECT_EQ(summaries, QStringList({"7:2:170", "8:0:0", "9:1:70"}));
}

// The first K row of a section is two more than its teams: K2 without a team, K3 with one, K4 with
// two. Six teams would give 8, but the value stops at 7, so a club with many teams can still be
// split between pages.
TEST_F(FeeReports, ASectionKeepsSevenRowsTogetherBeyondFiveTeams)
{
    // Club 8 has no team in the fixture, so these six, with ids 20 to 25 and start numbers 200 to
    // 205, are all it has.
    for (int i = 0; i < 6; ++i)
        addTeam(20 + i, 200 + i, 1, 8);
    TReportGrid grid;
    ASSERT_TRUE(grid.LoadLayout(shippedLayout(frClubInvoices)));
    TFeeReportRows r(grid, tables(), *cfg);
    r.BuildClubInvoices({8});
    EXPECT_EQ(rowsOf(grid).first(), QStringLiteral("K7"));
}

// ---- Interface lines -------------------------------------------------------------------------

TEST_F(FeeReports, InterfaceLinesOfClubsAndTeams)
{
    // The default options produce the semicolon format; only ssd needs its format set.
    TInterfaceOptions csv;
    TInterfaceOptions ssd;
    ssd.Format = ifSSD;
    // Built once and used for both teams below. The team line follows the current record of teiln,
    // so each Locate and Edit on that table shows through t.
    TFeeTables t = tables();

    // The club line is made from the current record, so the table must stand on club 7 before the
    // calls.
    ASSERT_TRUE(club.Locate(QStringLiteral("ClubNr"), 7));
    struct Case
    {
        // Points to the local options above, which outlive both case arrays.
        const TInterfaceOptions *options;
        QString line;
    };
    const Case clubCases[] = {
        {&csv, R"(7;"OLZ";"Zürich";"";"170,00";"140,00";2;"10,00";0;"0,00";3;"37,50";0;"0,00";0;"0,00";1;"-2,00";)"},
        {&ssd, "    7OLZ       Zürich                           "
               "      170,00      140,00    2       10,00    0        0,00    3       37,50"
               "    0        0,00    0        0,00    1       -2,00"},
    };
    // The sum 170 and the 90 paid by the teams are passed in. The paid field shows 140,00 because
    // the club's own payment of 50,00 is added to the 90.
    for (const Case &c : clubCases)
        EXPECT_EQ(FeeClubInterfaceLine(*c.options, *cfg, club, true, 170, 2, 90), c.line);
    EXPECT_EQ(FeeClubInterfaceLine(csv, *cfg, club, false, 170, 2, 90), QStringLiteral("???"));

    // a team without start number starts with an empty field; an unpaid
    // team shows "0"
    ASSERT_TRUE(teiln.Locate(QStringLiteral("IdNr"), 2));
    teiln.Edit();
    // Start number 0 stands for "none": the semicolon line starts with an empty field and the
    // fixed width line with five blanks, so the later columns keep their positions.
    teiln.FieldByName(QStringLiteral("StartNr")).SetAsInteger(0);
    teiln.Post();
    const Case teamCases[] = {
        {&csv, R"(;"OLZ Zürich";"Kategorie H21";"80,00";"0,00";"0";)"},
        // start number 5, team 52, category 20, fee 12, rental 12, paid mark 1
        {&ssd, "     "
               "OLZ Zürich                                          "
               "Kategorie H21       "
               "       80,00"
               "        0,00"
               "0"},
    };
    for (const Case &c : teamCases)
        EXPECT_EQ(FeeTeamInterfaceLine(*c.options, *cfg, t, true), c.line);
    ASSERT_TRUE(teiln.Locate(QStringLiteral("IdNr"), 1));
    // The counterpart to the unpaid team: a paid one has "X" in the last field.
    EXPECT_EQ(FeeTeamInterfaceLine(csv, *cfg, t, true), R"(101;"OLZ Zürich";"Kategorie H21";"90,00";"10,00";"X";)");

    EXPECT_EQ(FeeInterfaceHeader(csv, *cfg, frOverview),
              QStringLiteral("Club-Nr.;Abk;Ort;Nat;Startgeld;Bezahlt;Anz;Leihgebühr für Chips;"
                             "Anz;Zelt;Anz;Essen;Anz;Karte;Anz;Dusche;Anz;Parken"));
    // The heads stay separated by semicolons even with the fixed width option; only the data lines
    // are padded.
    EXPECT_EQ(FeeInterfaceHeader(ssd, *cfg, frTeamInvoices),
              QStringLiteral("Stnr;Staffel;Lang;Startgeld;Leihgebühr;Bezahlt"));
    // Blank receipts have no interface lines, so their head is the placeholder too.
    EXPECT_EQ(FeeInterfaceHeader(csv, *cfg, frBlankReceipts), QStringLiteral("???"));
}

// ---- Receipts --------------------------------------------------------------------------------

TEST_F(FeeReports, AClubReceiptCarriesTheWholeBill)
{
    // Records each label as strings of the form "field:occurrence=text" instead of printing it.
    // Occurrence 0 is used for single fields, 1 and up for repeated ones.
    test::RecordingLabelJob job;
    TFeeReceipts receipts(job, tables(), *cfg, *daten);
    receipts.EventName = QStringLiteral("Stadtstaffel");
    // One label per club, in the order of the list. Club 8 is included for its missing teams and
    // fees.
    receipts.ClubReceipts({7, 8});
    ASSERT_EQ(job.labels.size(), 2);
    // Compared as a whole, so the order of the fields counts. Unlike the invoice, the receipt also
    // lists fees with 0,00. The amounts of field 13 sum to 45,50, and with 170,00 in field 17 they
    // give the 215,50 of field 18; less the 140,00 paid, 75,50 remain.
    const QStringList expected{
        "6:0=7", "2:0=OLZ Zürich", "46:0=", "40:0=", "41:0=", "43:0=", "44:0=",
        // the club's first address
        "19:0=8000", "8:0=Zürich", "7:0=Seestrasse 1", "20:0=", "32:0=", "33:0=", "34:0=kasse@olz.ch",
        "1:0=Anna Kassier",
        "12:0=Stadtstaffel",
        "14:1=Leihgebühr für Chips", "13:1=10,00 €",
        "14:2=Zelt", "13:2=0,00 €", "14:3=Essen", "13:3=37,50 €", "14:4=Karte", "13:4=0,00 €",
        "14:5=Dusche", "13:5=0,00 €", "14:6=Parken", "13:6=-2,00 €",
        "18:0=215,50 €", "17:0=170,00 €",
        // the lump sum and the team that paid itself together
        "63:0=140,00 €", "73:0=75,50 €",
    };
    EXPECT_EQ(job.labels[0], expected);
    // without fees and teams: zero amounts, the fee names still there
    EXPECT_TRUE(job.labels[1].contains("14:3=Essen"));
    EXPECT_TRUE(job.labels[1].contains("13:3=0,00 €"));
    EXPECT_TRUE(job.labels[1].contains("73:0=0,00 €"));
}

TEST_F(FeeReports, ATeamReceiptShowsItsRunnersInTheirLegs)
{
    // The runner names expected below depend on this name layout, so it is set before any receipt
    // is made.
    app->NameLayout = 0;
    test::RecordingLabelJob job;
    TFeeReceipts receipts(job, tables(), *cfg, *daten);
    receipts.EventName = QStringLiteral("Stadtstaffel");
    receipts.Times = times;
    receipts.ResultFormat = times.Format;
    // Team ids, not club numbers. Team 1 has a gap in its legs, team 3 a rented chip beyond the
    // legs that count.
    receipts.TeamReceipts({1, 3});
    ASSERT_EQ(job.labels.size(), 2);
    const QStringList &first = job.labels[0];
    EXPECT_TRUE(first.contains("5:0=101"));
    EXPECT_TRUE(first.contains("2:0=OLZ Zürich"));
    EXPECT_TRUE(first.contains("15:0=H21"));
    EXPECT_TRUE(first.contains("4:0=" + FormatWKZeit(36000, times.Format)));
    EXPECT_TRUE(first.contains("28:0="));
    // leg 3 goes into the third occurrence; leg 2 has no runner row
    EXPECT_TRUE(first.contains("30:3=3"));
    EXPECT_TRUE(first.contains("131:3=Meier"));
    EXPECT_TRUE(first.contains("30:1=1"));
    EXPECT_FALSE(first.contains("30:2=2"));
    // The last four fields show that event, rental and fee are written after the runners. The
    // 10,00 are two rented chips at 5,00.
    const QStringList tail = first.mid(first.size() - 4);
    EXPECT_EQ(tail, QStringList({"12:0=Stadtstaffel", "14:0=Leihgebühr für Chips", "13:0=10,00 €", "17:0=90,00 €"}));
    // a rented chip of leg 11 is not counted
    EXPECT_TRUE(job.labels[1].contains("13:0=5,00 €"));
}

// A team whose category number has no record must not lose its receipt: the fields drawn from the
// category are left out altogether, not written empty, and the rest is filled as usual.
TEST_F(FeeReports, ATeamReceiptWithoutItsCategoryStillHasFeeAndRunners)
{
    ASSERT_TRUE(teiln.Locate(QStringLiteral("IdNr"), 1));
    teiln.Edit();
    teiln.FieldByName(QStringLiteral("KatNr")).SetAsInteger(77);
    teiln.Post();
    test::RecordingLabelJob job;
    TFeeReceipts receipts(job, tables(), *cfg, *daten);
    receipts.TeamReceipts({1});
    ASSERT_EQ(job.labels.size(), 1);
    // The colon belongs to the prefix: "4:" matches field 4 but not field 44.
    for (const char *absent : {"15:", "4:", "28:", "9:"})
        for (const QString &field : job.labels[0])
            EXPECT_FALSE(field.startsWith(QLatin1String(absent))) << field.toStdString();
    EXPECT_TRUE(job.labels[0].contains("17:0=90,00 €"));
    EXPECT_TRUE(job.labels[0].contains("13:0=10,00 €"));
    EXPECT_TRUE(job.labels[0].contains("131:1=Huber"));
}

TEST_F(FeeReports, BlankReceiptsHaveDottedPlaceholders)
{
    test::RecordingLabelJob job;
    TFeeReceipts receipts(job, tables(), *cfg, *daten);
    receipts.EventName = QStringLiteral("Stadtstaffel");
    // Zero is a valid number and yields no label. The same job is used again below, so the count
    // of 2 comes from the second call alone.
    receipts.BlankReceipts(0);
    EXPECT_TRUE(job.labels.isEmpty());
    receipts.BlankReceipts(2);
    ASSERT_EQ(job.labels.size(), 2);
    // Each unit is a dot and a blank, so dots(5) is ten characters long and ends with a blank.
    const auto dots = [](int n) { return QStringLiteral(". ").repeated(n); };
    const QStringList expected{
        "12:0=Stadtstaffel", "82:0=" + dots(24), "2:0=" + dots(40), "3:0=" + dots(20), "15:0=" + dots(6),
        "5:0=" + dots(6),    "6:0=" + dots(5),   "9:0=" + dots(5),  "17:0=" + dots(12), "13:0=" + dots(12),
        "18:0=" + dots(12),  "14:1=Leihgebühr für Chips", "14:2=Zelt", "14:3=Essen", "14:4=Karte",
        "14:5=Dusche",       "14:6=Parken",
    };
    // Compares the second copy, which shows that every field is filled again for each label. The
    // fee names are printed, but there are no single amounts beside them, only the dotted totals.
    EXPECT_EQ(job.labels[1], expected);
}

} // namespace
