// The punch-order list's rules without its window: the card's finish punch
// as running time, and what a typed time of a row writes into its team.

#include "ManualFixture.h"

#include "finish/manual/ZielSIListe.h"
#include "finish/readout/FinishRule.h"

#include "platform/db/MemTable.h"

namespace rdesk::test {
namespace {

// Runs ZielSIFinishPunch over a table of clock times; the punch streamed after the check names the
// row that failed.
TEST(ZielSIFinishPunchTest, PunchesCountFromTheZeroTime)
{
    // Times count in tenths of a second, 36000 an hour and 600 a minute, so the zero time is
    // 10:00. A punch at 9:55 gives -3000 and is raised by 432000 to 429000.
    constexpr WKZeit Zt = 10 * 36000;
    const struct
    {
        WKZeit punch, expected;
    } cases[] = {
        {10 * 36000 + 40 * 600, 40 * 600},           // 10:40
        {Zt, 0},                                     // at the zero time
        {9 * 36000 + 55 * 600, 12 * 36000 - 5 * 600}, // 9:55: twelve hours later, sorts late
        {NoTime, NoTime},                            // no finish punch
        {MassStartMarker, MassStartMarker},          // markers stay
    };
    for (const auto &c : cases)
        EXPECT_EQ(ZielSIFinishPunch(c.punch, Zt), c.expected) << c.punch;
}

class ZielSIListeTest : public ManualFixture
{
protected:
    // The list's fields must be defined before it is opened, because post() looks them up by name.
    ZielSIListeTest()
    {
        addLegTeam(1, 4, 4);
        DefineZielSIList(list);
        list.Open();
        openTables();
    }
    ~ZielSIListeTest() override { list.Close(); }

    // Empties the list first, so the appended row is its only and current one when PostZielSIRow
    // takes it. The row always belongs to team 1; the result tells whether the team was written.
    bool post(int leg, WKZeit typed)
    {
        list.EmptyTable();
        list.Append();
        list.FieldByName(QStringLiteral("IdNr")).SetAsInteger(1);
        list.FieldByName(QStringLiteral("LNr")).SetAsInteger(leg);
        list.FieldByName(QStringLiteral("Ziel")).SetAsInteger(typed);
        list.Post();
        return PostZielSIRow(list, TZielSITables{teiln, teilnSt, siTeiln, kat, club});
    }
    db::MemTable list;
};

TEST_F(ZielSIListeTest, TypedTimeWritesFinishAndChangeover)
{
    const QString z2 = QStringLiteral("Ziel2"), s3 = QStringLiteral("Start3");
    const struct
    {
        const char *name;
        int leg;
        // Fields set on top of the common reset; `after` names just the fields a case checks.
        std::map<QString, int> before;
        WKZeit typed;
        std::map<QString, int> after;
    } cases[] = {
        {"time on leg 2: changeover", 2, {}, 55 * Minute, {{z2, 55 * Minute}, {s3, 55 * Minute}}},
        {"cleared time: no time in finish and next start", 2, {{z2, 50 * Minute}, {s3, 50 * Minute}}, NoTime,
         {{z2, NoTime}, {s3, NoTime}}},
        {"mass start marker stays", 2, {{s3, MassStartMarker}}, 55 * Minute, {{z2, 55 * Minute}, {s3, MassStartMarker}}},
        {"last leg writes only its finish", 4, {}, 80 * Minute,
         {{QStringLiteral("Ziel4"), 80 * Minute}, {QStringLiteral("Start5"), NoTime}}},
        {"status is never written", 2, {{QStringLiteral("NcKen2"), 2}}, 55 * Minute, {{QStringLiteral("NcKen2"), 2}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share team 1, so every field they touch is reset first. Otherwise a value such
        // as the marker in Start3 would carry over into the next case.
        setTeam(1, {{z2, NoTime}, {s3, NoTime}, {QStringLiteral("Ziel4"), NoTime}, {QStringLiteral("Start5"), NoTime},
                    {QStringLiteral("NcKen2"), 0}});
        setTeam(1, c.before);
        EXPECT_TRUE(post(c.leg, c.typed));
        for (const auto &[field, v] : c.after)
            EXPECT_EQ(teamInt(1, field), v) << field.toStdString();
    }
    // A team gone since the list was built: nothing written, no error.
    list.EmptyTable();
    list.Append();
    // The fixture creates only team 1, so 99 stands for a deleted team, and false is the expected
    // result instead of an exception.
    list.FieldByName(QStringLiteral("IdNr")).SetAsInteger(99);
    list.FieldByName(QStringLiteral("LNr")).SetAsInteger(1);
    list.Post();
    EXPECT_FALSE(PostZielSIRow(list, TZielSITables{teiln, teilnSt, siTeiln, kat, club}));
}

} // namespace
} // namespace rdesk::test
