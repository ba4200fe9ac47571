// OCAD relay export text: every line splits into a leg with at most 64 codes,
// one distance per code; the join controls and variant strings derived from
// any set of legs stay inside the legs' codes and the variant letters.

#include "courses/files/OcadRelay.h"

#include "data/PostenCode.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace rdesk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const int variants = data[0] % 12;
    const QString text = QString::fromLatin1(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    QList<QVector<int>> legs;
    for (const QString &line : text.split(u'\n')) {
        const TOcadLeg leg = ParseOcadLine(line);
        if (leg.Codes.size() > MaxPartCodes || leg.Codes.size() != leg.Dists.size())
            std::abort();
        legs << leg.Codes;
    }
    const QVector<int> joins = OcadJoinControls(legs);
    if (!legs.isEmpty()) {
        for (int j : joins) {
            if (!legs.front().contains(j))
                std::abort();
        }
    }
    QList<QList<QVector<int>>> sections;
    const QStringList vars = OcadVariantStrings(legs, joins, variants, &sections);
    if (vars.size() != legs.size())
        std::abort();
    for (const QString &v : vars) {
        if (!v.isEmpty() && v.size() != joins.size())
            std::abort();
        for (QChar c : v) {
            if (VariantNumber(c) < 1 || VariantNumber(c) > variants)
                std::abort();
        }
    }
    return 0;
}
