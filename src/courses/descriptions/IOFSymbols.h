#pragma once
// The IOF control-description symbols, drawn by the program itself.
//
// A symbol is a one-byte code (stored as one character in IOFSymC..IOFSymH
// of a control). The codes keep the numbering of the description font the
// older versions named ("Trelvan IOF Symbols"); the pictures are the
// program's own: a table of small drawings in a unit box, painted with
// QPainter at any size. A symbol is a square glyph as high as the symbol
// size; the parts of marked-route and finish rows are narrower so that they
// can be strung together.

#include <QList>
#include <QString>

class QPainter;
class QPointF;
class QRectF;

namespace rdesk {

// Where a code may stand.
enum class TIOFSymKind {
    None,       // no symbol
    ColumnC,    // 33..43
    ColumnD,    // 48..130 (also allowed in column E)
    ColumnE,    // 131..141 (column E only)
    ColumnF,    // 142, 143
    ColumnG,    // 144..215 (144..175 drawn bold)
    ColumnH,    // 216..220
    Start,      // 224
    RoutePart,  // 225..235
    Dimension,  // 251..254, column F with numbers
};

// Special codes.
constexpr int kIOFStart = 224;
constexpr int kIOFRouteEnd = 225;     // small circle at an end of a marked route
constexpr int kIOFFinish = 226;       // finish circle
constexpr int kIOFFinishAlt = 227;
constexpr int kIOFOpenLeft = 228;
constexpr int kIOFOpenRight = 229;
constexpr int kIOFFlag = 230;
constexpr int kIOFTapedEnd = 232;     // a taped route ends here (column D of a route row)
constexpr int kIOFTapeFill = 233;     // one piece of tape
constexpr int kIOFCrossing = 234;
constexpr int kIOFPassage = 235;
constexpr int kIOFDimHeight = 251;
constexpr int kIOFDimSize = 252;
constexpr int kIOFDimSlope = 253;
constexpr int kIOFDimTwoObjects = 254;

TIOFSymKind IOFSymKindOf(int code);
// True for a code with a picture (every kind but None and Dimension).
bool HasIOFSymbol(int code);
// 144..175 are drawn with thicker strokes.
bool IsBoldIOFSymbol(int code);
// True for the codes 232, 234 and 235, which make a row a marked-route row.
bool IsRouteRowCode(int code);
// Advance width of the code's glyph, in symbol heights (1 for a symbol, less
// for the route parts).
double IOFSymAdvance(int code);
// Width in pixels of a string of codes at symbol height `size`.
double IOFSymTextWidth(const QList<int> &codes, double size);

// One stroke of a picture, in a unit box (0..1 both ways, y downwards).
struct TIOFStroke
{
    enum Kind { Line, Circle, Disc, Rect, Box, Polygon, Shape, Arc } kind = Line;
    QList<double> v;   // Line: x1 y1 x2 y2; Circle/Disc: x y r; Rect (outline)/Box (filled): x y w h;
                       // Polygon (outline)/Shape (filled): x y pairs; Arc: x y r start span (degrees)
};
// The picture of a code (empty for codes without one).
const QList<TIOFStroke> &IOFSymStrokes(int code);

// Draws code `code` into `box` (its height is the symbol size; the width is
// advance x height), black, centred vertically.
void DrawIOFSymbol(QPainter &painter, const QRectF &box, int code);
// Draws a string of codes starting at `origin` (left end of the middle
// line); returns the width drawn.
double DrawIOFSymString(QPainter &painter, const QPointF &origin, const QList<int> &codes, double size);

// The code of a stored symbol text (its first character as a Windows-1252
// byte; 0 for an empty text) and the stored text of a code.
int IOFSymCode(const QString &stored);
QString IOFSymText(int code);

// The one-character text of the current code for a text stored with the
// older code layout; empty when the text is empty or its code has no entry.
QString ConvertIOFSymChar(const QString &stored);

} // namespace rdesk
