// Fuzz target: the card memory decoders. Any bytes as an SI-card 5 image,
// as SI-card 6 blocks in any order and as backup card images must decode
// without a fault and keep the punch count within the card image.

#include "devices/sportident/SIV3Driv.h"
#include "platform/Paths.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

using namespace rdesk;

namespace {
TSIV3Treiber *g_driver = nullptr;

void check(const TControlCard &card)
{
    const int held = card.PunchesHeld();
    if (held < 0 || held > SI6MaxPunches || card.ExtraRecordCount > SIExtraRecords)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    static QTemporaryDir dir;
    paths::setProgramFolder(dir.path());
    g_driver = new TSIV3Treiber(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (auto card = DecodeSI5(bytes))
        check(*card);

    // SI-card 6: 131-byte block frames; the block number is the byte the
    // frame carries (block 0 first when present, as the reader does).
    TControlCard card;
    for (qsizetype at = 0; at + 131 <= bytes.size(); at += 131) {
        const QByteArray frame = bytes.mid(at, 131);
        DecodeSI6Block(frame, std::uint8_t(frame[1]) % 9, 4711, card);
        check(card);
        for (int block = 0; block < 8; ++block)
            SI6NeedsBlock(card, block);
    }

    // Backup card images of 129 bytes, decoded as the station driver does.
    QList<QByteArray> images;
    for (qsizetype at = 0; at < bytes.size(); at += 129)
        images.append(bytes.mid(at, 129));
    g_driver->DecodeBackupCards(images);
    for (const auto &c : g_driver->TakeCards())
        check(*c);
    return 0;
}
