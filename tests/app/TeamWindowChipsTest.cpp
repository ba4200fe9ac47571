// A chip the jury moved in "Chips auswerten" and the team window "Meldungen"
// afterwards, both opened from the real main window: the runner whose card
// went to another runner keeps the chip number he is registered with, and it
// comes back to him (or to the row his person moved to) when the runner who
// holds the card goes, or when that runner gets his own number typed. A card
// read again afterwards finds its registered owner.

#include "EvalWindowFixture.h"

#include "entries/teams/RlyMldTeilnehmer.h"

#include "data/AppCfgAllg.h"
#include "data/RunnerChips.h"
#include "frame/PmDBGrid.h"

#include <QToolButton>

namespace rdesk::test {
namespace {

class TeamWindowChips;

// A road of the team window after the jury's move.
struct RoadCase
{
    const char *name;
    void (TeamWindowChips::*road)();
    int owner; // the row the person registered with chip 1001 stands on at the end
    friend void PrintTo(const RoadCase &c, std::ostream *os) { *os << c.name; }
};

class TeamWindowChips : public EvalWindowFixture, public ::testing::WithParamInterface<RoadCase>
{
protected:
    TeamWindowChips()
    {
        addRow(QStringLiteral("Club"), {{"ClubNr", 0}, {"Ort", "Vakant"}});
        NavAppCfg->ShowSICardno = true;
        NavAppCfg->Archive = false;
    }
    ~TeamWindowChips() override
    {
        if (teams) {
            teams->SetModified(false);
            teams->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // The number runner `id` is registered with where it is kept beside the
    // number he is found by; 0: none kept (the number he is found by is it).
    int kept(int id)
    {
        const QVariant v = runner(id, QLatin1String(RegisteredChipColumn));
        return v.isNull() ? 0 : v.toInt();
    }

    // Runner 11's card 1001, read at the finish, moved by the jury onto
    // runner 21 (registered with chip 2001) with "Chip verschieben" and
    // "Verschieben"; the evaluation window closed again.
    void juryMovesTheCard()
    {
        addTeam(1, {1001, 1002, 1003});
        addTeam(2, {2001, 2002, 2003});
        addTeam(3, {3001, 3002, 3003});
        setCfg();
        begin();
        read(siCard(1001, {31, 32, 33}, 60));
        TRlyZielSIKartenAuswertenForm &w = openFromMenu();
        goToRunner(1, 1);
        messages.answer(mrYes, QStringLiteral("bereits einen Chip"));
        moveChipTo(2, 1, w.ui->btn_Verschieben);
        EXPECT_EQ(messages.pendingAnswers(), 0);
        w.close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(cardChip(21), 1001);
        ASSERT_EQ(runnerChip(21), 1001);
        ASSERT_EQ(kept(21), 2001);
        ASSERT_EQ(runnerChip(11), -1);
        ASSERT_EQ(kept(11), 1001);
    }

    // "Meldungen" from the main window's menu.
    TRlyMldTeilnehmerForm &openTeams()
    {
        auto *item = main->findChild<QAction *>(QStringLiteral("miMldTeilnehmer"));
        EXPECT_NE(item, nullptr);
        item->trigger();
        QApplication::processEvents();
        teams = FindOpenForm<TRlyMldTeilnehmerForm>();
        EXPECT_NE(teams, nullptr);
        teams->resize(1040, 700);
        EXPECT_TRUE(showActive(*teams));
        return *teams;
    }
    // The team `team` and its leg `leg` chosen with the arrow keys.
    void toRunner(int team, int leg)
    {
        TPmDBGrid *grid = teams->ChildDBGrid;
        grid->setFocus();
        for (int guard = 0; teamShown() != team && guard < 10; ++guard)
            pressKey(teamShown() < team ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_EQ(teamShown(), team);
        ASSERT_TRUE(eventually([&] { return teams->RunnersShown(); }));
        teams->TeilnStDBGrid->setFocus();
        for (int guard = 0; legShown() != leg && guard < 10; ++guard)
            pressKey(legShown() < leg ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_EQ(legShown(), leg);
    }
    int teamShown() { return teams->ChildDB.FieldByName(QStringLiteral("IdNr")).AsInteger(); }
    int legShown() { return teams->TeilnStDB.FieldByName(QStringLiteral("LNr")).AsInteger(); }
    void trigger(const char *item)
    {
        auto *action = teams->findChild<QAction *>(QLatin1String(item));
        ASSERT_NE(action, nullptr) << item;
        ASSERT_TRUE(action->isEnabled()) << item;
        action->trigger();
        QApplication::processEvents();
    }

public:
    // The roads of the team window.
    void deleteTheHolder()
    {
        ASSERT_NO_FATAL_FAILURE(toRunner(2, 1));
        messages.answer(mrYes, QStringLiteral("Läufer wirklich löschen?"));
        trigger("miTeilnStDelete");
        EXPECT_FALSE(runner(21, QStringLiteral("IdNr")).isValid());
    }
    void deleteTheHoldersTeam()
    {
        ASSERT_NO_FATAL_FAILURE(toRunner(2, 1));
        teams->ChildDBGrid->setFocus();
        messages.answer(mrYes, QStringLiteral("Staffel wirklich löschen?"));
        trigger("miDelete");
        EXPECT_FALSE(team(2, QStringLiteral("IdNr")).isValid());
        EXPECT_FALSE(runner(21, QStringLiteral("IdNr")).isValid());
    }
    // The holder's own number typed into his chip cell and saved: his
    // read-out takes it, and he is registered with it.
    void typeTheHoldersOwnNumber()
    {
        ASSERT_NO_FATAL_FAILURE(toRunner(2, 1));
        teams->TeilnStDBGrid->SelectField(QStringLiteral("SIKartenNr"));
        typeText(QStringLiteral("2001"));
        pressKey(Qt::Key_Tab);
        trigger("miPost");
        EXPECT_TRUE(eventually([&] { return teams->TeilnStDB.State() == db::dsBrowse; }));
        EXPECT_EQ(cardChip(21), 2001);
        EXPECT_EQ(runnerChip(21), 2001);
        EXPECT_EQ(kept(21), 0);
    }
    // Runner 11's person moved a leg down: his registration goes with him
    // to row 12, and the person of leg 2 comes to row 11 with her chip; then
    // the holder goes.
    void moveTheOwnerDownThenDeleteTheHolder()
    {
        ASSERT_NO_FATAL_FAILURE(toRunner(1, 1));
        auto *down = teams->findChild<QToolButton *>(QStringLiteral("btn_TeilnStDown"));
        ASSERT_NE(down, nullptr);
        down->click();
        QApplication::processEvents();
        EXPECT_EQ(runner(12, QStringLiteral("Name")).toString(), QStringLiteral("Laeufer11"));
        EXPECT_EQ(runnerChip(12), -1);
        EXPECT_EQ(kept(12), 1001);
        EXPECT_EQ(runner(11, QStringLiteral("Name")).toString(), QStringLiteral("Laeufer12"));
        EXPECT_EQ(runnerChip(11), 1002);
        EXPECT_EQ(kept(11), 0);
        ASSERT_NO_FATAL_FAILURE(deleteTheHolder());
        EXPECT_EQ(runnerChip(11), 1002);
    }

protected:
    QPointer<TRlyMldTeilnehmerForm> teams;
};

const RoadCase kRoads[] = {
    {"LaeuferLoeschen", &TeamWindowChips::deleteTheHolder, 11},
    {"StaffelLoeschen", &TeamWindowChips::deleteTheHoldersTeam, 11},
    {"EigeneNummerGetippt", &TeamWindowChips::typeTheHoldersOwnNumber, 11},
    {"EineStreckeTieferDannLaeuferLoeschen", &TeamWindowChips::moveTheOwnerDownThenDeleteTheHolder, 12},
};

// Each road of the team window goes through the one chip rule: afterwards
// the person registered with chip 1001 is found by it again (and by nothing
// kept beside it), and card 1001 read again is his, without the owner
// question and without a reserve place.
TEST_P(TeamWindowChips, TheRegisteredRunnerGetsHisChipBack)
{
    const RoadCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(juryMovesTheCard());
    openTeams();
    ASSERT_NO_FATAL_FAILURE((this->*c.road)());
    EXPECT_EQ(messages.pendingAnswers(), 0);
    EXPECT_EQ(runner(c.owner, QStringLiteral("Name")).toString(), QStringLiteral("Laeufer11"));
    EXPECT_EQ(runnerChip(c.owner), 1001);
    EXPECT_EQ(kept(c.owner), 0);
    // read again on the course of his leg
    const int first = 21 + 10 * runner(c.owner, QStringLiteral("LNr")).toInt();
    stored.clear();
    read(siCard(1001, {first, first + 1, first + 2}, 70));
    EXPECT_TRUE(asked.empty());
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.back().runner, c.owner);
    EXPECT_FALSE(stored.back().reserve);
    EXPECT_EQ(cardChip(c.owner), 1001);
}

INSTANTIATE_TEST_SUITE_P(Roads, TeamWindowChips, ::testing::ValuesIn(kRoads),
                         [](const ::testing::TestParamInfo<RoadCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace rdesk::test
