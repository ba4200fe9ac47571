// A team's times follow from its facts, whatever the order in which they
// came: the cards read for its legs, the finishes typed at a desk, the
// starts its legs have of their own. Each case below went wrong once when a
// writer judged by what the row held before: a later leg's card read before
// the leg before it, a half-day typo put right, a typo on the later leg put
// right, an Emit card refused against a typo, the card check after a switch
// of the finish mode.

#include "ManualFixture.h"

#include "data/WKCfg.h"
#include "devices/cards/CardCheck.h"
#include "finish/manual/ZielSIListe.h"
#include "finish/readout/CardProtocol.h"
#include "platform/db/MemTable.h"
#include "report/RptGrids.h"
#include "startlists/massstart/StlNotstart.h"
#include "startlists/settings/RlyStlOrganisation.h"

#include <QPointer>

#include <algorithm>
#include <array>

namespace rdesk::test {
namespace {

enum class Kind { Si5, Day24, Emit };

// A day relay whose category starts at 14:25 event time, and the finishes of
// its three legs.
constexpr WKZeit DayStart = 14 * Hour + 25 * Minute;
constexpr std::array<WKZeit, 3> DayFinish{15 * Hour, 15 * Hour + 40 * Minute, 16 * Hour + 20 * Minute};

const char *kindName(Kind k)
{
    switch (k) {
    case Kind::Si5:
        return "SI-card 5";
    case Kind::Day24:
        return "24-hour card";
    case Kind::Emit:
        return "Emit";
    }
    return "";
}

class TeamFacts : public ManualFixture
{
protected:
    TeamFacts()
    {
        zeroDate = DateTimeToDays(QDateTime(QDate(2026, 6, 14), QTime(0, 0)));
        emitFinishCode = 100;
        UrWKCfg->ZT = ZeroTime;
        UrWKCfg->ZTDate = zeroDate;
        UrWKCfg->EmitFinishCode = 100;
    }

    // The event lasts "12 bis 24 Stunden" (`longEvent`) or less than 12 hours.
    void begin(bool longEvent = false, int finishType = 0)
    {
        UrWKCfg->SC5Use12H = longEvent;
        UrWKCfg->FinishType = finishType;
        UrWKCfg->Save();
        start(true, finishType);
        arrival->Settings().Options.SC5Use12H = longEvent;
        arrival->Settings().Options.EmitFinishCode = 100;
        openTables();
    }
    void refreshAll()
    {
        for (db::Table *t : {&teiln, &teilnSt, &kat, &siTeiln})
            t->Refresh();
    }
    static TWaitingCard cardOf(Kind kind, int chip, int leg, WKZeit finish)
    {
        switch (kind) {
        case Kind::Si5:
            return legCard(CardClock::Si5, chip, leg, finish);
        case Kind::Day24:
            return legCard(CardClock::Day24, chip, leg, finish);
        case Kind::Emit:
            break;
        }
        return emitLegCard(chip, leg, finish);
    }
    void readCard(const TWaitingCard &card)
    {
        refreshAll();
        read(card);
    }
    TZielEingabeResult typeFinish(int team, int leg, WKZeit time)
    {
        refreshAll();
        TZielEingabeInput in{QString::number(team), QString::number(leg), time, 0};
        TZielEingabeResult r = CheckZielEingabe(tables(), in, [] { return true; });
        EXPECT_TRUE(r.Ok) << r.Message.toStdString();
        if (r.Ok)
            WriteZielEingabe(tables(), in, r);
        return r;
    }
    // A finish typed in the order of the finish punches.
    void typeInPunchOrder(int team, int leg, WKZeit time)
    {
        refreshAll();
        db::MemTable list;
        DefineZielSIList(list);
        list.Open();
        list.Append();
        list.FieldByName(QStringLiteral("IdNr")).SetAsInteger(team);
        list.FieldByName(QStringLiteral("LNr")).SetAsInteger(leg);
        list.FieldByName(QStringLiteral("Ziel")).SetAsInteger(time);
        list.Post();
        EXPECT_TRUE(PostZielSIRow(list, TZielSITables{teiln, teilnSt, siTeiln, kat, club}));
        list.Close();
    }
    // The category's start typed in "Startlisten-Organisation".
    void typeCategoryStart(int katNr, WKZeit value)
    {
        setCategory(katNr, {{QStringLiteral("Vakant"), 0}}); // as the window requires it
        UrWKCfg->Save();
        QPointer<TRlyStlOrganisationForm> w = new TRlyStlOrganisationForm(nullptr, nullptr);
        ASSERT_TRUE(w->EnsureCreated());
        ASSERT_TRUE(w->ChildDB.Locate(QStringLiteral("KatNr"), katNr));
        w->ChildDB.Edit();
        w->ChildDB.FieldByName(QStringLiteral("StartZ1")).SetAsInteger(value);
        w->ChildDB.Post();
        delete w;
        refreshAll();
    }
    // Teams 1 .. `teams` of the day relay (chips id*100 + leg), the event's
    // finish mode `finishType`.
    void beginDayRelay(int teams, int finishType = 0)
    {
        setCategory(1, {{QStringLiteral("StartZ1"), DayStart}});
        for (int id = 1; id <= teams; ++id)
            addTeam(id, {id * 100 + 1, id * 100 + 2, id * 100 + 3});
        begin(false, finishType);
    }
    // Reads the SI-card 5 of leg `leg` of team `id` of the day relay.
    void readDayCard(int id, int leg) { readCard(cardOf(Kind::Si5, id * 100 + leg, leg, DayFinish[std::size_t(leg - 1)])); }
    // Start2, Ziel1, Start3, Ziel2, ... of team `id`'s three legs.
    std::array<WKZeit, 5> times(int id)
    {
        return {teamInt(id, QStringLiteral("Ziel1")), teamInt(id, QStringLiteral("Start2")),
                teamInt(id, QStringLiteral("Ziel2")), teamInt(id, QStringLiteral("Start3")),
                teamInt(id, QStringLiteral("Ziel3"))};
    }
    static std::array<WKZeit, 5> relay(WKZeit f1, WKZeit f2, WKZeit f3) { return {f1, f1, f2, f2, f3}; }
};

// The cards of a team's three legs read in each of the six orders end in
// the same team: a card read before its start was known is placed again
// once the leg before finishes. A night relay ("12 bis 24 Stunden", finishes
// 13:00, 16:23:20, 16:56:40 clock time) and a day relay whose category
// starts at 14:25 event time; every card kind.
TEST_F(TeamFacts, CardsReadInAnyOrderEndAlike)
{
    const struct
    {
        const char *name;
        bool longEvent;
        WKZeit categoryStart;
        std::array<WKZeit, 3> finish;
    } relays[] = {
        {"night relay", true, 10 * Minute, {4 * Hour, 7 * Hour + 23 * Minute + 200, 7 * Hour + 56 * Minute + 400}},
        {"day relay", false, 14 * Hour + 25 * Minute, {15 * Hour, 15 * Hour + 40 * Minute, 16 * Hour + 20 * Minute}},
    };
    int id = 0;
    for (const auto &r : relays) {
        for (int kinds = 0; kinds < 3; ++kinds) {
            std::array<int, 3> order{1, 2, 3};
            do {
                ++id;
                addRow(QStringLiteral("Kat"), {{"KatNr", 100 + id}, {"KatKurz", QStringLiteral("K%1").arg(id)},
                                               {"AnzL", 3}, {"StartZ1", r.categoryStart}},
                       true);
                addTeam(id, {id * 10 + 1 + 5000, id * 10 + 2 + 5000, id * 10 + 3 + 5000}, 100 + id);
            } while (std::next_permutation(order.begin(), order.end()));
        }
    }
    id = 0;
    bool first = true;
    for (const auto &r : relays) {
        if (!first)
            arrival.reset();
        first = false;
        begin(r.longEvent);
        for (const Kind kind : {Kind::Si5, Kind::Day24, Kind::Emit}) {
            std::array<int, 3> order{1, 2, 3};
            do {
                ++id;
                SCOPED_TRACE(std::string(r.name) + ", " + kindName(kind) + ", legs read "
                             + std::to_string(order[0]) + std::to_string(order[1]) + std::to_string(order[2]));
                for (const int leg : order)
                    readCard(cardOf(kind, id * 10 + leg + 5000, leg, r.finish[std::size_t(leg - 1)]));
                EXPECT_EQ(times(id), relay(r.finish[0], r.finish[1], r.finish[2]));
            } while (std::next_permutation(order.begin(), order.end()));
        }
    }
}

// Typos put right end as if none was made: the category's start half a day
// off, leg 1 typed half a day off, the later leg typed wrong before the leg
// before it finished, leg 1 typed late while an Emit card of leg 2 was read
// against it.
TEST_F(TeamFacts, TyposPutRightEndAsIfNoneWasMade)
{
    constexpr WKZeit Start = DayStart, F1 = DayFinish[0], F2 = DayFinish[1], F3 = DayFinish[2];
    beginDayRelay(5);
    {
        SCOPED_TRACE("category start half a day off, then put right");
        for (int leg = 1; leg <= 3; ++leg)
            readDayCard(1, leg);
        typeCategoryStart(1, Start - 12 * Hour);
        EXPECT_EQ(teamInt(1, QStringLiteral("Ziel1")), F1 - 12 * Hour);
        typeCategoryStart(1, Start);
        EXPECT_EQ(times(1), relay(F1, F2, F3));
    }
    {
        SCOPED_TRACE("leg 1 typed half a day off, then put right");
        for (int leg = 1; leg <= 3; ++leg)
            readDayCard(2, leg);
        typeFinish(2, 1, F1 - 12 * Hour);
        EXPECT_EQ(teamInt(2, QStringLiteral("Ziel2")), F2 - 12 * Hour);
        typeFinish(2, 1, F1);
        EXPECT_EQ(times(2), relay(F1, F2, F3));
    }
    {
        SCOPED_TRACE("the later leg typed wrong before the leg before finished");
        typeFinish(3, 2, F2 - Hour); // before leg 1's finish
        readCard(cardOf(Kind::Si5, 301, 1, F1));
        EXPECT_EQ(teamInt(3, QStringLiteral("Ziel1")), F1);
        typeFinish(3, 2, F2);
        EXPECT_EQ(teamInt(3, QStringLiteral("Start2")), F1);
        EXPECT_EQ(teamInt(3, QStringLiteral("Ziel2")), F2);
        EXPECT_EQ(teamInt(3, QStringLiteral("Start3")), F2);
    }
    {
        SCOPED_TRACE("an Emit card refused against a late typo");
        typeFinish(4, 1, F2 + 20 * Minute);
        readCard(cardOf(Kind::Emit, 402, 2, F2));
        EXPECT_EQ(teamInt(4, QStringLiteral("Ziel2")), NoTime);
        typeFinish(4, 1, F1);
        EXPECT_EQ(teamInt(4, QStringLiteral("Ziel2")), F2);
        EXPECT_EQ(teamInt(4, QStringLiteral("Start3")), F2);
    }
    {
        SCOPED_TRACE("the category start typed an hour late while leg 2's card is read before leg 1's");
        typeCategoryStart(1, Start + Hour);
        readCard(cardOf(Kind::Day24, 502, 2, F2));
        readCard(cardOf(Kind::Si5, 501, 1, F1));
        typeCategoryStart(1, Start);
        EXPECT_EQ(teamInt(5, QStringLiteral("Ziel1")), F1);
        EXPECT_EQ(teamInt(5, QStringLiteral("Start2")), F1);
        EXPECT_EQ(teamInt(5, QStringLiteral("Ziel2")), F2);
    }
}

// SI-card 5 cards read under "Einlauf-Reihenfolge" give no finish; once
// the timing is set to "Zeitnahme" the card check gives every leg its
// card's finish against the start the leg before gives it, whatever the
// order the cards were read in.
TEST_F(TeamFacts, TheCardCheckAfterASwitchToTimingPlacesEveryLegAgainstItsStart)
{
    beginDayRelay(2, 1);
    for (const int leg : {3, 2, 1})
        readDayCard(1, leg);
    for (const int leg : {1, 2, 3})
        readDayCard(2, leg);
    ASSERT_EQ(teamInt(1, QStringLiteral("Ziel1")), NoTime);
    UrWKCfg->FinishType = 0;
    UrWKCfg->Save();
    CheckEventCardTimes(*RlyWKDaten, *UrWKCfg, RlyWKDaten->EventUi());
    EXPECT_EQ(times(1), relay(DayFinish[0], DayFinish[1], DayFinish[2]));
    EXPECT_EQ(times(2), relay(DayFinish[0], DayFinish[1], DayFinish[2]));
    EXPECT_TRUE(messages.shown().isEmpty());
}

// The finish-punch order types leg 2 past leg 3's card finish: leg 3 keeps
// its start and its card's finish while the typo stands, and both follow
// when it is put right.
TEST_F(TeamFacts, APunchOrderTypoPastTheNextLegsCardKeepsItsStart)
{
    constexpr WKZeit F1 = 40 * Minute, F2 = 80 * Minute, F3 = 120 * Minute;
    addTeam(1, {101, 102, 103});
    begin();
    for (int leg = 1; leg <= 3; ++leg)
        readCard(cardOf(Kind::Si5, 100 + leg, leg, std::array{F1, F2, F3}[std::size_t(leg - 1)]));
    typeInPunchOrder(1, 2, F3 + 20 * Minute);
    EXPECT_EQ(teamInt(1, QStringLiteral("Start3")), F2);
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel3")), F3);
    typeInPunchOrder(1, 2, F2);
    EXPECT_EQ(times(1), relay(F1, F2, F3));
}

// A refused finish that comes back leaves the next runner's mass-start
// mark: leg 1 typed an hour late, leg 2's 24-hour card refused, leg 3 set
// into the mass start, leg 1 put right.
TEST_F(TeamFacts, ARefusedFinishThatComesBackLeavesTheNextRunnersMassStartMark)
{
    constexpr WKZeit F1 = 40 * Minute, F2 = 80 * Minute, MassStart = 3 * Hour;
    setCategory(1, {{QStringLiteral("NotStartZ1"), MassStart}});
    addTeam(1, {101, 102, 103});
    begin();
    typeFinish(1, 1, F1 + Hour);
    readCard(cardOf(Kind::Day24, 102, 2, F2));
    ASSERT_EQ(teamInt(1, QStringLiteral("Ziel2")), NoTime);
    refreshAll();
    int focus = 0;
    ASSERT_TRUE(PostNotstart(teiln, {QStringLiteral("1"), QStringLiteral("3"), true}, QStringLiteral("Notstart"), focus));
    typeFinish(1, 1, F1);
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel2")), F2);
    EXPECT_EQ(teamInt(1, QStringLiteral("Start3")), MassStartMarker);
}

// The protocol row of a finish refused before and given back names the
// card's own kind: an Emit card knows its time, so its finish is taken at
// the start put right ("des Chips"), not computed again as an SI-card 5's.
// Leg 1 typed 20 minutes late, leg 2's Emit card refused against it; then
// leg 1 put right at the desk, or by its own card read.
TEST_F(TeamFacts, AnEmitFinishThatComesBackIsNamedAsTheChipsOwn)
{
    const QString row = QStringLiteral(
        "+++ Strecke 2: Zielzeit des Chips zur neuen Startzeit uebernommen, vorher nicht uebernommen");
    constexpr WKZeit F1 = DayFinish[0], F2 = DayFinish[1];
    TReportGrid grid;
    for (int field : {5, 30, 1, 4, 21, 16}) {
        TRptLabel label;
        label.FieldId = field;
        grid.Line(1).Add(QString::number(field), label);
    }
    TProtocolSettings settings;
    settings.TimeFormat = 1;
    beginDayRelay(2);
    const auto refuseLeg2 = [&](int id) {
        typeFinish(id, 1, F2 + 20 * Minute);
        readCard(cardOf(Kind::Emit, id * 100 + 2, 2, F2));
        ASSERT_EQ(teamInt(id, QStringLiteral("Ziel2")), NoTime);
    };
    const auto expectNamed = [&](const QStringList &rows, int id) {
        const QString all = rows.join(u'\n');
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const QString &r) { return r.trimmed() == row; }))
            << all.toStdString();
        EXPECT_FALSE(all.contains(QStringLiteral("SI-Karte"))) << all.toStdString();
        EXPECT_EQ(teamInt(id, QStringLiteral("Ziel2")), F2);
    };
    {
        SCOPED_TRACE("put right at the desk");
        refuseLeg2(1);
        const TZielEingabeResult r = typeFinish(1, 1, F1);
        expectNamed(BuildZielEingabeLog(grid, tables(), r, settings).Notices, 1);
    }
    {
        SCOPED_TRACE("put right by leg 1's card");
        refuseLeg2(2);
        refreshAll();
        expectNamed(readWithProtocol(cardOf(Kind::Emit, 201, 1, F1), grid, club, arrival->Settings().Options).Warnings,
                    2);
    }
}

} // namespace
} // namespace rdesk::test
