// Codec: every byte sequence decodes and round-trips through Windows-1252;
// text the code page cannot hold is counted, never lost silently.

#include "platform/Codec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace rdesk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = decodeWin1252(bytes);
    QList<qsizetype> bad;
    if (encodeWin1252(text, &bad) != bytes || !bad.isEmpty())
        std::abort();

    TextEncoding found = TextEncoding::Windows1252;
    const QString any = decodeText(bytes, &found);
    bad.clear();
    encodeText(any, found, &bad);
    if (found == TextEncoding::Windows1252 && !bad.isEmpty())
        std::abort();
    bad.clear();
    encodeWin1252(any, &bad);
    if (bad.isEmpty() != isWin1252(any))
        std::abort();
    for (qsizetype i : bad) {
        if (i < 0 || i >= any.size() || isWin1252(any.mid(i, 1)))
            std::abort(); // counted characters are the ones the code page lacks
    }
    return 0;
}
