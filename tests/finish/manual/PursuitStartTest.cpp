// A restart leg's start is the pursuit start the restart computation wrote:
// no finish writer changes over into it. One table over the writers of leg
// 2's finish in a category whose leg 3 restarts: the card arrival, cards
// from station memories and from the chip log, "Zielzeiten eingeben" and
// the finish punch order.

#include "ManualFixture.h"

#include "finish/cards/BatchCardEntry.h"
#include "finish/manual/ZielSIListe.h"

#include "devices/cards/SIKartenTXT.h"
#include "platform/db/MemTable.h"

#include <QTemporaryDir>

namespace rdesk::test {
namespace {

// Set apart from the 70 minute finish the writers give leg 2, so a start carried over from that
// finish would show: Start3 would then no longer equal this value.
constexpr WKZeit Pursuit = 100 * Minute;

class PursuitStartTest : public ManualFixture, public ::testing::WithParamInterface<const char *>
{
protected:
    // Sets category 1 to restart at leg 3 and gives the team its pursuit start before a writer
    // runs. The checks here are EXPECT because gtest's ASSERT macros return from the function and
    // can't be used in a constructor.
    PursuitStartTest()
    {
        addTeam(1, {1001, 1002, 1003});
        start();
        kat.Refresh();
        EXPECT_TRUE(kat.Locate(QStringLiteral("KatNr"), 1));
        kat.Edit();
        kat.FieldByName(QStringLiteral("RestartStr")).SetAsInteger(3);
        kat.Post();
        setTeam(1, {{QStringLiteral("Start3"), Pursuit}});
        openTables();
    }
    // Takes the settings of the fixture's arrival object, so the station and chip log entries run
    // under the same settings as the card arrival.
    std::unique_ptr<TBatchCardEntry> entry()
    {
        return std::make_unique<TBatchCardEntry>(TArrivalTables{teiln, teilnSt, kat, siTeiln, posReserv, bahnTeil},
                                                 arrival->Settings());
    }
    // Gives leg 2 of team 1 the finish 70 minutes by the named way. A name that matches no branch
    // writes nothing, and the Ziel2 check in the test then catches it. A failed ASSERT leaves just
    // this method; the test body still goes on.
    void write(const QString &writer)
    {
        // Chip 1002 is the second in the constructor's addTeam call, so the card belongs to leg 2.
        const TWaitingCard card = siCard(1002, {41, 42, 43}, 70);
        if (writer == QLatin1String("arrival")) {
            read(card);
        } else if (writer == QLatin1String("station")) {
            EXPECT_EQ(entry()->EnterStationCardsSI({card.SI.get()}).Entered, 1);
        } else if (writer == QLatin1String("chiplog")) {
            // The folder is deleted when this branch ends, so the log has to be written and
            // entered within it.
            QTemporaryDir dir;
            const QString file = dir.filePath(QStringLiteral("log.sid"));
            TTxtSITeilnSatz rec(-1, 1, 0, ZeroTime, false);
            ASSERT_TRUE(rec.FillFromControlCard(*card.SI));
            rec.CardStartNo = 1;
            rec.LogByte = 2;
            rec.EventMark = ChipLogEventMark(UrWKCfg->EventId); // as the event's desk logs it
            ASSERT_TRUE(AppendChipLog(file, rec));
            EXPECT_EQ(entry()->EnterLogFile(file).Entered, 1);
        } else if (writer == QLatin1String("manual")) {
            // The check comes first because the write takes its result `r`; the callback answers
            // true whenever it is asked.
            TZielEingabeInput in;
            in.StartNr = QStringLiteral("1");
            in.Leg = QStringLiteral("2");
            in.Time = 70 * Minute;
            TZielEingabeResult r = CheckZielEingabe(tables(), in, [] { return true; });
            ASSERT_TRUE(r.Ok) << r.Message.toStdString();
            WriteZielEingabe(tables(), in, r);
        } else if (writer == QLatin1String("punchorder")) {
            // After Post the list still stands on its single row, the one PostZielSIRow is to
            // write.
            db::MemTable list;
            DefineZielSIList(list);
            list.Open();
            list.Append();
            list.FieldByName(QStringLiteral("IdNr")).SetAsInteger(1);
            list.FieldByName(QStringLiteral("LNr")).SetAsInteger(2);
            list.FieldByName(QStringLiteral("Ziel")).SetAsInteger(70 * Minute);
            list.Post();
            EXPECT_TRUE(PostZielSIRow(list, TZielSITables{teiln, teilnSt, siTeiln, kat, club}));
        }
    }
};

// Ziel2 is checked as well, since a writer that did nothing would also leave Start3 untouched.
TEST_P(PursuitStartTest, TheFinishOfTheLegBeforeARestartLegLeavesItsPursuitStart)
{
    write(QLatin1String(GetParam()));
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel2")), 70 * Minute);
    EXPECT_EQ(teamInt(1, QStringLiteral("Start3")), Pursuit);
}

// The strings must match the comparisons in write(). They also become the test name suffixes,
// where gtest accepts just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Writers, PursuitStartTest,
                         ::testing::Values("arrival", "station", "chiplog", "manual", "punchorder"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

} // namespace
} // namespace rdesk::test
