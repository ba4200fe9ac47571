// Fuzz target: the station link's frame cutter with the command lengths of
// the station driver. Any byte stream, fed in pieces of any size, must give
// frames no longer than the buffers and leave bounded buffers behind.

#include "devices/sportident/SIV3Driv.h"
#include "platform/Paths.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

using namespace rdesk;

namespace {
TSIV3Treiber *g_driver = nullptr;
}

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
    TXstFrameParser parser(g_driver->FrameRules());
    // The first byte sets the piece size, the rest is the stream.
    const std::size_t piece = size ? (data[0] % 64) + 1 : 1;
    for (std::size_t at = size ? 1 : 0; at < size; at += piece) {
        const std::size_t n = std::min(piece, size - at);
        parser.Receive(QByteArray(reinterpret_cast<const char *>(data + at), qsizetype(n)));
        bool overflow = false;
        const QList<QByteArray> frames = parser.Process(&overflow);
        for (const QByteArray &f : frames) {
            if (f.isEmpty() || f.size() > xst::BufferSize)
                std::abort();
            // Frames go on to the checks and the decoders.
            TXstTreiber::CheckSum(f);
            TXstTreiber::CheckCrc(f);
            DecodeOnlinePunch(f);
            DecodeLegacyPunch(f);
            DecodeCardNumberFrame(f);
        }
        if (parser.FrameBuffer().size() > xst::BufferSize)
            std::abort();
    }
    TXstTreiber::BuildFrame(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
