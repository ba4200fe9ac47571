// A runner's registered chip through random sequences of the jury's moves,
// swaps and deletes (the number kept or not), cards read at the finish for
// the runner the chip finds, cards given to a runner in the owner dialog,
// cards parked on a reserve place and runner rows deleted (a runner or team
// deleted in the entries, a category with fewer legs). The oracle is a model of what the user
// needs, kept apart from the code: who is registered with which chip, which
// card each runner holds, and so which runner each chip number finds. Moves
// and swaps undone in reverse must leave every runner as he was. Fixed seeds
// here; RDESK_CHIP_SEQUENCE_SEEDS=n runs seeds 1 to n.
//
// Beside it the cases the tester reported, each as a test of its own.

#include "EvalFixture.h"

#include "finish/evaluation/ChipMove.h"

#include "data/RlyWKDaten.h"
#include "data/RunnerChips.h"
#include "platform/db/Database.h"

#include <QRandomGenerator>

#include <map>
#include <optional>

namespace rdesk::test {
namespace {

// What the user needs to know of the runners' chips.
struct ChipModel
{
    struct Runner
    {
        int team = -1, leg = -1;
        int registered = 0; // the chip number he is registered with (0: none)
        int card = 0;       // the chip of the card he holds (0: none)
        bool reserve = false;
    };
    std::map<int, Runner> runners;

    bool heldByAnother(int chip, int id) const
    {
        for (const auto &[other, r] : runners)
            if (other != id && r.card == chip)
                return true;
        return false;
    }
    // The number the finish finds runner `id` by: the chip of the card he
    // holds; without a card the number he is registered with, unless another
    // runner holds that card.
    int found(int id) const
    {
        const Runner &r = runners.at(id);
        if (r.card)
            return r.card;
        return r.registered && !heldByAnother(r.registered, id) ? r.registered : 0;
    }
    bool findsSomebody(int chip) const
    {
        for (const auto &entry : runners)
            if (found(entry.first) == chip)
                return true;
        return false;
    }
    // The jury's commands and the finish.
    void move(int from, int to)
    {
        runners[to].card = runners[from].card;
        runners[from].card = 0;
        if (runners[from].reserve)
            runners.erase(from);
    }
    void swap(int a, int b) { std::swap(runners[a].card, runners[b].card); }
    void remove(int id, bool keepNumber)
    {
        Runner &r = runners[id];
        const int chip = r.card;
        r.card = 0;
        if (r.reserve) {
            runners.erase(id);
        } else if (keepNumber) {
            // the number he is found by is his from now on, nobody else's
            for (auto &entry : runners)
                if (entry.second.registered == chip)
                    entry.second.registered = 0;
            r.registered = chip;
        } else if (r.registered == chip) {
            r.registered = 0;
        }
    }
    void give(int id, int chip) { runners[id].card = chip; }
};

class ChipSequenceTest : public EvalFixture
{
protected:
    static constexpr double Now = 46001.25;

    static std::initializer_list<int> codesOf(int leg)
    {
        static const std::initializer_list<int> codes[] = {{31, 32, 33}, {41, 42, 43}, {51, 52, 53}};
        return codes[leg - 1];
    }
    TChipSource source(int runnerId)
    {
        TChipSource s;
        s.RunnerId = runnerId;
        s.TeamId = runner(runnerId, QStringLiteral("StIdNr")).toInt();
        s.Leg = runner(runnerId, QStringLiteral("LNr")).toInt();
        s.StartNr = team(s.TeamId, QStringLiteral("StartNr")).toInt();
        s.Chip = runnerChip(runnerId);
        return s;
    }
    QVariant dbValue(const char *sql, int id) { return teilnSt.GetDatabase()->scalar(QLatin1String(sql), {id}); }
    // The chip of the card runner `id` holds as stored, 0: none.
    int heldCard(int id)
    {
        return std::max(0, dbValue("SELECT SIKartenNr FROM SITeiln WHERE IdNr = ? AND SICnt > 0", id).toInt());
    }
    int foundBy(int id) { return std::max(0, dbValue("SELECT SIKartenNr FROM TeilnSt WHERE IdNr = ?", id).toInt()); }
    int registered(int id) { return std::max(0, RegisteredChipOf(teilnSt, siTeiln, id)); }
    // The card of chip `chip` read at the finish (runner `id`'s course); the
    // owner dialog, when it comes, answers `owner`'s start number and leg.
    void readAtFinish(int chip, int leg, std::optional<std::pair<int, int>> owner, bool overwrite)
    {
        arrival->SetLastChip(-1); // a card of its own, not the last one read again
        if (owner)
            owners = {*owner};
        if (overwrite)
            messages.answer(mrYes, QStringLiteral("bereits ein Chip eingelesen"));
        const std::size_t before = stored.size();
        read(siCard(chip, codesOf(leg), 60));
        ASSERT_EQ(stored.size(), before + 1);
        EXPECT_TRUE(owners.empty());
        EXPECT_EQ(messages.pendingAnswers(), 0);
    }
    // Every runner of the model as stored: the number that finds him, the
    // card he holds, the number he is registered with; no number finds two
    // runners; the reserve places the model has no more are gone.
    void expectAsModel(const ChipModel &model, const QList<int> &gone, const QString &after)
    {
        SCOPED_TRACE(after.toStdString());
        for (const auto &[id, r] : model.runners) {
            SCOPED_TRACE(id);
            EXPECT_EQ(foundBy(id), model.found(id));
            EXPECT_EQ(heldCard(id), r.card);
            EXPECT_EQ(registered(id), r.registered);
        }
        for (int id : gone)
            EXPECT_FALSE(dbValue("SELECT IdNr FROM TeilnSt WHERE IdNr = ?", id).isValid()) << id;
        const QVariant twice = teilnSt.GetDatabase()->scalar(
            QStringLiteral("SELECT SIKartenNr FROM TeilnSt WHERE SIKartenNr > 0 GROUP BY SIKartenNr "
                           "HAVING COUNT(*) > 1 LIMIT 1"));
        EXPECT_FALSE(twice.isValid() && !twice.isNull()) << "chip " << twice.toInt() << " finds two runners";
    }
    struct Seen
    {
        int found, card, registered;
        bool operator==(const Seen &) const = default;
    };
    std::map<int, Seen> seen(const ChipModel &model)
    {
        std::map<int, Seen> out;
        for (const auto &entry : model.runners)
            out[entry.first] = {foundBy(entry.first), heldCard(entry.first), registered(entry.first)};
        return out;
    }

    // One random sequence: three teams (ids from `firstTeam`) with chips of
    // their own (`chipBase` + ...), some read, then random commands, then
    // moves and swaps undone in reverse.
    void runSequence(quint32 seed, int firstTeam, int chipBase);
};

void ChipSequenceTest::runSequence(quint32 seed, int firstTeam, int chipBase)
{
    SCOPED_TRACE(QStringLiteral("seed %1").arg(seed).toStdString());
    QRandomGenerator random(seed);
    const auto pick = [&](const QList<int> &from) { return from.at(int(random.bounded(quint32(from.size())))); };
    ChipModel model;
    QList<int> gone;
    int fresh = chipBase + 500;
    for (int team = firstTeam; team < firstTeam + 3; ++team) {
        std::vector<int> chips;
        for (int leg = 1; leg <= 3; ++leg)
            chips.push_back(random.bounded(5u) == 0 ? 0 : chipBase + (team - firstTeam) * 10 + leg);
        addTeam(team, {chips[0], chips[1], chips[2]});
        for (int leg = 1; leg <= 3; ++leg)
            model.runners[team * 10 + leg] = {team, leg, chips[std::size_t(leg - 1)], 0, false};
    }
    for (db::Table *t : {&teiln, &teilnSt, &siTeiln})
        t->Refresh();
    const auto runnersWhere = [&](auto keep) {
        QList<int> out;
        for (const auto &[id, r] : model.runners)
            if (keep(id, r))
                out << id;
        return out;
    };
    const auto cardOfNobody = [&] {
        QList<int> chips{fresh + 1};
        for (const auto &entry : model.runners)
            if (entry.second.registered && !model.findsSomebody(entry.second.registered))
                chips << entry.second.registered;
        const int chip = pick(chips);
        if (chip > fresh)
            ++fresh;
        return chip;
    };
    // The cards read at the finish for the runners the chip finds.
    for (const auto &[id, r] : std::map(model.runners)) {
        if (r.registered && random.bounded(2u) == 0) {
            readAtFinish(r.registered, r.leg, std::nullopt, false);
            model.give(id, r.registered);
        }
    }
    expectAsModel(model, gone, QStringLiteral("cards read"));

    auto t = tables();
    const int steps = 10;
    for (int step = 0; step < steps && !HasFailure(); ++step) {
        const QList<int> holders = runnersWhere([](int, const ChipModel::Runner &r) { return r.card != 0; });
        const QList<int> people = runnersWhere([](int, const ChipModel::Runner &r) { return !r.reserve; });
        const QList<int> peopleWithCard =
            runnersWhere([](int, const ChipModel::Runner &r) { return !r.reserve && r.card != 0; });
        const QList<int> readable = runnersWhere([&](int id, const ChipModel::Runner &r) {
            return !r.reserve && !r.card && r.registered && model.found(id) == r.registered;
        });
        QString what;
        switch (random.bounded(8u)) {
        case 0: // "Verschieben", the question answered "Ja"
        case 1: {
            if (holders.isEmpty())
                continue;
            const int from = pick(holders);
            const int to = pick(people);
            if (from == to)
                continue;
            what = QStringLiteral("move %1 -> %2").arg(from).arg(to);
            MoveChip(t, settings, source(from), to, Now);
            model.move(from, to);
            if (!model.runners.count(from))
                gone << from;
            break;
        }
        case 2: { // "Tauschen"
            if (peopleWithCard.size() < 2)
                continue;
            const int a = pick(peopleWithCard);
            const int b = pick(peopleWithCard);
            if (a == b)
                continue;
            what = QStringLiteral("swap %1 <-> %2").arg(a).arg(b);
            SwapChips(t, settings, source(a), b, Now);
            model.swap(a, b);
            break;
        }
        case 3: { // "Chip loeschen", the number kept or not
            if (holders.isEmpty())
                continue;
            const int id = pick(holders);
            const bool keep = !model.runners[id].reserve && random.bounded(2u) == 0;
            what = QStringLiteral("delete %1%2").arg(id).arg(keep ? QStringLiteral(" keeping the number") : QString());
            DeleteChip(t, settings, id, keep);
            model.remove(id, keep);
            if (!model.runners.count(id))
                gone << id;
            break;
        }
        case 4: { // a card of nobody given to a runner in the owner dialog
            const int chip = cardOfNobody();
            const int id = pick(people);
            const ChipModel::Runner r = model.runners[id];
            what = QStringLiteral("owner dialog: %1 for %2").arg(chip).arg(id);
            readAtFinish(chip, r.leg, std::make_pair(r.team, r.leg), r.card != 0);
            model.give(id, chip);
            break;
        }
        case 5: { // a card read at the finish, found by its chip
            if (readable.isEmpty())
                continue;
            const int id = pick(readable);
            const ChipModel::Runner r = model.runners[id];
            what = QStringLiteral("read %1 for %2").arg(r.registered).arg(id);
            readAtFinish(r.registered, r.leg, std::nullopt, false);
            model.give(id, r.registered);
            break;
        }
        case 6: { // a card of nobody parked on a reserve place
            const int chip = cardOfNobody();
            what = QStringLiteral("reserve place: %1").arg(chip);
            arrival->Settings().SilentMode = true;
            readAtFinish(chip, 1, std::nullopt, false);
            arrival->Settings().SilentMode = false;
            ASSERT_TRUE(stored.back().reserve);
            model.runners[stored.back().runner] = {-1, 1, 0, chip, true};
            break;
        }
        case 7: { // a runner row deleted with its card
            if (people.size() < 4)
                continue;
            const int id = pick(people);
            what = QStringLiteral("runner %1 deleted").arg(id);
            teilnSt.Refresh();
            ASSERT_TRUE(teilnSt.Locate(QStringLiteral("IdNr"), id));
            db::Transaction tx(*teilnSt.GetDatabase());
            TRlyWKDaten::DeleteRunnerRow(teilnSt);
            tx.commit();
            model.runners.erase(id);
            gone << id;
            break;
        }
        }
        for (db::Table *table : {&teiln, &teilnSt, &siTeiln})
            table->Refresh();
        expectAsModel(model, gone, what);
    }

    // Moves onto runners without a card and swaps, then undone in reverse.
    const std::map<int, Seen> before = seen(model);
    struct Done
    {
        bool swap;
        int a, b;
    };
    QList<Done> done;
    for (int step = 0; step < 6 && !HasFailure(); ++step) {
        const QList<int> withCard =
            runnersWhere([](int, const ChipModel::Runner &r) { return !r.reserve && r.card != 0; });
        const QList<int> without =
            runnersWhere([](int, const ChipModel::Runner &r) { return !r.reserve && r.card == 0; });
        if (withCard.isEmpty())
            break;
        const bool swap = without.isEmpty() || (withCard.size() > 1 && random.bounded(2u) == 0);
        const int a = pick(withCard);
        const int b = swap ? pick(withCard) : pick(without);
        if (a == b)
            continue;
        if (swap) {
            SwapChips(t, settings, source(a), b, Now);
            model.swap(a, b);
        } else {
            MoveChip(t, settings, source(a), b, Now);
            model.move(a, b);
        }
        done << Done{swap, a, b};
        expectAsModel(model, gone, QStringLiteral("%1 %2 %3").arg(swap ? "swap" : "move").arg(a).arg(b));
    }
    for (auto it = done.crbegin(); it != done.crend() && !HasFailure(); ++it) {
        if (it->swap) {
            SwapChips(t, settings, source(it->a), it->b, Now);
            model.swap(it->a, it->b);
        } else {
            MoveChip(t, settings, source(it->b), it->a, Now);
            model.move(it->b, it->a);
        }
        expectAsModel(model, gone, QStringLiteral("undone: %1 %2 %3").arg(it->swap ? "swap" : "move").arg(it->a).arg(it->b));
    }
    EXPECT_TRUE(seen(model) == before) << "moves and swaps undone in reverse leave a runner changed";
}

TEST_F(ChipSequenceTest, RandomSequencesMatchTheModel)
{
    begin();
    const int seeds = qEnvironmentVariableIsSet("RDESK_CHIP_SEQUENCE_SEEDS")
                          ? qEnvironmentVariableIntValue("RDESK_CHIP_SEQUENCE_SEEDS")
                          : 12;
    for (int seed = 1; seed <= seeds && !HasFailure(); ++seed)
        runSequence(quint32(seed), 100 * seed, 100000 + seed * 1000);
}

// ---- The cases the tester reported ------------------------------------------------------------

// Yßel (leg 1 of team 1, chip 12223) and Egger (leg 1 of team 2, chip
// 12224), both read: their cards swapped, swapped back, then both deleted
// without keeping the numbers. Neither keeps a number, and card 12223 read
// again is a card of nobody: the owner dialog asks.
TEST_F(ChipSequenceTest, SwappedBackAndDeletedWithoutTheNumbersLeavesNoChipWithTheOther)
{
    addTeam(1, {12223, 1002, 1003});
    addTeam(2, {12224, 2002, 2003});
    begin();
    read(siCard(12223, {31, 32, 33}, 60));
    read(siCard(12224, {31, 32, 33}, 65));
    auto t = tables();
    SwapChips(t, settings, source(11), 21, Now);
    SwapChips(t, settings, source(11), 21, Now);
    ASSERT_EQ(cardChip(11), 12223);
    ASSERT_EQ(cardChip(21), 12224);
    DeleteChip(t, settings, 11, false);
    DeleteChip(t, settings, 21, false);
    EXPECT_EQ(runnerChip(11), -1);
    EXPECT_EQ(runnerChip(21), -1);

    owners = {{-1, -1}};
    messages.answer(mrNo, QStringLiteral("Reserveplatz"));
    arrival->SetLastChip(-1);
    read(siCard(12223, {31, 32, 33}, 60));
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_FALSE(hasCardRow(21));
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

// A card given at the finish by the owner dialog to a runner registered with
// a chip of his own: he holds the card and is found by its chip, and moved
// away by the jury the card leaves him his own chip.
TEST_F(ChipSequenceTest, ACardGivenInTheOwnerDialogKeepsTheRunnersOwnChip)
{
    addTeam(1, {12243, 1002, 1003});
    addTeam(2, {2001, 2002, 2003});
    begin();
    owners = {{1, 1}};
    read(siCard(7777, {31, 32, 33}, 60));
    ASSERT_EQ(cardChip(11), 7777);
    EXPECT_EQ(runnerChip(11), 7777);
    auto t = tables();
    MoveChip(t, settings, source(11), 22, Now);
    EXPECT_EQ(runnerChip(11), 12243);
    EXPECT_EQ(runnerChip(22), 7777);
    // and back: found by the card again, his own chip still his
    MoveChip(t, settings, source(22), 11, Now);
    EXPECT_EQ(runnerChip(11), 7777);
    EXPECT_EQ(runnerChip(22), 2002);
    DeleteChip(t, settings, 11, false);
    EXPECT_EQ(runnerChip(11), 12243);
}

// A runner whose card the jury moved to another runner is found by his own
// chip again once that card is deleted there without its number.
TEST_F(ChipSequenceTest, ARegisteredChipComesBackWhenTheCardThatTookItIsDeleted)
{
    addTeam(1, {500, 1002, 1003});
    addTeam(2, {12243, 2002, 2003});
    begin();
    read(siCard(500, {31, 32, 33}, 60));
    auto t = tables();
    MoveChip(t, settings, source(11), 21, Now);
    EXPECT_EQ(runnerChip(11), -1);
    EXPECT_EQ(runnerChip(21), 500);
    DeleteChip(t, settings, 21, false);
    EXPECT_EQ(runnerChip(21), 12243);
    EXPECT_EQ(runnerChip(11), 500);
}

} // namespace
} // namespace rdesk::test
