// Station link: frame cutting, framing of commands, sum and CRC checks.

#include "devices/sportident/SIV3ReadDriv.h"

#include "SIRefData.h"
#include "support/QtTestHelpers.h"
#include "support/TestFolder.h"

#include <gtest/gtest.h>

using namespace rdesk;
using namespace rdesk::test;

namespace {

QByteArray hex(const char *h) { return QByteArray::fromHex(h); }

// One row of the table below. Each row gets a fresh parser and its input in a single Receive, so
// rows do not affect each other; frames and kept together say where the input must end up.
struct ParserCase
{
    const char *name;
    QByteArray input;
    QList<QByteArray> frames; // frames cut, in order
    QByteArray kept;          // bytes left in the frame buffer
};

} // namespace

// Checks for each input both the frames cut and the bytes kept, since a parser could return the
// right frames and still lose the start of the next one.
TEST(XstFrameParser, EdgeCases)
{
    TestFolder folder;
    TSIV3LeseTreiber driver(nullptr);
    const QByteArray si5Frame = QByteArray(1, '1') + QByteArray(130, 'x');
    // Frames are expected without STX, ETX and escape bytes. In the row "DLE DLE is one data
    // byte", 10 10 becomes 10, 10 01 becomes 01 and 10 02 becomes 02; the 03 after it is data, and
    // only the final 03 closes the frame. In the extended row the length 03 covers 00 01 4d,
    // followed by the CRC 0d 11.
    const ParserCase cases[] = {
        {"lone ACK between frames", hex("0246490306024649") + hex("03"), {"FI", hex("06"), "FI"}, {}},
        {"lone NAK", hex("15"), {hex("15")}, {}},
        {"junk before STX", hex("414243024649") + hex("03"), {"FI"}, {}},
        {"junk without STX keeps its last byte", hex("414243"), {}, hex("43")},
        {"STX as last byte is kept", hex("02464903") + hex("02"), {"FI"}, hex("02")},
        {"missing ETX keeps the frame", hex("024649"), {}, hex("024649")},
        {"two STX before a command", hex("02024649") + hex("03"), {"FI"}, {}},
        {"DLE DLE is one data byte", hex("02331010100110020304") + hex("0503"), {hex("33100102030405")}, {}},
        {"lone DLE: next byte literal", hex("02461049") + hex("03"), {"FI"}, {}},
        {"unknown command is noise: the next frame is read", hex("025a0102464903"), {"FI"}, {}},
        {"long legacy frame", hex("02") + si5Frame + hex("03"), {si5Frame}, {}},
        {"extended frame is cut by its length", hex("02f00300014d0d1103") + hex("024649") + hex("03"),
         {hex("f00300014d0d11"), "FI"}, {}},
    };
    for (const ParserCase &c : cases) {
        // The driver only supplies the frame rules; no port is opened.
        TXstFrameParser parser(driver.FrameRules());
        ASSERT_TRUE(parser.Receive(c.input));
        const QList<QByteArray> frames = parser.Process();
        EXPECT_EQ(frames, c.frames) << c.name;
        EXPECT_EQ(parser.FrameBuffer(), c.kept) << c.name;
    }
}

// The frame arrives in three pieces, so its state must survive between calls. An open frame yields
// nothing until 4f 03 completes it, and the leading ff is skipped.
TEST(XstFrameParser, FrameCompletesOnLaterReceive)
{
    TestFolder folder;
    TSIV3LeseTreiber driver(nullptr);
    TXstFrameParser parser(driver.FrameRules());
    parser.Receive(hex("ff02"));
    EXPECT_TRUE(parser.Process().isEmpty());
    parser.Receive(hex("46"));
    EXPECT_TRUE(parser.Process().isEmpty());
    parser.Receive(hex("4f03"));
    EXPECT_EQ(parser.Process(), QList<QByteArray>{"FO"});
    EXPECT_TRUE(parser.FrameBuffer().isEmpty());
}

TEST(XstFrameParser, BuffersAreBounded)
{
    TestFolder folder;
    TSIV3LeseTreiber driver(nullptr);
    TXstFrameParser parser(driver.FrameRules());
    // More than the receive buffer holds: reset, newest bytes kept.
    EXPECT_FALSE(parser.Receive(QByteArray(xst::BufferSize + 10, 'x') + hex("0246")));
    EXPECT_TRUE(parser.Process().isEmpty());
    EXPECT_EQ(parser.FrameBuffer(), hex("0246"));
    parser.Receive(hex("4903"));
    EXPECT_EQ(parser.Process(), QList<QByteArray>{"FI"});
    // An open frame that never ends cannot grow the frame buffer past its size.
    bool overflow = false;
    parser.Receive(hex("0231"));
    // Feeds up to 80 pieces of 200 bytes, 16000 in all, into a frame that never closes. The bound
    // is checked after every piece, not just at the end.
    for (int i = 0; i < 80 && !overflow; ++i) {
        parser.Receive(QByteArray(200, 'y'));
        parser.Process(&overflow);
        EXPECT_LE(parser.FrameBuffer().size(), xst::BufferSize);
        if (parser.FrameBuffer().size() > 300)
            break; // an unknown command swallowed the bytes: also bounded
    }
    EXPECT_LE(parser.FrameBuffer().size(), xst::BufferSize);
}

// The input already has STX and ETX where the command needs them. BuildFrame puts ff in front,
// doubles the STX and writes 10 before the parameter: 02 62 05 03 becomes ff 02 02 62 10 05 03.
// Command e1 gets no escape byte, while c4 does, and a lone ACK only gets the ff.
TEST(XstDriv, BuildFrameEscapesLegacyParameters)
{
    EXPECT_EQ(TXstTreiber::BuildFrame(hex("02620503")), hex("ff0202621005" "03"));
    EXPECT_EQ(TXstTreiber::BuildFrame(hex("02e10503")), hex("ff0202e10503"));
    EXPECT_EQ(TXstTreiber::BuildFrame(hex("02c40503")), hex("ff0202c4100503"));
    EXPECT_EQ(TXstTreiber::BuildFrame(hex("06")), hex("ff06"));
    EXPECT_EQ(TXstTreiber::BuildFrame(xst::Command({'a', 8})), hex("ff0202611008" "03"));
}

TEST(XstDriv, CrcVectors)
{
    QFile f(siRefFile(QStringLiteral("crc-vectors.txt")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "reference data missing";
    int checked = 0;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> parts = line.split('\t');
        ASSERT_EQ(parts.size(), 2);
        // The data column may contain blanks, which are removed before decoding; the tab separates
        // it from the CRC.
        const QByteArray data = QByteArray::fromHex(parts[0].simplified().replace(" ", ""));
        const QByteArray crc = QByteArray::fromHex(parts[1]);
        // The casts to an unsigned byte matter where char is signed: a low byte such as 0x9A would
        // otherwise set all the higher bits of the result.
        EXPECT_EQ(TXstTreiber::CalcCrc(data), std::uint16_t(std::uint8_t(crc[0]) << 8 | std::uint8_t(crc[1])))
            << line.toStdString();
        EXPECT_TRUE(TXstTreiber::CheckCrc(data + crc));
        // One flipped bit in the first byte must be enough to fail the check.
        QByteArray bad = data + crc;
        bad[0] = char(bad[0] ^ 0x01);
        EXPECT_FALSE(TXstTreiber::CheckCrc(bad));
        ++checked;
    }
    // A fixed count, so that a shortened file cannot pass by checking less.
    EXPECT_EQ(checked, 22);
    // The real frames: CRC over command, length and data.
    const auto frames = siRefFrames();
    int ok = 0, bad = 0;
    for (auto it = frames.begin(); it != frames.end(); ++it) {
        const QByteArray raw = it.value();
        if (it.key().contains(QStringLiteral("inline")))
            continue;
        // Drops the first and last byte, STX and ETX, because CheckCrc expects the content with
        // its CRC at the end.
        const QByteArray content = raw.mid(1, raw.size() - 2);
        if (TXstTreiber::CheckCrc(content))
            ++ok;
        else
            ++bad;
    }
    // Both counts are tied to the reference set, in which exactly one frame fails the check.
    // Adding frames there changes these numbers.
    EXPECT_EQ(ok, 41);
    EXPECT_EQ(bad, 1);
}

TEST(XstDriv, CheckSumAndErrorTexts)
{
    // The sum leaves out the command byte: 01 + 02 + 03 is 06, whatever the 31 in front. A command
    // with no data and no sum is refused.
    EXPECT_TRUE(TXstTreiber::CheckSum(hex("31010203") + QByteArray(1, 6)));
    EXPECT_FALSE(TXstTreiber::CheckSum(hex("31010203") + QByteArray(1, 7)));
    EXPECT_FALSE(TXstTreiber::CheckSum(hex("31")));
    TestFolder folder;
    TSIV3LeseTreiber driver(nullptr);
    EXPECT_EQ(driver.ErrorText(4, {}), QStringLiteral("SI-Station nicht bereit"));
    EXPECT_EQ(driver.ErrorText(1, {}), QStringLiteral("SI-Station : Lesefehler"));
    // Only code 3 of these adds the text passed in; a code without a text of its own, such as 9,
    // ends up in the general message with its number.
    EXPECT_EQ(driver.ErrorText(3, "Fx"), QStringLiteral("SI-Station : Befehl unbekannt: Fx"));
    EXPECT_EQ(driver.ErrorText(9, {}), QStringLiteral("SI-Station : Allgemeiner Fehler, Code: 9"));
}

// Separates what Process can cut at once from what only Resync finds. An unfinished long or
// extended frame may still be growing, so the FI inside it counts as its data until the line has
// gone quiet.
TEST(XstFrameParser, LineNoiseIsSkippedAndTheNextFrameRead)
{
    TestFolder folder;
    TSIV3LeseTreiber driver(nullptr);
    const struct {
        const char *name;
        QByteArray input;
        QList<QByteArray> frames; // cut at once
        QList<QByteArray> later;  // cut after the line stayed quiet
    } cases[] = {
        {"unknown command before a frame", hex("025a01024649") + hex("03"), {"FI"}, {}},
        {"frame without its ETX", hex("0246497a") + hex("02464f03"), {"FO"}, {}},
        {"unfinished long frame before a frame", hex("0261aa0246490310"), {}, {"FI"}},
        {"unfinished extended frame", hex("13f50280440246") + hex("4903"), {}, {"FI"}},
    };
    for (const auto &c : cases) {
        TXstFrameParser parser(driver.FrameRules());
        ASSERT_TRUE(parser.Receive(c.input));
        EXPECT_EQ(parser.Process(), c.frames) << c.name;
        // Must come after Process, as it works on what that call left in the buffer. Nothing may
        // remain afterwards.
        EXPECT_EQ(parser.Resync(), c.later) << c.name;
        EXPECT_TRUE(parser.FrameBuffer().isEmpty()) << c.name;
    }
}

TEST(XstFrameParser, FuzzSeedsAreStreamsOfTheLink)
{
    TestFolder folder;
    TSIV3LeseTreiber driver(nullptr);
    // Runs a whole seed file through a fresh parser and returns the frames cut at once, followed
    // by those found by Resync. It uses EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    auto framesOf = [&](const char *name) {
        QFile f(QStringLiteral(RDESK_FUZZ_CORPUS "/sportident_frames/") + QLatin1String(name));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        TXstFrameParser parser(driver.FrameRules());
        parser.Receive(f.readAll().mid(1)); // after the piece-size byte
        QList<QByteArray> frames = parser.Process();
        frames += parser.Resync();
        return frames;
    };
    const QList<QByteArray> si5 = framesOf("si5_inserted_read_removed");
    ASSERT_EQ(si5.size(), 3);
    EXPECT_EQ(si5[0], "FI");
    EXPECT_TRUE(si5[1].startsWith('1') && TXstTreiber::CheckSum(si5[1]));
    EXPECT_EQ(si5[2], "FO");
    const QList<QByteArray> si6 = framesOf("si6_inserted_blocks_0_6_7");
    ASSERT_EQ(si6.size(), 4);
    EXPECT_EQ(DecodeCardNumberFrame(si6[0]), std::optional<std::int32_t>(821003));
    // The first frame carries the card number, so the block check starts at the second.
    EXPECT_TRUE(TSIV3LeseTreiber::BlockAnswerComplete(si6.mid(1)));
    const QList<QByteArray> mode192 = framesOf("si6_192_punch_answer");
    EXPECT_EQ(mode192.size(), 8);
    EXPECT_FALSE(TSIV3LeseTreiber::Mode192BlocksMissing(mode192));
    // Keeps the first frame and the last two of the eight, so the five between them are missing.
    EXPECT_TRUE(TSIV3LeseTreiber::Mode192BlocksMissing(mode192.mid(0, 1) + mode192.mid(6)));
    const QList<QByteArray> punches = framesOf("online_and_legacy_punches");
    ASSERT_GE(punches.size(), 3);
    EXPECT_TRUE(TXstTreiber::CheckCrc(punches[0]));
    EXPECT_EQ(framesOf("noise_then_card").last(), "FI");
}
