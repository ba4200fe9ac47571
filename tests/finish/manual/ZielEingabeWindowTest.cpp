// The window "Zielzeiten eingeben" as the finish desk uses it: opened from
// "Wettkampftag" > "Zielzeiten manuell" > "Freie Eingabe" in the real main
// window, start number, leg and time typed with the keys, Enter; the team in
// the event afterwards, the protocol rows, the refused entries with their
// messages and the delete question.

#include "RealFinishProgram.h"

#include "finish/manual/RlyZielEingabe.h"

#include "frame/PmComp.h"
#include "platform/IniFile.h"
#include "report/RptGrids.h"
#include "report/RptPreview.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <tuple>

namespace rdesk::test {
namespace {

class ZielEingabeWindowTest : public RealFinishProgram
{
protected:
    void type(TRlyZielEingabeForm &w, const QString &startNr, const QString &leg, const QString &time,
              int status = -1)
    {
        w.fld_StartNr->setFocus();
        w.fld_StartNr->selectAll();
        QTest::keyClicks(w.fld_StartNr, startNr);
        QTest::keyClick(w.fld_StartNr, Qt::Key_Return);
        QTest::keyClicks(w.fld_LNr, leg);
        QTest::keyClick(w.fld_LNr, Qt::Key_Return);
        if (time.isEmpty())
            w.fld_Ziel->clear();
        else
            QTest::keyClicks(w.fld_Ziel, time);
        if (status >= 0) {
            w.fld_NCKen->setCurrentIndex(status);
            QTest::keyClick(w.fld_NCKen, Qt::Key_Return);
        } else {
            QTest::keyClick(w.fld_Ziel, Qt::Key_Return);
        }
    }
    static QStringList rows(const TReportGrid &grid)
    {
        QStringList r;
        for (int i = 0; i < grid.Rows.Count(); ++i)
            r << grid.Rows.Text(i);
        return r;
    }
};

TEST_F(ZielEingabeWindowTest, TypedFinishesGoIntoTheTeamWithTheChangeover)
{
    auto *w = openFromMenu<TRlyZielEingabeForm>("miZielEingabe");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Zielzeiten eingeben"));
    EXPECT_EQ(w->fld_NCKen->itemText(2), QStringLiteral("Aufg"));

    // Team 101, leg 1: finish 0:45:00 after the zero time.
    type(*w, QStringLiteral("101"), QStringLiteral("1"), QStringLiteral("0:45:00"));
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel1")), 45 * Minute);
    EXPECT_EQ(teamInt(1, QStringLiteral("Start2")), 45 * Minute);
    EXPECT_EQ(teamInt(1, QStringLiteral("NcKen1")), 0);
    EXPECT_EQ(w->focusWidget(), w->fld_StartNr);
    EXPECT_EQ(w->fld_StartNr->selectedText(), QStringLiteral("101"));
    ASSERT_GE(w->ReportGrid->Rows.Count(), 1);
    const QString first = w->ReportGrid->Rows.Text(w->ReportGrid->Rows.Count() - 1);
    EXPECT_TRUE(first.contains(QStringLiteral("Brenck"))) << first.toStdString();
    EXPECT_TRUE(first.contains(QStringLiteral("45:00"))) << first.toStdString();

    // Leg 2 over an older time: no question, the old time is logged.
    setTeam(1, {{QStringLiteral("Ziel2"), 80 * Minute}});
    type(*w, QStringLiteral("101"), QStringLiteral("2"), QStringLiteral("1:25:00"));
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel2")), 85 * Minute);
    EXPECT_EQ(teamInt(1, QStringLiteral("Start3")), 85 * Minute);
    const QStringList log = rows(*w->ReportGrid);
    ASSERT_GE(log.size(), 3);
    EXPECT_TRUE(log.last().contains(QStringLiteral("*** alte Zielzeit:"))) << log.last().toStdString();
    EXPECT_TRUE(log.last().contains(QStringLiteral("1:20:00"))) << log.last().toStdString();

    // "Aufg" with an empty time keeps the finish of leg 2.
    type(*w, QStringLiteral("101"), QStringLiteral("2"), QString(), 2);
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel2")), 85 * Minute);
    EXPECT_EQ(teamInt(1, QStringLiteral("NcKen2")), 2);

    // "OK" with an empty time asks; "Nein" keeps it, "Ja" clears it.
    messages.answer(mrNo, QStringLiteral("Dieser L\u00e4ufer hat bereits eine g\u00fcltige Zielzeit."));
    type(*w, QStringLiteral("101"), QStringLiteral("1"), QString(), 0);
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel1")), 45 * Minute);
    messages.answer(mrYes, QStringLiteral("Soll sie gel\u00f6scht werden?"));
    QTest::keyClick(w->fld_NCKen, Qt::Key_Return);
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel1")), NoTime);
    EXPECT_EQ(teamInt(1, QStringLiteral("Start2")), NoTime);
    EXPECT_EQ(messages.pendingAnswers(), 0);

    // The German window as the desk sees it.
    w->fld_StartNr->setText(QStringLiteral("102"));
    w->fld_LNr->setText(QStringLiteral("2"));
    w->fld_Ziel->setText(QStringLiteral("1:02:30"));
    screenshot(*w, QStringLiteral("RlyZielEingabe.png"));

    // Team 101 legs 1 and 2 are queued for the quick results: closing asks to print them.
    EXPECT_EQ(w->Schnellw.List.Count(), 2);
    messages.answer(mrNo, QStringLiteral("Es sind noch Schnellwertungs-Abschnitte zu drucken."));
    w->close();
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

// "Wertung" shows the status the leg has: the card of team 101's last
// runner gave "Fehlst"; typing the finish the jury measured leaves it, and
// the field shows it. A status the desk picks with the keys is written for
// its entry only: the next leg shows its own ("OK"), and its entry keeps it.
TEST_F(ZielEingabeWindowTest, WertungShowsTheLegsStatusAndChangesOnlyByTheUsersChoice)
{
    setTeam(1, {{QStringLiteral("Ziel3"), 95 * Minute}, {QStringLiteral("NcKen3"), 3}});
    setTeam(2, {{QStringLiteral("NcKen1"), 0}});
    auto *w = openFromMenu<TRlyZielEingabeForm>("miZielEingabe");
    ASSERT_TRUE(w);
    const auto typeLeg = [&](const char *startNr, const char *leg) {
        w->fld_StartNr->setFocus();
        w->fld_StartNr->selectAll();
        QTest::keyClicks(w->fld_StartNr, QLatin1String(startNr));
        QTest::keyClick(w->fld_StartNr, Qt::Key_Return);
        w->fld_LNr->selectAll();
        QTest::keyClicks(w->fld_LNr, QLatin1String(leg));
        QTest::keyClick(w->fld_LNr, Qt::Key_Return);
    };
    const auto enterTime = [&](const char *time) {
        w->fld_Ziel->selectAll();
        QTest::keyClicks(w->fld_Ziel, QLatin1String(time));
        QTest::keyClick(w->fld_Ziel, Qt::Key_Return);
        QApplication::processEvents();
    };

    typeLeg("101", "3");
    EXPECT_EQ(w->fld_NCKen->currentText(), QStringLiteral("Fehlst"));
    enterTime("1:36:00");
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel3")), 96 * Minute);
    EXPECT_EQ(teamInt(1, QStringLiteral("NcKen3")), 3);
    EXPECT_EQ(w->fld_NCKen->currentText(), QStringLiteral("Fehlst"));

    // The desk picks "Aufg" for team 102's first runner: down twice from "OK".
    typeLeg("102", "1");
    EXPECT_EQ(w->fld_NCKen->currentText(), QStringLiteral("OK"));
    w->fld_NCKen->setFocus();
    QTest::keyClick(w->fld_NCKen, Qt::Key_Down);
    QTest::keyClick(w->fld_NCKen, Qt::Key_Down);
    ASSERT_EQ(w->fld_NCKen->currentText(), QStringLiteral("Aufg"));
    QTest::keyClick(w->fld_NCKen, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(teamInt(2, QStringLiteral("NcKen1")), 2);

    // The next entry shows its own leg's status and keeps it.
    typeLeg("101", "1");
    EXPECT_EQ(w->fld_NCKen->currentText(), QStringLiteral("OK"));
    enterTime("0:40:00");
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel1")), 40 * Minute);
    EXPECT_EQ(teamInt(1, QStringLiteral("NcKen1")), 0);
    // Back on the leg the card judged: still "Fehlst".
    typeLeg("101", "3");
    EXPECT_EQ(w->fld_NCKen->currentText(), QStringLiteral("Fehlst"));
    EXPECT_EQ(messages.pendingAnswers(), 0);
    messages.answer(mrNo, QStringLiteral("Es sind noch Schnellwertungs-Abschnitte zu drucken."));
    w->close();
}

// The desk keeps the fields' contents for quick entry: after a finish was
// typed for one team, the start number and leg of another show that leg's
// own finish in "Zielzeit" (empty where it has none), as "Wertung" shows its
// status. A status picked alone, as a jury does, never writes a time nobody
// typed for the leg; a time typed over the one shown is taken; a typed
// finish after the next leg's finish leaves the next start where it is and
// the protocol says so. Each case follows an entry of team 103 with 2:25:10
// typed, the time the field held on the race day.
TEST_F(ZielEingabeWindowTest, AStatusPickedAloneKeepsTheLegsOwnFinish)
{
    setTeam(1, {{QStringLiteral("Ziel1"), 45 * Minute}, {QStringLiteral("Start2"), 45 * Minute},
                {QStringLiteral("Ziel2"), 90 * Minute}, {QStringLiteral("Start3"), 90 * Minute}});
    auto *w = openFromMenu<TRlyZielEingabeForm>("miZielEingabe");
    ASSERT_TRUE(w);
    const QString kept = QStringLiteral(
        "+++ Die n\u00e4chste Strecke hat eine Zielzeit vor dieser: ihre Startzeit bleibt. Bitte diese Staffel "
        "sofort \u00fcberpr\u00fcfen!");
    constexpr int NoStatus = -1;
    const struct
    {
        const char *what;
        int team, leg;
        WKZeit shown;       // what "Zielzeit" shows once start number and leg are entered
        const char *typed;  // typed over it (nullptr: left as shown)
        int status;         // picked with the keys (NoStatus: none)
        WKZeit ziel, nextStart;
        int ncKen;
        bool notice;        // the protocol says the next start stayed
    } cases[] = {
        {"Disqu alone on a leg with a finish", 1, 1, 45 * Minute, nullptr, 4, 45 * Minute, 45 * Minute, 4, false},
        {"N Ang alone on a leg without a finish", 2, 2, NoTime, nullptr, 1, NoTime, NoTime, 1, false},
        {"Aufg alone on a leg without a finish", 3, 1, NoTime, nullptr, 2, NoTime, NoTime, 2, false},
        {"a time typed over the one shown", 1, 2, 90 * Minute, "1:32:00", NoStatus, 92 * Minute, 92 * Minute, 0,
         false},
        {"a finish typed after the next leg's finish", 1, 1, 45 * Minute, "1:40:00", NoStatus, 100 * Minute,
         45 * Minute, 4, true},
    };
    const auto enterLeg = [&](int team, int leg) {
        w->fld_StartNr->setFocus();
        w->fld_StartNr->selectAll();
        QTest::keyClicks(w->fld_StartNr, QString::number(100 + team));
        QTest::keyClick(w->fld_StartNr, Qt::Key_Return);
        QTest::keyClicks(w->fld_LNr, QString::number(leg));
        QTest::keyClick(w->fld_LNr, Qt::Key_Return);
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The entry before: team 103's last runner at 2:25:10.
        enterLeg(3, 3);
        QTest::keyClicks(w->fld_Ziel, QStringLiteral("2:25:10"));
        QTest::keyClick(w->fld_Ziel, Qt::Key_Return);
        QApplication::processEvents();
        ASSERT_EQ(teamInt(3, QStringLiteral("Ziel3")), 2 * 36000 + 25 * Minute + 100);

        enterLeg(c.team, c.leg);
        EXPECT_EQ(w->fld_Ziel->Value(), c.shown);
        EXPECT_EQ(w->fld_Ziel->text().isEmpty(), c.shown == NoTime);
        if (c.typed)
            QTest::keyClicks(w->fld_Ziel, QLatin1String(c.typed));
        const int rowsBefore = w->ReportGrid->Rows.Count();
        if (c.status != NoStatus) {
            w->fld_NCKen->setFocus();
            while (w->fld_NCKen->currentIndex() < c.status)
                QTest::keyClick(w->fld_NCKen, Qt::Key_Down);
            while (w->fld_NCKen->currentIndex() > c.status)
                QTest::keyClick(w->fld_NCKen, Qt::Key_Up);
            QTest::keyClick(w->fld_NCKen, Qt::Key_Return);
        } else {
            QTest::keyClick(w->fld_Ziel, Qt::Key_Return);
        }
        QApplication::processEvents();
        const QString ziel = QStringLiteral("Ziel%1").arg(c.leg);
        EXPECT_EQ(teamInt(c.team, ziel), c.ziel);
        EXPECT_EQ(teamInt(c.team, QStringLiteral("NcKen%1").arg(c.leg)), c.ncKen);
        EXPECT_EQ(teamInt(c.team, QStringLiteral("Start%1").arg(c.leg + 1)), c.nextStart);
        QStringList added;
        for (int i = rowsBefore; i < w->ReportGrid->Rows.Count(); ++i)
            added << w->ReportGrid->Rows.Text(i);
        EXPECT_EQ(added.join(u'\n').contains(kept), c.notice) << added.join(u'\n').toStdString();
        EXPECT_EQ(messages.pendingAnswers(), 0);
    }
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.shown().first().text.toStdString();
    messages.answer(mrNo, QStringLiteral("Es sind noch Schnellwertungs-Abschnitte zu drucken."));
    w->close();
}

// Leg 1's finish typed an hour late (12:20:00 after the zero time instead of
// 11:20:00) when leg 2's SI-card 5 was read: its finish punch (11:58:00 after
// the zero time on its 12-hour clock) was placed 12 hours later, a leg of
// 11:38. The desk puts leg 1 right with the keys: leg 2's finish and leg 3's
// start follow in the same entry, and the protocol says so.
TEST_F(ZielEingabeWindowTest, PuttingLeg1RightPlacesLeg2sSi5CardAgain)
{
    constexpr WKZeit Hour = 60 * Minute;
    constexpr WKZeit Wrong1 = 12 * Hour + 20 * Minute, Finish2 = 11 * Hour + 58 * Minute;
    const WKZeit placed = Finish2 + 12 * Hour;
    // The card as the read stored it: its 12-hour clock counts from 10:00.
    append("SITeiln", {{"IdNr", 12}, {"SICnt", 1}, {"SIKartenNr", 200012}, {"SCVersion", 5},
                       {"SIZiel", (ZeroTime + Finish2) % (12 * Hour)}, {"SIZielTag", -1}, {"SIStart", NoTime},
                       {"SICheck", NoTime}, {"SIClear", NoTime}, {"SILastPosten", NoTime}, {"SIP1", -1},
                       {"ZielVomChip", placed}});
    setTeam(1, {{QStringLiteral("Ziel1"), Wrong1}, {QStringLiteral("Start2"), Wrong1},
                {QStringLiteral("Ziel2"), placed}, {QStringLiteral("Start3"), placed}});

    auto *w = openFromMenu<TRlyZielEingabeForm>("miZielEingabe");
    ASSERT_TRUE(w);
    type(*w, QStringLiteral("101"), QStringLiteral("1"), QStringLiteral("11:20:00"));
    QApplication::processEvents();
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel1")), 11 * Hour + 20 * Minute);
    EXPECT_EQ(teamInt(1, QStringLiteral("Start2")), 11 * Hour + 20 * Minute);
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel2")), Finish2);
    EXPECT_EQ(teamInt(1, QStringLiteral("Start3")), Finish2);
    const QStringList log = rows(*w->ReportGrid);
    EXPECT_TRUE(log.join(u'\n').contains(
        QStringLiteral("+++ Strecke 2: Zielzeit der SI-Karte 5 neu zur Startzeit gerechnet, vorher 23:58:00")))
        << log.join(u'\n').toStdString();
    // Leg 2's section is queued again with leg 1's: one printed before showed the old time.
    EXPECT_TRUE(w->Schnellw.List.Find(TSchnellwSort{1, 2}));
    EXPECT_EQ(messages.pendingAnswers(), 0);
    messages.answer(mrNo, QStringLiteral("Es sind noch Schnellwertungs-Abschnitte zu drucken."));
    w->close();
}

// Leg 1's finish typed an hour late, "1:40:00" over 0:40:00, where leg 2 was
// read from its card with the finish 1:20:00 (an SI-card 5, and an SI-card 6
// of an event of less than 12 hours): leg 2 holds a finish before the new
// one, so its start, its finish and leg 3's start stay as they are (placed
// again against a start of 1:40:00 the card would give 13:20:00, or
// 25:20:00), and the protocol says so with the beep. The typo put right
// gives every value back.
TEST_F(ZielEingabeWindowTest, ALateFinishLeavesTheNextLegsStartAndCardFinish)
{
    constexpr WKZeit Hour = 60 * Minute;
    constexpr WKZeit Finish1 = 40 * Minute, Finish2 = 80 * Minute;
    const QString kept = QStringLiteral(
        "+++ Die n\u00e4chste Strecke hat eine Zielzeit vor dieser: ihre Startzeit bleibt. Bitte diese Staffel "
        "sofort \u00fcberpr\u00fcfen!");
    const struct
    {
        const char *what;
        int team;
        int version;      // SCVersion of leg 2's card
        WKZeit clock;     // its finish punch as the card's clock holds it
        int day;          // the day of the week of a 24-hour card (-1: none)
    } cases[] = {
        {"SI-card 5", 1, 5, (ZeroTime + Finish2) % (12 * Hour), -1},
        {"SI-card 6", 3, 6, (ZeroTime + Finish2) % (24 * Hour), 1},
    };
    for (const auto &c : cases)
        append("SITeiln", {{"IdNr", c.team * 10 + 2}, {"SICnt", 1}, {"SIKartenNr", 200000 + c.team * 10 + 2},
                           {"SCVersion", c.version}, {"SIZiel", c.clock}, {"SIZielTag", c.day},
                           {"SIStart", NoTime}, {"SICheck", NoTime}, {"SIClear", NoTime},
                           {"SILastPosten", NoTime}, {"SIP1", -1}, {"ZielVomChip", Finish2}});
    auto *w = openFromMenu<TRlyZielEingabeForm>("miZielEingabe");
    ASSERT_TRUE(w);
    const auto expectAsRead = [&](int team) {
        EXPECT_EQ(teamInt(team, QStringLiteral("Start2")), Finish1);
        EXPECT_EQ(teamInt(team, QStringLiteral("Ziel2")), Finish2);
        EXPECT_EQ(teamInt(team, QStringLiteral("Start3")), Finish2);
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        setTeam(c.team, {{QStringLiteral("Ziel1"), Finish1}, {QStringLiteral("Start2"), Finish1},
                         {QStringLiteral("Ziel2"), Finish2}, {QStringLiteral("Start3"), Finish2}});
        const QString startNr = QString::number(100 + c.team);
        int rowsBefore = w->ReportGrid->Rows.Count();
        type(*w, startNr, QStringLiteral("1"), QStringLiteral("1:40:00"));
        QApplication::processEvents();
        EXPECT_EQ(teamInt(c.team, QStringLiteral("Ziel1")), Finish1 + Hour);
        expectAsRead(c.team);
        QStringList added = rows(*w->ReportGrid).mid(rowsBefore);
        EXPECT_TRUE(added.join(u'\n').contains(kept)) << added.join(u'\n').toStdString();
        EXPECT_FALSE(added.join(u'\n').contains(QStringLiteral("neu zur Startzeit gerechnet")));

        // Put right: every value as it was.
        rowsBefore = w->ReportGrid->Rows.Count();
        type(*w, startNr, QStringLiteral("1"), QStringLiteral("0:40:00"));
        QApplication::processEvents();
        EXPECT_EQ(teamInt(c.team, QStringLiteral("Ziel1")), Finish1);
        expectAsRead(c.team);
        EXPECT_EQ(table("SITeiln").Locate(QStringLiteral("IdNr"), c.team * 10 + 2), true);
        EXPECT_EQ(table("SITeiln").FieldByName(QStringLiteral("ZielVomChip")).AsInteger(), Finish2);
        added = rows(*w->ReportGrid).mid(rowsBefore);
        EXPECT_FALSE(added.join(u'\n').contains(kept)) << added.join(u'\n').toStdString();
    }
    EXPECT_TRUE(messages.shown().isEmpty());
    messages.answer(mrNo, QStringLiteral("Es sind noch Schnellwertungs-Abschnitte zu drucken."));
    w->close();
}

// A team left as a writer that judged by what the row held before left it:
// leg 2's SI-card 5 read before leg 1's (placed half a day early, no start),
// and leg 3 typed wrong before leg 2 finished, with no start after leg 2's
// card. Typing a finish of the team again settles it from its facts: leg 2
// goes off at leg 1's finish and its card's finish follows, leg 3 goes off at
// leg 2's finish.
TEST_F(ZielEingabeWindowTest, TypingAFinishAgainSettlesTheTeamFromItsFacts)
{
    constexpr WKZeit Hour = 60 * Minute, HalfDay = 12 * Hour;
    constexpr WKZeit Start = 14 * Hour + 25 * Minute, Finish1 = 15 * Hour, Finish2 = 15 * Hour + 40 * Minute;
    append("Kat", {{"KatNr", 3}, {"KatKurz", "N"}, {"KatLang", "Nacht"}, {"AnzL", 3}, {"StartZ1", Start}});
    setTeam(1, {{QStringLiteral("KatNr"), 3}});
    // Leg 1's card as read; leg 2's read before it, half a day early.
    for (const auto &[runner, finish, given] :
         {std::tuple{11, Finish1, Finish1}, std::tuple{12, Finish2, Finish2 - HalfDay}})
        append("SITeiln", {{"IdNr", runner}, {"SICnt", 1}, {"SIKartenNr", 200000 + runner}, {"SCVersion", 5},
                           {"SIZiel", (ZeroTime + finish) % HalfDay}, {"SIZielTag", -1}, {"SIStart", NoTime},
                           {"SICheck", NoTime}, {"SIClear", NoTime}, {"SILastPosten", NoTime}, {"SIP1", -1},
                           {"ZielVomChip", given}});
    setTeam(1, {{QStringLiteral("Ziel1"), Finish1}, {QStringLiteral("Ziel2"), Finish2 - HalfDay}});
    auto *w = openFromMenu<TRlyZielEingabeForm>("miZielEingabe");
    ASSERT_TRUE(w);
    const int rowsBefore = w->ReportGrid->Rows.Count();
    type(*w, QStringLiteral("101"), QStringLiteral("3"), QStringLiteral("16:30:00"));
    QApplication::processEvents();
    EXPECT_EQ(teamInt(1, QStringLiteral("Start2")), Finish1);
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel2")), Finish2);
    EXPECT_EQ(teamInt(1, QStringLiteral("Start3")), Finish2);
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel3")), 16 * Hour + 30 * Minute);
    EXPECT_TRUE(table("SITeiln").Locate(QStringLiteral("IdNr"), 12));
    EXPECT_EQ(table("SITeiln").FieldByName(QStringLiteral("ZielVomChip")).AsInteger(), Finish2);
    const QStringList added = rows(*w->ReportGrid).mid(rowsBefore);
    EXPECT_TRUE(added.join(u'\n').contains(QStringLiteral("Strecke 2: Zielzeit der SI-Karte 5 neu zur Startzeit gerechnet")))
        << added.join(u'\n').toStdString();
    EXPECT_TRUE(messages.shown().isEmpty());
    messages.answer(mrNo, QStringLiteral("Es sind noch Schnellwertungs-Abschnitte zu drucken."));
    w->close();
}

// A finish unit whose clock is slow: leg 1's finish typed an hour late
// (21:19:00 instead of 20:19:00, zero time 10:00), leg 2's 24-hour card with
// its finish 21:08:30 was read against that start and refused, as the read
// stores it: no finish for the leg, none recorded for the card. The desk
// puts leg 1 right with the keys: leg 2 gets its card's finish, leg 3
// starts at it, and the protocol names leg 2.
TEST_F(ZielEingabeWindowTest, PuttingLeg1RightGivesLeg2ItsRefusedCardFinish)
{
    constexpr WKZeit Hour = 60 * Minute;
    constexpr WKZeit Slow = 11 * Hour + 8 * Minute + 300; // 21:08:30
    auto *w = openFromMenu<TRlyZielEingabeForm>("miZielEingabe");
    ASSERT_TRUE(w);
    type(*w, QStringLiteral("101"), QStringLiteral("1"), QStringLiteral("11:19:00"));
    QApplication::processEvents();
    ASSERT_EQ(teamInt(1, QStringLiteral("Start2")), 11 * Hour + 19 * Minute);
    append("SITeiln", {{"IdNr", 12}, {"SICnt", 1}, {"SIKartenNr", 200012}, {"SCVersion", 6},
                       {"SIZiel", (ZeroTime + Slow) % (24 * Hour)}, {"SIZielTag", 1}, {"SIStart", NoTime},
                       {"SICheck", NoTime}, {"SIClear", NoTime}, {"SILastPosten", NoTime}, {"SIP1", -1},
                       {"ZielVomChip", NoTime}});

    const int rowsBefore = w->ReportGrid->Rows.Count();
    type(*w, QStringLiteral("101"), QStringLiteral("1"), QStringLiteral("10:19:00"));
    QApplication::processEvents();
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel1")), 10 * Hour + 19 * Minute);
    EXPECT_EQ(teamInt(1, QStringLiteral("Start2")), 10 * Hour + 19 * Minute);
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel2")), Slow);
    EXPECT_EQ(teamInt(1, QStringLiteral("Start3")), Slow);
    ASSERT_TRUE(table("SITeiln").Locate(QStringLiteral("IdNr"), 12));
    EXPECT_EQ(table("SITeiln").FieldByName(QStringLiteral("ZielVomChip")).AsInteger(), Slow);
    const QStringList added = rows(*w->ReportGrid).mid(rowsBefore);
    EXPECT_TRUE(added.join(u'\n').contains(QStringLiteral(
        "+++ Strecke 2: Zielzeit der SI-Karte (24-Stunden-Uhr ohne Wochentag) neu zur Startzeit gerechnet, vorher "
        "nicht \u00fcbernommen")))
        << added.join(u'\n').toStdString();
    EXPECT_TRUE(w->Schnellw.List.Find(TSchnellwSort{1, 2}));
    EXPECT_TRUE(messages.shown().isEmpty());
    messages.answer(mrNo, QStringLiteral("Es sind noch Schnellwertungs-Abschnitte zu drucken."));
    w->close();
}

// A time left as "Zielzeit" shows it counts as not typed, also where the
// chosen "Zeitformat" shows less than the leg holds: leg 1 finished at
// 0:45:30,3, the format shows hours and minutes only, and "Disqu" picked
// alone leaves the finish and the next start as they are.
TEST_F(ZielEingabeWindowTest, ATimeLeftAsShownInAShorterFormatIsNotTyped)
{
    constexpr WKZeit Held = 45 * Minute + 303;
    setTeam(1, {{QStringLiteral("Ziel1"), Held}, {QStringLiteral("Start2"), Held}});
    auto *w = openFromMenu<TRlyZielEingabeForm>("miZielEingabe");
    ASSERT_TRUE(w);
    w->fld_RptzeitFormat->setCurrentIndex(SSMM);
    emit w->fld_RptzeitFormat->activated(SSMM);
    w->fld_StartNr->setFocus();
    QTest::keyClicks(w->fld_StartNr, QStringLiteral("101"));
    QTest::keyClick(w->fld_StartNr, Qt::Key_Return);
    QTest::keyClicks(w->fld_LNr, QStringLiteral("1"));
    QTest::keyClick(w->fld_LNr, Qt::Key_Return);
    // The field shows the finish in hours and minutes: less than the leg holds.
    ASSERT_EQ(w->fld_Ziel->text(), QStringLiteral("45"));
    w->fld_NCKen->setFocus();
    while (w->fld_NCKen->currentIndex() < 4)
        QTest::keyClick(w->fld_NCKen, Qt::Key_Down);
    ASSERT_EQ(w->fld_NCKen->currentText(), QStringLiteral("Disqu"));
    QTest::keyClick(w->fld_NCKen, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(teamInt(1, QStringLiteral("NcKen1")), 4);
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel1")), Held);
    EXPECT_EQ(teamInt(1, QStringLiteral("Start2")), Held);
    EXPECT_EQ(messages.pendingAnswers(), 0);
    messages.answer(mrNo, QStringLiteral("Es sind noch Schnellwertungs-Abschnitte zu drucken."));
    w->close();
}

// On a 1024 x 768 screen "Zielzeiten eingeben" opens on the screen, from its
// menu item in the real main window: the choices above the protocol, the
// protocol and the fields of the entry lie inside it.
TEST_F(ZielEingabeWindowTest, OpensWithinA1024x768Screen)
{
    main->setGeometry(0, 0, 1024, 768);
    auto *w = openFromMenu<TRlyZielEingabeForm>("miZielEingabe");
    ASSERT_TRUE(w);
    QApplication::processEvents();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry().intersected(QRect(0, 0, 1024, 768));
    EXPECT_TRUE(screen.contains(w->frameGeometry()))
        << w->frameGeometry().x() << "," << w->frameGeometry().y() << " " << w->frameGeometry().width() << "x"
        << w->frameGeometry().height() << " on " << screen.width() << "x" << screen.height();
    for (QWidget *part : std::initializer_list<QWidget *>{w->fld_RptzeitFormat, w->fld_NameLayout, w->fld_SchnellwModus,
                                                          w->fld_LogZoomFaktor, w->ReportGridView, w->fld_StartNr,
                                                          w->fld_LNr, w->fld_Ziel, w->fld_NCKen}) {
        SCOPED_TRACE(part->objectName().toStdString());
        EXPECT_TRUE(part->isVisible());
        const QRect inWindow(part->mapTo(w, QPoint(0, 0)), part->size());
        EXPECT_TRUE(w->rect().contains(inWindow)) << inWindow.right() << " beyond " << w->rect().right();
    }
    screenshot(*w, QStringLiteral("RlyZielEingabe_1024.png"));
    w->close();
}

struct RefusedCase
{
    const char *name;
    QString startNr, leg;
    QString message;
    const char *focus;
};

TEST_F(ZielEingabeWindowTest, RefusedEntriesShowTheirMessageAndFocusTheField)
{
    auto *w = openFromMenu<TRlyZielEingabeForm>("miZielEingabe");
    ASSERT_TRUE(w);
    const RefusedCase cases[] = {
        {"empty start number", "", "1", QStringLiteral("Unvollst\u00e4ndige Eingabe"), "fld_StartNr"},
        {"unknown start number", "999", "1", QStringLiteral("Startnummer unbekannt"), "fld_StartNr"},
        {"leg above the category", "102", "3", QStringLiteral("Anzahl L\u00e4ufer dieser Kategorie: 2"), "fld_LNr"},
    };
    for (const RefusedCase &c : cases) {
        SCOPED_TRACE(c.name);
        messages.answer(mrOk, c.message);
        w->fld_StartNr->setText(c.startNr);
        w->fld_LNr->setText(c.leg);
        w->fld_Ziel->setFocus();
        QTest::keyClicks(w->fld_Ziel, QStringLiteral("1:00:00"));
        QTest::keyClick(w->fld_Ziel, Qt::Key_Return);
        EXPECT_EQ(messages.pendingAnswers(), 0);
        ASSERT_TRUE(w->focusWidget());
        EXPECT_EQ(w->focusWidget()->objectName(), QLatin1String(c.focus));
        // The fields keep what was typed.
        EXPECT_EQ(w->fld_LNr->text(), c.leg);
        w->fld_Ziel->clear();
    }
    for (int team = 1; team <= 2; ++team)
        for (int leg = 1; leg <= 2; ++leg)
            EXPECT_EQ(teamInt(team, QStringLiteral("Ziel%1").arg(leg)), NoTime);
}

TEST_F(ZielEingabeWindowTest, FailedWriteIsShownAndNeitherLoggedNorQueued)
{
    auto *w = openFromMenu<TRlyZielEingabeForm>("miZielEingabe");
    ASSERT_TRUE(w);
    const int rowsBefore = w->ReportGrid->Rows.Count();
    {
        // Another program holds the event file locked.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
        other.setDatabaseName(table("Teiln").GetDatabase()->filePath());
        other.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        ASSERT_TRUE(other.open());
        QSqlQuery q(other);
        ASSERT_TRUE(q.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        messages.answer(mrOk);
        type(*w, QStringLiteral("101"), QStringLiteral("1"), QStringLiteral("0:45:00"));
        EXPECT_EQ(messages.pendingAnswers(), 0);
        q.exec(QStringLiteral("ROLLBACK"));
        q = QSqlQuery();
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("locker"));
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel1")), NoTime);
    EXPECT_EQ(teamInt(1, QStringLiteral("Start2")), NoTime);
    EXPECT_EQ(w->ReportGrid->Rows.Count(), rowsBefore);
    EXPECT_EQ(w->Schnellw.List.Count(), 0);
    // The fields keep the entry: Enter again writes it.
    QTest::keyClick(w->fld_Ziel, Qt::Key_Return);
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel1")), 45 * Minute);
    messages.answer(mrNo);
    w->close();
}

TEST_F(ZielEingabeWindowTest, AutomaticModePrintsAFullSheetAtOnce)
{
    // The shipped quick-result labels, two by two on a sheet, printed to PDF.
    const QString pdf = folder.file(QStringLiteral("labels.pdf"));
    const QString layout = folder.file(QStringLiteral("Schnellwertung.lmf"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(RDESK_RESOURCES_DIR "/Layout/Default/Schnellwertung.lmf"), layout));
    {
        IniFile ini(layout);
        ini.writeString(QStringLiteral("Printer"), QStringLiteral("Name"), pdf);
        ini.writeInteger(QStringLiteral("General"), QStringLiteral("Rows"), 2);
        ini.writeInteger(QStringLiteral("General"), QStringLiteral("Cols"), 2);
        ini.save();
    }
    auto *w = openFromMenu<TRlyZielEingabeForm>("miZielEingabe");
    ASSERT_TRUE(w);
    w->Schnellw.ChooseAutoLayout = [&](QString &file) {
        file = layout;
        return true;
    };
    w->fld_SchnellwModus->setCurrentIndex(smAutomatisch);
    emit w->fld_SchnellwModus->activated(smAutomatisch);
    ASSERT_EQ(w->Schnellw.SectionsPerSheet, 4);
    EXPECT_EQ(w->fld_SchnellwModus->itemText(smAutomatisch), QStringLiteral("Automatisch [4]"));
    const std::pair<const char *, const char *> entries[] = {{"101", "1"}, {"101", "2"}, {"102", "1"}, {"103", "1"}};
    int n = 0;
    for (const auto &[startNr, leg] : entries) {
        type(*w, QLatin1String(startNr), QLatin1String(leg), QStringLiteral("0:5%1:00").arg(++n));
        if (n < 4) {
            EXPECT_EQ(w->Schnellw.List.Count(), n);
            EXPECT_FALSE(QFileInfo::exists(pdf));
        }
    }
    // The fourth section filled the sheet: printed at once, queue empty.
    EXPECT_GT(QFileInfo(pdf).size(), 0);
    EXPECT_EQ(w->Schnellw.List.Count(), 0);
    EXPECT_FALSE(w->Schnellw.ShowLabelDialog);
}

} // namespace
} // namespace rdesk::test
