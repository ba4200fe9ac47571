#pragma once
// Text measures of a font on a device, as the report layout needs them.

#include <QFont>
#include <QString>

class QPaintDevice;

namespace rdesk {

struct TTextMetricRec
{
    int avgWidth = 0;        // width of the 52 letters A-Z, a-z / 52, rounded
    int height = 0;          // ascent + descent
    int externalLeading = 0;
    int descent = 0;
    int lineStep = 1;        // height / 16 rounded, at least 1
};

// Measures `font` on `device` (device pixels).
TTextMetricRec GetTextMetricsRec(const QFont &font, const QPaintDevice *device);
// The descent of `font` on `device` alone, as GetTextMetricsRec gives it,
// without measuring the average width.
int TextDescentOn(const QFont &font, const QPaintDevice *device);
// Width of `text` in `font` on `device`, device pixels.
int TextWidthOn(const QFont &font, const QPaintDevice *device, const QString &text);
// A paint device with the given resolution (cached per resolution), for
// measuring screen texts independently of the screen the program runs on.
const QPaintDevice *ScreenDevice(double dpi);
// Rounds to the nearest integer, halves to the even neighbour.
int RoundHalfEven(double v);

} // namespace rdesk
