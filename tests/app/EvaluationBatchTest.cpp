// The reports and batch checks of "Chips auswerten" run from the window's
// menus inside the real main window: every mode on a small event with its
// protocol rows and what it wrote; "Nur bearbeitete Chips" and the range
// dialog's choice; the quick-result sections of the runners chosen under
// "Auswahl"; a run cancelled in its progress box; the SportIdent and Emit
// button sets. A German screenshot of the mispunch protocol.

#include "EvalWindowFixture.h"

#include "../data/HeldWriteLock.h"

#include "finish/evaluation/NavSICheckStempelDlg.h"
#include "finish/evaluation/SIInsertCodeDlg.h"
#include "finish/reports/BatchProgressBox.h"
#include "finish/reports/RlyBerProt.h"

#include "data/PmDBComp.h"
#include "frame/GridReads.h"
#include "frame/ModalDriver.h"
#include "frame/PmDBFields.h"
#include "platform/IniFile.h"
#include "report/RptGrids.h"
#include "support/FactoryLayouts.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QToolButton>

namespace rdesk::test {
namespace {

class EvaluationBatchTest : public EvalWindowFixture
{
protected:
    // Teams 1 to 3 (runners id*10 + leg, chips id*1000 + leg):
    //   1001 clean, check punch 5:00 after the zero time; its team's
    //        status wrongly "Fehlst"; edited by hand
    //   1002 mispunched (42 missing)
    //   2001 mispunched (32 missing), check punch 8:00 after the zero time
    //   2002 clean, but its team's status wrongly "Fehlst"
    //   3001 mispunched (32 missing), disqualified by hand
    void makeEvent()
    {
        addTeam(1, {1001, 1002, 1003});
        addTeam(2, {2001, 2002, 2003});
        addTeam(3, {3001, 3002, 3003});
        setCfg();
        begin();
        read(withCheck(siCard(1001, {31, 32, 33}, 60), 5 * M));
        read(withCheck(siCard(1002, {41, 43}, 90)));
        read(withCheck(siCard(2001, {31, 33}, 62), 8 * M));
        read(withCheck(siCard(2002, {41, 42, 43}, 95)));
        read(withCheck(siCard(3001, {31, 33}, 64)));
        setTeam(1, QStringLiteral("NcKen1"), 3);
        setTeam(2, QStringLiteral("NcKen2"), 3);
        setTeam(3, QStringLiteral("NcKen1"), 4);
        setField(siTeiln, QStringLiteral("IdNr"), 11, QStringLiteral("SIManzeit"), 46100.5);
        for (int mode = 1; mode <= 5; ++mode)
            ASSERT_TRUE(InstallFactoryLayout(app->ReportDir, TRlyZielSIKartenAuswertenForm::HelpTopic, mode));
    }
    // The card as the reader decodes it: no start punch (an empty record),
    // its check punch `afterZero` after the zero time, none when negative.
    static TWaitingCard withCheck(TWaitingCard w, WKZeit afterZero = -1)
    {
        auto c = std::make_shared<TControlCard>(*w.SI);
        const TSITimeRecord empty{0, -1, NoTime};
        c->StartRecord = empty;
        c->CheckRecord = afterZero >= 0 ? TSITimeRecord{3, 1, ZeroTime + afterZero} : empty;
        w.SI = c;
        return w;
    }
    QString reportText() const
    {
        QStringList rows;
        for (int i = 0; i < window->ChildDBReport->Rows.Count(); ++i)
            rows << window->ChildDBReport->Rows.Text(i);
        return rows.join(QLatin1Char('\n'));
    }
    // The range dialog, when it comes: every runner of leg `leg` (0: all
    // runners as marked), then OK.
    static void chooseInRangeDialog(int leg)
    {
        whenModal<TBereichRlyZielProtForm>([leg](TBereichRlyZielProtForm &d) {
            if (leg > 0) {
                auto *edit = d.findChild<QLineEdit *>(QStringLiteral("fld_LNrAusw"));
                ASSERT_NE(edit, nullptr);
                edit->setFocus();
                edit->selectAll();
                QTest::keyClicks(edit, QString::number(leg));
                d.findChild<QPushButton *>(QStringLiteral("btn_SelectLNr"))->click();
            }
            d.findChild<QPushButton *>(QStringLiteral("btn_OK"))->click();
        });
    }
    // The check punch window: 0:30 to 3:00 before the start.
    static void typeCheckTimes()
    {
        whenModal<TSICheckstempelForm>([](TSICheckstempelForm &d) {
            QTest::keyClicks(d.fld_DiffMIn, QStringLiteral("0:30"));
            QTest::keyClicks(d.fld_DiffMax, QStringLiteral("3:00"));
            d.btn_OK->click();
            if (d.isVisible()) {
                ADD_FAILURE() << "check punch times refused: " << d.fld_DiffMIn->text().toStdString() << " "
                              << d.fld_DiffMax->text().toStdString();
                d.btn_Cancel->click();
            }
        });
    }
    void endReport()
    {
        window->miReportEnde->trigger();
        EXPECT_TRUE(eventually([&] { return !window->IsReportMode(); }));
    }
};

TEST_F(EvaluationBatchTest, EveryReportModeRunsFromItsCommandWithItsRowsAndWrites)
{
    makeEvent();
    TRlyZielSIKartenAuswertenForm &w = openFromMenu();
    // The code of "Posten werten" typed into its dialog, which warns that
    // only a hand can undo it; the check punch window likewise.
    const auto typeCode = [] {
        whenModal<TSIInsertCodeForm>([](TSIInsertCodeForm &d) {
            EXPECT_TRUE(d.lbl_Warnung->isVisible());
            d.fld_Inscode->setEditText(QString());
            QTest::keyClicks(d.fld_Inscode->lineEdit(), QStringLiteral("32"));
            d.btn_OK->click();
            if (d.isVisible()) {
                ADD_FAILURE() << "code refused";
                d.btn_Cancel->click();
            }
        });
    };
    struct Case
    {
        QAction *command;
        std::function<void()> dialogs;
        QString title;
        QStringList listed, notListed;
    };
    const Case cases[] = {
        {w.miReport2, [] { chooseInRangeDialog(0); }, QStringLiteral("Chips"),
         {"1001", "1002", "2001", "2002", "3001", "1(31)", "2(43)"}, {"1003", "3002"}},
        {w.miRptEdited, [] { chooseInRangeDialog(0); }, QStringLiteral("Manuell bearbeitete Chips"),
         {"1001", "3(33)"}, {"1002", "2001", "3001"}},
        {w.miSIFehlstempel, [] { chooseInRangeDialog(0); }, QStringLiteral("Fehlstempel"),
         {"1002", "2001", "3001"}, {"1001", "2002"}},
        // "Posten werten" (32): 2001 gets the control; 3001 keeps "Disqu" and is named.
        {w.miSIPostenEinfuegen, typeCode, QStringLiteral("Posten werten"),
         {"2001", "3001", "+++ Anzahl Chips: 1", "+++ Von Hand gesetzter Status nicht ge\u00e4ndert: 1"}, {"1001", "1002"}},
        // "Code-Kontrolle": the two wrong "Fehlst" corrected, "Disqu" kept.
        {w.miSICodeKontrolle, {}, QStringLiteral("Code-Kontrolle"),
         {"1001", "2002", "+++ Anzahl korrigierte L\u00e4ufer: 2", "3001"}, {"1002", "2001"}},
        // Check punch 0:30 to 3:00 before the start (9:10): 9:05 is too early, 9:08 in order.
        {w.miSICheckCheckStempel, typeCheckTimes, QStringLiteral("Pr\u00fcfstempel \u00fcberpr\u00fcfen"),
         {"Minimale Differenz: 0:30", "Maximale Differenz: 3:00", "1001"}, {"2001", "1002", "2002", "3001"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        ASSERT_TRUE(c.command->isEnabled());
        if (c.dialogs)
            c.dialogs();
        c.command->trigger();
        ASSERT_TRUE(eventually([&] { return w.IsReportMode(); }));
        EXPECT_EQ(w.windowTitle(), c.title);
        const QString text = reportText();
        for (const QString &s : c.listed)
            EXPECT_TRUE(text.contains(s)) << s.toStdString() << " missing in\n" << text.toStdString();
        for (const QString &s : c.notListed)
            EXPECT_FALSE(text.contains(s)) << s.toStdString() << " listed in\n" << text.toStdString();
        // Modes 3 and 4 lock the layout's columns for their own run only.
        const bool locked = c.command == w.miSIPostenEinfuegen || c.command == w.miSICodeKontrolle;
        EXPECT_EQ(w.ChildDBReport->ColumnsEditable, !locked);
        if (c.command == w.miSIFehlstempel || c.command == w.miSIPostenEinfuegen) {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
            screenshot(w, c.command == w.miSIFehlstempel ? QStringLiteral("RlyZielSIKartenAuswerten_Fehlstempel.png")
                                                         : QStringLiteral("RlyZielSIKartenAuswerten_PostenWerten.png"));
        }
        endReport();
    }
    // What modes 3 and 4 wrote.
    EXPECT_EQ(card(21, QStringLiteral("SIP2")).toInt(), 32);
    EXPECT_EQ(card(21, QStringLiteral("SIP3")).toInt(), 33);
    EXPECT_EQ(card(31, QStringLiteral("SIP2")).toInt(), 33); // hand-set status: card untouched
    EXPECT_EQ(teamInt(2, QStringLiteral("NcKen1")), 0);
    EXPECT_EQ(teamInt(1, QStringLiteral("NcKen1")), 0);
    EXPECT_EQ(teamInt(2, QStringLiteral("NcKen2")), 0);
    EXPECT_EQ(teamInt(1, QStringLiteral("NcKen2")), 3);
    EXPECT_EQ(teamInt(3, QStringLiteral("NcKen1")), 4);
    // The window shows what the tables now hold.
    EXPECT_FALSE(w.Modified());
    EXPECT_EQ(w.RunnerId(), 11);
    EXPECT_EQ(w.ShownStatus(), 0);
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

// "Posten werten" and "Fehlstempel" while another desk holds the event's
// write lock: each waits a moment only, asks nothing and says in the status
// line that another desk writes and that it can be run again; no box says
// that the report could not be made. Once the other desk is done it runs.
TEST_F(EvaluationBatchTest, ReportCommandsUnderAnotherDesksLockWaitAMomentAndSaySo)
{
    InstallDbErrorPresenter();
    const std::shared_ptr<void> presenter(nullptr, [](void *) { setErrorPresenter({}); });
    makeEvent();
    TRlyZielSIKartenAuswertenForm &w = openFromMenu();
    const auto typeCode = [] {
        whenModal<TSIInsertCodeForm>([](TSIInsertCodeForm &d) {
            d.fld_Inscode->setEditText(QString());
            QTest::keyClicks(d.fld_Inscode->lineEdit(), QStringLiteral("32"));
            d.btn_OK->click();
        });
    };
    // Long enough that a command which waits it cannot pass for one that did not.
    ShortBusyWait longWait(20000);
    const int moment = db::BusyWaitMs() / 2;
    const struct
    {
        QAction *command;
        std::function<void()> dialogs;
        QString listed; // in the report once it runs
    } cases[] = {
        {w.miSIPostenEinfuegen, typeCode, QStringLiteral("2001")},
        {w.miSIFehlstempel, [] { chooseInRangeDialog(0); }, QStringLiteral("1002")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command->objectName().toStdString());
        {
            HeldWriteLock desk(RlyWKDaten->EventFolder + QStringLiteral("/rdesk.db"));
            ASSERT_TRUE(desk.held());
            QElapsedTimer took;
            took.start();
            c.command->trigger();
            QApplication::processEvents();
            EXPECT_LT(took.elapsed(), moment);
            EXPECT_FALSE(w.IsReportMode());
            EXPECT_EQ(w.statusBar()->currentMessage(), TLockWatch::TryAgainText());
            EXPECT_EQ(messages.pendingAnswers(), 0);
            desk.release();
            TLockWatch::Instance().Probe();
        }
        c.dialogs();
        c.command->trigger();
        ASSERT_TRUE(eventually([&] { return w.IsReportMode(); }));
        EXPECT_TRUE(reportText().contains(c.listed)) << reportText().toStdString();
        endReport();
    }
}

// An Emit card has no check punch (its check record is the reader's): the
// check of the check punches in an event of SportIdent cards passes over it.
TEST_F(EvaluationBatchTest, CheckPunchCheckPassesOverEmitCards)
{
    makeEvent();
    arrival->Settings().Options.EmitFinishCode = 100;
    read(emitCard(3002, QDateTime(QDate(2025, 6, 14), QTime(10, 15)), {41, 42, 43}));
    ASSERT_EQ(card(32, QStringLiteral("SCVersion")).toInt(), SCEmit);
    TRlyZielSIKartenAuswertenForm &w = openFromMenu();
    ASSERT_TRUE(w.miSICheckCheckStempel->isEnabled());
    typeCheckTimes();
    w.miSICheckCheckStempel->trigger();
    ASSERT_TRUE(eventually([&] { return w.IsReportMode(); }));
    const QString text = reportText();
    EXPECT_TRUE(text.contains(QStringLiteral("1001"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("3002"))) << text.toStdString();
    endReport();
}

TEST_F(EvaluationBatchTest, RangeDialogChoosesTheRunnersOfReportsAndQuickResultSections)
{
    makeEvent();
    TRlyZielSIKartenAuswertenForm &w = openFromMenu();
    // The chips of leg 2 only.
    chooseInRangeDialog(2);
    w.miReport2->trigger();
    ASSERT_TRUE(eventually([&] { return w.IsReportMode(); }));
    const QString text = reportText();
    EXPECT_TRUE(text.contains(QStringLiteral("1002")));
    EXPECT_TRUE(text.contains(QStringLiteral("2002")));
    EXPECT_FALSE(text.contains(QStringLiteral("1001")));
    EXPECT_FALSE(text.contains(QStringLiteral("3001")));
    EXPECT_EQ(w.ReportIds(), (std::vector<int>{1, 2}));
    endReport();
    // Cancelled: no report.
    whenModal<TBereichRlyZielProtForm>([](TBereichRlyZielProtForm &d) {
        d.findChild<QPushButton *>(QStringLiteral("btn_Cancel"))->click();
    });
    w.miSIFehlstempel->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(w.IsReportMode());

    // "Auswahl": the sections of the chosen runners with a card, printed.
    const QString layout = folder.file(QStringLiteral("Schnellwertung.lmf"));
    const QString pdf = folder.file(QStringLiteral("auswahl.pdf"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(RDESK_RESOURCES_DIR "/Layout/Default/Schnellwertung.lmf"), layout));
    {
        IniFile ini(layout);
        ini.writeString(QStringLiteral("Printer"), QStringLiteral("Name"), pdf);
        ini.save();
    }
    w.LayoutFile = layout;
    w.AskLabelDialog = false;
    // Leg 2: runner 32 has no card and gets no section.
    chooseInRangeDialog(2);
    ASSERT_TRUE(w.miSISchnellwertung->isEnabled());
    w.tbSISchnellwertung->click();
    EXPECT_EQ(w.ReportNumber, 12);
    EXPECT_EQ(w.LastLabelRunners, (QList<int>{12, 22}));
    EXPECT_TRUE(QFileInfo(pdf).exists());
    EXPECT_GT(QFileInfo(pdf).size(), 0);
}

TEST_F(EvaluationBatchTest, CancelledProgressBoxStopsTheRunWithTheTeamsBeforeItCommitted)
{
    makeEvent();
    TRlyZielSIKartenAuswertenForm &w = openFromMenu();
    // The user cancels while the second team is next.
    bool clicked = false;
    w.OnProgress = [&](int done, int) {
        if (done != 1 || clicked)
            return;
        ASSERT_NE(w.ProgressBox(), nullptr);
        QProgressDialog &box = w.ProgressBox()->Dialog();
        auto *cancel = box.findChild<QPushButton *>();
        ASSERT_NE(cancel, nullptr);
        QTest::mouseClick(cancel, Qt::LeftButton);
        clicked = true;
    };
    w.tbSICodeKontrolle->click();
    ASSERT_TRUE(eventually([&] { return w.IsReportMode(); }));
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(w.LastOutcome.Cancelled);
    const QString text = reportText();
    EXPECT_TRUE(text.contains(QStringLiteral("+++ Aktion abgebrochen"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("+++ Anzahl korrigierte")));
    EXPECT_EQ(w.ProgressBox(), nullptr);
    endReport();
    // Team 1 was corrected and committed; team 2 was never reached.
    EXPECT_EQ(teamInt(1, QStringLiteral("NcKen1")), 0);
    EXPECT_EQ(teamInt(2, QStringLiteral("NcKen2")), 3);
    EXPECT_EQ(teamInt(3, QStringLiteral("NcKen1")), 4);
    EXPECT_EQ(card(11, QStringLiteral("SIP3")).toInt(), 33);
    EXPECT_EQ(w.ShownStatus(), 0);
    // Run again to its end: the rest is done.
    w.OnProgress = {};
    w.miSICodeKontrolle->trigger();
    ASSERT_TRUE(eventually([&] { return w.IsReportMode(); }));
    EXPECT_TRUE(reportText().contains(QStringLiteral("+++ Anzahl korrigierte L\u00e4ufer: 1")));
    endReport();
    EXPECT_EQ(teamInt(2, QStringLiteral("NcKen2")), 0);
}

TEST_F(EvaluationBatchTest, SportIdentAndEmitShowTheirOwnButtons)
{
    addTeam(1, {1001, 1002, 1003});
    setCfg();
    begin();
    for (const bool isEmit : {false, true}) {
        SCOPED_TRACE(isEmit);
        if (window) {
            window->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        RlyWKCfg->ChipSystem = isEmit ? 0 : 1;
        RlyWKCfg->EmitFinishCode = 100;
        RlyWKCfg->Save();
        TRlyZielSIKartenAuswertenForm &w = openFromMenu();
        ASSERT_EQ(w.IsEmit(), isEmit);
        for (QToolButton *b : {w.tbSIFehlstempel, w.tbSIPostenEinfuegen, w.tbSIPostenEinfuegenEinzeln,
                               w.tbSIKarteVerschieben, w.tbDelete, w.tbSICodeKontrolle}) {
            SCOPED_TRACE(b->objectName().toStdString());
            EXPECT_EQ(b->isVisibleTo(&w), !isEmit);
        }
        for (QToolButton *b : {w.tbEmitFehlstempel, w.tbEmitPostenEinfuegen, w.tbEmitPostenEinfuegenEinzeln,
                               w.tbEmitKarteVerschieben, w.tbEmitDelete, w.tbEmitCodeKontrolle}) {
            SCOPED_TRACE(b->objectName().toStdString());
            EXPECT_EQ(b->isVisibleTo(&w), isEmit);
        }
        // A change of the delete command's state keeps the hidden set hidden.
        w.miDelete->setEnabled(false);
        w.UpdateActions();
        EXPECT_EQ(w.tbDelete->isVisibleTo(&w), !isEmit);
        EXPECT_EQ(w.tbEmitDelete->isVisibleTo(&w), isEmit);
        EXPECT_TRUE(w.miSIFehlstempel->isEnabled());
        // The check punch test needs a SportIdent check punch.
        EXPECT_EQ(w.miSICheckCheckStempel->isEnabled(), !isEmit);
        EXPECT_EQ(w.tbSICheckCheckStempel->isEnabled(), !isEmit);
    }
}

} // namespace
} // namespace rdesk::test
