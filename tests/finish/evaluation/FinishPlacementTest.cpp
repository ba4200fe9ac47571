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
// After every writer no leg of the team has a finish before its start. In an
// event that lasts less than 12 hours no leg lasts 12 hours or more: a
// 24-hour card's finish that only the next day would put after the start is
// refused as a finish before the start is, and so is one 12 hours or more
// after the start on its day, with a protocol row that says why.
//
// Where a writer gives a leg a finish after the finish the next leg holds,
// the next leg's start and finish stay as they are (its card is not placed
// again against a start after its finish), and the writer says so.

#include "EvalFixture.h"

#include "finish/readout/CardProtocol.h"

#include "finish/evaluation/ChipMove.h"
#include "finish/manual/ZielEingabe.h"

#include "data/RlyWKDaten.h"
#include "devices/cards/CardCheck.h"
#include "report/RptGrids.h"

#include <optional>

namespace rdesk::test {
namespace {

constexpr WKZeit Day = 24 * Hour;

// How the card's clock counts, with the event's "Wettkampfdauer": an SI-card
// 5 and a 24-hour card in an event of less than 12 hours, a 24-hour card in
// one of 12 to 24 hours, and one in an event of more than 24 hours (the
// weekday used).
enum class Clock { Si5, Day24, Day24Long, Day24Weekday };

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

// A finish unit whose clock is slow: a leg started at 21:19:00, its 24-hour
// card's finish punch 21:08:30 (zero time 9:00).
constexpr WKZeit SlowStart = 12 * Hour + 19 * Minute;
constexpr WKZeit SlowFinish = 12 * Hour + 8 * Minute + 300;
const char *const SlowRefused = "Der Zielstempel 12:08:30 liegt vor der Startzeit dieser Strecke";
// A leg of 12:39 on its start's day (10 minutes to 12:49 after the zero time).
constexpr WKZeit LongFinish = 12 * Hour + 49 * Minute;
const char *const LongRefused = "Der Zielstempel 12:49:00 ergibt eine Laufzeit von 12 Stunden oder mehr, der "
                                "Wettkampf ist aber kuerzer als 12 Stunden. Er wurde nicht uebernommen.";

const PlacementCase Cases[] = {
    {"a 24-hour card on a leg across the clock time of the zero time", Clock::Day24, 1,
     23 * Hour + 53 * Minute + 200, NoTime, Day + 26 * Minute + 400, Then::Nothing, NoTime, Writer::None, 1,
     Day + 26 * Minute + 400, nullptr},
    {"a 24-hour card placed again when the leg before is put right across that clock time", Clock::Day24, 2,
     23 * Hour, Day + 10 * Minute, Day + 30 * Minute, Then::LegBeforeRead, 23 * Hour + 50 * Minute, Writer::None,
     2, Day + 30 * Minute, nullptr},
    {"a card that knows its time read again after a file moved its runner", Clock::Day24Weekday, 1, 10 * Minute,
     NoTime, 60 * Minute, Then::RunnerMoved, 90 * Minute, Writer::ReadAgain, 2, NoTime, Refused},
    {"a 24-hour card read again after a file moved its runner, in an event of 12 to 24 hours", Clock::Day24Long, 1,
     10 * Minute, NoTime, 60 * Minute, Then::RunnerMoved, 90 * Minute, Writer::ReadAgain, 2, Day + 60 * Minute,
     Day23},
    {"a 24-hour card read again after a file moved its runner, in an event of less than 12 hours", Clock::Day24, 1,
     10 * Minute, NoTime, 60 * Minute, Then::RunnerMoved, 90 * Minute, Writer::ReadAgain, 2, NoTime, Refused},
    {"a 24-hour card's finish before its leg's start, read in an event of less than 12 hours", Clock::Day24, 1,
     SlowStart, NoTime, SlowFinish, Then::Nothing, NoTime, Writer::None, 1, NoTime, SlowRefused},
    {"the same card read in an event of 12 to 24 hours: a leg of 23:49:30", Clock::Day24Long, 1, SlowStart, NoTime,
     SlowFinish, Then::Nothing, NoTime, Writer::None, 1, Day + SlowFinish, Day23},
    {"the same card read in an event of more than 24 hours", Clock::Day24Weekday, 1, SlowStart, NoTime, SlowFinish,
     Then::Nothing, NoTime, Writer::None, 1, NoTime, SlowRefused},
    {"the card check: a 24-hour card's finish deleted, then a later start typed, less than 12 hours", Clock::Day24, 2,
     10 * Minute, 12 * Hour, SlowFinish, Then::DeletedAndStartTyped, SlowStart, Writer::CardCheck, 2, NoTime,
     nullptr},
    {"Speichern: a 24-hour card's finish deleted, then a later start typed, less than 12 hours", Clock::Day24, 2,
     10 * Minute, 12 * Hour, SlowFinish, Then::DeletedAndStartTyped, SlowStart, Writer::Save, 2, NoTime,
     SlowRefused},
    {"the card check: a 24-hour card's finish deleted, then a later start typed, 12 to 24 hours", Clock::Day24Long,
     2, 10 * Minute, 12 * Hour, SlowFinish, Then::DeletedAndStartTyped, SlowStart, Writer::CardCheck, 2,
     Day + SlowFinish, nullptr},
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
    {"a 24-hour card's finish 12:39 after its leg's start, read in an event of less than 12 hours", Clock::Day24, 1,
     10 * Minute, NoTime, LongFinish, Then::Nothing, NoTime, Writer::None, 1, NoTime, LongRefused},
    {"the same card read in an event of 12 to 24 hours", Clock::Day24Long, 1, 10 * Minute, NoTime, LongFinish,
     Then::Nothing, NoTime, Writer::None, 1, LongFinish, nullptr},
    {"Speichern: a 24-hour card's finish deleted, then a start typed 12:39 before it, less than 12 hours",
     Clock::Day24, 2, 10 * Minute, 12 * Hour, LongFinish, Then::DeletedAndStartTyped, 10 * Minute, Writer::Save, 2,
     NoTime, LongRefused},
    {"the card check: a 24-hour card's finish deleted, then a start typed 12:39 before it, less than 12 hours",
     Clock::Day24, 2, 10 * Minute, 12 * Hour, LongFinish, Then::DeletedAndStartTyped, 10 * Minute,
     Writer::CardCheck, 2, NoTime, nullptr},
    {"Speichern: the same in an event of 12 to 24 hours", Clock::Day24Long, 2, 10 * Minute, 12 * Hour, LongFinish,
     Then::DeletedAndStartTyped, 10 * Minute, Writer::Save, 2, LongFinish, nullptr},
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

    // The event's "Wettkampfdauer" that goes with the card's clock.
    void setDuration(Clock clock)
    {
        for (TCardOptions *o : {&arrival->Settings().Options, &settings.Options}) {
            o->SC6UseWeekday = clock == Clock::Day24Weekday;
            o->SC5Use12H = clock == Clock::Day24Long || clock == Clock::Day24Weekday;
        }
    }
    TEventTiming timing() { return TEventTiming{ZeroTime, zeroDate, settings.Options}; }
    TZielEingabeTables deskTables() { return TZielEingabeTables{teiln, teilnSt, kat, club}; }

    // Opens the event with the protocol's columns.
    void prepare()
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
    }
    void refreshAll()
    {
        for (db::Table *t : {&teiln, &teilnSt, &kat, &siTeiln})
            t->Refresh();
    }
    // The finish of leg `leg` of team `id` typed at the desk; what its protocol says.
    QStringList typeFinish(int id, int leg, WKZeit time)
    {
        refreshAll();
        TZielEingabeInput in{QString::number(id), QString::number(leg), time, ZielStatusKept};
        TZielEingabeResult r = CheckZielEingabe(deskTables(), in, [] { return true; });
        EXPECT_TRUE(r.Ok) << r.Message.toStdString();
        if (!r.Ok)
            return {};
        WriteZielEingabe(deskTables(), in, r, timing());
        TProtocolSettings s;
        s.TimeFormat = 1;
        QStringList notices = BuildZielEingabeLog(grid, deskTables(), r, s).Notices;
        for (QString &n : notices)
            n = n.trimmed();
        return notices;
    }
    // "Speichern" of runner `runnerId` with `edits`; what the save says.
    QStringList save(int runnerId, const TEvalEdits &edits)
    {
        auto t = tables();
        const TEvalShown shown = ShowRunner(t, bahnen, settings, 0, *record, runnerId);
        TEvalSaveInput in = SaveInputOf(shown, *record, edits, shown.Status, settings, false);
        if (!CheckBeforeSave(*record, in, QStringLiteral("Chips auswerten"), 46001.25)) {
            ADD_FAILURE() << "save refused";
            return {};
        }
        TProtocolSettings s;
        s.TimeFormat = 1;
        return EvalSavedText(SaveEvaluation(t, *record, in), s).split(u'\n', Qt::SkipEmptyParts);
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
    setDuration(c.clock);
    refreshAll();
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
        cfg.SC6UseWeekday = settings.Options.SC6UseWeekday;
        cfg.SC5Use12H = settings.Options.SC5Use12H;
        CheckEventCardTimes(*RlyWKDaten, cfg, RlyWKDaten->EventUi());
        break;
    }
    case Writer::Save: {
        auto t = tables();
        const TEvalShown shown = ShowRunner(t, bahnen, settings, 0, *record, runnerId);
        TEvalSaveInput in = SaveInputOf(shown, *record, TEvalEdits{}, shown.Status, settings, false);
        // The punches of a card that knows its time, or that of a 24-hour
        // card that only the next day would put 12 hours or more after the
        // start, lie before the start now: the jury saves all the same.
        const bool beforeStart =
            c.finish < c.change
            && (c.clock == Clock::Day24Weekday || (c.clock == Clock::Day24 && c.finish + Day - c.change >= 12 * Hour));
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
    prepare();
    int id = 10;
    for (const PlacementCase &c : Cases) {
        SCOPED_TRACE(c.what);
        runCase(c, ++id);
        messages.clear();
    }
}

// The writers that give leg 1 a finish after the finish leg 2 holds from its
// card: the desk types it an hour late, a card read again after a runner
// file exchanged legs 1 and 3 (leg 3's card read as leg 1's), the card check
// (leg 1's card says an hour later than its leg holds), "Speichern" with the
// finish punch typed, and a chip move that gives leg 1 leg 3's card.
enum class LateWriter { Desk, ReadAgain, CardCheck, Save, ChipMove };

const char *lateWriterName(LateWriter w)
{
    switch (w) {
    case LateWriter::Desk:
        return "desk";
    case LateWriter::ReadAgain:
        return "card read again";
    case LateWriter::CardCheck:
        return "card check";
    case LateWriter::Save:
        return "Speichern";
    case LateWriter::ChipMove:
        break;
    }
    return "chip move";
}

const char *clockName(Clock c)
{
    switch (c) {
    case Clock::Si5:
        return "SI-card 5";
    case Clock::Day24:
        return "24-hour card, less than 12 hours";
    case Clock::Day24Long:
        return "24-hour card, 12 to 24 hours";
    case Clock::Day24Weekday:
        break;
    }
    return "24-hour card with weekday";
}

// Leg 1 finished at 0:40:00, leg 2's card at 1:20:00, leg 3's at 2:00:00.
// Each writer gives leg 1 a finish after 1:20:00 (1:40:00, or leg 3's
// 2:00:00): leg 2 keeps its start 0:40:00 and the finish its card gave it,
// and so does leg 3, with the card's record of what it gave; the writer says
// so. (Placed again against a start of 1:40:00, the card of leg 2 would give
// 13:20:00 on an SI-card 5's clock and 25:20:00 on a 24-hour clock.)
TEST_F(FinishPlacementTest, ANextLegsFinishBeforeTheNewFinishKeepsItsStartAndItsCard)
{
    constexpr WKZeit Finish1 = 40 * Minute, Finish2 = 80 * Minute, Finish3 = 120 * Minute, Late1 = 100 * Minute;
    prepare();
    const QString kept = NextStartKeptText();
    int id = 30;
    for (const LateWriter writer :
         {LateWriter::Desk, LateWriter::ReadAgain, LateWriter::CardCheck, LateWriter::Save, LateWriter::ChipMove}) {
        for (const Clock clock : {Clock::Si5, Clock::Day24, Clock::Day24Long}) {
            ++id;
            SCOPED_TRACE(std::string(lateWriterName(writer)) + ", " + clockName(clock));
            addCategory(id, 10 * Minute);
            addTeam(id, {id * 100 + 1, id * 100 + 2, id * 100 + 3}, id);
            setDuration(clock);
            refreshAll();
            const WKZeit finishes[] = {Finish1, Finish2, Finish3};
            for (int leg = 1; leg <= 3; ++leg)
                readWithProtocol(makeCard(clock, id * 100 + leg, leg, finishes[leg - 1]));
            ASSERT_EQ(teamInt(id, QStringLiteral("Ziel2")), Finish2);
            ASSERT_EQ(teamInt(id, QStringLiteral("Start3")), Finish2);
            ASSERT_EQ(teamInt(id, QStringLiteral("Ziel3")), Finish3);
            refreshAll();

            QStringList said;
            WKZeit leg1 = Late1;
            switch (writer) {
            case LateWriter::Desk:
                said = typeFinish(id, 1, Late1);
                break;
            case LateWriter::ReadAgain:
                // The file gives the runner of leg 3 leg 1, and leg 3 to the
                // runner of leg 1.
                setField(teilnSt, QStringLiteral("IdNr"), id * 10 + 1, QStringLiteral("LNr"), 9);
                setField(teilnSt, QStringLiteral("IdNr"), id * 10 + 3, QStringLiteral("LNr"), 1);
                setField(teilnSt, QStringLiteral("IdNr"), id * 10 + 1, QStringLiteral("LNr"), 3);
                refreshAll();
                messages.answer(mrYes, QStringLiteral("bereits ein Chip eingelesen"));
                said = readWithProtocol(makeCard(clock, id * 100 + 3, 3, Finish3));
                leg1 = Finish3;
                break;
            case LateWriter::CardCheck: {
                // Leg 1's card holds a finish punch an hour after the finish
                // it gave its leg when it was stored.
                ASSERT_TRUE(siTeiln.Locate(QStringLiteral("IdNr"), id * 10 + 1));
                siTeiln.Edit();
                db::Field &punch = siTeiln.FieldByName(QStringLiteral("SIZiel"));
                punch.SetAsInteger(punch.AsInteger() + Late1 - Finish1);
                siTeiln.Post();
                TUrWKCfg cfg;
                cfg.ZT = ZeroTime;
                cfg.ZTDate = zeroDate;
                cfg.UseFinish = true;
                cfg.FinishType = 0;
                cfg.SC6UseWeekday = settings.Options.SC6UseWeekday;
                cfg.SC5Use12H = settings.Options.SC5Use12H;
                messages.answer(mrOk, kept);
                CheckEventCardTimes(*RlyWKDaten, cfg, RlyWKDaten->EventUi());
                if (!messages.shown().isEmpty())
                    said = messages.last().text.split(u'\n');
                break;
            }
            case LateWriter::Save: {
                TEvalEdits edits;
                edits.FinishPunch = Late1;
                said = save(id * 10 + 1, edits);
                break;
            }
            case LateWriter::ChipMove: {
                auto t = tables();
                TChipSource source;
                source.RunnerId = id * 10 + 3;
                source.TeamId = id;
                source.Leg = 3;
                source.StartNr = id;
                source.Chip = id * 100 + 3;
                TProtocolSettings s;
                s.TimeFormat = 1;
                for (const TEvalSaved &saved : MoveChip(t, settings, source, id * 10 + 1, 46001.25))
                    said << EvalSavedText(saved, s).split(u'\n', Qt::SkipEmptyParts);
                leg1 = Finish3;
                break;
            }
            }
            EXPECT_EQ(messages.pendingAnswers(), 0);
            EXPECT_EQ(teamInt(id, QStringLiteral("Ziel1")), leg1);
            EXPECT_EQ(teamInt(id, QStringLiteral("Start2")), Finish1);
            EXPECT_EQ(teamInt(id, QStringLiteral("Ziel2")), Finish2);
            EXPECT_EQ(teamInt(id, QStringLiteral("Start3")), Finish2);
            EXPECT_EQ(card(id * 10 + 2, LegFinishField).toInt(), Finish2);
            EXPECT_TRUE(said.join(u'\n').contains(kept)) << said.join(u'\n').toStdString();
            EXPECT_FALSE(said.join(u'\n').contains(QStringLiteral("neu zur Startzeit gerechnet")));
            if (writer == LateWriter::Desk) {
                // The typo put right gives every value back.
                typeFinish(id, 1, Finish1);
                EXPECT_EQ(teamInt(id, QStringLiteral("Ziel1")), Finish1);
                EXPECT_EQ(teamInt(id, QStringLiteral("Start2")), Finish1);
                EXPECT_EQ(teamInt(id, QStringLiteral("Ziel2")), Finish2);
                EXPECT_EQ(teamInt(id, QStringLiteral("Start3")), Finish2);
                EXPECT_EQ(teamInt(id, QStringLiteral("Ziel3")), Finish3);
                EXPECT_EQ(card(id * 10 + 2, LegFinishField).toInt(), Finish2);
            }
            messages.clear();
        }
    }
}

// A card's finish that no leg takes (it lies before the leg's start) leaves
// the finish the leg holds: a card that knows its time read for a leg whose
// finish was typed, and "Speichern" with a finish punch typed before the
// leg's start on a leg that holds its card's finish.
TEST_F(FinishPlacementTest, ARefusedCardFinishLeavesTheFinishTheLegHolds)
{
    prepare();
    const struct
    {
        const char *what;
        Writer writer;
        WKZeit held;       // the finish leg 2 holds before the writer
    } cases[] = {
        {"read", Writer::ReadAgain, 95 * Minute},
        {"Speichern", Writer::Save, 90 * Minute},
    };
    int id = 60;
    for (const auto &c : cases) {
        ++id;
        SCOPED_TRACE(c.what);
        addCategory(id, 10 * Minute);
        addTeam(id, {id * 100 + 1, id * 100 + 2, id * 100 + 3}, id);
        setDuration(Clock::Day24Weekday);
        refreshAll();
        setTeam(id, QStringLiteral("Ziel1"), 60 * Minute);
        setTeam(id, QStringLiteral("Start2"), 60 * Minute);
        QStringList said;
        if (c.writer == Writer::ReadAgain) {
            setTeam(id, QStringLiteral("Ziel2"), c.held);
            setTeam(id, QStringLiteral("Start3"), c.held);
            refreshAll();
            said = readWithProtocol(makeCard(Clock::Day24Weekday, id * 100 + 2, 2, 50 * Minute));
            EXPECT_EQ(card(id * 10 + 2, QStringLiteral("SICnt")).toInt(), 1);
        } else {
            refreshAll();
            readWithProtocol(makeCard(Clock::Day24Weekday, id * 100 + 2, 2, c.held));
            ASSERT_EQ(teamInt(id, QStringLiteral("Ziel2")), c.held);
            refreshAll();
            TEvalEdits edits;
            edits.FinishPunch = 55 * Minute;
            // Its punches lie after that finish: the jury saves all the same.
            messages.answer(mrYes, QStringLiteral("Die zeitliche Reihenfolge der Stempel"));
            said = save(id * 10 + 2, edits);
            EXPECT_EQ(messages.pendingAnswers(), 0);
            messages.clear();
        }
        EXPECT_EQ(teamInt(id, QStringLiteral("Ziel2")), c.held);
        EXPECT_EQ(teamInt(id, QStringLiteral("Start3")), c.held);
        EXPECT_TRUE(said.join(u'\n').contains(QLatin1String(Refused))) << said.join(u'\n').toStdString();
        EXPECT_TRUE(messages.shown().isEmpty());
    }
}

} // namespace
} // namespace rdesk::test
