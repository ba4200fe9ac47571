// Card memory and punch decoding against real card images and the decoded
// values that come with them.

#include "devices/sportident/SIControlCard.h"

#include "support/QtTestHelpers.h"
#include "SIRefData.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace rdesk;
using namespace rdesk::test;

namespace {

// Reads cards / name / decoded_raw from the reference file. A missing key gives an empty object at
// any step, so a wrong name shows up as failed comparisons and not as a crash.
QJsonObject expectedCard(const char *name)
{
    QFile f(siRefFile(QStringLiteral("gecosi-expected.json")));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << "reference data missing";
    return QJsonDocument::fromJson(f.readAll())
        .object()
        .value(QStringLiteral("cards"))
        .toObject()
        .value(QLatin1String(name))
        .toObject()
        .value(QStringLiteral("decoded_raw"))
        .toObject();
}

// An SI-card 6 record of the expected values: time of day in tenths, weekday.
TSITimeRecord expectedRecord(const QJsonObject &o)
{
    // The reference uses weekday 7 for "none", where the decoder uses -1. Its times are in seconds
    // and are multiplied by 10 to get tenths.
    const int dow = o.value(QStringLiteral("dow")).toInt();
    return TSITimeRecord{quint16(o.value(QStringLiteral("code")).toInt()), dow == 7 ? -1 : dow,
                         o.value(QStringLiteral("time_of_day_s")).toInt() * 10};
}

// The decoder expects one byte before the image and one after it, so byte n of the image is byte n
// + 1 of the frame.
QByteArray si5Frame(const QByteArray &image) { return QByteArray(1, 0) + image + QByteArray(1, 0); }
// Has the block number as a second leading byte, so the image starts at index 2 here.
QByteArray si6Frame(const QByteArray &image, int block)
{
    return QByteArray(1, 0) + QByteArray(1, char(block)) + image + QByteArray(1, 0);
}

// Decodes the blocks one after another into the same card, which fills up step by step. The order
// of the list is the order in which they are decoded.
TControlCard decodeSI6(const QHash<QString, QByteArray> &frames, const QString &prefix,
                       const QList<int> &blocks)
{
    TControlCard card;
    for (int block : blocks) {
        const QByteArray raw = frames.value(prefix + QString::number(block) + QStringLiteral("_data"));
        EXPECT_TRUE(DecodeSI6Block(si6Frame(siRefImage(raw), block), block, 821003, card));
    }
    return card;
}

} // namespace

TEST(SIControlCard, RealSICard5DecodesNumberTimesAndPunches)
{
    const auto frames = siRefFrames();
    const QJsonObject exp = expectedCard("SI5_304243");
    const auto card = DecodeSI5(si5Frame(siRefImage(frames.value(QStringLiteral("sicard5_data")))));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->CardKind, 5);
    EXPECT_EQ(card->CardNumber, exp.value(QStringLiteral("card_number")).toInt());
    // The number 304243 is made of the series 3 and the 16-bit value 4243: 3 * 100000 + 4243.
    EXPECT_EQ(card->CardSeries, 3);
    EXPECT_TRUE(card->IsValid());
    // This card holds neither a start nor a check time; both must come out as NoTime and not as
    // midnight.
    EXPECT_EQ(card->StartRecord.Time, NoTime);
    EXPECT_EQ(card->CheckRecord.Time, NoTime);
    EXPECT_EQ(card->FinishRecord.Time, exp.value(QStringLiteral("finish12h_s")).toInt() * 10);
    const QJsonArray punches = exp.value(QStringLiteral("punches")).toArray();
    // Must stop the test on a difference, since the loop takes its limit from the reference and
    // indexes the decoded punches with it.
    ASSERT_EQ(card->PunchesHeld(), punches.size());
    for (int i = 0; i < punches.size(); ++i) {
        const QJsonObject p = punches[i].toObject();
        EXPECT_EQ(card->Punches[i].Code, p.value(QStringLiteral("code")).toInt()) << i;
        EXPECT_EQ(card->Punches[i].Time, p.value(QStringLiteral("time12h_s")).toInt() * 10) << i;
    }
}

TEST(SIControlCard, SICard5EmptySlotsHaveNoTimeAndPunches31To36NoClockTime)
{
    const auto frames = siRefFrames();
    const QJsonObject exp = expectedCard("SI5_36353_synthetic_36punches");
    const QByteArray raw = frames.value(QStringLiteral("sicard5_36353_inline_test"));
    // This frame is cut by hand: 5 leading bytes are skipped and the 128 bytes of the image taken.
    const auto card = DecodeSI5(si5Frame(raw.mid(5, 128)));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->CardNumber, 36353);
    // 12340 tenths are 1234 seconds, or 20:34; the check time of 44440 is 1:14:04.
    EXPECT_EQ(card->StartRecord.Time, 12340);
    EXPECT_EQ(card->CheckRecord.Time, 44440);
    const QJsonArray punches = exp.value(QStringLiteral("punches")).toArray();
    ASSERT_EQ(card->PunchesHeld(), 36);
    for (int i = 0; i < 36; ++i) {
        const QJsonObject p = punches[i].toObject();
        EXPECT_EQ(card->Punches[i].Code, p.value(QStringLiteral("code")).toInt()) << i;
        const QJsonValue t = p.value(QStringLiteral("time12h_s"));
        // The first 30 punches have room for a time, so an empty one gives NoTime. Punches 31 to
        // 36 (index 30 and up) are stored with their code alone and give NullTime.
        const int expected = !t.isNull() ? t.toInt() * 10 : (i >= 30 ? NullTime : NoTime);
        EXPECT_EQ(card->Punches[i].Time, expected) << i;
    }
}

TEST(SIControlCard, SICard5PunchCountAndLayoutCases)
{
    const auto frames = siRefFrames();
    const QByteArray image = siRefImage(frames.value(QStringLiteral("sicard5_data")));
    struct Case { int countByte; char valid; int held; };
    // The count byte is one higher than the number of punches: 11 means 10 and 1 means none. 0
    // must not become -1, and 40, which would be 39, is limited to the 36 places of the card.
    for (const Case c : {Case{0, 'V', 0}, Case{1, 'V', 0}, Case{40, 'V', 36}, Case{11, 'x', 10}}) {
        QByteArray img = image;
        img[23] = char(c.countByte);
        img[24] = c.valid;
        const auto card = DecodeSI5(si5Frame(img));
        ASSERT_TRUE(card);
        EXPECT_EQ(card->PunchesHeld(), c.held) << c.countByte;
        EXPECT_EQ(card->IsValid(), c.valid == 'V');
        if (c.valid != 'V') { // the shifted layout takes each field one byte earlier
            // The cast keeps a code above 127 positive where char is signed.
            EXPECT_EQ(card->Punches[0].Code, std::uint8_t(img[32]));
        }
    }
    // Card number with the series byte.
    for (const auto &[series, number] : {std::pair{1, 12345}, {4, 412345}, {0, 12345}}) {
        QByteArray img = image;
        // 0x30 0x39 is 12345. Series 4 puts 400000 in front of it, while series 0 and 1 add
        // nothing.
        img[4] = 0x30;
        img[5] = 0x39;
        img[6] = char(series);
        EXPECT_EQ(DecodeSI5(si5Frame(img))->CardNumber, number) << series;
    }
    // 100 bytes cannot hold the image of 128 bytes, so there is no card.
    EXPECT_FALSE(DecodeSI5(QByteArray(100, 0)));
}

TEST(SIControlCard, RealSICard6In64PunchModeDecodesRecordsPunchesAndOwner)
{
    const auto frames = siRefFrames();
    const QJsonObject exp = expectedCard("SI6_821003");
    // Block 0 brings the card's own data, and blocks 6 and 7 the punches. A punch takes 4 bytes,
    // so a block of 128 bytes has 32 and the two together have 64.
    const TControlCard card = decodeSI6(frames, QStringLiteral("sicard6_b"), {0, 6, 7});
    EXPECT_EQ(card.CardKind, 6);
    EXPECT_EQ(card.CardNumber, 821003);
    EXPECT_EQ(card.NumberInMemory, 821003);
    EXPECT_EQ(card.CardStartNumber, -1);
    EXPECT_EQ(card.OwnerFamilyName(), QStringLiteral("Marique"));
    EXPECT_EQ(card.OwnerFirstName(), QStringLiteral("Robert"));
    EXPECT_EQ(card.OwnerTexts[otClub], QStringLiteral("Hermathenae"));
    EXPECT_EQ(card.FinishRecord, expectedRecord(exp.value(QStringLiteral("finish")).toObject()));
    EXPECT_EQ(card.StartRecord, expectedRecord(exp.value(QStringLiteral("start")).toObject()));
    EXPECT_EQ(card.CheckRecord, expectedRecord(exp.value(QStringLiteral("check")).toObject()));
    EXPECT_EQ(card.ClearRecord, expectedRecord(exp.value(QStringLiteral("clear")).toObject()));
    // The last punch position holds no punch (0xEE bytes): no time.
    EXPECT_EQ(card.LastPunchRecord, (TSITimeRecord{0, -1, NoTime}));
    const QJsonArray punches = exp.value(QStringLiteral("punches")).toArray();
    ASSERT_EQ(card.PunchesHeld(), punches.size());
    for (int i = 0; i < punches.size(); ++i)
        EXPECT_EQ(card.Punches[i], expectedRecord(punches[i].toObject())) << i;
}

TEST(SIControlCard, RealSICard6In192PunchModeKeepsAllPunches)
{
    const auto frames = siRefFrames();
    const QJsonObject exp = expectedCard("SI6_821003_192punch_mode");
    // Blocks 6 and 7 hold the first 64 punches in this mode too, and blocks 2 to 5 continue after
    // them. They are passed here in that order.
    const TControlCard card =
        decodeSI6(frames, QStringLiteral("sicard6_192p_b"), {0, 1, 6, 7, 2, 3, 4, 5});
    const QJsonArray punches = exp.value(QStringLiteral("punches")).toArray();
    ASSERT_EQ(punches.size(), 101);
    ASSERT_EQ(card.PunchesHeld(), 101);
    for (int i = 0; i < punches.size(); ++i)
        EXPECT_EQ(card.Punches[i], expectedRecord(punches[i].toObject())) << i;
    EXPECT_EQ(card.Punches[100].Code, 634);
    // Index 101 is the first place after the last punch and must be cleared.
    EXPECT_EQ(card.Punches[101], ZeroTimeRecord());
    // Block 2 holds punches in this mode, so none of its bytes may be taken for a count of extra
    // records.
    EXPECT_EQ(card.ExtraRecordCount, 0);
    EXPECT_EQ(card.FinishRecord, expectedRecord(exp.value(QStringLiteral("finish")).toObject()));
    EXPECT_EQ(card.ProdDate.date(), QDate(2006, 3, 6));
    EXPECT_EQ(card.OwnerTexts[otUserId], QStringLiteral("3705CE"));
    EXPECT_EQ(card.OwnerTexts[otEMail], QStringLiteral("rma@helga-o.com"));
    EXPECT_FALSE(card.OwnerDate.isValid());
    // Which blocks the punch count asks for.
    EXPECT_TRUE(SI6NeedsBlock(card, 2));
    // Of the 101 punches, 64 are in blocks 6 and 7 and 32 in block 2, which makes 96. Block 3 is
    // needed for the last five; it reaches up to 128, so block 4 is not read.
    EXPECT_TRUE(SI6NeedsBlock(card, 3));
    EXPECT_FALSE(SI6NeedsBlock(card, 4));
}

TEST(SIControlCard, SICard6PunchRulesAndExtraRecords)
{
    // 0xEE marks unused memory on this card, so whatever is not set below counts as empty.
    QByteArray b0(128, char(0xEE));
    b0[18] = 40;
    TControlCard card;
    ASSERT_TRUE(DecodeSI6Block(si6Frame(b0, 0), 0, 7, card));
    QByteArray b6(128, char(0xEE));
    // The four bytes are day and half-day flags, code, and the time with its high byte first.
    const unsigned char punch1[] = {0x05, 0x1F, 0x01, 0x00}; // afternoon, Tuesday, code 31
    const unsigned char punch2[] = {0xC1, 0x10, 0x00, 0x10}; // code 3*256+16
    const unsigned char punch3[] = {0xC3, 0xE7, 0x00, 0x10}; // code 3*256+231 = 999: time error
    const unsigned char punch4[] = {0x00, 0x20, 0xF3, 0x00}; // station error 3
    for (int i = 0; i < 4; ++i) {
        b6[i] = char(punch1[i]);
        b6[4 + i] = char(punch2[i]);
        b6[8 + i] = char(punch3[i]);
        b6[12 + i] = char(punch4[i]);
    }
    ASSERT_TRUE(DecodeSI6Block(si6Frame(b6, 6), 6, 7, card));
    // 0x05 has its lowest bit set, for the afternoon, and the value 2 in the three bits above it,
    // for the weekday. 0x0100 is 256 seconds; with the 43200 of the half day that makes 43456
    // seconds, or 434560 tenths.
    EXPECT_EQ(card.Punches[0], (TSITimeRecord{31, 2, 434560}));
    EXPECT_EQ(card.Punches[1].Code, 784);
    // Error times are 36000100 plus the error number. The code 999 becomes error 2, and the record
    // loses its code and weekday. The next punch shows the other way: 0xF3 as the high time byte
    // gives error 3.
    EXPECT_EQ(card.Punches[2], (TSITimeRecord{0, -1, 36000102}));
    EXPECT_EQ(card.Punches[3].Time, 36000103);
    // An unused place in a decoded block gives NoTime, which differs from the cleared record of a
    // block that has not been read.
    EXPECT_EQ(card.Punches[4], (TSITimeRecord{0, -1, NoTime}));
    EXPECT_EQ(card.Punches[32], ZeroTimeRecord()); // block 7 not decoded yet
    // Block 2 of a 64-punch card: the extra record count; 0xFF counts as none.
    QByteArray b2(128, 0);
    b2[6] = 2;
    ASSERT_TRUE(DecodeSI6Block(si6Frame(b2, 2), 2, 7, card));
    EXPECT_EQ(card.ExtraRecordCount, 2);
    QByteArray b3(128, 0);
    // The extra records lie 8 bytes apart. The top two bits of the first byte extend the code:
    // 0x40 gives 1, so the code is 256 + 5 = 261.
    b3[0] = char(0x40);
    b3[1] = 5;
    b3[8] = 0;
    b3[9] = 9;
    b3[16] = 7;
    ASSERT_TRUE(DecodeSI6Block(si6Frame(b3, 3), 3, 7, card));
    EXPECT_EQ(card.ExtraCodes[0], 261);
    EXPECT_EQ(card.ExtraCodes[1], 9);
    EXPECT_EQ(card.ExtraCodes[2], 0); // beyond the count
    b2[6] = char(0xFF);
    DecodeSI6Block(si6Frame(b2, 2), 2, 7, card);
    EXPECT_EQ(card.ExtraRecordCount, 0);
    // The blocks run from 0 to 7, so 8 is refused, as is the frame below that is too short for an
    // image.
    EXPECT_FALSE(DecodeSI6Block(si6Frame(b2, 2), 8, 7, card));
    EXPECT_FALSE(DecodeSI6Block(QByteArray(60, 0), 0, 7, card));
}

TEST(SIControlCard, SmallEncodings)
{
    EXPECT_EQ(DecodeTDTime(0x05, 0x01, 0x00).Weekday, 2);
    EXPECT_EQ(DecodeTDTime(0x05, 0x01, 0x00).Time, 434560);
    // 0x0E is binary 1110: a morning time with weekday 7, which means no weekday.
    EXPECT_EQ(DecodeTDTime(0x0E, 0x00, 0x01).Weekday, -1);
    EXPECT_EQ(DecodeTDTime(0x00, 0xF3, 0x00).Time, 36000103);
    // The low half of 0xF3 is the error number, but 0xFF gives error 0 and not 15.
    EXPECT_EQ(DecodeTDTime(0x00, 0xFF, 0x00).Time, 36000100);
    EXPECT_EQ(TimeErrText(36000103), QStringLiteral("Err3"));
    // The error number is shown as one hexadecimal digit, so 14 is E. Error 0 is shown as 0.00,
    // and an ordinary time gives no text.
    EXPECT_EQ(TimeErrText(36000114), QStringLiteral("ErrE"));
    EXPECT_EQ(TimeErrText(36000100), QStringLiteral("0.00"));
    EXPECT_EQ(TimeErrText(1000), QString());
    // The top two bits of 0xC0 are 3, so the code is 3 * 256 + 16 = 784.
    EXPECT_EQ(DecodeCode(0xC0, 0x10), 784);
    EXPECT_EQ(DecodeCode(0, 0x10), 16);
    // With series 5 the three bytes are one plain binary number. With series 3 the last two bytes,
    // 4243, are added to 300000 instead.
    EXPECT_EQ(DecodeCardNumber(0, 5, 1, 2, 0), 0x050102);
    EXPECT_EQ(DecodeCardNumber(0, 3, 0x10, 0x93, 0), 304243);
    EXPECT_EQ(DecodeCardNumber(0, 3, 0x10, 0x93, 9), 304243);
    // A number that is no weekday is shown as it is, whereas 0 and -1 give an empty text.
    EXPECT_EQ(WeekdayText(12, true), QStringLiteral("12"));
    EXPECT_EQ(WeekdayText(0, true), QString());
    EXPECT_EQ(WeekdayText(-1, false), QString());
    // The year byte has two digits' worth of year: 0x5A is 90 and becomes 2090, while 0x5B is 91
    // and becomes 1991.
    EXPECT_EQ(BytesToDate3(QByteArray::fromHex("5A0C1F")), QDate(2090, 12, 31));
    EXPECT_EQ(BytesToDate3(QByteArray::fromHex("5B0101")), QDate(1991, 1, 1));
    EXPECT_EQ(BytesToDate3(QByteArray::fromHex("000000")), QDate());
    // Month 30 does not exist. Such a date falls back to 1 January 1900, unlike three zero bytes,
    // which give no date.
    EXPECT_EQ(BytesToDate3(QByteArray::fromHex("051E1E")), QDate(1900, 1, 1));
    EXPECT_EQ(TextToDate8("19610312"), QDate(1961, 3, 12));
    EXPECT_EQ(TextToDate8("1961xx12"), QDate());
    // The first byte adds the half day: 0x0E10 is 3600 seconds, one hour, so the result is 13:00.
    EXPECT_EQ(BytesToTime3(QByteArray::fromHex("01 0E10")), QTime(13, 0));
    EXPECT_EQ(BytesToInt24(QByteArray::fromHex("010203")), 0x010203);
    // A word needs exactly two bytes; three give 0.
    EXPECT_EQ(BytesToWord(QByteArray::fromHex("010203")), 0);
    // The last three bytes, 0x0C870B, are 821003. A number of zero or a frame that is too short
    // gives no result.
    EXPECT_EQ(DecodeCardNumberFrame(QByteArray::fromHex("66 00 00 00 00 0C 87 0B")), 821003);
    EXPECT_FALSE(DecodeCardNumberFrame(QByteArray::fromHex("66 00 00 00 00 00 00 00")));
    EXPECT_FALSE(DecodeCardNumberFrame(QByteArray::fromHex("66 00 00")));
}

TEST(SIControlCard, OnlineAndLegacyPunches)
{
    // 'T' frame: TD 0x05, code 0x1F, card bytes 05 01 02, PTH PTL 01 00, tenths byte 6.
    const auto t = DecodeOnlinePunch(QByteArray::fromHex("54 05 1F 05 01 02 00 01 00 06 00 00"));
    ASSERT_TRUE(t);
    // The time is 434560 tenths as in the tests above, plus 3 from the tenths byte.
    EXPECT_EQ(*t, (TOnlineStempel{true, 31, 0x050102, 2, 434563}));
    // The frame has to begin with 'T' (0x54); 0x53 is refused.
    EXPECT_FALSE(DecodeOnlinePunch(QByteArray::fromHex("53 05 1F 05 01 02 00 01 00")));
    const auto l = DecodeLegacyPunch(QByteArray::fromHex("33 2A 01 02 00 64 00"));
    ASSERT_TRUE(l);
    // 0x2A is code 42, 0x0102 is card 258, and 0x0064 is 100 seconds, so 1000 tenths. This frame
    // has no weekday, hence -1.
    EXPECT_EQ(*l, (TOnlineStempel{false, 42, 258, -1, 1000}));
    // An error is marked in the high time byte here as well: 0xF2 is error 2.
    EXPECT_EQ(DecodeLegacyPunch(QByteArray::fromHex("33 2A 01 02 F2 00"))->Time, 36000102);
    TOnlineStempelList list;
    list.AddStempel(false, 1, 2, 3, 4);
    list.AddStempel(true, 5, 6, 7, 8);
    // Must stop the test if the list is shorter, because the next line reads its second entry.
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[1]->Code, 5);
}
