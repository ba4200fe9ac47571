// Child windows inside the real main window: their own commands stay as the
// window sets them whatever the main window does with its menus, and a window
// closed by the desktop's close button leaves the window list and opens again.

#include "MainFixture.h"
#include "TestKatForm.h"

#include "data/WKDatenAllg.h"
#include "frame/HList.h"
#include "platform/db/Table.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <QWindow>

namespace rdesk::test {
namespace {

class ChildInMainTest : public MainFixture
{
protected:
    // Event 1 with three categories is open; the main window is built with
    // "Kategorien" bound to the test window (one per class).
    void StartWithEvent()
    {
        CreateObjects();
        wkCfg->WKNr = 1;
        ASSERT_EQ(wkDaten->CreateEventFolder(*wkCfg), 0);
        wkCfg->WKNr = 0;
        appCfg->SetWKI(1);
        StartMain([](IAreaCommands &areas) {
            areas.BindCommand(QStringLiteral("miMldKategorien"), [] {
                if (TUrMainAllgForm *m = MainWindow())
                    m->OpenChildWindow<TTestKatForm>(true);
            });
        });
        ASSERT_EQ(wkCfg->WKNr, 1);
        db::Table kat;
        UrWKDaten->AttachTable(kat);
        kat.SetTableName(QStringLiteral("Kat"));
        kat.Open();
        for (int nr : {1, 2, 3}) {
            kat.Append();
            kat.FieldByName(QStringLiteral("KatNr")).SetAsInteger(nr);
            kat.FieldByName(QStringLiteral("KatKurz")).SetAsString(QStringLiteral("H%1").arg(20 + nr));
            kat.Post();
        }
    }

    bool Enabled(const char *name) const { return Item(name)->isEnabled(); }

    TTestKatForm *OpenFromMenu()
    {
        Item("miMldKategorien")->trigger();
        return FindOpenForm<TTestKatForm>();
    }

    // The enabled state of every command of the window (its menu items by name).
    static QMap<QString, bool> Commands(QWidget *window)
    {
        QMap<QString, bool> states;
        for (QAction *a : window->findChildren<QAction *>()) {
            const QString name = a->objectName();
            if (name.startsWith(QLatin1String("mi")))
                states.insert(name, a->isEnabled());
        }
        return states;
    }

    // What the window's own rules say: every command as created (enabled),
    // then the window's UpdateActions.
    static QMap<QString, bool> OwnRule(TChildFormAllg *window)
    {
        const QMap<QString, bool> before = Commands(window);
        QList<QPair<QAction *, bool>> saved;
        for (QAction *a : window->findChildren<QAction *>()) {
            saved.append({a, a->isEnabled()});
            if (a->objectName().startsWith(QLatin1String("mi")))
                a->setEnabled(true);
        }
        window->UpdateActions();
        const QMap<QString, bool> rule = Commands(window);
        for (const auto &[a, on] : saved)
            a->setEnabled(on);
        EXPECT_EQ(Commands(window), before);
        return rule;
    }

    // The desktop's close button: a close event for the window's platform window.
    static void CloseByTitleBar(QWidget *window)
    {
        QWindow *handle = window->windowHandle();
        ASSERT_NE(handle, nullptr);
        QCloseEvent event;
        QCoreApplication::sendEvent(handle, &event);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_F(ChildInMainTest, AWindowKeepsItsOwnCommandsWhileTheWindowListChanges)
{
    StartWithEvent();
    QPointer<TTestKatForm> first = OpenFromMenu();
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->isVisible());
    // The commands that no rule of the window switches off.
    for (QAction *a : {first->miRefresh, first->miClose, first->miHIlfeKontext, first->miReport, first->miInsert})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_EQ(Commands(first), OwnRule(first));

    // A second window joins the list, the main window updates its menus.
    auto *second = new TTestChild(main.get(), GlobalMainFormUtil());
    second->show();
    main->UpdateMenus();
    EXPECT_EQ(Commands(first), OwnRule(first));
    EXPECT_TRUE(first->miRefresh->isEnabled());
    EXPECT_TRUE(first->findChild<QToolButton *>(QStringLiteral("tbClose"))->isEnabled());

    // Switched back through the window list: still all its commands.
    QMenu *fenster = Item<QMenu>("miFensterMenue");
    QAction *back = nullptr;
    for (QAction *a : fenster->actions())
        if (a->text().endsWith(first->windowTitle()))
            back = a;
    ASSERT_NE(back, nullptr);
    back->trigger();
    EXPECT_EQ(Commands(first), OwnRule(first));
    EXPECT_TRUE(first->miClose->isEnabled());

    second->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Commands(first), OwnRule(first));

    // The main window's items without a command stay disabled all the same.
    EXPECT_FALSE(Enabled("miMldTeilnehmer"));
    EXPECT_TRUE(Enabled("miMldKategorien"));
    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(ChildInMainTest, AWindowClosedByTheTitleBarLeavesTheListAndOpensAgain)
{
    StartWithEvent();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        QPointer<TTestKatForm> window = OpenFromMenu();
        ASSERT_TRUE(window);
        ASSERT_TRUE(window->isVisible());
        EXPECT_EQ(main->WindowList().Count(), 1);
        EXPECT_TRUE(Enabled("miCloseAllChilds"));

        CloseByTitleBar(window);
        EXPECT_TRUE(window.isNull());
        EXPECT_EQ(main->WindowList().Count(), 0);
        EXPECT_FALSE(Enabled("miCloseAllChilds"));
        EXPECT_EQ(FindOpenForm<TTestKatForm>(), nullptr);
    }
}

} // namespace
} // namespace rdesk::test
