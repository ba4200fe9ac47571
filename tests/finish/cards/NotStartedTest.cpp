// Runners who did not start, from the punches of the check or start
// stations: the scan's conditions, the confirmed change in one transaction,
// and the window's two actions opened from the main menu's command.

#include "finish/cards/NotStartedScan.h"
#include "finish/cards/RlyZielSIPostenAuswerten.h"

#include "../readout/ArrivalFixture.h"

#include "data/PmMLComp.h"
#include "data/WKCfg.h"
#include "platform/Paths.h"
#include "report/RptGrids.h"
#include "report/RptPreview.h"
#include "support/QtTestHelpers.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPointer>

namespace rdesk::test {
namespace {

class NotStartedTest : public ArrivalFixture
{
protected:
    NotStartedTest()
    {
        for (auto *t : {&punches})
            RlyWKDaten->AttachTable(*t);
        punches.SetTableName(QStringLiteral("SIPunch"));
        addRow(QStringLiteral("Club"), {{"ClubNr", 1}, {"Ort", "Bern"}, {"Abk", "OLB"}, {"Nat", "SUI"}}, false);
    }
    ~NotStartedTest() override { punches.Close(); }

    // Team `id` of club 1 with chips per leg.
    void clubTeam(int id, std::initializer_list<int> chips)
    {
        addTeam(id, chips);
        setTeam(id, QStringLiteral("ClubNr"), 1);
    }
    void setTeam(int id, const QString &field, const QVariant &v)
    {
        db::Table t;
        RlyWKDaten->AttachTable(t);
        t.SetTableName(QStringLiteral("Teiln"));
        t.Open();
        ASSERT_TRUE(t.Locate(QStringLiteral("IdNr"), id));
        t.Edit();
        t.FieldByName(field).SetValue(v);
        t.Post();
    }
    void punch(int chip, int mode)
    {
        addRow(QStringLiteral("SIPunch"), {{"IdNr", ++punchId}, {"BoardNumber", 4711}, {"SIP", 100},
                                           {"WKZeit", 20 * Minute + punchId}, {"ModeId", mode}, {"SIKartenNr", chip}});
    }
    TNotStartedTables tables()
    {
        if (!punches.Active())
            punches.Open();
        return {teiln, teilnSt, kat, siTeiln, punches};
    }
    static std::vector<std::pair<int, int>> legs(const std::vector<TNotStartedLeg> &list)
    {
        std::vector<std::pair<int, int>> out;
        for (const TNotStartedLeg &l : list)
            out.emplace_back(l.TeamId, l.Leg);
        return out;
    }
    using Legs = std::vector<std::pair<int, int>>;

    db::Table punches;
    int punchId = 0;
};

// One team per condition that keeps a leg out of both actions.
TEST_F(NotStartedTest, OnlyRunnersWithAChipAndNoCardNoFinishAndStatusZeroOrOneAreConsidered)
{
    clubTeam(1, {1001, 1002, 1003}); // leg 1 punched, leg 2 not, leg 3 has a card
    clubTeam(2, {2001, 0, 2003});     // leg 2 without chip, leg 3 finished
    clubTeam(3, {3001, 3002, 3003});  // leg 1 status 2, leg 2 status 1 (marked by hand), leg 3 status 1 and punched
    addTeam(4, {4001, 4002, 4003});   // vacant club: never touched
    addRow(QStringLiteral("Teiln"), {{"IdNr", 5}, {"StartNr", 5}, {"KatNr", 77}, {"ClubNr", 1}}, true);
    for (int leg = 1; leg <= 10; ++leg) // an unknown category counts ten legs
        addRow(QStringLiteral("TeilnSt"), {{"IdNr", 500 + leg}, {"StIdNr", 5}, {"LNr", leg}, {"SIKartenNr", 5000 + leg}},
               true);
    setTeam(2, QStringLiteral("Ziel3"), 70 * Minute);
    setTeam(3, QStringLiteral("NcKen1"), 2);
    setTeam(3, QStringLiteral("NcKen2"), 1);
    setTeam(3, QStringLiteral("NcKen3"), 1);
    punch(1001, CheckStationMode);
    punch(3003, CheckStationMode);
    punch(2001, StartStationMode); // a start punch: not a check punch
    for (int leg = 1; leg <= 10; ++leg)
        if (leg != 4)
            punch(5000 + leg, CheckStationMode);
    start();
    read(siCard(1003, {51, 52, 53}, 80));

    TNotStartedScan set = ScanNotStarted(tables(), true, false);
    EXPECT_EQ(set.Punches, 11);
    EXPECT_EQ(set.Cards, 1);
    EXPECT_EQ(legs(set.Listed), (Legs{{1, 2}, {2, 1}, {5, 4}}));
    EXPECT_EQ(legs(set.Punched), (Legs{{3, 3}}));

    // Start stations: team 2's leg 1 punched there, team 1's leg 1 not.
    TNotStartedScan byStart = ScanNotStarted(tables(), false, false);
    EXPECT_EQ(byStart.Punches, 1);
    EXPECT_EQ(legs(byStart.Listed).front(), (std::pair{1, 1}));

    // Undo lists the legs marked 1 without a punch.
    TNotStartedScan undo = ScanNotStarted(tables(), true, true);
    EXPECT_EQ(legs(undo.Listed), (Legs{{3, 2}}));
    EXPECT_TRUE(undo.Punched.empty());

    // Nothing was written by the scans.
    EXPECT_EQ(team(1, QStringLiteral("NcKen2")).toInt(), 0);
    EXPECT_EQ(team(3, QStringLiteral("NcKen3")).toInt(), 1);
}

TEST_F(NotStartedTest, SetThenUndoRestoresExactlyTheMarkedRunners)
{
    clubTeam(1, {1001, 1002, 1003});
    clubTeam(2, {2001, 2002, 2003});
    setTeam(2, QStringLiteral("NcKen3"), 1); // marked by hand, no punch: reset by the undo as well
    punch(1001, CheckStationMode);
    punch(2001, CheckStationMode);
    punch(2002, CheckStationMode);
    start();
    const TNotStartedScan set = ScanNotStarted(tables(), true, false);
    EXPECT_EQ(legs(set.Listed), (Legs{{1, 2}, {1, 3}}));
    EXPECT_TRUE(ApplyNotStarted(tables(), set, false).empty());
    EXPECT_EQ(team(1, QStringLiteral("NcKen2")).toInt(), 1);
    EXPECT_EQ(team(1, QStringLiteral("NcKen3")).toInt(), 1);
    EXPECT_EQ(team(1, QStringLiteral("NcKen1")).toInt(), 0);
    const TNotStartedScan undo = ScanNotStarted(tables(), true, true);
    EXPECT_EQ(legs(undo.Listed), (Legs{{1, 2}, {1, 3}, {2, 3}}));
    EXPECT_TRUE(ApplyNotStarted(tables(), undo, true).empty());
    for (int t = 1; t <= 2; ++t)
        for (int leg = 1; leg <= 3; ++leg)
            EXPECT_EQ(team(t, QStringLiteral("NcKen%1").arg(leg)).toInt(), 0) << t << "/" << leg;
}

// Between the scan and the answer "Ja" the read-out stores a card, a finish
// is typed, a status set: each leg is looked at again when written, and
// only the legs still without card, finish and status are marked.
TEST_F(NotStartedTest, LegsChangedSinceTheScanAreLeftAsTheyAreNow)
{
    clubTeam(1, {1001, 1002, 1003});
    clubTeam(2, {2001, 2002, 2003});
    setTeam(2, QStringLiteral("NcKen1"), 1);
    setTeam(2, QStringLiteral("NcKen2"), 1);
    punch(2001, CheckStationMode);
    start();
    const TNotStartedScan set = ScanNotStarted(tables(), true, false);
    EXPECT_EQ(legs(set.Listed), (Legs{{1, 1}, {1, 2}, {1, 3}, {2, 3}}));
    EXPECT_EQ(legs(set.Punched), (Legs{{2, 1}}));
    const TNotStartedScan undo = ScanNotStarted(tables(), true, true);
    EXPECT_EQ(legs(undo.Listed), (Legs{{2, 2}}));
    // Meanwhile: leg 1's card is read, leg 2 gets a finish, leg 3 a status;
    // team 2's leg 1 (punched) gets a finish and leg 2 (to be undone) a card.
    read(siCard(1001, {31, 32, 33}, 50));
    setTeam(1, QStringLiteral("Ziel2"), 70 * Minute);
    setTeam(1, QStringLiteral("NcKen3"), 2);
    setTeam(2, QStringLiteral("Ziel1"), 40 * Minute);
    read(siCard(2002, {41, 42, 43}, 80));
    const int leg2Status = team(2, QStringLiteral("NcKen2")).toInt();

    EXPECT_EQ(legs(ApplyNotStarted(tables(), set, false)), (Legs{{1, 1}, {1, 2}, {1, 3}, {2, 1}}));
    EXPECT_EQ(team(1, QStringLiteral("NcKen1")).toInt(), 0);
    EXPECT_EQ(team(1, QStringLiteral("NcKen2")).toInt(), 0);
    EXPECT_EQ(team(1, QStringLiteral("Ziel2")).toInt(), 70 * Minute);
    EXPECT_EQ(team(1, QStringLiteral("NcKen3")).toInt(), 2);
    EXPECT_EQ(team(2, QStringLiteral("NcKen3")).toInt(), 1);
    // Team 2's leg 1 holds a finish now: left marked as it was.
    EXPECT_EQ(team(2, QStringLiteral("NcKen1")).toInt(), 1);
    // The undo leaves the leg that has a card now.
    EXPECT_EQ(legs(ApplyNotStarted(tables(), undo, true)), (Legs{{2, 2}}));
    EXPECT_EQ(team(2, QStringLiteral("NcKen2")).toInt(), leg2Status);
}

// The window, opened by the main menu's command, over a German program.
class NotStartedWindowTest : public NotStartedTest
{
protected:
    NotStartedWindowTest()
    {
        paths::setProgramName(QStringLiteral("rdesk3"));
        QFile mlf(QStringLiteral(RDESK_RESOURCES_DIR "/rdesk3.MLF"));
        EXPECT_TRUE(mlf.open(QIODevice::ReadOnly)) << "resources/rdesk3.MLF is missing";
        folder.write(QStringLiteral("rdesk3.MLF"), mlf.readAll());
        translator = std::make_unique<TMLTranslator>();
        translator->SetLanguage(3);
        const QString dir = app->ReportDir + QStringLiteral("/Default");
        QDir().mkpath(dir);
        const QDir shipped(QStringLiteral(RDESK_RESOURCES_DIR "/Report/Default"));
        for (const QString &file : shipped.entryList({QStringLiteral("005090*.rpf")})) {
            QFile::remove(dir + QLatin1Char('/') + file);
            EXPECT_TRUE(QFile::copy(shipped.filePath(file), dir + QLatin1Char('/') + file));
        }
        RlyWKCfg->ZT = ZeroTime;
        RlyWKCfg->Save();
    }
    ~NotStartedWindowTest() override
    {
        if (window) {
            window->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        translator.reset();
        paths::setProgramName({});
    }
    TRlyZielSIPostenAuswertenForm &openWindow()
    {
        window = new TRlyZielSIPostenAuswertenForm(nullptr, nullptr);
        window->AskStation = [this](const QString &caption, bool &check) {
            captions << caption;
            check = chooseCheck;
            return true;
        };
        EXPECT_TRUE(window->EnsureCreated());
        return *window;
    }
    QString rowsText() const
    {
        QStringList rows;
        for (int i = 0; i < window->ChildDBReport->Rows.Count(); ++i)
            rows << window->ChildDBReport->Rows.Text(i);
        return rows.join(QLatin1Char('\n'));
    }

    std::unique_ptr<TMLTranslator> translator;
    QPointer<TRlyZielSIPostenAuswertenForm> window;
    QStringList captions;
    bool chooseCheck = true;
};

TEST_F(NotStartedWindowTest, MarksAfterConfirmationAndNoOrNobodyEndsWithoutAnErrorBox)
{
    clubTeam(1, {1001, 1002, 1003});
    clubTeam(2, {2001, 2002, 2003});
    setTeam(2, QStringLiteral("NcKen1"), 1); // punched: goes back to OK with the confirmed change
    punch(1001, CheckStationMode);
    punch(2001, CheckStationMode);
    punch(2002, CheckStationMode);
    punch(2003, CheckStationMode);
    punch(777777, CheckStationMode); // nobody carries this chip
    start();
    TRlyZielSIPostenAuswertenForm &w = openWindow();

    // No at the first question: the counts only, no error box.
    messages.answer(mrNo, QStringLiteral("Fortsetzen?"));
    w.miRptNotStarted->trigger();
    ASSERT_TRUE(w.IsReportMode());
    EXPECT_EQ(messages.shown().size(), 1);
    EXPECT_TRUE(rowsText().contains(QStringLiteral("+++ Aktion abgebrochen")));
    EXPECT_EQ(team(2, QStringLiteral("NcKen1")).toInt(), 1);
    w.miReportEndeClick();
    messages.clear();

    // No at the second question: nothing changes, not even the reset.
    messages.answer(mrYes, QStringLiteral("Anzahl gelesene"));
    messages.answer(mrNo, QStringLiteral("nicht gestartet gewertet"));
    w.miRptNotStarted->trigger();
    ASSERT_TRUE(w.IsReportMode());
    EXPECT_EQ(messages.pendingAnswers(), 0);
    for (const ShownMessage &m : messages.shown())
        EXPECT_FALSE(m.text.contains(QStringLiteral("vollst"))) << m.text.toStdString();
    EXPECT_TRUE(rowsText().contains(QStringLiteral("+++ Aktion abgebrochen"))) << rowsText().toStdString();
    EXPECT_EQ(team(1, QStringLiteral("NcKen2")).toInt(), 0);
    EXPECT_EQ(team(2, QStringLiteral("NcKen1")).toInt(), 1);
    w.miReportEndeClick();

    // Yes: the listed runners are marked and the punched one is OK again.
    messages.clear();
    messages.answer(mrYes, QStringLiteral("Anzahl gelesene Pr"));
    messages.answer(mrYes, QStringLiteral("nicht gestartet gewertet"));
    w.miRptNotStarted->trigger();
    EXPECT_EQ(messages.pendingAnswers(), 0);
    EXPECT_EQ(team(1, QStringLiteral("NcKen2")).toInt(), 1);
    EXPECT_EQ(team(1, QStringLiteral("NcKen3")).toInt(), 1);
    EXPECT_EQ(team(2, QStringLiteral("NcKen1")).toInt(), 0);
    const QString text = rowsText();
    EXPECT_TRUE(text.contains(QStringLiteral("Laeufer12"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Laeufer21")));
    EXPECT_TRUE(text.contains(QString::fromUtf8("Diese Läufer wurden als nicht gestartet gewertet.")));
    EXPECT_EQ(captions.last(), QString::fromUtf8("Nicht gestartete Läufer ermitteln"));
    w.resize(QSize(1000, 420));
    w.show();
    QApplication::processEvents();
    w.ChildDBReportView->SetTopRow(w.ChildDBReport->FixedRows);
    QApplication::processEvents();
    QDir().mkpath(QStringLiteral(RDESK_SCREENSHOT_DIR));
    EXPECT_TRUE(w.grab().save(QStringLiteral(RDESK_SCREENSHOT_DIR "/RlyZielSIPostenAuswerten_NichtGestartet.png")));
    w.miReportEndeClick();

    // Again: nobody is missing now; the action ends without an error box.
    messages.clear();
    messages.answer(mrYes, QStringLiteral("Anzahl gelesene"));
    w.miRptNotStarted->trigger();
    EXPECT_EQ(messages.shown().size(), 1);
    EXPECT_TRUE(rowsText().contains(QString::fromUtf8("+++ Es wurden keine fehlenden Läufer gefunden.")));
    w.miReportEndeClick();

    // Undo puts them back.
    messages.clear();
    messages.answer(mrYes, QStringLiteral("Anzahl gelesene"));
    messages.answer(mrYes, QStringLiteral("zur"));
    w.miRptNotStartedUndo->trigger();
    EXPECT_EQ(messages.pendingAnswers(), 0);
    EXPECT_EQ(team(1, QStringLiteral("NcKen2")).toInt(), 0);
    EXPECT_EQ(team(1, QStringLiteral("NcKen3")).toInt(), 0);
    w.miReportEndeClick();

    // The punch grid names the runner of each chip.
    w.ChildDB.Refresh();
    ASSERT_TRUE(w.ChildDB.Locate(QStringLiteral("SIKartenNr"), 1001));
    EXPECT_EQ(w.ChildDB.FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("Laeufer11"));
    // "Namen" chooses the name layout of the grid.
    auto *names = w.findChild<QComboBox *>(QStringLiteral("fld_NameLayout"));
    ASSERT_NE(names, nullptr);
    EXPECT_TRUE(names->isVisibleTo(&w));
    EXPECT_EQ(w.ChildDB.FieldByName(QStringLiteral("StartNr")).AsInteger(), 1);
    ASSERT_TRUE(w.ChildDB.Locate(QStringLiteral("SIKartenNr"), 777777));
    EXPECT_TRUE(w.ChildDB.FieldByName(QStringLiteral("Name")).AsString().startsWith(QStringLiteral("--- ")));
    w.resize(QSize(1000, 420));
    QApplication::processEvents();
    EXPECT_TRUE(w.grab().save(QStringLiteral(RDESK_SCREENSHOT_DIR "/RlyZielSIPostenAuswerten.png")));
}

} // namespace
} // namespace rdesk::test
