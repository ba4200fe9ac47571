// Fuzz target: the Emit stream cutter and record decoders of the 250 Reader
// and the MTR (and the ETR/RTR lines). The first input byte picks the device
// type and the block size; the rest is fed as received bytes.

#include "devices/emit/EmitRecords.h"
#include "devices/emit/EmitStream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace rdesk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const quint8 type = data[0] & 0x03;
    const qsizetype block = 1 + (data[0] >> 2) * 7;
    TEmitStream stream(type);
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    for (qsizetype i = 0; i < bytes.size(); i += block) {
        stream.Append(bytes.mid(i, block));
        for (const QByteArray &r : stream.Extract()) {
            if (r.isEmpty())
                std::abort();
            if (type == EmitReader250 && r.size() != Emit250RecordSize)
                std::abort();
            if (type == EmitMTR && r.size() > 4 + EmitMTRCardData)
                std::abort();
            if ((type == EmitETR || type == EmitRTR) && !r.endsWith('\r'))
                std::abort();
            if (!TEmitStream::CheckRecord(type, r))
                continue;
            switch (type) {
            case EmitReader250:
                (void)DecodeECard(r, {});
                break;
            case EmitMTR:
                if (r.size() >= 6 && r[5] == 'M')
                    (void)DecodeMTRCard(r);
                else
                    (void)DecodeMTRStatus(r);
                break;
            default:
                (void)DecodeETRCard(r, type);
                break;
            }
        }
        if (stream.Buffered() > TEmitStream::MaxBuffer)
            std::abort();
    }
    return 0;
}
