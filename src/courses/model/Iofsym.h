#pragma once
// The code kinds (data/PostenCode.h) and the check that the fonts of the IOF
// control descriptions are installed.

#include "data/PostenCode.h"

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace rdesk {

inline const QString IOFTextFont = QStringLiteral("ARIAL Narrow");
inline const QString IOFSymbolFont = QStringLiteral("Trelvan IOF Symbols");

// Families with the metrics of the text font, any of which sets the
// descriptions' text in the same widths: the free metric-compatible fonts
// that desktop systems install in its place.
inline const QStringList IOFTextFontSubstitutes{QStringLiteral("Liberation Sans Narrow"),
                                                QStringLiteral("Helvetica Narrow"),
                                                QStringLiteral("Nimbus Sans Narrow")};

// The installed family the descriptions' text is set in, out of `installed`
// (names compared without regard to case): the text font itself, else a
// metric-compatible family (IOFTextFontSubstitutes and the substitutes the
// program's font table names for the text font); empty when there is none.
QString IOFTextFontFamily(const QStringList &installed);

// The installed font families (the font database's; tests replace it).
extern std::function<QStringList()> InstalledFontFamilies;

// True when the text font of the descriptions or a metric-compatible family
// is installed (a substitute is then entered in the font table for the text
// font, so that the sheets are set in it); else the error box names the text
// font and the result is false. The symbols need no font: the program draws
// them.
bool CheckIOFFonts();

// CheckIOFFonts once `window` is on the screen: at once when it is shown
// already, else right after it is shown for the first time, so that the
// notice stands over the window that opens all the same.
void CheckIOFFontsWhenShown(QWidget *window);

} // namespace rdesk
