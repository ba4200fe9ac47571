// Course file lines: any course or part line splits into its fields in both
// forms (delimited and fixed width, both part-number widths) without running
// past the line; a length written is read back as the same number.

#include "courses/files/BahnDatei.h"
#include "data/PostenCode.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace rdesk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    TCourseFileFormat format;
    format.Ssd = (data[0] & 1) != 0;
    format.Separator = QChar(char16_t(data[1] == 0 ? ';' : data[1]));
    const QString line = QString::fromLatin1(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));
    const TCourseLine c = ParseCourseLine(format, line);
    const TPartLine p = ParsePartLine(format, line);
    if (p.Codes.size() > MaxPartCodes || c.Bez.size() > line.size() || p.Var.size() > line.size())
        std::abort();
    (void)FormatLinesMatch(line, line.split(u'\n'), format.Separator);
    double km = 0.0;
    if (ParseCourseKm(p.KmText, km) && std::fabs(km) < 1e6) {
        double back = 0.0;
        if (!ParseCourseKm(FormatCourseKm(km), back) || std::fabs(back - km) > 1e-6)
            std::abort();
    }
    return 0;
}
