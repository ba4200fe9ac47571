// A small race day: eight teams of three legs read at the finish over a
// pseudo-terminal by the finish desk process (read-out window and automatic
// provisional results to PDF), a lost chip's finish typed by the manual desk
// process, and the finish desk killed with SIGKILL after ten cards and
// started again. Every card ends up stored once in the event and in the chip
// log, and the teams hold the times and status of their cards.

#include "RaceCards.h"

#include "support/ScriptedMessageService.h"
#include "support/TestFolder.h"

#include "data/AppCfgAllg.h"
#include "data/LongLivedObjects.h"
#include "data/RlyWKDaten.h"
#include "data/ShippedLayouts.h"
#include "data/WKCfg.h"
#include "platform/Paths.h"
#include "platform/db/Table.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

namespace rdesk::test {
namespace {

using race::TManualTime;
using race::TRaceCard;

constexpr int ZeroSecs = 10 * 3600;   // the event's zero time, 10:00
constexpr int Teams = 8;
constexpr int Legs = 3;

int chipOf(int team, int leg) { return 500000 + team * 10 + leg; }

class RaceDayTest : public ::testing::Test
{
protected:
    RaceDayTest()
    {
        paths::setProgramName(QStringLiteral("rdesk3"));
        QFile shipped(QStringLiteral(RDESK_RESOURCES_DIR "/rdesk3.MLF"));
        EXPECT_TRUE(shipped.open(QIODevice::ReadOnly));
        folder.write(QStringLiteral("rdesk3.MLF"), shipped.readAll());
        folder.write(QStringLiteral("rdesk3.ini"), "[General]\r\nLanguage=3\r\n");
        objects.CreateAppCfg();
        objects.CreateWKCfg();
        objects.CreateWKDaten();
        EXPECT_GT(InstallShippedLayouts(*objects.appCfg, QStringLiteral(RDESK_RESOURCES_DIR)), 0);
        objects.appCfg->Save();

        TRlyWKCfg event;
        event.WKNr = 1;
        event.Name = QStringLiteral("Nachtstaffel");
        event.ZTDate = double(QDate(1899, 12, 30).daysTo(QDate::currentDate()));
        event.ZT = ZeroSecs * 10;
        event.ChipSystem = 1;
        event.SIOptionsOK = true;
        event.UseFinish = true;
        event.FinishType = 0;
        EXPECT_EQ(objects.wkDaten->CreateEventFolder(event), 0);
        EXPECT_EQ(objects.wkDaten->OpenEvent(1), 0);
        objects.appCfg->SetWKI(1);
        objects.appCfg->Save();
        fillEvent();
    }
    ~RaceDayTest() override
    {
        m_tables.clear();
        objects.Release();
        paths::setProgramName({});
    }

    db::Table &table(const char *name)
    {
        auto &t = m_tables[name];
        if (!t) {
            t = std::make_unique<db::Table>();
            objects.wkDaten->AttachTable(*t);
            t->SetTableName(QLatin1String(name));
        }
        if (!t->Active())
            t->Open();
        t->Refresh();
        return *t;
    }
    void append(const char *name, std::initializer_list<std::pair<const char *, QVariant>> values)
    {
        db::Table &t = table(name);
        t.Append();
        const QString n = QLatin1String(name);
        if (n == QLatin1String("Kat"))
            objects.wkDaten->SetKatDefaults(t);
        else if (n == QLatin1String("Club"))
            objects.wkDaten->SetClubDefaults(t);
        else if (n == QLatin1String("Teiln"))
            objects.wkDaten->SetTeilnDefaults(t);
        else if (n == QLatin1String("TeilnSt"))
            objects.wkDaten->SetTeilnStDefaults(t);
        for (const auto &[field, v] : values)
            t.FieldByName(QLatin1String(field)).SetValue(v);
        t.Post();
    }
    int teamInt(int id, const QString &field)
    {
        db::Table &t = table("Teiln");
        EXPECT_TRUE(t.Locate(QStringLiteral("IdNr"), id));
        const db::Field &f = t.FieldByName(field);
        return f.IsNull() ? -1 : f.AsInteger();
    }

    // Category H21 of three legs on three courses (leg n: codes 10n+21 ..
    // 10n+23), two clubs, teams 1..8 with start numbers 101..108; the
    // runner of leg 3 of team 7 runs with the chip of leg 1.
    void fillEvent()
    {
        append("Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", QStringLiteral("Herren Über 21")}, {"AnzL", Legs},
                       {"StartZ1", 10 * 600}, {"BahnNr1", 1}, {"BahnNr2", 2}, {"BahnNr3", 3}});
        for (int bahn = 1; bahn <= Legs; ++bahn)
            append("BahnTeil", {{"IdNr", bahn}, {"BahnNr", bahn}, {"TbNr", 1}, {"Var", "A"},
                                {"CodeNr1", courseCode(bahn, 0)}, {"CodeNr2", courseCode(bahn, 1)},
                                {"CodeNr3", courseCode(bahn, 2)}, {"CodeNr4", -1}});
        append("Club", {{"ClubNr", 1}, {"Ort", QStringLiteral("Zürich")}, {"Abk", "OLG"}, {"Nat", "SUI"}});
        append("Club", {{"ClubNr", 2}, {"Ort", QStringLiteral("Göteborg")}, {"Abk", "OK Ravinen"}, {"Nat", "SWE"}});
        for (int team = 1; team <= Teams; ++team) {
            append("Teiln", {{"IdNr", team}, {"StartNr", 100 + team}, {"KatNr", 1}, {"ClubNr", 1 + team % 2},
                             {"StBez", QStringLiteral("Staffel %1").arg(team)}});
            for (int leg = 1; leg <= Legs; ++leg)
                append("TeilnSt", {{"IdNr", team * 10 + leg}, {"StIdNr", team}, {"LNr", leg},
                                   {"Name", QStringLiteral("Läufer%1").arg(team * 10 + leg)}, {"Vorname", "Eva"},
                                   {"Var", "A"}, {"SIKartenNr", sharedChip(team, leg) ? chipOf(team, 1) : chipOf(team, leg)}});
        }
    }
    static int courseCode(int leg, int i) { return 21 + 10 * leg + i; }
    static bool sharedChip(int team, int leg) { return team == 7 && leg == 3; }

    // The cards of the race: leg n finishes at 10:00 + 20n minutes + 20 s
    // per team. Team 3 leg 2 misses its second control, team 5 leg 3 did
    // not punch the finish, team 8 leg 2 lost its chip (its finish is typed).
    static QList<TRaceCard> raceCards()
    {
        QList<TRaceCard> cards;
        for (int leg = 1; leg <= Legs; ++leg)
            for (int team = 1; team <= Teams; ++team) {
                if (team == 8 && leg == 2)
                    continue;
                TRaceCard c;
                c.Chip = sharedChip(team, leg) ? chipOf(team, 1) : chipOf(team, leg);
                c.StartNo = 100 + team;
                c.Leg = leg;
                c.FinishSecs = finishSecs(team, leg);
                for (int i = 0; i < 3; ++i)
                    if (!(team == 3 && leg == 2 && i == 1))
                        c.Punches.append({courseCode(leg, i), c.FinishSecs - 300 + 60 * i});
                if (team == 5 && leg == 3)
                    c.FinishSecs = -1;
                cards.append(c);
            }
        return cards;
    }
    static int finishSecs(int team, int leg) { return ZeroSecs + leg * 1200 + team * 20; }

    TestFolder folder;
    ScriptedMessageService messages;
    TLongLivedObjects objects;

private:
    std::map<std::string, std::unique_ptr<db::Table>> m_tables;
};

TEST_F(RaceDayTest, CardsReadThroughAKilledDeskAreStoredOnceWithTheirTeamTimes)
{
    race::TRaceDayOptions o;
    o.ProgramFolder = folder.path();
    o.EventFolder = objects.wkDaten->EventFolder;
    o.Cards = raceCards();
    o.ManualTimes = {TManualTime{108, 2, finishSecs(8, 2)}};
    o.Speed = 300;
    o.AutoPrint = true;
    o.AutoPrintSecs = 600;
    o.PdfFolder = qEnvironmentVariableIsSet("RACE_PDF") ? qEnvironmentVariable("RACE_PDF") : folder.file(QStringLiteral("pdf"));
    o.KillAfterCards = 10;
    const race::TRaceDayReport r = race::RunRaceDay(o);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_EQ(r.CardsSent, o.Cards.size());
    EXPECT_EQ(r.CardsStored, o.Cards.size());
    EXPECT_EQ(r.Restarts, 1);
    EXPECT_EQ(r.ManualTyped, 1);
    EXPECT_GE(r.AutoPrints, 1);
    EXPECT_TRUE(QFileInfo(o.PdfFolder + QStringLiteral("/auto-1.pdf")).size() > 0);
    // A card acknowledged right before the kill may miss its timing line.
    EXPECT_GE(r.CardPathMs.size(), o.Cards.size() - 1);
    EXPECT_GT(r.PeakRssKb, 0);
    EXPECT_GE(r.BeyondCommitMs.size(), o.Cards.size() - 1);
    EXPECT_TRUE(r.Boxes.isEmpty()) << r.Boxes.join(u'\n').toStdString();
    QList<double> path = r.CardPathMs;
    std::sort(path.begin(), path.end());
    std::printf("%d cards, card path median %.1f ms, slowest %.1f ms, peak memory %lld kB, %d automatic prints\n",
                r.CardsSent, path.value(path.size() / 2), path.value(path.size() - 1), r.PeakRssKb, r.AutoPrints);

    // The automatic printing listed the teams once they had finished (team 5
    // has no finish time on leg 3 and waits for the finish desk).
    QString printed;
    for (const QString &pdf : QDir(o.PdfFolder).entryList({QStringLiteral("auto-*.pdf")})) {
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QDir(o.PdfFolder).filePath(pdf), QStringLiteral("-")});
        ASSERT_TRUE(text.waitForFinished(30000));
        printed += QString::fromUtf8(text.readAllStandardOutput());
    }
    for (int team = 1; team <= Teams; ++team)
        EXPECT_EQ(printed.contains(QStringLiteral("Staffel %1").arg(team)), team != 5) << team << printed.toStdString();

    // The two desks as the organiser saw them.
    QDir().mkpath(QStringLiteral(RDESK_SCREENSHOT_DIR));
    for (const auto &[from, to] : {std::pair{o.PdfFolder + QStringLiteral("/race_finish_desk.png"), QStringLiteral("RaceFinishDesk.png")},
                                   std::pair{o.PdfFolder + QStringLiteral("/race_results.png"), QStringLiteral("RaceResults.png")},
                                   std::pair{folder.file(QStringLiteral("race_manual_desk.png")), QStringLiteral("RaceManualDesk.png")}}) {
        QFile::remove(QStringLiteral(RDESK_SCREENSHOT_DIR "/") + to);
        EXPECT_TRUE(QFile::copy(from, QStringLiteral(RDESK_SCREENSHOT_DIR "/") + to)) << from.toStdString();
    }

    for (int team = 1; team <= Teams; ++team)
        for (int leg = 1; leg <= Legs; ++leg) {
            SCOPED_TRACE(testing::Message() << "team " << team << " leg " << leg);
            const QString n = QString::number(leg);
            const int ziel = teamInt(team, QStringLiteral("Ziel") + n);
            if (team == 5 && leg == 3) {
                EXPECT_EQ(ziel, NoTime);
                continue;
            }
            EXPECT_EQ(ziel, finishSecs(team, leg) * 10 - ZeroSecs * 10);
            EXPECT_EQ(teamInt(team, QStringLiteral("NcKen") + n), team == 3 && leg == 2 ? 3 : 0);
            if (leg < Legs) {
                EXPECT_EQ(teamInt(team, QStringLiteral("Start") + QString::number(leg + 1)), ziel);
            }
        }
}

} // namespace
} // namespace rdesk::test
