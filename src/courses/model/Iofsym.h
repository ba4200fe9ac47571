#pragma once
// The code kinds (data/PostenCode.h) and the check that the fonts of the IOF
// control descriptions are installed.

#include "data/PostenCode.h"

#include <QString>

class QWidget;

namespace rdesk {

inline const QString IOFTextFont = QStringLiteral("ARIAL Narrow");
inline const QString IOFSymbolFont = QStringLiteral("Trelvan IOF Symbols");

// True when the text font of the descriptions is installed (name compared
// without regard to case); else the error box names it and the result is
// false. The symbols need no font: the program draws them.
bool CheckIOFFonts();

// CheckIOFFonts once `window` is on the screen: at once when it is shown
// already, else right after it is shown for the first time, so that the
// notice stands over the window that opens all the same.
void CheckIOFFontsWhenShown(QWidget *window);

} // namespace rdesk
