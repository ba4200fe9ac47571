// The protocol of a stored card: bottom panel, the protocol line and the
// warning rows with their sounds, for the cases the finish desk acts on.

#include "ArrivalFixture.h"

#include "finish/readout/CardProtocol.h"
#include "finish/readout/FinishRule.h"

#include "report/RptGrids.h"

namespace rdesk::test {
namespace {

// Reads cards through the arrival of ArrivalFixture and checks the protocol built for the stored
// card: its texts, warning rows, sound and red time. The constructor prepares a report grid and
// attaches the club and lost-chip tables. A test then adds a team, calls start() and hands a card
// to protocolOf, which builds the protocol in the stored-card handler. setField changes a database
// row beforehand to bring about the situation to be warned of. The table-driven test uses one team
// for all its rounds, so each round puts the changed fields back.
class CardProtocolTest : public ArrivalFixture
{
protected:
    CardProtocolTest()
    {
        // Each label is entered under its own FieldId written as text, so key and id have to
        // agree.
        for (int id : {76, 5, 30, 25, 1, 4, 21, 16, 82, 15, 3}) {
            TRptLabel label;
            label.FieldId = id;
            grid.Line(1).Add(QString::number(id), label);
        }
        daten->AttachTable(club);
        club.SetTableName(QStringLiteral("Club"));
        daten->AttachArchiveTable(siLost);
        siLost.SetTableName(QStringLiteral("SILost"));
    }
    // The protocol of the card read for `chip`.
    TCardProtocol protocolOf(const TWaitingCard &card)
    {
        // Opened at first use, and the check lets one test call protocolOf many times.
        if (!club.Active())
            club.Open();
        if (!siLost.Active())
            siLost.Open();
        // Filled only by the handler below: if read() stores no card, the caller gets a default
        // protocol, and tests that expect a name or a warning fail.
        TCardProtocol p;
        onStored = [&](const TStoredCard &c) {
            TProtocolSettings s;
            s.TimeFormat = 1;
            s.ZeroTime = ZeroTime;
            s.Options = TCardOptions{};
            p = BuildCardProtocol(grid, TProtocolTables{teiln, teilnSt, kat, club, &siLost}, c.Card, s, c.LogWritten);
        };
        read(card);
        return p;
    }
public:
    // Public because the prepare lambdas reach it through a CardProtocolTest reference, from a
    // test class derived from it, where a protected member would be refused. A failed ASSERT_TRUE
    // leaves only this function: the failure is recorded, but the calling test runs on.
    void setField(const QString &table, const QString &key, int id, const QString &field, const QVariant &v)
    {
        db::Table t;
        if (table == QLatin1String("SILost"))
            daten->AttachArchiveTable(t);
        else
            daten->AttachTable(t);
        t.SetTableName(table);
        t.Open();
        ASSERT_TRUE(t.Locate(key, id));
        t.Edit();
        t.FieldByName(field).SetValue(v);
        t.Post();
    }

protected:
    TReportGrid grid;
    db::Table club, siLost;
};

TEST_F(CardProtocolTest, CleanCardHasItsLineAndNoWarning)
{
    addTeam(1, {1001, 1002, 1003});
    start();
    const TCardProtocol p = protocolOf(siCard(1001, {31, 32, 33}, 60));
    EXPECT_EQ(p.StartNr, QStringLiteral("1"));
    EXPECT_EQ(p.Leg, QStringLiteral("1"));
    EXPECT_EQ(p.Chip, QStringLiteral("1001"));
    EXPECT_EQ(p.Name, QStringLiteral("Laeufer11"));
    // The card finishes at minute 60 and leg 1 starts at minute 10 (StartZ1), which makes 50
    // minutes.
    EXPECT_EQ(p.Time, FormatWKZeit(50 * Minute, 1));
    EXPECT_FALSE(p.TimeInRed);
    EXPECT_FALSE(p.ReservePlace);
    EXPECT_TRUE(p.Line.contains(QStringLiteral("Laeufer11")));
    EXPECT_TRUE(p.Line.contains(QStringLiteral("H21")));
    EXPECT_TRUE(p.Warnings.isEmpty()) << p.Warnings.join(u'|').toStdString();
    EXPECT_EQ(p.Sound, TProtocolSound::None);
}

TEST_F(CardProtocolTest, EachCaseGivesItsWarnings)
{
    struct Case
    {
        const char *name;
        std::function<void(CardProtocolTest &)> prepare;
        TWaitingCard card;
        QStringList expected;   // beginnings of the warning rows, in order
        TProtocolSound sound;
        bool red = false;
    };
    // The first card lacks control 33 and is the only one to expect a red time. In the last case
    // Ziel2 is minute 48, before the card's finish at minute 60, so the next start cannot follow
    // from this finish.
    const Case cases[] = {
        {"mispunch only the missing punches", [](CardProtocolTest &) {}, siCard(1001, {31, 32}, 60),
         {QStringLiteral("     *** Fehlende Stempel:")}, TProtocolSound::None, true},
        {"no finish punch",
         [](CardProtocolTest &t) { t.setField(QStringLiteral("Teiln"), QStringLiteral("IdNr"), 1, QStringLiteral("Ziel1"), NoTime); },
         [] {
             // The lambda is called on the spot to give a card without a finish record. prepare
             // clears Ziel1 too, since the round before read a card with a finish for the same
             // team.
             TWaitingCard c = siCard(1001, {31, 32, 33}, 60);
             // SI points to a const card, hence the cast to change it.
             std::const_pointer_cast<TControlCard>(c.SI)->FinishRecord = {};
             return c;
         }(),
         {QStringLiteral("     !!! Laeufer hat keinen Zielstempel")}, TProtocolSound::None},
        {"next runner in the mass start",
         [](CardProtocolTest &t) { t.setField(QStringLiteral("Teiln"), QStringLiteral("IdNr"), 1, QStringLiteral("Start2"), MassStartMarker); },
         siCard(1001, {31, 32, 33}, 60),
         {QStringLiteral("     +++ Der nachfolgende Laeufer wurde manuell in den Notstart gesetzt.")},
         TProtocolSound::None},
        {"rented chip",
         [](CardProtocolTest &t) { t.setField(QStringLiteral("TeilnSt"), QStringLiteral("IdNr"), 11, QStringLiteral("MietSIKarte"), true); },
         siCard(1001, {31, 32, 33}, 60), {QStringLiteral("     ##### Dieser Chip wurde gemietet. #####")},
         TProtocolSound::None},
        {"lost chip",
         [](CardProtocolTest &) {
             // The row is found by the chip number 1001, and its Text is expected back as a
             // second, indented warning row.
             db::Table lost;
             RlyWKDaten->AttachArchiveTable(lost);
             lost.SetTableName(QStringLiteral("SILost"));
             lost.Open();
             lost.Append();
             lost.FieldByName(QStringLiteral("SIKartenNr")).SetAsInteger(1001);
             lost.FieldByName(QStringLiteral("Text")).SetAsString(QStringLiteral("Wald"));
             lost.Post();
         },
         siCard(1001, {31, 32, 33}, 60),
         {QStringLiteral("     ##### Dieser Chip wurde als verloren gemeldet! #####"), QStringLiteral("      Wald")},
         TProtocolSound::Error},
        {"no start of leg 1",
         [](CardProtocolTest &t) { t.setField(QStringLiteral("Kat"), QStringLiteral("KatNr"), 1, QStringLiteral("StartZ1"), NoTime); },
         siCard(1001, {31, 32, 33}, 60),
         {QStringLiteral("     +++ Vorlaeufer hat keine oder implausible Zeit.")}, TProtocolSound::Warning},
        {"the next leg finished before this card's finish",
         [](CardProtocolTest &t) { t.setField(QStringLiteral("Teiln"), QStringLiteral("IdNr"), 1, QStringLiteral("Ziel2"), 48 * Minute); },
         siCard(1001, {31, 32, 33}, 60),
         {QStringLiteral("     +++ Die naechste Strecke hat eine Zielzeit vor dieser: ihre Startzeit bleibt.")},
         TProtocolSound::Warning},
    };
    int team = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh event per case: the fixture's folder is shared, so each
        // case works on a team of its own and chip 1001 moves along.
        ++team;
        // Team 1 is set up in the first round only, and all cases read chip 1001 for it. From the
        // second round on, the question about a chip already read is therefore answered Yes in
        // advance.
        if (team == 1) {
            addTeam(1, {1001, 1002, 1003});
            start();
        }
        // Needed before the Refresh below, as protocolOf would open the table only afterwards.
        if (!siLost.Active())
            siLost.Open();
        c.prepare(*this);
        // The lost chip is appended through another table object, so siLost is reloaded to see it.
        siLost.Refresh();
        arrival->SetLastChip(-1);
        if (team > 1)
            messages.answer(mrYes, QStringLiteral("bereits ein Chip eingelesen"));
        const TCardProtocol p = protocolOf(c.card);
        // Fatal on purpose: the loop below indexes both lists by the expected size.
        ASSERT_EQ(p.Warnings.size(), c.expected.size()) << p.Warnings.join(u'|').toStdString();
        for (qsizetype i = 0; i < c.expected.size(); ++i)
            EXPECT_TRUE(p.Warnings[i].startsWith(c.expected[i])) << p.Warnings[i].toStdString();
        EXPECT_EQ(p.Sound, c.sound);
        EXPECT_EQ(p.TimeInRed, c.red);
        // Undo the case's change for the next one.
        setField(QStringLiteral("Teiln"), QStringLiteral("IdNr"), 1, QStringLiteral("Start2"), 60 * Minute);
        setField(QStringLiteral("TeilnSt"), QStringLiteral("IdNr"), 11, QStringLiteral("MietSIKarte"), false);
        setField(QStringLiteral("Kat"), QStringLiteral("KatNr"), 1, QStringLiteral("StartZ1"), 10 * Minute);
        setField(QStringLiteral("Teiln"), QStringLiteral("IdNr"), 1, QStringLiteral("Ziel2"), NoTime);
        // Only the lost-chip case leaves such a row, so in the other rounds nothing is found or
        // deleted. Ziel1 is not put back here: the cards after the second case carry a finish
        // again.
        if (siLost.Locate(QStringLiteral("SIKartenNr"), 1001))
            siLost.Delete();
    }
}

TEST_F(CardProtocolTest, ReservePlaceShowsFuchsiaWithoutCourseOrPredecessorWarnings)
{
    addTeam(1, {1001, 1002, 1003});
    start();
    arrival->Settings().SilentMode = true;
    // Chip 4242 is none of the team's three, so the card goes to a reserve place. It holds control
    // 31 only, yet no row for missing punches may appear.
    const TCardProtocol p = protocolOf(siCard(4242, {31}, 60));
    EXPECT_TRUE(p.ReservePlace);
    EXPECT_TRUE(p.Warnings.isEmpty()) << p.Warnings.join(u'|').toStdString();
    EXPECT_EQ(p.Sound, TProtocolSound::None);
}

} // namespace
} // namespace rdesk::test
