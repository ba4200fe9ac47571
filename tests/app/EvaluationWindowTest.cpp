// The card evaluation window "Chips auswerten" opened from its menu item of
// the real main window: a mispunched card shown and corrected through the
// punch menu and the punch dialog, saved with Post; the order question; a
// leg status 6 to 9 kept; counting a control; a chip moved to another team;
// and German screenshots of the window and of its punch dialogs.

#include "EvalWindowFixture.h"
#include "../data/HeldWriteLock.h"

#include "finish/evaluation/EvalReport.h"
#include "finish/evaluation/NavSICheckStempelDlg.h"
#include "finish/evaluation/RlyZielSIKartenAuswerten.h"
#include "finish/evaluation/SIInsertCodeDlg.h"
#include "finish/evaluation/SIStempelDlg.h"
#include "finish/reports/RlyBerProt.h"

#include "data/Allgemein.h"
#include "data/PmDBComp.h"
#include "data/RunnerChips.h"
#include "data/WKCfg.h"
#include "frame/PmComp.h"
#include "frame/ModalDriver.h"
#include "frame/GridReads.h"
#include "frame/PmDBGrid.h"
#include "frame/RlyMain.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "report/RptGrids.h"
#include "support/FactoryLayouts.h"
#include "support/QtTestHelpers.h"

#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QStatusBar>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

namespace rdesk::test {
namespace {

class EvaluationWindowTest : public EvalWindowFixture
{
protected:
    // Team 1 of an event that reads Emit cards (finish unit 100), the arrival begun.
    void beginEmitEvent()
    {
        addTeam(1, {1001, 1002, 1003});
        setCfg();
        RlyWKCfg->ChipSystem = 0;
        RlyWKCfg->EmitFinishCode = 100;
        RlyWKCfg->Save();
        begin();
    }

    // The window over teams 1 and 2, whose leg-1 cards were read with their
    // finish at 60 and 65 minutes; the runner of leg 1 of team 1 shown.
    TRlyZielSIKartenAuswertenForm &openOverTwoReadCards()
    {
        addTeam(1, {1001, 1002, 1003});
        addTeam(2, {2001, 2002, 2003});
        setCfg();
        begin();
        read(siCard(1001, {31, 32, 33}, 60));
        read(siCard(2001, {31, 32, 33}, 65));
        TRlyZielSIKartenAuswertenForm &w = openFromMenu();
        EXPECT_EQ(w.RunnerId(), 11);
        return w;
    }
};

// "Chips auswerten" opens from its menu item inside the main window's work
// area, also where that is lower than the window's panel was laid out for (a
// main window of 1024 x 640): it ends above the main window's status bar,
// with the room of a title bar kept, and still shows its grid.
TEST_F(EvaluationWindowTest, OpensWithinTheMainWindowsWorkArea)
{
    addTeam(1, {1001, 1002, 1003});
    setCfg();
    begin();
    startMain();
    main->setGeometry(0, 0, 1024, 640);
    QApplication::processEvents();
    auto *item = main->findChild<QAction *>(QStringLiteral("miZielSIKartenAuswerten"));
    ASSERT_NE(item, nullptr);
    item->trigger();
    QApplication::processEvents();
    window = FindOpenForm<TRlyZielSIKartenAuswertenForm>();
    ASSERT_NE(window, nullptr);
    const QWidget *central = main->centralWidget();
    const QRect work(central->mapToGlobal(QPoint(0, 0)), central->size());
    const QRect frame = window->frameGeometry();
    EXPECT_GE(frame.top(), work.top());
    EXPECT_LE(frame.bottom() + 30, work.bottom()) << frame.bottom() << " in " << work.top() << " to " << work.bottom();
    EXPECT_TRUE(window->ui->ChildDBGrid->isVisible());
    EXPECT_GE(window->height(), window->minimumSizeHint().height());
}

TEST_F(EvaluationWindowTest, MispunchedCardIsCorrectedThroughThePunchDialogAndSaved)
{
    addTeam(1, {1001, 1002, 1003});
    addTeam(2, {2001, 2002, 2003});
    setCfg();
    begin();
    read(siCard(1001, {31, 39, 33}, 60)); // 32 missing, 39 not on the course
    ASSERT_EQ(teamInt(1, QStringLiteral("NcKen1")), 3);
    TRlyZielSIKartenAuswertenForm &w = openFromMenu();
    EXPECT_TRUE(w.windowTitle().startsWith(QStringLiteral("Chips auswerten")));
    EXPECT_EQ(w.RunnerId(), 11);
    EXPECT_EQ(w.ui->fld_IsFehlstempel->text(), QStringLiteral("Fehler"));
    EXPECT_EQ(lines(), (QStringList{QString(), QStringLiteral("1\t31"), QStringLiteral("\t39"),
                                    QStringLiteral("3\t33"), QStringLiteral("\t32")}));
    EXPECT_EQ(w.PunchLineColor(2), QColor(0xFF, 0x00, 0x00));  // not on the course
    EXPECT_EQ(w.PunchLineColor(4), QColor(0xFF, 0x00, 0xFF));  // missing control
    EXPECT_FALSE(w.PunchLineColor(1).isValid());
    EXPECT_EQ(w.ui->fld_NCKen->currentText(), QStringLiteral("Fehlst"));
    EXPECT_EQ(w.ui->fld_BahnCode->count(), 4);
    EXPECT_EQ(w.ui->fld_LNr->palette().color(QPalette::Text), LegColor(1));
    EXPECT_EQ(LegColor(1), QColor(0x80, 0x00, 0x00)); // maroon
    EXPECT_EQ(LegColor(10), QColor(0x00, 0xFF, 0xFF)); // aqua
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    screenshot(w, QStringLiteral("RlyZielSIKartenAuswerten.png"));

    // A missing-control line opens no menu.
    EXPECT_FALSE(w.PreparePunchMenu(4));
    // "Aendern" on the 39: the dialog, typed as the user does, gets 32.
    w.ui->fld_Stempel->setCurrentRow(2);
    ASSERT_TRUE(w.PreparePunchMenu(2));
    EXPECT_TRUE(w.miStempelAendern->isEnabled());
    w.RunPunchDialog = [](TSIStempelForm &d) {
        d.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Stempel bearbeiten"));
        EXPECT_EQ(d.fld_CodeNr->text(), QStringLiteral("39"));
        d.fld_CodeNr->selectAll();
        QTest::keyClicks(d.fld_CodeNr, QStringLiteral("32"));
        d.btn_OK->click();
        d.hide();
        return d.result() == QDialog::Accepted;
    };
    w.miStempelAendern->trigger();
    EXPECT_TRUE(w.Modified());
    EXPECT_EQ(w.ui->fld_IsFehlstempel->text(), QStringLiteral("OK"));
    EXPECT_EQ(w.ui->fld_NCKen->currentText(), QStringLiteral("OK")); // follows the check
    EXPECT_FALSE(w.miDelete->isEnabled());
    EXPECT_FALSE(w.miSIKarteVerschieben->isEnabled());
    EXPECT_TRUE(w.miPost->isEnabled());
    w.miPost->trigger();
    EXPECT_FALSE(w.Modified());
    EXPECT_EQ(card(11, QStringLiteral("SIP2")).toInt(), 32);
    EXPECT_DOUBLE_EQ(card(11, QStringLiteral("SIManzeit")).toDouble(), 46100.5);
    EXPECT_EQ(teamInt(1, QStringLiteral("NcKen1")), 0);
    EXPECT_EQ(w.ui->fld_Manuellzeit->text().isEmpty(), false);
}

TEST_F(EvaluationWindowTest, InsertAndDeleteKeysAndTheOrderQuestion)
{
    addTeam(1, {1001, 1002, 1003});
    setCfg();
    begin();
    read(siCard(1001, {31, 32, 33}, 60));
    TRlyZielSIKartenAuswertenForm &w = openFromMenu();
    // Ins on the empty first line: the new punch goes first; its time
    // (5:00 after the zero time) lies before the leg start (10:00).
    w.ui->fld_Stempel->setCurrentRow(0);
    w.RunPunchDialog = [](TSIStempelForm &d) {
        d.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Stempel einfügen"));
        EXPECT_TRUE(d.fld_CodeNr->text().isEmpty());
        EXPECT_TRUE(d.fld_CodeZeit->text().isEmpty());
        QTest::keyClicks(d.fld_CodeNr, QStringLiteral("77"));
        QTest::keyClicks(d.fld_CodeZeit, QStringLiteral("5:00"));
        d.btn_OK->click();
        d.hide();
        return d.result() == QDialog::Accepted;
    };
    w.ui->fld_Stempel->setFocus();
    QTest::keyClick(w.ui->fld_Stempel, Qt::Key_Insert);
    EXPECT_EQ(lines().mid(0, 3), (QStringList{QString(), QStringLiteral("\t77"), QStringLiteral("1\t31")}));
    EXPECT_EQ(w.Card().Punches[0]->Time, 5 * M);
    EXPECT_TRUE(w.Modified());
    // No: the record stays changed, the focus in the punch list.
    messages.answer(mrNo, QStringLiteral("zeitliche Reihenfolge"));
    w.miPost->trigger();
    EXPECT_TRUE(w.Modified());
    EXPECT_EQ(card(11, QStringLiteral("SIP1")).toInt(), 31);
    // Del removes the inserted punch again; saved without question.
    w.ui->fld_Stempel->setCurrentRow(1);
    QTest::keyClick(w.ui->fld_Stempel, Qt::Key_Delete);
    EXPECT_EQ(lines().size(), 4);
    w.miPost->trigger();
    EXPECT_FALSE(w.Modified());
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

TEST_F(EvaluationWindowTest, OwnLegStatusIsShownAndKeptWhenTheFinishIsTyped)
{
    addTeam(1, {1001, 1002, 1003});
    setCfg(1);
    begin(true, 1);
    read(siCard(1001, {31, 32, 33}, 60));
    setTeam(1, QStringLiteral("NcKen1"), 7);
    setTeam(1, QStringLiteral("Ziel1"), 58 * M);
    TRlyZielSIKartenAuswertenForm &w = openFromMenu();
    EXPECT_EQ(w.ShownStatus(), 7);
    EXPECT_EQ(w.ui->fld_NCKen->currentText(), StatusText(7));
    EXPECT_FALSE(w.ui->fld_ZielStempel->isEnabled());
    ASSERT_TRUE(w.ui->fld_Ziel->isEnabled());
    w.ui->fld_Ziel->setFocus();
    w.ui->fld_Ziel->selectAll();
    QTest::keyClicks(w.ui->fld_Ziel, QStringLiteral("59:00"));
    EXPECT_TRUE(w.Modified());
    messages.answer(mrYes, QStringLiteral("Code-Kontrolle")); // status 7 on a clean card
    w.miPost->trigger();
    EXPECT_FALSE(w.Modified());
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel1")), 59 * M);
    EXPECT_EQ(teamInt(1, QStringLiteral("Start2")), 59 * M);
    EXPECT_EQ(teamInt(1, QStringLiteral("NcKen1")), 7);
    EXPECT_EQ(w.ShownStatus(), 7);
}

TEST_F(EvaluationWindowTest, CountingAControlInsertsItWithoutTimeAndRefusesTheSixtyFifth)
{
    addTeam(1, {1001, 1002, 1003});
    setCfg();
    begin();
    read(siCard(1001, {31, 33}, 60));
    TRlyZielSIKartenAuswertenForm &w = openFromMenu();
    w.AskCode = [] { return 32; };
    w.miSIPostenEinfuegenEinzeln->trigger();
    EXPECT_EQ(lines(), (QStringList{QString(), QStringLiteral("1\t31"), QStringLiteral("2\t32"),
                                    QStringLiteral("3\t33")}));
    EXPECT_EQ(w.ui->fld_IsFehlstempel->text(), QStringLiteral("OK"));
    w.miPost->trigger();
    EXPECT_EQ(card(11, QStringLiteral("SIP2")).toInt(), 32);
    // A code not on the course.
    w.AskCode = [] { return 45; };
    messages.answer(mrOk, QStringLiteral("nicht in der Bahn"));
    w.miSIPostenEinfuegenEinzeln->trigger();
    EXPECT_TRUE(w.Modified());
    w.miCancel->trigger();
    EXPECT_FALSE(w.Modified());
    // A full card: 62 more punches of code 99, then the missing 32 is refused.
    w.Card().Punches.Delete(1);
    for (int i = 0; i < 62; ++i)
        w.Card().Punches.AddStempel(0, 99, 20 * M);
    w.Card().PunchLines(w.ui->fld_Stempel);
    ASSERT_EQ(w.Card().Punches.Count(), 64);
    EXPECT_FALSE(w.PreparePunchMenu(0) && w.miStempelEinfuegen->isEnabled());
    w.AskCode = [] { return 32; };
    messages.answer(mrOk, QStringLiteral("64 Stempel"));
    w.miSIPostenEinfuegenEinzeln->trigger();
    EXPECT_EQ(w.Card().Punches.Count(), 64);
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

TEST_F(EvaluationWindowTest, ChipMovedToARunnerOfAnotherTeam)
{
    addTeam(1, {1001, 1002, 1003});
    addTeam(2, {2001, 2002, 2003});
    setCfg();
    begin();
    read(siCard(1001, {31, 32, 33}, 60));
    TRlyZielSIKartenAuswertenForm &w = openFromMenu();
    w.miSIKarteVerschieben->trigger();
    ASSERT_TRUE(w.MoveMode());
    EXPECT_TRUE(w.ui->SICardMovePanel->isVisible());
    EXPECT_FALSE(w.miPost->isEnabled());
    EXPECT_EQ(w.ui->fld_QuellSIKartenNR->text(), QStringLiteral("1001"));
    gridDown(1);
    EXPECT_EQ(w.TeamId(), 2);
    EXPECT_EQ(w.RunnerId(), 21); // the same leg
    screenshot(w, QStringLiteral("RlyZielSIKartenAuswerten_Verschieben.png"));
    // Runner 21 is registered with chip 2001.
    messages.answer(mrYes, QStringLiteral("bereits einen Chip"));
    w.ui->btn_Verschieben->click();
    EXPECT_FALSE(w.MoveMode());
    EXPECT_FALSE(w.ui->SICardMovePanel->isVisible());
    EXPECT_EQ(cardChip(21), 1001);
    EXPECT_EQ(runnerChip(21), 1001);
    EXPECT_EQ(runnerChip(11), -1);
    EXPECT_EQ(teamInt(2, QStringLiteral("Ziel1")), 60 * M);
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel1")), NoTime);
    EXPECT_EQ(w.ui->fld_IsFehlstempel->text(), QStringLiteral("OK"));
    // "Chip loeschen" on a runner: the chip number stays on "Yes".
    messages.answer(mrYes, QStringLiteral("wird gelöscht"));
    messages.answer(mrYes, QStringLiteral("Chipnummer erhalten"));
    w.miDelete->trigger();
    EXPECT_FALSE(hasCardRow(21));
    EXPECT_EQ(runnerChip(21), 1001);
    EXPECT_EQ(w.ui->fld_IsFehlstempel->text(), QStringLiteral("Fehlt"));
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

// "Verschieben" of a card onto a runner who is registered with a chip of his
// own but has no card read yet: his chip number is replaced only after the
// question ("Nein" moves nothing), and the card moved back gives each runner
// the chip number he had, also after the window was closed and opened again.
TEST_F(EvaluationWindowTest, ARegisteredChipIsReplacedOnlyAfterTheQuestionAndComesBackWithTheCard)
{
    addTeam(1, {622213, 1002, 1003});
    addTeam(2, {12243, 2002, 2003});
    setCfg();
    begin();
    read(siCard(622213, {31, 32, 33}, 60));
    openFromMenu();
    struct Step
    {
        const char *what;
        int from, to;  // teams; leg 1 each
        int answer;    // to "bereits einen Chip", -1: no question
        int chip11, chip21;
        int cardOf;    // the runner who holds the card
        bool reopen;   // the window closed and opened again before the step
    };
    const Step steps[] = {
        {"onto the registered chip, Nein", 1, 2, mrNo, 622213, 12243, 11, false},
        {"onto the registered chip, Ja", 1, 2, mrYes, -1, 622213, 21, false},
        {"back", 2, 1, -1, 622213, 12243, 11, true},
        {"there again", 1, 2, mrYes, -1, 622213, 21, false},
        {"back again", 2, 1, -1, 622213, 12243, 11, false},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        if (step.reopen) {
            window->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            openWindow();
        }
        TRlyZielSIKartenAuswertenForm &w = *window;
        messages.clear();
        if (step.answer >= 0)
            messages.answer(step.answer, QStringLiteral("bereits einen Chip"));
        goToRunner(step.from, 1);
        w.miSIKarteVerschieben->trigger();
        ASSERT_TRUE(w.MoveMode());
        goToRunner(step.to, 1);
        QTest::mouseClick(w.ui->btn_Verschieben, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_FALSE(w.MoveMode());
        EXPECT_EQ(messages.shown().size(), step.answer >= 0 ? 1 : 0);
        EXPECT_EQ(messages.pendingAnswers(), 0);
        EXPECT_EQ(runnerChip(11), step.chip11);
        EXPECT_EQ(runnerChip(21), step.chip21);
        EXPECT_EQ(cardChip(step.cardOf), 622213);
        EXPECT_FALSE(hasCardRow(step.cardOf == 11 ? 21 : 11));
    }
}

// The tester's case: card 622213 moved onto runner 21, who is registered
// with chip 12243 ("Ja" to the question), swapped with runner 31's card,
// swapped back and moved back to runner 11, each by the tool button and the
// move panel's buttons. At each step every runner keeps the number he is
// registered with in the runner table (beside the number of the card he
// holds); at the end runner 21 is found by his own chip again, and every
// runner holds his own card.
TEST_F(EvaluationWindowTest, ARegisteredChipStaysHisThroughAMoveTwoSwapsAndTheMoveBack)
{
    // the number kept beside the one he is found by; 0: none kept
    const auto kept = [this](int id) {
        const QVariant v = runner(id, QLatin1String(RegisteredChipColumn));
        return v.isNull() ? 0 : v.toInt();
    };
    addTeam(1, {622213, 1002, 1003});
    addTeam(2, {12243, 2002, 2003});
    addTeam(3, {3001, 3002, 3003});
    setCfg();
    begin();
    read(siCard(622213, {31, 32, 33}, 60));
    read(siCard(3001, {31, 32, 33}, 65));
    TRlyZielSIKartenAuswertenForm &w = openFromMenu();
    struct Step
    {
        const char *what;
        int from, to; // teams, leg 1 each
        QPushButton *button;
        bool question; // "bereits einen Chip"
        int chip11, chip21, chip31;
        int kept11, kept21, kept31; // registered with, kept beside the chip (0: none kept)
    };
    const Step steps[] = {
        {"moved onto the registered runner", 1, 2, w.ui->btn_Verschieben, true, -1, 622213, 3001, 622213, 12243, 0},
        {"swapped", 2, 3, w.ui->btn_Tauschen, false, -1, 3001, 622213, 622213, 12243, 3001},
        {"swapped back", 2, 3, w.ui->btn_Tauschen, false, -1, 622213, 3001, 622213, 12243, 0},
        {"moved back", 2, 1, w.ui->btn_Verschieben, false, 622213, 12243, 3001, 0, 0, 0},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        messages.clear();
        if (step.question)
            messages.answer(mrYes, QStringLiteral("bereits einen Chip"));
        goToRunner(step.from, 1);
        QTest::mouseClick(w.tbSIKarteVerschieben, Qt::LeftButton);
        ASSERT_TRUE(w.MoveMode());
        goToRunner(step.to, 1);
        QTest::mouseClick(step.button, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_FALSE(w.MoveMode());
        EXPECT_EQ(messages.pendingAnswers(), 0);
        EXPECT_EQ(runnerChip(11), step.chip11);
        EXPECT_EQ(runnerChip(21), step.chip21);
        EXPECT_EQ(runnerChip(31), step.chip31);
        EXPECT_EQ(kept(11), step.kept11);
        EXPECT_EQ(kept(21), step.kept21);
        EXPECT_EQ(kept(31), step.kept31);
    }
    EXPECT_EQ(cardChip(11), 622213);
    EXPECT_FALSE(hasCardRow(21));
    EXPECT_EQ(cardChip(31), 3001);
    EXPECT_EQ(w.ui->fld_SIKartenNr->text(), QStringLiteral("622213"));
}

// A read-out an entry file took off its runner (IdNr below 0) is shown on a
// reserve place when "Chips auswerten" opens, and "Verschieben" gives it to
// its runner, whose leg then has the card's finish; the reserve place goes.
TEST_F(EvaluationWindowTest, AReadOutWithoutRunnerIsShownOnAReservePlaceAndGivenToItsRunner)
{
    addTeam(1, {1001, 1002, 1003});
    addTeam(2, {2001, 2002, 2003});
    setCfg();
    begin();
    read(siCard(1001, {31, 32, 33}, 60));
    // the read-out linked to no runner, the leg's runner a newcomer
    teiln.GetDatabase()->run(QStringLiteral("UPDATE SITeiln SET IdNr = -1 WHERE IdNr = 11"));
    teiln.GetDatabase()->run(QStringLiteral("UPDATE TeilnSt SET SIKartenNr = 1101 WHERE IdNr = 11"));
    TRlyZielSIKartenAuswertenForm &w = openFromMenu();
    const QVariant parkedOn =
        teiln.GetDatabase()->scalar(QStringLiteral("SELECT IdNr FROM SITeiln WHERE SIKartenNr = 1001"));
    ASSERT_TRUE(parkedOn.isValid());
    const int reserveRunner = parkedOn.toInt();
    ASSERT_GT(reserveRunner, 0);
    const int reserveTeam = runner(reserveRunner, QStringLiteral("StIdNr")).toInt();
    EXPECT_EQ(team(reserveTeam, QStringLiteral("KatNr")).toInt(), ReserveKatNr);
    EXPECT_EQ(runnerChip(reserveRunner), 1001);
    // in the team list: the arrow keys reach it
    QTableView *grid = w.ui->ChildDBGrid;
    const auto toTeam = [&](int id) {
        grid->setFocus();
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(grid, Qt::Key_Up);
        for (int guard = 0; w.TeamId() != id && guard < 5; ++guard)
            QTest::keyClick(grid, Qt::Key_Down);
        QApplication::processEvents();
    };
    toTeam(reserveTeam);
    ASSERT_EQ(w.TeamId(), reserveTeam);
    EXPECT_EQ(w.RunnerId(), reserveRunner);
    EXPECT_EQ(w.ui->fld_SIKartenNr->text(), QStringLiteral("1001"));
    QTest::mouseClick(w.tbSIKarteVerschieben, Qt::LeftButton);
    ASSERT_TRUE(w.MoveMode());
    EXPECT_EQ(w.ui->fld_QuellSIKartenNR->text(), QStringLiteral("1001"));
    toTeam(2);
    ASSERT_EQ(w.RunnerId(), 21);
    messages.answer(mrYes, QStringLiteral("bereits einen Chip"));
    QTest::mouseClick(w.ui->btn_Verschieben, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(w.MoveMode());
    EXPECT_EQ(cardChip(21), 1001);
    EXPECT_EQ(runnerChip(21), 1001);
    EXPECT_EQ(teamInt(2, QStringLiteral("Ziel1")), 60 * M);
    EXPECT_FALSE(runner(reserveRunner, QStringLiteral("IdNr")).isValid());
    EXPECT_FALSE(team(reserveTeam, QStringLiteral("IdNr")).isValid());
    EXPECT_EQ(teiln.GetDatabase()->scalar(QStringLiteral("SELECT COUNT(*) FROM SITeiln WHERE IdNr < 0")).toInt(), 0);
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

TEST_F(EvaluationWindowTest, ChipsReportListsEveryStoredCardWithItsPunches)
{
    addTeam(1, {1001, 1002, 1003});
    addTeam(2, {2001, 2002, 2003});
    setCfg();
    begin();
    read(siCard(1001, {31, 32, 33}, 60));
    read(siCard(2002, {41, 43}, 75));
    ASSERT_TRUE(InstallFactoryLayout(app->ReportDir, TRlyZielSIKartenAuswertenForm::HelpTopic, 1));
    TRlyZielSIKartenAuswertenForm &w = openFromMenu();
    // "Chips" asks for the runners first: all of them, as marked.
    whenModal<TBereichRlyZielProtForm>([](TBereichRlyZielProtForm &d) { d.btn_OKClick(); });
    w.miReport->trigger();
    ASSERT_TRUE(eventually([&] { return w.IsReportMode(); }));
    QStringList rows;
    for (int i = 0; i < w.ChildDBReport->Rows.Count(); ++i)
        rows << w.ChildDBReport->Rows.Text(i);
    const QString all = rows.join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QStringLiteral("1001"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("2002")));
    EXPECT_TRUE(all.contains(QStringLiteral("1(31)")));
    EXPECT_TRUE(all.contains(QStringLiteral("2(43)")));
    EXPECT_FALSE(all.contains(QStringLiteral("1002"))); // no card read
    EXPECT_EQ(w.ReportIds(), (std::vector<int>{1, 2}));
    screenshot(w, QStringLiteral("RlyZielSIKartenAuswerten_Bericht.png"));
    w.miReportEnde->trigger();
    EXPECT_FALSE(w.IsReportMode());
}

// Another desk holds the event's write lock after a refresh of the team list
// failed on it: the list, with its result column painted on the status
// colour, paints without reading and without an error leaving the paint.
TEST_F(EvaluationWindowTest, TheTeamListPaintsWhileAnotherDeskHoldsTheWriteLock)
{
    ShortBusyWait shortWait(200);
    addTeam(1, {1001, 1002, 1003});
    addTeam(2, {2001, 2002, 2003});
    setCfg();
    begin();
    TRlyZielSIKartenAuswertenForm &w = openFromMenu();
    w.show();
    QApplication::processEvents();
    HeldWriteLock desk(RlyWKDaten->EventFolder + QStringLiteral("/rdesk.db"));
    ASSERT_TRUE(desk.held());
    EXPECT_ANY_THROW(w.ChildDB.Refresh());
    EXPECT_NO_THROW(w.grab());
    desk.release();
    EXPECT_TRUE(eventually([&] { return w.ui->ChildDBGrid->Model()->rowCount() == 2 && !w.ui->ChildDBGrid->Model()->ReadsPostponed(); }));
}

// Another desk holds the event's write lock while the jury goes to the next
// team and saves a runner, with a long busy wait: each step takes a moment,
// well under the busy wait; the status line says why; the runner part
// never shows the runner of the team before under the next team; a save
// says it could not be stored and keeps the changes. Once the other desk is
// done, the runner of the team shows and the save goes through.
TEST_F(EvaluationWindowTest, AnotherDesksLockHoldsNothingUpAndMixesNoTeams)
{
    // Database errors in German, as the program block shows them.
    InstallDbErrorPresenter();
    const std::shared_ptr<void> presenter(nullptr, [](void *) { setErrorPresenter({}); });
    TRlyZielSIKartenAuswertenForm &w = openOverTwoReadCards();
    ASSERT_EQ(w.RunnerId(), 11);
    const QString team1Runner = w.ui->fld_Name->text();
    const auto statusLine = [&w] { return w.statusBar()->currentMessage(); };
    // Long enough that a step which waits it cannot pass for one that did
    // not, on any machine; a step that does not wait comes back in a
    // fraction of it.
    ShortBusyWait longWait(20000);
    const int moment = db::BusyWaitMs() / 2;
    QElapsedTimer took;
    {
        HeldWriteLock desk(RlyWKDaten->EventFolder + QStringLiteral("/rdesk.db"));
        ASSERT_TRUE(desk.held());
        took.start();
        gridDown(1);
        EXPECT_LT(took.elapsed(), moment);
        EXPECT_EQ(w.TeamId(), 2);
        EXPECT_EQ(statusLine(), TLockWatch::WaitingText());
        EXPECT_NE(w.ui->fld_Name->text(), team1Runner);
        EXPECT_NE(w.Shown().TeamId, 1);
        EXPECT_TRUE(w.Shown().RunnerId <= 0 || w.Shown().TeamId == 2);
        EXPECT_TRUE(messages.shown().isEmpty());
    }
    EXPECT_TRUE(eventually([&] { return w.Shown().RunnerId == 21 && w.ui->fld_Name->text() == QStringLiteral("Laeufer21"); }));
    EXPECT_TRUE(statusLine().isEmpty()) << statusLine().toStdString();

    // "Disqu" chosen and saved while the other desk writes.
    w.ui->fld_NCKen->setFocus();
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(w.ui->fld_NCKen, Qt::Key_Down);
    ASSERT_EQ(w.ShownStatus(), 4);
    {
        HeldWriteLock desk(RlyWKDaten->EventFolder + QStringLiteral("/rdesk.db"));
        ASSERT_TRUE(desk.held());
        messages.answer(mrYes, QStringLiteral("Code-Kontrolle"));
        messages.answer(mrOk, TLockWatch::TryAgainText());
        took.start();
        w.miPost->trigger();
        EXPECT_LT(took.elapsed(), moment);
        EXPECT_EQ(messages.pendingAnswers(), 0);
        EXPECT_TRUE(w.Modified());
        EXPECT_EQ(w.ShownStatus(), 4);
    }
    EXPECT_EQ(teamInt(2, QStringLiteral("NcKen1")), 0);
    messages.answer(mrYes, QStringLiteral("Code-Kontrolle"));
    w.miPost->trigger();
    EXPECT_EQ(messages.pendingAnswers(), 0);
    EXPECT_FALSE(w.Modified());
    EXPECT_EQ(teamInt(2, QStringLiteral("NcKen1")), 4);
}

// Under another desk's write lock the runner part of the next team stays
// empty, and it takes no input while it waits: no finish, no status, no
// punch, no chip command, nothing marked as changed and nothing for
// "Speichern" to drop. Once the other desk is done the runner shows without
// moving away and back. A save the lock refuses names the file it met.
TEST_F(EvaluationWindowTest, TheEmptyRunnerPartUnderAnotherDesksLockTakesNoInput)
{
    InstallDbErrorPresenter();
    const std::shared_ptr<void> presenter(nullptr, [](void *) { setErrorPresenter({}); });
    TRlyZielSIKartenAuswertenForm &w = openOverTwoReadCards();
    ASSERT_EQ(w.RunnerId(), 11);
    int punchDialogs = 0;
    w.RunPunchDialog = [&punchDialogs](TSIStempelForm &) {
        ++punchDialogs;
        return false;
    };
    {
        HeldWriteLock desk(RlyWKDaten->EventFolder + QStringLiteral("/rdesk.db"));
        ASSERT_TRUE(desk.held());
        gridDown(1);
        ASSERT_EQ(w.TeamId(), 2);
        ASSERT_LE(w.Shown().RunnerId, 0);
        // No card shown, no verdict on one.
        EXPECT_EQ(w.ui->fld_IsFehlstempel->text(), QString());
        // The card's finish typed, a status chosen, a punch inserted.
        w.ui->fld_ZielStempel->setFocus();
        QTest::keyClicks(w.ui->fld_ZielStempel, QStringLiteral("50:00"));
        w.ui->fld_NCKen->setFocus();
        QTest::keyClick(w.ui->fld_NCKen, Qt::Key_Down);
        w.ui->fld_Stempel->setFocus();
        QTest::keyClick(w.ui->fld_Stempel, Qt::Key_Insert);
        EXPECT_EQ(punchDialogs, 0);
        EXPECT_FALSE(w.Modified());
        EXPECT_EQ(w.ui->fld_IsFehlstempel->text(), QString());
        EXPECT_TRUE(w.ui->fld_ZielStempel->text().trimmed().isEmpty()) << w.ui->fld_ZielStempel->text().toStdString();
        for (QAction *a : {w.miSIPostenEinfuegenEinzeln, w.miDelete, w.miSIKarteVerschieben, w.miSIaktSchnellwertung})
            EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
        // "Speichern" has nothing to store and says nothing.
        w.miPost->trigger();
        EXPECT_TRUE(messages.shown().isEmpty()) << messages.last().text.toStdString();
        desk.commit();
        TLockWatch::Instance().Probe();
    }
    EXPECT_TRUE(eventually([&] { return w.Shown().RunnerId == 21; }));
    EXPECT_EQ(w.ui->fld_ZielStempel->Value(), 65 * M);
    EXPECT_TRUE(w.ui->fld_ZielStempel->isEnabled());
    EXPECT_TRUE(w.miDelete->isEnabled());
    EXPECT_EQ(teamInt(2, QStringLiteral("Ziel1")), 65 * M);
    EXPECT_EQ(teamInt(2, QStringLiteral("NcKen1")), 0);

    // A status chosen for the runner shown and saved under the lock: one box
    // with the one word of the lock, naming no table.
    w.ui->fld_NCKen->setFocus();
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(w.ui->fld_NCKen, Qt::Key_Down);
    ASSERT_TRUE(w.Modified());
    {
        HeldWriteLock desk(RlyWKDaten->EventFolder + QStringLiteral("/rdesk.db"));
        ASSERT_TRUE(desk.held());
        messages.answer(mrYes, QStringLiteral("Code-Kontrolle"));
        messages.answer(mrOk, TLockWatch::TryAgainText());
        w.miPost->trigger();
        EXPECT_EQ(messages.pendingAnswers(), 0);
        EXPECT_EQ(messages.last().text, TLockWatch::TryAgainText());
        EXPECT_TRUE(w.Modified());
    }
}

// Another desk holds the event's write lock while a chip command writes:
// "Chip löschen", "Chip verschieben" > "Verschieben" and "Tauschen", and a
// control inserted with "Posten einfügen" and saved. "Chip löschen" finds
// the event unreadable before it asks and says so in the status line; the
// others show one box with the one word of the lock, naming no file. None
// writes anything,
// and the window stays usable: once the other desk is done the runner shows
// and the command goes through.
TEST_F(EvaluationWindowTest, ChipCommandsUnderAnotherDesksLockSayWhereAndWriteNothing)
{
    InstallDbErrorPresenter();
    const std::shared_ptr<void> presenter(nullptr, [](void *) { setErrorPresenter({}); });
    addTeam(1, {1001, 1002, 1003});
    addTeam(2, {2001, 2002, 2003});
    setCfg();
    begin();
    read(siCard(1001, {31, 33}, 60)); // control 32 missed
    read(siCard(2001, {31, 32, 33}, 65));
    TRlyZielSIKartenAuswertenForm &w = openFromMenu();
    w.AskCode = [] { return 32; };
    struct Stored
    {
        int card11, card21, chip11, chip21, ziel1, ziel2, status1;
        bool operator==(const Stored &) const = default;
    };
    const auto stored = [this] {
        return Stored{cardChip(11),
                      cardChip(21),
                      runnerChip(11),
                      runnerChip(21),
                      teamInt(1, QStringLiteral("Ziel1")),
                      teamInt(2, QStringLiteral("Ziel1")),
                      teamInt(1, QStringLiteral("NcKen1"))};
    };
    struct Case
    {
        const char *command;
        std::function<void()> prepare; // before the other desk takes the lock
        QStringList questions;         // answered "Ja"
        std::function<void()> run;
        std::function<void()> afterwards; // once the other desk is done
        // the command reads before it asks: the status line says to try
        // again, and neither a question nor a box comes
        bool saysFirst = false;
    };
    const auto moveTo21 = [&] {
        w.miSIKarteVerschieben->trigger();
        ASSERT_TRUE(w.MoveMode());
        goToRunner(2, 1);
    };
    // The chip commands are at hand again; the inserted control is still
    // on display and is saved.
    const auto commandsAtHand = [&] {
        EXPECT_FALSE(w.Modified());
        EXPECT_TRUE(w.miDelete->isEnabled());
        EXPECT_TRUE(w.miSIKarteVerschieben->isEnabled());
    };
    const Case cases[] = {
        {"Chip loeschen", [] {}, {}, [&] { w.miDelete->trigger(); }, commandsAtHand, true},
        {"Verschieben", moveTo21, {QStringLiteral("bereits einen Chip")}, [&] { w.ui->btn_Verschieben->click(); },
         commandsAtHand},
        {"Tauschen", moveTo21, {}, [&] { w.ui->btn_Tauschen->click(); }, commandsAtHand},
        {"Posten einfuegen", [&] { w.miSIPostenEinfuegenEinzeln->trigger(); }, {}, [&] { w.miPost->trigger(); },
         [&] {
             EXPECT_TRUE(w.Modified());
             EXPECT_EQ(w.ui->fld_IsFehlstempel->text(), QStringLiteral("OK"));
             w.miPost->trigger();
             EXPECT_FALSE(w.Modified());
             EXPECT_EQ(cardChip(11), 1001);
             EXPECT_EQ(w.ui->fld_IsFehlstempel->text(), QStringLiteral("OK"));
             commandsAtHand();
         }},
    };
    const Stored before = stored();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        goToRunner(1, 1);
        c.prepare();
        messages.clear();
        {
            HeldWriteLock desk(RlyWKDaten->EventFolder + QStringLiteral("/rdesk.db"));
            ASSERT_TRUE(desk.held());
            for (const QString &question : c.questions)
                messages.answer(mrYes, question);
            if (c.saysFirst) {
                c.run();
                EXPECT_TRUE(messages.shown().isEmpty()) << messages.shown().first().text.toStdString();
                EXPECT_EQ(w.statusBar()->currentMessage(), TLockWatch::TryAgainText());
            } else {
                messages.answer(mrOk, TLockWatch::TryAgainText());
                c.run();
                EXPECT_EQ(messages.pendingAnswers(), 0);
                // One box of the lock besides the questions, the one word.
                QStringList lockBoxes;
                for (const ShownMessage &m : messages.shown())
                    if (m.type != MsgType::Confirmation)
                        lockBoxes << m.text;
                ASSERT_EQ(lockBoxes.size(), 1) << lockBoxes.join(QStringLiteral(" | ")).toStdString();
                EXPECT_EQ(lockBoxes.first(), TLockWatch::TryAgainText());
            }
            EXPECT_FALSE(w.MoveMode());
            EXPECT_FALSE(w.ui->SICardMovePanel->isVisible());
        }
        EXPECT_EQ(stored(), before);
        // Usable afterwards: the runner shows once the other desk is done.
        TLockWatch::Instance().Probe();
        EXPECT_TRUE(eventually([&] { return w.Shown().RunnerId > 0 && w.Shown().RunnerId == w.RunnerId(); }, 5000));
        c.afterwards();
    }
    // And the command goes through without the lock (runner 22 is
    // registered with chip 2002). The card's finish 1:00 lies before leg
    // 2's start 1:05: no leg takes it, and the window says so.
    goToRunner(1, 1);
    messages.answer(mrYes, QStringLiteral("bereits einen Chip"));
    messages.answer(mrOk, QStringLiteral("liegt vor der Startzeit dieser Strecke"));
    moveChipTo(2, 2, w.ui->btn_Verschieben);
    EXPECT_EQ(cardChip(22), 1001);
    EXPECT_FALSE(hasCardRow(11));
    EXPECT_EQ(teamInt(2, QStringLiteral("Ziel2")), NoTime);
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

// On a 1024 x 768 screen "Chips auswerten" opens on the screen, from its
// menu item in the real main window: the runner arrows, the team grid with
// its scroll bar, the punches and the leg's times lie inside it.
TEST_F(EvaluationWindowTest, OpensWithinA1024x768Screen)
{
    for (int team = 1; team <= 40; ++team)
        addTeam(team, {team * 10 + 1, team * 10 + 2, team * 10 + 3});
    addRow(QStringLiteral("Bahnen"), {{"BahnNr", 1}, {"Bez", "Stadtpark Nord, lange Schlaufe"}, {"AnzTb", 1}, {"AnzVar", 1}});
    setCfg();
    begin();
    read(siCard(11, {31, 32, 33}, 60));
    startMain();
    main->setGeometry(0, 0, 1024, 768);
    auto *item = main->findChild<QAction *>(QStringLiteral("miZielSIKartenAuswerten"));
    ASSERT_NE(item, nullptr);
    item->trigger();
    QApplication::processEvents();
    window = FindOpenForm<TRlyZielSIKartenAuswertenForm>();
    ASSERT_NE(window, nullptr);
    TRlyZielSIKartenAuswertenForm &w = *window;
    ASSERT_TRUE(showActive(w));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry().intersected(QRect(0, 0, 1024, 768));
    EXPECT_TRUE(screen.contains(w.frameGeometry()))
        << w.frameGeometry().x() << "," << w.frameGeometry().y() << " " << w.frameGeometry().width() << "x"
        << w.frameGeometry().height() << " on " << screen.width() << "x" << screen.height();
    ASSERT_TRUE(w.ui->ChildDBGrid->verticalScrollBar()->isVisible());
    for (QWidget *part : std::initializer_list<QWidget *>{
             w.ui->btn_TeilnStUp, w.ui->btn_TeilnStDown, w.ui->ChildDBGrid, w.ui->ChildDBGrid->verticalScrollBar(),
             w.ui->fld_Stempel, w.ui->gb_Zeiten, w.ui->fld_Ziel}) {
        SCOPED_TRACE(part->objectName().toStdString());
        EXPECT_TRUE(part->isVisible());
        const QRect inWindow(part->mapTo(&w, QPoint(0, 0)), part->size());
        EXPECT_TRUE(w.rect().contains(inWindow)) << inWindow.right() << " beyond " << w.rect().right();
    }
    // The course of the runner from its first letter on (the variant, then
    // the name), whole in its tip.
    const QLineEdit *course = w.ui->fld_BahnName;
    EXPECT_EQ(course->text(), QStringLiteral("A / Stadtpark Nord, lange Schlaufe"));
    EXPECT_EQ(course->cursorPosition(), 0);
    EXPECT_EQ(course->toolTip(), course->text());
    screenshot(w, QStringLiteral("RlyZielSIKartenAuswerten_1024.png"));
}

TEST_F(EvaluationWindowTest, ChipSearchGoesToTheTeamAndRunnerOfTheChip)
{
    addTeam(1, {1001, 1002, 1003});
    addTeam(2, {2001, 2002, 2003});
    setCfg();
    begin();
    read(siCard(2003, {51, 52, 53}, 150));
    TRlyZielSIKartenAuswertenForm &w = openFromMenu();
    EXPECT_EQ(w.RunnerId(), 11);
    w.AskChip = [] { return 2003; };
    w.miSIKartesuchen->trigger();
    EXPECT_EQ(w.TeamId(), 2);
    EXPECT_EQ(w.RunnerId(), 23);
    EXPECT_EQ(w.ui->fld_SIKartenNr->text(), QStringLiteral("2003"));
    EXPECT_EQ(w.ui->fld_IsFehlstempel->text(), QStringLiteral("OK"));
    // The runner arrows stay in the team; the grid keeps the leg.
    w.ui->btn_TeilnStUp->click();
    EXPECT_EQ(w.RunnerId(), 22);
    EXPECT_EQ(w.ui->fld_IsFehlstempel->text(), QStringLiteral("Fehlt"));
    gridDown(0);
    QTest::keyClick(w.ui->ChildDBGrid, Qt::Key_Up);
    QApplication::processEvents();
    EXPECT_EQ(w.RunnerId(), 12);
    // An unknown chip: the error box, the display stays.
    w.AskChip = [] { return 4242; };
    messages.answer(mrOk, QStringLiteral("Kein Läufer mit dieser Chipnr gefunden"));
    w.miSIKartesuchen->trigger();
    EXPECT_EQ(w.RunnerId(), 12);
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

TEST_F(EvaluationWindowTest, LeavingAChangedRunnerAsksAndSavesOnYes)
{
    addTeam(1, {1001, 1002, 1003});
    addTeam(2, {2001, 2002, 2003});
    setCfg();
    begin();
    read(siCard(1001, {31, 32, 33}, 60));
    TRlyZielSIKartenAuswertenForm &w = openFromMenu();
    // "Disqu" chosen in the status list with the keyboard.
    w.ui->fld_NCKen->setFocus();
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(w.ui->fld_NCKen, Qt::Key_Down);
    ASSERT_EQ(w.ShownStatus(), 4);
    EXPECT_TRUE(w.Modified());
    EXPECT_FALSE(w.ui->fld_RptzeitFormat->isEnabled());
    // The next runner: "Aenderungen speichern?" Yes, then the status question Yes.
    messages.answer(mrYes, QStringLiteral("Änderungen speichern?"));
    messages.answer(mrYes, QStringLiteral("Code-Kontrolle"));
    w.ui->btn_TeilnStDown->click();
    EXPECT_EQ(teamInt(1, QStringLiteral("NcKen1")), 4);
    EXPECT_EQ(w.RunnerId(), 12);
    EXPECT_FALSE(w.Modified());
    // Changed again and left by the team grid with No: nothing is written.
    w.ui->fld_NCKen->setFocus();
    QTest::keyClick(w.ui->fld_NCKen, Qt::Key_Down);
    EXPECT_TRUE(w.Modified());
    messages.answer(mrNo, QStringLiteral("Änderungen speichern?"));
    gridDown(1);
    EXPECT_EQ(w.TeamId(), 2);
    EXPECT_EQ(w.RunnerId(), 22);
    EXPECT_EQ(teamInt(1, QStringLiteral("NcKen2")), 0);
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

TEST_F(EvaluationWindowTest, ChipsOfTwoLegsSwappedWithTauschen)
{
    addTeam(1, {1001, 1002, 1003});
    setCfg();
    begin();
    read(siCard(1001, {41, 42, 43}, 60)); // leg 2's course on leg 1: mispunched
    read(siCard(1002, {31, 32, 33}, 90)); // and the other way round
    TRlyZielSIKartenAuswertenForm &w = openFromMenu();
    w.ui->btn_TeilnStDown->click();
    ASSERT_EQ(w.RunnerId(), 12);
    EXPECT_EQ(w.ui->fld_IsFehlstempel->text(), QStringLiteral("Fehler"));
    w.miSIKarteVerschieben->trigger();
    ASSERT_TRUE(w.MoveMode());
    w.ui->btn_TeilnStUp->click();
    ASSERT_EQ(w.RunnerId(), 11);
    // Leg 2's new card finished at 1:00, before the leg's new start 1:30: no
    // leg takes that finish (nor keeps the one the card that left gave it),
    // and the window says so.
    messages.answer(mrOk, QStringLiteral("liegt vor der Startzeit dieser Strecke"));
    w.ui->btn_Tauschen->click();
    EXPECT_EQ(messages.pendingAnswers(), 0);
    EXPECT_FALSE(w.MoveMode());
    EXPECT_EQ(cardChip(11), 1002);
    EXPECT_EQ(cardChip(12), 1001);
    EXPECT_EQ(runnerChip(11), 1002);
    EXPECT_EQ(runnerChip(12), 1001);
    // Both saved with their own finish and status; leg 1 first, so leg 2
    // starts at leg 1's new finish.
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel1")), 90 * M);
    EXPECT_EQ(teamInt(1, QStringLiteral("Start2")), 90 * M);
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel2")), NoTime);
    EXPECT_EQ(teamInt(1, QStringLiteral("NcKen1")), 0);
    EXPECT_EQ(teamInt(1, QStringLiteral("NcKen2")), 0);
    EXPECT_EQ(w.RunnerId(), 11);
    EXPECT_EQ(w.ui->fld_IsFehlstempel->text(), QStringLiteral("OK"));
    // Swapping onto a runner without card: "Dieser Läufer hat keinen Chip.", nothing moves.
    w.miSIKarteVerschieben->trigger();
    w.ui->btn_TeilnStDown->click();
    w.ui->btn_TeilnStDown->click();
    ASSERT_EQ(w.RunnerId(), 13);
    messages.answer(mrOk, QStringLiteral("hat keinen Chip"));
    w.ui->btn_Tauschen->click();
    EXPECT_FALSE(w.MoveMode());
    EXPECT_EQ(cardChip(11), 1002);
    EXPECT_FALSE(hasCardRow(13));
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

TEST_F(EvaluationWindowTest, EmitVariantShowsTheReaderPunchAndMarksTheReferenceInGreen)
{
    beginEmitEvent();
    const QDateTime readTime(QDate(2025, 6, 14), QTime(10, 5));
    read(emitCard(1001, readTime, {31, 32, 33}));
    ASSERT_TRUE(hasCardRow(11));
    TRlyZielSIKartenAuswertenForm &w = openFromMenu();
    ASSERT_TRUE(w.IsEmit());
    EXPECT_TRUE(w.ui->btn_Switch250Up->isVisibleTo(&w));
    EXPECT_FALSE(w.ui->fld_ClearStempel->isVisibleTo(&w));
    EXPECT_EQ(w.ui->lbl_CheckStempel->text(), QStringLiteral("Lesen"));
    const int ref = w.ReferenceIndex();
    EXPECT_EQ(ref, 3); // the reader's punch after the three controls
    for (int line = 1; line <= w.Card().Punches.Count(); ++line) {
        SCOPED_TRACE(line);
        EXPECT_EQ(w.PunchLineColor(line) == QColor(0x00, 0x80, 0x00), line - 1 == ref);
    }
    w.ui->fld_Stempel->setCurrentRow(1);
    screenshot(w, QStringLiteral("RlyZielSIKartenAuswerten_Emit.png"));
}

// A SportIdent card in an event that reads Emit cards has no reader's punch:
// a control of code 250 on it is no reference to switch to, and the card
// stays as it was read.
TEST_F(EvaluationWindowTest, SportIdentCardOfAnEmitEventHasNoReaderPunch)
{
    beginEmitEvent();
    read(siCard(1001, {31, 250, 32, 33}, 60));
    TRlyZielSIKartenAuswertenForm &w = openFromMenu();
    ASSERT_TRUE(w.IsEmit());
    ASSERT_EQ(w.RunnerId(), 11);
    EXPECT_EQ(w.ReferenceIndex(), -1);
    const WKZeit check = w.Card().CheckRec.Time;
    const WKZeit finish = w.ui->fld_ZielStempel->Value();
    for (QToolButton *b : {w.ui->btn_Switch250Down, w.ui->btn_Switch250Up}) {
        b->click();
        EXPECT_EQ(w.Card().CheckRec.Time, check);
        EXPECT_EQ(w.ReferenceIndex(), -1);
        EXPECT_EQ(w.ui->fld_ZielStempel->Value(), finish);
        EXPECT_FALSE(w.Modified());
    }
    for (int line = 1; line <= w.Card().Punches.Count(); ++line)
        EXPECT_NE(w.PunchLineColor(line), QColor(0x00, 0x80, 0x00)) << line;
    EXPECT_TRUE(messages.shown().isEmpty());
}

// An Emit card holds the punch of the unit that read it (code 250), made
// after the finish: the card saved as it was read asks no question about
// the order of its punches.
TEST_F(EvaluationWindowTest, AnUntouchedEmitCardSavesWithoutTheOrderQuestion)
{
    beginEmitEvent();
    arrival->Settings().Options.EmitFinishCode = 100;
    read(emitCard(1001, QDateTime(QDate(2025, 6, 14), QTime(10, 5)), {31, 32, 33, 100}));
    ASSERT_TRUE(hasCardRow(11));
    TRlyZielSIKartenAuswertenForm &w = openFromMenu();
    ASSERT_TRUE(w.IsEmit());
    ASSERT_EQ(w.RunnerId(), 11);
    ASSERT_NE(w.ui->fld_ZielStempel->Value(), NoTime);
    ASSERT_GE(w.ReferenceIndex(), 0);
    EXPECT_FALSE(w.Card().Mispunched);
    ASSERT_TRUE(w.miPost->isEnabled());
    w.miPost->trigger();
    EXPECT_TRUE(messages.shown().isEmpty());
    EXPECT_DOUBLE_EQ(card(11, QStringLiteral("SIManzeit")).toDouble(), 46100.5);
    EXPECT_EQ(teamInt(1, QStringLiteral("NcKen1")), 0);
}

TEST_F(EvaluationWindowTest, QuickResultLabelOfTheRunnerOnDisplayIsPrinted)
{
    addTeam(1, {1001, 1002, 1003});
    setCfg();
    begin();
    read(siCard(1001, {31, 32, 33}, 60));
    TRlyZielSIKartenAuswertenForm &w = openFromMenu();
    // The shipped quick-result layout, printing into a PDF file.
    const QString layout = folder.file(QStringLiteral("Schnellwertung.lmf"));
    const QString pdf = folder.file(QStringLiteral("schnellwertung.pdf"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(RDESK_RESOURCES_DIR "/Layout/Default/Schnellwertung.lmf"), layout));
    {
        IniFile ini(layout);
        ini.writeString(QStringLiteral("Printer"), QStringLiteral("Name"), pdf);
        ini.save();
    }
    w.LayoutFile = layout;
    w.AskLabelDialog = false;
    ASSERT_TRUE(w.miSIaktSchnellwertung->isEnabled());
    w.miSIaktSchnellwertung->trigger();
    EXPECT_EQ(w.ReportNumber, 11);
    EXPECT_TRUE(QFileInfo(pdf).exists());
    EXPECT_GT(QFileInfo(pdf).size(), 0);
}

TEST_F(EvaluationWindowTest, PunchDialogsCheckTheirInput)
{
    setCfg();
    begin();
    // The punch dialog: a code and no time gives the null time; no code refuses.
    TSIStempelForm punch(nullptr);
    punch.SetStempel(0, NullPunchTime);
    punch.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&punch));
    messages.answer(mrOk, QStringLiteral("unvollstaendige Eingabe"));
    punch.btn_OK->click();
    EXPECT_NE(punch.result(), QDialog::Accepted);
    QTest::keyClicks(punch.fld_CodeNr, QStringLiteral("45"));
    punch.btn_OK->click();
    EXPECT_EQ(punch.result(), QDialog::Accepted);
    EXPECT_EQ(punch.ResultCode(), 45);
    EXPECT_EQ(punch.ResultTime(), NullPunchTime);

    // The check punch dialog needs both times.
    TSICheckstempelForm check(nullptr);
    check.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&check));
    QTest::keyClicks(check.fld_DiffMIn, QStringLiteral("200"));
    messages.answer(mrOk, QStringLiteral("unvollstaendige Eingabe"));
    check.btn_OK->click();
    EXPECT_NE(check.result(), QDialog::Accepted);
    QTest::keyClicks(check.fld_DiffMax, QStringLiteral("1000"));
    check.btn_OK->click();
    EXPECT_EQ(check.result(), QDialog::Accepted);

    // The code dialog: the typed codes, and the list it stores.
    struct Case
    {
        const char *typed;
        const char *error; // "" accepted
    } cases[] = {
        {"0", "Falsches Zahlen-Format"},   {"-5", "Falsches Zahlen-Format"}, {"x1", "Falsches Zahlen-Format"},
        {"256", "Wert nicht im erlaubten Bereich"}, {"", "unvollstaendige Eingabe"}, {"255", ""}, {" 31 ", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        int code = 0;
        EXPECT_EQ(CheckInsertCode(QLatin1String(c.typed), code), QLatin1String(c.error));
    }
    EXPECT_EQ(ParseInsertCodeList(QStringLiteral("31 45 x 50")), (QStringList{"31", "45"}));
    EXPECT_EQ(ParseInsertCodeList(QStringLiteral("  ")), QStringList());
    RlyWKCfg->InsertCodeList = QStringLiteral("31 45 x 50");
    RlyWKCfg->LastInsertCode = 45;
    {
        TSIInsertCodeForm d(nullptr);
        EXPECT_EQ(d.fld_Inscode->count(), 2);
        EXPECT_EQ(d.fld_Inscode->currentIndex(), 1);
        d.fld_Inscode->setEditText(QString());
        QTest::keyClicks(d.fld_Inscode->lineEdit(), QStringLiteral("52"));
        d.btn_OK->click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    EXPECT_EQ(RlyWKCfg->InsertCodeList, QStringLiteral("31 45 52"));
    EXPECT_EQ(RlyWKCfg->LastInsertCode, 52);
    EXPECT_EQ(readCfg(1, QStringLiteral("InsertCodeList")), QStringLiteral("31 45 52"));
    {
        TSIInsertCodeForm d(nullptr);
        d.fld_Inscode->setEditText(QStringLiteral("31"));
        d.btn_OK->click();
    }
    EXPECT_EQ(RlyWKCfg->InsertCodeList, QStringLiteral("31 45 52"));
    EXPECT_EQ(RlyWKCfg->LastInsertCode, 31);
    {
        RlyWKCfg->InsertCodeList.clear();
        TSIInsertCodeForm d(nullptr);
        EXPECT_EQ(d.fld_Inscode->count(), 0);
        EXPECT_TRUE(d.fld_Inscode->currentText().isEmpty());
    }
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

TEST_F(EvaluationWindowTest, ScreenshotsOfThePunchDialogs)
{
    setCfg();
    begin();
    startMain(); // the program's language table: German
    RlyWKCfg->InsertCodeList = QStringLiteral("31 45 52");
    RlyWKCfg->LastInsertCode = 45;
    TSIStempelForm punch(nullptr);
    punch.setWindowTitle(QStringLiteral("Stempel bearbeiten"));
    punch.SetStempel(39, 12 * M);
    punch.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&punch));
    EXPECT_EQ(punch.findChild<QLabel *>(QStringLiteral("lbl_CodeNr"))->text(), QStringLiteral("&Codenummer"));
    screenshot(punch, QStringLiteral("SIStempelDlg.png"));
    TSICheckstempelForm check(nullptr);
    check.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&check));
    screenshot(check, QStringLiteral("NavSICheckStempelDlg.png"));
    TSIInsertCodeForm code(nullptr);
    code.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&code));
    EXPECT_EQ(code.lbl_Warnung->text(), QStringLiteral("Diese Aktion kann nur manuell rückgängig gemacht werden!"));
    screenshot(code, QStringLiteral("SIInsertCodeDlg.png"));
}

} // namespace
} // namespace rdesk::test
