// The entry desk: chips read by the window's driver, the chip searches, the
// archive take-over, the window's view and a screenshot.

#include "TeamWindowFixture.h"

#include "ui_RlyMldTeilnehmer.h"

#include "../../devices/sportident/SIStationSim.h"
#include "support/PseudoTerminal.h"
#include "support/QtTestHelpers.h"

#include "devices/sportident/SIControlCard.h"
#include "devices/sportident/SIV3ReadDriv.h"
#include "entries/master/NavArchivSuchen.h"
#include "entries/teams/TeamCommands.h"
#include "frame/AreaCommands.h"
#include "frame/PmDBFields.h"
#include "frame/PmDBGrid.h"

#include <QDir>

#include <memory>

using namespace rdesk;

namespace {

class EntryDesk : public test::TeamWindowFixture
{
protected:
    // Two teams: H21 (4 legs) of club 12 and D21 (3 legs) of club 7.
    void twoTeams()
    {
        openWindow();
        ASSERT_TRUE(newTeam(1, 12));
        ASSERT_TRUE(newTeam(2, 7));
        w().ChildDB.First();
        w().ShowTeamRunners();
    }
    // The SportIdent driver of the window delivers a card (none: an online punch).
    void readCard(int chip)
    {
        TSIV3LeseTreiber *driver = w().SIDriver();
        ASSERT_NE(driver, nullptr);
        if (chip > 0) {
            auto card = std::make_unique<TControlCard>();
            card->CardNumber = chip;
            driver->ReadCards.push_back(std::move(card));
        }
        emit driver->DrvData();
        QCoreApplication::processEvents();
    }
    int leg() { return w().TeilnStDB.FieldByName(QStringLiteral("LNr")).AsInteger(); }
};

} // namespace

TEST_F(EntryDesk, AChipLandsOnTheCurrentLegAndTheCursorMovesOn)
{
    twoTeams();
    const int first = teamId();
    for (int chip : {1001, 1002, 1003, 1004}) {
        readCard(chip);
        EXPECT_EQ(w().ChildDB.State(), db::dsBrowse);
    }
    // the last leg moved on to leg 1 of the next team
    EXPECT_NE(teamId(), first);
    EXPECT_EQ(leg(), 1);
    EXPECT_EQ(w().LastChipNumber, 1004);
    QList<int> chips;
    for (int l = 1; l <= 4; ++l)
        chips << value(eventFolder(1), QStringLiteral("TeilnSt"), QStringLiteral("SIKartenNr"), 1000 + l,
                       QStringLiteral("LNr")).toInt();
    EXPECT_EQ(chips, (QList<int>{1, 2, 3, 4}));

    // an online punch takes nothing; a chip another runner holds asks, and No
    // keeps the row in edit with the number
    readCard(0);
    EXPECT_EQ(leg(), 1);
    EXPECT_EQ(w().TeilnStDB.State(), db::dsBrowse);
    messages.answer(mrOk, QStringLiteral("bereits einem anderen Laeufer"));
    messages.answer(mrNo, QStringLiteral("trotzdem"));
    readCard(1002);
    EXPECT_EQ(w().TeilnStDB.State(), db::dsEdit);
    EXPECT_EQ(w().TeilnStDB.FieldByName(QStringLiteral("SIKartenNr")).AsInteger(), 1002);
    EXPECT_EQ(leg(), 1);
}

TEST_F(EntryDesk, AnEmitChipReadTwiceIsStoredOnce)
{
    twoTeams();
    w().ChipArrived(2001, true);
    w().ChipArrived(2001, true); // the reader sends the card again
    EXPECT_EQ(leg(), 2);
    EXPECT_EQ(runner(1, QStringLiteral("SIKartenNr")).toInt(), 2001);
    EXPECT_EQ(runner(2, QStringLiteral("SIKartenNr")).toInt(), -1);
    w().TeilnStDB.Locate(QStringLiteral("LNr"), 2);
    w().ChipArrived(2002, true);
    // after another chip the first counts again (and is a duplicate now)
    messages.answer(mrOk, QStringLiteral("bereits einem anderen Laeufer"));
    messages.answer(mrYes, QStringLiteral("trotzdem"));
    w().ChipArrived(2001, true);
    EXPECT_EQ(runner(3, QStringLiteral("SIKartenNr")).toInt(), 2001);
}

TEST_F(EntryDesk, WhileTheUserEditsTheChipIsOnlyWrittenIntoTheField)
{
    twoTeams();
    w().TeilnStDB.Edit();
    w().TeilnStDB.FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("Jäger"));
    readCard(3001);
    EXPECT_EQ(w().TeilnStDB.State(), db::dsEdit);
    EXPECT_EQ(leg(), 1);
    EXPECT_EQ(w().TeilnStDB.FieldByName(QStringLiteral("SIKartenNr")).AsInteger(), 3001);
}

TEST_F(EntryDesk, NextRunnerWithoutChipSearchesOnwardAndStopsAtTheEnd)
{
    twoTeams();
    ASSERT_TRUE(setRunner(2, QStringLiteral("SIKartenNr"), 0));
    ASSERT_TRUE(setRunner(1, QStringLiteral("SIKartenNr"), 10));
    ASSERT_TRUE(setRunner(3, QStringLiteral("SIKartenNr"), 30));
    ASSERT_TRUE(setRunner(4, QStringLiteral("SIKartenNr"), 40));
    w().TeilnStDB.Locate(QStringLiteral("LNr"), 1);
    w().miMldJumpSIClick(); // chip 0 counts as none
    EXPECT_EQ(leg(), 2);
    w().miMldJumpSIClick(); // on to the next team, from its first leg
    EXPECT_EQ(w().ChildDB.RecNo(), 2);
    EXPECT_EQ(leg(), 1);
    w().TeilnStDB.Last();
    messages.answer(mrOk, QStringLiteral("Kein weiterer Teilnehmer ohne Chip gefunden"));
    w().miMldJumpSIClick();
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

TEST_F(EntryDesk, ChipSearchFindsTheRunnerAndReportsAMiss)
{
    twoTeams();
    w().ChildDB.Last();
    w().ShowTeamRunners();
    ASSERT_TRUE(setRunner(3, QStringLiteral("SIKartenNr"), 4711));
    w().ChildDB.First();
    int asked = 4711;
    w().AskChipNumberHook = [&] { return asked; };
    w().miSIKartesuchenClick();
    EXPECT_EQ(w().ChildDB.RecNo(), 2);
    EXPECT_EQ(leg(), 3);
    asked = 4712;
    messages.answer(mrOk, QStringLiteral("Kein Laeufer mit dieser Chipnr gefunden"));
    w().miSIKartesuchenClick();
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

TEST_F(EntryDesk, TheTeamSearchNeedsASortOrder)
{
    twoTeams();
    w().fld_indexname->SelectIndex(QString());
    w().UpdateActions();
    EXPECT_FALSE(w().miSuchen->isEnabled());
    EXPECT_FALSE(w().miSIKartesuchen->isEnabled());
    w().fld_indexname->SelectIndex(QStringLiteral("StartNr"));
    w().UpdateActions();
    EXPECT_TRUE(w().miSuchen->isEnabled());
}

TEST_F(EntryDesk, AnArchiveRunnerIsTakenOverWithAddressAndRentedMark)
{
    add(QStringLiteral("ArAdress"), {{QStringLiteral("Name"), QStringLiteral("x")}, {QStringLiteral("Ort"), QStringLiteral("Bülach")}}, true);
    const int archiveAddress = 1;
    add(QStringLiteral("ArTeiln"), {{QStringLiteral("IdNr"), 5}, {QStringLiteral("Name"), QStringLiteral("Grün")},
                                    {QStringLiteral("Vorname"), QStringLiteral("Jörg")}, {QStringLiteral("SIKartenNr"), -1},
                                    {QStringLiteral("AdressIdNr"), archiveAddress}}, true);
    add(QStringLiteral("ArTeiln"), {{QStringLiteral("IdNr"), 6}, {QStringLiteral("Name"), QStringLiteral("Roth")},
                                    {QStringLiteral("SIKartenNr"), 9999}, {QStringLiteral("AdressIdNr"), -1}}, true);
    NavAppCfg->ArchiveSetRented = true;
    NavAppCfg->QuickEnterMode = true;
    twoTeams();
    ASSERT_TRUE(w().ArchivTeilnDB.Locate(QStringLiteral("IdNr"), 5));
    w().TakeArchiveRunner(); // leg 1 is "N.N.": no question
    EXPECT_EQ(runner(1, QStringLiteral("Name")).toString(), QStringLiteral("Grün"));
    EXPECT_TRUE(runner(1, QStringLiteral("MietSIKarte")).toBool());
    const int address = runner(1, QStringLiteral("AdressIdNr")).toInt();
    EXPECT_EQ(value(eventFolder(1), QStringLiteral("Adress"), QStringLiteral("IdNr"), address, QStringLiteral("Ort")).toString(),
              QStringLiteral("Bülach"));
    EXPECT_EQ(value(eventFolder(1), QStringLiteral("Adress"), QStringLiteral("IdNr"), address, QStringLiteral("Name")).toString(),
              QStringLiteral("Jörg Grün"));

    // onto a named leg: asked first; a runner without address removes the old one
    w().TeilnStDB.Locate(QStringLiteral("LNr"), 1);
    ASSERT_TRUE(w().ArchivTeilnDB.Locate(QStringLiteral("IdNr"), 6));
    messages.answer(mrYes, QStringLiteral("ueberschrieben"));
    w().TakeArchiveRunner();
    EXPECT_EQ(runner(1, QStringLiteral("Name")).toString(), QStringLiteral("Roth"));
    EXPECT_FALSE(runner(1, QStringLiteral("MietSIKarte")).toBool());
    EXPECT_EQ(runner(1, QStringLiteral("AdressIdNr")).toInt(), -1);
    EXPECT_EQ(count(QStringLiteral("Adress"), QStringLiteral("IdNr"), address), 0);
}

TEST_F(EntryDesk, TheLayoutAfterTheDrawShowsStartNumbersAndPaidFees)
{
    openWindow();
    messages.answer(mrOk, QStringLiteral("Zum Setzen dieses Layouts"));
    w().SetPresetLayout(2);
    EXPECT_TRUE(NavAppCfg->ShowStno);
    EXPECT_TRUE(NavAppCfg->ShowPaid);
    EXPECT_TRUE(NavAppCfg->Archive);
    EXPECT_FALSE(NavAppCfg->QuickEnterMode);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());

    // the archive window opens beside it (an archive with a runner)
    add(QStringLiteral("ArTeiln"), {{QStringLiteral("IdNr"), 1}, {QStringLiteral("Name"), QStringLiteral("Aebi")}}, true);
    openWindow();
    EXPECT_FALSE(w().ArchiveWindow.isNull());
    QStringList shown;
    for (int c = 0; c < w().ChildDBGrid->ColumnCount() && shown.size() < 6; ++c) {
        if (!w().ChildDBGrid->isColumnHidden(c))
            shown << w().ChildDBGrid->Column(c).FieldName;
    }
    EXPECT_EQ(shown, (QStringList{QStringLiteral("StartNr"), QStringLiteral("KatNr"), QStringLiteral("StBez"),
                                  QStringLiteral("ClubNr"), QStringLiteral("IstStartgeld"), QStringLiteral("Bezahlt")}));
    // closed with the archive window hidden: the setting follows
    w().ArchiveWindow->hide();
    w().close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(NavAppCfg->Archive);
}

// Every column of the view menu, closed hidden and ticked after the window
// was opened again, is shown with a width.
TEST_F(EntryDesk, AViewColumnClosedHiddenIsShownWhenTickedAgain)
{
    QStringList items;
    for (QAction *item : openWindow().ViewItems)
        items << item->objectName();
    ASSERT_FALSE(items.isEmpty());
    const auto item = [this](const QString &name) {
        for (QAction *a : w().ViewItems)
            if (a->objectName() == name)
                return a;
        return static_cast<QAction *>(nullptr);
    };
    // The columns shown, and those of them without a width to see.
    const auto shown = [this](bool narrowOnly) {
        QStringList fields;
        for (TPmDBGrid *grid : {w().ChildDBGrid, w().TeilnStDBGrid})
            for (int c = 0; c < grid->ColumnCount(); ++c)
                if (!grid->isColumnHidden(c) && (!narrowOnly || grid->columnWidth(c) < 20))
                    fields << grid->Column(c).FieldName;
        return fields;
    };
    for (const QString &name : items) {
        SCOPED_TRACE(name.toStdString());
        if (!window)
            openWindow();
        ASSERT_NE(item(name), nullptr);
        if (item(name)->isChecked())
            item(name)->trigger();
        ASSERT_FALSE(item(name)->isChecked());
        w().close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(window.isNull());
        openWindow();
        ASSERT_FALSE(item(name)->isChecked());
        const qsizetype before = shown(false).size();
        item(name)->trigger();
        EXPECT_EQ(shown(false).size(), before + 1);
        EXPECT_EQ(shown(true), QStringList()) << shown(true).join(u' ').toStdString();
    }
}

TEST_F(EntryDesk, Screenshot)
{
    openWindow();
    ASSERT_TRUE(newTeam(1, 12));
    for (auto [l, name, vorname] : {std::tuple{1, "Müller", "Jörg"}, std::tuple{2, "Weiß", "Zoë"},
                                    std::tuple{3, "Ångström", "Björn"}}) {
        ASSERT_TRUE(setRunner(l, QStringLiteral("Name"), QString::fromUtf8(name)));
        ASSERT_TRUE(setRunner(l, QStringLiteral("Vorname"), QString::fromUtf8(vorname)));
    }
    ASSERT_TRUE(setRunner(1, QStringLiteral("SIKartenNr"), 2080712));
    ASSERT_TRUE(newTeam(2, 7));
    w().ChildDB.First();
    w().ShowTeamRunners();
    w().resize(900, 560);
    w().show();
    QCoreApplication::processEvents();
    QDir().mkpath(QStringLiteral(RDESK_SCREENSHOT_DIR));
    EXPECT_TRUE(w().grab().save(QStringLiteral(RDESK_SCREENSHOT_DIR "/TRlyMldTeilnehmerForm.png")));
    w().hide();
}

TEST_F(EntryDesk, TheMainMenuBindsTheEntryCommands)
{
    struct Areas final : IAreaCommands
    {
        QHash<QString, std::function<void()>> bound;
        QWidget owner;
        void BindCommand(const QString &itemName, std::function<void()> handler) override { bound[itemName] = handler; }
        void AddEventListener(std::function<void(bool)>) override {}
        QWidget *Owner() override { return &owner; }
        IMainFormUtil *WindowServices() override { return nullptr; }
    } areas;
    RegisterTeamWindows(areas);
    EXPECT_EQ(areas.bound.keys().size(), 2);
    EXPECT_TRUE(areas.bound.contains(QStringLiteral("miMldTeilnehmer")));
    EXPECT_TRUE(areas.bound.contains(QStringLiteral("tbMldTeilnehmer")));
}

// The window's reader over a line to a simulated station: its errors while it
// reads by itself reach the window and are shown, and its lamp follows the
// port, also when the port closes itself; "Starten" opens it again.
TEST_F(EntryDesk, TheReaderShowsItsErrorsAndItsLampFollowsThePort)
{
    auto pty = std::make_unique<test::PseudoTerminal>();
    ASSERT_TRUE(pty->valid());
    auto station = std::make_unique<test::SIStationSim>(*pty);
    twoTeams();
    TSIV3LeseTreiber *reader = w().SIDriver();
    ASSERT_NE(reader, nullptr);
    const auto lineTo = [reader](const test::PseudoTerminal &line) {
        reader->ComPort().Port = cp::PortCustom;
        reader->ComPort().PortName = line.devicePath();
        reader->ComPort().BaudRate = cp::Baud38400;
    };
    const QColor green(0, 255, 0), red(255, 0, 0);
    lineTo(*pty);
    w().miSIRestart->trigger();
    ASSERT_TRUE(reader->ComPort().Connected());
    EXPECT_EQ(reader->Led()->Color(), green);
    // The session started at the first try: the reader reports asynchronously.
    EXPECT_TRUE(reader->AsyncErrors);

    // An online punch with a wrong check sum is a read error.
    const QByteArray punch = QByteArray::fromHex("53051f050102000100 06");
    const std::uint16_t crc = TXstTreiber::CalcCrc(punch);
    QByteArray bad = punch + QByteArray(1, char(crc >> 8)) + QByteArray(1, char(crc & 0xFF));
    bad[11] = char(bad[11] ^ 0x5A);
    messages.answer(mrOk, QStringLiteral("Lesefehler"));
    station->sendFrame(bad);
    EXPECT_TRUE(test::eventually([&] { return messages.pendingAnswers() == 0; }));

    // The line goes away: the port closes itself, the lamp turns red and the
    // window says "nicht bereit".
    messages.answer(mrOk, QStringLiteral("nicht bereit"));
    station.reset();
    pty.reset();
    EXPECT_TRUE(test::eventually([&] { return !reader->ComPort().Connected(); }));
    EXPECT_EQ(reader->Led()->Color(), red);
    EXPECT_TRUE(test::eventually([&] { return messages.pendingAnswers() == 0; }));
    EXPECT_EQ(reader->Led()->Color(), red);

    // "Starten" opens the port again on the line that is back.
    pty = std::make_unique<test::PseudoTerminal>();
    ASSERT_TRUE(pty->valid());
    station = std::make_unique<test::SIStationSim>(*pty);
    lineTo(*pty);
    w().miSIRestart->trigger();
    EXPECT_TRUE(reader->ComPort().Connected());
    EXPECT_EQ(reader->Led()->Color(), green);
}
