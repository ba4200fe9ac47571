// The program as an organiser runs it: the real main window with every
// area's registration (as the program block does it) over an event of a few
// teams. Each child window opens from its menu item; the commands its own
// rules enable are enabled in its menus and tool bars while the main window
// changes its menus and other windows open and are switched to; its report
// opens; it closes with the desktop's close button and opens again from its
// menu item; its "Schliessen" closes it. German screenshots of each window.
//
// The windows are found through the menu items the areas bind: a window
// of a new area joins the test with its registration.

#include "SampleProgram.h"
#include "WindowCatalog.h"

#include "support/GermanProgram.h"
#include "support/QtTestHelpers.h"
#include "support/ScriptedMessageService.h"
#include "support/TestFolder.h"

#include "app/AreaRegistration.h"
#include "data/LongLivedObjects.h"
#include "data/RlyWKDaten.h"
#include "data/ShippedLayouts.h"
#include "data/WKCfg.h"
#include "data/AppCfgAllg.h"
#include "frame/HList.h"
#include "frame/Pictures.h"
#include "frame/RlyMain.h"
#include "frame/childfrmAllg.h"
#include "platform/Paths.h"
#include "platform/db/Db.h"
#include "platform/db/Table.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QHash>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <memory>

namespace rdesk::test {
namespace {

// Child windows that no menu item opens: another window opens them.
const QSet<QString> kOpenedByOtherWindows = {
    QStringLiteral("TNavArchivSuchenForm"),              // the team window (F4)
    QStringLiteral("TNavSILostImportForm"),              // the lost-card window
    QStringLiteral("TNavZielEmitSetMTRForm"),            // the Emit timing settings
    QStringLiteral("TNavZielEmitStationenAuslesenForm"), // the station evaluation
    QStringLiteral("TNavZielSIStationenAuslesenForm"),   // the station evaluation
    QStringLiteral("TPmEMailSendForm"),                  // a report's e-mail command
    QStringLiteral("TNavZielSIPostenAuswertenForm"),     // its relay form opens from the menu
};

// Child windows without a report of their own.
const QSet<QString> kWithoutReport = {
    QStringLiteral("TRlyWKImportForm"),
};

QString ClassName(const QObject *object)
{
    QString name = QString::fromLatin1(object->metaObject()->className());
    return name.mid(name.lastIndexOf(u':') + 1);
}

// The catalogue's child windows (as the other catalogue tests find them).
QSet<QString> CatalogueChildWindows()
{
    QSet<QString> names;
    WindowEnv env;
    env.messages.allowUnexpected(true);
    for (const WindowEntry &entry : Windows()) {
        QWidget *window = entry.make(env);
        if (qobject_cast<TChildFormAllg *>(window))
            names.insert(ClassName(window));
        if (window != &env.Main())
            window->close();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return names;
}

// The program's objects over a program folder of its own (the shipped
// language table and factory layouts, German), event 1 with two
// categories, two clubs and three teams of four runners, the real main
// window with the areas' registration.
class RealProgram
{
public:
    RealProgram()
    {
        messages.allowUnexpected(true);
        PrepareGermanProgram(folder, objects);
        CreateStadtstaffel(objects);

        main = std::make_unique<TRlyMainForm>([this](IAreaCommands &areas) {
            // Which items the frame wires itself: the rest are the areas'.
            frameCommands = FrameCommandsOf(areas);
            RegisterAreas(areas);
        });
        SetMainWindow(main.get());
        main->resize(1100, 700);
        FillEvent();
    }
    ~RealProgram() { CloseGermanProgram(main, objects); }

    void FillEvent()
    {
        TRlyWKDaten &daten = *objects.wkDaten;
        db::Table kat, club, teiln, teilnSt;
        OpenEventTables(daten, {{&kat, "Kat"}, {&club, "Club"}, {&teiln, "Teiln"}, {&teilnSt, "TeilnSt"}});
        const auto set = SetFieldValue;
        db::Transaction transaction(*teiln.GetDatabase());
        const char *kats[][2] = {{"H21", "Herren Elite"}, {"D21", "Damen Elite"}};
        for (int k = 1; k <= 2; ++k) {
            kat.Append();
            daten.SetKatDefaults(kat);
            set(kat, "KatNr", k);
            set(kat, "KatKurz", QString::fromLatin1(kats[k - 1][0]));
            set(kat, "KatLang", QString::fromLatin1(kats[k - 1][1]));
            set(kat, "AnzL", 4);
            kat.Post();
        }
        const char *clubs[][2] = {{"Zürich", "OLZ"}, {"Bern", "OLB"}};
        for (int c = 1; c <= 2; ++c) {
            club.Append();
            daten.SetClubDefaults(club);
            set(club, "ClubNr", c);
            set(club, "Ort", QString::fromUtf8(clubs[c - 1][0]));
            set(club, "Abk", QString::fromLatin1(clubs[c - 1][1]));
            club.Post();
        }
        const char *names[] = {"Brenck", "Halvar", "Imhof", "Jost", "Keller", "Lanz",
                               "Moser", "Nef",    "Oswald", "Pfister", "Roth", "Suter"};
        int runner = 0;
        for (int team = 1; team <= 3; ++team) {
            teiln.Append();
            daten.SetTeilnDefaults(teiln);
            set(teiln, "IdNr", team);
            set(teiln, "StartNr", 100 + team);
            set(teiln, "KatNr", 1 + (team - 1) % 2);
            set(teiln, "ClubNr", 1 + (team - 1) % 2);
            set(teiln, "StBez", QStringLiteral("Staffel %1").arg(team));
            teiln.Post();
            for (int leg = 1; leg <= 4; ++leg) {
                teilnSt.Append();
                daten.SetTeilnStDefaults(teilnSt);
                set(teilnSt, "IdNr", ++runner);
                set(teilnSt, "StIdNr", team);
                set(teilnSt, "LNr", leg);
                set(teilnSt, "Name", QString::fromLatin1(names[runner - 1]));
                set(teilnSt, "Vorname", QStringLiteral("Anna"));
                set(teilnSt, "SIKartenNr", 200000 + runner);
                teilnSt.Post();
            }
        }
        transaction.commit();
    }

    QList<QAction *> WindowItems() const { return ChildWindowItems(*main, frameCommands); }

    TestFolder folder;
    ScriptedMessageService messages;
    TLongLivedObjects objects;
    QSet<QString> frameCommands;
    std::unique_ptr<TRlyMainForm> main;
};

// Dialogs a command or a report shows before its window (range of a
// report, a choice) are confirmed as the user would: a range dialog gets
// every record picked ("Alles markieren"), then OK. A dialog that refuses
// OK is cancelled after a few tries (and named in `refused`).
class ModalConfirmer
{
public:
    ModalConfirmer()
    {
        m_timer.setInterval(50);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog || qobject_cast<QMessageBox *>(dialog))
                return;
            int &tries = m_tries[dialog];
            if (tries == 0) {
                seen << ClassName(dialog);
                if (auto *all = dialog->findChild<QPushButton *>(QStringLiteral("btn_Alles")))
                    all->click();
            }
            if (++tries > 3) {
                refused << ClassName(dialog);
                dialog->reject();
            } else {
                dialog->accept();
            }
        });
        m_timer.start();
    }
    QStringList seen;
    QStringList refused;

private:
    QTimer m_timer;
    QHash<QDialog *, int> m_tries;
};

// The window's commands (menu items) and whether each is enabled.
std::map<QString, bool> Commands(QWidget *window)
{
    std::map<QString, bool> states;
    for (QAction *a : window->findChildren<QAction *>()) {
        const QString name = a->objectName();
        if (name.startsWith(QLatin1String("mi")))
            states[name] = a->isEnabled();
    }
    return states;
}

// What the window's own rules say: every command as created (enabled), then
// its UpdateActions; the window's states are put back afterwards.
std::map<QString, bool> OwnRule(TChildFormAllg *window)
{
    QList<QPair<QPointer<QAction>, bool>> saved;
    for (QAction *a : window->findChildren<QAction *>()) {
        saved.append({a, a->isEnabled()});
        if (a->objectName().startsWith(QLatin1String("mi")))
            a->setEnabled(true);
    }
    window->UpdateActions();
    std::map<QString, bool> rule = Commands(window);
    for (const auto &[a, on] : saved)
        if (a)
            a->setEnabled(on);
    return rule;
}

// Every command the window's rules enable is enabled, and every tool button
// of a command shows the command's state.
void ExpectOwnCommands(TChildFormAllg *window, const QString &when)
{
    SCOPED_TRACE((ClassName(window) + u' ' + when).toStdString());
    const std::map<QString, bool> now = Commands(window);
    QStringList off;
    for (const auto &[name, enabled] : OwnRule(window))
        if (enabled && !now.at(name))
            off << name;
    EXPECT_TRUE(off.isEmpty()) << "disabled though the window enables them: " << off.join(u' ').toStdString();
    QStringList buttons;
    for (QToolButton *b : window->findChildren<QToolButton *>()) {
        const QString name = b->objectName();
        if (!name.startsWith(QLatin1String("tb")))
            continue;
        QAction *action = b->defaultAction();
        if (!action)
            action = window->findChild<QAction *>(QStringLiteral("mi") + name.mid(2));
        if (action && action->isVisible() && b->isEnabled() != action->isEnabled())
            buttons << name;
    }
    EXPECT_TRUE(buttons.isEmpty()) << "tool buttons not as their commands: " << buttons.join(u' ').toStdString();
}

// The desktop's close button: a close event for the window's platform window.
void CloseByTitleBar(QWidget *window)
{
    QWindow *handle = window->windowHandle();
    ASSERT_NE(handle, nullptr);
    QCloseEvent event;
    QCoreApplication::sendEvent(handle, &event);
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Runs the menu item and returns the child window it opened (or brought to
// the front); nullptr when none.
TChildFormAllg *OpenFrom(QAction *item, const QString &expectedClass = {})
{
    if (TChildFormAllg *opened = NewChildWindowOf(item))
        return opened;
    if (!expectedClass.isEmpty())
        for (const QPointer<TChildFormAllg> &w : VisibleChildWindows())
            if (ClassName(w) == expectedClass)
                return w;
    return nullptr;
}

bool InWindowList(TRlyMainForm &main, QWidget *window)
{
    return main.WindowList().IndexOf(window) >= 0;
}

void Screenshot(QWidget *window, const QString &name)
{
    const QString dir = QStringLiteral(RDESK_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(window->grab().save(dir + QStringLiteral("/real_") + name + QStringLiteral(".png")));
}

} // namespace

TEST(RealMainWindow, EveryChildWindowOpensFromItsMenuKeepsItsCommandsReportsAndClosesAndOpensAgain)
{
    const QSet<QString> catalogue = CatalogueChildWindows();
    ASSERT_FALSE(catalogue.isEmpty());

    RealProgram program;
    TRlyMainForm &main = *program.main;
    ASSERT_EQ(UrWKCfg->WKNr, 1);
    ModalConfirmer confirmer;
    const QList<QAction *> items = program.WindowItems();
    ASSERT_GE(items.size(), 10);

    QSet<QString> opened;
    QStringList refusedReports;
    for (QAction *item : items) {
        const QString itemName = item->objectName();
        SCOPED_TRACE(itemName.toStdString());
        main.UpdateMenus();
        ASSERT_TRUE(item->isEnabled());
        const qsizetype shownBefore = program.messages.shown().size();
        QPointer<TChildFormAllg> window = OpenFrom(item);
        if (!window) {
            QStringList texts;
            for (qsizetype i = shownBefore; i < program.messages.shown().size(); ++i)
                texts << program.messages.shown().at(i).text;
            ADD_FAILURE() << "no window opened; messages: " << texts.join(u'|').toStdString();
            continue;
        }
        const QString name = ClassName(window);
        opened.insert(name);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_TRUE(InWindowList(main, window));
        main.UpdateMenus(); // what the main window does whenever its list changes
        ExpectOwnCommands(window, QStringLiteral("opened"));
        Screenshot(window, name);

        // The report opens; the first close returns to work mode.
        if (!kWithoutReport.contains(name) && window->miReport->isVisible()) {
            EXPECT_TRUE(window->miReport->isEnabled());
            window->miReport->trigger();
            QApplication::processEvents();
            if (window && window->IsReportMode()) {
                ExpectOwnCommands(window, QStringLiteral("report"));
                QTest::qWait(200);
                Screenshot(window, name + QStringLiteral("_report"));
                CloseByTitleBar(window);
                ASSERT_TRUE(window);
                EXPECT_FALSE(window->IsReportMode());
            } else {
                // A window may refuse a report with its reason (nothing to
                // list yet: no lost cards, no stations read, no import run);
                // a report that neither opens nor says why is a fault.
                QStringList why = confirmer.refused;
                for (qsizetype i = shownBefore; i < program.messages.shown().size(); ++i)
                    why << program.messages.shown().at(i).text;
                EXPECT_FALSE(why.isEmpty()) << name.toStdString() << ": the report neither opened nor said why";
                refusedReports << name + QStringLiteral(": ") + why.join(u'|');
            }
            confirmer.refused.clear();
        }
        if (!window)
            continue;

        // The desktop's close button closes it and takes it off the list.
        CloseByTitleBar(window);
        EXPECT_TRUE(window.isNull()) << name.toStdString() << " stayed open";
        if (window)
            continue;
        EXPECT_EQ(main.WindowList().Count(), 0);
        // It opens again from its menu item; "Schliessen" closes it.
        main.UpdateMenus();
        window = OpenFrom(item, name);
        ASSERT_TRUE(window) << name.toStdString() << " did not open again";
        EXPECT_EQ(ClassName(window), name);
        ExpectOwnCommands(window, QStringLiteral("opened again"));
        window->miClose->trigger();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(window.isNull()) << name.toStdString() << " stayed open after Schliessen";
        EXPECT_EQ(main.WindowList().Count(), 0);
    }

    for (const QString &r : refusedReports)
        std::cerr << "report refused: " << r.toStdString() << "\n";

    // Every child window of the catalogue is reached from a menu item (or
    // from the window that opens it).
    QStringList unreached;
    for (const QString &name : catalogue)
        if (!opened.contains(name) && !kOpenedByOtherWindows.contains(name))
            unreached << name;
    unreached.sort();
    EXPECT_TRUE(unreached.isEmpty()) << "no menu item opens: " << unreached.join(u' ').toStdString();
}

TEST(RealMainWindow, TwoWindowsKeepTheirCommandsWhenSwitchedBetween)
{
    RealProgram program;
    TRlyMainForm &main = *program.main;
    ModalConfirmer confirmer;
    QPointer<TChildFormAllg> teams = OpenFrom(main.findChild<QAction *>(QStringLiteral("miMldTeilnehmer")));
    QPointer<TChildFormAllg> kats = OpenFrom(main.findChild<QAction *>(QStringLiteral("miMldKategorien")));
    ASSERT_TRUE(teams);
    ASSERT_TRUE(kats);
    ExpectOwnCommands(teams, QStringLiteral("second window opened"));
    ExpectOwnCommands(kats, QStringLiteral("opened"));
    // The commands that no rule switches off, named.
    for (const char *name : {"miRefresh", "miClose", "miHIlfeKontext"})
        EXPECT_TRUE(teams->findChild<QAction *>(QLatin1String(name))->isEnabled()) << name;
    EXPECT_TRUE(teams->findChild<QAction *>(QStringLiteral("miSIRestart"))->isEnabled());
    EXPECT_TRUE(teams->findChild<QAction *>(QStringLiteral("miCommCfg"))->isEnabled());

    QMenu *fenster = main.findChild<QMenu *>(QStringLiteral("miFensterMenue"));
    const auto switchTo = [&](QWidget *window) {
        for (QAction *a : fenster->actions())
            if (a->text().endsWith(window->windowTitle()))
                a->trigger();
        QApplication::processEvents();
    };
    for (int round = 0; round < 2; ++round) {
        switchTo(teams);
        ExpectOwnCommands(teams, QStringLiteral("switched to"));
        ExpectOwnCommands(kats, QStringLiteral("other switched to"));
        switchTo(kats);
        ExpectOwnCommands(kats, QStringLiteral("switched to"));
        ExpectOwnCommands(teams, QStringLiteral("other switched to"));
    }
    Screenshot(&main, QStringLiteral("TRlyMainForm_with_windows"));
    CloseByTitleBar(kats);
    EXPECT_TRUE(kats.isNull());
    ExpectOwnCommands(teams, QStringLiteral("other closed"));
    EXPECT_EQ(main.WindowList().Count(), 1);
}

// "Chips zuordnen" from the finish menu: start number, leg and card typed
// with the keyboard give the runner its chip.
TEST(RealMainWindow, ChipAssignmentFromTheFinishMenuWritesTheTypedChip)
{
    RealProgram program;
    TRlyMainForm &main = *program.main;
    main.UpdateMenus();
    QPointer<TChildFormAllg> window = OpenFrom(main.findChild<QAction *>(QStringLiteral("miZielSIKartenZuordnen")));
    ASSERT_TRUE(window);
    EXPECT_EQ(ClassName(window), QStringLiteral("TRlyZielSIKartenzuordnenForm"));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    auto *startNr = window->findChild<QLineEdit *>(QStringLiteral("fld_StartNr"));
    ASSERT_NE(startNr, nullptr);
    startNr->setFocus();
    for (const char *typed : {"102", "3", "4711"}) {
        QTest::keyClicks(QApplication::focusWidget(), QLatin1String(typed));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    // Team 102's runner on leg 3 is runner 7.
    db::Table teilnSt;
    program.objects.wkDaten->AttachTable(teilnSt);
    teilnSt.SetTableName(QStringLiteral("TeilnSt"));
    teilnSt.Open();
    ASSERT_TRUE(teilnSt.Locate(QStringLiteral("IdNr"), 7));
    EXPECT_EQ(teilnSt.FieldByName(QStringLiteral("SIKartenNr")).AsInteger(), 4711);
    EXPECT_EQ(teilnSt.FieldByName(QStringLiteral("LNr")).AsInteger(), 3);
    EXPECT_TRUE(startNr->text().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), startNr);
    Screenshot(window, QStringLiteral("TRlyZielSIKartenzuordnenForm_assigned"));
    window->miClose->trigger();
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

} // namespace rdesk::test
