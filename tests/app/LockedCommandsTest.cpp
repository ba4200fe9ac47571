// Every command of every window while another desk holds the event's write
// lock, in the real main window, with the other desk as a process of its
// own. The table of commands is made from the windows themselves: each
// child window the main menu opens, every item of its menus and every
// button of its tool bars, in work mode and in report mode. Each command
// runs under the lock and is checked after the event loop has run:
//
// - it answers within the brief wait: the waits for the lock it started add
//   up to less than half the busy wait (the test makes the busy wait long,
//   so a step that waits it cannot pass for one that did not);
// - no box names a table or speaks of missing or damaged data or of a
//   report not made, and no range dialog shows;
// - a command the lock stopped says so in words: the status line (or its
//   one box) says that another desk writes and that it can be run again,
//   not the list's word, and the window shows no report; it asks nothing
//   before (no question, no dialog whose answer the lock then drops);
// - a report the window shows under the lock is the report it shows once
//   the other desk is done (the chip log, this desk's own file).
//
// Every list of every window is painted under the lock too (scrolled to its
// end, a menu opened over it): a paint waits for no lock either.

#include "AnotherDesk.h"
#include "OrganiserProgram.h"
#include "SampleProgram.h"
#include "../data/HeldWriteLock.h"

#include "support/GermanProgram.h"
#include "support/QtTestHelpers.h"
#include "support/ScriptedMessageService.h"
#include "support/TestFolder.h"

#include "app/AreaRegistration.h"
#include "data/Help.h"
#include "data/LongLivedObjects.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"
#include "devices/cards/SIKartenTXT.h"
#include "finish/results/RlyZielErg.h"
#include "frame/BerAusw.h"
#include "frame/GridReads.h"
#include "frame/RlyMain.h"
#include "frame/childfrm.h"
#include "platform/Errors.h"
#include "platform/IniFile.h"
#include "platform/db/LockWait.h"
#include "platform/db/Table.h"
#include "report/RptGrids.h"

#include <algorithm>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDirIterator>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>

namespace rdesk::test::locked {
// (its own namespace: the sources of the test program are compiled in batches)
namespace {

// The busy wait of the test: a step that waits it cannot pass for one that
// waited only a moment.
constexpr int kBusyWaitMs = 8000;

// Commands the table does not run, with the reason.
struct Skipped
{
    const char *command;
    const char *reason;
};
const Skipped kSkipped[] = {
    {"miSuchen", "opens the window's search dialog, which needs a key typed (\"Suchen nach ...\")"},
};

// Commands that may show their dialog before they meet the lock, with the
// reason: what the user does in it is not lost to the lock.
const Skipped kAskFirst[] = {
    {"miSICfg", "the chip settings are the desk's own and saved by the dialog; only the list read after it waits"},
    {"miSIStationenAuslesen", "the stations keep their punches; only storing what was read waits for the other desk"},
};

bool mayAskFirst(const QString &name)
{
    return std::any_of(std::begin(kAskFirst), std::end(kAskFirst),
                       [&](const Skipped &s) { return name == QLatin1String(s.command); });
}

const char *skipReason(const QString &name)
{
    for (const Skipped &s : kSkipped)
        if (name == QLatin1String(s.command))
            return s.reason;
    return nullptr;
}

QString ClassName(const QObject *object)
{
    QString name = QString::fromLatin1(object->metaObject()->className());
    return name.mid(name.lastIndexOf(u':') + 1);
}

// One command of a window: a menu item, or a tool button of its own.
struct Command
{
    QString name;
    QPointer<QAction> action;
    QPointer<QToolButton> button;

    bool available() const
    {
        if (action)
            return action->isEnabled() && action->isVisible();
        return button && button->isEnabled() && button->isVisible();
    }
    void run() const
    {
        if (action)
            action->trigger();
        else if (button)
            button->click();
    }
};

void addMenuItems(const QList<QAction *> &items, QList<Command> &commands)
{
    for (QAction *a : items) {
        if (a->isSeparator() || !a->isVisible())
            continue;
        if (QMenu *sub = a->menu()) {
            addMenuItems(sub->actions(), commands);
            continue;
        }
        if (!a->objectName().isEmpty() || !a->text().isEmpty())
            commands.append({a->objectName().isEmpty() ? a->text() : a->objectName(), a, nullptr});
    }
}

// The commands of the window in its present mode: every item of its menu
// bar (with its submenus), then every button of its tool bar that runs no
// item of the menu.
QList<Command> CommandsOf(TChildFormAllg &w)
{
    QList<Command> commands;
    QMenuBar *bar = w.IsReportMode() ? w.mn_Report : w.mn_Bearbeiten;
    addMenuItems(bar->actions(), commands);
    QWidget *tools = w.IsReportMode() ? w.mntb_Report : w.mntb_bearbeiten;
    for (QToolButton *b : tools->findChildren<QToolButton *>()) {
        if (!b->isVisibleTo(&w))
            continue;
        QAction *a = b->defaultAction();
        const bool known = std::any_of(commands.begin(), commands.end(), [&](const Command &c) {
            return (a && c.action == a) || c.name == QStringLiteral("mi") + b->objectName().mid(2);
        });
        if (!known)
            commands.append({b->objectName(), a, a ? nullptr : b});
    }
    return commands;
}

// Every modal window that shows while it lives is answered as a user who
// only looks answers it: a range dialog is confirmed with every record
// marked, a file dialog with the file it proposes, any other is cancelled
// (a dialog that refuses OK is cancelled after a few tries).
class DialogWatch : public QObject
{
public:
    DialogWatch()
    {
        qApp->installEventFilter(this);
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { answer(); });
        m_timer.start();
    }
    ~DialogWatch() override { qApp->removeEventFilter(this); }
    DialogWatch(const DialogWatch &) = delete;
    DialogWatch &operator=(const DialogWatch &) = delete;

    QStringList shown;
    QStringList ranges; // the range dialogs among them

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *window = qobject_cast<QWidget *>(watched);
        if (!window || event->type() != QEvent::Show || !window->isWindow() || !window->isModal())
            return false;
        shown << ClassName(window);
        if (qobject_cast<QDialog *>(window) && window->findChild<TBerAuswFrame *>())
            ranges << ClassName(window);
        return false;
    }

private:
    void answer()
    {
        QWidget *window = QApplication::activeModalWidget();
        if (!window)
            return;
        auto *dialog = qobject_cast<QDialog *>(window);
        if (!dialog) {
            window->close();
            return;
        }
        int &tries = m_tries[dialog];
        bool accept = false;
        if (dialog->findChild<TBerAuswFrame *>()) {
            if (tries == 0)
                if (auto *all = dialog->findChild<QPushButton *>(QStringLiteral("btn_Alles")))
                    all->click();
            accept = true;
        } else if (auto *files = qobject_cast<QFileDialog *>(dialog)) {
            accept = QFileInfo(files->selectedFiles().value(0)).isFile();
        }
        if (++tries > 3 || !accept)
            dialog->reject();
        else
            dialog->accept();
    }

    QTimer m_timer;
    QHash<QDialog *, int> m_tries;
};

QStringList ReportRows(const TChildFormAllg &w)
{
    QStringList rows;
    for (int i = 0; i < w.ChildDBReport->Rows.Count(); ++i)
        rows << w.ChildDBReport->Rows.Text(i);
    return rows;
}

// What a command did under the lock.
struct Outcome
{
    qint64 waitedMs = 0;    // its waits for the lock
    bool stopped = false;   // a read or a check of it met the lock
    QString statusLine;     // after the event loop ran
    QStringList boxes;
    QStringList dialogs;
    QStringList ranges;
    bool closed = false;    // the window went
    bool moved = false;     // its current record changed
    bool wasReport = false; // it showed a report before
    bool reportShown = false;
    QStringList rowsBefore; // of the report the window showed before
    QStringList reportRows;

    // Something the user sees came of the command besides the words of
    // the lock.
    bool didSomething() const
    {
        return !boxes.isEmpty() || !dialogs.isEmpty() || closed || moved || reportShown != wasReport
               || (reportShown && reportRows != rowsBefore);
    }
};

class LockedCommands : public ::testing::Test
{
protected:
    LockedCommands()
    {
        NavAppCfg->Archive = false;
        fillEvent();
        previousOpener = SetUrlOpener([](const QUrl &) { return true; });
        InstallDbErrorPresenter(); // as the program does
    }
    ~LockedCommands() override
    {
        setErrorPresenter({});
        SetUrlOpener(std::move(previousOpener));
    }

    // To the sample relay: teams enough that a list shows only some of
    // them at first; a station read out with a runner's punch, a lost chip
    // and a card in this desk's chip log.
    void fillEvent()
    {
        db::Table teiln, teilnSt;
        OpenEventTables(*objects.wkDaten, {{&teiln, "Teiln"}, {&teilnSt, "TeilnSt"}});
        db::Transaction tx(*teiln.GetDatabase());
        int runner = 1000;
        for (int team = 100; team < 160; ++team) {
            teiln.Append();
            objects.wkDaten->SetTeilnDefaults(teiln);
            SetFieldValue(teiln, "IdNr", team);
            SetFieldValue(teiln, "StartNr", 300 + team);
            SetFieldValue(teiln, "KatNr", 1 + team % 2);
            SetFieldValue(teiln, "ClubNr", 1 + team % 12);
            SetFieldValue(teiln, "StBez", QStringLiteral("Staffel %1").arg(team));
            teiln.Post();
            for (int leg = 1; leg <= 2; ++leg) {
                teilnSt.Append();
                objects.wkDaten->SetTeilnStDefaults(teilnSt);
                SetFieldValue(teilnSt, "IdNr", ++runner);
                SetFieldValue(teilnSt, "StIdNr", team);
                SetFieldValue(teilnSt, "LNr", leg);
                SetFieldValue(teilnSt, "Name", QStringLiteral("Läufer %1").arg(runner));
                SetFieldValue(teilnSt, "SIKartenNr", 3000000 + runner);
                teilnSt.Post();
            }
        }
        tx.commit();
        AddRow("SIStation", {{"BoardNumber", 501}, {"CodeNr", 31}, {"ModeId", 10}});
        AddRow("SIPunch", {{"IdNr", 1}, {"BoardNumber", 501}, {"SIP", 31}, {"SITag", 0}, {"SIZeit", 37000},
                           {"WKZeit", 1000}, {"ModeId", 10}, {"SIKartenNr", 2001001}});
        db::Table lost;
        UrWKDaten->AttachArchiveTable(lost);
        lost.SetTableName(QStringLiteral("SILost"));
        lost.Open();
        lost.Append();
        SetFieldValue(lost, "SIKartenNr", 2001002);
        SetFieldValue(lost, "Datum", 46000.0);
        lost.Post();
        // A card read at this desk: in its chip log
        TCardFile log;
        log.File.setFileName(RlyWKDaten->ChipLogFileName(0, 0));
        ASSERT_TRUE(log.File.open(QIODevice::ReadWrite));
        TTxtSITeilnSatz card(-1, 1, 0, 10 * 36000, false);
        card.SIKartenNr = kLoggedChip;
        card.RecNo = -1;
        ASSERT_TRUE(card.WriteRecord(log));
    }

    QList<QAction *> windowItems() const { return program.WindowItems(); }

    TChildFormAllg *openFrom(QAction *item)
    {
        main->UpdateMenus();
        return NewChildWindowOf(item);
    }

    static void settle()
    {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }

    static QString statusLine(QWidget *w) { return static_cast<QMainWindow *>(w)->statusBar()->currentMessage(); }

    static int currentRecord(TChildFormAllg *w)
    {
        auto *child = qobject_cast<TChildForm *>(w);
        return child && child->ChildDB.Active() ? child->ChildDB.RecNo() : -1;
    }

    // Runs `step` with its waits for the lock counted, the event loop run
    // after it.
    Outcome underTheLock(QPointer<TChildFormAllg> w, const std::function<void()> &step)
    {
        Outcome o;
        const qsizetype boxes = messages.shown().size();
        DialogWatch dialogs;
        if (w) {
            w->statusBar()->clearMessage();
            o.wasReport = w->IsReportMode();
            if (o.wasReport)
                o.rowsBefore = ReportRows(*w);
        }
        const int record = currentRecord(w);
        db::LockWaitBudget counted(2 * kBusyWaitMs);
        const quint64 giveUps = db::LockGiveUps();
        step();
        o.stopped = db::LockGiveUps() != giveUps;
        settle();
        o.waitedMs = counted.WaitedMs();
        for (qsizetype i = boxes; i < messages.shown().size(); ++i)
            o.boxes << messages.shown().at(i).text;
        o.dialogs = dialogs.shown;
        o.ranges = dialogs.ranges;
        o.closed = !w;
        if (w) {
            o.statusLine = statusLine(w);
            o.moved = currentRecord(w) != record;
            o.reportShown = w->IsReportMode();
            if (o.reportShown)
                o.reportRows = ReportRows(*w);
        }
        return o;
    }

    // The checks every command and every paint under the lock passes: an
    // answer within the brief wait, no box of the file or of data missing
    // or a report not made, no range dialog.
    void expectAnswered(const Outcome &o)
    {
        EXPECT_LT(o.waitedMs, kBusyWaitMs / 2) << "waited for the lock";
        for (const QString &box : o.boxes) {
            for (const char *word : {"Datei von anderem Benutzer", "Datenbankfehler", "nicht vollstaendig",
                                     "nicht vollständig", "nicht vorhanden oder fehlerhaft"})
                EXPECT_FALSE(box.contains(QLatin1String(word))) << box.toStdString();
        }
        EXPECT_TRUE(o.ranges.isEmpty()) << o.ranges.join(u' ').toStdString();
    }

    // A command the lock stopped says so: it was not run, it can be run
    // again. The list's word in its place, or nothing at all, is not enough.
    // A report it leaves on the screen is the one it showed before, or one
    // the test compares with the report made once the other desk is done.
    void expectSaidWhenStopped(const Outcome &o, const QString &name)
    {
        if (!o.stopped)
            return;
        const QString tryAgain = TLockWatch::TryAgainText();
        const bool said = o.statusLine == tryAgain || o.boxes.contains(tryAgain) || o.didSomething();
        EXPECT_TRUE(said) << "status line: \"" << o.statusLine.toStdString() << "\", boxes: "
                          << o.boxes.join(u'|').toStdString();
        // the user is not asked first and told then that nothing was done
        const bool tried = (o.statusLine == tryAgain || o.boxes.contains(tryAgain)) && !mayAskFirst(name);
        EXPECT_FALSE(tried && !o.dialogs.isEmpty()) << "asked before it was stopped: " << o.dialogs.join(u',').toStdString();
        EXPECT_FALSE(tried && o.boxes.size() > 1) << "asked before it was stopped: " << o.boxes.join(u'|').toStdString();
        if (o.reportShown && !o.rowsBefore.isEmpty()) {
            EXPECT_EQ(o.reportRows, o.rowsBefore) << "a report made again from rows it could not read";
        }
    }

    // What a user who tried a command leaves behind: no record in edit.
    static void tidy(TChildFormAllg *w)
    {
        if (!w)
            return;
        if (auto *child = qobject_cast<TChildForm *>(w); child && !child->IsReportMode() && child->ChildDB.Active()
                                                         && child->ChildDB.State() != db::dsBrowse)
            runGuarded([child] { child->CancelRecord(); });
        if (w->Modified())
            w->SetModified(false);
        settle();
    }

    // The window of `item` again in the mode wanted (the report made
    // without the lock), after a command closed it or changed its mode.
    bool restore(QAction *item, QPointer<TChildFormAllg> &w, bool reportMode, AnotherDesk &desk)
    {
        if (w && w->IsReportMode() == reportMode)
            return true;
        desk.release();
        TLockWatch::Instance().Probe();
        settle();
        if (!w)
            w = open(item);
        if (w && w->IsReportMode() && !reportMode)
            w->miReportEnde->trigger();
        if (w && !w->IsReportMode() && reportMode) {
            DialogWatch dialogs;
            w->miReport->trigger();
        }
        settle();
        EXPECT_TRUE(desk.lock());
        return w && w->IsReportMode() == reportMode;
    }

    // The commands of the window of `item` in one mode, each under the
    // lock. A report a command shows in place of the window's work is
    // compared at once with the one it shows once the other desk is done.
    void runCommands(QAction *item, QPointer<TChildFormAllg> &w, AnotherDesk &desk)
    {
        const bool reportMode = w->IsReportMode();
        const QString window = ClassName(w) + (reportMode ? QStringLiteral(" (Bericht)") : QString());
        QStringList names;
        for (const Command &c : CommandsOf(*w))
            names << c.name;
        for (const QString &name : std::as_const(names)) {
            SCOPED_TRACE((window + u' ' + name).toStdString());
            if (const char *why = skipReason(name)) {
                skipped.insert(name + QStringLiteral(": ") + QLatin1String(why));
                continue;
            }
            if (!restore(item, w, reportMode, desk))
                return;
            Command c;
            for (const Command &candidate : CommandsOf(*w))
                if (candidate.name == name)
                    c = candidate;
            if (!c.available())
                continue;
            ++ran;
            const Outcome o = underTheLock(w, [&] { c.run(); });
            expectAnswered(o);
            expectSaidWhenStopped(o, name);
            if (verbose)
                std::cerr << window.toStdString() << ' ' << name.toStdString() << ": waited " << o.waitedMs
                          << (o.stopped ? " stopped" : "") << (o.closed ? " closed" : "") << " ["
                          << o.statusLine.left(60).toStdString() << "] " << o.dialogs.join(u',').toStdString() << ' '
                          << o.boxes.join(u'|').left(80).toStdString() << "\n";
            if (o.closed)
                closedBy.insert(name);
            if (w && o.reportShown && !reportMode) {
                tidy(w);
                desk.release();
                TLockWatch::Instance().Probe();
                settle();
                {
                    DialogWatch dialogs;
                    c.run();
                    settle();
                }
                ASSERT_TRUE(w && w->IsReportMode()) << "no report once the other desk was done";
                EXPECT_EQ(o.reportRows, ReportRows(*w)) << "the report under the lock";
                if (ReportRows(*w).join(u'\n').contains(QString::number(kLoggedChip)))
                    shownLogged.insert(ClassName(w));
                ASSERT_TRUE(desk.lock());
            }
            tidy(w);
        }
    }

    // Every list of the window painted under the lock: scrolled to its
    // end, a menu opened over it, the window drawn.
    void paintUnderTheLock(QPointer<TChildFormAllg> w)
    {
        const Outcome o = underTheLock(w, [&] {
            for (QAbstractItemView *view : w->findChildren<QAbstractItemView *>()) {
                if (!view->isVisibleTo(w))
                    continue;
                view->scrollToBottom();
                view->viewport()->repaint();
                QMenu menu(w);
                menu.addAction(QStringLiteral("Menü über der Liste"));
                menu.popup(view->viewport()->mapToGlobal(view->viewport()->rect().center()));
                QApplication::processEvents();
                menu.close();
                view->viewport()->repaint();
            }
            w->grab();
        });
        expectAnswered(o);
    }

    QPointer<TChildFormAllg> open(QAction *item)
    {
        DialogWatch dialogs; // a window that shows its settings when it opens
        QPointer<TChildFormAllg> w = openFrom(item);
        EXPECT_TRUE(w) << "no window opened";
        if (w) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        }
        return w;
    }

    // The window of the menu item: its paints and its commands in work
    // mode, then those of its report.
    void checkWindow(QAction *item, AnotherDesk &desk)
    {
        QPointer<TChildFormAllg> w = open(item);
        if (!w)
            return;
        ++windows;
        ASSERT_TRUE(desk.lock());
        paintUnderTheLock(w);
        runCommands(item, w, desk);
        desk.release();
        TLockWatch::Instance().Probe();
        settle();
        if (!w)
            w = open(item);
        ASSERT_TRUE(w);
        // The report made without the lock, then its commands under it.
        if (w->miReport->isVisible() && w->miReport->isEnabled()) {
            {
                DialogWatch dialogs;
                w->miReport->trigger();
                settle();
            }
            if (w && w->IsReportMode()) {
                ASSERT_TRUE(desk.lock());
                runCommands(item, w, desk);
            }
        }
    }

    static constexpr int kLoggedChip = 4711;

    SampleProgram program;
    TestFolder &folder = program.folder;
    ScriptedMessageService &messages = program.messages;
    TLongLivedObjects &objects = program.objects;
    std::unique_ptr<TRlyMainForm> &main = program.main;
    UrlOpener previousOpener;
    QSet<QString> skipped;
    QSet<QString> shownLogged; // windows whose report under the lock showed the logged card
    QSet<QString> closedBy; // the commands that closed their window
    int ran = 0;
    int windows = 0;
    bool verbose = qEnvironmentVariableIsSet("RDESK_LOCK_TABLE");
};

TEST_F(LockedCommands, EveryCommandAndPaintOfEveryWindowAnswersAtOnceAndNeverShowsWhatItCouldNotRead)
{
    const ShortBusyWait busyWait(kBusyWaitMs);
    AnotherDesk desk(RlyWKDaten->EventFolder + QStringLiteral("/rdesk.db"));
    const QList<QAction *> items = windowItems();
    ASSERT_GE(items.size(), 10);
    for (QAction *item : items) {
        SCOPED_TRACE(item->objectName().toStdString());
        checkWindow(item, desk);
        desk.release();
        TLockWatch::Instance().Probe();
        for (const QPointer<TChildFormAllg> &w : VisibleChildWindows())
            if (w)
                w->CloseInAnyMode();
        settle();
    }
    EXPECT_GE(windows, 20);
    EXPECT_GT(ran, 100);
    // The chip log's report listed the card of this desk's own log under the lock.
    EXPECT_TRUE(shownLogged.contains(QStringLiteral("TRlyZielSIKartenLesenForm")));
    // Closing a window is among the commands: each ran under the lock.
    EXPECT_TRUE(closedBy.contains(QStringLiteral("miClose")));
    QStringList notRun = skipped.values();
    notRun.sort();
    std::cerr << "Commands run under the lock: " << ran << " in " << windows << " windows; not run:\n  "
              << notRun.join(QStringLiteral("\n  ")).toStdString() << "\n";
}

// The team window's commands, each under a lock of its own, its lists
// painted after it (as when the menu closes over them): a command the lock
// stopped says that it was not run; the list's word, that it shows the last
// state, does not take its place.
TEST_F(LockedCommands, TheTeamWindowSaysThatACommandWasNotRunNotTheListsWord)
{
    const ShortBusyWait busyWait(kBusyWaitMs);
    AnotherDesk desk(RlyWKDaten->EventFolder + QStringLiteral("/rdesk.db"));
    QAction *item = main->findChild<QAction *>(QStringLiteral("miMldTeilnehmer"));
    QPointer<TChildFormAllg> w = open(item);
    ASSERT_TRUE(w);
    QStringList names;
    for (const Command &c : CommandsOf(*w))
        if (!skipReason(c.name) && c.name != QLatin1String("miClose") && c.name != QLatin1String("miResetColumns")
            && c.name != QLatin1String("miSetPreLayout"))
            names << c.name;
    int notRun = 0;
    for (const QString &name : std::as_const(names)) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(desk.lock());
        ASSERT_TRUE(restore(item, w, false, desk));
        Command c;
        for (const Command &candidate : CommandsOf(*w))
            if (candidate.name == name)
                c = candidate;
        if (!c.available()) {
            desk.release();
            continue;
        }
        const Outcome o = underTheLock(w, [&] {
            c.run();
            for (QAbstractItemView *view : w->findChildren<QAbstractItemView *>())
                view->viewport()->update();
        });
        settle();
        if (o.stopped && !o.didSomething()) {
            ++notRun;
            EXPECT_EQ(statusLine(w), TLockWatch::TryAgainText());
        }
        tidy(w);
        desk.release();
        TLockWatch::Instance().Probe();
        settle();
    }
    // the report commands at least
    EXPECT_GE(notRun, 4);
}

// The lock comes after the window's check, while the report command asks
// for its range: the range dialog reads what it shows waiting only a
// moment itself, and then shows nothing; the command says that it was not
// run. For every window that the main menu opens with a report; the
// command runs outside the guard of the program's commands, whose moment
// would cover the dialog's own.
TEST_F(LockedCommands, ARangeDialogWaitsOnlyAMomentForALockThatCameAfterTheWindowsCheck)
{
    const ShortBusyWait busyWait(kBusyWaitMs);
    AnotherDesk desk(RlyWKDaten->EventFolder + QStringLiteral("/rdesk.db"));
    int stopped = 0;
    for (QAction *item : windowItems()) {
        SCOPED_TRACE(item->objectName().toStdString());
        QPointer<TChildFormAllg> w = open(item);
        if (!w)
            continue;
        if (w->miReport->isVisible() && w->miReport->isEnabled()) {
            bool checked = false;
            // Run as it is, not as guarded work (whose moment would cover
            // the dialog's own); a refusal of the window's own ends quietly.
            const Outcome o = underTheLock(w, [&] {
                try {
                    w->RunReportCommand([&] {
                        checked = true; // the window found its data readable
                        EXPECT_TRUE(desk.lock());
                        return w->AskReportRange();
                    });
                } catch (const ESilentAbort &) {
                }
            });
            desk.release();
            TLockWatch::Instance().Probe();
            settle();
            EXPECT_TRUE(checked);
            EXPECT_LT(o.waitedMs, kBusyWaitMs / 2) << "waited for the lock";
            // (a window whose range and report read nothing of the event,
            // the lost chips' list in the archive, an import that first
            // wants its file, meets no lock here)
            if (o.stopped) {
                ++stopped;
                expectAnswered(o);
                EXPECT_TRUE(o.dialogs.isEmpty()) << o.dialogs.join(u' ').toStdString();
                EXPECT_TRUE(o.statusLine == TLockWatch::TryAgainText() || o.boxes.contains(TLockWatch::TryAgainText()))
                    << "status line: \"" << o.statusLine.toStdString() << "\", boxes: "
                    << o.boxes.join(u'|').toStdString();
                EXPECT_FALSE(o.reportShown);
            }
        }
        if (w)
            w->CloseInAnyMode();
        settle();
    }
    EXPECT_GE(stopped, 15);
}

// The automatic printing of the results while another desk writes: a print
// that falls due waits only a moment, prints nothing and keeps the list the
// window shows, and the window says why; the tick after the other desk is
// done prints.
TEST_F(LockedCommands, AnAutomaticPrintDueUnderTheLockPrintsNothingUntilTheLockIsGone)
{
    const ShortBusyWait busyWait(kBusyWaitMs);
    // every print of the automatic list goes to a PDF file
    const QString pdf = folder.file(QStringLiteral("automatisch.pdf"));
    QDirIterator layouts(NavAppCfg->ReportDir, {QStringLiteral("005050005.rpf")}, QDir::Files,
                         QDirIterator::Subdirectories);
    ASSERT_TRUE(layouts.hasNext());
    {
        IniFile layout(layouts.next());
        layout.writeString(QStringLiteral("Printer"), QStringLiteral("Name"), pdf);
        layout.save();
    }
    RlyAppCfg->AutoResultIntSec = 6000; // ten minutes
    QPointer<TChildFormAllg> w = open(main->findChild<QAction *>(QStringLiteral("miZielErg")));
    auto *results = qobject_cast<TRlyZielErgForm *>(w.data());
    ASSERT_NE(results, nullptr);
    QDateTime now(QDate(2025, 6, 14), QTime(11, 0));
    results->Clock = [&now] { return now; };
    results->AskPrintDialog = false; // the printer chosen once
    {
        DialogWatch dialogs;
        results->miERgAuto->trigger();
        settle();
    }
    ASSERT_TRUE(results->IsReportMode());
    ASSERT_TRUE(QFileInfo::exists(pdf));
    const QStringList shown = ReportRows(*results);
    QFile::remove(pdf);

    AnotherDesk desk(RlyWKDaten->EventFolder + QStringLiteral("/rdesk.db"));
    ASSERT_TRUE(desk.lock());
    now = now.addSecs(601);
    // the timer's tick, as the window's timer runs it (guarded)
    const Outcome o = underTheLock(w, [&] { runGuarded([&] { results->ErgAutoTimerTick(); }); });
    desk.release();
    TLockWatch::Instance().Probe();
    settle();
    expectAnswered(o);
    EXPECT_FALSE(QFileInfo::exists(pdf)) << "printed from rows it could not read";
    EXPECT_TRUE(o.reportShown);
    EXPECT_EQ(o.reportRows, shown);
    EXPECT_TRUE(o.statusLine == TLockWatch::TryAgainText() || o.boxes.contains(TLockWatch::TryAgainText()))
        << "status line: \"" << o.statusLine.toStdString() << "\", boxes: " << o.boxes.join(u'|').toStdString();
    EXPECT_TRUE(results->ErgAutoTimer->isActive());

    runGuarded([&] { results->ErgAutoTimerTick(); });
    settle();
    EXPECT_TRUE(QFileInfo::exists(pdf)) << "the print due was not made once the other desk was done";
}

} // namespace
} // namespace rdesk::test::locked
