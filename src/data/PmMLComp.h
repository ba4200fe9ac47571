#pragma once
// Translation of user-interface texts.

#include <QString>

namespace rdesk {

// The text of `key` in the current language; the key itself when no
// translator is installed.
QString Translate(const QString &key);

} // namespace rdesk
