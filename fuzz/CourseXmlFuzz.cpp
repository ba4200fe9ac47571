// IOF XML course data: any document is read to its end or stopped; the
// course-file lines the reader writes split back into course and part lines
// whose counts stay inside the limits the import checks.

#include "courses/files/BahnDatei.h"
#include "data/PostenCode.h"
#include "courses/files/XMLCondes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace rdesk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray document(reinterpret_cast<const char *>(data), qsizetype(size));
    auto reader = CreateXmlImport<TXMLImportCondes>();
    TXmlScanner scanner;
    (void)scanner.Scan(document, *reader);
    const QStringList &lines = reader->Lines();
    if (lines.count(CourseEndLine) != reader->CourseCount())
        std::abort();
    TCourseFileFormat format;
    for (qsizetype i = 0; i < lines.size();) {
        (void)ParseCourseLine(format, lines.at(i));
        i += 2; // course line and class line
        while (i < lines.size() && lines.at(i) != CourseEndLine) {
            if (ParsePartLine(format, lines.at(i)).Codes.size() > MaxPartCodes)
                std::abort();
            ++i;
        }
        ++i;
    }
    return 0;
}
