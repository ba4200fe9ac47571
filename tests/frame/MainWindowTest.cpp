// The main window: menu state, window list, caption, the last event, closing
// and a screenshot for the reviewer.

#include "MainFixture.h"
#include "../data/DamagedPages.h"
#include "../data/HeldWriteLock.h"
#include "support/PeerWaits.h"

#include "data/DamagedFile.h"
#include "data/NetworkFolder.h"
#include "data/WKDatenAllg.h"
#include "frame/HList.h"
#include "frame/InstanceMgr.h"
#include "platform/DateFormat.h"
#include "platform/Errors.h"
#include "platform/ProgramInfo.h"
#include "platform/db/Database.h"
#include "platform/db/Salvage.h"

#include <QDialog>
#include <QTimer>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QToolBar>

namespace rdesk::test {
namespace {

class MainWindowTest : public MainFixture
{
protected:
    // Every item and tool button gets a command, so that the menu rules show
    // also for the commands whose windows do not exist yet.
    void CommandForEveryItem()
    {
        for (QAction *item : main->findChildren<QAction *>()) {
            const QString name = item->objectName();
            if ((name.startsWith(QLatin1String("mi")) || name.startsWith(QLatin1String("tb")))
                && !main->HasCommand(item))
                main->SetCommand(item, [] {});
        }
    }

    bool MenuEnabled(const char *name) const { return Item<QMenu>(name)->menuAction()->isEnabled(); }
    bool Enabled(const char *name) const { return Item(name)->isEnabled(); }
    bool Visible(const char *name) const { return Item(name)->isVisible(); }

    QStringList MenuTexts(QMenu *menu) const
    {
        QStringList texts;
        for (QAction *a : menu->actions())
            texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return texts;
    }
};

struct MenuStateCase
{
    bool eventOpen;
    bool childOpen;
    bool sportIdent;
};

TEST_F(MainWindowTest, MenuStateFollowsEventChildWindowsAndChipSystem)
{
    CreateObjects();
    StartMain();
    CommandForEveryItem();
    const MenuStateCase cases[] = {
        {false, false, true}, {true, false, true}, {true, true, false}, {false, true, false}, {true, false, false},
    };
    for (const MenuStateCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "open " << c.eventOpen << " child " << c.childOpen << " SI " << c.sportIdent);
        wkCfg->WKNr = c.eventOpen ? 4 : 0;
        wkCfg->ChipSystem = c.sportIdent ? 1 : 0;
        QWidget child(main.get(), Qt::Window);
        if (c.childOpen)
            GlobalMainFormUtil()->AddWindow(QStringLiteral("Kind"), &child);
        main->UpdateMenus();
        const bool free = !c.childOpen;

        EXPECT_EQ(MenuEnabled("miWKMenue"), free);
        EXPECT_EQ(Enabled("miWKAuswaehlen"), free);
        EXPECT_EQ(Enabled("miWKLoeschen"), free);
        EXPECT_TRUE(Enabled("miWKNeu"));
        EXPECT_TRUE(Enabled("miExit"));
        for (const char *name : {"miWKBearbeiten", "miWKKopieren", "miWKSichern", "miWKWiederherstellen", "miWKImport",
                                 "miWKExport", "miWKReparieren"})
            EXPECT_EQ(Enabled(name), c.eventOpen && free) << name;
        EXPECT_EQ(Enabled("miMailGen"), c.eventOpen);
        for (const char *name : {"miMldMenue", "miBahnMenue", "miStlMenue", "miZielMenue"})
            EXPECT_EQ(MenuEnabled(name), c.eventOpen) << name;
        EXPECT_EQ(Enabled("miZielSIStationenAuswerten"), c.sportIdent);
        EXPECT_TRUE(Enabled("miStlOrganisation"));
        EXPECT_TRUE(Enabled("miStlErstellen"));
        EXPECT_EQ(MenuEnabled("miCfg"), free);
        EXPECT_EQ(Enabled("miCloseAllChilds"), !free);

        EXPECT_EQ(Enabled("tbWKAuswaehlen"), free);
        EXPECT_EQ(Enabled("tbMldTeilnehmer"), c.eventOpen);
        EXPECT_EQ(Enabled("tbBahnBahnen"), c.eventOpen);
        EXPECT_EQ(Enabled("tbStlListen"), c.eventOpen);
        // (A hidden button counts as disabled: only the shown pair is checked.)
        const std::vector<const char *> shownChipButtons =
            c.sportIdent ? std::vector<const char *>{"tbZielSIKartenlesen", "tbZielSIKartenAuswerten"}
                         : std::vector<const char *>{"tbZielEmitKartenlesen", "tbZielEmitKartenAuswerten"};
        for (const char *name : shownChipButtons)
            EXPECT_EQ(Enabled(name), c.eventOpen) << name;
        EXPECT_EQ(Enabled("tbZielErg"), c.eventOpen);
        EXPECT_TRUE(Enabled("tbExit"));

        // Only the pictures and chip buttons of the event's chip system show.
        EXPECT_EQ(Visible("tbZielSIKartenlesen"), c.sportIdent);
        EXPECT_EQ(Visible("tbZielSIKartenAuswerten"), c.sportIdent);
        EXPECT_EQ(Visible("tbZielEmitKartenlesen"), !c.sportIdent);
        EXPECT_EQ(Visible("tbZielEmitKartenAuswerten"), !c.sportIdent);
        EXPECT_EQ(main->findChild<QLabel *>(QStringLiteral("img_SILogo"))->isVisibleTo(main.get()), c.sportIdent);
        EXPECT_EQ(main->findChild<QLabel *>(QStringLiteral("img_EmitLogo"))->isVisibleTo(main.get()), !c.sportIdent);

        if (c.childOpen)
            GlobalMainFormUtil()->RemoveWindow(QString(), &child);
    }
}

TEST_F(MainWindowTest, FirstStartOffersOnlyTheEventCommandsThatNeedNoEvent)
{
    CreateObjects();
    StartMain();
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Rdesk3  - kein Wettkampf ausgewaehlt -"));
    QStringList usable;
    for (QAction *a : Item<QMenu>("miWKMenue")->actions()) {
        if (!a->isSeparator() && a->isEnabled())
            usable << a->objectName();
    }
    EXPECT_EQ(usable, QStringList({"miWKAuswaehlen", "miWKNeu", "miWKLoeschen", "miExit"}));
    for (const char *name : {"miMldMenue", "miBahnMenue", "miStlMenue", "miZielMenue"})
        EXPECT_FALSE(MenuEnabled(name)) << name;
    EXPECT_TRUE(MenuEnabled("miCfg"));
    EXPECT_TRUE(MenuEnabled("miHilfeMenue"));
    EXPECT_TRUE(Enabled("miCfgNetzwerk"));
    EXPECT_TRUE(Enabled("miHilfeInfo"));
    // Commands whose windows this version does not have stay disabled even
    // when an event is open.
    wkCfg->WKNr = 2;
    main->UpdateMenus();
    EXPECT_TRUE(MenuEnabled("miMldMenue"));
    EXPECT_FALSE(Enabled("miMldTeilnehmer"));
    EXPECT_FALSE(Enabled("tbMldTeilnehmer"));
    EXPECT_TRUE(Enabled("miSaveRPF")); // the report layout sets need no event
    EXPECT_TRUE(Enabled("miWKBearbeiten"));
}

// The bottom of the main window shows the day the program was built, in the
// short date format, not a fixed date.
TEST_F(MainWindowTest, StatusBarShowsTheBuildDate)
{
    CreateObjects();
    StartMain();
    const QDate built = ProgramBuildDate();
    ASSERT_TRUE(built.isValid());
    EXPECT_GE(built.year(), 2024);
    auto *date = main->findChild<QLabel *>(QStringLiteral("lbl_Datum"));
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->text(), FormatShortDate(built));
    EXPECT_NE(date->text(), QStringLiteral("3.3.2008"));
}

// The desktop adds the application's display name to every caption when one
// is set ("... — Rdesk3", "Fehler — Rdesk3"); the program sets none, so the
// captions read as the program gives them.
TEST_F(MainWindowTest, CaptionsGetNothingAddedByTheDesktop)
{
    CreateObjects();
    StartMain();
    EXPECT_EQ(QCoreApplication::applicationName(), "Rdesk3");
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Rdesk3");
    EXPECT_TRUE(main->windowTitle().startsWith(QStringLiteral("Rdesk3  -")));
    // A display name of its own would not follow the application's name.
    QCoreApplication::setApplicationName(QStringLiteral("Probe"));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Probe");
    SetApplicationTitle();
}

TEST_F(MainWindowTest, WindowListShowsNewestFirstAndFollowsRenames)
{
    CreateObjects();
    StartMain();
    QWidget a(main.get(), Qt::Window), b(main.get(), Qt::Window), c(main.get(), Qt::Window);
    IMainFormUtil *util = GlobalMainFormUtil();
    util->AddWindow(QStringLiteral("Meldungen"), &a);
    util->AddWindow(QStringLiteral("Kategorien"), &b);
    util->AddWindow(QStringLiteral("Ergebnisse"), &c);
    QMenu *fenster = Item<QMenu>("miFensterMenue");
    EXPECT_EQ(MenuTexts(fenster), QStringList({"&Alle schliessen", "-", "&1 Ergebnisse", "&2 Kategorien", "&3 Meldungen"}));

    util->RenameWindow(QStringLiteral("Kategorien (Bericht)"), &b);
    util->RenameWindow(QStringLiteral("nicht gelistet"), main.get());
    EXPECT_EQ(MenuTexts(fenster),
              QStringList({"&Alle schliessen", "-", "&1 Ergebnisse", "&2 Kategorien (Bericht)", "&3 Meldungen"}));

    util->RemoveWindow(QString(), &c);
    EXPECT_EQ(MenuTexts(fenster), QStringList({"&Alle schliessen", "-", "&1 Kategorien (Bericht)", "&2 Meldungen"}));
    util->RemoveWindow(QString(), &a);
    util->RemoveWindow(QString(), &b);
    EXPECT_EQ(MenuTexts(fenster), QStringList({"&Alle schliessen"}));
    EXPECT_FALSE(main->AnyChildOpen());
}

TEST_F(MainWindowTest, WindowItemActivatesItsWindow)
{
    CreateObjects();
    StartMain();
    QWidget a(main.get(), Qt::Window), b(main.get(), Qt::Window);
    GlobalMainFormUtil()->AddWindow(QStringLiteral("A"), &a);
    GlobalMainFormUtil()->AddWindow(QStringLiteral("B"), &b);
    a.show();
    b.showMinimized();
    QAction *second = Item<QMenu>("miFensterMenue")->actions().last(); // "&2 A"
    ASSERT_EQ(second->text(), QStringLiteral("&2 A"));
    Item<QMenu>("miFensterMenue")->actions().at(2)->trigger(); // "&1 B"
    EXPECT_TRUE(eventually([&] { return !b.isMinimized() && b.isVisible(); }));
    second->trigger();
    EXPECT_TRUE(eventually([&] { return QApplication::activeWindow() == &a; }));
}

// The dialogs belong to the main window; a list window that opened one is
// in front again when it closes, also after a message box and a dialog
// opened from a dialog.
TEST_F(MainWindowTest, AListWindowStaysInFrontOfTheMainWindowAfterItsDialogs)
{
    CreateObjects();
    StartMain();
    main->show();
    QWidget list(main.get(), Qt::Window);
    list.resize(300, 200);
    list.show();
    list.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
    for (int round = 0; round < 2; ++round) {
        bool shown = false;
        QTimer::singleShot(0, main.get(), [&] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            shown = true;
            if (round == 1) {
                // A dialog of the dialog, then the first one closes.
                QTimer::singleShot(0, main.get(), [] {
                    if (auto *inner = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                        inner->accept();
                });
                QDialog inner(dialog);
                inner.exec();
            }
            dialog->reject();
        });
        QDialog dialog(main.get());
        dialog.exec();
        EXPECT_TRUE(shown);
        EXPECT_TRUE(eventually([&] { return QApplication::activeWindow() == &list; }))
            << "round " << round << ", active: "
            << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "none");
    }
}

TEST(HistoryListTest, ItemNumberIsReadBetweenAmpersandAndBlank)
{
    EXPECT_EQ(THistoryList::ItemNumber(QStringLiteral("&1 Meldungen")), 1);
    EXPECT_EQ(THistoryList::ItemNumber(QStringLiteral("&12 Ergebnisse 2")), 12);
    EXPECT_EQ(THistoryList::ItemNumber(QStringLiteral("&x Fenster")), 0);
    EXPECT_EQ(THistoryList::ItemNumber(QStringLiteral("&Alle schliessen")), 0);
}

TEST_F(MainWindowTest, ChildWindowsOneOnlyOrMany)
{
    CreateObjects();
    StartMain();
    EXPECT_TRUE(main->OpenChildWindow<TTestChild>(true));
    EXPECT_FALSE(main->OpenChildWindow<TTestChild>(true)); // activates the open one
    EXPECT_EQ(main->WindowList().Count(), 1);
    EXPECT_FALSE(MenuEnabled("miWKMenue"));
    EXPECT_FALSE(MenuEnabled("miCfg"));
    EXPECT_TRUE(Enabled("miCloseAllChilds"));

    EXPECT_TRUE(main->OpenChildWindow<TTestChild>(false));
    EXPECT_EQ(main->WindowList().Count(), 2);

    Item("miCloseAllChilds")->trigger();
    EXPECT_EQ(main->WindowList().Count(), 0);
    EXPECT_TRUE(MenuEnabled("miWKMenue"));
    EXPECT_TRUE(MenuEnabled("miCfg"));
    EXPECT_FALSE(Enabled("miCloseAllChilds"));
}

TEST_F(MainWindowTest, RefusingChildCancelsProgramExit)
{
    CreateObjects();
    StartMain();
    main->OpenChildWindow<TTestChild>(false);
    main->OpenChildWindow<TTestChild>(false);
    main->OpenChildWindow<TTestChild>(false);
    const QString first = main->WindowList().Caption(2);
    const QString middle = main->WindowList().Caption(1);
    const QString last = main->WindowList().Caption(0);
    auto *refusing = static_cast<TTestChild *>(main->WindowList().Window(1));
    refusing->Refuse = true;
    TTestChild::s_closeOrder.clear();

    EXPECT_FALSE(main->close());
    EXPECT_TRUE(main->isVisible());
    // Closed from the last to the first; the refusal stops the round.
    EXPECT_EQ(TTestChild::s_closeOrder, QStringList({last, middle}));
    EXPECT_EQ(main->WindowList().Count(), 2);
    // Nothing of the close was stored: the placement is still the one read.
    EXPECT_TRUE(SettingsText().contains(QStringLiteral("Window=[0,0,10,10]")));

    refusing->Refuse = false;
    wkCfg->WKNr = 9;
    wkCfg->Name = QStringLiteral("Nachtstaffel");
    wkCfg->SetFolder(folder.path());
    EXPECT_TRUE(main->close());
    EXPECT_EQ(TTestChild::s_closeOrder.mid(2), QStringList({middle, first}));
    EXPECT_EQ(main->WindowList().Count(), 0);
    // Placement and settings saved; the open event's configuration too.
    const QRect r(main->pos(), main->size());
    EXPECT_TRUE(SettingsText().contains(
        QStringLiteral("Window=[%1,%2,%3,%4]").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
    EXPECT_TRUE(QString::fromLatin1(folder.read(QStringLiteral("WK.CFG"))).contains(QStringLiteral("Nachtstaffel")));
}

TEST_F(MainWindowTest, CaptionShowsEventAndNetworkState)
{
    CreateObjects();
    StartMain();
    struct Case
    {
        int wkNr;
        bool remote;
        bool clientServer;
        const char *expected;
    } const cases[] = {
        {0, false, false, "Rdesk3  - kein Wettkampf ausgewaehlt -"},
        {12, false, false, "Rdesk3  -  12 Staffel-OL"},
        {12, true, false, "Rdesk3  -  12 Staffel-OL [Netzwerk]"},
        {0, true, true, "Rdesk3  - kein Wettkampf ausgewaehlt - [Verbunden mit srv1]"},
    };
    wkCfg->Name = QStringLiteral("Staffel-OL");
    appCfg->Servername = QStringLiteral("srv1");
    for (const Case &c : cases) {
        wkCfg->WKNr = std::uint16_t(c.wkNr);
        appCfg->IsRemote = c.remote;
        appCfg->IsClientServer = c.clientServer;
        main->UpdateCaption();
        EXPECT_EQ(main->windowTitle(), QString::fromLatin1(c.expected));
    }
    appCfg->IsRemote = false;
}

TEST_F(MainWindowTest, MissingLastEventIsReportedAndForgotten)
{
    CreateObjects("[General]\r\nLanguage=1\r\nWKI=7\r\n");
    messages.answer(mrOk, QStringLiteral("Zuletzt bearbeiteter Wettkampf wurde nicht gefunden"));
    StartMain();
    EXPECT_EQ(messages.pendingAnswers(), 0);
    EXPECT_EQ(wkCfg->WKNr, 0);
    EXPECT_EQ(appCfg->WKI, 0);
    EXPECT_TRUE(wkDaten->EventFolder.isEmpty());
    EXPECT_TRUE(SettingsText().contains(QStringLiteral("WKI=0")));
    EXPECT_FALSE(SettingsText().contains(QStringLiteral("WKI=7")));
    EXPECT_TRUE(main->windowTitle().endsWith(QStringLiteral("- kein Wettkampf ausgewaehlt -")));
}

TEST_F(MainWindowTest, LastEventIsOpenedAtStart)
{
    CreateObjects();
    wkCfg->WKNr = 3;
    ASSERT_EQ(wkDaten->CreateEventFolder(*wkCfg), 0);
    wkCfg->SetFolder(wkDaten->DataFolderPath(3));
    wkCfg->Name = QStringLiteral("Jubilaeumsstaffel");
    wkCfg->Save();
    wkCfg->SetDefaults();
    wkCfg->WKNr = 0;
    appCfg->SetWKI(3);

    StartMain();
    EXPECT_EQ(wkCfg->WKNr, 3);
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Rdesk3  -  3 Jubilaeumsstaffel"));
    EXPECT_TRUE(MenuEnabled("miMldMenue"));
}

// The last event is locked by another desk in the middle of a long write when
// the program starts: the user gets the lock message (and may wait for the
// other desk); cancelled, no event is open, nothing is repaired or changed,
// and the event stays the last one, opened at the next start.
TEST_F(MainWindowTest, ALastEventLockedByAnotherDeskAtStartIsLeftAsItWas)
{
    test::ShortBusyWait shortWait(200);
    CreateObjects();
    wkCfg->WKNr = 3;
    ASSERT_EQ(wkDaten->CreateEventFolder(*wkCfg), 0);
    const QString eventFolder = wkDaten->DataFolderPath(3);
    wkCfg->SetFolder(eventFolder);
    wkCfg->Name = QStringLiteral("Nachtstaffel");
    wkCfg->Save();
    wkCfg->SetDefaults();
    wkCfg->WKNr = 0;
    appCfg->SetWKI(3);
    const auto contents = [&] {
        QStringList files;
        for (const QFileInfo &f : QDir(eventFolder).entryInfoList(QDir::Files, QDir::Name)) {
            QFile file(f.filePath());
            files << f.fileName() + u' ' + QString::number(qHash(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray()));
        }
        return files;
    };
    const QString file = QDir::cleanPath(eventFolder + QStringLiteral("/rdesk.db"));
    const QStringList before = contents();
    {
        test::HeldWriteLock lock(file);
        ASSERT_TRUE(lock.held());
        messages.answer(mrCancel, QStringLiteral("Nochmal versuchen?"));
        StartMain();
        EXPECT_EQ(messages.pendingAnswers(), 0);
        // the lock question only: no repair question, no "not found"
        ASSERT_EQ(messages.shown().size(), 1);
        EXPECT_EQ(messages.last().caption, QStringLiteral("Datei von anderem Benutzer gesperrt"));
        EXPECT_TRUE(messages.last().text.contains(file)) << messages.last().text.toStdString();
        EXPECT_EQ(wkCfg->WKNr, 0);
        EXPECT_TRUE(wkDaten->EventFolder.isEmpty());
        EXPECT_FALSE(MenuEnabled("miMldMenue"));
        EXPECT_EQ(appCfg->WKI, 3);
        EXPECT_TRUE(SettingsText().contains(QStringLiteral("WKI=3")));
    }
    EXPECT_EQ(contents(), before);
    main.reset();
    SetMainWindow(nullptr);

    // the other desk is done: the next start opens the event
    StartMain();
    EXPECT_EQ(wkCfg->WKNr, 3);
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Rdesk3  -  3 Nachtstaffel"));
}

namespace {

// The repair of the event in `eventFolder` stopped after its step `stop`:
// the program ended there, or the step after it failed.
void RepairStoppedAt(const char *stop, const QString &eventFolder, const TUrWKDaten &daten)
{
    db::SetRebuildStepHook([stop](const char *step) {
        if (qstrcmp(step, stop) == 0)
            throw std::runtime_error("the repair stops here");
    });
    EXPECT_THROW(RebuildDamagedFile(eventFolder, daten.TableNames, daten.TemplateFolder, DamagedFileKind::Event),
                 std::runtime_error);
    db::SetRebuildStepHook({});
}

} // namespace

// The program ended while it repaired the last event (a crash, a power
// loss): the next start finds the repair, undoes it when its new file was
// not complete (the damaged file stays and the repair is asked again) or
// finishes it when it was, and says which.
TEST_F(MainWindowTest, ARepairThatDidNotFinishIsFinishedOrUndoneAtTheNextStart)
{
    CreateObjects();
    wkCfg->WKNr = 3;
    ASSERT_EQ(wkDaten->CreateEventFolder(*wkCfg), 0);
    const QString eventFolder = wkDaten->DataFolderPath(3);
    const QString file = QDir::cleanPath(eventFolder + QStringLiteral("/rdesk.db"));
    db::Database::open(eventFolder)->run(QStringLiteral("INSERT INTO Teiln (IdNr, StBez) VALUES (1, 'Eins'), (2, 'Zwei')"));
    wkCfg->SetDefaults();
    wkCfg->WKNr = 0;
    appCfg->SetWKI(3);
    // a damaged schema format number in the header
    QByteArray damaged = folder.read(QDir(folder.path()).relativeFilePath(file));
    damaged.replace(44, 4, QByteArray::fromHex("00000005"));
    const auto writeDamaged = [&] {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(damaged);
    };
    writeDamaged();

    // ended while the new file was being built
    QDir(eventFolder).mkpath(QStringLiteral("~rebuild.part"));
    folder.write(QDir(folder.path()).relativeFilePath(eventFolder + QStringLiteral("/~rebuild.part/rdesk.db")), "SQLite");
    messages.answer(mrOk, QStringLiteral("Eine unterbrochene Reparatur wurde rueckgaengig gemacht"));
    messages.answer(mrOk, QStringLiteral("Datei korrupt"));
    messages.answer(mrCancel, QStringLiteral("Die Daten dieses Wettkampfes sind unvollstaendig oder beschaedigt."));
    StartMain();
    EXPECT_EQ(messages.pendingAnswers(), 0);
    EXPECT_EQ(messages.shown().size(), 3);
    EXPECT_EQ(wkCfg->WKNr, 0);
    EXPECT_EQ(appCfg->WKI, 3);
    EXPECT_EQ(folder.read(QDir(folder.path()).relativeFilePath(file)), damaged);
    EXPECT_FALSE(QFileInfo::exists(eventFolder + QStringLiteral("/~rebuild.part")));
    main.reset();
    SetMainWindow(nullptr);

    // ended when the new file was complete, before it was put in place
    RepairStoppedAt("complete", eventFolder, *wkDaten);
    EXPECT_EQ(folder.read(QDir(folder.path()).relativeFilePath(file)), damaged);
    messages.clear();
    messages.answer(mrOk, QStringLiteral("Eine unterbrochene Reparatur wurde jetzt abgeschlossen."));
    StartMain();
    EXPECT_EQ(messages.pendingAnswers(), 0);
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_TRUE(messages.last().text.contains(QStringLiteral("Teiln: 2 von 2"))) << messages.last().text.toStdString();
    EXPECT_EQ(wkCfg->WKNr, 3);
    EXPECT_EQ(db::Database::open(eventFolder)->scalar(QStringLiteral("SELECT group_concat(StBez) FROM Teiln")).toString(),
              QStringLiteral("Eins,Zwei"));
    EXPECT_EQ(folder.read(QDir(folder.path()).relativeFilePath(file + QStringLiteral(".damaged"))), damaged);
}

// A repair that stopped when its new file was complete (its last rename
// failed once) while another desk, which had the event open, added a team
// since: the next start never puts the stale new file in place of the file
// the other desk wrote. It says so, finds the damage still there and
// repairs the file as it is now; the team stays in the event.
TEST_F(MainWindowTest, ARepairThatStoppedNeverReplacesAnotherDesksTeamAtTheNextStart)
{
    CreateObjects();
    wkCfg->WKNr = 3;
    ASSERT_EQ(wkDaten->CreateEventFolder(*wkCfg), 0);
    const QString eventFolder = QDir::cleanPath(wkDaten->DataFolderPath(3));
    {
        auto dbase = db::Database::open(eventFolder);
        db::Transaction t(*dbase);
        dbase->run(QStringLiteral("INSERT INTO Teiln (IdNr, StBez) VALUES (1, 'Eins'), (2, 'Zwei')"));
        for (int i = 1; i <= 300; ++i)
            dbase->run(QStringLiteral("INSERT INTO TeilnSt (IdNr, StIdNr, LNr, Name) VALUES (?, ?, ?, ?)"),
                       {i, 1 + i % 2, 1 + i % 3, QStringLiteral("Läufer %1").arg(i)});
        t.commit();
    }
    wkCfg->SetDefaults();
    wkCfg->WKNr = 0;
    appCfg->SetWKI(3);
    // a page of runners damaged
    const QList<test::TablePage> pages = test::PagesOf(eventFolder, QStringLiteral("TeilnSt"));
    ASSERT_GT(pages.size(), 3);
    const test::TablePage leaf = pages.at(pages.size() / 2);
    ASSERT_EQ(leaf.kind, QStringLiteral("leaf"));
    test::OverwritePage(eventFolder + QStringLiteral("/rdesk.db"), test::PageSizeOf(eventFolder), leaf.number, 7);

    RepairStoppedAt("aside", eventFolder, *wkDaten); // the last rename fails once
    QProcess desk;
    desk.setProcessChannelMode(QProcess::ForwardedChannels);
    desk.start(QStringLiteral(RDESK_EVENT_PEER), {QStringLiteral("append"), folder.path(), QStringLiteral("3"),
                                                   QStringLiteral("500")});
    ASSERT_TRUE(test::WaitForPeerEnd(desk));
    ASSERT_EQ(desk.exitCode(), 0);

    messages.answer(mrOk, QStringLiteral("Eine unterbrochene Reparatur wurde verworfen"));
    messages.answer(mrOk, QStringLiteral("Datei korrupt"));
    messages.answer(mrOk, QStringLiteral("Die Daten dieses Wettkampfes sind unvollstaendig oder beschaedigt."));
    messages.answer(mrOk, QStringLiteral("beiseite gelegt"));
    StartMain();
    EXPECT_EQ(messages.pendingAnswers(), 0);
    EXPECT_EQ(wkCfg->WKNr, 3);
    auto dbase = db::Database::open(eventFolder);
    EXPECT_EQ(dbase->scalar(QStringLiteral("SELECT group_concat(StBez) FROM (SELECT StBez FROM Teiln ORDER BY IdNr)")).toString(),
              QStringLiteral("Eins,Zwei,vom Peer"));
    EXPECT_EQ(dbase->scalar(QStringLiteral("SELECT count(*) FROM TeilnSt")).toInt(), 300 - leaf.cells);
}

// An area as the program block registers it: commands bound by object name,
// told when the open event changes.
TEST_F(MainWindowTest, AnAreaBindsItsCommandsAndFollowsTheOpenEvent)
{
    CreateObjects();
    wkCfg->WKNr = 3;
    ASSERT_EQ(wkDaten->CreateEventFolder(*wkCfg), 0);
    wkCfg->WKNr = 0;
    appCfg->SetWKI(3);

    QStringList told;
    int opened = 0;
    QWidget *owner = nullptr;
    StartMain([&](IAreaCommands &areas) {
        owner = areas.Owner();
        EXPECT_NE(areas.WindowServices(), nullptr);
        areas.BindCommand(QStringLiteral("miMldTeilnehmer"), [&opened] { ++opened; });
        areas.BindCommand(QStringLiteral("tbMldTeilnehmer"),
                          [] { throw EUserError(QStringLiteral("Teilnehmer-Fenster fehlt")); });
        EXPECT_THROW(areas.BindCommand(QStringLiteral("miGibtEsNicht"), [] {}), std::logic_error);
        EXPECT_THROW(areas.BindCommand(QStringLiteral("mn_HauptMenue"), [] {}), std::logic_error);
        areas.AddEventListener([&told](bool open) {
            told << QStringLiteral("%1 %2").arg(open ? "auf" : "zu").arg(UrWKCfg->WKNr);
        });
    });
    EXPECT_EQ(told, QStringList{"auf 3"}); // the last event, opened at start
    EXPECT_EQ(owner, main.get());

    // Bound items follow the menu state; unbound ones stay disabled.
    EXPECT_TRUE(Enabled("miMldTeilnehmer"));
    EXPECT_TRUE(Enabled("tbMldTeilnehmer"));
    EXPECT_FALSE(Enabled("miMldKategorien"));
    Item("miMldTeilnehmer")->trigger();
    EXPECT_EQ(opened, 1);
    // A failing command is shown by the guard and goes no further.
    messages.answer(mrOk, QStringLiteral("Teilnehmer-Fenster fehlt"));
    Item("tbMldTeilnehmer")->trigger();
    EXPECT_EQ(messages.pendingAnswers(), 0);

    // Nothing changed: nobody is told again; closing the event tells once.
    main->AnnounceEventChange();
    wkCfg->WKNr = 0;
    main->AnnounceEventChange();
    main->UpdateMenus();
    EXPECT_EQ(told, (QStringList{"auf 3", "zu 0"}));
    EXPECT_FALSE(Enabled("miMldTeilnehmer") && MenuEnabled("miMldMenue"));
}

TEST_F(MainWindowTest, NetworkFallbackIsReportedOnceAtStart)
{
    CreateObjects("[General]\r\nLanguage=1\r\n[Remote]\r\nIsRemote=1\r\nDir=/gibt/es/nicht\r\n");
    EXPECT_TRUE(appCfg->NetworkFallback);
    messages.answer(mrOk, QStringLiteral("Der zuletzt benutzte Netzwerk-Ordner wurde nicht gefunden."));
    StartMain();
    EXPECT_EQ(messages.pendingAnswers(), 0);
    EXPECT_EQ(messages.shown().size(), 1);
    EXPECT_FALSE(appCfg->NetworkFallback);
    EXPECT_FALSE(appCfg->IsRemote);
    main->UpdateMenus();
    main->UpdateCaption();
    EXPECT_EQ(messages.shown().size(), 1);
}

// A network folder whose file locks do not hold is refused at start with
// its one message; the program runs locally, but the settings keep the
// network folder and its event, and the next start checks the folder again.
TEST_F(MainWindowTest, ANetworkFolderWithoutWorkingLocksIsRefusedForThisRunOnly)
{
    const QString network = folder.file(QStringLiteral("netz"));
    for (const char *sub : {"Archive", "DB", "RlyWK0005"})
        ASSERT_TRUE(QDir().mkpath(network + u'/' + QLatin1String(sub)));
    int probes = 0;
    bool locksHold = false;
    SetFolderLockProbe([&](const QString &) {
        ++probes;
        return locksHold ? QString() : QStringLiteral("zwei Verbindungen schreiben gleichzeitig");
    });
    struct RealProbe
    {
        ~RealProbe() { SetFolderLockProbe({}); }
    } realProbe;
    const QByteArray ini = "[General]\r\nLanguage=1\r\nWKI=5\r\n[Remote]\r\nIsRemote=1\r\nDir="
                           + QFile::encodeName(network) + "\r\n";

    messages.answer(mrOk, QStringLiteral("unterstuetzt keine Dateisperren"));
    CreateObjects(ini);
    StartMain();
    EXPECT_EQ(messages.pendingAnswers(), 0);
    EXPECT_EQ(messages.shown().size(), 1); // the lock message only
    EXPECT_EQ(probes, 1);
    EXPECT_FALSE(appCfg->IsRemote);
    EXPECT_EQ(appCfg->WKI, 0); // no local event
    main->close();
    main.reset();
    SetMainWindow(nullptr);
    {
        TRlyAppCfg saved;
        EXPECT_TRUE(saved.IsRemote);
        EXPECT_EQ(saved.Dir, network);
        EXPECT_EQ(saved.WKI, 5);
    }

    // The next start probes the folder again; its locks hold now.
    objects.Release();
    locksHold = true;
    objects.CreateAppCfg();
    objects.CreateWKCfg();
    objects.CreateWKDaten();
    EXPECT_EQ(probes, 2);
    EXPECT_TRUE(appCfg->IsRemote);
    EXPECT_EQ(appCfg->WKI, 5);
    EXPECT_EQ(messages.shown().size(), 1);
}

// The refusal at start waits for the program's language: it is shown in
// German with its umlauts, what failed included.
TEST_F(MainWindowTest, TheRefusalOfAFolderWithoutWorkingLocksIsShownInTheProgramsLanguage)
{
    QFile shipped(QStringLiteral(RDESK_RESOURCES_DIR "/rdesk3.MLF"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    folder.write(QStringLiteral("rdesk3.MLF"), shipped.readAll());
    const QString network = folder.file(QStringLiteral("netz"));
    for (const char *sub : {"Archive", "DB"})
        ASSERT_TRUE(QDir().mkpath(network + u'/' + QLatin1String(sub)));
    SetFolderLockProbe([](const QString &) { return QStringLiteral("die Sperre eines zweiten Prozesses haelt nicht"); });
    struct RealProbe
    {
        ~RealProbe() { SetFolderLockProbe({}); }
    } realProbe;

    messages.answer(mrOk, QStringLiteral("unterstützt keine Dateisperren"));
    CreateObjects("[General]\r\nLanguage=3\r\n[Remote]\r\nIsRemote=1\r\nDir=" + QFile::encodeName(network) + "\r\n");
    StartMain();
    ASSERT_EQ(messages.shown().size(), 1);
    const QString text = messages.last().text;
    EXPECT_TRUE(text.contains(QStringLiteral("(die Sperre eines zweiten Prozesses hält nicht)"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("ae"))) << text.toStdString();
    EXPECT_FALSE(appCfg->IsRemote);
}

TEST_F(MainWindowTest, PlacementIsRestoredFromTheSettings)
{
    struct Case
    {
        const char *ini;
        bool maximised;
    } const cases[] = {
        {"[General]\r\nLanguage=1\r\nWindow=[30,40,800,500]\r\nWinSt=0\r\n", false},
        {"[General]\r\nLanguage=1\r\nWindow=[30,40,800,500]\r\nWinSt=2\r\n", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ini);
        TearDown();
        SetUp();
        CreateObjects(c.ini);
        StartMain();
        EXPECT_EQ(main->isMaximized(), c.maximised);
        if (!c.maximised) {
            EXPECT_EQ(main->pos(), QPoint(30, 40));
            EXPECT_EQ(main->size(), QSize(800, 500));
        }
    }
}

TEST_F(MainWindowTest, SecondStartBringsTheWindowToTheFront)
{
    CreateObjects();
    TInstanceManager guard(QStringLiteral("rdesk3test-main-%1").arg(QCoreApplication::applicationPid()));
    ASSERT_EQ(guard.Start("erste"), TInstanceManager::FirstInstance);
    StartMain();
    main->showMinimized();
    ASSERT_TRUE(main->isMinimized());
    ASSERT_TRUE(guard.OnNotify);
    guard.OnNotify();
    EXPECT_FALSE(main->isMinimized());
    EXPECT_TRUE(main->isVisible());
}

TEST_F(MainWindowTest, ScreenshotShowsGermanMenusAndToolBar)
{
    CreateObjects();
    StartMain();
    main->resize(1000, 640);
    QStringList menus;
    for (QAction *a : main->menuBar()->actions())
        menus << a->text();
    EXPECT_EQ(menus, QStringList({"&Wettkampf", "&Meldungen", "&Bahnen", "&Startliste", "Wettkampf&tag", "&Fenster",
                                  "&Einstellungen", "&Hilfe"}));
    int buttons = 0;
    for (QAction *a : main->findChild<QToolBar *>(QStringLiteral("mntb_HauptMenue"))->actions())
        buttons += !a->isSeparator() && a->isVisible();
    EXPECT_EQ(buttons, 10);

    const QImage image = main->grab().toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(image.width(), 1000);
    // Not one flat colour: menus, tool bar and pictures are painted.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 20);
    const QString dir = QStringLiteral(RDESK_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(image.save(dir + QStringLiteral("/mainwindow.png")));
}

} // namespace
} // namespace rdesk::test
