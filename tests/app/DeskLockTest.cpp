// Another desk in the middle of a long write holds the event's write lock
// while the organiser works in the windows of entries, courses and start
// lists, opened from their menu items in the real main window. A move to
// another record never shows the rows of the record before and does not wait
// the busy wait; "Neu" and a window opened meanwhile say in the status line
// that they wait ("Neu" in a box too, where the user looks), with no box
// naming internal tables and no word of missing data; once the other desk is done the windows show what it wrote. The team
// window's entry of a team typed in: the empty team the program proposes
// after the last runner is not saved, and a team's runners get the variant of
// a course of one variant.

#include "OrganiserProgram.h"

#include "../data/HeldWriteLock.h"
#include "support/PeerWaits.h"

#include "data/ArchiveCheck.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/WKInterface.h"
#include "devices/lostcards/NavSILost.h"
#include "data/NavWKDaten.h"
#include "frame/BerAusw.h"
#include "frame/GridReads.h"
#include "frame/ShortDate.h"
#include "platform/Codec.h"
#include "platform/Errors.h"
#include "platform/db/FileCopy.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>

#include <optional>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

namespace rdesk::test {
namespace {

// Long enough that a step which waits it cannot pass for one that did not.
constexpr int kLongBusyWaitMs = 20000;

// The first sentence of every status-line word of the lock.
QString AnotherDeskWrites()
{
    return Translate(QStringLiteral("Ein anderer Rechner schreibt gerade in diesen Wettkampf."));
}

// Another desk in the middle of a write, as a process of its own on the
// same folder: it holds the event file's exclusive lock, with what `sql`
// changed, until it commits or lets go (rolls back).
class WritingDesk
{
public:
    WritingDesk(const QString &programFolder, const QString &file, const QString &sql)
    {
        // The program may be reading when the desk starts (its look whether
        // the last desk's lock is gone): the desk waits for it, as a desk does.
        QStringList arguments{QStringLiteral("waitlock"), programFolder, QStringLiteral("1"), file};
        if (!sql.isEmpty())
            arguments << sql;
        m_process.start(QStringLiteral(RDESK_EVENT_PEER), arguments);
        EXPECT_TRUE(m_process.waitForStarted(kPeerHangMs));
        m_ready = WaitForPeerLine(m_process) && m_process.readLine().trimmed() == "ready";
        EXPECT_TRUE(m_ready) << m_process.readAllStandardError().toStdString();
    }
    ~WritingDesk() { end("quit"); }
    WritingDesk(const WritingDesk &) = delete;
    WritingDesk &operator=(const WritingDesk &) = delete;

    bool held() const { return m_ready && m_process.state() == QProcess::Running; }
    void commit() { end("commit"); }

private:
    void end(const char *word)
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.write(word);
        m_process.write("\n");
        m_process.closeWriteChannel();
        EXPECT_TRUE(WaitForPeerEnd(m_process));
        EXPECT_EQ(m_process.exitCode(), 0) << m_process.readAllStandardError().toStdString();
    }

    QProcess m_process;
    bool m_ready = false;
};

// The German program over event 1 "Stadtstaffel": categories H21 (3 legs, all
// on course 1) and D21 (2 legs, courses 2 and 1), both with a start time;
// course 1 of one part, course 2 of two parts, both of one variant; clubs
// Zürich and Bern; teams 1 (H21), 2 (D21), 3 (H21) with runners "Runner<n>".
class DeskLock : public ::testing::Test
{
protected:
    DeskLock()
    {
        messages.allowUnexpected(true);
        PrepareGermanProgram(folder, objects);
        CreateStadtstaffel(objects);
        NavAppCfg->ShowSICardno = true;
        NavAppCfg->Archive = false;
        main = std::make_unique<TRlyMainForm>([](IAreaCommands &areas) { RegisterAreas(areas); });
        SetMainWindow(main.get());
        main->resize(1200, 800);
        fillEvent();
        EXPECT_TRUE(showActive(*main));
    }
    ~DeskLock() override { CloseGermanProgram(main, objects); }

    void fillEvent()
    {
        TRlyWKDaten &daten = *objects.wkDaten;
        db::Table kat, club, teiln, teilnSt, bahnen, bahnTeil;
        OpenEventTables(daten, {{&kat, "Kat"}, {&club, "Club"}, {&teiln, "Teiln"}, {&teilnSt, "TeilnSt"},
                                {&bahnen, "Bahnen"}, {&bahnTeil, "BahnTeil"}});
        const auto set = SetFieldValue;
        db::Transaction tx(*teiln.GetDatabase());
        for (int b = 1; b <= 2; ++b) {
            bahnen.Append();
            daten.SetBahnenDefaults(bahnen);
            set(bahnen, "BahnNr", b);
            set(bahnen, "Bez", QStringLiteral("Bahn %1").arg(b));
            set(bahnen, "AnzTb", b);
            set(bahnen, "AnzVar", 1);
            bahnen.Post();
        }
        const struct
        {
            int bahn, part;
            double km;
        } parts[] = {{1, 1, 4.5}, {2, 1, 3.1}, {2, 2, 2.2}};
        int partId = 0;
        for (const auto &p : parts) {
            bahnTeil.Append();
            set(bahnTeil, "IdNr", ++partId);
            set(bahnTeil, "BahnNr", p.bahn);
            set(bahnTeil, "TbNr", p.part);
            set(bahnTeil, "Var", QStringLiteral("A"));
            set(bahnTeil, "BahnKm", p.km);
            bahnTeil.Post();
        }
        const struct
        {
            const char *kurz;
            int legs;
            int courses[3];
        } kats[] = {{"H21", 3, {1, 1, 1}}, {"D21", 2, {2, 1, 0}}};
        for (int k = 1; k <= 2; ++k) {
            kat.Append();
            daten.SetKatDefaults(kat);
            set(kat, "KatNr", k);
            set(kat, "KatKurz", QLatin1String(kats[k - 1].kurz));
            set(kat, "KatLang", QLatin1String(kats[k - 1].kurz));
            set(kat, "AnzL", kats[k - 1].legs);
            set(kat, "StartZ1", 36000);
            for (int leg = 1; leg <= kats[k - 1].legs; ++leg)
                set(kat, QStringLiteral("BahnNr%1").arg(leg).toLatin1().constData(), kats[k - 1].courses[leg - 1]);
            kat.Post();
        }
        for (int c = 1; c <= 2; ++c) {
            club.Append();
            daten.SetClubDefaults(club);
            set(club, "ClubNr", c);
            set(club, "Ort", c == 1 ? QStringLiteral("Zürich") : QStringLiteral("Bern"));
            set(club, "Abk", c == 1 ? QStringLiteral("OLZ") : QStringLiteral("OLB"));
            club.Post();
        }
        int runner = 0;
        for (int team = 1; team <= 3; ++team) {
            const int katNr = team == 2 ? 2 : 1;
            teiln.Append();
            daten.SetTeilnDefaults(teiln);
            set(teiln, "IdNr", team);
            set(teiln, "StartNr", 100 + team);
            set(teiln, "KatNr", katNr);
            set(teiln, "ClubNr", katNr);
            set(teiln, "StBez", QStringLiteral("Staffel %1").arg(team));
            teiln.Post();
            for (int leg = 1; leg <= kats[katNr - 1].legs; ++leg) {
                teilnSt.Append();
                daten.SetTeilnStDefaults(teilnSt);
                set(teilnSt, "IdNr", ++runner);
                set(teilnSt, "StIdNr", team);
                set(teilnSt, "LNr", leg);
                set(teilnSt, "Name", QStringLiteral("Runner%1").arg(runner));
                teilnSt.Post();
            }
        }
        tx.commit();
    }

    // The child window the menu item opens, the active window.
    template <class Form = TChildForm>
    Form *open(const char *item)
    {
        QAction *action = main->findChild<QAction *>(QLatin1String(item));
        EXPECT_NE(action, nullptr) << item;
        if (!action)
            return nullptr;
        main->UpdateMenus();
        const QList<QWidget *> before = QApplication::topLevelWidgets();
        action->trigger();
        QApplication::processEvents();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *child = qobject_cast<Form *>(w); child && child->isVisible() && !before.contains(child)) {
                EXPECT_TRUE(showActive(*child));
                return child;
            }
        return nullptr;
    }
    QString eventFile() const { return RlyWKDaten->EventFolder + QStringLiteral("/rdesk.db"); }
    // A chip reported lost, in the archive's list.
    static void addLostChip(int chip, const QString &text = {})
    {
        db::Table lost;
        UrWKDaten->AttachArchiveTable(lost);
        lost.SetTableName(QStringLiteral("SILost"));
        lost.Open();
        lost.Append();
        SetFieldValue(lost, "SIKartenNr", chip);
        SetFieldValue(lost, "Datum", 46000.0);
        if (!text.isEmpty())
            SetFieldValue(lost, "Text", text);
        lost.Post();
    }
    static QString statusLine(QWidget *window) { return static_cast<QMainWindow *>(window)->statusBar()->currentMessage(); }
    // The other desk is done: its lock is found gone at once, not at the
    // watch's next probe.
    template <typename Desk>
    static void otherDeskDone(Desk &desk)
    {
        desk.commit();
        TLockWatch::Instance().Probe();
    }
    // Runs `step` and tells whether it came back before the busy wait would
    // have ended (a step that waits it takes at least that long, however
    // fast the machine; a slow one takes long for the work alone).
    template <typename Step>
    static bool withoutWaiting(Step step)
    {
        QElapsedTimer timer;
        timer.start();
        step();
        return timer.elapsed() < kLongBusyWaitMs;
    }
    // Every row of a list (grid or table) as its cells show it, "|"-separated.
    static QStringList rowTexts(QAbstractItemView *view)
    {
        QStringList rows;
        const QAbstractItemModel &m = *view->model();
        for (int r = 0; r < m.rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < m.columnCount(); ++c)
                cells << m.index(r, c).data().toString();
            rows << cells.join(u'|');
        }
        return rows;
    }
    QStringList runnerNames(TRlyMldTeilnehmerForm &w) { return ColumnTexts(w.TeilnStDBGrid, QStringLiteral("Name")); }

    TestFolder folder;
    ScriptedMessageService messages;
    TLongLivedObjects objects;
    std::unique_ptr<TRlyMainForm> main;
    ShortBusyWait busyWait{kLongBusyWaitMs};
};

TEST_F(DeskLock, TheTeamWindowShowsNoRunnersOfAnotherTeamAndWaitsForNothing)
{
    auto *w = dynamic_cast<TRlyMldTeilnehmerForm *>(open("miMldTeilnehmer"));
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(runnerNames(*w), (QStringList{QStringLiteral("Runner1"), QStringLiteral("Runner2"), QStringLiteral("Runner3")}));
    HeldWriteLock desk(eventFile());
    ASSERT_TRUE(desk.held());
    ASSERT_TRUE(desk.exec("UPDATE TeilnSt SET Name = 'Anders' WHERE StIdNr = 2 AND LNr = 1"));
    const qsizetype boxes = messages.shown().size();

    // To team 2: no runner of team 1 under it, no wait, the reason in the status line.
    w->ChildDBGrid->setFocus();
    EXPECT_TRUE(withoutWaiting([&] { pressKey(Qt::Key_Down); }));
    EXPECT_EQ(w->ChildDB.FieldByName(QStringLiteral("IdNr")).AsInteger(), 2);
    EXPECT_EQ(w->TeilnStDBGrid->model()->rowCount(), 0) << runnerNames(*w).join(u' ').toStdString();
    EXPECT_EQ(statusLine(w), TLockWatch::RowsWaitingText());
    EXPECT_TRUE(withoutWaiting([&] {
        for (Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up})
            pressKey(key);
    }));
    EXPECT_EQ(w->ChildDB.FieldByName(QStringLiteral("IdNr")).AsInteger(), 2);
    EXPECT_EQ(w->TeilnStDBGrid->model()->rowCount(), 0);
    // "Neu" and "Aktualisieren" say that they wait; "Neu" in a box too, where
    // the user looks, since what he types next is meant for the new record.
    EXPECT_TRUE(withoutWaiting([&] { w->tbInsert->click(); }));
    EXPECT_EQ(w->ChildDB.State(), db::dsBrowse);
    EXPECT_EQ(statusLine(w), TLockWatch::TryAgainText());
    ASSERT_EQ(messages.shown().size(), boxes + 1);
    EXPECT_EQ(messages.last().text, TLockWatch::TryAgainText());
    EXPECT_TRUE(withoutWaiting([&] { w->miRefresh->trigger(); }));
    EXPECT_TRUE(w->ClubDB.Active());
    EXPECT_EQ(statusLine(w), TLockWatch::TryAgainText());
    EXPECT_EQ(messages.shown().size(), boxes + 1) << messages.last().text.toStdString();

    // A chip read now lands on no runner: the reader is told why.
    messages.answer(mrOk, QStringLiteral("nochmals versuchen"));
    runGuarded([&] { w->ChipArrived(4711, false); });
    EXPECT_EQ(messages.pendingAnswers(), 0);

    // The other desk is done: team 2's runners as it wrote them.
    otherDeskDone(desk);
    EXPECT_TRUE(eventually([&] {
        return runnerNames(*w) == QStringList{QStringLiteral("Anders"), QStringLiteral("Runner5")};
    })) << runnerNames(*w).join(u' ').toStdString();
    EXPECT_TRUE(statusLine(w).isEmpty()) << statusLine(w).toStdString();
    EXPECT_FALSE(Rows("TeilnSt", {QStringLiteral("SIKartenNr")}).contains(QStringLiteral("4711")));
    w->tbInsert->click();
    EXPECT_EQ(w->ChildDB.State(), db::dsInsert);
    w->miCancelClick();
}

// A runner's name typed and saved with Enter while another desk holds the
// write lock: the window waits a moment only, says why in the status line
// and in one box with the one word of the lock (no table named), and the
// typed name stays on screen, marked as changed, to be saved once the other
// desk is done.
TEST_F(DeskLock, ARunnerSavedUnderTheLockWaitsAMomentAndStaysOnScreen)
{
    InstallDbErrorPresenter();
    const std::shared_ptr<void> presenter(nullptr, [](void *) { setErrorPresenter({}); });
    auto *w = dynamic_cast<TRlyMldTeilnehmerForm *>(open("miMldTeilnehmer"));
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(runnerNames(*w).value(0), QStringLiteral("Runner1"));
    w->TeilnStDBGrid->setFocus();
    w->TeilnStDBGrid->SelectField(QStringLiteral("Name"));
    typeText(QStringLiteral("Neuname"));
    {
        WritingDesk desk(folder.path(), eventFile(), {});
        ASSERT_TRUE(desk.held());
        const qsizetype boxes = messages.shown().size();
        EXPECT_TRUE(withoutWaiting([&] { pressKey(Qt::Key_Return); }));
        QApplication::processEvents();
        EXPECT_TRUE(statusLine(w).startsWith(AnotherDeskWrites())) << statusLine(w).toStdString();
        ASSERT_EQ(messages.shown().size(), boxes + 1);
        EXPECT_EQ(messages.last().text, TLockWatch::TryAgainText());
        EXPECT_EQ(runnerNames(*w).value(0), QStringLiteral("Neuname"));
        EXPECT_TRUE(w->Modified());
        otherDeskDone(desk);
    }
    EXPECT_FALSE(Rows("TeilnSt", {QStringLiteral("Name")}).contains(QStringLiteral("Neuname")));
    w->miPost->trigger();
    EXPECT_TRUE(Rows("TeilnSt", {QStringLiteral("Name")}).contains(QStringLiteral("Neuname")));
}

// A record to the next one under the lock: the rows shown below it are
// either none (withheld, said in the status line) or its own, never those of
// the record before; after the lock they are its own.
TEST_F(DeskLock, WindowsWithRowsOfTheCurrentRecordNeverShowThoseOfTheRecordBefore)
{
    struct Case
    {
        const char *item;
        const char *rows;     // the list of the rows of the current record
    };
    for (const Case &c : {Case{"miBahnBahnen", "BahnteilDBGrid"}, Case{"miStlErstellen", "tbl_Kat"},
                          Case{"miBahnverteilung", "TipGrid"}}) {
        SCOPED_TRACE(c.item);
        TChildForm *w = open(c.item);
        ASSERT_NE(w, nullptr);
        auto *rows = w->findChild<QAbstractItemView *>(QLatin1String(c.rows));
        ASSERT_NE(rows, nullptr);
        const auto move = [&](bool down) {
            if (w->Grid) {
                w->Grid->setFocus();
                pressKey(down ? Qt::Key_Down : Qt::Key_Up);
            } else {
                (down ? w->miNext : w->miPrior)->trigger();
            }
        };
        // A window without a grid of its records reads the next one when
        // the user goes there: there and back first.
        if (!w->Grid) {
            move(true);
            move(false);
        }
        ASSERT_EQ(w->ChildDB.RecNo(), 1);
        const QStringList before = rowTexts(rows);
        ASSERT_FALSE(before.isEmpty());
        QStringList underLock;
        {
            HeldWriteLock desk(eventFile());
            ASSERT_TRUE(desk.held());
            const qsizetype boxes = messages.shown().size();
            EXPECT_TRUE(withoutWaiting([&] { move(true); }));
            QApplication::processEvents();
            EXPECT_EQ(w->ChildDB.RecNo(), 2);
            underLock = rowTexts(rows);
            if (underLock.isEmpty()) {
                EXPECT_TRUE(statusLine(w).startsWith(AnotherDeskWrites())) << statusLine(w).toStdString();
            }
            EXPECT_EQ(messages.shown().size(), boxes) << messages.last().text.toStdString();
            otherDeskDone(desk);
        }
        EXPECT_TRUE(eventually([&] { return !rowTexts(rows).isEmpty(); }));
        const QStringList after = rowTexts(rows);
        EXPECT_NE(after, before);
        EXPECT_TRUE(underLock.isEmpty() || underLock == after) << underLock.join(u'/').toStdString();
        EXPECT_TRUE(statusLine(w).isEmpty()) << statusLine(w).toStdString();
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A record the window has not read yet: the cursor stays on the record it
// shows (its values are that record's), no box, the reason in the status line.
TEST_F(DeskLock, AMoveToARecordNotReadYetStaysOnTheRecordShown)
{
    TChildForm *w = open("miStlErstellen");
    ASSERT_NE(w, nullptr);
    auto *places = w->findChild<QAbstractItemView *>(QStringLiteral("tbl_Kat"));
    ASSERT_NE(places, nullptr);
    const QStringList before = rowTexts(places);
    const auto katShown = [&] { return w->ChildDB.FieldByName(QStringLiteral("KatNr")).AsInteger(); };
    ASSERT_EQ(katShown(), 1);
    {
        HeldWriteLock desk(eventFile());
        ASSERT_TRUE(desk.held());
        const qsizetype boxes = messages.shown().size();
        EXPECT_TRUE(withoutWaiting([&] { w->miNext->trigger(); }));
        EXPECT_EQ(w->ChildDB.RecNo(), 1);
        EXPECT_EQ(katShown(), 1);
        EXPECT_EQ(w->ChildDB.BookmarkAt(0), w->ChildDB.GetBookmark());
        EXPECT_EQ(rowTexts(places), before);
        EXPECT_EQ(statusLine(w), TLockWatch::TryAgainText());
        EXPECT_EQ(messages.shown().size(), boxes) << messages.last().text.toStdString();
        otherDeskDone(desk);
    }
    EXPECT_TRUE(statusLine(w).isEmpty()) << statusLine(w).toStdString();
    w->miNext->trigger();
    EXPECT_EQ(w->ChildDB.RecNo(), 2);
    EXPECT_EQ(katShown(), 2);
    EXPECT_NE(rowTexts(places), before);
}

// A window opened while another desk writes says that it waits and opens
// once the lock is gone: no freeze, no word of missing or damaged data. So
// does "Verlorene Chips", whose list lies in the archive, which the other
// desk leaves free, while the teams it checks lie in the event.
TEST_F(DeskLock, AWindowOpenedUnderTheLockOpensWhenItIsGone)
{
    addLostChip(4711, QStringLiteral("Wald"));
    for (const char *item : {"miMldClub", "miMldTeilnehmer", "miBahnBahnen", "miMldSILost"}) {
        SCOPED_TRACE(item);
        QPointer<TChildForm> w;
        {
            HeldWriteLock desk(eventFile());
            ASSERT_TRUE(desk.held());
            const qsizetype boxes = messages.shown().size();
            EXPECT_TRUE(withoutWaiting([&] { w = open(item); }));
            ASSERT_TRUE(w);
            EXPECT_TRUE(w->WaitingForTables());
            EXPECT_EQ(statusLine(w), TLockWatch::OpeningText());
            EXPECT_EQ(messages.shown().size(), boxes) << messages.last().text.toStdString();
            otherDeskDone(desk);
        }
        EXPECT_TRUE(eventually([&] { return w && !w->WaitingForTables(); }));
        ASSERT_TRUE(w);
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(w->ChildDB.Active());
        EXPECT_GT(w->Grid->model()->rowCount(), 0);
        EXPECT_TRUE(statusLine(w).isEmpty()) << statusLine(w).toStdString();
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// ---- An edit refused for another desk's write ----------------------------------------------------

// The user types into a record that another desk meanwhile deletes, gives
// another key (the same row, another record by now) or holds locked: in a
// form field of a dialog that posts (the club of a team), in a grid cell of
// a window (a category's long name, a team's start number). Every time he
// is told, what he typed stays on screen and lands in no row.
TEST_F(DeskLock, ARefusedEditLandsInNoRowAndIsSaidEachTime)
{
    InstallDbErrorPresenter();
    const std::shared_ptr<void> presenter(nullptr, [](void *) { setErrorPresenter({}); });
    ShortBusyWait shortWait(300);
    NavAppCfg->ShowStno = true;
    // Records to type into: one per kind of interference and path.
    {
        HeldWriteLock desk(eventFile());
        ASSERT_TRUE(desk.held());
        for (int n = 3; n <= 5; ++n) {
            ASSERT_TRUE(desk.exec(QStringLiteral("INSERT INTO Kat (KatNr, KatKurz, KatLang, AnzL) VALUES (%1, 'K%1', 'Kategorie %1', 1)")
                                      .arg(n).toUtf8().constData()));
            ASSERT_TRUE(desk.exec(QStringLiteral("INSERT INTO Club (ClubNr, Ort, Abk) VALUES (%1, 'Ort %1', 'O%1')")
                                      .arg(n).toUtf8().constData()));
            // teams 4-6 for the start numbers, teams 7-9 for their clubs 3-5
            for (const int team : {n + 1, n + 4})
                ASSERT_TRUE(desk.exec(QStringLiteral("INSERT INTO Teiln (IdNr, StartNr, KatNr, ClubNr, StBez) "
                                                     "VALUES (%1, %2, 1, %3, 'Staffel %1')")
                                          .arg(team).arg(100 + team).arg(team > 6 ? n : 1).toUtf8().constData()));
        }
        desk.commit();
    }
    auto *kats = open("miMldKategorien");
    ASSERT_NE(kats, nullptr);
    auto *teams = dynamic_cast<TRlyMldTeilnehmerForm *>(open("miMldTeilnehmer"));
    ASSERT_NE(teams, nullptr);

    struct Interference
    {
        const char *name;
        const char *sql; // %1 table, %2 key field, %3 key; none: the lock alone
    };
    const Interference interferences[] = {
        {"gelöscht", "DELETE FROM %1 WHERE %2 = %3"},
        {"umnummeriert", "UPDATE %1 SET %2 = %3 + 50, \"_ver\" = \"_ver\" + 1 WHERE %2 = %3"},
        {"gesperrt", nullptr},
    };
    struct Path
    {
        const char *name;
        const char *table, *keyField, *field;
        int firstKey; // the record of the first interference; the next ones follow
        // Types `text` into the record and saves it while `interfere` acts;
        // returns what the screen shows of the typed field afterwards.
        std::function<QString(int key, const QString &text, const std::function<void()> &interfere)> type;
    };
    const auto gridCell = [](TChildForm *w, const char *keyField, const char *field) {
        return [w, keyField, field](int key, const QString &text, const std::function<void()> &interfere) {
            w->activateWindow();
            EXPECT_TRUE(w->ChildDB.Locate(QLatin1String(keyField), key));
            QApplication::processEvents();
            interfere();
            w->Grid->setFocus();
            w->Grid->SelectField(QLatin1String(field));
            typeText(text);
            pressKey(Qt::Key_Return);
            QWidget *editor = w->Grid->OpenEditor();
            auto *edit = qobject_cast<QLineEdit *>(editor);
            if (auto *combo = qobject_cast<QComboBox *>(editor))
                edit = combo->lineEdit();
            const QString shown = edit ? edit->text() : QString();
            pressKey(Qt::Key_Escape);
            w->miCancelClick();
            return shown;
        };
    };
    const Path paths[] = {
        {"Vereinsformular", "Club", "ClubNr", "Ort", 3,
         [&](int key, const QString &text, const std::function<void()> &interfere) {
             teams->activateWindow();
             EXPECT_TRUE(teams->ChildDB.Locate(QStringLiteral("IdNr"), key + 4));
             QString shown;
             whenModal<QDialog>([&](QDialog &dialog) {
                 interfere();
                 auto *ort = dialog.findChild<QLineEdit *>(QStringLiteral("fld_ClubOrt"));
                 ort->selectAll();
                 QTest::keyClicks(ort, text);
                 dialog.findChild<QPushButton *>(QStringLiteral("btn_OK"))->click();
                 shown = ort->text();
                 dialog.findChild<QPushButton *>(QStringLiteral("btn_Cancel"))->click();
             });
             teams->miMldClubEdit->trigger();
             return shown;
         }},
        {"Kategorienraster", "Kat", "KatNr", "KatLang", 3, gridCell(kats, "KatNr", "KatLang")},
        {"Staffelraster", "Teiln", "IdNr", "StartNr", 4, gridCell(teams, "IdNr", "StartNr")},
    };
    int typed = 0;
    for (const Path &path : paths) {
        int key = path.firstKey;
        for (const Interference &other : interferences) {
            SCOPED_TRACE(std::string(path.name) + " " + other.name);
            const QString text = QString::number(700 + ++typed);
            const qsizetype boxes = messages.shown().size();
            std::optional<WritingDesk> desk;
            const QString shown = path.type(key, text, [&] {
                const QString sql = other.sql ? QString::fromUtf8(other.sql).arg(QLatin1String(path.table), QLatin1String(path.keyField)).arg(key)
                                              : QString();
                desk.emplace(folder.path(), eventFile(), sql);
                EXPECT_TRUE(desk->held());
                if (other.sql) {
                    desk->commit();
                    TLockWatch::Instance().Probe();
                }
            });
            QStringList words;
            for (qsizetype i = boxes; i < messages.shown().size(); ++i)
                words << messages.shown().at(i).text;
            desk.reset();
            TLockWatch::Instance().Probe();
            // told, with the layer's text for a row another desk changed
            EXPECT_FALSE(words.isEmpty());
            if (other.sql) {
                EXPECT_TRUE(words.join(u'\n').contains(QStringLiteral("Daten wurden im Netzwerk ge"))) << words.join(u'\n').toStdString();
            }
            EXPECT_EQ(shown, text);
            const QStringList stored = Rows(path.table, {QLatin1String(path.keyField), QLatin1String(path.field)});
            for (const QString &row : stored)
                EXPECT_FALSE(row.endsWith(u'|' + text)) << row.toStdString();
            ++key;
        }
    }
}

// "Prüfung" of "Verlorene Chips" while another desk holds the event's write
// lock: it waits a moment only and says that another desk writes and that
// it can be run again, not that the report could not be made. Once the
// other desk is done it runs.
TEST_F(DeskLock, TheCheckOfLostChipsUnderTheLockWaitsAMomentAndSaysSo)
{
    addLostChip(4711);
    {
        // runner 1 runs with the chip reported lost
        HeldWriteLock desk(eventFile());
        ASSERT_TRUE(desk.held());
        ASSERT_TRUE(desk.exec("UPDATE TeilnSt SET SIKartenNr = 4711, \"_ver\" = \"_ver\" + 1 WHERE IdNr = 1"));
        desk.commit();
    }
    TChildForm *w = open("miMldSILost");
    ASSERT_NE(w, nullptr);
    QAction *check = w->findChild<QAction *>(QStringLiteral("miRptCheck"));
    ASSERT_NE(check, nullptr);
    {
        WritingDesk desk(folder.path(), eventFile(), {});
        ASSERT_TRUE(desk.held());
        const qsizetype boxes = messages.shown().size();
        EXPECT_TRUE(withoutWaiting([&] { check->trigger(); }));
        QStringList words;
        for (qsizetype i = boxes; i < messages.shown().size(); ++i)
            words << messages.shown().at(i).text;
        EXPECT_EQ(words, QStringList{TLockWatch::TryAgainText()});
        otherDeskDone(desk);
    }
    if (w->IsReportMode())
        w->miReportEnde->trigger();
    check->trigger();
    ASSERT_TRUE(w->IsReportMode());
    QStringList rows;
    for (int i = 0; i < w->ChildDBReport->Rows.Count(); ++i)
        rows << w->ChildDBReport->Rows.Text(i);
    EXPECT_TRUE(rows.join(u'\n').contains(QStringLiteral("4711"))) << rows.join(u'\n').toStdString();
}

// ---- Report commands and windows under the lock --------------------------------------------------

// Every dialog that shows while it lives, closed again at once as a user
// who only looks would close it: range dialogs are confirmed, any other is
// cancelled. `rows` holds, for each range dialog, the rows of its visible
// selection lists when it showed.
class DialogWatch : public QObject
{
public:
    DialogWatch() { qApp->installEventFilter(this); }
    ~DialogWatch() override { qApp->removeEventFilter(this); }
    DialogWatch(const DialogWatch &) = delete;
    DialogWatch &operator=(const DialogWatch &) = delete;

    QStringList shown;       // class names
    QList<int> rangeRows;    // rows of the visible lists of each range dialog

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *dialog = qobject_cast<QDialog *>(watched);
        if (!dialog || event->type() != QEvent::Show || !dialog->isWindow())
            return false;
        shown << QString::fromLatin1(dialog->metaObject()->className());
        // a range dialog: its lists of records to pick
        const bool range = dialog->findChild<TBerAuswFrame *>() != nullptr;
        if (range) {
            int rows = 0;
            for (TBerAuswFrame *frame : dialog->findChildren<TBerAuswFrame *>())
                if (frame->isVisibleTo(dialog) && frame->Grid()->model())
                    rows += frame->Grid()->model()->rowCount();
            rangeRows << rows;
        }
        QPointer<QDialog> d = dialog;
        QTimer::singleShot(0, dialog, [d, range] {
            if (d && d->isVisible())
                range ? d->accept() : d->reject();
        });
        return false;
    }
};

class DeskLockReports : public DeskLock
{
protected:
    struct Command
    {
        const char *item;    // the menu item of the window
        QStringList actions; // its report commands that ask a range first
        bool labels = false; // the last one prints labels (no report mode)
    };

    // The window the menu item opens (or shows again).
    TChildFormAllg *window(const char *item) { return open<TChildFormAllg>(item); }

    // Each report command of `c`: under another desk's lock (a process of
    // its own) it comes back without waiting the busy wait, shows no dialog
    // and no box, stays in work mode and says in the status line that
    // another desk writes and that it can be run again. Once the other desk
    // is done, it shows its range dialog with rows and then its report.
    void check(const Command &c)
    {
        SCOPED_TRACE(c.item);
        QPointer<TChildFormAllg> w = window(c.item);
        ASSERT_TRUE(w);
        QList<QAction *> actions;
        for (const QString &name : c.actions) {
            QAction *a = w->findChild<QAction *>(name);
            EXPECT_NE(a, nullptr) << name.toStdString();
            if (a)
                actions << a;
        }
        {
            WritingDesk desk(folder.path(), eventFile(), {});
            ASSERT_TRUE(desk.held());
            for (QAction *a : std::as_const(actions)) {
                SCOPED_TRACE(("held: " + a->objectName()).toStdString());
                const qsizetype boxes = messages.shown().size();
                DialogWatch dialogs;
                EXPECT_TRUE(withoutWaiting([&] { a->trigger(); }));
                QApplication::processEvents();
                ASSERT_TRUE(w);
                EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join(u' ').toStdString();
                EXPECT_EQ(messages.shown().size(), boxes) << messages.last().text.toStdString();
                EXPECT_FALSE(w->IsReportMode());
                EXPECT_EQ(statusLine(w), TLockWatch::TryAgainText());
            }
            otherDeskDone(desk);
        }
        EXPECT_TRUE(statusLine(w).isEmpty()) << statusLine(w).toStdString();
        for (QAction *a : std::as_const(actions)) {
            SCOPED_TRACE(("released: " + a->objectName()).toStdString());
            const bool labels = c.labels && a == actions.last();
            DialogWatch dialogs;
            a->trigger();
            QApplication::processEvents();
            ASSERT_TRUE(w);
            ASSERT_FALSE(dialogs.rangeRows.isEmpty()) << dialogs.shown.join(u' ').toStdString();
            EXPECT_GT(dialogs.rangeRows.first(), 0);
            EXPECT_EQ(w->IsReportMode(), !labels);
            if (w->IsReportMode())
                w->miReportEnde->trigger();
        }
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_F(DeskLockReports, ReportCommandsOfTheEntriesAskNothingAndWaitForNothingUnderTheLock)
{
    // the address of club 1
    AddRow("Adress", {{"Name", QStringLiteral("Meier")}, {"Ort", QStringLiteral("Zürich")}});
    {
        HeldWriteLock desk(eventFile());
        ASSERT_TRUE(desk.held());
        ASSERT_TRUE(desk.exec("UPDATE Club SET AdressIdNr = (SELECT MIN(IdNr) FROM Adress), \"_ver\" = \"_ver\" + 1 WHERE ClubNr = 1"));
        desk.commit();
    }
    addLostChip(4711);
    for (const Command &c : {Command{"miMldTeilnehmer", {QStringLiteral("miReport"), QStringLiteral("miMldTeilnehmerzahlen"),
                                                          QStringLiteral("miRptRented"), QStringLiteral("miRptAdressen")}},
                             Command{"miMldKategorien", {QStringLiteral("miReport")}},
                             Command{"miMldClub", {QStringLiteral("miReport")}},
                             Command{"miMldStartgeld", {QStringLiteral("miReport"), QStringLiteral("miAbrechnung"),
                                                        QStringLiteral("miQuittung")}, true},
                             Command{"miMldSILost", {QStringLiteral("miReport")}}})
        check(c);
}

TEST_F(DeskLockReports, ReportCommandsOfTheCoursesAskNothingAndWaitForNothingUnderTheLock)
{
    for (int code = 31; code <= 33; ++code)
        AddRow("PosBes", {{"CodeNr", code}, {"PBes", QStringLiteral("Posten %1").arg(code)}, {"PTyp", 0}});
    for (const Command &c :
         {Command{"miBahnBahnen", {QStringLiteral("miReport"), QStringLiteral("miReportIOFSym")}},
          Command{"miBahnKatzuBahn", {QStringLiteral("miReport"), QStringLiteral("miBahnTeilnehmerzahlen")}},
          Command{"miBahnPostennetz", {QStringLiteral("miReport"), QStringLiteral("miRptBahnen"), QStringLiteral("miReportIOFSym")}},
          Command{"miBahnverteilung", {QStringLiteral("miReport"), QStringLiteral("miBahnKombi"), QStringLiteral("miReportIOFSym")}}})
        check(c);
}

TEST_F(DeskLockReports, ReportCommandsOfStartListsAndResultsAskNothingAndWaitForNothingUnderTheLock)
{
    // a station read out with a punch of a runner
    AddRow("SIStation", {{"BoardNumber", 501}, {"CodeNr", 31}, {"ModeId", 2}});
    AddRow("SIPunch", {{"IdNr", 1}, {"BoardNumber", 501}, {"SIP", 31}, {"SITag", 0}, {"SIZeit", 37000},
                       {"WKZeit", 1000}, {"ModeId", 2}, {"SIKartenNr", 4711}});
    for (const Command &c :
         {Command{"miStlListen", {QStringLiteral("miReport")}}, Command{"miStlOrganisation", {QStringLiteral("miReport")}},
          Command{"miStlNotstart", {QStringLiteral("miReport")}}, Command{"miRestartListen", {QStringLiteral("miReport")}},
          Command{"miZielErg", {QStringLiteral("miReport"), QStringLiteral("miErgListen"), QStringLiteral("miSiegerliste"),
                                QStringLiteral("miERgSIListen")}},
          Command{"miZielReports", {QStringLiteral("miReport"), QStringLiteral("miZielPruefen")}},
          Command{"miZielSIStationenAuswerten", {QStringLiteral("miReport"), QStringLiteral("miRptSIStationen")}}})
        check(c);
}

// "Aktualisieren" of an open report under another desk's lock: a moment's
// wait, the status line says so, no box, and the report keeps the rows it
// shows; once the other desk is done it builds them again.
TEST_F(DeskLockReports, RefreshingAnOpenReportUnderTheLockWaitsAMomentAndKeepsItsRows)
{
    addLostChip(4711);
    {
        HeldWriteLock desk(eventFile());
        ASSERT_TRUE(desk.held());
        ASSERT_TRUE(desk.exec("UPDATE TeilnSt SET SIKartenNr = 4711, \"_ver\" = \"_ver\" + 1 WHERE IdNr = 1"));
        desk.commit();
    }
    struct Case
    {
        const char *item, *command;
        QString listed; // a text the report shows
    };
    for (const Case &c : {Case{"miMldTeilnehmer", "miReport", QStringLiteral("Staffel 2")},
                          Case{"miMldSILost", "miRptCheck", QStringLiteral("4711")}}) {
        SCOPED_TRACE(c.item);
        QPointer<TChildFormAllg> w = window(c.item);
        ASSERT_TRUE(w);
        {
            DialogWatch dialogs;
            w->findChild<QAction *>(QLatin1String(c.command))->trigger();
            QApplication::processEvents();
        }
        ASSERT_TRUE(w->IsReportMode());
        const auto reportText = [&] {
            QStringList rows;
            for (int i = 0; i < w->ChildDBReport->Rows.Count(); ++i)
                rows << w->ChildDBReport->Rows.Text(i);
            return rows.join(u'\n');
        };
        const QString before = reportText();
        ASSERT_TRUE(before.contains(c.listed)) << before.toStdString();
        {
            WritingDesk desk(folder.path(), eventFile(), {});
            ASSERT_TRUE(desk.held());
            const qsizetype boxes = messages.shown().size();
            EXPECT_TRUE(withoutWaiting([&] { w->miReportRefresh->trigger(); }));
            QApplication::processEvents();
            EXPECT_EQ(messages.shown().size(), boxes) << messages.last().text.toStdString();
            EXPECT_EQ(statusLine(w), TLockWatch::TryAgainText());
            EXPECT_TRUE(w->IsReportMode());
            EXPECT_EQ(reportText(), before);
            otherDeskDone(desk);
        }
        w->miReportRefresh->trigger();
        EXPECT_EQ(reportText(), before);
        EXPECT_TRUE(statusLine(w).isEmpty()) << statusLine(w).toStdString();
        w->miReportEnde->trigger();
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A window opened while another desk writes is greyed until the lock is gone;
// meanwhile it shows its word whole (the status line wraps rather than cut
// it in a narrow window), its tool buttons whole, and its grids no field
// names as column titles.
TEST_F(DeskLockReports, AWindowGreyedUnderTheLockShowsItsWordsWhole)
{
    int wrapped = 0;
    DialogWatch dialogs; // ("Chips auswerten" shows its timing settings once it opens: closed)
    for (const char *item : {"miMldClub", "miMldKategorien", "miMldTeilnehmer", "miBahnBahnen", "miZielErg",
                             "miZielSIKartenAuswerten", "miZielReports"}) {
        SCOPED_TRACE(item);
        QPointer<TChildFormAllg> w;
        {
            WritingDesk desk(folder.path(), eventFile(), {});
            ASSERT_TRUE(desk.held());
            EXPECT_TRUE(withoutWaiting([&] { w = window(item); }));
            ASSERT_TRUE(w);
            auto *child = qobject_cast<TChildForm *>(w.data());
            ASSERT_TRUE(child && child->WaitingForTables());
            QApplication::processEvents();
            for (QToolButton *b : w->ControlBar1->findChildren<QToolButton *>()) {
                if (!b->isVisibleTo(w))
                    continue;
                EXPECT_GE(b->width(), b->sizeHint().width())
                    << b->objectName().toStdString() << " " << b->text().toStdString();
            }
            for (TPmDBGrid *grid : w->findChildren<TPmDBGrid *>()) {
                const QList<TPmDBColumn> &columns = grid->Model()->Columns();
                for (int col = 0; col < columns.size(); ++col) {
                    const QString title = grid->model()->headerData(col, Qt::Horizontal).toString();
                    EXPECT_TRUE(title.isEmpty() || title == columns.at(col).Title)
                        << grid->objectName().toStdString() << ": " << title.toStdString();
                }
            }
            // As narrow as the window goes (a small screen): the word wraps
            // where one line would cut it.
            w->resize(400, w->height());
            QApplication::processEvents();
            QStatusBar *bar = w->statusBar();
            const QString word = bar->currentMessage();
            EXPECT_EQ(word, TLockWatch::OpeningText());
            const QFontMetrics metrics(bar->font());
            const int width = bar->width() - 2 * 3;
            if (metrics.horizontalAdvance(word) > width) {
                ++wrapped;
                EXPECT_GE(bar->height(), metrics.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, word).height())
                    << bar->height();
            }
            otherDeskDone(desk);
        }
        EXPECT_TRUE(eventually([&] { return w && !qobject_cast<TChildForm *>(w.data())->WaitingForTables(); }));
        ASSERT_TRUE(w);
        EXPECT_TRUE(w->statusBar()->currentMessage().isEmpty());
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_GT(wrapped, 0); // the word was too long for a line somewhere
}

// ---- Another desk has the event open ------------------------------------------------------------

// Another desk as a process of its own that merely has the event open: the
// tables named are open as its windows have them, nothing is written, until
// it is done.
class DeskWithEventOpen
{
public:
    DeskWithEventOpen(const QString &programFolder, const QStringList &tables)
    {
        m_process.start(QStringLiteral(RDESK_EVENT_PEER),
                        QStringList{QStringLiteral("open"), programFolder, QStringLiteral("1")} + tables);
        EXPECT_TRUE(m_process.waitForStarted(kPeerHangMs));
        EXPECT_TRUE(WaitForPeerLine(m_process) && m_process.readLine().trimmed() == "ready")
            << m_process.readAllStandardError().toStdString();
    }
    ~DeskWithEventOpen() { done(); }
    void done()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.write("quit\n");
        m_process.closeWriteChannel();
        EXPECT_TRUE(WaitForPeerEnd(m_process));
        EXPECT_EQ(m_process.exitCode(), 0) << m_process.readAllStandardError().toStdString();
    }

private:
    QProcess m_process;
};

// A command that needs the event for itself while another desk merely has
// it open says so in one box: exclusive access is needed, the other
// programs are to end. No box naming a table's file, no word of missing or
// damaged data or of a report not made, nothing written. Once the other
// desk is done the command runs.
TEST_F(DeskLock, ACommandThatNeedsTheEventAloneSaysOnceThatAnotherDeskHasItOpen)
{
    // A course file of one course, in the format the program writes.
    TInterfaceOptions csv;
    csv.Format = ifCSV;
    csv.Separator = QLatin1Char(';');
    const QString courseFile = folder.file(QStringLiteral("bahnen.csv"));
    ASSERT_TRUE(writeTextLines(courseFile, CourseFileFormatLines(csv).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)
                                               + QStringList{QStringLiteral("7;\"Neu\";-1;100;1;1;"),
                                                             QStringLiteral("7;1;A;\"2.5\";40;"), QStringLiteral("//***")}));
    const auto courseCount = [] { return Rows("Bahnen", {QStringLiteral("BahnNr")}).size(); };
    // A list of one lost card, in the format of the settings.
    const TInterfaceOptions lostFormat = InterfaceOptions(*UrAppCfg, ifCSV);
    const QString lostFile = folder.file(QStringLiteral("verloren.csv"));
    ASSERT_TRUE(writeTextLines(lostFile, {NavWKDaten->WriteSILostHeader(lostFormat),
                                          QStringList{ShortDateText(46000), QStringLiteral("4712"), QStringLiteral("Wald")}
                                              .join(lostFormat.Separator)}));
    const auto lostCards = [] {
        db::Table lost;
        UrWKDaten->AttachArchiveTable(lost);
        lost.SetTableName(QStringLiteral("SILost"));
        lost.Open();
        return lost.RecordCount();
    };

    struct Case
    {
        const char *command;
        const char *item;         // the menu item of its window
        QStringList othersTables; // what the other desk has open
        // The command in its window, opened; true when it did its work.
        std::function<bool(TChildForm &)> run;
    };
    const Case cases[] = {
        {"Startliste > Erstellen", "miStlErstellen", {QStringLiteral("Teiln")}, [](TChildForm &) { return true; }},
        {"Restart > Berechnen", "miRestartOrganisation", {QStringLiteral("Teiln")},
         [](TChildForm &w) {
             w.findChild<QAction *>(QStringLiteral("miRestartBerechnen"))->trigger();
             return w.IsReportMode();
         }},
        {"Bahnen > Import", "miBahnImport", {QStringLiteral("Bahnen")},
         [&](TChildForm &w) {
             const qsizetype before = courseCount();
             w.findChild<QRadioButton *>(QStringLiteral("rb_CSV"))->click();
             w.findChild<QComboBox *>(QStringLiteral("fld_CSVDelimiter"))->setCurrentIndex(1); // ";"
             w.findChild<QRadioButton *>(QStringLiteral("rb_BahnAddUpdate"))->click();
             w.findChild<QLineEdit *>(QStringLiteral("fld_ImportFilename"))->setText(courseFile);
             messages.answer(mrYes, Translate(QStringLiteral("Die Bahnen werden ueberschrieben.")));
             w.findChild<QAction *>(QStringLiteral("miImportStart"))->trigger();
             EXPECT_EQ(messages.pendingAnswers(), 0);
             return courseCount() == before + 1;
         }},
        {"Verlorene Chips > Import", "miMldSILost", {QStringLiteral("SILost")},
         [&](TChildForm &w) {
             const int before = lostCards();
             whenModal<TChildForm>([&](TChildForm &import) {
                 import.findChild<QRadioButton *>(QStringLiteral("rb_CSV"))->click();
                 import.findChild<QLineEdit *>(QStringLiteral("fld_ImportFilename"))->setText(lostFile);
                 import.findChild<QAction *>(QStringLiteral("miImportStart"))->trigger();
                 import.close();
                 import.close();
             });
             w.findChild<QAction *>(QStringLiteral("miImport"))->trigger();
             return lostCards() == before + 1;
         }},
    };
    // Opens the window of the case and runs its command; true when it did its work.
    const auto run = [this](const Case &c) {
        QPointer<TChildForm> w = open(c.item);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const bool done = w && c.run(*w);
        for (int i = 0; i < 2 && w; ++i) // a window in report mode goes back to work mode first
            w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return done;
    };
    const QString exclusive = Translate(QStringLiteral("Fuer diese Aufgabe wird exclusiver Zugriff auf die Daten benoetigt.\\\\n"
                                                       "Beenden Sie alle anderen Programme, die auf diesen Wettkampf zugreifen."))
                                  .replace(QStringLiteral("\\\\n"), QStringLiteral("\n"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        {
            DeskWithEventOpen other(folder.path(), c.othersTables);
            const qsizetype boxes = messages.shown().size();
            EXPECT_FALSE(run(c));
            QStringList shown;
            for (qsizetype i = boxes; i < messages.shown().size(); ++i)
                if (!messages.shown().at(i).buttons.testFlag(MsgButton::Yes)) // not the import's question
                    shown << messages.shown().at(i).text;
            EXPECT_EQ(shown, QStringList{exclusive});
        }
        EXPECT_TRUE(run(c));
    }
    EXPECT_EQ(courseCount(), 3);
}

// ---- The team window without a lock -----------------------------------------------------------

class TeamEntry : public DeskLock
{
protected:
    TRlyMldTeilnehmerForm &teams()
    {
        auto *w = dynamic_cast<TRlyMldTeilnehmerForm *>(open("miMldTeilnehmer"));
        EXPECT_NE(w, nullptr);
        return *w;
    }
    // A new team typed into the team grid and saved with Enter; the cursor
    // is in its runners then.
    void typeTeam(TRlyMldTeilnehmerForm &w, const QString &kat, const QString &club)
    {
        w.ChildDBGrid->setFocus();
        pressKey(Qt::Key_Insert);
        ASSERT_EQ(w.ChildDB.State(), db::dsInsert);
        for (const auto &[field, text] : {std::pair{"KatNr", kat}, std::pair{"ClubNr", club}}) {
            w.ChildDBGrid->setFocus();
            w.ChildDBGrid->SelectField(QLatin1String(field));
            typeText(text);
            pressKey(Qt::Key_Tab);
        }
        pressKey(Qt::Key_Return);
        ASSERT_TRUE(eventually([&] { return w.ChildDB.State() == db::dsBrowse && w.TeilnStDBGrid->hasFocus(); }));
    }
    static int teamCount() { return int(Rows("Teiln", {QStringLiteral("IdNr")}).size()); }
};

TEST_F(TeamEntry, TheEmptyTeamProposedAfterTheLastRunnerIsNotSaved)
{
    TRlyMldTeilnehmerForm &w = teams();
    if (!w.miMldQuickEnter->isChecked())
        w.miMldQuickEnter->trigger();
    ASSERT_TRUE(NavAppCfg->QuickEnterMode);
    typeTeam(w, QStringLiteral("D21"), QStringLiteral("Bern"));
    for (const char *name : {"Keller", "Lanz"}) {
        typeText(QLatin1String(name));
        pressKey(Qt::Key_Return);
        EXPECT_TRUE(eventually([&] { return w.TeilnStDB.State() == db::dsBrowse; })) << name;
    }
    // After the last runner the next team is proposed ...
    ASSERT_TRUE(eventually([&] { return w.ChildDB.State() == db::dsInsert; }));
    EXPECT_EQ(teamCount(), 4);
    // ... and saving it as it came saves no team: the entry ends.
    w.tbPost->click();
    QApplication::processEvents();
    EXPECT_EQ(w.ChildDB.State(), db::dsBrowse);
    EXPECT_EQ(teamCount(), 4);
    EXPECT_EQ(Rows("TeilnSt", {QStringLiteral("Name")}).count(QStringLiteral("N.N.")), 0);
    // A team typed in is saved as before.
    typeTeam(w, QStringLiteral("H21"), QStringLiteral("Bern"));
    EXPECT_EQ(teamCount(), 5);
}

// Two desks enter teams at once: the number this desk proposed is taken by
// the other desk before the team is saved. The team gets the next free
// number, and the desk is told which one.
TEST_F(TeamEntry, ADeskThatLosesItsProposedStartNumberIsToldWhichItGot)
{
    NavAppCfg->ShowStno = true;
    TRlyMldTeilnehmerForm &w = teams();
    w.ChildDBGrid->setFocus();
    pressKey(Qt::Key_Insert);
    ASSERT_EQ(w.ChildDB.State(), db::dsInsert);
    ASSERT_EQ(w.ChildDB.FieldByName(QStringLiteral("StartNr")).AsInteger(), 104);
    {
        HeldWriteLock desk(eventFile());
        ASSERT_TRUE(desk.held());
        ASSERT_TRUE(desk.exec("INSERT INTO Teiln (IdNr, StartNr, KatNr, ClubNr, StBez) VALUES (50, 104, 1, 2, 'B')"));
        desk.commit();
    }
    const qsizetype boxes = messages.shown().size();
    for (const auto &[field, text] : {std::pair{"KatNr", QStringLiteral("H21")}, std::pair{"ClubNr", QStringLiteral("Bern")}}) {
        w.ChildDBGrid->setFocus();
        w.ChildDBGrid->SelectField(QLatin1String(field));
        typeText(text);
        pressKey(Qt::Key_Tab);
    }
    pressKey(Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return w.ChildDB.State() == db::dsBrowse; }));
    QStringList numbers;
    for (const QString &row : Rows("Teiln", {QStringLiteral("StartNr"), QStringLiteral("StBez")}))
        numbers << row;
    EXPECT_TRUE(numbers.contains(QStringLiteral("104|B"))) << numbers.join(u' ').toStdString();
    EXPECT_EQ(numbers.count(QStringLiteral("105|")), 1) << numbers.join(u' ').toStdString();
    ASSERT_EQ(messages.shown().size(), boxes + 1);
    EXPECT_TRUE(messages.last().text.startsWith(QStringLiteral("Die vorgeschlagene Startnummer 104 wurde inzwischen")))
        << messages.last().text.toStdString();
    EXPECT_TRUE(messages.last().text.endsWith(QStringLiteral("Die Staffel wurde mit der Startnummer 105 gespeichert.")))
        << messages.last().text.toStdString();
}

// A chip reported lost, typed into "Verlorene Chips" (a list kept with the
// archive) and saved with Return while the archive's check, which the
// opening left running, has still to give its verdict, and the check finds
// the archive damaged: the chip is not stored, and the organiser is told
// so: the save says that the file is damaged, and the question that follows
// says first that what was to be written was not stored.
TEST_F(DeskLock, ALostChipSavedWhileTheArchivesCheckFindsDamageIsNamedAsNotStored)
{
    FinishArchiveCheck(); // the check the main window's opening began
    objects.wkDaten->CloseEvent();
    // the archive written since its last check, then damaged so that its size
    // and change counter stay (a letter of the runner's given name flipped,
    // which its index on the names then disagrees with)
    {
        db::Table runners;
        UrWKDaten->AttachArchiveTable(runners);
        runners.SetTableName(QStringLiteral("ArTeiln"));
        runners.Open();
        runners.Append();
        SetFieldValue(runners, "IdNr", 1);
        SetFieldValue(runners, "Name", QStringLiteral("Aebi"));
        SetFieldValue(runners, "Vorname", QStringLiteral("Jörg"));
        runners.Post();
    }
    {
        QFile file(UrWKDaten->ArchiveFolder + QStringLiteral("/rdesk.db"));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QString given = QStringLiteral("Jörg"); // the file holds texts in UTF-16
        const qsizetype at = file.readAll().indexOf(QByteArray(reinterpret_cast<const char *>(given.utf16()), 8));
        ASSERT_GT(at, 100);
        ASSERT_TRUE(file.seek(at));
        ASSERT_EQ(file.write("X"), 1);
    }
    db::CopyCheck::Hold(true);
    ASSERT_EQ(objects.wkDaten->OpenEvent(1), 0);
    ASSERT_TRUE(eventually([] { return db::CopyCheck::Held() == 1; }));
    auto *w = open<TNavSILostForm>("miMldSILost");
    ASSERT_NE(w, nullptr);
    auto *grid = dynamic_cast<TPmDBGrid *>(w->GridWidget());
    ASSERT_NE(grid, nullptr);
    grid->setFocus();
    pressKey(Qt::Key_Insert);
    ASSERT_TRUE(eventually([&] { return w->ChildDB.State() == db::dsInsert; }));
    TypeRow(grid, {{"SIKartenNr", QStringLiteral("4712")}, {"Text", QStringLiteral("verloren")}});
    ASSERT_EQ(CurrentArchiveCheck(), ArchiveCheckState::Running);
    // the check goes on to its verdict, which the save meets
    db::CopyCheck::Hold(false);
    const qsizetype boxes = messages.shown().size();
    messages.answer(mrOk, QStringLiteral("bitte reparieren"));
    messages.answer(mrCancel, QStringLiteral("wurde nicht gespeichert"));
    pressKey(Qt::Key_Return);
    EXPECT_TRUE(eventually([&] { return messages.pendingAnswers() == 0; }));
    QStringList words;
    for (qsizetype i = boxes; i < messages.shown().size(); ++i)
        words << messages.shown().at(i).text;
    ASSERT_EQ(words.size(), 2) << words.join(u'\n').toStdString();
    EXPECT_TRUE(words.last().startsWith(
        QStringLiteral("Was eben in das Archiv geschrieben werden sollte, wurde nicht gespeichert.")))
        << words.last().toStdString();
    EXPECT_TRUE(words.last().contains(QStringLiteral("Die Daten des Archivs sind unvollständig oder beschädigt.")))
        << words.last().toStdString();
    db::Table lost;
    UrWKDaten->AttachArchiveTable(lost);
    lost.SetTableName(QStringLiteral("SILost"));
    lost.Open();
    EXPECT_FALSE(lost.Locate(QStringLiteral("SIKartenNr"), 4712)) << "not stored";
    if (w->ChildDB.State() != db::dsBrowse)
        w->ChildDB.Cancel();
}

TEST_F(TeamEntry, ATeamTypedInGivesItsRunnersTheVariantOfACourseOfOneVariant)
{
    TRlyMldTeilnehmerForm &w = teams();
    typeTeam(w, QStringLiteral("D21"), QStringLiteral("Bern"));
    const int team = w.ChildDB.FieldByName(QStringLiteral("IdNr")).AsInteger();
    // leg 1 runs course 2 (two parts), leg 2 course 1 (one part)
    QStringList vars;
    for (const QString &row : Rows("TeilnSt", {QStringLiteral("StIdNr"), QStringLiteral("LNr"), QStringLiteral("Var")}))
        if (row.startsWith(QString::number(team) + u'|'))
            vars << row;
    EXPECT_EQ(vars, (QStringList{QStringLiteral("%1|1|AA").arg(team), QStringLiteral("%1|2|A").arg(team)}));
}

} // namespace
} // namespace rdesk::test
