// The card check of an event: team times corrected from the stored cards.

#include "devices/cards/CardCheck.h"

#include "data/EventUi.h"
#include "data/WKDatenFixture.h"
#include "devices/cards/LegRejudge.h"
#include "devices/cards/SIKartenDB.h"
#include "devices/emit/EmitRecords.h"

namespace rdesk {
namespace {

constexpr WKZeit H = TenthsPerHour;
constexpr WKZeit M = TenthsPerMinute;

class RecordingBox final : public IProgressBox
{
public:
    explicit RecordingBox(QStringList &log) : m_log(log) {}
    void Show() override {}
    void Hide() override {}
    void SetRange(int, int) override {}
    void StepIt() override {}
    void SetText(const QString &text) override { m_text = text; }
    QString Text() const override { return m_text; }
    void SetSubText(const QString &text) override { m_log << text; }

private:
    QStringList &m_log;
    QString m_text;
};

class RecordingUi final : public IEventUi
{
public:
    std::unique_ptr<IProgressBox> CreateProgressBox(const QString &caption, const QString &text) override
    {
        log << caption << text;
        return std::make_unique<RecordingBox>(log);
    }
    TNameSplitChoice AskNameSplit(const QStringList &) override { return nsVornameNachname; }
    void EditEventSettings(const QString &) override {}
    QStringList log;
};

class CardCheckTest : public test::WKDatenFixture
{
protected:
    void SetUp() override
    {
        makeDaten(TEventServices{&ui, &check, {}});
        ASSERT_EQ(createEvent(1), 0);
        ASSERT_EQ(open(1), 0);
        cfg->ZT = 10 * H;
        cfg->ZTDate = DateTimeToDays(QDateTime(QDate(2026, 12, 14), QTime(0, 0)));
        cfg->UseFinish = true;
        cfg->FinishType = 0;
        cfg->ChipSystem = 1;
        const QString f = eventFolder(1);
        addRow(f, QStringLiteral("Kat"), {{"KatNr", 1}, {"AnzL", 3}, {"StartZ1", 0}, {"RestartStr", -1}});
        addRow(f, QStringLiteral("Teiln"), {{"IdNr", 1}, {"KatNr", 1}, {"Start1", NoTime}, {"Ziel1", 1 * H},
                                            {"Start2", 1 * H}, {"Ziel2", 2 * H}, {"Start3", 2 * H},
                                            {"Ziel3", 3 * H}});
        for (int leg = 1; leg <= 3; ++leg)
            addRow(f, QStringLiteral("TeilnSt"), {{"IdNr", 10 + leg}, {"StIdNr", 1}, {"LNr", leg}});
    }

    // Stores a 24-hour card of runner `id` finished at event time `finish`
    // (with the event's present zero time).
    void storeCard(int id, WKZeit finish)
    {
        db::Table t;
        t.SetTableName(QStringLiteral("SITeiln"));
        daten->AttachTable(t);
        t.Open();
        TDBSITeilnSatz card(id, 0, cfg->ZTDate, cfg->ZT, false);
        card.Options = TCardOptions::From(*cfg);
        card.SCVersion = SC24Hour;
        card.SIKartenNr = 1000 + id;
        card.FinishRec = {2, -1, finish};
        card.Punches.AddStempel(0, 31, finish - 5 * M);
        ASSERT_TRUE(card.SaveToDataset(t));
    }
    void placeLegThreesSi5CardAgainstALateStart();
    // The finish the stored card of runner `id` gave its leg.
    void setCardLegFinish(int id, WKZeit finish)
    {
        db::Table t;
        t.SetDatabaseName(eventFolder(1));
        t.SetTableName(QStringLiteral("SITeiln"));
        t.Open();
        ASSERT_TRUE(t.Locate(QStringLiteral("IdNr"), id));
        t.Edit();
        t.FieldByName(LegFinishField).SetAsInteger(finish);
        t.Post();
    }
    int team(const char *field) const
    {
        return value(eventFolder(1), QStringLiteral("Teiln"), QStringLiteral("IdNr"), 1, QLatin1String(field)).toInt();
    }
    void setTeam(const char *field, QVariant v)
    {
        db::Table t;
        t.SetDatabaseName(eventFolder(1));
        t.SetTableName(QStringLiteral("Teiln"));
        t.Open();
        ASSERT_TRUE(t.Locate(QStringLiteral("IdNr"), 1));
        t.Edit();
        t.FieldByName(QLatin1String(field)).SetValue(v);
        t.Post();
    }
    void setKat(const char *field, QVariant v)
    {
        db::Table t;
        t.SetDatabaseName(eventFolder(1));
        t.SetTableName(QStringLiteral("Kat"));
        t.Open();
        ASSERT_TRUE(t.Locate(QStringLiteral("KatNr"), 1));
        t.Edit();
        t.FieldByName(QLatin1String(field)).SetValue(v);
        t.Post();
    }

    RecordingUi ui;
    TEventCardCheck check;
};

TEST_F(CardCheckTest, CardFinishCorrectsTheLegAndTheNextStart)
{
    storeCard(12, 2 * H + 10 * M);
    EXPECT_EQ(CheckEventCardTimes(*daten, *cfg, ui), 1);
    EXPECT_EQ(team("Ziel2"), 2 * H + 10 * M);
    EXPECT_EQ(team("Start3"), 2 * H + 10 * M);
    EXPECT_EQ(team("Ziel1"), 1 * H);
    EXPECT_EQ(team("Ziel3"), 3 * H);
    EXPECT_EQ(ui.log, (QStringList{QStringLiteral("Chip-Pruefung"), QStringLiteral("Ueberpruefe Stempelzeiten ..."),
                                   QStringLiteral("Korrigiere Start-/Zielzeiten ...")}));
    // Checked again: nothing left to correct.
    EXPECT_EQ(CheckEventCardTimes(*daten, *cfg, ui), 0);
}

// Leg 2's finish typed 12 hours late (14:00, its card says 2:10) and leg
// 3's SI-card 5 (finish punch 2:40) placed against that start at 14:40.
void CardCheckTest::placeLegThreesSi5CardAgainstALateStart()
{
    storeCard(12, 2 * H + 10 * M);
    setTeam("Ziel2", 14 * H);
    setTeam("Start3", 14 * H);
    setTeam("Ziel3", 14 * H + 40 * M);
    {
        db::Table t;
        t.SetTableName(QStringLiteral("SITeiln"));
        daten->AttachTable(t);
        t.Open();
        TDBSITeilnSatz card(13, 0, cfg->ZTDate, cfg->ZT, false);
        card.Options = TCardOptions::From(*cfg);
        card.SCVersion = SC12Hour;
        card.SIKartenNr = 1013;
        card.FinishRec = {2, -1, 2 * H + 40 * M};
        card.Punches.AddStempel(0, 31, 2 * H + 35 * M);
        ASSERT_TRUE(card.SaveToDataset(t));
    }
    setCardLegFinish(13, 14 * H + 40 * M);
}

// Leg 2's finish was typed 12 hours late and leg 3's SI-card 5 placed
// against it (finish punch 2:40 at 14:40). The check gives leg 2 its card's
// finish 2:10 and leg 3 that start: the SI-card 5 is placed against it, a
// leg of 30 minutes, not one of 12:30.
TEST_F(CardCheckTest, AStartTheCheckMovesPlacesTheSi5CardAfterItAgain)
{
    placeLegThreesSi5CardAgainstALateStart();
    if (HasFatalFailure())
        return;
    EXPECT_EQ(CheckEventCardTimes(*daten, *cfg, ui), 1);
    EXPECT_EQ(team("Ziel2"), 2 * H + 10 * M);
    EXPECT_EQ(team("Start3"), 2 * H + 10 * M);
    EXPECT_EQ(team("Ziel3"), 2 * H + 40 * M);
    EXPECT_EQ(value(eventFolder(1), QStringLiteral("SITeiln"), QStringLiteral("IdNr"), 13, LegFinishField).toInt(),
              2 * H + 40 * M);
    EXPECT_EQ(CheckEventCardTimes(*daten, *cfg, ui), 0);
}

// "Staffel-Modus" takes no finish of the last leg from its card, but the
// start the check moves is the SI-card 5's as for any writer: the untouched
// finish its read placed against the wrong start (14:40, 12:30 after the new
// start of 2:10) is placed against the new one, a leg of 30 minutes.
TEST_F(CardCheckTest, RelayModePlacesTheLastLegsSi5CardAgainstTheStartItMoves)
{
    cfg->FinishType = 2;
    placeLegThreesSi5CardAgainstALateStart();
    if (HasFatalFailure())
        return;
    EXPECT_EQ(CheckEventCardTimes(*daten, *cfg, ui), 1);
    EXPECT_EQ(team("Ziel2"), 2 * H + 10 * M);
    EXPECT_EQ(team("Start3"), 2 * H + 10 * M);
    EXPECT_EQ(team("Ziel3"), 2 * H + 40 * M);
    EXPECT_EQ(value(eventFolder(1), QStringLiteral("SITeiln"), QStringLiteral("IdNr"), 13, LegFinishField).toInt(),
              2 * H + 40 * M);
    EXPECT_EQ(CheckEventCardTimes(*daten, *cfg, ui), 0);
}

// The check gives leg 1 its card's finish 1:40, later than the finish 1:30
// typed for leg 2 (no card): leg 2 keeps the start it had, no leg gets a
// start after its finish.
TEST_F(CardCheckTest, AFinishCorrectedPastTheNextLegsFinishLeavesItsStart)
{
    storeCard(11, 1 * H + 40 * M);
    setTeam("Ziel2", 1 * H + 30 * M);
    messages.answer(mrOk, QStringLiteral("Lnr 1  ") + NextStartKeptText());
    EXPECT_EQ(CheckEventCardTimes(*daten, *cfg, ui), 1);
    EXPECT_EQ(messages.pendingAnswers(), 0);
    EXPECT_EQ(team("Ziel1"), 1 * H + 40 * M);
    EXPECT_EQ(team("Start2"), 1 * H);
    EXPECT_EQ(team("Ziel2"), 1 * H + 30 * M);
}

TEST_F(CardCheckTest, LegsWithoutACardKeepTheirTimes)
{
    // Leg 1 ran 13 hours and has no stored card; leg 2's card corrects.
    setTeam("Ziel1", 13 * H);
    setTeam("Start2", 13 * H);
    setTeam("Ziel2", 14 * H);
    setTeam("Start3", 14 * H);
    storeCard(12, 14 * H + 10 * M);
    // Leg 3 holds its finish 3:00 before leg 2's: its start stays, and the
    // check says so.
    messages.answer(mrOk, QStringLiteral("Lnr 2  ") + NextStartKeptText());
    EXPECT_EQ(CheckEventCardTimes(*daten, *cfg, ui), 1);
    EXPECT_EQ(messages.pendingAnswers(), 0);
    EXPECT_EQ(team("Start3"), 14 * H);
    EXPECT_EQ(team("Ziel1"), 13 * H);
    EXPECT_EQ(team("Start2"), 13 * H);
    EXPECT_EQ(team("Ziel2"), 14 * H + 10 * M);
}

TEST_F(CardCheckTest, RestartAndMassStartKeepTheNextStart)
{
    storeCard(12, 2 * H + 10 * M);
    setKat("RestartStr", 3);
    CheckEventCardTimes(*daten, *cfg, ui);
    EXPECT_EQ(team("Ziel2"), 2 * H + 10 * M);
    EXPECT_EQ(team("Start3"), 2 * H);
    setKat("RestartStr", -1);
    // The team's finish as the card gave it before (another zero time).
    setTeam("Ziel2", 2 * H);
    setCardLegFinish(12, 2 * H);
    setTeam("Start3", NotStartTime);
    CheckEventCardTimes(*daten, *cfg, ui);
    EXPECT_EQ(team("Ziel2"), 2 * H + 10 * M);
    EXPECT_EQ(team("Start3"), NotStartTime);
}

// A finish typed at a desk (one other than the finish the card gave its leg
// when it was stored) is the leg's own: the check leaves it and its
// changeover, also after the finish type was switched.
TEST_F(CardCheckTest, ATypedFinishIsLeftAsItIs)
{
    storeCard(12, 2 * H + 10 * M);
    setCardLegFinish(12, NoTime); // stored while the finish came not from the cards
    setTeam("Ziel2", 2 * H + 20 * M);
    setTeam("Start3", 2 * H + 20 * M);
    EXPECT_EQ(CheckEventCardTimes(*daten, *cfg, ui), 0);
    EXPECT_EQ(team("Ziel2"), 2 * H + 20 * M);
    EXPECT_EQ(team("Start3"), 2 * H + 20 * M);
}

TEST_F(CardCheckTest, RelayModeLeavesTheLastLegsFinish)
{
    cfg->FinishType = 2;
    storeCard(13, 3 * H + 7 * M);
    EXPECT_EQ(CheckEventCardTimes(*daten, *cfg, ui), 0);
    EXPECT_EQ(team("Ziel3"), 3 * H);
}

// The card's changeover writes the start of the unused leg after a
// category's last too; the correction of the last leg's finish moves it
// with it, unless the leg after is marked for the mass start or the last
// leg's finish is none of the card's (relay mode).
TEST_F(CardCheckTest, TheUnusedLegAfterTheLastChangesOverAtTheCorrectedFinish)
{
    struct Case
    {
        const char *what;
        int finishType;
        WKZeit start4;
        WKZeit given; // the finish the card gave its leg when it was read
        WKZeit ziel3, want4;
    };
    const Case cases[] = {
        {"timing", 0, 3 * H, 3 * H, 3 * H + 7 * M, 3 * H + 7 * M},
        {"the leg after marked for the mass start", 0, NotStartTime, 3 * H, 3 * H + 7 * M, NotStartTime},
        {"relay mode", 2, 3 * H, NoTime, 3 * H, 3 * H},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        setTeam("Ziel3", 3 * H);
        setTeam("Start4", c.start4);
        cfg->FinishType = std::uint8_t(c.finishType);
        storeCard(13, 3 * H + 7 * M);
        setCardLegFinish(13, c.given);
        CheckEventCardTimes(*daten, *cfg, ui);
        EXPECT_EQ(team("Ziel3"), c.ziel3);
        EXPECT_EQ(team("Start4"), c.want4);
    }
}

TEST_F(CardCheckTest, FinishOrderOrNoCardsChangeNothing)
{
    EXPECT_EQ(CheckEventCardTimes(*daten, *cfg, ui), 0); // no cards at all
    storeCard(12, 2 * H + 10 * M);
    cfg->FinishType = 1;
    ui.log.clear();
    EXPECT_EQ(CheckEventCardTimes(*daten, *cfg, ui), 0);
    EXPECT_TRUE(ui.log.isEmpty());
    EXPECT_EQ(team("Ziel2"), 2 * H);
}

TEST_F(CardCheckTest, NewZeroTimeMovesTheTeamTimes)
{
    // Cards stored while the zero time was 10:00; the times match the team.
    storeCard(11, 1 * H);
    storeCard(12, 2 * H);
    storeCard(13, 3 * H);
    daten->CheckEventData();
    EXPECT_EQ(team("Ziel2"), 2 * H);
    // The zero time becomes 9:00: the same clock times lie an hour later.
    cfg->ZT = 9 * H;
    daten->CheckEventData();
    EXPECT_EQ(team("Ziel1"), 2 * H);
    EXPECT_EQ(team("Start2"), 2 * H);
    EXPECT_EQ(team("Ziel2"), 3 * H);
    EXPECT_EQ(team("Start3"), 3 * H);
    EXPECT_EQ(team("Ziel3"), 4 * H);
}

// An event that switched to Emit and took the finish unit's code checks the
// stored cards again: an Emit card takes its finish unit's punch as its
// finish, a SportIdent card keeps its own finish punch (code 2) untouched.
TEST_F(CardCheckTest, EachStoredCardKeepsTheFinishRuleOfItsSystem)
{
    storeCard(11, 1 * H);
    {
        db::Table t;
        t.SetTableName(QStringLiteral("SITeiln"));
        daten->AttachTable(t);
        t.Open();
        TDBSITeilnSatz card(12, 0, cfg->ZTDate, cfg->ZT, false);
        card.Options = TCardOptions::From(*cfg); // no finish code yet
        TEmitControlCard c;
        c.CardNo = 4711;
        c.ReadTime = QDateTime(QDate(2026, 12, 14), QTime(12, 0));
        c.Entries[0] = {0, -1, 0};
        c.Entries[1] = {41, -1, 30 * M};
        c.Entries[2] = {100, -1, 50 * M};
        c.Entries[3] = {EmitReferenceCode, -1, 60 * M};
        ASSERT_TRUE(card.FillFromEmitCard(c));
        card.RecNo = 12;
        card.SetStartFinish(1 * H, 2 * H);
        ASSERT_TRUE(card.SaveToDataset(t));
    }
    const auto stored = [&](int id, const char *field) {
        return value(eventFolder(1), QStringLiteral("SITeiln"), QStringLiteral("IdNr"), id, QLatin1String(field));
    };
    const QVariant siFinish = stored(11, "SIZiel");
    cfg->ChipSystem = 0;
    cfg->EmitFinishCode = 100;
    EXPECT_EQ(CheckEventCardTimes(*daten, *cfg, ui), 1);
    EXPECT_EQ(stored(11, "SICnt").toInt(), 1);
    EXPECT_EQ(stored(11, "SIZielP").toInt(), 2);
    EXPECT_EQ(stored(11, "SIZiel"), siFinish);
    EXPECT_EQ(stored(11, "SIP2").toInt(), -1);
    EXPECT_EQ(team("Ziel1"), 1 * H);
    EXPECT_EQ(stored(12, "SIZielP").toInt(), 100);
    EXPECT_EQ(stored(12, "SIZiel").toInt(), 50 * M);
    EXPECT_EQ(team("Ziel2"), 1 * H + 50 * M);
    EXPECT_EQ(team("Start3"), 1 * H + 50 * M);
}

} // namespace
} // namespace rdesk
