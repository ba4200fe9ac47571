// IOF XML entry list reader: any document scans to the end or stops; every
// line it writes is one line (no line break inside) whose fields the line
// import reads back, and a team line holds at most ten persons.

#include "data/Allgemein.h"
#include "data/XMLAllg.h"
#include "entries/imports/XMLIOFEntryRelay.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace rdesk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray document(reinterpret_cast<const char *>(data), qsizetype(size));
    for (bool runnerMode : {false, true}) {
        auto reader = CreateXmlImport<TXMLImportIOFEntryRelay>();
        reader->RunnerMode = runnerMode;
        TXmlScanner scanner;
        scanner.Scan(document, *reader);
        reader->CloseLog();
        for (const QString &line : reader->Lines()) {
            if (line.contains(u'\r') || line.contains(u'\n'))
                std::abort();
            if (line == TXMLImportIOFEntryRelay::SeparatorLine)
                continue;
            QStringList fields;
            int pos = 1;
            while (pos <= line.size())
                fields << ReadCsvField(pos, line, u';', u'"');
            if (!runnerMode && fields.size() > 23) {
                // team line: the person count says how many groups follow
                const int persons = fields.at(14).toInt();
                if (persons < 0 || persons > TXMLImportIOFEntryRelay::MaxPersons || fields.size() != 23 + 11 * persons)
                    std::abort();
            }
        }
    }
    return 0;
}
