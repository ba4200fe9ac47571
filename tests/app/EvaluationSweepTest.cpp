// One table over the jury commands of "Chips auswerten": "Speichern"
// unchanged and with a finish typed, "Chip verschieben" with "Verschieben"
// (onto a runner with a card and onto one without) and with "Tauschen",
// "Chip loeschen" and a punch inserted; for FinishType 0, 1 and 2, SI-card
// 5, SI-card 6 and Emit, leg 1, the middle leg and the last leg, and a leg
// finish from the card, typed at the finish desk after a card without
// finish punch, typed there over the card's, left by an earlier read of the
// chip that was read again without finish punch, and (SI-card 5) from a
// card whose finish punch lies before the leg's start when the command comes
// (the previous leg's finish typed at the desk hours late before the card
// was read: the read placed it half a day on; typed after the read, it
// leaves the leg's start, as the next leg holds a finish before it), from an
// SI-card 5 read while the previous leg's finish stood hours late by mistake
// and was put right at the desk afterwards (the jury types the card's own
// finish punch again), and from an Emit card read once before the zero time
// and again after the race (its twin reads it only after the race). Further
// groups store the cards and typed finishes under one FinishType and switch
// to another before the commands (the card check runs as the timing
// settings dialog runs it), and run the commands in a category whose last
// leg is a restart leg with its pursuit starts computed (no writer changes
// over into them).
//
// After the commands every leg of every team holds what the card arrival
// would have stored for the cards now assigned, with the finishes typed at
// the desk (or in the window) on top: beside the teams the commands worked
// on, a twin team per team gets the cards now assigned read by the card
// arrival and the typed finishes typed at "Zielzeiten eingeben", and the
// two are compared leg by leg; and every card stored holds its punches at
// the times they were punched. Each group (finish type and card kind) is
// one event with one window, driven through its own commands and keys.

#include "EvalWindowFixture.h"

#include "finish/evaluation/SIStempelDlg.h"
#include "finish/readout/FinishRule.h"

#include "devices/cards/CardCheck.h"

#include "frame/PmComp.h"

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>

#include <map>
#include <optional>

namespace rdesk::test {
namespace {

enum class Kind { SI5, SI6, Emit };
enum class Command { SaveUnchanged, SaveTyped, MoveOntoCard, MoveOntoNoCard, Swap, Delete, InsertPunch };
enum class Origin {
    FromCard,
    TypedAfterNoFinish,
    TypedOverCard,
    ReadAgainNoFinish,
    LateStart,
    CorrectedStart,
    ReadBeforeZero
};

constexpr Command Commands[] = {Command::SaveUnchanged, Command::SaveTyped, Command::MoveOntoCard,
                                Command::MoveOntoNoCard, Command::Swap,     Command::Delete,
                                Command::InsertPunch};
constexpr Origin Origins[] = {Origin::FromCard,          Origin::TypedAfterNoFinish, Origin::TypedOverCard,
                              Origin::ReadAgainNoFinish, Origin::LateStart,          Origin::CorrectedStart,
                              Origin::ReadBeforeZero};
constexpr int Legs = 3;
constexpr int TwinOffset = 500;       // team k's twin is team TwinOffset + k
constexpr int FinishCode = 100;       // the Emit finish unit's code
constexpr int PursuitStart = 8;       // the computed pursuit start of leg 3 in a restart category (minute)
const QDate RaceDay(2025, 6, 14);

const char *nameOf(Command c)
{
    switch (c) {
    case Command::SaveUnchanged: return "Speichern";
    case Command::SaveTyped: return "Speichern mit Zielzeit";
    case Command::MoveOntoCard: return "Verschieben auf Chip";
    case Command::MoveOntoNoCard: return "Verschieben ohne Chip";
    case Command::Swap: return "Tauschen";
    case Command::Delete: return "Chip loeschen";
    case Command::InsertPunch: return "Stempel einfuegen";
    }
    return "";
}

const char *nameOf(Origin o)
{
    switch (o) {
    case Origin::FromCard: return "Ziel vom Chip";
    case Origin::TypedAfterNoFinish: return "getippt, Chip ohne Zielstempel";
    case Origin::TypedOverCard: return "getippt ueber Zielstempel";
    case Origin::ReadAgainNoFinish: return "Ziel vom Chip, nochmals gelesen ohne Zielstempel";
    case Origin::LateStart: return "Ziel vom Chip vor dem spaeteren Start";
    case Origin::CorrectedStart: return "Ziel vom Chip nach berichtigtem Start";
    case Origin::ReadBeforeZero: return "Ziel vom Chip, vor der Nullzeit schon einmal gelesen";
    }
    return "";
}

// A card as it is read: its punches (code, minute after the zero time) and
// its finish punch (minute; -1: none); an Emit card's clock cleared at
// `cleared`, read at `read` (minute; none: a minute after its last punch).
struct CardPlan
{
    QList<std::pair<int, int>> punches;
    int finish = -1;
    int cleared = 5;
    std::optional<int> read;
};

// What a leg holds after the commands: the card now assigned (and an
// earlier read of the same chip: with its finish punch, before it was read
// again without; or before the zero time, which the twin leaves out), the
// finish typed for it (minute; -1: none), the previous leg's finish typed at
// the desk before the card was read (minute; -1: none), and put right to
// `correctedStart` after the read, and whether the
// card came by a chip move (read under the finish type of the commands,
// after the previous leg's finish as it is then).
struct LegModel
{
    std::optional<CardPlan> card;
    std::optional<CardPlan> earlier;
    bool earlyRead = false;
    int typed = -1;
    int lateStart = -1;
    int correctedStart = -1;
    bool moved = false;
};

// The card as the reader delivers it.
TWaitingCard makeCard(Kind kind, int chip, const CardPlan &plan)
{
    TWaitingCard w;
    if (kind == Kind::Emit) {
        // The card's own clock counts from its clearing (5 minutes after the
        // zero time unless planned otherwise); the reader's punch (code 250)
        // one minute after the finish, read at once.
        const int read = plan.read ? *plan.read
                                   : (plan.finish >= 0 ? plan.finish : plan.punches.back().second + 2) + 1;
        const auto cardTime = [&plan](int minute) { return WKZeit(minute - plan.cleared) * Minute; };
        TEmitControlCard c;
        c.CardNo = chip;
        c.ReadTime = QDateTime(RaceDay, QTime(9, 0)).addSecs(qint64(read) * 60);
        std::size_t i = 0;
        c.Entries[i++] = {0, -1, 0};
        for (const auto &[code, minute] : plan.punches)
            c.Entries[i++] = {quint16(code), -1, cardTime(minute)};
        if (plan.finish >= 0)
            c.Entries[i++] = {quint16(FinishCode), -1, cardTime(plan.finish)};
        c.Entries[i++] = {EmitReferenceCode, -1, cardTime(read)};
        c.Entries[i] = {0, -1, 0};
        w.Emit = c;
        return w;
    }
    auto c = std::make_shared<TControlCard>();
    c->Valid = true;
    c->CardNumber = chip;
    const bool si5 = kind == Kind::SI5;
    c->CardKind = si5 ? 5 : 6;
    const qint32 day = si5 ? -1 : 1;
    int i = 0;
    for (const auto &[code, minute] : plan.punches)
        c->Punches[std::size_t(i++)] = {quint16(code), day, ZeroTime + minute * Minute};
    // An SI-card 5 counts one more than it holds.
    c->PunchCount = std::uint8_t(si5 ? i + 1 : i);
    c->StartRecord = {0, -1, NoTime};
    c->CheckRecord = {0, si5 ? -1 : 1, ZeroTime + 5 * Minute};
    // A card without finish punch holds an empty finish record, as the
    // station's decoder gives it (a record of zeros is a punch at 00:00).
    c->FinishRecord = plan.finish >= 0 ? TSITimeRecord{quint16(si5 ? 0 : 2), day, ZeroTime + plan.finish * Minute}
                                       : TSITimeRecord{0, -1, NoTime};
    w.SI = c;
    return w;
}

struct Group
{
    const char *name;
    int finishType;
    Kind kind;
    // The finish type the cards were read and the finishes typed under
    // (-1: the same).
    int storedFinishType = -1;
    // Leg 3 is a restart leg with its pursuit starts computed.
    bool restart = false;
    int stored() const { return storedFinishType < 0 ? finishType : storedFinishType; }
    // The switch runs the card check (FinishType 0 and 2 take finishes
    // from the cards).
    bool checked() const { return stored() != finishType && finishType != 1; }
};

void PrintTo(const Group &g, std::ostream *os)
{
    *os << g.name;
}

// One case: the command on leg `leg` of team `source` (and of `target`).
struct Case
{
    Command command;
    int leg;
    Origin origin;
    int source;
    int target = -1; // -1: none
};

class EvaluationSweepTest : public EvalWindowFixture, public ::testing::WithParamInterface<Group>
{
protected:
    // The first control of the course of leg `leg` (the fixture's category:
    // 31-32-33, 41-42-43, 51-52-53).
    static int firstCode(int leg) { return 21 + 10 * leg; }
    // The minutes a team's finishes have: from its card, typed at the desk,
    // typed in the window (distinct per team, so a swap shows).
    static int cardFinish(int team) { return 30 + team % 50; }
    static int deskFinish(int team) { return 90 + team % 50; }
    static int windowFinish(int team) { return 150 + team % 50; }
    // The previous leg's finish typed at the desk after the card: later than
    // the card's finish.
    static int lateFinish(int team) { return 82 + team % 5; }
    // ... put right to a finish before the card's punches.
    static constexpr int CorrectedFinish = 10;

    // The card of `leg` read for runner `runner` (its chip); a card of an
    // "inserted punch" case lacks its middle control.
    CardPlan cardOf(int team, int leg, Origin origin, bool lacksMiddle) const
    {
        CardPlan plan;
        for (int k = 0; k < 3; ++k)
            if (!(lacksMiddle && k == 1))
                plan.punches.append({firstCode(leg) + k, 11 + k});
        plan.finish = origin == Origin::TypedAfterNoFinish || origin == Origin::ReadAgainNoFinish ? -1 : cardFinish(team);
        return plan;
    }
    void addTeamWithChips(int team)
    {
        addTeam(team, {team * 10 + 1, team * 10 + 2, team * 10 + 3});
    }
    // Reads the cards for the runner of `leg` of `team` and types the
    // finishes at the desk, as `model` says: the earlier read under the
    // finish type `earlierType`, the card under `cardType`.
    void give(int team, int leg, const LegModel &model, int earlierType, int cardType, bool readLate = false)
    {
        const auto readAs = [&](const CardPlan &plan, int finishType) {
            arrival->Settings().Options.FinishType = finishType;
            arrival->SetLastChip(-1);
            read(makeCard(GetParam().kind, team * 10 + leg, plan));
        };
        readLate = readLate || model.moved;
        // The previous leg's finish as it stands when the commands come.
        // A late one is typed before the card is read: typed after it, it
        // would leave the leg's start where it was (the leg holds a finish
        // before it).
        const int previous = model.correctedStart >= 0 ? model.correctedStart : model.lateStart;
        readLate = readLate || model.correctedStart < 0;
        if (model.lateStart >= 0 && readLate)
            typeAtDesk(team, leg - 1, previous * Minute);
        else if (model.correctedStart >= 0)
            typeAtDesk(team, leg - 1, model.lateStart * Minute); // the mistake
        if (model.earlier) {
            readAs(*model.earlier, earlierType);
            messages.answer(mrYes, QStringLiteral("bereits ein Chip"));
        }
        if (model.card)
            readAs(*model.card, cardType);
        if (model.lateStart >= 0 && !readLate)
            typeAtDesk(team, leg - 1, previous * Minute);
        if (model.typed >= 0)
            typeAtDesk(team, leg, model.typed * Minute);
    }
    // Ziel 1..3, Start 2..3 and NcKen 1..3 of every team, by team id.
    std::map<int, QVector<int>> legRows()
    {
        std::map<int, QVector<int>> rows;
        teiln.Refresh();
        for (teiln.First(); !teiln.Eof(); teiln.Next()) {
            QVector<int> row;
            for (int leg = 1; leg <= Legs; ++leg) {
                row << teiln.FieldByName(QStringLiteral("Ziel%1").arg(leg)).AsInteger();
                if (leg < Legs)
                    row << teiln.FieldByName(QStringLiteral("Start%1").arg(leg + 1)).AsInteger();
                const db::Field &status = teiln.FieldByName(QStringLiteral("NcKen%1").arg(leg));
                row << (status.IsNull() ? 0 : std::max(0, status.AsInteger()));
            }
            rows[teiln.FieldByName(QStringLiteral("IdNr")).AsInteger()] = row;
        }
        return rows;
    }

    // The finish typed into the window's finish field (the card's finish
    // punch where the finish comes from the card, else the team's).
    void typeFinish(int minutes)
    {
        TPmWKZeitEdit *edit =
            window->ui->fld_ZielStempel->isEnabled() ? window->ui->fld_ZielStempel : window->ui->fld_Ziel;
        ASSERT_TRUE(edit->isEnabled());
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("%1:00").arg(minutes));
        ASSERT_TRUE(window->Modified());
    }
    void run(const Case &c, std::map<int, LegModel> &model)
    {
        TRlyZielSIKartenAuswertenForm &w = *window;
        goToRunner(c.source, c.leg);
        LegModel &source = model[c.source];
        // A card whose punches lie out of order with the leg's start or the
        // finish (a start set after the card was read) asks before a save:
        // answered "Ja".
        const auto answerOrderQuestion = [&](std::optional<WKZeit> typed) {
            const WKZeit finish = typed ? *typed
                                  : w.ui->fld_ZielStempel->isEnabled() ? w.Card().FinishRec.Time
                                                                        : w.Shown().Ziel;
            if (PunchOrderFaulty(w.Card().Punches, w.Shown().Start, finish,
                                 w.Card().IsEmit() ? EmitReferenceCode : -1))
                messages.answer(mrYes, QStringLiteral("Reihenfolge der Stempel"));
        };
        const auto moveCard = [](LegModel &from, LegModel &to) {
            to.card = from.card;
            to.earlier.reset();
            to.earlyRead = false;
            to.moved = true;
            from.card.reset();
            from.earlier.reset();
        };
        switch (c.command) {
        case Command::SaveUnchanged:
            answerOrderQuestion({});
            w.miPost->trigger();
            break;
        case Command::SaveTyped: {
            const bool cardsPunch = w.ui->fld_ZielStempel->isEnabled();
            // After the start was put right the jury types the card's own
            // finish punch again.
            const int typed = c.origin == Origin::CorrectedStart && cardsPunch ? source.card->finish
                                                                               : windowFinish(c.source);
            typeFinish(typed);
            answerOrderQuestion(typed * Minute);
            w.miPost->trigger();
            source.typed = typed;
            if (cardsPunch)
                source.card->finish = typed;
            break;
        }
        case Command::MoveOntoCard:
            messages.answer(mrYes, QStringLiteral("bereits einen Chip"));
            moveChipTo(c.target, c.leg, w.ui->btn_Verschieben);
            moveCard(source, model[c.target]);
            break;
        case Command::MoveOntoNoCard:
            // The target is registered with a chip of his own.
            messages.answer(mrYes, QStringLiteral("bereits einen Chip"));
            moveChipTo(c.target, c.leg, w.ui->btn_Verschieben);
            moveCard(source, model[c.target]);
            break;
        case Command::Swap: {
            moveChipTo(c.target, c.leg, w.ui->btn_Tauschen);
            LegModel held = model[c.target];
            moveCard(source, model[c.target]);
            moveCard(held, source);
            break;
        }
        case Command::Delete:
            messages.answer(mrYes, QStringLiteral("Chip dieses"));
            messages.answer(mrYes, QStringLiteral("Chipnummer erhalten"));
            w.miDelete->trigger();
            source.card.reset();
            source.earlier.reset();
            break;
        case Command::InsertPunch: {
            // The missing middle control at its minute, after the first punch.
            const std::pair<int, int> punch{firstCode(c.leg) + 1, 12};
            w.RunPunchDialog = [punch](TSIStempelForm &dialog) {
                dialog.SetStempel(punch.first, punch.second * Minute);
                return true;
            };
            w.ui->fld_Stempel->setFocus();
            w.ui->fld_Stempel->setCurrentRow(1);
            QTest::keyClick(w.ui->fld_Stempel, Qt::Key_Insert);
            EXPECT_TRUE(w.Modified());
            answerOrderQuestion({});
            w.miPost->trigger();
            source.card->punches.insert(1, punch);
            break;
        }
        }
        EXPECT_FALSE(w.Modified());
        EXPECT_EQ(messages.pendingAnswers(), 0);
    }
};

TEST_P(EvaluationSweepTest, EveryLegHoldsWhatTheArrivalGivesTheCardsNowAssigned)
{
    const Group &g = GetParam();
    // The cases of the group, each on teams of its own.
    std::vector<Case> cases;
    int team = 0;
    for (int leg = 1; leg <= Legs; ++leg)
        for (Origin origin : Origins) {
            // A start later than the card's finish matters to the 12-hour
            // clock of an SI-card 5, and needs a leg before.
            if ((origin == Origin::LateStart || origin == Origin::CorrectedStart) && (g.kind != Kind::SI5 || leg == 1))
                continue;
            if (origin == Origin::ReadBeforeZero && g.kind != Kind::Emit)
                continue;
            // An Emit card read again without finish punch leaves its leg
            // without finish (the card gives no time, not an earlier read's).
            for (Command command : Commands) {
                Case c{command, leg, origin, ++team};
                if (command == Command::MoveOntoCard || command == Command::MoveOntoNoCard || command == Command::Swap)
                    c.target = ++team;
                cases.push_back(c);
            }
        }
    const int teams = team;
    // Nothing here is about surviving a power loss: the event's writes do
    // not wait for the disk (the table runs some hundred commits a group).
    db::Table probe;
    RlyWKDaten->AttachTable(probe);
    probe.SetTableName(QStringLiteral("Teiln"));
    probe.Open();
    const std::shared_ptr<db::Database> event = probe.GetDatabase();
    ASSERT_TRUE(event);
    event->run(QStringLiteral("PRAGMA synchronous = OFF"));
    const auto addTeams = [&](int offset) {
        db::Transaction tx(*event);
        for (int k = 1; k <= teams; ++k)
            addTeamWithChips(offset + k);
        tx.commit();
        // The restart computation's pursuit starts.
        if (g.restart)
            event->run(QStringLiteral("UPDATE Teiln SET Start3 = %1 WHERE IdNr > %2")
                           .arg(PursuitStart * Minute)
                           .arg(offset));
    };
    addTeams(0);
    setCfg(g.stored());
    if (g.kind == Kind::Emit) {
        RlyWKCfg->ChipSystem = 0;
        RlyWKCfg->EmitFinishCode = FinishCode;
        RlyWKCfg->ZTDate = DateTimeToDays(QDateTime(RaceDay, QTime(0, 0)));
        RlyWKCfg->Save();
    }
    begin(true, g.stored());
    if (g.restart)
        setKat(1, QStringLiteral("RestartStr"), Legs);
    arrival->Settings().Options.EmitFinishCode = FinishCode;
    arrival->Settings().ZeroDate = RlyWKCfg->ZTDate;

    // What each leg gets before the commands.
    std::map<int, LegModel> model;
    std::map<int, int> legOf;
    for (const Case &c : cases) {
        for (const int k : {c.source, c.target}) {
            if (k < 0)
                continue;
            legOf[k] = c.leg;
            LegModel &m = model[k];
            const bool withCard = !(k == c.target && c.command == Command::MoveOntoNoCard);
            if (withCard) {
                m.card = cardOf(k, c.leg, c.origin, c.command == Command::InsertPunch);
                if (c.origin == Origin::ReadAgainNoFinish)
                    m.earlier = cardOf(k, c.leg, Origin::FromCard, c.command == Command::InsertPunch);
                if (c.origin == Origin::ReadBeforeZero) {
                    // A runner tries the finish reader 20 minutes before the
                    // zero time, his card's clock cleared 10 minutes before.
                    m.card->cleared = -30;
                    m.earlier = CardPlan{{}, -1, -30, -20};
                    m.earlyRead = true;
                }
            }
            if (c.origin == Origin::TypedAfterNoFinish || c.origin == Origin::TypedOverCard)
                m.typed = deskFinish(k);
            if (c.origin == Origin::LateStart || c.origin == Origin::CorrectedStart)
                m.lateStart = lateFinish(k);
            if (c.origin == Origin::CorrectedStart)
                m.correctedStart = CorrectedFinish;
            give(k, c.leg, m, g.stored(), g.stored());
        }
    }
    ASSERT_EQ(messages.pendingAnswers(), 0);
    // The finish type switched over the stored cards and typed finishes, as
    // the timing settings dialog does it (with its card check).
    if (g.stored() != g.finishType) {
        setCfg(g.finishType);
        arrival->Settings().Options.FinishType = g.finishType;
        if (g.checked())
            CheckEventCardTimes(*RlyWKDaten, *RlyWKCfg, RlyWKDaten->EventUi());
    }
    // The window on its own (its commands are those of the menu; the real
    // main window's part is left to the window tests beside this one), times
    // in minutes and seconds after the zero time.
    app->RptZFormat = TWKZeitTyp(MMMSS);
    app->StZAbs = false;
    window = new TRlyZielSIKartenAuswertenForm(nullptr, nullptr);
    ASSERT_TRUE(window->EnsureCreated());
    window->Now = [] { return 46100.5; };
    window->resize(1040, 700);
    ASSERT_TRUE(showActive(*window));
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << nameOf(c.command) << ", Laeufer " << c.leg << ", " << nameOf(c.origin)
                                          << ", Staffel " << c.source);
        run(c, model);
    }

    // The twins: the cards now assigned read afresh, the typed finishes
    // typed. A card read before the switch is read under the finish type it
    // was stored under, unless the card check took its finish anew after
    // the switch or a chip move gave it (then under the new one; and after
    // the previous leg's later finish where the check or the move evaluated
    // it against that start).
    addTeams(TwinOffset);
    for (const auto &[k, m] : model) {
        const int leg = legOf[k];
        const bool gaveWhenStored = ArrivalTakesFinish(true, g.stored(), leg, Legs);
        const int cardType = g.checked() || m.moved ? g.finishType : g.stored();
        // A read before the zero time changes nothing: the twin's card is
        // read after the race only.
        LegModel twin = m;
        if (twin.earlyRead)
            twin.earlier.reset();
        give(TwinOffset + k, leg, twin, g.stored(), cardType, g.checked() && !gaveWhenStored);
    }
    ASSERT_EQ(messages.pendingAnswers(), 0);

    const std::map<int, QVector<int>> rows = legRows();
    for (const Case &c : cases) {
        for (const int k : {c.source, c.target}) {
            if (k < 0)
                continue;
            SCOPED_TRACE(::testing::Message() << nameOf(c.command) << ", Laeufer " << c.leg << ", "
                                              << nameOf(c.origin) << ", Staffel " << k
                                              << " (Ziel, Start naechster, Wertung je Laeufer)");
            EXPECT_EQ(rows.at(k), rows.at(TwinOffset + k));
            // No writer changed over into a pursuit start.
            if (g.restart) {
                EXPECT_EQ(rows.at(k)[4], PursuitStart * Minute);
            }
        }
    }
    // Every card stored holds its punches (and its finish punch) at the
    // times they were punched: an Emit card read again counts on the card's
    // clock as its first read did.
    siTeiln.Refresh();
    for (const auto &[k, m] : model) {
        if (!m.card)
            continue;
        SCOPED_TRACE(::testing::Message() << "Staffel " << k << ", Laeufer " << legOf[k] << " (Stempel des Chips)");
        TDBSITeilnSatz stored(k * 10 + legOf[k], 1, arrival->Settings().ZeroDate, ZeroTime, false);
        ASSERT_TRUE(stored.LoadFromDataset(siTeiln));
        stored.SetStartFinish(NoTime, NoTime);
        std::vector<std::pair<int, WKZeit>> punches, expected;
        for (int i = 0; i < stored.Punches.Count(); ++i)
            if (stored.Punches[i]->Code != EmitReferenceCode)
                punches.push_back({stored.Punches[i]->Code, stored.Punches[i]->Time});
        for (const auto &[code, minute] : m.card->punches)
            expected.push_back({code, minute * Minute});
        EXPECT_EQ(punches, expected);
        if (m.card->finish >= 0) {
            EXPECT_EQ(stored.FinishRec.Time, m.card->finish * Minute);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Groups, EvaluationSweepTest,
    ::testing::Values(Group{"Zeitnahme_SI5", 0, Kind::SI5}, Group{"Zeitnahme_SI6", 0, Kind::SI6},
                      Group{"Zeitnahme_Emit", 0, Kind::Emit}, Group{"Einlauf_SI5", 1, Kind::SI5},
                      Group{"Einlauf_SI6", 1, Kind::SI6}, Group{"Einlauf_Emit", 1, Kind::Emit},
                      Group{"Staffel_SI5", 2, Kind::SI5}, Group{"Staffel_SI6", 2, Kind::SI6},
                      Group{"Staffel_Emit", 2, Kind::Emit},
                      // The finish type switched over the stored cards and typed finishes.
                      Group{"StaffelZuZeitnahme_SI5", 0, Kind::SI5, 2}, Group{"StaffelZuZeitnahme_SI6", 0, Kind::SI6, 2},
                      Group{"StaffelZuZeitnahme_Emit", 0, Kind::Emit, 2},
                      Group{"ZeitnahmeZuEinlauf_SI5", 1, Kind::SI5, 0}, Group{"ZeitnahmeZuEinlauf_SI6", 1, Kind::SI6, 0},
                      Group{"ZeitnahmeZuEinlauf_Emit", 1, Kind::Emit, 0},
                      Group{"EinlaufZuZeitnahme_SI5", 0, Kind::SI5, 1}, Group{"EinlaufZuZeitnahme_SI6", 0, Kind::SI6, 1},
                      Group{"EinlaufZuZeitnahme_Emit", 0, Kind::Emit, 1},
                      // A restart on the last leg, its pursuit starts computed.
                      Group{"Zeitnahme_SI5_Neustart", 0, Kind::SI5, -1, true},
                      Group{"Staffel_Emit_Neustart", 2, Kind::Emit, -1, true}),
    [](const ::testing::TestParamInfo<Group> &info) { return std::string(info.param.name); });

} // namespace
} // namespace rdesk::test
