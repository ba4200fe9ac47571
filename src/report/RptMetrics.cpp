/*
 * Measures fonts with Qt's fractional metrics and hands the results on as whole device pixels.
 * Text extents are rounded up so that no glyph is cut, and averages go through RoundHalfEven. For
 * screen texts the device comes from ScreenDevice, whose resolution decides how many pixels a
 * point size takes.
 */
#include "report/RptMetrics.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>

#include <cmath>
#include <memory>

namespace rdesk {

int RoundHalfEven(double v)
{
    return int(std::nearbyint(v)); // the default rounding mode is to nearest, ties to even
}

TTextMetricRec GetTextMetricsRec(const QFont &font, const QPaintDevice *device)
{
    const QFontMetricsF fm(font, const_cast<QPaintDevice *>(device));
    static const QString letters =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    TTextMetricRec r;
    r.avgWidth = RoundHalfEven(fm.horizontalAdvance(letters) / 52.0);
    // Each part is rounded up by itself: an ascent of 11.2 and a descent of 2.6 give 12 + 3 = 15,
    // not 14.
    r.height = int(std::ceil(fm.ascent()) + std::ceil(fm.descent()));
    r.externalLeading = std::max(0, RoundHalfEven(fm.leading()));
    r.descent = int(std::ceil(fm.descent()));
    r.lineStep = std::max(1, RoundHalfEven(r.height / 16.0));
    return r;
}

int TextDescentOn(const QFont &font, const QPaintDevice *device)
{
    return int(std::ceil(QFontMetricsF(font, const_cast<QPaintDevice *>(device)).descent()));
}

int TextWidthOn(const QFont &font, const QPaintDevice *device, const QString &text)
{
    const QFontMetricsF fm(font, const_cast<QPaintDevice *>(device));
    return int(std::ceil(fm.horizontalAdvance(text)));
}

const QPaintDevice *ScreenDevice(double dpi)
{
    static QHash<int, std::shared_ptr<QImage>> devices;
    // Keyed by hundredths of a dpi, so 96.0 and 96.001 share the entry 9600.
    const int key = RoundHalfEven(dpi * 100);
    auto it = devices.find(key);
    if (it == devices.end()) {
        auto image = std::make_shared<QImage>(1, 1, QImage::Format_RGB32);
        const int dpm = RoundHalfEven(dpi / 0.0254);
        image->setDotsPerMeterX(dpm);
        image->setDotsPerMeterY(dpm);
        it = devices.insert(key, image);
    }
    return it.value().get();
}

} // namespace rdesk
