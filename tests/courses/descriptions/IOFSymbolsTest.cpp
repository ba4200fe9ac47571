/*
 * Checks the symbol functions from the outside: the kind of each code from 0 to 255, the geometry
 * of its strokes, advance widths, one symbol painted into an image, and the conversion of old
 * stored codes. The tests share no state and can run in any order. Code ranges are written out
 * separately in the kind table, the column list and the conversion pairs, so a renumbering has to
 * be carried through all three.
 */
#include "courses/descriptions/IOFSymbols.h"

#include <QImage>
#include <QPainter>
#include <QSet>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace rdesk;

namespace {

// Two codes get the same text only if they have the same strokes in the same order, with values
// equal to three decimals. A code without strokes gives an empty text, so two such codes in one
// column would also count as equal.
QString signature(int code)
{
    QStringList parts;
    for (const TIOFStroke &s : IOFSymStrokes(code)) {
        QStringList v;
        for (double d : s.v)
            v << QString::number(d, 'f', 3);
        parts << QString::number(int(s.kind)) + u':' + v.join(u',');
    }
    return parts.join(u';');
}

} // namespace

TEST(IOFSymbols, EveryCodeHasTheKindOfItsColumn)
{
    struct Case { int first, last; TIOFSymKind kind; };
    // The ranges include both ends and join without a gap from 0 to 255, so each code is tested
    // exactly once.
    const Case cases[] = {
        {0, 32, TIOFSymKind::None},       {33, 43, TIOFSymKind::ColumnC},    {44, 47, TIOFSymKind::None},
        {48, 130, TIOFSymKind::ColumnD},  {131, 141, TIOFSymKind::ColumnE},  {142, 143, TIOFSymKind::ColumnF},
        {144, 215, TIOFSymKind::ColumnG}, {216, 220, TIOFSymKind::ColumnH},  {221, 223, TIOFSymKind::None},
        {224, 224, TIOFSymKind::Start},   {225, 235, TIOFSymKind::RoutePart}, {236, 250, TIOFSymKind::None},
        {251, 254, TIOFSymKind::Dimension}, {255, 255, TIOFSymKind::None},
    };
    for (const Case &c : cases)
        for (int code = c.first; code <= c.last; ++code) {
            EXPECT_EQ(IOFSymKindOf(code), c.kind) << code;
            // Dimension codes have a kind but must have no strokes.
            const bool picture = c.kind != TIOFSymKind::None && c.kind != TIOFSymKind::Dimension;
            EXPECT_EQ(!IOFSymStrokes(code).isEmpty(), picture) << code;
        }
    // The bold symbols end inside column G, between 175 and 176.
    EXPECT_TRUE(IsBoldIOFSymbol(144));
    EXPECT_TRUE(IsBoldIOFSymbol(175));
    EXPECT_FALSE(IsBoldIOFSymbol(176));
    for (int code : {232, 234, 235})
        EXPECT_TRUE(IsRouteRowCode(code));
    EXPECT_FALSE(IsRouteRowCode(233));
}

TEST(IOFSymbols, PicturesStayInTheirBoxAndDifferWithinAColumn)
{
    // Every point, and every circle with its radius, lies inside the unit box.
    for (int code = 0; code < 256; ++code) {
        for (const TIOFStroke &s : IOFSymStrokes(code)) {
            switch (s.kind) {
            case TIOFStroke::Circle:
            case TIOFStroke::Disc:
                // ASSERT rather than EXPECT, because the next lines index these values and must
                // not run on a shorter list.
                ASSERT_EQ(s.v.size(), 3);
                EXPECT_GE(s.v[0] - s.v[2], -1e-9) << code;
                EXPECT_LE(s.v[0] + s.v[2], 1 + 1e-9) << code;
                EXPECT_GE(s.v[1] - s.v[2], -1e-9) << code;
                EXPECT_LE(s.v[1] + s.v[2], 1 + 1e-9) << code;
                break;
            case TIOFStroke::Arc:
                ASSERT_EQ(s.v.size(), 5);
                // The values are centre x, centre y, radius, start angle and sweep in degrees.
                // Only the drawn part has to fit, so the arc is sampled at 21 points: start 0 and
                // sweep 90 give 45 degrees at k = 10. The sine is subtracted because y grows
                // downwards.
                for (int k = 0; k <= 20; ++k) { // the drawn part of the circle
                    const double a = (s.v[3] + s.v[4] * k / 20.0) * std::numbers::pi / 180.0;
                    const double x = s.v[0] + s.v[2] * std::cos(a), y = s.v[1] - s.v[2] * std::sin(a);
                    EXPECT_TRUE(x > -1e-9 && x < 1 + 1e-9 && y > -1e-9 && y < 1 + 1e-9) << code;
                }
                break;
            case TIOFStroke::Rect:
            case TIOFStroke::Box:
                EXPECT_GE(s.v[0], 0.0) << code;
                // The third and fourth values are width and height, so the far edge is a sum.
                EXPECT_LE(s.v[0] + s.v[2], 1 + 1e-9) << code;
                EXPECT_LE(s.v[1] + s.v[3], 1 + 1e-9) << code;
                break;
            default:
                // The remaining kinds hold x, y pairs, each value a coordinate in its own right.
                EXPECT_EQ(s.v.size() % 2, 0) << code;
                for (double v : s.v) {
                    EXPECT_GE(v, 0.0) << code;
                    EXPECT_LE(v, 1.0) << code;
                }
            }
        }
    }
    // The symbols a column offers can be told apart.
    const QList<QPair<int, int>> columns{{33, 43}, {48, 141}, {142, 143}, {144, 215}, {216, 220}, {224, 235}};
    for (const auto &col : columns) {
        QSet<QString> all;
        for (int code = col.first; code <= col.second; ++code)
            all.insert(signature(code));
        // The set drops duplicates, so 33..43 must leave 11 signatures.
        EXPECT_EQ(int(all.size()), col.second - col.first + 1) << col.first << ".." << col.second;
    }
}

TEST(IOFSymbols, RoutePartsAreNarrowAndStringWidthsAddUp)
{
    EXPECT_DOUBLE_EQ(IOFSymAdvance(48), 1.0);
    EXPECT_LT(IOFSymAdvance(kIOFTapeFill), 1.0);
    EXPECT_DOUBLE_EQ(IOFSymAdvance(0), 0.0);
    const QList<int> s{kIOFRouteEnd, kIOFTapeFill, kIOFTapeFill, kIOFTapedEnd};
    EXPECT_DOUBLE_EQ(IOFSymTextWidth(s, 20),
                     20 * (IOFSymAdvance(kIOFRouteEnd) + 2 * IOFSymAdvance(kIOFTapeFill) + IOFSymAdvance(kIOFTapedEnd)));

    // A drawn symbol leaves ink only inside its box.
    QImage img(60, 40, QImage::Format_RGB32);
    // A new QImage has undefined pixels; without the fill, stray dark ones could be counted.
    img.fill(Qt::white);
    {
        QPainter p(&img);
        DrawIOFSymbol(p, QRectF(20, 10, 20, 20), 48);
    }
    int inside = 0, outside = 0;
    // The counted area is the symbol's box widened by 2 pixels on each side, which leaves room for
    // line width and smoothing.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 128)
                (QRect(18, 8, 24, 24).contains(x, y) ? inside : outside)++;
    EXPECT_GT(inside, 10);
    EXPECT_EQ(outside, 0);
}

TEST(IOFSymbols, OldStoredSymbolsConvertToTheCurrentCodes)
{
    struct Case { int old; int now; };
    const Case cases[] = {
        {33, 224}, {38, 229}, {39, 231}, {42, 230}, {44, 235}, {48, 33}, {58, 43}, {64, 51}, {67, 48},
        {79, 64}, {118, 118}, {123, 65}, {130, 120}, {133, 62}, {139, 123}, {141, 125}, {145, 142},
        {157, 131}, {160, 144}, {223, 207}, {224, 209}, {229, 208}, {230, 212}, {232, 217}, {235, 216},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IOFSymCode(ConvertIOFSymChar(IOFSymText(c.old))), c.now) << c.old;
    // Old codes without a current counterpart convert to an empty string.
    for (int none : {1, 32, 45, 47, 59, 63, 69, 85, 94, 99, 105, 109, 125, 127, 142, 144, 158, 159, 231, 236, 255})
        EXPECT_TRUE(ConvertIOFSymChar(IOFSymText(none)).isEmpty()) << none;
    EXPECT_TRUE(ConvertIOFSymChar(QString()).isEmpty());
    for (int code = 1; code < 256; ++code)
        EXPECT_EQ(IOFSymCode(IOFSymText(code)), code) << code;
}
