#pragma once
// Texts read from imported files (interface lines, XML content) are cleaned
// as the edits clean what is typed or pasted, so that no control character
// reaches a name, a settings file or an interface line written later.

#include <QString>

namespace rdesk {

// Every run of control characters (NUL, BEL, ESC, TAB, line breaks and the
// like) becomes one blank; everything else stays as it is.
QString OneLineText(const QString &s);

} // namespace rdesk
