// Where the writers of a leg's finish place a card's finish punch: the read,
// the read of a card again after a file moved its runner to another leg,
// the changeover of a read that moves the next runner's start (which places
// that runner's card again), the card check after a change of the timing
// settings and a plain "Speichern" in "Chips auswerten". A card whose clock
// cannot tell its time whole (an SI-card 5 on its 12-hour clock, a 24-hour
// card whose weekday the event does not use) is placed in the first period
// after the leg's start; a finish the leg holds as its card gave it stays
// while it lies within that period after the start. A card that knows its
// time gives no leg a finish before its start, and the protocol says so.
// After every writer no leg of the team has a finish before its start.

#include "EvalFixture.h"

#include "finish/readout/CardProtocol.h"

#include "data/RlyWKDaten.h"
#include "devices/cards/CardCheck.h"
#include "report/RptGrids.h"

#include <optional>

namespace rdesk::test {
namespace {

constexpr WKZeit Day = 24 * Hour;

// How the card's clock counts.
enum class Clock { Si5, Day24, Day24Weekday };

// What happens after the card was read, before the writer judges again.
enum class Then {
    Nothing,
    LegBeforeRead,         // the card of the leg before is read with its finish `change`
    RunnerMoved,           // a file moves the runner to the next leg; the leg she left finishes at `change`
    DeletedAndStartTyped,  // the desk deletes the leg's finish, then types the leg before's finish `change`
    CategoryStartTyped,    // the category's start is typed `change` in the category's row
};

// The writer that judges last.
enum class Writer { None, ReadAgain, CardCheck, Save };

struct PlacementCase
{
    const char *what;
    Clock clock;
    int leg;              // the leg the card is read for
    WKZeit start;         // the category's start when the card is read
    WKZeit legBefore;     // the finish of the leg before when the card is read (leg 2)
    WKZeit finish;        // the card's finish punch, event time
    Then then;
    WKZeit change;
    Writer writer;
    int judgedLeg;        // the leg whose finish the writer gives
    std::optional<WKZeit> expected; // its finish afterwards (none: as before the writer)
    const char *said;     // what the read's protocol or the save says (nullptr: nothing of this)
};

const char *const Refused = "liegt vor der Startzeit dieser Strecke und wurde nicht";
const char *const Day23 = "Laufzeit von 23 Stunden oder mehr";

const PlacementCase Cases[] = {
    {"a 24-hour card on a leg across the clock time of the zero time", Clock::Day24, 1,
     23 * Hour + 53 * Minute + 200, NoTime, Day + 26 * Minute + 400, Then::Nothing, NoTime, Writer::None, 1,
     Day + 26 * Minute + 400, nullptr},
    {"a 24-hour card placed again when the leg before is put right across that clock time", Clock::Day24, 2,
     10 * Minute, Day + 10 * Minute, Day + 30 * Minute, Then::LegBeforeRead, 23 * Hour + 50 * Minute, Writer::None,
     2, Day + 30 * Minute, nullptr},
    {"a card that knows its time read again after a file moved its runner", Clock::Day24Weekday, 1, 10 * Minute,
     NoTime, 60 * Minute, Then::RunnerMoved, 90 * Minute, Writer::ReadAgain, 2, NoTime, Refused},
    {"a 24-hour card read again after a file moved its runner", Clock::Day24, 1, 10 * Minute, NoTime, 60 * Minute,
     Then::RunnerMoved, 90 * Minute, Writer::ReadAgain, 2, Day + 60 * Minute, Day23},
    {"the card check: an SI-card 5's finish deleted, then the start typed", Clock::Si5, 2, 10 * Minute,
     60 * Minute, 90 * Minute, Then::DeletedAndStartTyped, 12 * Hour + 30 * Minute, Writer::CardCheck, 2,
     13 * Hour + 30 * Minute, nullptr},
    {"Speichern: an SI-card 5's finish deleted, then the start typed", Clock::Si5, 2, 10 * Minute, 60 * Minute,
     90 * Minute, Then::DeletedAndStartTyped, 12 * Hour + 30 * Minute, Writer::Save, 2, 13 * Hour + 30 * Minute,
     nullptr},
    {"the card check: a card that knows its time, its finish deleted, then a later start typed",
     Clock::Day24Weekday, 2, 10 * Minute, 60 * Minute, 90 * Minute, Then::DeletedAndStartTyped, 120 * Minute,
     Writer::CardCheck, 2, NoTime, nullptr},
    {"Speichern: a card that knows its time, its finish deleted, then a later start typed", Clock::Day24Weekday, 2,
     10 * Minute, 60 * Minute, 90 * Minute, Then::DeletedAndStartTyped, 120 * Minute, Writer::Save, 2, NoTime,
     Refused},
    {"the card check: the category's start typed 12 hours early", Clock::Si5, 1, 12 * Hour + 10 * Minute, NoTime,
     13 * Hour, Then::CategoryStartTyped, 10 * Minute, Writer::CardCheck, 1, Hour, nullptr},
    {"Speichern: the category's start typed 12 hours early", Clock::Si5, 1, 12 * Hour + 10 * Minute, NoTime,
     13 * Hour, Then::CategoryStartTyped, 10 * Minute, Writer::Save, 1, Hour, nullptr},
};

class FinishPlacementTest : public EvalFixture
{
protected:
    static TWaitingCard makeCard(Clock clock, int chip, int leg, WKZeit finish)
    {
        return legCard(clock == Clock::Si5 ? CardClock::Si5 : CardClock::Day24, chip, leg, finish);
    }

    // Category `katNr` (three legs on the courses of category 1) starting at `start`.
    void addCategory(int katNr, WKZeit start)
    {
        addRow(QStringLiteral("Kat"), {{"KatNr", katNr}, {"KatKurz", QStringLiteral("K%1").arg(katNr)},
                                       {"KatLang", "Kategorie"}, {"AnzL", 3}, {"StartZ1", start}, {"BahnNr1", 1},
                                       {"BahnNr2", 2}, {"BahnNr3", 3}},
               true);
    }

    void useWeekday(bool on)
    {
        arrival->Settings().Options.SC6UseWeekday = on;
        settings.Options.SC6UseWeekday = on;
    }

    // Reads the card and gives the warnings of its protocol.
    QStringList readWithProtocol(const TWaitingCard &card)
    {
        arrival->SetLastChip(-1);
        return ArrivalFixture::readWithProtocol(card, grid, club, arrival->Settings().Options).Warnings;
    }

    // No leg of team `id` has a finish before its start.
    void expectNoFinishBeforeItsStart(int id)
    {
        teiln.Refresh();
        kat.Refresh();
        ASSERT_TRUE(teiln.Locate(QStringLiteral("IdNr"), id));
        for (int leg = 1; leg <= 3; ++leg) {
            const WKZeit start = RlyWKDaten->LegStartTime(leg, teiln, kat);
            const WKZeit finish = teamInt(id, QStringLiteral("Ziel%1").arg(leg));
            if (IsValidTime(start) && IsValidTime(finish)) {
                EXPECT_GE(finish, start) << "leg " << leg;
            }
        }
    }

    void runCase(const PlacementCase &c, int id);

    TReportGrid grid;
    db::Table club;
};

void FinishPlacementTest::runCase(const PlacementCase &c, int id)
{
    addCategory(id, c.start);
    addTeam(id, {id * 100 + 1, id * 100 + 2, id * 100 + 3}, id);
    useWeekday(c.clock == Clock::Day24Weekday);
    for (db::Table *t : {&teiln, &teilnSt, &kat, &siTeiln})
        t->Refresh();
    if (c.leg == 2) {
        setTeam(id, QStringLiteral("Ziel1"), c.legBefore);
        setTeam(id, QStringLiteral("Start2"), c.legBefore);
    }
    const int chip = id * 100 + c.leg;
    const int runnerId = id * 10 + c.leg;
    QStringList said = readWithProtocol(makeCard(c.clock, chip, c.leg, c.finish));
    ASSERT_EQ(card(runnerId, QStringLiteral("SICnt")).toInt(), 1);
    const QString judged = QStringLiteral("Ziel%1").arg(c.judgedLeg);
    const WKZeit before = teamInt(id, judged);
    switch (c.then) {
    case Then::Nothing:
        break;
    case Then::LegBeforeRead:
        said = readWithProtocol(makeCard(c.clock, id * 100 + 1, 1, c.change));
        ASSERT_EQ(teamInt(id, QStringLiteral("Ziel1")), c.change);
        break;
    case Then::RunnerMoved:
        // The file gives her leg 2, and leg 1 to the runner of leg 2, whose
        // finish the desk typed.
        setField(teilnSt, QStringLiteral("IdNr"), id * 10 + 2, QStringLiteral("LNr"), 9);
        setField(teilnSt, QStringLiteral("IdNr"), runnerId, QStringLiteral("LNr"), 2);
        setField(teilnSt, QStringLiteral("IdNr"), id * 10 + 2, QStringLiteral("LNr"), 1);
        setTeam(id, QStringLiteral("Ziel1"), c.change);
        setTeam(id, QStringLiteral("Start2"), c.change);
        break;
    case Then::DeletedAndStartTyped:
        setTeam(id, QStringLiteral("Ziel%1").arg(c.leg), NoTime);
        setTeam(id, QStringLiteral("Ziel%1").arg(c.leg - 1), c.change);
        setTeam(id, QStringLiteral("Start%1").arg(c.leg), c.change);
        break;
    case Then::CategoryStartTyped:
        setKat(id, QStringLiteral("StartZ1"), c.change);
        break;
    }
    for (db::Table *t : {&teiln, &teilnSt, &kat, &siTeiln})
        t->Refresh();
    switch (c.writer) {
    case Writer::None:
        break;
    case Writer::ReadAgain:
        messages.answer(mrYes, QStringLiteral("bereits ein Chip eingelesen"));
        said = readWithProtocol(makeCard(c.clock, chip, c.leg, c.finish));
        EXPECT_EQ(messages.pendingAnswers(), 0);
        messages.clear(); // the question answered
        break;
    case Writer::CardCheck: {
        TUrWKCfg cfg;
        cfg.ZT = ZeroTime;
        cfg.ZTDate = zeroDate;
        cfg.UseFinish = true;
        cfg.FinishType = 0;
        cfg.SC6UseWeekday = c.clock == Clock::Day24Weekday;
        CheckEventCardTimes(*RlyWKDaten, cfg, RlyWKDaten->EventUi());
        break;
    }
    case Writer::Save: {
        auto t = tables();
        const TEvalShown shown = ShowRunner(t, bahnen, settings, 0, *record, runnerId);
        TEvalSaveInput in = SaveInputOf(shown, *record, TEvalEdits{}, shown.Status, settings, false);
        // The punches of a card that knows its time lie before the start now:
        // the jury saves all the same.
        const bool beforeStart = c.clock == Clock::Day24Weekday && c.finish < c.change;
        if (beforeStart)
            messages.answer(mrYes, QStringLiteral("Die zeitliche Reihenfolge der Stempel"));
        ASSERT_TRUE(CheckBeforeSave(*record, in, QStringLiteral("Chips auswerten"), 46001.25));
        if (beforeStart)
            messages.clear();
        TProtocolSettings s;
        s.TimeFormat = 1;
        said = EvalSavedText(SaveEvaluation(t, *record, in), s).split(u'\n', Qt::SkipEmptyParts);
        break;
    }
    }
    EXPECT_EQ(teamInt(id, judged), c.expected.value_or(before));
    if (c.judgedLeg < 3 && IsValidTime(teamInt(id, judged))) {
        EXPECT_EQ(teamInt(id, QStringLiteral("Start%1").arg(c.judgedLeg + 1)), teamInt(id, judged));
    }
    if (c.said) {
        EXPECT_TRUE(said.join(u'\n').contains(QLatin1String(c.said))) << said.join(u'\n').toStdString();
    }
    expectNoFinishBeforeItsStart(id);
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.shown().last().text.toStdString();
}

TEST_F(FinishPlacementTest, EveryWriterPlacesACardsFinishAfterTheLegsStart)
{
    for (int field : {5, 30, 1, 4, 21, 16}) {
        TRptLabel label;
        label.FieldId = field;
        grid.Line(1).Add(QString::number(field), label);
    }
    begin();
    club.SetTableName(QStringLiteral("Club"));
    RlyWKDaten->AttachTable(club);
    club.Open();
    int id = 10;
    for (const PlacementCase &c : Cases) {
        SCOPED_TRACE(c.what);
        runCase(c, ++id);
        messages.clear();
    }
}

} // namespace
} // namespace rdesk::test
