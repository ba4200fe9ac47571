/*
 * Replaces each run of control characters in a text by one blank and returns a text without any as
 * it is.
 */
#include "data/ImportText.h"

#include <algorithm>

namespace rdesk {

QString OneLineText(const QString &s)
{
    const auto isControl = [](QChar c) {
        // the printable ASCII characters at once, the others by their category
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F)
            return false;
        return c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    };
    if (std::none_of(s.cbegin(), s.cend(), isControl))
        return s;
    QString out;
    out.reserve(s.size());
    // Only the first control of a run writes a blank: A, CR, LF, TAB, B becomes "A B".
    bool inRun = false;
    for (QChar c : s) {
        const bool control = isControl(c);
        if (!control)
            out += c;
        else if (!inRun)
            out += u' ';
        inRun = control;
    }
    return out;
}

} // namespace rdesk
