// The window "Zielzeiten (Stempel-Reihenfolge)" as the finish desk uses it:
// opened from "Wettkampftag" > "Zielzeiten manuell" > "Stempel-Reihenfolge"
// in the real main window; the runners with a read card in the order of
// their finish punches; times typed into the grid row after row with Enter;
// the teams afterwards. A write that fails (the event file locked by another
// program) keeps the row current and unsaved, and an error while the list is
// built is shown.

#include "RealFinishProgram.h"

#include "finish/manual/RlyZielSIEingabe.h"

#include "frame/PmDBGrid.h"
#include "support/KeyboardUser.h"
#include "platform/Errors.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>


namespace rdesk::test {
namespace {

class ZielSIEingabeWindowTest : public RealFinishProgram
{
protected:
    ZielSIEingabeWindowTest()
    {
        // Cards: team 1 leg 1 (has its finish already), team 1 leg 2 (punch
        // 11:30), team 2 leg 1 (punch 10:40), team 2 leg 2 (no finish punch),
        // team 1 leg 3 (card without punches stored: SICnt 0).
        card(11, 200011, 10 * 36000 + 50 * Minute, 1);
        card(12, 200012, 11 * 36000 + 30 * Minute, 1);
        card(21, 200021, 10 * 36000 + 40 * Minute, 1);
        card(22, 200022, NoTime, 1);
        card(13, 200013, 11 * 36000, 0);
        setTeam(1, {{QStringLiteral("Ziel1"), 50 * Minute}, {QStringLiteral("Start2"), 50 * Minute}});
    }
    void card(int runner, int chip, WKZeit finishPunch, int count)
    {
        append("SITeiln", {{"IdNr", runner}, {"SICnt", count}, {"SIKartenNr", chip}, {"SIZiel", finishPunch},
                           {"SILesezeit", 45822.5 + runner / 1000.0}});
    }
    // The desk types into the time cell of the current row and presses Enter.
    void typeCell(TRlyZielSIEingabeForm &w, const QString &text)
    {
        w.FocusFirstField();
        typeText(text);
    }
    void enter() { pressKey(Qt::Key_Return); }
    QString current(TRlyZielSIEingabeForm &w, const char *field)
    {
        return w.SIZielDB.FieldByName(QLatin1String(field)).AsString();
    }
};

TEST_F(ZielSIEingabeWindowTest, TimesTypedInPunchOrderGoIntoTheTeams)
{
    auto *w = openFromMenu<TRlyZielSIEingabeForm>("miZielSIZielEingabe");
    ASSERT_TRUE(w);
    ASSERT_TRUE(showActive(*w));
    auto &grid = static_cast<TPmDBGrid &>(*w->Grid);
    // Mode "Eingabe": legs without finish, punch order, no punch last.
    ASSERT_EQ(w->SIZielDB.RecordCount(), 3);
    EXPECT_EQ(current(*w, "StartNr"), QStringLiteral("102"));
    EXPECT_EQ(current(*w, "LNr"), QStringLiteral("1"));
    EXPECT_EQ(w->SIZielDB.FieldByName(QStringLiteral("SIZiel")).AsInteger(), 40 * Minute);
    EXPECT_EQ(grid.Model()->data(grid.Model()->index(0, 0), Qt::DisplayRole).toString().right(8), QStringLiteral("12:30:14"));

    typeCell(*w, QStringLiteral("0:40:05"));
    EXPECT_TRUE(w->Modified());
    enter();
    EXPECT_EQ(teamInt(2, QStringLiteral("Ziel1")), 40 * Minute + 50);
    EXPECT_EQ(teamInt(2, QStringLiteral("Start2")), 40 * Minute + 50);
    EXPECT_FALSE(w->Modified());
    // The cursor is on the next punch: team 101 leg 2.
    EXPECT_EQ(current(*w, "StartNr"), QStringLiteral("101"));
    EXPECT_EQ(current(*w, "LNr"), QStringLiteral("2"));
    typeCell(*w, QStringLiteral("1:30:10"));
    enter();
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel2")), 90 * Minute + 100);
    EXPECT_EQ(teamInt(1, QStringLiteral("Start3")), 90 * Minute + 100);
    EXPECT_EQ(current(*w, "StartNr"), QStringLiteral("102"));
    EXPECT_EQ(current(*w, "LNr"), QStringLiteral("2"));
    EXPECT_EQ(w->Schnellw.List.Count(), 2);
    screenshot(*w, QStringLiteral("RlyZielSIEingabe.png"));

    // "Alle" shows every read card with its time and status.
    w->fld_ZielSIEingabeModus->setCurrentIndex(1);
    emit w->fld_ZielSIEingabeModus->activated(1);
    EXPECT_EQ(w->SIZielDB.RecordCount(), 4);
    EXPECT_EQ(objects.appCfg->ViewMode, 1);

    messages.answer(mrNo, QStringLiteral("Es sind noch Schnellwertungs-Abschnitte zu drucken."));
    w->close();
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

TEST_F(ZielSIEingabeWindowTest, FailedWriteKeepsTheRowUnsaved)
{
    auto *w = openFromMenu<TRlyZielSIEingabeForm>("miZielSIZielEingabe");
    ASSERT_TRUE(w);
    ASSERT_TRUE(showActive(*w));
    typeCell(*w, QStringLiteral("0:40:05"));
    {
        // Another program holds the event file locked.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
        other.setDatabaseName(table("Teiln").GetDatabase()->filePath());
        other.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        ASSERT_TRUE(other.open());
        QSqlQuery q(other);
        ASSERT_TRUE(q.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        messages.answer(mrOk);
        enter();
        EXPECT_EQ(messages.pendingAnswers(), 0);
        // Still on the row, still unsaved, nothing queued.
        EXPECT_EQ(current(*w, "StartNr"), QStringLiteral("102"));
        EXPECT_EQ(current(*w, "LNr"), QStringLiteral("1"));
        EXPECT_TRUE(w->Modified());
        EXPECT_EQ(w->Schnellw.List.Count(), 0);
        q.exec(QStringLiteral("ROLLBACK"));
        q = QSqlQuery();
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("locker"));
    EXPECT_EQ(teamInt(2, QStringLiteral("Ziel1")), NoTime);
    // Enter again once the file is free: saved, and on to the next row.
    w->miPost->trigger();
    EXPECT_EQ(teamInt(2, QStringLiteral("Ziel1")), 40 * Minute + 50);
    EXPECT_FALSE(w->Modified());
    EXPECT_EQ(current(*w, "StartNr"), QStringLiteral("101"));

    // An error while the list is built is shown; the list keeps what it had.
    int steps = 0;
    w->BuildStep = [&steps] {
        if (++steps == 4)
            throw EUserError(QStringLiteral("Lesefehler"));
    };
    messages.answer(mrOk, QStringLiteral("Lesefehler"));
    w->miRefresh->trigger();
    EXPECT_EQ(messages.pendingAnswers(), 0);
    EXPECT_FALSE(w->Building());
    w->BuildStep = nullptr;
    messages.answer(mrNo);
    w->close();
}

} // namespace
} // namespace rdesk::test
