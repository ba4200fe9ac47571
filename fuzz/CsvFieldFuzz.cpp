// CSV and fixed-width fields: reading a whole line always ends, every field
// moves the position forward.

#include "data/Allgemein.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace rdesk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 3)
        return 0;
    const QChar separator = QChar(char16_t(data[0]));
    const QChar delimiter = QChar(char16_t(data[1]));
    const int width = data[2] % 12;
    const QString line = QString::fromLatin1(reinterpret_cast<const char *>(data + 3), qsizetype(size - 3));
    for (int mode = 0; mode <= 1; ++mode) {
        int pos = 1;
        int fields = 0;
        while (pos <= line.size() && fields <= line.size() + 1) {
            const int before = pos;
            if (mode == 0)
                ReadCsvField(pos, line, separator, delimiter);
            else
                ReadRecordField(line, pos, mode, delimiter, separator, width == 0 ? 1 : width);
            if (pos <= before)
                std::abort(); // no progress: a reader loop would never end
            ++fields;
        }
    }
    return 0;
}
