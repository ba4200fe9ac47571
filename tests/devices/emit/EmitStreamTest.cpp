// Cutting the Emit byte stream into records and checking them.

#include "EmitTestData.h"

#include "devices/emit/EmitRecords.h"
#include "devices/emit/EmitStream.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace rdesk;
using namespace rdesk::test;

namespace {

// Feeds `bytes` in blocks of `chunk` and returns every record cut.
QList<QByteArray> cut(TEmitStream &s, const QByteArray &bytes, int chunk = 0)
{
    QList<QByteArray> out;
    // Zero means a single block: a step longer than the data makes the loop run once.
    if (chunk <= 0)
        chunk = int(bytes.size()) + 1;
    for (qsizetype i = 0; i < bytes.size(); i += chunk) {
        s.Append(bytes.mid(i, chunk));
        // Extract() runs after each block, as it would on a live port. An unfinished record stays
        // in the stream, so a caller can feed the rest with another call.
        out += s.Extract();
    }
    return out;
}

QList<int> cardNumbers(quint8 type, const QList<QByteArray> &records)
{
    QList<int> out;
    for (const QByteArray &r : records) {
        // Failed records become -1 before anything is decoded from them. Any type other than
        // EmitReader250 is read as MTR data, where byte 5 tells a card ('M') from a status.
        if (!TEmitStream::CheckRecord(type, r))
            out.append(-1);
        else if (type == EmitReader250)
            out.append(DecodeECard(r, {}).CardNo);
        else if (r[5] == 'M')
            out.append(DecodeMTRCard(r).CardNo);
        else
            out.append(0); // status
    }
    return out;
}

} // namespace

// Besides the cards, each case fixes how many bytes must still wait afterwards, so a partial frame
// may be neither dropped nor reported as a record.
TEST(EmitStream, CapturesCutIntoTheExpectedRecords)
{
    const struct {
        const char *file;
        quint8 type;
        QList<int> cards; // 0 = status record
        qsizetype left;   // bytes left waiting
    } cases[] = {
        {"emit250_208560_single.hex", EmitReader250, {208560}, 0},
        {"emit250_208560_206853_double.hex", EmitReader250, {208560, 206853}, 0},
        {"emit250_208560_plus_partial.hex", EmitReader250, {208560}, 89},
        {"emit250_partial_only.hex", EmitReader250, {}, 100},
        {"mtr4_208560_online.hex", EmitMTR, {208560}, 0},
        {"mtr4_208560_206853_online.hex", EmitMTR, {208560, 206853}, 0},
        {"mtr4_216123_history_spool.hex", EmitMTR, {216123}, 0},
        {"mtr4_status.hex", EmitMTR, {0}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        QByteArray bytes = emitCapture(QString::fromLatin1(c.file));
        ASSERT_FALSE(bytes.isEmpty()) << "reference capture missing";
        // TEmitStream expects decoded bytes, so the line coding is removed first. XOR keeps the
        // length, and the counts of waiting bytes hold either way.
        if (c.type == EmitReader250)
            bytes = xor250(bytes);
        // The result must not depend on where the port splits the data: one block, single bytes,
        // and two sizes that do not divide the 217-byte record.
        for (int chunk : {0, 1, 7, 64}) {
            TEmitStream s(c.type);
            EXPECT_EQ(cardNumbers(c.type, cut(s, bytes, chunk)), c.cards) << "blocks of " << chunk;
            EXPECT_EQ(s.Buffered(), c.left);
        }
    }
}

TEST(EmitStream, ReaderFrameAfterNoise)
{
    const QByteArray frame = build250Record(4711, {{0, 0}, {31, 100}});
    // Noise with a lone 0xFF (skipped with the byte after it), then the frame.
    TEmitStream s(EmitReader250);
    EXPECT_EQ(cardNumbers(EmitReader250, cut(s, QByteArray("\x01\x02\xff\x03\x04", 5) + frame)), QList<int>{4711});
    // A single 0xFF of noise right before the sync run.
    TEmitStream s2(EmitReader250);
    // The noise byte makes a run of three 0xFF. Blocks of 3 split that run: the first block ends
    // after the frame's first sync byte, the second starts with the other.
    EXPECT_EQ(cardNumbers(EmitReader250, cut(s2, QByteArray("\x10\xff", 2) + frame, 3)), QList<int>{4711});
}

// The first 120 of 217 bytes are followed at once by a full frame. For the 250 Reader the fragment
// vanishes without a failed record, unlike a cut MTR record, which comes out and fails its check.
TEST(EmitStream, FrameCutShortIsReplacedByTheNextFrame)
{
    const QByteArray a = build250Record(1001, {{0, 0}, {31, 100}});
    const QByteArray b = build250Record(1002, {{0, 0}, {32, 200}});
    TEmitStream s(EmitReader250);
    EXPECT_EQ(cardNumbers(EmitReader250, cut(s, a.left(120) + b + a, 16)), (QList<int>{1002, 1001}));
    EXPECT_EQ(s.Buffered(), 0);
}

TEST(EmitStream, CardNumberEndingInFFIsRead)
{
    // 208639 = 0x032EFF: the card number's low byte follows the sync run.
    const QByteArray f = build250Record(208639, {{0, 0}, {31, 168}, {250, 0xFFFF}});
    ASSERT_EQ(quint8(f[2]), 0xFF);
    const QByteArray g = build250Record(208640, {{0, 0}, {33, 468}});
    for (int chunk : {0, 1, 50}) {
        TEmitStream s(EmitReader250);
        // Repeated frame, then a noise 0xFF in front of it, then the next card.
        const auto records = cut(s, f + f + QByteArray("\x00\xff", 2) + f + g, chunk);
        EXPECT_EQ(cardNumbers(EmitReader250, records), (QList<int>{208639, 208639, 208639, 208640}))
            << "blocks of " << chunk;
    }
}

TEST(EmitStream, DamagedReaderFrameIsCutAndFailsItsCheck)
{
    QByteArray f = build250Record(5555, {{0, 0}, {31, 100}});
    // The byte goes from 0 to 1, so the sum is 1 instead of 0 modulo 256. The length is untouched,
    // and the frame after it is still found.
    f[100] = char(f[100] ^ 0x01);
    TEmitStream s(EmitReader250);
    const auto records = cut(s, f + build250Record(5556, {}));
    EXPECT_EQ(cardNumbers(EmitReader250, records), (QList<int>{-1, 5556}));
    EXPECT_EQ(records[0].size(), Emit250RecordSize);
}

TEST(EmitStream, MtrRecordsWaitFailAndResync)
{
    const QByteArray card = buildMTRCard(208560, {{0, 0}, {31, 168}});
    TEmitStream s(EmitMTR);
    EXPECT_TRUE(cut(s, card.left(100)).isEmpty());
    EXPECT_EQ(s.Buffered(), 100);
    // The same stream gets the other 134 bytes, which complete the record from the 100 already
    // waiting.
    EXPECT_EQ(cardNumbers(EmitMTR, cut(s, card.mid(100))), QList<int>{208560});

    // Three sync bytes only: cut with three 0xFF in front, fails the check.
    TEmitStream s3(EmitMTR);
    const auto r3 = cut(s3, card.mid(1) + card);
    // Stops the test here when the count is wrong, because r3[0] is accessed next.
    ASSERT_EQ(r3.size(), 2);
    EXPECT_EQ(r3[0].left(4), QByteArray("\xff\xff\xff\xe6", 4));
    EXPECT_EQ(cardNumbers(EmitMTR, r3), (QList<int>{-1, 208560}));

    // Extra 0xFF before the sync and an unknown kind byte.
    TEmitStream s4(EmitMTR);
    const auto r4 = cut(s4, QByteArray("\xff\xff\xff\xff\xff\xff\x10X", 8) + card, 5);
    EXPECT_EQ(cardNumbers(EmitMTR, r4), (QList<int>{-1, 208560}));
}

// An ETR record is whatever ends in CR, however short, and the CR belongs to it. In the last check
// the sum is 1, which becomes 33, the character 0x21.
TEST(EmitStream, EtrLinesAndChecks)
{
    const QByteArray line = buildETRLine('K', "065:07    ", build250Record(206853, {{0, 0}}));
    TEmitStream s(EmitETR);
    // Two complete lines and 30 bytes of a third; the 30 bytes must stay in the buffer.
    const auto r = cut(s, QByteArray("-\r") + line + line.left(30), 11);
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(r[0], QByteArray("-\r"));
    EXPECT_EQ(r[1], line);
    EXPECT_TRUE(TEmitStream::CheckRecord(EmitETR, line));
    EXPECT_EQ(s.Buffered(), 30);
    QByteArray bad = line;
    bad[40] = char(bad[40] + 1);
    EXPECT_FALSE(TEmitStream::CheckRecord(EmitRTR, bad));
    // A sum below 32 gets 32 added.
    EXPECT_TRUE(TEmitStream::CheckRecord(EmitETR, QByteArray("\x01\x21\r", 3)));
}

TEST(EmitStream, BufferIsBounded)
{
    // Without a CR no ETR record can be completed, so the 30000 bytes pile up until the limit
    // holds them at MaxBuffer. The surplus is counted in Overflowed(), and one CR then releases
    // what is left as a single record.
    TEmitStream s(EmitETR);
    for (int i = 0; i < 30; ++i) {
        s.Append(QByteArray(1000, 'x'));
        EXPECT_TRUE(s.Extract().isEmpty());
    }
    EXPECT_EQ(s.Buffered(), TEmitStream::MaxBuffer);
    EXPECT_EQ(s.Overflowed(), 30000 - TEmitStream::MaxBuffer);
    s.Append("\r");
    EXPECT_EQ(s.Extract().size(), 1);
    EXPECT_EQ(s.Buffered(), 0);
}

// A fragment runs straight into the header of the next record. It must come out as one failed
// record, and the record behind it must survive whole, whether the fragment is 6 bytes long or
// 200.
TEST(EmitStream, MtrRecordCutShortResynchronisesOnTheNextHeader)
{
    const QByteArray a = buildMTRCard(208560, {{0, 0}, {31, 168}});
    const QByteArray b = buildMTRCard(206853, {{0, 0}, {32, 200}});
    const QByteArray c = buildMTRCard(216123, {{0, 0}, {33, 300}});
    const QByteArray status = buildMTRStatus(14209, QByteArray(6, 0), 0, 3, 1);
    const struct {
        const char *name;
        QByteArray stream;
        int chunk;
        QList<int> cards; // -1: a record that fails its check, 0: status
    } cases[] = {
        {"card cut short before a card", a + b.left(120) + c, 0, {208560, -1, 216123}},
        {"fed in small blocks", a + b.left(120) + c, 17, {208560, -1, 216123}},
        {"cut short right after its header", a + b.left(6) + c, 0, {208560, -1, 216123}},
        {"cut short before a status record", b.left(200) + status, 0, {-1, 0}},
        {"two cut short in a row", b.left(50) + a.left(150) + c, 9, {-1, -1, 216123}},
    };
    for (const auto &t : cases) {
        TEmitStream s(EmitMTR);
        EXPECT_EQ(cardNumbers(EmitMTR, cut(s, t.stream, t.chunk)), t.cards) << t.name;
        EXPECT_EQ(s.Buffered(), 0) << t.name;
    }

    // A record still arriving waits for its rest, also when a header-like
    // run sits in what has arrived of it, unless a whole valid record
    // follows.
    TEmitStream w(EmitMTR);
    EXPECT_TRUE(cut(w, a.left(150)).isEmpty());
    EXPECT_EQ(cardNumbers(EmitMTR, cut(w, a.mid(150))), QList<int>{208560});
}

// Ties the fuzz corpus to the record layouts: whoever changes a seed file or a layout has to
// adjust the expected card lists here.
TEST(EmitStream, FuzzSeedsAreStreamsOfTheDevices)
{
    auto seed = [](const char *target, const char *name) {
        QFile f(QStringLiteral(RDESK_FUZZ_CORPUS "/") + QLatin1String(target) + QLatin1Char('/') + QLatin1String(name));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << target << "/" << name;
        return f.readAll().mid(1); // after the block-size byte
    };
    const struct {
        const char *target;
        const char *name;
        quint8 type;
        QList<int> cards; // -1: fails its check, 0: status
    } cases[] = {
        {"emit_reader_stream", "one_card", EmitReader250, {208560}},
        {"emit_reader_stream", "repeats_noise_two_cards", EmitReader250, {300011, 300011, 208639}},
        {"emit_reader_stream", "cut_short_then_card", EmitReader250, {300033}},
        {"emit_mtr_stream", "status_and_cards", EmitMTR, {0, 208560, 206853}},
        {"emit_mtr_stream", "cut_short_record", EmitMTR, {4710, -1, 4712}},
        {"emit_mtr_stream", "empty_mtr_status", EmitMTR, {0}},
        {"emit_mtr_stream", "damaged_record", EmitMTR, {-1, -1, 4714}},
    };
    for (const auto &c : cases) {
        TEmitStream s(c.type);
        // The reader seeds go in without xor250, so they hold decoded values.
        EXPECT_EQ(cardNumbers(c.type, cut(s, seed(c.target, c.name), 13)), c.cards) << c.name;
    }
}
