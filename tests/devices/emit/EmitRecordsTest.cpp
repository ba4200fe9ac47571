// Emit record decoding: the real captures and the byte-level edge cases.

#include "EmitTestData.h"

#include "devices/emit/EmitRecords.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace rdesk;
using namespace rdesk::test;

namespace {

// The used entries of a card up to the first code 0 after the start entry,
// as (code, seconds).
QList<QPair<int, int>> controls(const TEmitControlCard &card)
{
    QList<QPair<int, int>> out;
    for (int i = 0; i < EmitEntryCount; ++i) {
        // Entry 0 is the start entry and has code 0 itself, so the end test begins at entry 1.
        if (i > 0 && card.Entries[i].Code == 0)
            break;
        // Entries hold tenths of a second and the reference data whole seconds: 1680 becomes 168.
        out.append({card.Entries[i].Code, card.Entries[i].Time / 10});
    }
    return out;
}

QList<QPair<int, int>> expectedControls(const QJsonObject &frame)
{
    QList<QPair<int, int>> out;
    // Each element is a pair [code, seconds]. A missing key yields an empty list, which then fails
    // the comparison with a decoded card.
    for (const QJsonValue &v : frame.value(QStringLiteral("controls_code_time_s")).toArray())
        out.append({v.toArray().at(0).toInt(), v.toArray().at(1).toInt()});
    return out;
}

TEmitControlCard decodeCapture(const QString &file, int offset)
{
    const QByteArray bytes = emitCapture(file);
    // The file name decides the decoding. The emit250 captures are still in line coding and need
    // the XOR first. Their records supply no read time, so a fixed one is passed in, and the test
    // expects exactly that value back.
    if (file.startsWith(QStringLiteral("emit250")))
        return DecodeECard(xor250(bytes.mid(offset, Emit250RecordSize)), QDateTime(QDate(2020, 1, 2), QTime(3, 4)));
    return DecodeMTRCard(bytes.mid(offset, EmitMTRCardSize));
}

} // namespace

// Runs through the reference file instead of a fixed list and compares each card frame field by
// field. The 250 and MTR frames share the loop and part ways at the device-specific values.
TEST(EmitRecords, EveryCaptureFrameDecodesToTheExpectedCard)
{
    const QJsonObject files = emitExpected();
    ASSERT_FALSE(files.isEmpty()) << "reference data emit/emit-expected.json is missing";
    int frames = 0;
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QJsonObject f = it.value().toObject();
        const QJsonArray list = f.contains(QStringLiteral("decoded_frames"))
                                    ? f.value(QStringLiteral("decoded_frames")).toArray()
                                    : f.value(QStringLiteral("decoded_messages")).toArray();
        for (const QJsonValue &v : list) {
            const QJsonObject fr = v.toObject();
            // Status records have no card fields; StatusCaptureDecodes covers them.
            if (fr.value(QStringLiteral("type")).toString() == QStringLiteral("S"))
                continue;
            SCOPED_TRACE(it.key().toStdString());
            const TEmitControlCard card = decodeCapture(it.key(), fr.value(QStringLiteral("offset")).toInt());
            EXPECT_EQ(card.CardNo, fr.value(QStringLiteral("card")).toInt());
            // The reference data spells this key in two ways, prod_week or week, and the year
            // likewise.
            const int week = fr.contains(QStringLiteral("prod_week")) ? fr.value(QStringLiteral("prod_week")).toInt()
                                                                        : fr.value(QStringLiteral("week")).toInt();
            const int year = fr.contains(QStringLiteral("prod_year")) ? fr.value(QStringLiteral("prod_year")).toInt()
                                                                        : fr.value(QStringLiteral("year")).toInt();
            EXPECT_EQ(card.ProdWeek, week);
            EXPECT_EQ(card.ProdYear, 2000 + year);
            EXPECT_EQ(card.CardExtra, -1);
            EXPECT_EQ(controls(card), expectedControls(fr));
            // The presence of mtr_id tells an MTR frame from a 250 Reader frame. The latter has
            // device id 0 and the read time handed in by decodeCapture.
            if (fr.contains(QStringLiteral("mtr_id"))) {
                EXPECT_EQ(card.DeviceType, EmitMTR);
                EXPECT_EQ(card.DeviceId, quint32(fr.value(QStringLiteral("mtr_id")).toInt()));
                const QJsonArray ts = fr.value(QStringLiteral("timestamp")).toArray();
                EXPECT_EQ(card.ReadTime, QDateTime(QDate(2000 + ts[0].toInt(), ts[1].toInt(), ts[2].toInt()),
                                                   QTime(ts[3].toInt(), ts[4].toInt(), ts[5].toInt())));
            } else {
                EXPECT_EQ(card.DeviceType, EmitReader250);
                EXPECT_EQ(card.DeviceId, 0u);
                EXPECT_EQ(card.ReadTime, QDateTime(QDate(2020, 1, 2), QTime(3, 4)));
                EXPECT_TRUE(card.Text.startsWith(fr.value(QStringLiteral("ascii_first16")).toString().trimmed()));
            }
            ++frames;
        }
    }
    // Guards against a loop that passes because it found nothing to compare.
    EXPECT_EQ(frames, 8); // every card frame of the eight captures
}

TEST(EmitRecords, SameCardByReaderAndMtrGivesTheSameControls)
{
    const TEmitControlCard byReader = decodeCapture(QStringLiteral("emit250_208560_single.hex"), 0);
    const TEmitControlCard byMtr = decodeCapture(QStringLiteral("mtr4_208560_online.hex"), 0);
    ASSERT_EQ(byReader.CardNo, 208560);
    ASSERT_EQ(byMtr.CardNo, 208560);
    int i = 0;
    for (; i < EmitEntryCount; ++i) {
        EXPECT_EQ(byReader.Entries[i], byMtr.Entries[i]) << "entry " << i + 1;
        // Comparison ends at the first entry with the reader's own code, which is itself still
        // compared. What follows may differ between the two devices.
        if (byReader.Entries[i].Code == EmitReaderCode)
            break;
    }
    EXPECT_EQ(i, 18); // controls 31..175, then the first reference punch
    // 39530 tenths are 3953 seconds, or 1:05:53.
    EXPECT_EQ(byMtr.Entries[18].Time, 39530);
}

TEST(EmitRecords, StatusCaptureDecodes)
{
    const TEmitMTRStatus s = DecodeMTRStatus(emitCapture(QStringLiteral("mtr4_status.hex")));
    EXPECT_EQ(s.MTRId, 14209u);
    EXPECT_EQ(s.MTRClock, QDateTime(QDate(2019, 12, 8), QTime(19, 51, 53)));
    EXPECT_EQ(s.Battery, 0);
    // Above 2147483647, so the package number has to stay an unsigned 32-bit value all the way.
    EXPECT_EQ(s.RecentPackage, 4158629825u);
    EXPECT_EQ(s.OldestPackage, 67u);
    EXPECT_EQ(s.CurrentSessionStart, 4158629819u);
}

TEST(EmitRecords, TimeStampsAndYears)
{
    QByteArray r = buildMTRCard(1234, {{0, 0}, {31, 3600}});
    // The six bytes are year, month, day, hour, minute and second: 07 06 0F 0A 14 1E is 2007-06-15
    // 10:20:30. The check byte is not renewed, as DecodeMTRCard decodes the record regardless;
    // checking is the job of TEmitStream::CheckRecord.
    r.replace(8, 6, QByteArray("\x07\x06\x0f\x0a\x14\x1e", 6));
    TEmitControlCard c = DecodeMTRCard(r);
    EXPECT_EQ(c.ReadTime, QDateTime(QDate(2007, 6, 15), QTime(10, 20, 30)));
    EXPECT_EQ(c.Entries[1].Time, 36000); // 0x10 0x0E seconds in tenths
    // An all-zero stamp, like the impossible date further down, costs the card its read time but
    // not its number.
    r.replace(8, 6, QByteArray(6, '\0'));
    EXPECT_FALSE(DecodeMTRCard(r).ReadTime.isValid());
    EXPECT_EQ(DecodeMTRCard(r).CardNo, 1234);
    r.replace(8, 6, QByteArray("\x07\x02\x1e\x0a\x14\x1e", 6)); // 30 February
    EXPECT_FALSE(DecodeMTRCard(r).ReadTime.isValid());

    // The century changes between 90 and 91: 90 gives 2090, 91 gives 1991.
    const struct { int byte, year; } years[] = {{99, 1999}, {5, 2005}, {90, 2090}, {91, 1991}};
    for (const auto &y : years) {
        QByteArray rec = build250Record(1, {});
        rec[7] = char(y.byte);
        EXPECT_EQ(DecodeECard(rec, {}).ProdYear, y.year) << y.byte;
    }
}

TEST(EmitRecords, ByteConversions)
{
    EXPECT_EQ(WordFromBytes(QByteArray("\x10\x0e", 2)), 3600u);
    // Low byte first: B0 2E 03 is 0x032EB0, or 208560.
    EXPECT_EQ(Long3FromBytes(QByteArray("\xb0\x2e\x03", 3)), 208560u);
    EXPECT_EQ(LongFromBytes(BytesFromLong(4158629825u)), 4158629825u);
    // A byte string of the wrong length converts to 0, whether too short as here or too long as in
    // the next line.
    EXPECT_EQ(WordFromBytes(QByteArray("\x10", 1)), 0u);
    EXPECT_EQ(LongFromBytes(QByteArray(5, '\1')), 0u);
    EXPECT_EQ(ClockBytes(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 999))), QByteArray("\x18\x03\x05\x07\x08\x09", 6));
    // An invalid time becomes six zero bytes, the same stamp that decodes back to an invalid
    // ReadTime.
    EXPECT_EQ(ClockBytes(QDateTime()), QByteArray(6, '\0'));
    EXPECT_EQ(SendFromCommand(0x01020304u), QByteArray("/SB\x04\x03\x02\x01", 7));
    EXPECT_EQ(ClockCommand(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9))), QByteArray("/SC\x18\x03\x05\x07\x08\x09", 9));
}

TEST(EmitRecords, EtrLineDecoding)
{
    const QByteArray rec = build250Record(206853, {{0, 0}, {101, 535}, {102, 847}});
    QByteArray line = buildETRLine('K', QByteArray("065:07    "), rec);
    TEmitControlCard c = DecodeETRCard(line, EmitETR);
    EXPECT_EQ(c.DeviceType, EmitETR);
    EXPECT_EQ(c.CardNo, 206853);
    // "065:07" is 65 minutes and 7 seconds. The line has no date, so the time 1:05:07 sits on the
    // base day 1899-12-30.
    EXPECT_EQ(c.ReadTime, QDateTime(QDate(1899, 12, 30), QTime(1, 5, 7)));
    EXPECT_EQ(c.Entries[2].Code, 102);
    EXPECT_EQ(c.Entries[2].Time, 8470);
    EXPECT_EQ(c.Text, QStringLiteral("Emit test"));
    EXPECT_FALSE(ETRTimeFromText("0000000000").isValid());
    EXPECT_FALSE(ETRTimeFromText("          ").isValid());
    EXPECT_FALSE(ETRTimeFromText("0x5:07    ").isValid());
    // ':' stands for 10: the pair ':' '0' is 0xA0.
    line[29] = ':';
    line[30] = '0';
    EXPECT_EQ(DecodeETRCard(line, EmitRTR).CardNo & 0xFF, 0xA0);
}
