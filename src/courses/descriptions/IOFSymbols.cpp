/*
 * Draws control description symbols as small vector pictures and translates between stored
 * characters and code numbers. IOFSymCode turns the first character into a code, table() holds the
 * strokes of each code in a unit square, and DrawIOFSymbol scales them into a box. IOFSymKindOf
 * decides what counts as a symbol; HasIOFSymbol, the table and the default advance follow from it.
 * DrawIOFSymString and IOFSymTextWidth both add up IOFSymAdvance, so drawn and measured widths
 * agree.
 */
#include "courses/descriptions/IOFSymbols.h"

#include "platform/Codec.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <array>
#include <cmath>
#include <numbers>

namespace rdesk {

namespace {

using Strokes = QList<TIOFStroke>;

// Stroke builders in unit coordinates, x to the right and y down. DrawIOFSymbol and scaled pick
// the numbers by position, so their order is fixed: centre then radius, corner then width and
// height, or a run of x, y pairs. Arc angles are degrees, counter-clockwise from three o'clock.
TIOFStroke line(double x1, double y1, double x2, double y2) { return {TIOFStroke::Line, {x1, y1, x2, y2}}; }
TIOFStroke circle(double x, double y, double r) { return {TIOFStroke::Circle, {x, y, r}}; }
TIOFStroke disc(double x, double y, double r) { return {TIOFStroke::Disc, {x, y, r}}; }
TIOFStroke rect(double x, double y, double w, double h) { return {TIOFStroke::Rect, {x, y, w, h}}; }
TIOFStroke box(double x, double y, double w, double h) { return {TIOFStroke::Box, {x, y, w, h}}; }
TIOFStroke poly(QList<double> v) { return {TIOFStroke::Polygon, std::move(v)}; }
TIOFStroke shape(QList<double> v) { return {TIOFStroke::Shape, std::move(v)}; }
TIOFStroke arc(double x, double y, double r, double start, double span)
{
    return {TIOFStroke::Arc, {x, y, r, start, span}};
}

// Compass directions, north first, clockwise, as unit vectors (y down).
QPointF direction(int i)
{
    // Steps of 45 degrees: 0 gives (0, -1), which is up, and 2 gives (1, 0), which is right.
    const double a = i * std::numbers::pi / 4.0;
    return {std::sin(a), -std::cos(a)};
}

// The sixteen base pictures of the feature columns (D and E).
Strokes featureBase(int i)
{
    switch (i % 16) {
    case 0: return {circle(0.5, 0.5, 0.32)};
    case 1: return {rect(0.2, 0.2, 0.6, 0.6)};
    case 2: return {poly({0.5, 0.15, 0.85, 0.8, 0.15, 0.8})};
    case 3: return {poly({0.15, 0.2, 0.85, 0.2, 0.5, 0.85})};
    case 4: return {poly({0.5, 0.12, 0.88, 0.5, 0.5, 0.88, 0.12, 0.5})};
    case 5: return {arc(0.5, 0.7, 0.35, 0, 180)};
    case 6: return {arc(0.5, 0.3, 0.35, 180, 180)};
    case 7: return {line(0.5, 0.15, 0.5, 0.85), line(0.15, 0.5, 0.85, 0.5)};
    case 8: return {line(0.2, 0.2, 0.8, 0.8), line(0.8, 0.2, 0.2, 0.8)};
    case 9: return {line(0.35, 0.15, 0.35, 0.85), line(0.65, 0.15, 0.65, 0.85)};
    case 10: return {arc(0.5, 0.75, 0.35, 0, 180), line(0.15, 0.75, 0.85, 0.75)};
    case 11: return {line(0.5, 0.15, 0.5, 0.85), line(0.2, 0.3, 0.8, 0.7), line(0.8, 0.3, 0.2, 0.7)};
    case 12: return {poly({0.1, 0.6, 0.3, 0.35, 0.5, 0.6, 0.7, 0.35, 0.9, 0.6})};
    case 13: return {line(0.15, 0.25, 0.85, 0.25), line(0.5, 0.25, 0.5, 0.85)};
    case 14: return {disc(0.3, 0.65, 0.09), disc(0.7, 0.65, 0.09), disc(0.5, 0.3, 0.09)};
    default: return {arc(0.3, 0.5, 0.2, 0, 180), arc(0.7, 0.5, 0.2, 180, 180)};
    }
}

// Closed outlines become filled shapes, other pictures get a centre disc.
Strokes filled(Strokes s)
{
    // Tells whether a closed outline was found. A ring turns into a disc, while a plus sign has
    // nothing to fill and gets the centre disc, so the result differs from the plain picture
    // either way. The zigzag has five points and counts as open.
    bool changed = false;
    for (TIOFStroke &st : s) {
        if (st.kind == TIOFStroke::Circle) { st.kind = TIOFStroke::Disc; changed = true; }
        else if (st.kind == TIOFStroke::Rect) { st.kind = TIOFStroke::Box; changed = true; }
        else if (st.kind == TIOFStroke::Polygon && st.v.size() >= 6 && st.v.size() <= 8
                 && st.v.first() != 0.1) { st.kind = TIOFStroke::Shape; changed = true; }
    }
    if (!changed)
        s.append(disc(0.5, 0.5, 0.1));
    return s;
}

// Scales about the centre (0.5, 0.5): positions move toward it, lengths are only multiplied, and
// the two angles of an arc stay as they are. With f = 0.6 a rectangle at 0.2 with width 0.6 moves
// to 0.32 and becomes 0.36 wide, still centred.
Strokes scaled(Strokes s, double f)
{
    for (TIOFStroke &st : s) {
        const bool radiusAt2 = st.kind == TIOFStroke::Circle || st.kind == TIOFStroke::Disc
                               || st.kind == TIOFStroke::Arc;
        const bool sizeAt2 = st.kind == TIOFStroke::Rect || st.kind == TIOFStroke::Box;
        for (int k = 0; k < st.v.size(); ++k) {
            if (st.kind == TIOFStroke::Arc && k > 2)
                break;
            if ((radiusAt2 && k == 2) || (sizeAt2 && k >= 2))
                st.v[k] *= f;
            else
                st.v[k] = 0.5 + (st.v[k] - 0.5) * f;
        }
    }
    return s;
}

// A feature picture: base i with variation v (plain, filled, a dot, a bar
// below, small, hatched, a bar at the right).
Strokes feature(int i, int v)
{
    Strokes s = featureBase(i);
    switch (v) {
    case 0: return s;
    case 1: return filled(s);
    case 2: s.append(disc(0.85, 0.15, 0.08)); return s;
    case 3: s.append(line(0.15, 0.92, 0.85, 0.92)); return s;
    case 4: return scaled(s, 0.6);
    case 5: s.append(line(0.1, 0.9, 0.9, 0.1)); return s;
    default: s.append(line(0.93, 0.15, 0.93, 0.85)); return s;
    }
}

// Location pictures of column G: a figure with a mark at one of eight places.
Strokes location(int i)
{
    // Eight codes in a row share a figure and differ in the place of the mark. Offset 26 gives
    // figure 3, the single line, with the mark at place 2, on the right at (0.88, 0.5).
    const int place = i % 8;
    Strokes s;
    switch (i / 8) {
    case 0: s = {rect(0.25, 0.25, 0.5, 0.5)}; break;
    case 1: s = {circle(0.5, 0.5, 0.27)}; break;
    case 2: s = {poly({0.5, 0.2, 0.8, 0.75, 0.2, 0.75})}; break;
    case 3: s = {line(0.2, 0.5, 0.8, 0.5)}; break;
    case 4: s = {line(0.2, 0.4, 0.8, 0.4), line(0.2, 0.6, 0.8, 0.6)}; break;
    case 5: s = {arc(0.5, 0.65, 0.3, 0, 180)}; break;
    case 6: s = {poly({0.5, 0.2, 0.8, 0.5, 0.5, 0.8, 0.2, 0.5})}; break;
    default: s = {rect(0.35, 0.2, 0.3, 0.6)}; break;
    }
    const QPointF d = direction(place);
    s.append(disc(0.5 + 0.38 * d.x(), 0.5 + 0.38 * d.y(), 0.08));
    return s;
}

// Column G, first palette row: relations between two features.
Strokes relation(int i)
{
    switch (i) {
    case 0: return {circle(0.2, 0.5, 0.12), circle(0.8, 0.5, 0.12), disc(0.5, 0.5, 0.08)};
    case 1: return {line(0.1, 0.3, 0.9, 0.3), disc(0.5, 0.75, 0.08)};
    case 2: return {line(0.1, 0.7, 0.9, 0.7), disc(0.5, 0.25, 0.08)};
    case 3: return {arc(0.5, 0.55, 0.3, 0, 180), disc(0.5, 0.75, 0.08)};
    case 4: return {rect(0.2, 0.2, 0.6, 0.6), disc(0.5, 0.5, 0.08)};
    case 5: return {line(0.2, 0.2, 0.2, 0.8), disc(0.3, 0.5, 0.08)};
    case 6: return {rect(0.2, 0.2, 0.6, 0.6), box(0.2, 0.2, 0.3, 0.3)};
    default: return {line(0.1, 0.5, 0.75, 0.5), disc(0.8, 0.5, 0.1)};
    }
}

Strokes pictureOf(int code)
{
    if (code >= 33 && code <= 40) { // which of similar features: a direction
        const QPointF d = direction(code - 33);
        return {circle(0.5, 0.5, 0.3), disc(0.5 + 0.3 * d.x(), 0.5 + 0.3 * d.y(), 0.11)};
    }
    if (code >= 41 && code <= 43) { // upper, middle, lower
        // The picked line is covered by a bar 0.12 high centred on it: 43 gives y = 0.75 and a bar
        // from 0.69 to 0.81.
        const double y = code == 41 ? 0.25 : code == 42 ? 0.5 : 0.75;
        return {line(0.2, 0.25, 0.8, 0.25), line(0.2, 0.5, 0.8, 0.5), line(0.2, 0.75, 0.8, 0.75),
                box(0.2, y - 0.06, 0.6, 0.12)};
    }
    // Sixteen codes share one variation: code 70 has offset 22, hence base 6 in variation 1. The
    // last offset is 82, so variation 6 is not reached here and belongs to 131 to 141 alone.
    if (code >= 48 && code <= 130)
        return feature(code - 48, (code - 48) / 16);
    if (code >= 131 && code <= 141)
        return feature(code - 131, 6);
    if (code == 142)
        return {line(0.3, 0.3, 0.7, 0.7), line(0.7, 0.3, 0.3, 0.7)};
    if (code == 143)
        return {line(0.2, 0.5, 0.8, 0.5), disc(0.5, 0.3, 0.06), disc(0.5, 0.7, 0.06)};
    if (code >= 144 && code <= 207)
        return location(code - 144);
    if (code >= 208 && code <= 215)
        return relation(code - 208);
    switch (code) {
    case 216: return {box(0.4, 0.15, 0.2, 0.7), box(0.15, 0.4, 0.7, 0.2)};                  // first aid
    case 217: return {poly({0.25, 0.25, 0.75, 0.25, 0.65, 0.85, 0.35, 0.85}), line(0.3, 0.45, 0.7, 0.45)}; // drink
    case 218: return {line(0.5, 0.2, 0.5, 0.85), line(0.3, 0.85, 0.7, 0.85), arc(0.5, 0.2, 0.15, 200, 140),
                      arc(0.5, 0.2, 0.3, 210, 120)};                                             // radio
    case 219: return {circle(0.5, 0.28, 0.13), poly({0.25, 0.85, 0.5, 0.45, 0.75, 0.85})};      // manned
    case 220: return {line(0.3, 0.15, 0.3, 0.85), shape({0.3, 0.15, 0.8, 0.3, 0.3, 0.45})};   // flag
    case kIOFStart: return {poly({0.5, 0.12, 0.9, 0.82, 0.1, 0.82})};
    case kIOFRouteEnd: return {circle(0.5, 0.5, 0.3)};
    case kIOFFinish: return {circle(0.5, 0.5, 0.38), circle(0.5, 0.5, 0.24)};
    case kIOFFinishAlt: return {circle(0.5, 0.5, 0.38), disc(0.5, 0.5, 0.2)};
    // Angles run counter-clockwise, so 120 to 240 degrees is the left side of a circle. In the
    // next case 300 plus 120 passes zero and ends at 60, which is the right side.
    case kIOFOpenLeft: return {arc(0.9, 0.5, 0.4, 120, 120)};
    case kIOFOpenRight: return {arc(0.1, 0.5, 0.4, 300, 120)};
    case kIOFFlag: return {line(0.3, 0.2, 0.3, 0.8), shape({0.3, 0.2, 0.9, 0.35, 0.3, 0.5})};
    case 231: return {line(0.0, 0.5, 1.0, 0.5)};
    case kIOFTapedEnd: return {line(0.5, 0.25, 0.5, 0.75)};
    case kIOFTapeFill: return {line(0.1, 0.5, 0.6, 0.5)};
    case kIOFCrossing: return {line(0.3, 0.1, 0.3, 0.9), line(0.7, 0.1, 0.7, 0.9), line(0.15, 0.5, 0.85, 0.5),
                               line(0.4, 0.35, 0.6, 0.65), line(0.6, 0.35, 0.4, 0.65)};
    case kIOFPassage: return {arc(0.0, 0.5, 0.38, 300, 120), arc(1.0, 0.5, 0.38, 120, 120),
                              line(0.15, 0.5, 0.85, 0.5)};
    default: return {};
    }
}

const std::array<Strokes, 256> &table()
{
    // A function-local static is initialised on the first call, and once only even with several
    // threads. Codes without a symbol keep an empty list, which DrawIOFSymbol takes as nothing to
    // draw.
    static const std::array<Strokes, 256> t = [] {
        std::array<Strokes, 256> a;
        for (int c = 0; c < 256; ++c)
            if (HasIOFSymbol(c))
                a[std::size_t(c)] = pictureOf(c);
        return a;
    }();
    return t;
}

} // namespace

// Has to stay in step with pictureOf: a code that HasIOFSymbol accepts but pictureOf does not know
// would take up width and draw nothing.
TIOFSymKind IOFSymKindOf(int code)
{
    if (code >= 33 && code <= 43) return TIOFSymKind::ColumnC;
    if (code >= 48 && code <= 130) return TIOFSymKind::ColumnD;
    if (code >= 131 && code <= 141) return TIOFSymKind::ColumnE;
    if (code == 142 || code == 143) return TIOFSymKind::ColumnF;
    if (code >= 144 && code <= 215) return TIOFSymKind::ColumnG;
    if (code >= 216 && code <= 220) return TIOFSymKind::ColumnH;
    if (code == kIOFStart) return TIOFSymKind::Start;
    if (code >= 225 && code <= 235) return TIOFSymKind::RoutePart;
    if (code >= 251 && code <= 254) return TIOFSymKind::Dimension;
    return TIOFSymKind::None;
}

bool HasIOFSymbol(int code)
{
    // Dimension codes are left out because their picture depends on the row's numbers and cannot
    // come from a fixed table; DrawCell of the delegate handles them before it asks here.
    const TIOFSymKind k = IOFSymKindOf(code);
    return k != TIOFSymKind::None && k != TIOFSymKind::Dimension;
}

// These are the first four location figures with eight places each; DrawIOFSymbol gives them a pen
// of 0.1 instead of 0.06 of the height.
bool IsBoldIOFSymbol(int code) { return code >= 144 && code <= 175; }

bool IsRouteRowCode(int code) { return code == kIOFTapedEnd || code == kIOFCrossing || code == kIOFPassage; }

// Glyph width as a fraction of its height. A blank has width but no strokes, so it works as a gap,
// while an unknown or dimension code has width 0 and takes no room in a row.
double IOFSymAdvance(int code)
{
    switch (code) {
    case kIOFRouteEnd: return 0.55;
    case kIOFFinish:
    case kIOFFinishAlt: return 0.75;
    case kIOFOpenLeft:
    case kIOFOpenRight: return 0.35;
    case kIOFFlag: return 0.5;
    case 231: return 0.5;
    case kIOFTapedEnd: return 0.3;
    case kIOFTapeFill: return 0.4;
    case 32: return 0.4; // a blank between the parts of a finish marking
    default: return HasIOFSymbol(code) ? 1.0 : 0.0;
    }
}

double IOFSymTextWidth(const QList<int> &codes, double size)
{
    double w = 0;
    for (int c : codes)
        w += IOFSymAdvance(c) * size;
    return w;
}

// The reference points into static storage and stays valid after the call; codes outside 0 to 255
// share one empty list.
const QList<TIOFStroke> &IOFSymStrokes(int code)
{
    static const QList<TIOFStroke> none;
    return code >= 0 && code < 256 ? table()[std::size_t(code)] : none;
}

void DrawIOFSymbol(QPainter &painter, const QRectF &box, int code)
{
    const QList<TIOFStroke> &strokes = IOFSymStrokes(code);
    if (strokes.isEmpty())
        return;
    const double h = box.height();
    // The height of the box sets the size of the glyph and its width only serves to centre it, so
    // a box narrower than w is overdrawn on both sides.
    const double w = IOFSymAdvance(code) * h;
    // The unit box spans the glyph's advance horizontally and its height vertically.
    const QRectF g(box.left() + (box.width() - w) / 2.0, box.top(), w, h);
    auto px = [&g](double x) { return g.left() + x * g.width(); };
    auto py = [&g](double y) { return g.top() + y * g.height(); };
    // Radii use the smaller side, so circles stay round in narrow glyphs. With height 20 and
    // advance 0.55 the width is 11, and a radius of 0.3 becomes 3.3 pixels.
    const double r0 = std::min(g.width(), g.height());

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(Qt::black, std::max(1.0, h * (IsBoldIOFSymbol(code) ? 0.1 : 0.06)));
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    for (const TIOFStroke &s : strokes) {
        const QList<double> &v = s.v;
        switch (s.kind) {
        case TIOFStroke::Line:
            painter.drawLine(QPointF(px(v[0]), py(v[1])), QPointF(px(v[2]), py(v[3])));
            break;
        case TIOFStroke::Circle:
        case TIOFStroke::Disc:
            painter.setBrush(s.kind == TIOFStroke::Disc ? QBrush(Qt::black) : QBrush(Qt::NoBrush));
            painter.drawEllipse(QPointF(px(v[0]), py(v[1])), v[2] * r0, v[2] * r0);
            break;
        case TIOFStroke::Rect:
        case TIOFStroke::Box:
            painter.setBrush(s.kind == TIOFStroke::Box ? QBrush(Qt::black) : QBrush(Qt::NoBrush));
            painter.drawRect(QRectF(px(v[0]), py(v[1]), v[2] * g.width(), v[3] * g.height()));
            break;
        case TIOFStroke::Polygon:
        case TIOFStroke::Shape: {
            QPolygonF p;
            for (int k = 0; k + 1 < v.size(); k += 2)
                p << QPointF(px(v[k]), py(v[k + 1]));
            painter.setBrush(s.kind == TIOFStroke::Shape ? QBrush(Qt::black) : QBrush(Qt::NoBrush));
            if (s.kind == TIOFStroke::Polygon && v.size() >= 10)
                painter.drawPolyline(p); // long outlines (zigzags) stay open
            else
                painter.drawPolygon(p);
            break;
        }
        case TIOFStroke::Arc: {
            const double r = v[2] * r0;
            const QRectF rc(px(v[0]) - r, py(v[1]) - r, 2 * r, 2 * r);
            painter.setBrush(Qt::NoBrush);
            // QPainter counts arc angles in sixteenths of a degree.
            painter.drawArc(rc, int(v[3] * 16), int(v[4] * 16));
            break;
        }
        }
    }
    painter.restore();
}

// `origin` is the left end of the row at half height, not a baseline. Returns the width covered,
// so a caller can go on drawing behind it.
double DrawIOFSymString(QPainter &painter, const QPointF &origin, const QList<int> &codes, double size)
{
    double x = origin.x();
    for (int c : codes) {
        const double w = IOFSymAdvance(c) * size;
        DrawIOFSymbol(painter, QRectF(x, origin.y() - size / 2.0, w, size), c);
        x += w;
    }
    return x - origin.x();
}

// Translates a text of the old numbering by its offset within a range: 90 lies in 88 to 92, so it
// becomes 76 + 2 = 78. A code in no range gives an empty text. Apply it once per value, since the
// two numberings overlap: a second pass would turn 78 into 61.
QString ConvertIOFSymChar(const QString &stored)
{
    if (stored.isEmpty())
        return {};
    // Old first code, old last code, new first code.
    static const int map[][3] = {
        {33, 38, 224},  {39, 41, 231},  {42, 42, 230},  {43, 44, 234},  {48, 58, 33},   {64, 66, 51},
        {67, 68, 48},   {70, 70, 50},   {71, 78, 54},   {79, 79, 64},   {80, 80, 71},   {81, 83, 66},
        {84, 84, 70},   {86, 86, 72},   {87, 87, 69},   {88, 92, 76},   {93, 93, 82},   {95, 97, 83},
        {98, 98, 81},   {100, 104, 88}, {106, 107, 94}, {108, 108, 93}, {110, 112, 104}, {113, 114, 111},
        {115, 115, 107}, {116, 116, 114}, {117, 117, 116}, {118, 118, 118}, {119, 120, 108}, {121, 121, 119},
        {122, 122, 121}, {123, 123, 65}, {124, 124, 96}, {126, 126, 97}, {128, 128, 86}, {129, 129, 110},
        {130, 130, 120}, {131, 131, 122}, {132, 132, 63}, {133, 133, 62}, {134, 135, 126}, {136, 136, 113},
        {137, 137, 115}, {138, 138, 117}, {139, 141, 123}, {145, 146, 142}, {147, 156, 132}, {157, 157, 131},
        {160, 223, 144}, {224, 226, 209}, {227, 228, 213}, {229, 229, 208}, {230, 230, 212}, {232, 234, 217},
        {235, 235, 216},
    };
    const int old = IOFSymCode(stored);
    for (const auto &m : map)
        if (old >= m[0] && old <= m[1])
            return IOFSymText(m[2] + (old - m[0]));
    return {};
}

// Only the first character counts. Its byte is read as unsigned, so codes above 127 do not turn
// negative; the euro sign, for example, is byte 128 in Windows-1252 although its Unicode value is
// far above 255.
int IOFSymCode(const QString &stored)
{
    if (stored.isEmpty())
        return 0;
    const QByteArray b = encodeWin1252(stored.left(1));
    if (b.size() == 1)
        return static_cast<unsigned char>(b.at(0));
    // Used when the encoder does not give exactly one byte: a character below 256 then stands for
    // its own code, and others give 0, the same as an empty text.
    const char16_t u = stored.at(0).unicode();
    return u < 256 ? int(u) : 0;
}

// The way back from IOFSymCode. Code 0 and values that do not fit a byte give an empty text, so
// storing the result for 0 clears a field.
QString IOFSymText(int code)
{
    if (code <= 0 || code > 255)
        return {};
    return decodeWin1252(QByteArray(1, char(static_cast<unsigned char>(code))));
}

} // namespace rdesk
