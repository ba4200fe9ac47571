// One table over the jury commands of "Chips auswerten": "Speichern"
// unchanged and with a finish typed, "Chip verschieben" with "Verschieben"
// (onto a runner with a card and onto one without) and with "Tauschen",
// "Chip loeschen" and a punch inserted; for FinishType 0, 1 and 2, SI-card
// 5, SI-card 6 and Emit, leg 1, the middle leg and the last leg, and a leg
// finish from the card, typed at the finish desk after a card without
// finish punch, and typed there over the card's.
//
// After the commands every leg of every team holds what the card arrival
// would have stored for the cards now assigned, with the finishes typed at
// the desk (or in the window) on top: beside the teams the commands worked
// on, a twin team per team gets the cards now assigned read by the card
// arrival and the typed finishes typed at "Zielzeiten eingeben", and the
// two are compared leg by leg. Each group (finish type and card kind) is
// one event with one window, driven through its own commands and keys.

#include "EvalWindowFixture.h"

#include "finish/evaluation/SIStempelDlg.h"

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
enum class Origin { FromCard, TypedAfterNoFinish, TypedOverCard };

constexpr Command Commands[] = {Command::SaveUnchanged, Command::SaveTyped, Command::MoveOntoCard,
                                Command::MoveOntoNoCard, Command::Swap,     Command::Delete,
                                Command::InsertPunch};
constexpr Origin Origins[] = {Origin::FromCard, Origin::TypedAfterNoFinish, Origin::TypedOverCard};
constexpr int Legs = 3;
constexpr int TwinOffset = 500;       // team k's twin is team TwinOffset + k
constexpr int FinishCode = 100;       // the Emit finish unit's code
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
    }
    return "";
}

// A card as it is read: its punches (code, minute after the zero time) and
// its finish punch (minute; -1: none).
struct CardPlan
{
    QList<std::pair<int, int>> punches;
    int finish = -1;
};

// What a leg holds after the commands: the card now assigned and the finish
// typed for it (minute; -1: none).
struct LegModel
{
    std::optional<CardPlan> card;
    int typed = -1;
};

// The card as the reader delivers it.
TWaitingCard makeCard(Kind kind, int chip, const CardPlan &plan)
{
    TWaitingCard w;
    if (kind == Kind::Emit) {
        // The card's own clock counts from its clearing, 5 minutes after the
        // zero time; the reader's punch (code 250) one minute after the
        // finish, read at once.
        const int last = plan.finish >= 0 ? plan.finish : plan.punches.back().second + 2;
        const int read = last + 1;
        const auto cardTime = [](int minute) { return WKZeit(minute - 5) * Minute; };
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
    if (plan.finish >= 0)
        c->FinishRecord = {quint16(si5 ? 0 : 2), day, ZeroTime + plan.finish * Minute};
    w.SI = c;
    return w;
}

struct Group
{
    const char *name;
    int finishType;
    Kind kind;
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

    // The card of `leg` read for runner `runner` (its chip); a card of an
    // "inserted punch" case lacks its middle control.
    CardPlan cardOf(int team, int leg, Origin origin, bool lacksMiddle) const
    {
        CardPlan plan;
        for (int k = 0; k < 3; ++k)
            if (!(lacksMiddle && k == 1))
                plan.punches.append({firstCode(leg) + k, 11 + k});
        plan.finish = origin == Origin::TypedAfterNoFinish ? -1 : cardFinish(team);
        return plan;
    }
    void addTeamWithChips(int team)
    {
        addTeam(team, {team * 10 + 1, team * 10 + 2, team * 10 + 3});
    }
    // Reads `plan` for the runner of `leg` of `team` and types the finish at
    // the desk, as `model` says.
    void give(int team, int leg, const LegModel &model)
    {
        if (model.card)
            read(makeCard(GetParam().kind, team * 10 + leg, *model.card));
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
        switch (c.command) {
        case Command::SaveUnchanged:
            w.miPost->trigger();
            break;
        case Command::SaveTyped: {
            const int typed = windowFinish(c.source);
            const bool cardsPunch = w.ui->fld_ZielStempel->isEnabled();
            typeFinish(typed);
            w.miPost->trigger();
            source.typed = typed;
            if (cardsPunch)
                source.card->finish = typed;
            break;
        }
        case Command::MoveOntoCard:
            messages.answer(mrYes, QStringLiteral("bereits einen Chip"));
            moveChipTo(c.target, c.leg, w.ui->btn_Verschieben);
            model[c.target].card = source.card;
            source.card.reset();
            break;
        case Command::MoveOntoNoCard:
            moveChipTo(c.target, c.leg, w.ui->btn_Verschieben);
            model[c.target].card = source.card;
            source.card.reset();
            break;
        case Command::Swap:
            moveChipTo(c.target, c.leg, w.ui->btn_Tauschen);
            std::swap(model[c.target].card, source.card);
            break;
        case Command::Delete:
            messages.answer(mrYes, QStringLiteral("Chip dieses"));
            messages.answer(mrYes, QStringLiteral("Chipnummer erhalten"));
            w.miDelete->trigger();
            source.card.reset();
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
        for (Origin origin : Origins)
            for (Command command : Commands) {
                Case c{command, leg, origin, ++team};
                if (command == Command::MoveOntoCard || command == Command::MoveOntoNoCard || command == Command::Swap)
                    c.target = ++team;
                cases.push_back(c);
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
    };
    addTeams(0);
    setCfg(g.finishType);
    if (g.kind == Kind::Emit) {
        RlyWKCfg->ChipSystem = 0;
        RlyWKCfg->EmitFinishCode = FinishCode;
        RlyWKCfg->ZTDate = DateTimeToDays(QDateTime(RaceDay, QTime(0, 0)));
        RlyWKCfg->Save();
    }
    begin(true, g.finishType);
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
            if (withCard)
                m.card = cardOf(k, c.leg, c.origin, c.command == Command::InsertPunch);
            if (c.origin != Origin::FromCard)
                m.typed = deskFinish(k);
            give(k, c.leg, m);
        }
    }
    ASSERT_EQ(messages.pendingAnswers(), 0);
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

    // The twins: the cards now assigned read afresh, the typed finishes typed.
    addTeams(TwinOffset);
    for (const auto &[k, m] : model)
        give(TwinOffset + k, legOf[k], m);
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
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Groups, EvaluationSweepTest,
    ::testing::Values(Group{"Zeitnahme_SI5", 0, Kind::SI5}, Group{"Zeitnahme_SI6", 0, Kind::SI6},
                      Group{"Zeitnahme_Emit", 0, Kind::Emit}, Group{"Einlauf_SI5", 1, Kind::SI5},
                      Group{"Einlauf_SI6", 1, Kind::SI6}, Group{"Einlauf_Emit", 1, Kind::Emit},
                      Group{"Staffel_SI5", 2, Kind::SI5}, Group{"Staffel_SI6", 2, Kind::SI6},
                      Group{"Staffel_Emit", 2, Kind::Emit}),
    [](const ::testing::TestParamInfo<Group> &info) { return std::string(info.param.name); });

} // namespace
} // namespace rdesk::test
