// Time parser: any text in any format gives a time, NoTime or -1; a time
// written again and read back is the same time.

#include "data/WKZeit.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace rdesk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const int format = data[0] % 8 - 1; // -1 and 6 are no formats
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const WKZeit t = ParseWKZeit(text, format);
    if (format >= 0 && format <= 5 && t >= 0 && t <= MaxTime) {
        if (ParseWKZeit(FormatWKZeit(t, format), format) != t)
            std::abort();
    }
    // the arithmetic on whatever came out
    AddWKZeit(t, t);
    DiffWKZeit(t, -t);
    FormatClockTime(t, t, format < 0 ? 0 : format % 6);
    return 0;
}
