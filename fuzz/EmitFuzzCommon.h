#pragma once
// The body of the Emit stream fuzz targets: feeds the input in blocks to the
// stream cutter of one device type, checks what it cuts and decodes every
// record that passes its check.

#include "devices/emit/EmitRecords.h"
#include "devices/emit/EmitStream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace rdesk::fuzz {

inline void FeedEmitStream(quint8 type, const uint8_t *data, size_t size)
{
    if (size < 1)
        return;
    const qsizetype block = 1 + data[0] * 3; // the first byte picks the block size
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
            if (!TEmitStream::CheckRecord(type, r))
                continue;
            if (type == EmitReader250)
                (void)DecodeECard(r, {});
            else if (r.size() >= 6 && r[5] == 'M')
                (void)DecodeMTRCard(r);
            else
                (void)DecodeMTRStatus(r);
        }
        if (stream.Buffered() > TEmitStream::MaxBuffer)
            std::abort();
    }
}

} // namespace rdesk::fuzz
