// The team entry window used from the keyboard, as an organiser types paper
// entries: key presses into the real grids, then a look at the database.
// Every case runs in the C locale and in German.

#include "TeamWindowFixture.h"

#include "ui_RlyMldTeilnehmer.h"

#include "frame/PmDBGrid.h"
#include "platform/db/Table.h"

#include "support/KeyboardUser.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>

using namespace rdesk;
using namespace rdesk::test;

namespace {

// Drives the team window through its real grids by key presses and compares the window's datasets
// with what the tables then hold. A case opens and shows the window, puts the focus on a grid
// cell, types, and waits for the dataset to settle, since a post may finish after the key press
// returns. The stored values are read through separate tables, so an edit still sitting in the
// window cannot pass for a saved one. Questions are answered from a queue that has to be filled
// before the key or click that raises them.
class TeamTyped : public TeamWindowFixture, public ::testing::WithParamInterface<const char *>
{
protected:
    TeamTyped()
        : locale(GetParam())
    {
        // Set in the constructor, so the columns are settled before a test body creates the
        // window; the one-pass test tabs straight from Name to Vorname to Jgg.
        NavAppCfg->ShowSex = false;
        NavAppCfg->ShowStno = false;
        NavAppCfg->Archive = false;
    }

    // Creates a new window and overwrites the fixture's pointer without deleting the old one, so a
    // test that already opened a window deletes it first. The activation check is an EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    TRlyMldTeilnehmerForm &showWindow()
    {
        openWindow();
        w().resize(900, 560);
        EXPECT_TRUE(showActive(w()));
        return w();
    }
    // The cell of `field` in the runner grid on leg `leg`, focused.
    void goToRunner(int leg, const char *field)
    {
        // A failed ASSERT leaves only this helper; the calling test goes on with the focus where
        // it was.
        ASSERT_TRUE(w().TeilnStDB.Locate(QStringLiteral("LNr"), leg));
        w().TeilnStDBGrid->setFocus();
        w().TeilnStDBGrid->SelectField(QLatin1String(field));
    }
    void goToTeam(const char *field)
    {
        w().ChildDBGrid->setFocus();
        w().ChildDBGrid->SelectField(QLatin1String(field));
    }
    // A stored field of the runner on `leg` of team `team`.
    QVariant stored(int team, int leg, const char *field)
    {
        // A missing row gives an invalid QVariant, whose toInt() is 0, so an expected 0 would not
        // tell a missing row from a stored zero.
        db::Table t;
        daten->AttachTable(t);
        t.SetTableName(QStringLiteral("TeilnSt"));
        t.Open();
        return t.Locate(QStringLiteral("StIdNr;LNr"), QVariantList{team, leg}) ? t.FieldByName(QLatin1String(field)).Value()
                                                                               : QVariant();
    }
    QVariant storedTeam(int team, const char *field)
    {
        db::Table t;
        daten->AttachTable(t);
        t.SetTableName(QStringLiteral("Teiln"));
        t.Open();
        return t.Locate(QStringLiteral("IdNr"), team) ? t.FieldByName(QLatin1String(field)).Value() : QVariant();
    }
    bool browsing()
    {
        return w().ChildDB.State() == db::dsBrowse && w().TeilnStDB.State() == db::dsBrowse;
    }

    // Built after the fixture's base part and destroyed before the base destructor deletes the
    // window.
    ScopedLocale locale;
};

} // namespace

TEST_P(TeamTyped, AFourDigitYearOfBirthIsStoredAsTheImportStoresIt)
{
    openWindow();
    ASSERT_TRUE(newTeam(1, 7));
    delete window.data();
    showWindow();
    const int team = teamId();
    struct Case
    {
        int leg;
        const char *typed;
        int stored;
    };
    // Category 1 has four legs, one for each case. Only the last two digits are kept: 1990 becomes
    // 90 and 2005 becomes 5. No expected value is 0, so a missing row fails too.
    for (const Case &c : {Case{1, "1990", 90}, Case{2, "85", 85}, Case{3, "2005", 5}, Case{4, "07", 7}}) {
        goToRunner(c.leg, "Jgg");
        typeText(QLatin1String(c.typed));
        pressKey(Qt::Key_Return);
        EXPECT_TRUE(eventually([&] { return browsing(); })) << c.typed;
        EXPECT_EQ(stored(team, c.leg, "Jgg").toInt(), c.stored) << c.typed;
        EXPECT_EQ(runner(c.leg, QStringLiteral("Jgg")).toInt(), c.stored) << c.typed;
    }
    EXPECT_EQ(messages.shown().size(), 0);
}

TEST_P(TeamTyped, TypingIntoACopiedClubCellReplacesItsText)
{
    openWindow();
    ASSERT_TRUE(newTeam(1, 7)); // Zürich
    delete window.data();
    showWindow();
    pressKey(Qt::Key_Insert);
    ASSERT_EQ(w().ChildDB.State(), db::dsInsert);
    ASSERT_EQ(w().ChildDB.FieldByName(QStringLiteral("ClubNr")).AsInteger(), 7); // copied from the team before
    goToTeam("ClubNr");
    typeText(QStringLiteral("Mü"));
    // The cast gives null if the cell's editor is not a combo box. Text appended to the copied
    // club would read "ZürichMü" and fail the check for the beginning.
    auto *combo = qobject_cast<QComboBox *>(w().ChildDBGrid->OpenEditor());
    ASSERT_NE(combo, nullptr);
    EXPECT_TRUE(combo->currentText().startsWith(QStringLiteral("Mü"))) << combo->currentText().toStdString();
    pressKey(Qt::Key_Tab);
    EXPECT_EQ(w().ChildDB.FieldByName(QStringLiteral("ClubNr")).AsInteger(), 12);
    // The abbreviation picks its club as well.
    goToTeam("ClubNr");
    // The cell holds club 12 by now, so returning to 7 shows that the lower-case "olz" was matched
    // to "OLZ".
    typeText(QStringLiteral("olz"));
    pressKey(Qt::Key_Tab);
    EXPECT_EQ(w().ChildDB.FieldByName(QStringLiteral("ClubNr")).AsInteger(), 7);

    // A club that does not exist: the question; No keeps the club.
    goToTeam("ClubNr");
    messages.answer(mrNo, QStringLiteral("Verein nicht gefunden: Xanten"));
    typeText(QStringLiteral("Xanten"));
    pressKey(Qt::Key_Tab);
    // An empty queue proves that the question really came up.
    EXPECT_EQ(messages.pendingAnswers(), 0);
    EXPECT_EQ(w().ChildDB.FieldByName(QStringLiteral("ClubNr")).AsInteger(), 7);
    goToTeam("StBez");
    // A designation of its own keeps this team from being a duplicate of the first, which has the
    // same category and club and would raise a question.
    typeText(QStringLiteral("2"));
    pressKey(Qt::Key_Return);
    EXPECT_TRUE(eventually([&] { return w().ChildDB.RecordCount() == 2; }));
    w().ChildDB.Last();
    // Ends an edit still open after the post, so only the posted team remains.
    if (w().ChildDB.State() != db::dsBrowse)
        w().miCancelClick();
    EXPECT_EQ(storedTeam(2, "ClubNr").toInt(), 7);
}

TEST_P(TeamTyped, ATeamAndItsRunnersAreEnteredInOnePass)
{
    showWindow();
    pressKey(Qt::Key_Insert);
    ASSERT_EQ(w().ChildDB.State(), db::dsInsert);
    EXPECT_TRUE(w().ui->pn_TeilnSt->isHidden());
    goToTeam("KatNr");
    typeText(QStringLiteral("D21"));
    pressKey(Qt::Key_Tab);
    goToTeam("ClubNr");
    typeText(QStringLiteral("Zü"));
    pressKey(Qt::Key_Tab);
    pressKey(Qt::Key_Return);
    // The team is posted; the cursor is in the runners, leg 1, name.
    ASSERT_TRUE(eventually([&] { return !w().ui->pn_TeilnSt->isHidden() && w().TeilnStDBGrid->hasFocus(); }));
    QDir().mkpath(QStringLiteral(RDESK_SCREENSHOT_DIR));
    EXPECT_TRUE(w().grab().save(QStringLiteral(RDESK_SCREENSHOT_DIR "/entries_teams_runners_%1.png").arg(GetParam())));
    // Taken now, because after the last leg the current record is the next new team.
    const int team = teamId();
    EXPECT_EQ(storedTeam(team, "KatNr").toInt(), 2);
    EXPECT_EQ(storedTeam(team, "ClubNr").toInt(), 7);
    const QStringList names{QStringLiteral("Meier"), QStringLiteral("Müller"), QStringLiteral("Huber")};
    // D21 has three legs. Nothing in the loop moves the cursor: the two checks at the top show
    // that Return on the previous leg led to the next runner's name.
    for (int leg = 1; leg <= 3; ++leg) {
        EXPECT_EQ(w().TeilnStDB.FieldByName(QStringLiteral("LNr")).AsInteger(), leg);
        EXPECT_EQ(w().TeilnStDBGrid->CurrentColumn(), w().TeilnStDBGrid->ColumnOfField(QStringLiteral("Name")));
        typeText(names.at(leg - 1));
        pressKey(Qt::Key_Tab);
        typeText(QStringLiteral("Anna"));
        pressKey(Qt::Key_Tab);
        typeText(QStringLiteral("1990"));
        pressKey(Qt::Key_Return);
        EXPECT_TRUE(eventually([&] { return w().TeilnStDB.State() == db::dsBrowse; })) << leg;
    }
    // After the last leg the next new team is there.
    EXPECT_TRUE(eventually([&] { return w().ChildDB.State() == db::dsInsert; }));
    EXPECT_TRUE(w().ui->pn_TeilnSt->isHidden());
    for (int leg = 1; leg <= 3; ++leg) {
        EXPECT_EQ(stored(team, leg, "Name").toString(), names.at(leg - 1));
        EXPECT_EQ(stored(team, leg, "Vorname").toString(), QStringLiteral("Anna"));
        EXPECT_EQ(stored(team, leg, "Jgg").toInt(), 90);
    }
    QDir().mkpath(QStringLiteral(RDESK_SCREENSHOT_DIR));
    EXPECT_TRUE(w().grab().save(QStringLiteral(RDESK_SCREENSHOT_DIR "/entries_teams_typed_%1.png").arg(GetParam())));
    // Drops the new team that was opened but not filled in, which leaves one record.
    pressKey(Qt::Key_Escape);
    EXPECT_TRUE(eventually([&] { return w().ChildDB.State() == db::dsBrowse; }));
    EXPECT_EQ(w().ChildDB.RecordCount(), 1);
    EXPECT_EQ(messages.shown().size(), 0);
}

TEST_P(TeamTyped, ATeamEnteredTwiceIsAskedAbout)
{
    openWindow();
    ASSERT_TRUE(newTeam(1, 7));
    delete window.data();
    showWindow();
    struct Case
    {
        const char *name;   // designation typed
        int answer;         // 0: no question
        int teams;          // teams afterwards
    };
    // The cases build on each other, so their order matters. From one team, No keeps 1, Yes stores
    // the duplicate as 2, the new designation "2" makes 3 without a question, and repeating it
    // with No stays at 3.
    for (const Case &c : {Case{"", mrNo, 1}, Case{"", mrYes, 2}, Case{"2", 0, 3}, Case{"2", mrNo, 3}}) {
        pressKey(Qt::Key_Insert);
        ASSERT_EQ(w().ChildDB.State(), db::dsInsert);
        goToTeam("StBez");
        typeText(QLatin1String(c.name));
        if (c.answer)
            messages.answer(c.answer, QStringLiteral("ist schon vorhanden"));
        // Brings the typed text into the dataset first, as the post is called directly and no key
        // leaves the cell.
        w().ChildDBGrid->CommitEditor();
        runGuarded([&] { w().miPostClick(); }); // the tool button
        EXPECT_EQ(messages.pendingAnswers(), 0) << c.name;
        // A successful post opens another new team and a refused one stays in entry; cancelling
        // ends both, so the next Insert starts afresh.
        runGuarded([&] { w().miCancelClick(); });
        EXPECT_EQ(count(QStringLiteral("Teiln"), QStringLiteral("KatNr"), 1), c.teams) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Locales, TeamTyped, ::testing::Values("C", "de_DE"));
