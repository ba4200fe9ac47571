// A relay team's times follow from its facts alone: random sequences of the
// writers of a team's times over night and day relays (the read of an
// SI-card 5, of a 24-hour card and of an Emit card, a finish typed at the
// desk or in the order of the finish punches, "Speichern" in "Chips
// auswerten", the card check, also after the finish mode was changed from
// "Einlauf-Reihenfolge", the category's start and mass-start times as the start-list
// organisation writes them, a runner set into the mass start and taken
// back, "Tauschen" and "Verschieben" of cards in "Chips auswerten"), in every
// "Wettkampfdauer" and every finish mode.
//
// The oracle is a small model of the rule, kept apart from the code: each
// leg goes off at the finish of the leg before unless it has a start of its
// own (leg 1 the category's, a leg marked for the mass start the mass start;
// a changeover after the mass start counts from it); a card whose finish the
// event takes for the leg is placed in the first period of its clock after
// that start (12 hours on an SI-card 5, a day on a 24-hour card whose weekday
// the event does not use, its own time on an Emit card or a 24-hour card with
// its weekday); a typed finish stays as typed. A swap exchanges two runners'
// cards, a move gives the source's card to the target; a leg holds a card's
// finish only while it holds the card.
//
//  (a) The same facts, free of contradictions, written in any order end in
//      the same team, the model's.
//  (b) A sequence with typos that are all put right later (a wrong typed
//      finish, half a day off or an hour, a wrong category start or
//      mass-start time, a runner set into the mass start by mistake) ends as
//      the same sequence without them, and as the model.
//  (c) A sequence with the jury's slips put right later (two legs' cards
//      swapped and swapped back, a card moved to the team beside and back),
//      and with a card moved to the team beside for good, ends as the model
//      says for the cards the legs hold, both teams; with every slip put
//      right, as without them.
// After every write of every sequence, a leg without card holds no finish
// but the one last typed for it.
//
// Fixed seeds; RDESK_TEAM_FACTS_SEEDS=n runs seeds 1 to n of each property.

#include "ManualFixture.h"

#include "data/RlyWKDaten.h"
#include "devices/cards/CardCheck.h"
#include "devices/cards/LegRejudge.h"
#include "finish/evaluation/CardSave.h"
#include "finish/evaluation/ChipMove.h"
#include "finish/manual/ZielSIListe.h"
#include "platform/db/Database.h"
#include "platform/db/MemTable.h"
#include "startlists/massstart/StlNotstart.h"

#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace rdesk::test {
namespace {

constexpr int Legs = 3;
constexpr WKZeit TwelveHours = 12 * Hour;
constexpr WKZeit OneDayTime = 24 * Hour;
constexpr WKZeit Second = 10;

// The event's "Wettkampfdauer": less than 12 hours, 12 to 24 hours, more
// than 24 hours (the weekday of a 24-hour card used).
enum class Duration { Short, Long, Weekday };
// The card a runner of a leg reads.
enum class CardKind { None, Si5, Day24, Emit };

const char *durationName(Duration d)
{
    switch (d) {
    case Duration::Short:
        return "weniger als 12 Stunden";
    case Duration::Long:
        return "12 bis 24 Stunden";
    case Duration::Weekday:
        break;
    }
    return "mehr als 24 Stunden";
}

const char *cardName(CardKind k)
{
    switch (k) {
    case CardKind::None:
        return "none";
    case CardKind::Si5:
        return "SI-card 5";
    case CardKind::Day24:
        return "24-hour card";
    case CardKind::Emit:
        break;
    }
    return "Emit";
}

std::string timeText(WKZeit t)
{
    if (t == NoTime)
        return "none";
    if (t == NotStartTime)
        return "mass-start mark";
    const bool negative = t < 0;
    const WKZeit a = negative ? -t : t;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%d:%02d:%02d", negative ? "-" : "", int(a / Hour), int(a / Minute % 60),
                  int(a / Second % 60));
    return buf;
}

// The facts of a team of three legs (event times after the zero time 9:00).
struct Facts
{
    Duration duration = Duration::Short;
    int finishType = 0;         // "Zeitnahme", "Einlauf-Reihenfolge", "Staffel-Modus": the mode the event ends in
    bool switchMode = false; // the event runs in "Einlauf-Reihenfolge" first, then in `finishType`
    bool night = false;
    WKZeit catStart = 0;
    WKZeit massStart = NoTime; // the category's mass-start time
    int massLeg = 0;           // the leg marked for the mass start (0: none)
    std::array<bool, Legs> typed{};
    std::array<CardKind, Legs> card{};
    std::array<WKZeit, Legs> finish{}; // the true finish: typed, or the card's finish punch
    // The finish punch of the leg's card: its true finish, unless the desk
    // typed another over it after the card was read.
    std::array<WKZeit, Legs> punch{};

    std::string text() const
    {
        std::ostringstream s;
        s << (night ? "night" : "day") << " relay, " << durationName(duration) << ", FinishType " << finishType
          << (switchMode ? " after FinishType 1, with the card check" : "") << ", category start " << timeText(catStart);
        if (massLeg)
            s << ", mass start " << timeText(massStart) << " for leg " << massLeg;
        for (int k = 0; k < Legs; ++k) {
            const std::size_t i = std::size_t(k);
            s << "; leg " << k + 1 << ": " << (typed[i] ? "typed " : "") << "card " << cardName(card[i])
              << " finish " << timeText(finish[i]);
            if (card[i] != CardKind::None && punch[i] != finish[i])
                s << " (card " << timeText(punch[i]) << ")";
        }
        return s.str();
    }
};

// What a team row holds of its legs.
struct TeamState
{
    std::array<WKZeit, Legs> start{};
    std::array<WKZeit, Legs> ziel{};
    std::array<WKZeit, Legs> cardGave{}; // the finish the card records it gave its leg (none without a card)

    std::string text() const
    {
        std::ostringstream s;
        for (int k = 0; k < Legs; ++k)
            s << "Start" << k + 1 << " " << timeText(start[std::size_t(k)]) << ", Ziel" << k + 1 << " "
              << timeText(ziel[std::size_t(k)]) << ", card gave " << timeText(cardGave[std::size_t(k)]) << "; ";
        return s.str();
    }
};

// The card each leg of a team holds: the leg of the team it was read for
// (-1: none).
using Holding = std::array<int, Legs>;

// Every leg of the team holds the card read for it.
Holding ownCards(const Facts &f)
{
    Holding held;
    for (int k = 0; k < Legs; ++k)
        held[std::size_t(k)] = f.card[std::size_t(k)] != CardKind::None ? k : -1;
    return held;
}

// The model of the settling rule: the Start and Ziel each leg ends with
// (Start1 is not the team's: leg 1 goes off at the category's start), where
// the legs of `f` hold the cards `held` of `cards`' legs. A typed finish is
// the leg's whatever card it holds; a card's finish is the leg's only
// while it holds the card.
TeamState model(const Facts &f, const Facts &cards, const Holding &held)
{
    TeamState s;
    const int mode = f.finishType;
    WKZeit before = NoTime; // the settled finish of the leg before
    for (int k = 0; k < Legs; ++k) {
        const std::size_t i = std::size_t(k);
        // What the row holds as the leg's start.
        if (k == 0)
            s.start[i] = NoTime;
        else if (f.massLeg == k + 1)
            s.start[i] = NotStartTime;
        else
            s.start[i] = before;
        // The start the leg's finish is placed against.
        WKZeit start;
        if (k == 0)
            start = f.catStart;
        else if (f.massLeg == k + 1)
            start = f.massStart;
        else
            start = before;
        if (k > 0 && f.massStart != NoTime && start != NoTime && start > f.massStart)
            start = f.massStart; // went off in the mass start
        const int c = held[i];
        const CardKind kind = c < 0 ? CardKind::None : cards.card[std::size_t(c)];
        const WKZeit punch = c < 0 ? NoTime : cards.punch[std::size_t(c)];
        const bool takesCard = kind != CardKind::None && (mode == 0 || (mode == 2 && k < Legs - 1));
        WKZeit ziel = NoTime;
        if (f.typed[i]) {
            ziel = f.finish[i];
        } else if (takesCard && start != NoTime) {
            WKZeit period = 0;
            if (kind == CardKind::Si5)
                period = TwelveHours;
            else if (kind == CardKind::Day24 && f.duration != Duration::Weekday)
                period = OneDayTime;
            if (period) {
                WKZeit d = (punch - start) % period;
                if (d < 0)
                    d += period;
                ziel = start + d;
            } else {
                ziel = punch >= start ? punch : NoTime;
            }
        }
        s.ziel[i] = ziel;
        s.cardGave[i] = takesCard && !f.typed[i] ? ziel : NoTime;
        before = ziel;
    }
    return s;
}

TeamState model(const Facts &f)
{
    return model(f, f, ownCards(f));
}

// The team beside the team of `f` (same category, its runners registered
// with no chip): nothing typed, nobody marked for the mass start; the jury
// may give it cards of the team.
Facts besideFacts(const Facts &f)
{
    Facts b = f;
    b.massLeg = 0;
    b.typed = {};
    b.card = {};
    return b;
}

// One write of the sequence.
enum class Op {
    Read,          // the card of leg `leg` read at the finish
    Type,          // leg's finish `time` typed at "Zielzeiten eingeben"
    PunchOrder,    // leg's finish `time` typed in the order of the finish punches
    Save,          // "Speichern" of the leg's card in "Chips auswerten", nothing edited
    CardCheck,     // the card check of the event
    SwitchTiming,  // the finish mode set to the event's last, then the card check
    CategoryStart, // the category's start `time` in "Startlisten-Organisation"
    MassStartTime, // the category's mass-start time `time` there
    Mark,          // the runner of leg `leg` set into the mass start ("Notstart")
    Unmark,        // and taken back out of it
    Swap,          // "Tauschen" in "Chips auswerten": the cards of legs `leg` and `to` exchanged
    Move,          // "Verschieben" there: the card of leg `leg` given to the runner of leg `to`
};

struct Step
{
    Op op;
    int leg = 0;
    WKZeit time = NoTime;
    // Swap, Move: the target's leg; a leg of the team beside where
    // `fromBeside` (the source) or `toBeside` (the target).
    int to = 0;
    bool fromBeside = false;
    bool toBeside = false;

    std::string text() const
    {
        const std::string l = " leg " + std::to_string(leg);
        const auto where = [](bool beside, int onLeg) {
            return "leg " + std::to_string(onLeg) + (beside ? " of the team beside" : "");
        };
        switch (op) {
        case Op::Swap:
            return "Tauschen " + where(fromBeside, leg) + " with " + where(toBeside, to);
        case Op::Move:
            return "Verschieben " + where(fromBeside, leg) + " to " + where(toBeside, to);
        case Op::Read:
            return "read" + l;
        case Op::Type:
            return "desk" + l + " " + timeText(time);
        case Op::PunchOrder:
            return "punch order" + l + " " + timeText(time);
        case Op::Save:
            return "Speichern" + l;
        case Op::CardCheck:
            return "card check";
        case Op::SwitchTiming:
            return "finish mode changed + card check";
        case Op::CategoryStart:
            return "category start " + timeText(time);
        case Op::MassStartTime:
            return "mass-start time " + timeText(time);
        case Op::Mark:
            return "Notstart" + l;
        case Op::Unmark:
            break;
        }
        return "Notstart taken back" + l;
    }
};

std::string sequenceText(const std::vector<Step> &steps)
{
    std::string s;
    for (const Step &step : steps)
        s += (s.empty() ? "" : " | ") + step.text();
    return s;
}

class Random
{
public:
    explicit Random(quint32 seed) : m_gen(seed) {}
    int below(int n) { return int(m_gen.bounded(quint32(n))); }
    bool chance(int percent) { return below(100) < percent; }
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }
    template <typename T> void shuffle(std::vector<T> &v)
    {
        for (std::size_t i = v.size(); i > 1; --i)
            std::swap(v[i - 1], v[std::size_t(below(int(i)))]);
    }

private:
    QRandomGenerator m_gen;
};

// A race free of contradictions (`maySwitch`: the finish mode may change
// from "Einlauf-Reihenfolge" to "Zeitnahme" or "Staffel-Modus" on the way;
// `typedOver`: the desk may type a leg's finish over its card's, after the
// card was read). `variant` picks the "Wettkampfdauer" and the finish mode,
// so that a few seeds meet every pair.
Facts makeFacts(Random &r, bool maySwitch, int variant, bool typedOver = false)
{
    Facts f;
    f.duration = Duration(variant % 3);
    f.finishType = variant / 3 % 3;
    f.switchMode = maySwitch && f.finishType != 1 && r.chance(40);
    f.night = r.chance(50);
    // A night relay starts 22:00 to 0:30 and crosses midnight; a day relay
    // starts 9:10 to 12:00.
    f.catStart = f.night ? 13 * Hour + r.between(0, 150) * Minute : r.between(1, 18) * 10 * Minute;
    WKZeit start = f.catStart;
    const bool massStart = r.chance(30);
    const int massLeg = r.between(2, Legs);
    for (int k = 0; k < Legs; ++k) {
        const std::size_t i = std::size_t(k);
        if (massStart && k + 1 == massLeg) {
            // The runner before comes in late: the leg goes off in the mass start.
            f.massLeg = massLeg;
            f.massStart = f.finish[i - 1] - r.between(2, 20) * Minute - r.between(0, 59) * Second;
            start = f.massStart;
        }
        f.finish[i] = start + r.between(25, 95) * Minute + r.between(0, 59) * Second;
        f.punch[i] = f.finish[i];
        start = f.finish[i];
        const int mode = f.finishType;
        const bool cardGivesFinish = mode == 0 || (mode == 2 && k < Legs - 1);
        const CardKind kinds[] = {CardKind::Si5, CardKind::Day24, CardKind::Emit};
        if (cardGivesFinish && r.chance(75)) {
            f.card[i] = kinds[r.below(3)];
            // The finish unit's clock was off: the desk types the finish
            // over the card's, which lies a few minutes off.
            if (typedOver && r.chance(30)) {
                f.typed[i] = true;
                f.punch[i] += (r.chance(50) ? 1 : -1) * (r.between(1, 15) * Minute + r.between(0, 59) * Second);
            }
        } else {
            f.typed[i] = true;
            // A card read on a leg whose finish is typed, where the event
            // does not take the finish from the card.
            if (!cardGivesFinish && r.chance(50))
                f.card[i] = kinds[r.below(3)];
        }
    }
    return f;
}

// The writes that give the facts, in the order they were made up.
std::vector<Step> factSteps(const Facts &f, Random &r)
{
    std::vector<Step> steps;
    steps.push_back({Op::CategoryStart, 0, f.catStart});
    if (f.massLeg) {
        steps.push_back({Op::MassStartTime, 0, f.massStart});
        steps.push_back({Op::Mark, f.massLeg, NoTime});
    }
    for (int k = 0; k < Legs; ++k) {
        const std::size_t i = std::size_t(k);
        if (f.card[i] != CardKind::None)
            steps.push_back({Op::Read, k + 1, NoTime});
        if (f.typed[i])
            steps.push_back({r.chance(50) ? Op::Type : Op::PunchOrder, k + 1, f.finish[i]});
        if (f.card[i] != CardKind::None && !f.typed[i] && r.chance(30))
            steps.push_back({Op::Save, k + 1, NoTime});
    }
    for (int n = r.below(3); n > 0; --n)
        steps.push_back({Op::CardCheck});
    if (f.switchMode)
        steps.push_back({Op::SwitchTiming});
    return steps;
}

// Inserts `wrong` somewhere before the step at `right`.
void insertBefore(std::vector<Step> &steps, std::size_t right, const Step &wrong, Random &r)
{
    const std::size_t at = std::size_t(r.below(int(right) + 1));
    steps.insert(steps.begin() + std::ptrdiff_t(at), wrong);
}

// A typo of `t`: an hour, five minutes or half a day off, never before 0:00.
WKZeit typo(WKZeit t, Random &r)
{
    const WKZeit offsets[] = {Hour, -Hour, 5 * Minute, -5 * Minute, TwelveHours, -TwelveHours};
    for (;;) {
        const WKZeit v = t + offsets[r.below(6)];
        if (v >= 0)
            return v;
    }
}

// The sequence `steps` with typos that are put right later: each typed
// finish, the category's start and the mass-start time may be written
// wrong before they are written right, and a runner may be set into the
// mass start by mistake and taken back.
std::vector<Step> withTypos(const Facts &f, std::vector<Step> steps, Random &r)
{
    bool any = false;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step s = steps[i];
        const bool typable = s.op == Op::Type || s.op == Op::PunchOrder || s.op == Op::CategoryStart
                             || s.op == Op::MassStartTime;
        if (!typable || !r.chance(60))
            continue;
        Step wrong = s;
        wrong.time = typo(s.time, r);
        if (s.op == Op::Type || s.op == Op::PunchOrder)
            wrong.op = r.chance(50) ? Op::Type : Op::PunchOrder;
        insertBefore(steps, i, wrong, r);
        ++i;
        any = true;
    }
    // A runner set into the mass start by mistake.
    if (r.chance(40) || !any) {
        int leg = r.between(2, Legs);
        if (leg == f.massLeg)
            leg = leg == 2 ? 3 : 2;
        const std::size_t mark = std::size_t(r.below(int(steps.size()) + 1));
        steps.insert(steps.begin() + std::ptrdiff_t(mark), Step{Op::Mark, leg, NoTime});
        const std::size_t back = mark + 1 + std::size_t(r.below(int(steps.size() - mark)));
        steps.insert(steps.begin() + std::ptrdiff_t(back), Step{Op::Unmark, leg, NoTime});
    }
    return steps;
}

// Which card each leg of the team and of the team beside it holds after
// `steps`: the model of the jury's commands. A read gives the leg the card
// read for it; "Tauschen" exchanges the cards of two runners; "Verschieben"
// gives the source's card to the target and leaves the source without one.
// Empty where a step cannot be made as the sequence says: a read for a leg
// that holds a card or whose card is elsewhere, a command from a runner
// without card, a swap with one, a move onto a runner with a card (the
// jury would lose that card).
struct Holdings
{
    Holding team;
    Holding beside;
};

std::optional<Holdings> holdings(const std::vector<Step> &steps)
{
    Holdings h;
    h.team.fill(-1);
    h.beside.fill(-1);
    const auto at = [&h](bool beside, int leg) -> int & {
        return (beside ? h.beside : h.team)[std::size_t(leg - 1)];
    };
    const auto held = [&h](int card) {
        return std::count(h.team.begin(), h.team.end(), card) + std::count(h.beside.begin(), h.beside.end(), card);
    };
    for (const Step &s : steps) {
        switch (s.op) {
        case Op::Read:
            if (at(false, s.leg) >= 0 || held(s.leg - 1))
                return std::nullopt;
            at(false, s.leg) = s.leg - 1;
            break;
        case Op::Swap:
        case Op::Move: {
            int &from = at(s.fromBeside, s.leg);
            int &to = at(s.toBeside, s.to);
            if (&from == &to || from < 0 || (s.op == Op::Swap) != (to >= 0))
                return std::nullopt;
            if (s.op == Op::Swap) {
                std::swap(from, to);
            } else {
                to = from;
                from = -1;
            }
            break;
        }
        default:
            break;
        }
    }
    return h;
}

// The position after the read of leg `leg`'s card in `steps` (none: npos).
std::size_t afterRead(const std::vector<Step> &steps, int leg)
{
    for (std::size_t i = 0; i < steps.size(); ++i)
        if (steps[i].op == Op::Read && steps[i].leg == leg)
            return i + 1;
    return std::string::npos;
}

// Shuffles `steps`, keeping a finish typed over a card after its read.
void shuffleKeepingTypedOver(const Facts &f, std::vector<Step> &steps, Random &r)
{
    r.shuffle(steps);
    for (int k = 0; k < Legs; ++k) {
        if (f.card[std::size_t(k)] == CardKind::None || !f.typed[std::size_t(k)])
            continue;
        const std::size_t read = afterRead(steps, k + 1) - 1;
        for (std::size_t i = 0; i < read; ++i) {
            if ((steps[i].op == Op::Type || steps[i].op == Op::PunchOrder) && steps[i].leg == k + 1) {
                std::swap(steps[i], steps[read]);
                break;
            }
        }
    }
}

// The sequence `steps` with the jury's slips put right later in "Chips
// auswerten": two legs' cards swapped and swapped back, a card moved to a
// runner of the team beside and moved back; and, where `forGood`, leg 3's
// card moved to leg 1 of the team beside for good (its runner ran with it).
std::vector<Step> withJurySlips(std::vector<Step> steps, Random &r, bool forGood)
{
    const auto insertPair = [&r](std::vector<Step> &s, std::size_t from, const Step &slip, const Step &undo) {
        const std::size_t p = from + std::size_t(r.below(int(s.size() - from) + 1));
        s.insert(s.begin() + std::ptrdiff_t(p), slip);
        const std::size_t q = p + 1 + std::size_t(r.below(int(s.size() - p - 1) + 1));
        s.insert(s.begin() + std::ptrdiff_t(q), undo);
    };
    int slips = r.between(2, 4);
    for (int tries = 0; slips > 0 && tries < 30; ++tries) {
        std::vector<Step> s = steps;
        const int a = r.between(1, Legs);
        if (r.chance(50)) {
            int b = r.between(1, Legs - 1);
            if (b >= a)
                ++b;
            const std::size_t from = std::max(afterRead(s, a), afterRead(s, b));
            if (from == std::string::npos)
                continue;
            Step swap{Op::Swap, a};
            swap.to = b;
            Step back{Op::Swap, r.chance(50) ? a : b};
            back.to = back.leg == a ? b : a;
            insertPair(s, from, swap, back);
        } else {
            const std::size_t from = afterRead(s, a);
            if (from == std::string::npos)
                continue;
            Step away{Op::Move, a};
            away.to = r.between(1, Legs);
            away.toBeside = true;
            Step back{Op::Move, away.to};
            back.fromBeside = true;
            back.to = a;
            insertPair(s, from, away, back);
        }
        // Put right: every card ends where it was without the slip.
        const std::optional<Holdings> slipped = holdings(s), plain = holdings(steps);
        if (slipped && plain && slipped->team == plain->team && slipped->beside == plain->beside) {
            steps = std::move(s);
            --slips;
        }
    }
    const std::size_t read3 = afterRead(steps, Legs);
    if (forGood && read3 != std::string::npos) {
        Step moved{Op::Move, Legs};
        moved.to = 1;
        moved.toBeside = true;
        for (int tries = 0; tries < 10; ++tries) {
            std::vector<Step> s = steps;
            s.insert(s.begin() + std::ptrdiff_t(read3 + std::size_t(r.below(int(s.size() - read3) + 1))), moved);
            if (holdings(s)) {
                steps = std::move(s);
                break;
            }
        }
    }
    return steps;
}

int seedCount()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("RDESK_TEAM_FACTS_SEEDS", &ok);
    return ok && n > 0 ? n : 0;
}

class TeamFactsTest : public ManualFixture, public ::testing::WithParamInterface<int>
{
protected:
    TeamFactsTest()
    {
        // The Emit cards are cleared on 14 June 2026 (a Sunday), the event's day.
        zeroDate = DateTimeToDays(QDateTime(QDate(2026, 6, 14), QTime(0, 0)));
        emitFinishCode = 100;
        UrWKCfg->ZT = ZeroTime;
        UrWKCfg->ZTDate = zeroDate;
        UrWKCfg->EmitFinishCode = emitFinishCode;
        UrWKCfg->UseFinish = true;
        UrWKCfg->UseStart = false;
        start();
        openTables();
        RlyWKDaten->AttachTable(bahnen);
        bahnen.SetTableName(QStringLiteral("Bahnen"));
        bahnen.Open();
        record = std::make_unique<TDBSITeilnSatz>(-1, 1, zeroDate, ZeroTime, false);
        // The writers' boxes (the card check's, a save's question) are
        // answered with their focused button; what the team holds is checked.
        messages.allowUnexpected(true);
    }

    void configure(Duration d, int finishType)
    {
        UrWKCfg->FinishType = finishType;
        UrWKCfg->SC5Use12H = d != Duration::Short;
        UrWKCfg->SC6UseWeekday = d == Duration::Weekday;
        arrival->Settings().Options = TCardOptions::From(*UrWKCfg);
        eval.TimeFormat = 1;
        eval.ZeroTime = ZeroTime;
        eval.ZeroDate = zeroDate;
        eval.Options = TCardOptions::From(*UrWKCfg);
    }
    TEventTiming timing() const { return TEventTiming::Current(); }

    void refreshAll()
    {
        for (db::Table *t : {&teiln, &teilnSt, &kat, &siTeiln, &club})
            t->Refresh();
    }

    static TWaitingCard cardOf(CardKind kind, int chip, int leg, WKZeit finish)
    {
        switch (kind) {
        case CardKind::Si5:
            return legCard(CardClock::Si5, chip, leg, finish);
        case CardKind::Day24:
            // with its weekday: the event's day, 14 June 2026, is a Sunday
            return legCard(CardClock::Day24, chip, leg, finish, 0);
        case CardKind::Emit:
        case CardKind::None:
            break;
        }
        return emitLegCard(chip, leg, finish);
    }

    // The team beside team `id`: the same category, its runners registered
    // with no chip.
    static int beside(int id) { return id + 50; }
    static int runnerAt(int id, bool besideTeam, int leg) { return (besideTeam ? beside(id) : id) * 10 + leg; }

    // Runs `steps` on a team of its own (start number and category `id`,
    // created with the start 0:00 after the zero time) and the team beside
    // it, and gives what the team holds afterwards. After every step a leg
    // of either team without a card holds no finish but the one last typed
    // for it: a card's finish goes with the card.
    TeamState run(const Facts &f, const std::vector<Step> &steps, int id)
    {
        addRow(QStringLiteral("Kat"), {{"KatNr", id}, {"KatKurz", QStringLiteral("K%1").arg(id)},
                                       {"KatLang", "Kategorie"}, {"AnzL", Legs}, {"StartZ1", 0}, {"BahnNr1", 1},
                                       {"BahnNr2", 2}, {"BahnNr3", 3}},
               true);
        addTeam(id, {id * 100 + 1, id * 100 + 2, id * 100 + 3}, id);
        addTeam(beside(id), {0, 0, 0}, id);
        configure(f.duration, f.switchMode ? 1 : f.finishType);
        std::array<WKZeit, Legs> typedNow;
        typedNow.fill(NoTime);
        for (std::size_t i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i + 1) + ": " + steps[i].text());
            refreshAll();
            try {
                apply(f, steps[i], id);
            } catch (const std::exception &e) {
                ADD_FAILURE() << "the write failed: " << e.what();
            }
            if (::testing::Test::HasFatalFailure())
                break;
            if (steps[i].op == Op::Type || steps[i].op == Op::PunchOrder)
                typedNow[std::size_t(steps[i].leg - 1)] = steps[i].time;
            expectNoFinishWithoutCard(id, false, typedNow);
            expectNoFinishWithoutCard(id, true, {NoTime, NoTime, NoTime});
        }
        return stateOf(id);
    }

    // Every leg of team `id` (of the team beside it) that holds no card
    // holds no finish but `typed`.
    void expectNoFinishWithoutCard(int id, bool besideTeam, const std::array<WKZeit, Legs> &typed)
    {
        const int team = besideTeam ? beside(id) : id;
        for (int leg = 1; leg <= Legs; ++leg) {
            if (card(runnerAt(id, besideTeam, leg), QStringLiteral("SIKartenNr")).toInt() > 0)
                continue;
            const WKZeit ziel = teamInt(team, QStringLiteral("Ziel%1").arg(leg));
            if (ziel != NoTime) {
                EXPECT_EQ(timeText(ziel), timeText(typed[std::size_t(leg - 1)]))
                    << "Ziel" << leg << (besideTeam ? " of the team beside" : "") << ", a leg without card";
            }
        }
    }

    // What team `id` (the team beside it) holds.
    TeamState stateOf(int id, bool besideTeam = false)
    {
        TeamState s;
        const int team = besideTeam ? beside(id) : id;
        for (int k = 0; k < Legs; ++k) {
            const std::size_t i = std::size_t(k);
            s.start[i] = teamInt(team, QStringLiteral("Start%1").arg(k + 1));
            s.ziel[i] = teamInt(team, QStringLiteral("Ziel%1").arg(k + 1));
            const QVariant gave = card(runnerAt(id, besideTeam, k + 1), LegFinishField);
            s.cardGave[i] = gave.isValid() && !gave.isNull() ? WKZeit(gave.toInt()) : NoTime;
        }
        return s;
    }

    void apply(const Facts &f, const Step &s, int id)
    {
        const int runnerId = id * 10 + s.leg;
        switch (s.op) {
        case Op::Read: {
            const std::size_t i = std::size_t(s.leg - 1);
            arrival->SetLastChip(-1);
            read(cardOf(f.card[i], id * 100 + s.leg, s.leg, f.punch[i]));
            break;
        }
        case Op::Swap:
        case Op::Move: {
            // As the window makes them: the source shown when "Chip
            // verschieben" starts the move, the target shown when the
            // button is pressed.
            TEvalTables t{teiln, teilnSt, kat, siTeiln, bahnTeil, posReserv};
            const int from = runnerAt(id, s.fromBeside, s.leg), to = runnerAt(id, s.toBeside, s.to);
            TChipSource source = ChipSourceOf(t, club, from);
            source.Shown = ShowRunner(t, bahnen, eval, 0, *record, from).Stored;
            const TEvalStored target = ShowRunner(t, bahnen, eval, 0, *record, to).Stored;
            const TMoveTarget aim = MoveTargetOf(t, source, to);
            if (s.op == Op::Swap) {
                ASSERT_EQ(aim, TMoveTarget::WithCard);
                SwapChips(t, eval, source, to, 46001.25, {}, {source.Shown, target});
            } else {
                ASSERT_EQ(aim, TMoveTarget::WithoutCard);
                MoveChip(t, eval, source, to, 46001.25, {}, {source.Shown, target});
            }
            break;
        }
        case Op::Type: {
            TZielEingabeInput in{QString::number(id), QString::number(s.leg), s.time, ZielStatusKept};
            TZielEingabeResult r = CheckZielEingabe(tables(), in, [] { return true; });
            ASSERT_TRUE(r.Ok) << r.Message.toStdString();
            WriteZielEingabe(tables(), in, r, timing());
            break;
        }
        case Op::PunchOrder: {
            db::MemTable list;
            DefineZielSIList(list);
            list.Open();
            list.Append();
            list.FieldByName(QStringLiteral("IdNr")).SetAsInteger(id);
            list.FieldByName(QStringLiteral("LNr")).SetAsInteger(s.leg);
            list.FieldByName(QStringLiteral("Ziel")).SetAsInteger(s.time);
            list.Post();
            EXPECT_TRUE(PostZielSIRow(list, TZielSITables{teiln, teilnSt, siTeiln, kat, club}));
            list.Close();
            break;
        }
        case Op::Save: {
            if (!card(runnerId, QStringLiteral("IdNr")).isValid())
                break; // not read yet: nothing to save
            TEvalTables t{teiln, teilnSt, kat, siTeiln, bahnTeil, posReserv};
            const TEvalShown shown = ShowRunner(t, bahnen, eval, 0, *record, runnerId);
            TEvalSaveInput in = SaveInputOf(shown, *record, TEvalEdits{}, shown.Status, eval, false);
            if (CheckBeforeSave(*record, in, QStringLiteral("Chips auswerten"), 46001.25))
                SaveEvaluation(t, *record, in);
            break;
        }
        case Op::SwitchTiming:
            configure(f.duration, f.finishType);
            [[fallthrough]];
        case Op::CardCheck: {
            TUrWKCfg cfg;
            cfg.ZT = ZeroTime;
            cfg.ZTDate = zeroDate;
            cfg.UseFinish = true;
            cfg.UseStart = false;
            cfg.FinishType = UrWKCfg->FinishType;
            cfg.SC5Use12H = UrWKCfg->SC5Use12H;
            cfg.SC6UseWeekday = UrWKCfg->SC6UseWeekday;
            cfg.EmitFinishCode = UrWKCfg->EmitFinishCode;
            CheckEventCardTimes(*RlyWKDaten, cfg, RlyWKDaten->EventUi());
            break;
        }
        case Op::CategoryStart:
        case Op::MassStartTime: {
            // The window writes the category and places the legs again in
            // one transaction.
            db::Transaction tx(*teiln.GetDatabase());
            setCategory(id, {{s.op == Op::CategoryStart ? QStringLiteral("StartZ1") : QStringLiteral("NotStartZ1"),
                              s.time}});
            RejudgeSi5FinishesOfCategory(teiln.DatabaseName(), id, timing());
            tx.commit();
            break;
        }
        case Op::Mark:
        case Op::Unmark: {
            int focus = 0;
            const bool set = s.op == Op::Mark;
            if (set && IsValidTime(teamInt(id, QStringLiteral("Ziel%1").arg(s.leg))))
                messages.answer(mrYes, QStringLiteral("Trotzdem in den Notstart setzen?"));
            EXPECT_TRUE(PostNotstart(teiln, {QString::number(id), QString::number(s.leg), set},
                                     QStringLiteral("Notstart"), focus));
            EXPECT_EQ(messages.pendingAnswers(), 0);
            messages.clear();
            break;
        }
        }
    }

    // What the model gives: every leg's Start (from leg 2) and Ziel, and
    // the finish a card records it gave where its finish is the leg's.
    void expectModel(const TeamState &got, const TeamState &want)
    {
        for (int k = 0; k < Legs; ++k) {
            const std::size_t i = std::size_t(k);
            if (k > 0) {
                EXPECT_EQ(timeText(got.start[i]), timeText(want.start[i])) << "Start" << k + 1;
            }
            EXPECT_EQ(timeText(got.ziel[i]), timeText(want.ziel[i])) << "Ziel" << k + 1;
            if (want.cardGave[i] != NoTime) {
                EXPECT_EQ(timeText(got.cardGave[i]), timeText(want.cardGave[i])) << "card of leg " << k + 1;
            }
        }
    }
    // Two runs end in the same team, field by field.
    static void expectSame(const TeamState &a, const TeamState &b)
    {
        EXPECT_EQ(a.text(), b.text());
    }
    // Two runs end in the same team: the same starts and finishes, and the
    // same legs hold their card's finish. Where a leg holds a finish its
    // card did not give, what the card records (the finish it gave when it
    // was read, since typed over, or none) tells every writer the same.
    static void expectSameFinishes(const TeamState &a, const TeamState &b)
    {
        const auto text = [](const TeamState &s) {
            std::string t;
            for (std::size_t i = 0; i < std::size_t(Legs); ++i)
                t += "Start" + std::to_string(i + 1) + " " + timeText(s.start[i]) + ", Ziel" + std::to_string(i + 1)
                     + " " + timeText(s.ziel[i]) + (s.cardGave[i] == s.ziel[i] ? ", the card's; " : "; ");
            return t;
        };
        EXPECT_EQ(text(a), text(b));
    }

    db::Table bahnen;
    TEvalSettings eval;
    std::unique_ptr<TDBSITeilnSatz> record;
};

// Seeds 1 to 10, and the seeds of sequences that once found a fault
// (`found`); RDESK_TEAM_FACTS_SEEDS=n: seeds 1 to n.
std::vector<int> seeds(std::initializer_list<int> found = {})
{
    const int n = seedCount();
    std::vector<int> v;
    for (int s = 1; s <= (n ? n : 10); ++s)
        v.push_back(s);
    if (!n)
        v.insert(v.end(), found);
    return v;
}

class TeamFactsInAnyOrder : public TeamFactsTest
{
};

// (a) The facts written in the order made up and in three shuffled orders.
TEST_P(TeamFactsInAnyOrder, EndInTheModelsTeam)
{
    const int seed = GetParam();
    Random r{quint32(seed)};
    const Facts f = makeFacts(r, true, seed);
    const TeamState want = model(f);
    std::vector<Step> steps = factSteps(f, r);
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + f.text() + "\nmodel: " + want.text());
    std::vector<TeamState> got;
    for (int order = 0; order < 4; ++order) {
        if (order > 0)
            r.shuffle(steps);
        SCOPED_TRACE("order " + std::to_string(order) + ": " + sequenceText(steps));
        got.push_back(run(f, steps, 11 + order));
        expectModel(got.back(), want);
        if (order > 0)
            expectSame(got.back(), got.front());
    }
}

INSTANTIATE_TEST_SUITE_P(Seed, TeamFactsInAnyOrder, ::testing::ValuesIn(seeds()));

class TeamFactsTyposPutRight : public TeamFactsTest
{
};

// (b) The facts in a shuffled order, without typos and with typos put right
// later.
TEST_P(TeamFactsTyposPutRight, EndAsWithoutThem)
{
    const int seed = GetParam();
    Random r{quint32(seed) ^ 0x5eedu};
    // No change of the finish mode while a typo stands.
    const Facts f = makeFacts(r, false, seed + 4);
    const TeamState want = model(f);
    std::vector<Step> steps = factSteps(f, r);
    r.shuffle(steps);
    const std::vector<Step> typos = withTypos(f, steps, r);
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + f.text() + "\nmodel: " + want.text());
    TeamState clean, mended;
    {
        SCOPED_TRACE("without typos: " + sequenceText(steps));
        clean = run(f, steps, 11);
        expectModel(clean, want);
    }
    {
        SCOPED_TRACE("with typos put right: " + sequenceText(typos));
        mended = run(f, typos, 12);
        expectModel(mended, want);
        expectSame(mended, clean);
    }
}

// Seeds 13 and 15: typos put right that left a leg's start or finish behind
// under the former rules of each writer. Seed 86: a runner set into the mass
// start by mistake and taken back while the leg before holds its card's
// finish placed without a start.
INSTANTIATE_TEST_SUITE_P(Seed, TeamFactsTyposPutRight, ::testing::ValuesIn(seeds({13, 15, 86})));

class TeamFactsJurySlips : public TeamFactsTest
{
};

// (c) The facts in a shuffled order (a finish typed over its card's after
// the read), without and with the jury's slips put right in "Chips
// auswerten" (two legs' cards swapped and swapped back, a card moved to a
// runner of the team beside and moved back), and now and then leg 3's card
// moved to the team beside for good: both teams end as the model says for
// the cards their legs hold at the end, and, with every slip put right, as
// without them.
TEST_P(TeamFactsJurySlips, EndAsTheModelSaysForTheCardsTheLegsHold)
{
    const int seed = GetParam();
    Random r{quint32(seed) ^ 0x7a11u};
    const Facts f = makeFacts(r, true, seed + 2, true);
    std::vector<Step> steps = factSteps(f, r);
    shuffleKeepingTypedOver(f, steps, r);
    const std::vector<Step> slipped = withJurySlips(steps, r, r.chance(30));
    const std::optional<Holdings> held = holdings(slipped);
    ASSERT_TRUE(held) << sequenceText(slipped);
    const TeamState want = model(f, f, held->team);
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + f.text() + "\nmodel: " + want.text());
    TeamState clean, mended;
    {
        SCOPED_TRACE("without slips: " + sequenceText(steps));
        clean = run(f, steps, 11);
        expectModel(clean, model(f));
    }
    {
        SCOPED_TRACE("with the jury's slips: " + sequenceText(slipped));
        mended = run(f, slipped, 12);
        expectModel(mended, want);
        {
            SCOPED_TRACE("the team beside");
            expectModel(stateOf(12, true), model(besideFacts(f), f, held->beside));
        }
        if (held->team == ownCards(f))
            expectSameFinishes(mended, clean);
    }
}

// Seeds 14, 26 and 36: a swap made after a card's finish was refused or
// typed over on one of the two legs (and swapped back) left the other card's
// finish on its leg recorded as typed, so a move took the card away without
// its finish.
INSTANTIATE_TEST_SUITE_P(Seed, TeamFactsJurySlips, ::testing::ValuesIn(seeds({14, 26, 36})));

// The cases the sequences found, each on its own.
class TeamFactsCase : public TeamFactsTest
{
};

// An Emit relay under "Zeitnahme": leg 2's card is read (finish 6:32:57)
// before leg 1's (6:01:40), and leg 1's finish is typed at the desk as
// 6:10:00. In "Chips auswerten" the cards of legs 1 and 2 are swapped and
// swapped back, a slip put right; then leg 2's card is moved to leg 2 of
// the team beside, whose runner ran with it. Its finish goes with it: leg 2
// is left without finish, as without the two swaps, and the team beside's
// leg 2 holds it.
TEST_F(TeamFactsCase, ACardMovedAfterASwapPutRightTakesItsFinishAlong)
{
    Facts f;
    f.duration = Duration::Short;
    f.finishType = 0;
    f.catStart = 5 * Hour;
    f.card = {CardKind::Emit, CardKind::Emit, CardKind::None};
    f.typed = {true, false, false};
    f.finish = {6 * Hour + 10 * Minute, 6 * Hour + 32 * Minute + 57 * Second, NoTime};
    f.punch = {6 * Hour + Minute + 40 * Second, f.finish[1], NoTime};
    Step swap{Op::Swap, 1};
    swap.to = 2;
    Step moved{Op::Move, 2};
    moved.to = 2;
    moved.toBeside = true;
    const std::vector<Step> direct = {
        {Op::CategoryStart, 0, f.catStart}, {Op::Read, 2}, {Op::Read, 1}, {Op::Type, 1, f.finish[0]}, moved};
    std::vector<Step> slipped = direct;
    slipped.insert(slipped.end() - 1, {swap, swap});
    const std::optional<Holdings> held = holdings(slipped);
    ASSERT_TRUE(held);
    SCOPED_TRACE(f.text());
    TeamState without, with;
    {
        SCOPED_TRACE("without the swaps: " + sequenceText(direct));
        without = run(f, direct, 11);
    }
    {
        SCOPED_TRACE("with the swaps: " + sequenceText(slipped));
        with = run(f, slipped, 12);
        expectModel(with, model(f, f, held->team));
        expectSameFinishes(with, without);
        EXPECT_EQ(timeText(teamInt(beside(12), QStringLiteral("Ziel2"))), timeText(f.punch[1]))
            << "Ziel2 of the team beside";
    }
}

// A night relay of less than 12 hours ("Zeitnahme", zero time 9:00, the
// category's start 14:13 after it). Leg 2's SI-card 5 (finish 16:45:03) is
// read before leg 1 has a finish: placed without a start, at 4:45:03. Leg
// 3's 24-hour card (17:20:27) is read after it. Leg 3's runner is set into
// the mass start by mistake and taken back: the start the leg would get
// back, 4:45:03, makes its card's finish a leg of 12:35:24, refused in such
// an event. The runner taken back out of the mass start must not go back
// into it: the mark is no fact of the team any more. Leg 1's card read
// (15:40:22) places leg 2 at 16:45:03, and leg 3 starts there.
TEST_F(TeamFactsCase, ARunnerTakenBackOutOfTheMassStartStaysOutWhileTheLegBeforeIsPlacedWithoutAStart)
{
    Facts f;
    f.duration = Duration::Short;
    f.finishType = 0;
    f.night = true;
    f.catStart = 14 * Hour + 13 * Minute;
    f.card = {CardKind::Emit, CardKind::Si5, CardKind::Day24};
    f.finish = {15 * Hour + 40 * Minute + 22 * Second, 16 * Hour + 45 * Minute + 3 * Second,
                17 * Hour + 20 * Minute + 27 * Second};
    f.punch = f.finish;
    const std::vector<Step> steps = {{Op::CategoryStart, 0, f.catStart}, {Op::Read, 2}, {Op::Read, 3},
                                     {Op::Mark, 3},                      {Op::Unmark, 3}};
    SCOPED_TRACE(f.text() + "\n" + sequenceText(steps));
    const TeamState taken = run(f, steps, 11);
    EXPECT_NE(timeText(taken.start[2]), timeText(NotStartTime)) << "Start3 after the mark was taken back";
    refreshAll();
    apply(f, {Op::Read, 1}, 11);
    expectModel(stateOf(11), model(f));
}

} // namespace
} // namespace rdesk::test
