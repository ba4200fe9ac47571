// An SI-card 5 counts on a 12-hour clock. Leg 1's finish typed an hour late
// (21:20 instead of 20:20, zero time 9:00): leg 2's card with its finish
// punch 8:58 is placed at 08:58 the next morning, a leg of 11:38, and the
// read says so. When the start of leg 2 changes (leg 1 put right, a mass
// start, a pursuit start), the finish the card gave is placed again against
// it, with the changeover, and leg 3's card after it in turn; a finish the
// desk typed over the card's stays.

#include "ManualFixture.h"

#include "finish/manual/ZielSIListe.h"
#include "finish/readout/CardProtocol.h"
#include "platform/db/MemTable.h"
#include "report/RptGrids.h"
#include "startlists/massstart/StlNotstart.h"
#include "startlists/restart/RestartCalc.h"
#include "startlists/settings/RlyStlOrganisation.h"

#include <QPointer>

namespace rdesk::test {
namespace {

// Event times (after the zero time 9:00) of the clock times of the race.
constexpr WKZeit Wrong1 = 12 * Hour + 20 * Minute;   // 21:20, typed by mistake
constexpr WKZeit Right1 = 11 * Hour + 20 * Minute;   // 20:20
constexpr WKZeit Finish2 = 11 * Hour + 58 * Minute;  // 20:58, the punch 8:58
constexpr WKZeit Finish3 = 12 * Hour + 40 * Minute;  // 21:40, the punch 9:40
constexpr WKZeit HalfDayTime = 12 * Hour;

const QString Si5Warning = QStringLiteral(
    "+++ SI-Karte 5 (12-Stunden-Uhr): Laufzeit von 11 Stunden oder mehr. Bitte die Startzeit dieser Strecke "
    "sofort ueberpruefen!");

class Si5RejudgeTest : public ManualFixture
{
protected:
    Si5RejudgeTest()
    {
        for (int id : {5, 30, 1, 4, 21, 16}) {
            TRptLabel label;
            label.FieldId = id;
            grid.Line(1).Add(QString::number(id), label);
        }
        addTeam(1, {1001, 1002, 1003});
        // The card records count from the event's zero time, as the windows do.
        UrWKCfg->ZT = ZeroTime;
        start();
        openTables();
    }

    static TWaitingCard si5Card(int chip, int leg, WKZeit finish) { return legCard(CardClock::Si5, chip, leg, finish); }
    static TWaitingCard card24(int chip, int leg, WKZeit finish) { return legCard(CardClock::Day24, chip, leg, finish); }

    // A finish typed at the desk for leg `leg` of team 1.
    TZielEingabeResult typeFinish(int leg, WKZeit time)
    {
        for (db::Table *t : {&teiln, &teilnSt, &kat})
            t->Refresh();
        TZielEingabeInput in{QStringLiteral("1"), QString::number(leg), time, 0};
        TZielEingabeResult r = CheckZielEingabe(tables(), in, [] { return true; });
        EXPECT_TRUE(r.Ok) << r.Message.toStdString();
        if (r.Ok)
            WriteZielEingabe(tables(), in, r);
        return r;
    }

    // Reads the card and gives the warnings of its protocol (its settings
    // `options`).
    QStringList readWithProtocol(const TWaitingCard &card, const TCardOptions &options = {})
    {
        const TCardProtocol p = ArrivalFixture::readWithProtocol(card, grid, club, options);
        sound = p.Sound;
        return p.Warnings;
    }

    // Leg 1 typed an hour late, then leg 2's card read against it.
    void readAgainstTheWrongStart()
    {
        typeFinish(1, Wrong1);
        const QStringList warnings = readWithProtocol(si5Card(1002, 2, Finish2));
        ASSERT_EQ(teamInt(1, QStringLiteral("Ziel2")), Finish2 + HalfDayTime);
        ASSERT_EQ(teamInt(1, QStringLiteral("Start3")), Finish2 + HalfDayTime);
        EXPECT_TRUE(warnings.contains(Si5Warning)) << warnings.join(u'\n').toStdString();
        EXPECT_EQ(sound, TProtocolSound::Warning);
    }

    void expectLeg2PlacedAgainst(WKZeit start)
    {
        EXPECT_EQ(teamInt(1, QStringLiteral("Ziel2")), Finish2);
        EXPECT_EQ(teamInt(1, QStringLiteral("Ziel2")) - start, 38 * Minute);
        EXPECT_EQ(teamInt(1, QStringLiteral("Start3")), Finish2);
        EXPECT_EQ(card(12, QStringLiteral("ZielVomChip")).toInt(), Finish2);
    }

    TReportGrid grid;
    TProtocolSound sound = TProtocolSound::None;
};

TEST_F(Si5RejudgeTest, ACorrectedFinishOfTheLegBeforePlacesTheCardsAgainDownTheTeam)
{
    readAgainstTheWrongStart();
    // Leg 3's card, read against 08:58 the next morning: 09:40 then.
    const QStringList leg3 = readWithProtocol(si5Card(1003, 3, Finish3));
    ASSERT_EQ(teamInt(1, QStringLiteral("Ziel3")), Finish3 + HalfDayTime);
    EXPECT_FALSE(leg3.contains(Si5Warning)); // a leg of 42 minutes

    const TZielEingabeResult r = typeFinish(1, Right1);
    expectLeg2PlacedAgainst(Right1);
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel3")), Finish3);
    EXPECT_EQ(card(13, QStringLiteral("ZielVomChip")).toInt(), Finish3);
    ASSERT_EQ(r.Rejudged.size(), 2u);
    EXPECT_EQ(r.Rejudged[0].Leg, 2);
    EXPECT_EQ(r.Rejudged[0].OldFinish, Finish2 + HalfDayTime);
    EXPECT_EQ(r.Rejudged[1].Leg, 3);
    // The desk's protocol names the legs placed again.
    TProtocolSettings s;
    s.TimeFormat = 1;
    const TZielEingabeLog log = BuildZielEingabeLog(grid, tables(), r, s);
    EXPECT_TRUE(log.Notices.join(u'\n').contains(QStringLiteral("+++ Strecke 2: Zielzeit der SI-Karte 5 neu")))
        << log.Notices.join(u'\n').toStdString();

    // A plain save of what nothing changed moves nothing: leg 1 typed again
    // as it stands.
    EXPECT_TRUE(typeFinish(1, Right1).Rejudged.empty());
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel2")), Finish2);
}

// Leg 1's own card read after all (a 24-hour card) gives leg 1 its finish
// 20:20 at the finish desk: leg 2's card is placed against it in the same
// read, and its protocol says so.
TEST_F(Si5RejudgeTest, AReadOfTheLegBeforePlacesTheCardAgainAndSaysSo)
{
    readAgainstTheWrongStart();
    const QStringList warnings = readWithProtocol(siCard(1001, {31, 32, 33}, int(Right1 / Minute)));
    ASSERT_EQ(teamInt(1, QStringLiteral("Ziel1")), Right1);
    expectLeg2PlacedAgainst(Right1);
    EXPECT_TRUE(warnings.join(u'\n').contains(QStringLiteral("+++ Strecke 2: Zielzeit der SI-Karte 5 neu")))
        << warnings.join(u'\n').toStdString();
}

// A finish typed at the desk over the card's is the leg's own: a new start
// leaves it, and the legs after it.
TEST_F(Si5RejudgeTest, AFinishTypedOverTheCardsStays)
{
    readAgainstTheWrongStart();
    const WKZeit typed = Finish2 + HalfDayTime + Minute;
    typeFinish(2, typed);
    const TZielEingabeResult r = typeFinish(1, Right1);
    EXPECT_TRUE(r.Rejudged.empty());
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel2")), typed);
    EXPECT_EQ(teamInt(1, QStringLiteral("Start3")), typed);
}

// The start of leg 2 set by the mass start, by the pursuit start of a
// restart, or by leg 1's finish typed in the order of the finish punches:
// the card is placed against it in the same write.
enum class TStartSetBy { MassStart, Pursuit, PunchOrder };

std::string startSetName(TStartSetBy by)
{
    switch (by) {
    case TStartSetBy::MassStart:
        return "MassStart";
    case TStartSetBy::Pursuit:
        return "Pursuit";
    case TStartSetBy::PunchOrder:
        break;
    }
    return "PunchOrder";
}

class Si5StartSet : public Si5RejudgeTest, public ::testing::WithParamInterface<TStartSetBy>
{
};

TEST_P(Si5StartSet, PlacesTheCardAgain)
{
    const TStartSetBy by = GetParam();
    readAgainstTheWrongStart();
    if (by == TStartSetBy::Pursuit)
        setCategory(1, {{QStringLiteral("RestartStr"), 2},
                        {QStringLiteral("RestartZ"), Right1},
                        {QStringLiteral("RestartL"), 5 * Hour},
                        {QStringLiteral("RestartZM"), Right1 + Hour}});
    else if (by == TStartSetBy::MassStart)
        setCategory(1, {{QStringLiteral("NotStartZ1"), Right1}});
    kat.Refresh();
    teiln.Refresh();
    switch (by) {
    case TStartSetBy::Pursuit: {
        TRestartCalc calc(*RlyWKDaten, kat, teiln);
        calc.Compute();
        break;
    }
    case TStartSetBy::MassStart: {
        messages.answer(mrYes, QStringLiteral("Trotzdem in den Notstart setzen?"));
        int focus = 0;
        ASSERT_TRUE(
            PostNotstart(teiln, {QStringLiteral("1"), QStringLiteral("2"), true}, QStringLiteral("Notstart"), focus));
        break;
    }
    case TStartSetBy::PunchOrder: {
        db::MemTable list;
        DefineZielSIList(list);
        list.Open();
        list.Append();
        list.FieldByName(QStringLiteral("IdNr")).SetAsInteger(1);
        list.FieldByName(QStringLiteral("LNr")).SetAsInteger(1);
        list.FieldByName(QStringLiteral("Ziel")).SetAsInteger(Right1);
        list.Post();
        ASSERT_TRUE(PostZielSIRow(list, TZielSITables{teiln, teilnSt, siTeiln, kat, club}));
        list.Close();
        break;
    }
    }
    expectLeg2PlacedAgainst(Right1);
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

INSTANTIATE_TEST_SUITE_P(Start, Si5StartSet,
                         ::testing::Values(TStartSetBy::MassStart, TStartSetBy::Pursuit, TStartSetBy::PunchOrder),
                         [](const ::testing::TestParamInfo<TStartSetBy> &info) { return startSetName(info.param); });

// The category's start typed 12 hours late (21:00 instead of 9:00): leg 1's
// card with its finish punch 10:30 is placed at 22:30, a leg of 1:30 nobody
// notices. Putting the start right in "Startlisten-Organisation" places the
// card again with it, and leg 2's changeover; the mass-start time does the
// same for a runner set into the mass start.
class Si5CategoryStart : public Si5RejudgeTest
{
protected:
    void putRight(const char *field, int leg)
    {
        const WKZeit finish = 90 * Minute;   // 10:30
        setCategory(1, {{QStringLiteral("StartZ1"), leg == 1 ? HalfDayTime : 0},
                        {QStringLiteral("NotStartZ1"), HalfDayTime},
                        {QStringLiteral("Vakant"), 0}});
        if (leg == 2) {
            typeFinish(1, HalfDayTime + Hour);   // leg 1 arrives after the mass start
            setTeam(1, {{QStringLiteral("Start2"), NotStartTime}});
        }
        for (db::Table *t : {&teiln, &teilnSt, &kat})
            t->Refresh();
        readWithProtocol(si5Card(1000 + leg, leg, finish));
        const QString ziel = QStringLiteral("Ziel%1").arg(leg);
        ASSERT_EQ(teamInt(1, ziel), finish + HalfDayTime);

        // The window judges with the event's settings as they are stored.
        UrWKCfg->Save();
        QPointer<TRlyStlOrganisationForm> w = new TRlyStlOrganisationForm(nullptr, nullptr);
        ASSERT_TRUE(w->EnsureCreated());
        ASSERT_TRUE(w->ChildDB.Locate(QStringLiteral("KatNr"), 1));
        w->ChildDB.Edit();
        w->ChildDB.FieldByName(QLatin1String(field)).SetAsInteger(0);
        w->ChildDB.Post();
        delete w;

        EXPECT_EQ(teamInt(1, ziel), finish);
        EXPECT_EQ(card(10 + leg, QStringLiteral("ZielVomChip")).toInt(), finish);
        EXPECT_EQ(teamInt(1, QStringLiteral("Start%1").arg(leg + 1)), finish);
    }
};

TEST_F(Si5CategoryStart, StartOfTheCategory)
{
    putRight("StartZ1", 1);
}

TEST_F(Si5CategoryStart, MassStartOfTheCategory)
{
    putRight("NotStartZ1", 2);
}

// A night relay: the category starts 14:25 after the zero time (23:25).
// Leg 1's finish is typed an hour late (16:05 instead of 15:05 after the zero
// time): leg 2's SI-card 5 with its finish punch 15:49 after the zero time is
// placed 12 hours late at 27:49, with the warning. Leg 3's 24-hour card (the
// event does not use the weekday) with its finish 16:28 after the zero time
// (1:28 the next morning) is read against that start: on its day it would
// give a leg of 12:39, which an event of less than 12 hours has not, so it
// is refused and the read says why (the finish on the start's day, 40:28). Leg 1 put right places leg 2 back and
// leg 3's card against the start that gives it: a team of 2:03, and the
// desk's protocol names both legs.
TEST_F(Si5RejudgeTest, NightRelayA24HourCardReadAgainstADayLateStartIsPlacedAgain)
{
    constexpr WKZeit Start1 = 14 * Hour + 25 * Minute;
    constexpr WKZeit Right = 15 * Hour + 5 * Minute, Wrong = Right + Hour;
    constexpr WKZeit Night2 = 15 * Hour + 49 * Minute, Night3 = 16 * Hour + 28 * Minute;
    setCategory(1, {{QStringLiteral("StartZ1"), Start1}});
    ASSERT_FALSE(UrWKCfg->SC6UseWeekday);
    for (db::Table *t : {&teiln, &teilnSt, &kat})
        t->Refresh();
    typeFinish(1, Wrong);
    EXPECT_TRUE(readWithProtocol(si5Card(1002, 2, Night2)).contains(Si5Warning));
    ASSERT_EQ(teamInt(1, QStringLiteral("Ziel2")), Night2 + HalfDayTime);
    const QStringList leg3 = readWithProtocol(card24(1003, 3, Night3));
    ASSERT_EQ(teamInt(1, QStringLiteral("Ziel3")), NoTime);
    EXPECT_EQ(card(13, QStringLiteral("ZielVomChip")).toInt(), NoTime);
    EXPECT_TRUE(leg3.contains(QStringLiteral(
        "+++ Der Zielstempel 40:28:00 ergibt eine Laufzeit von 12 Stunden oder mehr, der Wettkampf ist aber "
        "kuerzer als 12 Stunden. Er wurde nicht uebernommen. Bitte diese Staffel sofort ueberpruefen!")))
        << leg3.join(u'\n').toStdString();
    EXPECT_EQ(sound, TProtocolSound::Warning);

    const TZielEingabeResult r = typeFinish(1, Right);
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel2")), Night2);
    EXPECT_EQ(teamInt(1, QStringLiteral("Start3")), Night2);
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel3")), Night3);
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel3")) - Start1, 2 * Hour + 3 * Minute);
    EXPECT_EQ(card(13, QStringLiteral("ZielVomChip")).toInt(), Night3);
    ASSERT_EQ(r.Rejudged.size(), 2u);
    EXPECT_EQ(r.Rejudged[1].Leg, 3);
    EXPECT_EQ(r.Rejudged[1].OldFinish, NoTime);
    TProtocolSettings s;
    s.TimeFormat = 1;
    const QString notices = BuildZielEingabeLog(grid, tables(), r, s).Notices.join(u'\n');
    EXPECT_TRUE(notices.contains(QStringLiteral("+++ Strecke 2: Zielzeit der SI-Karte 5 neu"))) << notices.toStdString();
    EXPECT_TRUE(notices.contains(QStringLiteral("+++ Strecke 3: Zielzeit der SI-Karte (24-Stunden-Uhr ohne "
                                                "Wochentag) neu zur Startzeit gerechnet, vorher nicht uebernommen")))
        << notices.toStdString();
    // Nothing changed, nothing moves.
    EXPECT_TRUE(typeFinish(1, Right).Rejudged.empty());
}

// A finish unit whose clock is slow, read against a start made wrong by a
// typo: the 24-hour card of the leg (finish 21:08:30, zero time 9:00) lies
// before the start 21:19:00 the typo gave it and is refused, with the
// protocol row; the next leg's card is read meanwhile (21:48:30). The start
// put right (20:19:00) by any writer of a start gives the leg its card's
// finish by the read's rule, the next leg starts at it and keeps its card's
// finish, and the desk or the read that put it right names the leg.
enum class TPutRightBy { Desk, ReadOfLegBefore, PunchOrder, Pursuit, NotstartTakenBack, CategoryStart, MassStartTime };

std::string putRightName(TPutRightBy by)
{
    switch (by) {
    case TPutRightBy::Desk:
        return "Desk";
    case TPutRightBy::ReadOfLegBefore:
        return "ReadOfLegBefore";
    case TPutRightBy::PunchOrder:
        return "PunchOrder";
    case TPutRightBy::Pursuit:
        return "Pursuit";
    case TPutRightBy::NotstartTakenBack:
        return "NotstartTakenBack";
    case TPutRightBy::CategoryStart:
        return "CategoryStart";
    case TPutRightBy::MassStartTime:
        break;
    }
    return "MassStartTime";
}

class RefusedCardFinishComesBack : public Si5RejudgeTest, public ::testing::WithParamInterface<TPutRightBy>
{
protected:
    static constexpr WKZeit Wrong = 12 * Hour + 19 * Minute;             // 21:19:00
    static constexpr WKZeit Right = 11 * Hour + 19 * Minute;             // 20:19:00
    static constexpr WKZeit Slow = 12 * Hour + 8 * Minute + 300;         // 21:08:30
    static constexpr WKZeit NextFinish = 12 * Hour + 48 * Minute + 300;  // 21:48:30

    // Changes the category's start times in "Startlisten-Organisation".
    void typeInOrganisation(const char *field, WKZeit value)
    {
        setCategory(1, {{QStringLiteral("Vakant"), 0}}); // as the window requires it
        UrWKCfg->Save(); // the window judges with the event's settings as stored
        QPointer<TRlyStlOrganisationForm> w = new TRlyStlOrganisationForm(nullptr, nullptr);
        ASSERT_TRUE(w->EnsureCreated());
        ASSERT_TRUE(w->ChildDB.Locate(QStringLiteral("KatNr"), 1));
        w->ChildDB.Edit();
        w->ChildDB.FieldByName(QLatin1String(field)).SetAsInteger(value);
        w->ChildDB.Post();
        delete w;
    }
    void refreshAll()
    {
        for (db::Table *t : {&teiln, &teilnSt, &kat, &siTeiln})
            t->Refresh();
    }
};

TEST_P(RefusedCardFinishComesBack, WhenTheStartIsPutRight)
{
    const TPutRightBy by = GetParam();
    const QString refusedRow = QStringLiteral(
        "+++ Der Zielstempel 12:08:30 liegt vor der Startzeit dieser Strecke und wurde nicht uebernommen. Bitte "
        "diese Staffel sofort ueberpruefen!");
    const QString namedRow = QStringLiteral("Zielzeit der SI-Karte (24-Stunden-Uhr ohne Wochentag) neu zur "
                                            "Startzeit gerechnet, vorher nicht uebernommen");
    // The leg whose card is refused: leg 1 when the category's start is
    // wrong, else leg 2.
    const int leg = by == TPutRightBy::CategoryStart ? 1 : 2;
    int focus = 0;
    switch (by) {
    case TPutRightBy::CategoryStart:
        setCategory(1, {{QStringLiteral("StartZ1"), Wrong}});
        break;
    case TPutRightBy::NotstartTakenBack:
    case TPutRightBy::MassStartTime:
        // Leg 2 goes off in the mass start, typed an hour late; leg 1 is
        // back before it.
        setCategory(1, {{QStringLiteral("NotStartZ1"), Wrong}});
        refreshAll();
        typeFinish(1, by == TPutRightBy::NotstartTakenBack ? Right : Wrong + Hour);
        ASSERT_TRUE(
            PostNotstart(teiln, {QStringLiteral("1"), QStringLiteral("2"), true}, QStringLiteral("Notstart"), focus));
        break;
    default:
        refreshAll();
        typeFinish(1, Wrong);
        break;
    }
    refreshAll();
    const QStringList read = readWithProtocol(card24(1000 + leg, leg, Slow));
    ASSERT_EQ(teamInt(1, QStringLiteral("Ziel%1").arg(leg)), NoTime);
    EXPECT_TRUE(read.contains(refusedRow)) << read.join(u'\n').toStdString();
    EXPECT_EQ(card(10 + leg, QStringLiteral("ZielVomChip")).toInt(), NoTime);
    // The next leg's card, read while its start is not known yet.
    readWithProtocol(card24(1001 + leg, leg + 1, NextFinish));
    ASSERT_EQ(teamInt(1, QStringLiteral("Ziel%1").arg(leg + 1)), NextFinish);

    refreshAll();
    QStringList said;
    switch (by) {
    case TPutRightBy::Desk: {
        const TZielEingabeResult r = typeFinish(1, Right);
        TProtocolSettings s;
        s.TimeFormat = 1;
        said = BuildZielEingabeLog(grid, tables(), r, s).Notices;
        break;
    }
    case TPutRightBy::ReadOfLegBefore:
        said = readWithProtocol(card24(1001, 1, Right));
        ASSERT_EQ(teamInt(1, QStringLiteral("Ziel1")), Right);
        break;
    case TPutRightBy::PunchOrder: {
        db::MemTable list;
        DefineZielSIList(list);
        list.Open();
        list.Append();
        list.FieldByName(QStringLiteral("IdNr")).SetAsInteger(1);
        list.FieldByName(QStringLiteral("LNr")).SetAsInteger(1);
        list.FieldByName(QStringLiteral("Ziel")).SetAsInteger(Right);
        list.Post();
        ASSERT_TRUE(PostZielSIRow(list, TZielSITables{teiln, teilnSt, siTeiln, kat, club}));
        list.Close();
        break;
    }
    case TPutRightBy::Pursuit: {
        setCategory(1, {{QStringLiteral("RestartStr"), 2},
                        {QStringLiteral("RestartZ"), Right},
                        {QStringLiteral("RestartL"), 5 * Hour},
                        {QStringLiteral("RestartZM"), Right + Hour}});
        refreshAll();
        TRestartCalc calc(*RlyWKDaten, kat, teiln);
        calc.Compute();
        break;
    }
    case TPutRightBy::NotstartTakenBack:
        ASSERT_TRUE(
            PostNotstart(teiln, {QStringLiteral("1"), QStringLiteral("2"), false}, QStringLiteral("Notstart"), focus));
        break;
    case TPutRightBy::CategoryStart:
        typeInOrganisation("StartZ1", Right);
        break;
    case TPutRightBy::MassStartTime:
        typeInOrganisation("NotStartZ1", Right);
        break;
    }
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel%1").arg(leg)), Slow);
    EXPECT_EQ(card(10 + leg, QStringLiteral("ZielVomChip")).toInt(), Slow);
    EXPECT_EQ(teamInt(1, QStringLiteral("Start%1").arg(leg + 1)), Slow);
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel%1").arg(leg + 1)), NextFinish);
    if (by == TPutRightBy::Desk || by == TPutRightBy::ReadOfLegBefore) {
        EXPECT_TRUE(said.join(u'\n').contains(QStringLiteral("+++ Strecke 2: ") + namedRow))
            << said.join(u'\n').toStdString();
    }
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

INSTANTIATE_TEST_SUITE_P(Writer, RefusedCardFinishComesBack,
                         ::testing::Values(TPutRightBy::Desk, TPutRightBy::ReadOfLegBefore, TPutRightBy::PunchOrder,
                                           TPutRightBy::Pursuit, TPutRightBy::NotstartTakenBack,
                                           TPutRightBy::CategoryStart, TPutRightBy::MassStartTime),
                         [](const ::testing::TestParamInfo<TPutRightBy> &info) { return putRightName(info.param); });

// Put right only so far that the card's finish still lies before the
// start (21:10:00): nothing changes, and nothing after the leg moves. A
// finish the desk types for the leg is its own: a start put right leaves
// it. Deleted again, the leg's finish is its card's at once.
TEST_F(Si5RejudgeTest, ARefusedCardFinishStaysRefusedBeforeTheStartAndUnderATypedFinish)
{
    constexpr WKZeit Slow = 12 * Hour + 8 * Minute + 300, Right = 11 * Hour + 19 * Minute;
    typeFinish(1, 12 * Hour + 19 * Minute);
    readWithProtocol(card24(1002, 2, Slow));
    ASSERT_EQ(teamInt(1, QStringLiteral("Ziel2")), NoTime);
    EXPECT_TRUE(typeFinish(1, 12 * Hour + 10 * Minute).Rejudged.empty());
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel2")), NoTime);
    EXPECT_EQ(teamInt(1, QStringLiteral("Start3")), NoTime);
    EXPECT_EQ(card(12, QStringLiteral("ZielVomChip")).toInt(), NoTime);

    typeFinish(2, 13 * Hour);
    EXPECT_TRUE(typeFinish(1, Right).Rejudged.empty());
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel2")), 13 * Hour);
    EXPECT_EQ(teamInt(1, QStringLiteral("Start3")), 13 * Hour);

    // The typed finish deleted, the card is the leg's one fact again: its
    // finish, placed against the start the leg has, at once.
    const TZielEingabeResult deleted = typeFinish(2, NoTime); // "OK" without a time, the delete question answered Yes
    ASSERT_EQ(deleted.Rejudged.size(), 1u);
    EXPECT_EQ(deleted.Rejudged[0].OldFinish, NoTime);
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel2")), Slow);
    EXPECT_EQ(teamInt(1, QStringLiteral("Start3")), Slow);
    EXPECT_TRUE(typeFinish(1, Right + Minute).Rejudged.empty());
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel2")), Slow);
    EXPECT_EQ(teamInt(1, QStringLiteral("Start3")), Slow);
}

// Only a finish the event takes from the card comes back when the leg's
// start is put right: in "Zeitnahme" leg 2's card refused against a start
// an hour late gives its finish once leg 1 is put right; in
// "Einlauf-Reihenfolge" no leg's finish is the card's, in "Staffel-Modus"
// the last leg's is not: the card read against the wrong start gave none,
// and putting the leg before right gives none either.
TEST_F(Si5RejudgeTest, ARefusedCardFinishComesBackOnlyWhereTheFinishModeTakesTheCards)
{
    constexpr WKZeit Slow = 12 * Hour + 8 * Minute + 300; // 21:08:30
    constexpr WKZeit Wrong = 12 * Hour + 19 * Minute, Right = 11 * Hour + 19 * Minute;
    const struct
    {
        const char *mode;
        std::uint8_t finishType;
        int leg;
        WKZeit after; // leg's finish once the leg before is put right
    } cases[] = {
        {"Zeitnahme", 0, 2, Slow},
        {"Einlauf-Reihenfolge", 1, 2, NoTime},
        {"Staffel-Modus, last leg", 2, 3, NoTime},
    };
    int team = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        if (team > 1)
            addTeam(team, {1000 * team + 1, 1000 * team + 2, 1000 * team + 3});
        UrWKCfg->FinishType = c.finishType;
        start(true, c.finishType);
        for (db::Table *t : {&teiln, &teilnSt, &kat, &siTeiln})
            t->Refresh();
        const auto type = [&](int leg, WKZeit time) {
            TZielEingabeInput in{QString::number(team), QString::number(leg), time, 0};
            TZielEingabeResult r = CheckZielEingabe(tables(), in, [] { return true; });
            ASSERT_TRUE(r.Ok) << r.Message.toStdString();
            WriteZielEingabe(tables(), in, r);
            for (db::Table *t : {&teiln, &teilnSt, &kat, &siTeiln})
                t->Refresh();
        };
        if (c.leg == 3)
            type(1, 10 * Hour);
        type(c.leg - 1, Wrong);
        readWithProtocol(card24(1000 * team + c.leg, c.leg, Slow), TCardOptions::Current());
        ASSERT_EQ(teamInt(team, QStringLiteral("Ziel%1").arg(c.leg)), NoTime);
        type(c.leg - 1, Right);
        EXPECT_EQ(teamInt(team, QStringLiteral("Ziel%1").arg(c.leg)), c.after);
        ++team;
    }
}

// Leg 2's card refused against a start an hour late, leg 3's finish typed
// at the desk meanwhile (21:05:00) before the finish leg 2's card gives
// (21:08:30): leg 1 put right places leg 2's card, but leg 3 keeps its
// start and finish, and the desk's protocol says so with the beep.
TEST_F(Si5RejudgeTest, ALegPlacedAgainGivesTheNextLegNoStartAfterItsFinish)
{
    constexpr WKZeit Slow = 12 * Hour + 8 * Minute + 300, Typed3 = 12 * Hour + 5 * Minute;
    typeFinish(1, 12 * Hour + 19 * Minute);
    readWithProtocol(card24(1002, 2, Slow));
    ASSERT_EQ(teamInt(1, QStringLiteral("Ziel2")), NoTime);
    typeFinish(3, Typed3);
    const TZielEingabeResult r = typeFinish(1, 11 * Hour + 19 * Minute);
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel2")), Slow);
    EXPECT_EQ(teamInt(1, QStringLiteral("Start3")), NoTime);
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel3")), Typed3);
    ASSERT_EQ(r.Rejudged.size(), 1u);
    EXPECT_TRUE(r.Rejudged[0].NextStartKept);
    TProtocolSettings s;
    s.TimeFormat = 1;
    const TZielEingabeLog log = BuildZielEingabeLog(grid, tables(), r, s);
    EXPECT_TRUE(log.Notices.join(u'\n').contains(NextStartKeptText())) << log.Notices.join(u'\n').toStdString();
    EXPECT_TRUE(log.Beep);
}

// A 24-hour card without weekday cannot tell a leg of 23 hours or more from
// one a day shorter: the read says so, as for the SI-card 5's 11 hours, in
// an event of 12 to 24 hours (one of less than 12 hours has no such leg).
TEST_F(Si5RejudgeTest, A24HourCardsLegOf23HoursOrMoreIsNamed)
{
    arrival->Settings().Options.SC5Use12H = true;
    const QString warning = QStringLiteral(
        "+++ SI-Karte (24-Stunden-Uhr ohne Wochentag): Laufzeit von 23 Stunden oder mehr. Bitte die Startzeit "
        "dieser Strecke sofort ueberpruefen!");
    const struct
    {
        WKZeit finish;
        bool named;
    } cases[] = {{10 * Minute + 23 * Hour + 5 * Minute, true}, {10 * Minute + 22 * Hour + 55 * Minute, false}};
    int team = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.named ? "23:05" : "22:55");
        if (team > 1)
            addTeam(team, {team * 1000 + 1, team * 1000 + 2, team * 1000 + 3});
        for (db::Table *t : {&teiln, &teilnSt, &kat})
            t->Refresh();
        sound = TProtocolSound::None;
        const QStringList warnings =
            readWithProtocol(card24(team * 1000 + 1, 1, c.finish), arrival->Settings().Options);
        EXPECT_EQ(teamInt(team, QStringLiteral("Ziel1")), c.finish);
        EXPECT_EQ(warnings.contains(warning), c.named) << warnings.join(u'\n').toStdString();
        EXPECT_EQ(sound == TProtocolSound::Warning, c.named);
        ++team;
    }
}

// A runner taken back out of the mass start, alone ("Notstart" with "Zuruecksetzen")
// or with every marked runner: his SI-card 5, read against the mass start
// (21:20) 12 hours late, is placed again against the finish of the leg before
// (20:20), with the changeover after it.
enum class TTakenBack { OneRunner, EveryMarkedRunner };

class Si5MassStartTakenBack : public Si5RejudgeTest, public ::testing::WithParamInterface<TTakenBack>
{
};

TEST_P(Si5MassStartTakenBack, PlacesTheCardAgain)
{
    setCategory(1, {{QStringLiteral("NotStartZ1"), Wrong1}});
    for (db::Table *t : {&teiln, &teilnSt, &kat})
        t->Refresh();
    typeFinish(1, Right1);
    int focus = 0;
    ASSERT_TRUE(PostNotstart(teiln, {QStringLiteral("1"), QStringLiteral("2"), true}, QStringLiteral("Notstart"), focus));
    ASSERT_EQ(teamInt(1, QStringLiteral("Start2")), MassStartMarker);
    readWithProtocol(si5Card(1002, 2, Finish2));
    ASSERT_EQ(teamInt(1, QStringLiteral("Ziel2")), Finish2 + HalfDayTime);
    ASSERT_EQ(teamInt(1, QStringLiteral("Start3")), Finish2 + HalfDayTime);

    teiln.Refresh();
    if (GetParam() == TTakenBack::OneRunner) {
        ASSERT_TRUE(
            PostNotstart(teiln, {QStringLiteral("1"), QStringLiteral("2"), false}, QStringLiteral("Notstart"), focus));
    } else {
        const std::vector<TMarkedRunner> marked = MarkedRunners(teiln, kat);
        ASSERT_EQ(marked.size(), 1u);
        EXPECT_EQ(ResetMarkedRunners(teiln, marked), 1);
    }
    EXPECT_EQ(teamInt(1, QStringLiteral("Start2")), Right1);
    expectLeg2PlacedAgainst(Right1);
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

INSTANTIATE_TEST_SUITE_P(Notstart, Si5MassStartTakenBack,
                         ::testing::Values(TTakenBack::OneRunner, TTakenBack::EveryMarkedRunner),
                         [](const ::testing::TestParamInfo<TTakenBack> &info) {
                             return std::string(info.param == TTakenBack::OneRunner ? "OneRunner"
                                                                                    : "EveryMarkedRunner");
                         });

// Leg 3 is the restart leg: its pursuit start was computed at 08:58 the
// next morning, the very finish leg 2's card was placed at. Leg 1 put right
// places leg 2 again, but never moves the pursuit start.
TEST_F(Si5RejudgeTest, ALegPlacedAgainNeverMovesAPursuitStart)
{
    readAgainstTheWrongStart();
    setCategory(1, {{QStringLiteral("RestartStr"), 3}});
    for (db::Table *t : {&teiln, &teilnSt, &kat})
        t->Refresh();
    const TZielEingabeResult r = typeFinish(1, Right1);
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel2")), Finish2);
    EXPECT_EQ(teamInt(1, QStringLiteral("Start3")), Finish2 + HalfDayTime);
    ASSERT_EQ(r.Rejudged.size(), 1u);
    EXPECT_EQ(r.Rejudged[0].Leg, 2);
}

} // namespace
} // namespace rdesk::test
