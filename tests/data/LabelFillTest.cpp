/*
 * Checks which texts the fill methods of the event database object hand to a label job, and with
 * which field id and k, by recording the calls instead of printing. A test adds records to the
 * fixture's tables, runs a fill and compares the recorded calls, mostly as a whole list, so the
 * order of the fields counts too. The recording only grows, so it has to be cleared before a
 * second fill is compared.
 */
#include "InterfaceFixture.h"

#include "data/LabelJob.h"
#include "data/RptFormat.h"
#include "support/QtTestHelpers.h"

#include <gtest/gtest.h>

using namespace rdesk;

namespace {

// One recorded SetField call. The defaulted comparison lets whole vectors be compared with
// EXPECT_EQ.
struct Put
{
    QString text;
    int id;
    int k;
    bool operator==(const Put &) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Put;
// failures then show the values.
void PrintTo(const Put &p, std::ostream *os)
{
    *os << "{" << p.text.toStdString() << ", " << p.id << ", " << p.k << "}";
}

// Records what the fills put into the label.
class RecordingJob : public ILabelJob
{
public:
    std::vector<Put> puts;
    int labels = 0;
    // Empty texts are recorded as well, so the tests can tell a field set to nothing from a field
    // never set.
    void SetField(const QString &text, int fieldId, int k) override { puts.push_back({text, fieldId, k}); }
    void NextLabel() override { ++labels; }
    std::vector<int> ids() const
    {
        std::vector<int> r;
        for (const Put &p : puts)
            r.push_back(p.id);
        return r;
    }
};

class LabelFills : public ::testing::Test, public test::InterfaceFixture
{
protected:
    RecordingJob job;
};

} // namespace

TEST_F(LabelFills, Category)
{
    AddKat({{"KatNr", 4}, {"KatKurz", "D35"}, {"KatLang", "Damen 35"}, {"KatTx", "ab 35"}, {"Startgeld", 45},
            {"Startgeld2", 12.5}});
    daten->FillKatLabel(job, kat, false);
    EXPECT_EQ(job.puts, (std::vector<Put>{{"4", 9, 0}, {"D35", 15, 0}, {"Damen 35", 3, 0}, {"ab 35", 35, 0}}));
    job.puts.clear();
    daten->FillKatLabel(job, kat, true);
    // The flag appends the two fees, ids 17 and 49, after the four basic fields. Their texts are
    // compared with MoneyToRptStr below, so the test does not fix the money format.
    EXPECT_EQ(job.ids(), (std::vector<int>{9, 15, 3, 35, 17, 49}));
    EXPECT_EQ(job.puts.at(4).text, MoneyToRptStr(true, 45));
    EXPECT_EQ(job.puts.at(5).text, MoneyToRptStr(true, 12.5));
    EXPECT_EQ(job.labels, 0); // fills never end the label
}

TEST_F(LabelFills, ClubAndAddress)
{
    // Club number 0 is a real value and prints as "0", while the unset Num2 gives an empty text
    // under id 41.
    AddClub({{"ClubNr", 0}, {"Ort", "Bern"}, {"Nat", "SUI"}, {"Num1", 3}, {"Text2", "t2"}});
    daten->FillClubLabel(job, club, false);
    EXPECT_EQ(job.puts, (std::vector<Put>{{"0", 6, 0}, {"Bern", 2, 0}, {"SUI", 46, 0}}));
    job.puts.clear();
    daten->FillClubLabel(job, club, true);
    EXPECT_EQ(job.puts.size(), 7u);
    // The first three fields are those of the short form, so only the four additional ones are
    // compared.
    EXPECT_EQ((std::vector<Put>(job.puts.begin() + 3, job.puts.end())),
              (std::vector<Put>{{"3", 40, 0}, {"", 41, 0}, {"", 43, 0}, {"t2", 44, 0}}));

    AddAdress({{"Name", "Anna"}, {"Strasse", "Weg 1"}, {"Zus", "Postfach"}, {"PLZ", "3000"}, {"Ort", "Bern"},
               {"Tel", "031"}, {"Fax", "032"}, {"EMail", "a@b.ch"}});
    job.puts.clear();
    daten->FillAdressLabel(job, adress, false);
    EXPECT_EQ(job.puts, (std::vector<Put>{{"3000", 19, 0}, {"Bern", 8, 0}, {"Weg 1", 7, 0}, {"Postfach", 20, 0},
                                          {"031", 32, 0}, {"032", 33, 0}, {"a@b.ch", 34, 0}}));
    job.puts.clear();
    daten->FillAdressLabel(job, adress, true);
    // With the flag set, the name comes last, after the address fields.
    EXPECT_EQ(job.puts.back(), (Put{"Anna", 1, 0}));
}

TEST_F(LabelFills, CourseUsesTheCallersK)
{
    AddBahn({{"BahnNr", 3}, {"Bez", "Lang"}});
    daten->FillBahnLabel(job, bahnen, 2);
    EXPECT_EQ(job.puts, (std::vector<Put>{{"3", 10, 2}, {"Lang", 27, 2}}));
}

TEST_F(LabelFills, Team)
{
    AddClub({{"ClubNr", 5}, {"Abk", "OLG"}, {"Ort", "Bern"}, {"Nat", "SUI"}});
    // Zero is treated by field: start number 0 prints as empty, but Num3 = 0 prints as "0". The
    // unset Num2 is empty.
    AddTeam({{"IdNr", 1}, {"StartNr", 0}, {"StBez", "1"}, {"ClubNr", 5}, {"Num1", 8}, {"Num3", 0},
             {"Text3", "drei"}});
    Go(teiln, "IdNr", 1);
    daten->FillTeilnLabel(job, teiln, club);
    EXPECT_EQ(job.puts, (std::vector<Put>{{"", 5, 0}, {"5", 6, 0}, {"OLG Bern 1", 2, 0}, {"SUI", 46, 0},
                                          {"8", 40, 0}, {"", 41, 0}, {"0", 42, 0}, {"", 43, 0}, {"", 44, 0},
                                          {"drei", 45, 0}}));
}

TEST_F(LabelFills, TeamWithoutItsClubHasNoNationality)
{
    AddClub({{"ClubNr", 5}, {"Abk", "OLG"}, {"Ort", "Bern"}, {"Nat", "SUI"}});
    AddTeam({{"IdNr", 1}, {"StBez", "Reserve"}, {"ClubNr", -1}});
    AddTeam({{"IdNr", 2}, {"StBez", "2"}, {"ClubNr", 99}});
    struct Case { int team; QString name; };
    for (const Case &c : {Case{1, "Reserve"}, Case{2, "??? 2"}}) {
        // If the fill used the current club record without matching it to the team, SUI would show
        // up for both teams.
        Go(club, "ClubNr", 5); // the club table stands on another club
        Go(teiln, "IdNr", c.team);
        job.puts.clear();
        daten->FillTeilnLabel(job, teiln, club);
        // Stops here when fields are missing, because at() would throw on a shorter list.
        ASSERT_GE(job.puts.size(), 4u);
        EXPECT_EQ(job.puts.at(2), (Put{c.name, 2, 0}));
        EXPECT_EQ(job.puts.at(3), (Put{"", 46, 0})) << "team " << c.team;
    }
}

TEST_F(LabelFills, RunnerByLegAndLayout)
{
    AddRunner({{"StIdNr", 1}, {"LNr", 3}, {"Name", "Muster"}, {"Vorname", "Anna"}, {"Jgg", 5}, {"Var", "AB"},
               {"DBIdNr", "X7"}, {"SIKartenNr", 0}});
    Go(teilnSt, "LNr", 3);
    daten->FillTeilnStLabel(job, teilnSt, 2, false);
    // The year 5 is padded to "05", and card number 0 gives an empty text.
    EXPECT_EQ(job.puts, (std::vector<Put>{{"3", 30, 0}, {"Muster, Anna", 1, 0}, {"Muster", 131, 0},
                                          {"Anna", 130, 0}, {"05", 48, 0}, {"AB", 31, 0}, {"X7", 47, 0},
                                          {"", 25, 0}}));
    job.puts.clear();
    daten->FillTeilnStLabel(job, teilnSt, 0, true);
    ASSERT_EQ(job.puts.size(), 8u);
    // With these arguments the first name leads without a comma, and k is the runner's leg, 3, on
    // every field instead of 0.
    EXPECT_EQ(job.puts.at(1), (Put{"Anna Muster", 1, 3}));
    for (const Put &p : job.puts)
        EXPECT_EQ(p.k, 3);
}

TEST_F(LabelFills, RunnerOutsideTheLegsAddsNothing)
{
    // The last value is null, for a runner whose leg was never entered.
    for (const QVariant &leg : {QVariant(0), QVariant(11), QVariant(-1), QVariant()}) {
        teilnSt.Append();
        // Defaults go in before the leg is set, so that they cannot replace the value under test.
        daten->SetTeilnStDefaults(teilnSt);
        teilnSt.FieldByName("IdNr").SetAsInteger(100);
        teilnSt.FieldByName("LNr").SetValue(leg);
        daten->FillTeilnStLabel(job, teilnSt, 0, true);
        // The record is dropped without being posted, so the fill sees it only while it is being
        // edited and the next round starts clean.
        teilnSt.Cancel();
    }
    EXPECT_TRUE(job.puts.empty());
}
