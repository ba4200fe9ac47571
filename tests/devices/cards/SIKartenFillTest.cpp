// Filling the card record from SportIdent and Emit card images.

#include "devices/cards/SIKarten.h"

#include "devices/emit/EmitRecords.h"
#include "devices/sportident/SIControlCard.h"
#include "devices/sportident/SIRefData.h"
#include "frame/NumDlg.h"
#include "frame/PmComp.h"
#include "platform/Clock.h"
#include "support/QtTestHelpers.h"
#include "support/ScriptedMessageService.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

namespace rdesk {
namespace {

// Checks how decoded card images become a card record. Images are either real SportIdent frames
// run through the decoder or cards put together by hand for cases the real ones lack. A fill
// replaces what the record held, turns times of day into event times by taking off the zero time,
// and marks positions without a punch with NoTime. Emit cards already carry elapsed times, so
// there the tests look at which entries become punches, finish or reference. The last test drives
// the dialog that asks for a chip number.
constexpr WKZeit H = TenthsPerHour;
constexpr WKZeit M = TenthsPerMinute;

// Wednesday, 16 December 2026.
double wednesday() { return DateTimeToDays(QDateTime(QDate(2026, 12, 16), QTime(0, 0))); }

// The zero time is given as a time of day, and the expected punch times are counted from it.
// Record number -1 stands for a record without a row.
std::unique_ptr<TSITeilnSatz> record(WKZeit zero, TCardOptions options = {})
{
    auto r = std::make_unique<TSITeilnSatz>(-1, SSMMSS, wednesday(), zero, false);
    r->Options = options;
    return r;
}

// Puts an image into the frame the decoder takes: one leading byte, the block number, the image
// and one trailing byte. The outer bytes are zero here, as the tests need nothing from them.
QByteArray si6Frame(const QByteArray &image, int block)
{
    return QByteArray(1, 0) + QByteArray(1, char(block)) + image + QByteArray(1, 0);
}

TEST(FillFromCard, RealSICard6)
{
    const auto frames = test::siRefFrames();
    TControlCard card;
    for (int block : {0, 6, 7}) {
        const QByteArray raw = frames.value(QStringLiteral("sicard6_b%1_data").arg(block));
        ASSERT_TRUE(DecodeSI6Block(si6Frame(test::siRefImage(raw), block), block, 821003, card));
    }
    FixedClock clock(QDateTime(QDate(2026, 12, 16), QTime(10, 0)));
    // Must be in place before the fill, because the reading time of a SportIdent card is taken
    // from the clock and is compared exactly below.
    ScopedClock useClock(&clock);
    // Zero time 9:50 on the Wednesday the card was punched.
    auto r = record(9 * H + 50 * M);
    // A number from an earlier card, which the fill has to replace.
    r->SIKartenNr = 99;
    ASSERT_TRUE(r->FillFromControlCard(card));
    EXPECT_EQ(r->SCVersion, 6);
    EXPECT_EQ(r->SIKartenNr, 821003);
    EXPECT_EQ(r->RecNo, -1);
    EXPECT_EQ(r->CardStartNo, -1);
    EXPECT_EQ(r->SILesezeit, DateTimeToDays(clock.now()));
    // Bytes 48-67 hold the family name, 68-87 the first name.
    EXPECT_EQ(r->OwnerLastName, QStringLiteral("Marique"));
    EXPECT_EQ(r->OwnerFirstName, QStringLiteral("Robert"));
    EXPECT_EQ(r->OwnerClub, QStringLiteral("Hermathenae"));
    // 35565 seconds is 9:52:45, so with the zero time at 9:50 the start lies at 165 seconds, or
    // 1650 tenths.
    EXPECT_EQ(r->StartRec.Time, 35565 * 10 - (9 * H + 50 * M));
    EXPECT_EQ(r->FinishRec.Time, 35652 * 10 - (9 * H + 50 * M));
    EXPECT_EQ(r->LastRec.Time, NoTime); // 0xEE bytes: no punch
    ASSERT_EQ(r->Punches.Count(), 5);
    EXPECT_EQ(r->Punches[0]->Code, 31);
    EXPECT_EQ(r->Punches[0]->Time, 35589 * 10 - (9 * H + 50 * M));
}

TEST(FillFromCard, CardWithMorePunchesThanARecordKeepsItsFirstAndSaysSo)
{
    // The real SI-card 6 in 192-punch mode holds 101 punches.
    const auto frames = test::siRefFrames();
    TControlCard card;
    for (int block = 0; block < 8; ++block) {
        const QByteArray raw = frames.value(QStringLiteral("sicard6_192p_b%1_data").arg(block));
        ASSERT_TRUE(DecodeSI6Block(si6Frame(test::siRefImage(raw), block), block, 821003, card));
    }
    ASSERT_EQ(card.PunchesHeld(), 101);
    test::ScriptedMessageService messages;
    // The one message expected must mention the number of punches on the card. The checks below
    // also want the card number in it, so that the operator can tell which card was cut short.
    messages.answer(mrOk, QStringLiteral("101"));
    auto r = record(9 * H);
    ASSERT_TRUE(r->FillFromControlCard(card));
    EXPECT_EQ(messages.pendingAnswers(), 0);
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_TRUE(messages.last().text.contains(QStringLiteral("821003"))) << messages.last().text.toStdString();
    EXPECT_EQ(r->Punches.Count(), MaxRecordPunches);
    EXPECT_EQ(r->PunchesNotKept, 101 - MaxRecordPunches);
    EXPECT_EQ(r->Punches[MaxRecordPunches - 1]->Code, card.Punches[MaxRecordPunches - 1].Code);

    // A card within the record's room: no message, nothing left out.
    card.PunchCount = MaxRecordPunches;
    ASSERT_EQ(card.PunchesHeld(), MaxRecordPunches);
    ASSERT_TRUE(r->FillFromControlCard(card));
    EXPECT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(r->Punches.Count(), MaxRecordPunches);
    EXPECT_EQ(r->PunchesNotKept, 0);
}

TEST(FillFromCard, RealSICard5)
{
    const auto frames = test::siRefFrames();
    // Unlike the blocks of a SI-card 6, this frame has no block number: just one byte before the
    // image and one after it.
    const auto card = DecodeSI5(QByteArray(1, 0) + test::siRefImage(frames.value(QStringLiteral("sicard5_data")))
                                + QByteArray(1, 0));
    ASSERT_TRUE(card);
    auto r = record(10 * H);
    ASSERT_TRUE(r->FillFromControlCard(*card));
    EXPECT_EQ(r->SCVersion, 5);
    EXPECT_EQ(r->SIKartenNr, 304243);
    EXPECT_EQ(r->CardSeries, 3);
    EXPECT_EQ(r->OwnerFirstName, QStringLiteral("N.N."));
    EXPECT_EQ(r->StartRec.Time, NoTime);
    EXPECT_EQ(r->Punches.Count(), 10);
    // 11:07:39 on the 12-hour dial, zero time 10:00.
    EXPECT_EQ(r->Punches[0]->Time, 40059 * 10 - 10 * H);
    // A 12-hour card gives no clear or last record, so both must be empty records and not ones
    // with a code or time.
    EXPECT_EQ(r->ClearRec, EmptyTimeRecord());
    EXPECT_EQ(r->LastRec, EmptyTimeRecord());
}

TEST(FillFromCard, PositionsWithoutPunchGiveNoTime)
{
    // What an empty position would decode to without its marker: 0xEEEE
    // seconds, and on a 24-hour card a weekday byte of 7.
    TControlCard six;
    six.Valid = true;
    six.CardKind = 6;
    six.CardNumber = 500000;
    // 0xEEEE is 61166 seconds, or 16:59:26, which looks like an ordinary time of day. Taken as a
    // punch, it would give a start almost seven hours after the zero time.
    six.StartRecord = {0xEE, 7, 0xEEEE * 10};
    // The marker is far larger than a day in tenths. It must come through unchanged, without the
    // zero time being taken off.
    six.FinishRecord = {2, 3, 36000105}; // a station error marker passes
    six.PunchCount = 1;
    six.Punches[0] = {31, 7, 0xEEEE * 10};
    auto r = record(10 * H);
    ASSERT_TRUE(r->FillFromControlCard(six));
    EXPECT_EQ(r->StartRec.Time, NoTime);
    EXPECT_EQ(r->FinishRec.Time, 36000105);
    EXPECT_EQ(r->Punches[0]->Time, NoTime);
    TControlCard five;
    five.Valid = true;
    five.CardKind = 5;
    five.CardNumber = 4711;
    five.StartRecord = {0, -1, 0xEEEE * 10};
    // The counter of a 12-hour card is one higher than the number of its punches, so 3 gives two
    // punches. The first keeps its place in the list although it has no time.
    five.PunchCount = 3;
    five.Punches[0] = {31, -1, 0xEEEE * 10};
    five.Punches[1] = {32, -1, 11 * H};
    auto f = record(10 * H);
    ASSERT_TRUE(f->FillFromControlCard(five));
    EXPECT_EQ(f->StartRec.Time, NoTime);
    ASSERT_EQ(f->Punches.Count(), 2);
    EXPECT_EQ(f->Punches[0]->Time, NoTime);
    EXPECT_EQ(f->Punches[1]->Time, 1 * H);
}

// The lower end of the same counting: 1 - 1 = 0 punches, and the card still counts as read.
TEST(FillFromCard, TwelveHourCardWithCounterOneHasNoPunches)
{
    TControlCard five;
    five.Valid = true;
    five.CardKind = 5;
    five.CardNumber = 4711;
    five.PunchCount = 1;
    auto r = record(0);
    ASSERT_TRUE(r->FillFromControlCard(five));
    EXPECT_TRUE(r->Punches.IsEmpty());
}

TEST(FillFromCard, CardThatIsNoValidImageIsReported)
{
    // Valid is left unset. A plausible kind and number are not enough, and the failed fill must
    // also clear the number 5 left from before.
    TControlCard bad;
    bad.CardKind = 6;
    bad.CardNumber = 12;
    auto r = record(0);
    r->SIKartenNr = 5;
    EXPECT_FALSE(r->FillFromControlCard(bad));
    EXPECT_EQ(r->SIKartenNr, 0);
    TEmitControlCard emitCard; // no card number
    EXPECT_FALSE(r->FillFromEmitCard(emitCard));
}

// Builds a card read at 12:00 with the given pairs of code and time. Entries behind them keep
// their defaults. The list must fit into Entries, as its length is not checked here.
TEmitControlCard emitCard(std::vector<std::pair<int, WKZeit>> entries)
{
    TEmitControlCard c;
    c.CardNo = 123456;
    c.ReadTime = QDateTime(QDate(2026, 12, 16), QTime(12, 0));
    for (std::size_t i = 0; i < entries.size(); ++i)
        c.Entries[i] = {quint16(entries[i].first), -1, entries[i].second};
    return c;
}

TEST(FillFromEmit, StartEntryOnly)
{
    auto r = record(10 * H);
    // The first entry is the start, and the empty second one ends the list, so code 31 behind it
    // is not taken. With no reference punch, the check and last records stay empty.
    ASSERT_TRUE(r->FillFromEmitCard(emitCard({{0, 0}, {0, 0}, {31, 500}})));
    EXPECT_EQ(r->SCVersion, SCEmit);
    EXPECT_EQ(r->SIKartenNr, 123456);
    EXPECT_EQ(r->CardStartNo, -1);
    EXPECT_TRUE(r->Punches.IsEmpty());
    EXPECT_EQ(r->CheckRec, EmptyTimeRecord());
    EXPECT_EQ(r->LastRec, EmptyTimeRecord());
    EXPECT_EQ(r->ProdDatum, r->SILesezeit);
}

TEST(FillFromEmit, LastRunOfReferencePunchesGivesTheReference)
{
    auto r = record(10 * H);
    // The runs of code 250 begin at 400 and at 1000, and the later one counts. Its entries with
    // time 0 or no time are dropped. Eight controls and three reference punches make 11; code 39,
    // behind the 254, is not among them.
    ASSERT_TRUE(r->FillFromEmitCard(emitCard({{0, 0}, {31, 100}, {32, 200}, {33, 300}, {250, 400}, {250, 410},
                                               {34, 500}, {35, 600}, {36, 700}, {37, 800}, {38, 900}, {250, 1000},
                                               {250, 0}, {250, NoTime}, {254, 0}, {39, 1100}})));
    EXPECT_EQ(r->LastRec.Time, 1000);
    EXPECT_EQ(r->CheckRec, r->LastRec);
    int references = 0;
    for (int i = 0; i < r->Punches.Count(); ++i)
        references += r->Punches[i]->Code == 250;
    EXPECT_EQ(references, 3); // without the ones of time 0 and no time
    EXPECT_EQ(r->Punches.Count(), 11);
}

TEST(FillFromEmit, LaterFinishPunchIsTheFinish)
{
    TCardOptions o;
    o.EmitFinishCode = 90;
    auto r = record(10 * H, o);
    // Finish code 90 occurs at 200 and at 400. The later one becomes the finish and leaves the
    // list, while the earlier one stays as an ordinary punch between 31 and 32.
    ASSERT_TRUE(r->FillFromEmitCard(emitCard({{0, 0}, {31, 100}, {90, 200}, {32, 300}, {90, 400}, {250, 500}})));
    EXPECT_EQ(r->FinishRec.Code, 90);
    EXPECT_EQ(r->FinishRec.Time, 400);
    std::vector<int> codes;
    for (int i = 0; i < r->Punches.Count(); ++i)
        codes.push_back(r->Punches[i]->Code);
    EXPECT_EQ(codes, (std::vector<int>{31, 90, 32, 250}));
    // The finish is already set, so the call has to decline, even though another punch with code
    // 90 is still in the list.
    EXPECT_FALSE(r->TakeFinishControl());
}

TEST(FillFromEmit, TimeOfDayDevicesTakeTheZeroTime)
{
    auto r = record(10 * H);
    TEmitControlCard c = emitCard({{0, 0}});
    c.DeviceType = EmitETR;
    // 30 December 1899 is day 0 of the day count, so this is a bare time since the zero time.
    // 1:30:05.7 plus the zero time of 10:00 gives 11:30:05, with the fraction of a second dropped.
    c.ReadTime = QDateTime(QDate(1899, 12, 30), QTime(1, 30, 5, 700));
    ASSERT_TRUE(r->FillFromEmitCard(c));
    EXPECT_EQ(DaysToDateTime(r->SILesezeit).time(), QTime(11, 30, 5));
}

TEST(AskChip, NumberTypedOrCancelled)
{
    test::ScriptedMessageService messages;
    auto drive = [](const QString &text, bool ok) {
        // AskChipNumber does not return until its dialog is closed, so the input is queued first
        // and runs from the dialog's own event loop. The text and the flag are captured by value
        // because drive has returned by then.
        QTimer::singleShot(0, [text, ok] {
            auto *form = qobject_cast<TNummernForm *>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            EXPECT_EQ(form->windowTitle(), QStringLiteral("Suche Chip"));
            EXPECT_EQ(form->Nummer()->MaxInputLength(), 8);
            form->Nummer()->setText(text);
            if (ok)
                form->OkClicked();
            else
                form->reject();
        });
    };
    drive(QStringLiteral("4711"), true);
    EXPECT_EQ(AskChipNumber(12), 4711);
    drive(QStringLiteral("4711"), false);
    // Cancelling gives -1 even though a valid number had been typed.
    EXPECT_EQ(AskChipNumber(12), -1);
}

} // namespace
} // namespace rdesk
