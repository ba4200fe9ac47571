// The card check beside another desk: the SportIdent settings of an event
// whose cards were read under "Einlauf-Reihenfolge" are switched to
// "Zeitnahme" in the real dialogs of the real main window, and the check
// corrects every team while another finish desk (a process of its own)
// reads the cards of further runners; and another desk that types a finish
// between the check's first pass and its corrections.

#include "AnotherDesk.h"
#include "../frame/ModalDriver.h"
#include "support/GermanProgram.h"
#include "support/PeerWaits.h"
#include "support/QtTestHelpers.h"
#include "support/ScriptedMessageService.h"
#include "support/TestFolder.h"

#include "app/AreaRegistration.h"
#include "data/EventUi.h"
#include "data/LongLivedObjects.h"
#include "data/RlyWKDaten.h"
#include "data/WKCfg.h"
#include "devices/cards/CardCheck.h"
#include "devices/cards/SIKartenDB.h"
#include "frame/FrameEventUi.h"
#include "frame/RlyMain.h"
#include "frame/RlySICfgDlg.h"
#include "frame/RlyWKBearbeiten.h"
#include "frame/mainAllg.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QProcess>
#include <QPushButton>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>

// (A namespace of its own: the tests of this program share translation units.)
namespace rdesk::card_check_desk {
namespace {

using namespace test;

constexpr WKZeit ZeroTime = 9 * TenthsPerHour;
constexpr WKZeit Minute = TenthsPerMinute;
constexpr int Legs = 3;

// The finish (event time) of leg `leg` of team `team` on its SI-card 5.
WKZeit cardFinish(int team, int leg)
{
    return (35 * leg + team % 30) * Minute;
}

// An event of `teams` teams of three legs (category 1, starting at the zero
// time), runner 3 * (team - 1) + leg with chip 100000 + runner, whose cards
// were read under "Einlauf-Reihenfolge": stored, and no finish taken from
// them. The cards of the runners `unread` leaves out are not read yet.
class CheckedEvent
{
public:
    CheckedEvent(int teams, std::function<bool(int team, int leg)> unread = {})
    {
        PrepareGermanProgram(folder, objects, TEventServices{&eventUi, &cardCheck, {}});
        TRlyWKCfg &cfg = *RlyWKCfg;
        cfg.WKNr = 1;
        cfg.Name = QStringLiteral("Nachtstaffel");
        cfg.ZTDate = double(QDate(1899, 12, 30).daysTo(QDate::currentDate()));
        cfg.ZT = ZeroTime;
        cfg.ChipSystem = 1;
        cfg.SIOptionsOK = true;
        cfg.UseFinish = true;
        cfg.FinishType = 1; // "Einlauf-Reihenfolge"
        EXPECT_EQ(objects.wkDaten->CreateEventFolder(cfg), 0);
        objects.appCfg->SetWKI(1);
        EXPECT_EQ(objects.wkDaten->OpenEvent(1), 0);
        fill(teams, unread);
    }
    ~CheckedEvent()
    {
        if (main) {
            main->CloseAllChilds();
            QApplication::processEvents();
        }
        CloseGermanProgram(main, objects);
    }

    static int runner(int team, int leg) { return Legs * (team - 1) + leg; }

    QString databaseFile() const { return db::Database::filePathFor(objects.wkDaten->EventFolder); }

    // The stored times of every team: Start<n>, Ziel<n> by team.
    QHash<int, std::array<WKZeit, 8>> times() const
    {
        QHash<int, std::array<WKZeit, 8>> all;
        db::Table t;
        objects.wkDaten->AttachTable(t);
        t.SetTableName(QStringLiteral("Teiln"));
        t.Open();
        for (t.First(); !t.Eof(); t.Next()) {
            std::array<WKZeit, 8> row{};
            for (int leg = 1; leg <= 4; ++leg) {
                const auto timeOf = [&t](const QString &name) {
                    const db::Field &f = t.FieldByName(name);
                    return f.IsNull() ? NoTime : WKZeit(f.AsInteger());
                };
                row[std::size_t(2 * (leg - 1))] = timeOf(QStringLiteral("Start%1").arg(leg));
                row[std::size_t(2 * (leg - 1) + 1)] = timeOf(QStringLiteral("Ziel%1").arg(leg));
            }
            all.insert(t.FieldByName(QStringLiteral("IdNr")).AsInteger(), row);
        }
        return all;
    }

    // The main window, shown.
    TRlyMainForm &showMain()
    {
        main = std::make_unique<TRlyMainForm>([](IAreaCommands &areas) { RegisterAreas(areas); });
        SetMainWindow(main.get());
        main->resize(1024, 700);
        EXPECT_TRUE(showActive(*main));
        return *main;
    }

    TestFolder folder;
    ScriptedMessageService messages;
    TFrameEventUi eventUi;
    TEventCardCheck cardCheck;
    TLongLivedObjects objects;
    std::unique_ptr<TRlyMainForm> main;

private:
    void fill(int teams, const std::function<bool(int, int)> &unread)
    {
        const auto open = [](const char *name) {
            auto t = std::make_unique<db::Table>();
            UrWKDaten->AttachTable(*t);
            t->SetTableName(QLatin1String(name));
            t->Open();
            return t;
        };
        auto kat = open("Kat"), teiln = open("Teiln"), teilnSt = open("TeilnSt"), siTeiln = open("SITeiln");
        db::Transaction tx(*teiln->GetDatabase());
        kat->Append();
        kat->FieldByName(QStringLiteral("KatNr")).SetAsInteger(1);
        kat->FieldByName(QStringLiteral("KatKurz")).SetAsString(QStringLiteral("H"));
        kat->FieldByName(QStringLiteral("AnzL")).SetAsInteger(Legs);
        kat->FieldByName(QStringLiteral("StartZ1")).SetAsInteger(0);
        kat->FieldByName(QStringLiteral("RestartStr")).SetAsInteger(-1);
        kat->Post();
        TDBSITeilnSatz card(0, 0, RlyWKCfg->ZTDate, ZeroTime, false);
        card.Options = TCardOptions::From(*RlyWKCfg);
        for (int team = 1; team <= teams; ++team) {
            teiln->Append();
            teiln->FieldByName(QStringLiteral("IdNr")).SetAsInteger(team);
            teiln->FieldByName(QStringLiteral("StartNr")).SetAsInteger(team);
            teiln->FieldByName(QStringLiteral("KatNr")).SetAsInteger(1);
            teiln->FieldByName(QStringLiteral("StBez")).SetAsString(QStringLiteral("Team %1").arg(team));
            teiln->Post();
            for (int leg = 1; leg <= Legs; ++leg) {
                const int id = runner(team, leg);
                teilnSt->Append();
                teilnSt->FieldByName(QStringLiteral("IdNr")).SetAsInteger(id);
                teilnSt->FieldByName(QStringLiteral("StIdNr")).SetAsInteger(team);
                teilnSt->FieldByName(QStringLiteral("LNr")).SetAsInteger(leg);
                teilnSt->FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("Laeufer%1").arg(id));
                teilnSt->FieldByName(QStringLiteral("SIKartenNr")).SetAsInteger(100000 + id);
                teilnSt->Post();
                if (unread && unread(team, leg))
                    continue;
                card.Init(0, ZeroTime, RlyWKCfg->ZTDate, false);
                card.RecNo = id;
                card.SCVersion = SC12Hour;
                card.SIKartenNr = 100000 + id;
                card.FinishRec = {2, -1, cardFinish(team, leg)};
                card.Punches.AddStempel(0, 31, cardFinish(team, leg) - 5 * Minute);
                // Read under "Einlauf-Reihenfolge": the card gave its leg no finish.
                card.LegFinish = NoTime;
                EXPECT_TRUE(card.SaveToDataset(*siTeiln));
            }
        }
        tx.commit();
    }
};

// Counts the check's passes as they begin; `atCorrections` runs when the
// corrections begin.
class HookedEventUi final : public IEventUi
{
public:
    class Box final : public IProgressBox
    {
    public:
        explicit Box(HookedEventUi &ui) : m_ui(ui) {}
        void Show() override {}
        void Hide() override {}
        void SetRange(int, int) override {}
        void StepIt() override {}
        void SetText(const QString &) override {}
        QString Text() const override { return {}; }
        void SetSubText(const QString &text) override
        {
            if (text == QStringLiteral("Korrigiere Start-/Zielzeiten ...") && m_ui.atCorrections)
                m_ui.atCorrections();
        }

    private:
        HookedEventUi &m_ui;
    };
    std::unique_ptr<IProgressBox> CreateProgressBox(const QString &, const QString &) override
    {
        return std::make_unique<Box>(*this);
    }
    TNameSplitChoice AskNameSplit(const QStringList &) override { return nsVornameNachname; }
    void EditEventSettings(const QString &) override {}
    std::function<void()> atCorrections;
};

// Every team of `times` holds its cards' finishes and changes over at them,
// but for the last legs `last` names: those hold the finish given there, the
// card's of another desk (`lastIsCards`: the unused fourth leg changes over
// at it, as at every card's) or one typed (the fourth leg keeps no start).
void expectCorrected(const QHash<int, std::array<WKZeit, 8>> &times, int teams, const QHash<int, WKZeit> &last,
                     bool lastIsCards)
{
    ASSERT_EQ(times.size(), teams);
    int wrong = 0;
    for (int team = 1; team <= teams && wrong < 5; ++team) {
        const std::array<WKZeit, 8> &t = times.value(team);
        const WKZeit finish = last.value(team, cardFinish(team, 3));
        const WKZeit after = last.contains(team) && !lastIsCards ? NoTime : finish;
        const std::array<WKZeit, 7> want{NoTime,           cardFinish(team, 1), cardFinish(team, 1),
                                         cardFinish(team, 2), cardFinish(team, 2), finish, after};
        for (std::size_t i = 0; i < want.size(); ++i) {
            if (t[i] != want[i]) {
                ADD_FAILURE() << "team " << team << " field " << i << ": " << t[i] << " instead of " << want[i];
                ++wrong;
            }
        }
    }
}

// The check's first pass finds the cards to take; before its corrections
// another desk types team 5's last leg. The check corrects every team, team 5
// from what that desk left: its typed finish stays, its cards' finishes
// come.
TEST(CardCheckDesk, ATeamAnotherDeskTypedBeforeTheCorrectionsIsCorrectedFromWhatItLeft)
{
    constexpr int Teams = 20;
    CheckedEvent event(Teams);
    test::AnotherDesk other(event.databaseFile());
    const WKZeit typed = 2 * TenthsPerHour + 7 * Minute;
    HookedEventUi ui;
    ui.atCorrections = [&] {
        other.write(QStringLiteral("UPDATE Teiln SET Ziel3 = %1, \"_ver\" = \"_ver\" + 1 WHERE IdNr = 5").arg(typed));
    };
    RlyWKCfg->FinishType = 0; // "Zeitnahme"
    EXPECT_EQ(CheckEventCardTimes(*RlyWKDaten, *RlyWKCfg, ui), Teams);
    expectCorrected(event.times(), Teams, {{5, typed}}, false);
    EXPECT_EQ(event.messages.shown().size(), 0);
}

// At the size of a large relay, from the real dialogs: "Wettkampf >
// Bearbeiten", "Einstellungen", mode "Zeitnahme", OK. Meanwhile another
// finish desk reads the last runners' cards of every tenth team, from the
// moment the check holds the write lock for its corrections on. The cards it
// stores while some teams are corrected and others not show that the check
// let it write in the middle; every team ends with its cards' finishes,
// whichever desk wrote first.
TEST(CardCheckDesk, TheCheckCorrectsALargeRelayWhileAnotherDeskReadsCards)
{
    constexpr int Teams = 2000;
    constexpr int PeerMinutes = 200;
    const auto readByTheOtherDesk = [](int team, int leg) { return leg == 3 && team % 10 == 0; };
    CheckedEvent event(Teams, readByTheOtherDesk);
    TRlyMainForm &main = event.showMain();
    // The check holds the lock a tenth of its usual moment at a time: on a
    // fast machine it corrects 2,000 teams in a few of its usual moments, and
    // a card waits for two of them (the arrival's look whether the event is
    // writable, then its write).
    struct ShortSlices
    {
        ShortSlices() { SetCheckSliceMs(10); }
        ~ShortSlices() { SetCheckSliceMs(0); }
    } shortSlices;

    // Its first card before the check, the others from the moment the check
    // holds the write lock: a desk that has read cards before reads the next
    // one at once.
    QStringList arguments{event.folder.path(), QString::number(PeerMinutes)};
    QHash<int, WKZeit> peerFinish;
    for (int team = 10; team <= Teams; team += 10) {
        if (team == 20)
            arguments << QStringLiteral("writing");
        arguments << QString::number(100000 + CheckedEvent::runner(team, 3));
        // Its card i finishes `PeerMinutes` + 3 + i minutes after the zero time.
        peerFinish.insert(team, (PeerMinutes + 3 + int(peerFinish.size())) * Minute);
    }
    QProcess desk;
    desk.start(QStringLiteral(RDESK_DESK_PEER), arguments);
    ASSERT_TRUE(desk.waitForStarted(test::kPeerHangMs));
    ASSERT_TRUE(test::WaitForPeerLine(desk));
    ASSERT_EQ(desk.readLine().trimmed(), "stored 100030");

    bool checked = false;
    whenModal<TRlyWKBearbeitenForm>([&](TRlyWKBearbeitenForm &form) {
        whenModal<TRlySICfgForm>([&](TRlySICfgForm &si) {
            auto *mode = si.findChild<QComboBox *>(QStringLiteral("fld_SIZielPostenTyp"));
            ASSERT_NE(mode, nullptr);
            mode->setCurrentIndex(0); // "Zeitnahme"
            si.findChild<QPushButton *>(QStringLiteral("btn_OK"))->click();
            checked = true;
        });
        form.findChild<QPushButton *>(QStringLiteral("btn_SICfg"))->click();
        form.findChild<QPushButton *>(QStringLiteral("btn_OK"))->click();
    });
    QAction *edit = main.findChild<QAction *>(QStringLiteral("miWKBearbeiten"));
    ASSERT_NE(edit, nullptr);
    edit->trigger();
    ASSERT_TRUE(checked);
    EXPECT_EQ(RlyWKCfg->FinishType, 0);

    ASSERT_TRUE(test::WaitForPeerEnd(desk));
    const QList<QByteArray> lines = desk.readAllStandardOutput().split('\n');
    EXPECT_TRUE(lines.contains("writing"));
    EXPECT_EQ(desk.exitCode(), 0) << desk.readAllStandardError().toStdString();
    int storedMeanwhile = 0;
    for (const QByteArray &line : lines) {
        if (!line.startsWith("teams "))
            continue;
        const int corrected = line.mid(6).toInt();
        if (corrected > 0 && corrected < Teams)
            ++storedMeanwhile;
    }
    EXPECT_GT(storedMeanwhile, 0) << "no card of the other desk was stored while the check corrected the teams\n"
                                  << lines.join('\n').left(600).toStdString();
    EXPECT_TRUE(lines.contains("stored " + QByteArray::number(peerFinish.size()) + " of "
                               + QByteArray::number(peerFinish.size())));

    expectCorrected(event.times(), Teams, peerFinish, true);
    for (const ShownMessage &m : event.messages.shown())
        ADD_FAILURE() << "box: " << m.text.toStdString();
}

} // namespace
} // namespace rdesk::card_check_desk
