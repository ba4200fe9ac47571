// XML scanner: any document scans to the end or stops with an error text;
// tags are reported balanced.

#include "data/XMLAllg.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace rdesk;

namespace {

// Counts the events instead of importing (no log file).
class Counter : public TXMLImport
{
public:
    void XmlProlog(const QString &, const QString &, bool) override {}
    void PI(const QString &, const QString &, const TXmlAttributes &) override {}
    void StartTag(const QString &, const TXmlAttributes &) override { ++depth; }
    void EndTag(const QString &) override
    {
        if (--depth < 0)
            std::abort();
    }
    void EmptyTag(const QString &, const TXmlAttributes &) override {}
    void Comment(const QString &) override {}
    void Content(const QString &) override {}
    void DtdRead(const QString &) override {}
    int depth = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray document(reinterpret_cast<const char *>(data), qsizetype(size));
    for (bool normalize : {true, false}) {
        Counter counter;
        TXmlScanner scanner;
        scanner.Normalize = normalize;
        const bool ok = scanner.Scan(document, counter);
        if (ok && counter.depth != 0)
            std::abort(); // a well-formed document closes every tag
        if (!ok && scanner.ErrorText().isEmpty() && !scanner.Stopped())
            std::abort();
    }
    return 0;
}
