/*
 * Turns rows of control data into description sheets, paints them to screen images and plans and
 * prints them on paper. Nothing is stored in pixels: IOFGeometry derives the sizes for one target,
 * and that same geometry has to be passed to the measuring, splitting and drawing calls, or
 * heights and lines no longer agree. Rows and header texts must be in place first, because the row
 * count and the extra header line decide the heights. On screen, BuildSheets goes through Render
 * to Draw over the whole sheet; on paper, PlanIOFPrint first cuts and places segments using
 * SheetSize and Split, then PrintIOFSheets draws each placement with the same Draw. Both routes
 * start from the sheet list, which owns the sheets and their image labels.
 */
#include "courses/descriptions/IOFSheets.h"

#include "courses/descriptions/IOFSymbols.h"
#include "courses/model/Iofsym.h"
#include "data/Allgemein.h"
#include "data/PmMLComp.h"
#include "data/WKCfg.h"
#include "platform/Errors.h"
#include "platform/ProgramInfo.h"
#include "platform/db/DataSet.h"
#include "report/PmLabels.h"
#include "report/PmPrintDlg.h"
#include "report/Printdlg.h"
#include "report/RptGrids.h"
#include "report/RptPrinter.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <new>

namespace rdesk {

namespace {

// Halves are rounded away from zero, so 2.5 becomes 3.
int roundInt(double v) { return int(std::lround(v)); }

QFont textFont(int px, bool bold)
{
    QFont f(IOFTextFont);
    // Font sizes are set in pixels so that they follow the target's geometry; Qt accepts only
    // sizes above zero, hence the lower bound.
    f.setPixelSize(std::max(1, px));
    f.setBold(bold);
    return f;
}

// The text of a code field: the first character of a symbol field as a code.
std::uint8_t symbolOf(db::DataSet &posBes, char column)
{
    const int code = IOFSymCode(posBes.FieldByName(QStringLiteral("IOFSym") + QLatin1Char(column)).AsString());
    return std::uint8_t(code);
}

QString pdfJobFile(const QString &file, int job)
{
    if (job <= 1)
        return file;
    // Only the last suffix is split off, so job 2 of "a.b.pdf" goes to "a.b_2.pdf". Job 1 keeps
    // the chosen name.
    const QFileInfo info(file);
    return info.path() + u'/' + info.completeBaseName() + u'_' + QString::number(job) + u'.' + info.suffix();
}

} // namespace

bool TIOFRptZeile::IsRoute() const { return IsRouteRowCode(Sym[1]); }

QString IOFDimPart(const QString &dim, int part)
{
    // For "12\t8", part 1 is "12" and any other part number gives "8". Only the first TAB divides
    // the text; later ones stay in the second part.
    const qsizetype tab = dim.indexOf(u'\t');
    if (tab < 0)
        return {};
    return part == 1 ? dim.left(tab) : dim.mid(tab + 1);
}

// A point is 1/72 inch: 12 pt at 96 dpi gives 16 pixels. The result is at least 1.
int TIOFGeometry::PtToPx(double pt) const { return std::max(1, roundInt(pt * Dpi / 72.0)); }

// At 96 dpi (about 3.78 px per mm) this gives t = 1, T = 3 and c = 25. The thin line, the text and
// the symbols are kept at 1 or more so that they do not vanish on a coarse target.
TIOFGeometry IOFGeometry(double s, int dpi)
{
    TIOFGeometry g;
    g.PxPerMm = s;
    g.Dpi = dpi > 0 ? dpi : 96;
    g.t = std::max(1, roundInt(0.2 * s));
    // Always odd and wider than t by t + 1, so a thick line still stands out from a thin one when
    // t is a single pixel.
    g.T = 2 * g.t + 1;
    g.c = roundInt(6.7 * s);
    g.m = roundInt(0.1 * g.c);
    g.TextPt = std::max(1, roundInt((2.0 * g.c / 3.0) * 72.0 / g.Dpi));
    // Column A has to hold three digits, so the text gives up one point when "999" is wider than
    // the cell.
    if (QFontMetrics(textFont(g.PtToPx(g.TextPt), false)).horizontalAdvance(QStringLiteral("999")) > g.c
        && g.TextPt > 1)
        --g.TextPt;
    g.SymPx = std::max(1, roundInt(0.9 * g.c));
    g.SmallPt = std::max(1, roundInt(0.7 * g.TextPt));
    g.X[0] = g.T;
    for (int k = 1; k <= 8; ++k)
        g.X[std::size_t(k)] = g.T + k * (g.c + g.t) + (g.T - g.t) * (int(k >= 3) + int(k >= 6) + int(k == 8));
    g.W = g.X[8] + 1;
    return g;
}

// ---- TIOFAusgabe ----------------------------------------------------------------

TIOFAusgabe::TIOFAusgabe(QLabel *image, TReportGrid *grid) : m_image(image), m_grid(grid)
{
    // Without an open event the name stays empty; it is a public member, so a caller can still set
    // it.
    if (UrWKCfg)
        EventName = UrWKCfg->Name;
}

void TIOFAusgabe::AddPosten(int number, db::DataSet *posBes)
{
    TIOFRptZeile row;
    // Values are clamped before they are narrowed to 16 bits, so an out-of-range number stops at 0
    // or 65535 instead of wrapping round.
    row.Number = std::uint16_t(std::clamp(number, 0, 65535));
    if (posBes) {
        row.Code = std::uint16_t(std::clamp(posBes->FieldByName(QStringLiteral("CodeNr")).AsInteger(), 0, 65535));
        const char columns[] = "CDEFGH";
        // Sym[0] is column C, so index 1 is column D, the one that decides whether the row is a
        // marked route.
        for (int k = 0; k < 6; ++k)
            row.Sym[std::size_t(k)] = symbolOf(*posBes, columns[k]);
        row.Dim = posBes->FieldByName(QStringLiteral("IOFSymWert")).AsString().left(10);
    } else {
        // The code stays 0 here, which would otherwise count as a start row; clearing Control
        // keeps the start symbol from being drawn.
        row.Control = false;
    }
    m_rows.append(row);
}

// A non-empty `extra` adds a line above the event name and so changes the sheet's height; set the
// texts before the sheet is measured, split or drawn.
void TIOFAusgabe::SetHeaderTexts(const QString &bahnNr, const QString &length, const QString &climb,
                                 const QString &title, const QString &extra)
{
    m_bahnNr = bahnNr;
    m_length = length;
    m_climb = climb;
    m_title = title;
    m_extra = extra;
}

// `zielTyp` picks the end symbols of the finish row, and a `zielStr` above 0 adds a distance text
// with tape on both sides. Until this is called both are 0: type 0 without text.
void TIOFAusgabe::SetHeaderValues(int zielTyp, int zielStr)
{
    m_zielTyp = zielTyp;
    m_zielStr = zielStr;
}

namespace {

// Event name, title and course line, each closed by a thick line, below one thick line at the top.
// With c = 25 and T = 3 that is 28 * 3 + 3 = 87, or 115 with the extra line.
int headerHeight(const TIOFGeometry &g, bool extra) { return (g.c + g.T) * (3 + int(extra)) + g.T; }
// The last body row ends in a thick line and the others in a thin one. `n` must be the row count
// of the whole sheet, not of a segment, or a cut would change the line below it.
int rowHeight(const TIOFGeometry &g, int i, int n) { return i < n ? g.c + g.t : g.c + g.T; }

} // namespace

// Returns the index of the last pixel line, hence the -1 here and the +1 in SheetSize. With c =
// 25, t = 1, T = 3, two rows and no extra line, rows 0 to 3 end at 86, 112, 140 and 168, so the
// sheet is 169 high.
int TIOFAusgabe::Y(const TIOFGeometry &g, int r) const
{
    const int n = RowCount();
    int y = headerHeight(g, !m_extra.isEmpty()) - 1;
    for (int i = 1; i <= std::min(r, n); ++i)
        y += rowHeight(g, i, n);
    if (r > n)
        y += g.c + g.T;
    return y;
}

QSize TIOFAusgabe::SheetSize(const TIOFGeometry &g) const { return {g.W, Y(g, RowCount() + 1) + 1}; }

int TIOFAusgabe::SegmentHeight(const TIOFGeometry &g, const TIOFSegment &seg) const
{
    const int n = RowCount();
    // A continuation starts with only a thin line in place of the header. This sum must match what
    // Draw paints, since Split relies on it and the footer is placed by it.
    int h = seg.Header ? headerHeight(g, !m_extra.isEmpty()) : g.t;
    for (int i = seg.First; i <= seg.Last; ++i)
        h += rowHeight(g, i, n);
    if (seg.Finish)
        h += g.c + g.T;
    return h;
}

// Fills each segment with as many rows as fit. The segments cover the rows in order without gaps,
// only the first has the header and only the last has the finish row. A sheet without rows is
// returned whole, whatever its height.
QList<TIOFSegment> TIOFAusgabe::Split(const TIOFGeometry &g, int height) const
{
    const int n = RowCount();
    if (n == 0 || SegmentHeight(g, Whole()) <= height)
        return {Whole()};
    QList<TIOFSegment> segs;
    int first = 1;
    bool header = true;
    while (first <= n) {
        int y = header ? headerHeight(g, !m_extra.isEmpty()) : g.t;
        int last = first - 1;
        while (last < n && y + rowHeight(g, last + 1, n) <= height)
            y += rowHeight(g, ++last, n);
        bool finish = false;
        // Example with c = 25, t = 1, T = 3, three rows and height 170: the header and the rows
        // take 87 + 26 + 26 + 28 = 167, but the finish row would make it 195. Row 3 is therefore
        // given back, and the segments are 1..2 and 3..3 with the finish.
        if (last == n) {
            if (y + g.c + g.T <= height)
                finish = true;
            else
                last = n - 1; // the last control stays with the finish row
        }
        if (last < first) {
            // Not even one row fits: take one anyway, so that printing goes on.
            last = first;
            // If the forced row is the last one, the finish row goes with it even though the
            // segment is then taller than the height; otherwise the finish would be lost, as the
            // loop ends here.
            finish = last == n;
        }
        segs.append({first, last, header, finish});
        first = last + 1;
        header = false;
    }
    return segs;
}

void TIOFAusgabe::drawHeaderText(QPainter &p, const TIOFGeometry &g, const QRect &box, const QString &text) const
{
    p.setFont(HeaderFont(g, text));
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
}

// A row may be partly empty: number 0 leaves column A blank unless the row is a start row, whose
// symbol is drawn there, and symbol code 0 leaves its cell blank.
void TIOFAusgabe::drawBodyRow(QPainter &p, const TIOFGeometry &g, int left, int top, const TIOFRptZeile &row) const
{
    auto cell = [&](int j) { return QRect(left + g.ColumnLeft(j), top, g.c, g.c); };
    const int textPx = g.PtToPx(g.TextPt);
    if (row.Number != 0) {
        p.setFont(textFont(textPx, true));
        // Digits are aligned right with a small margin so that the units stand below each other;
        // the single letter used from 1000 on is centred.
        if (row.Number <= 999)
            p.drawText(cell(1).adjusted(0, 0, -g.m, 0), Qt::AlignRight | Qt::AlignVCenter, IOFNumberText(row.Number));
        else
            p.drawText(cell(1), Qt::AlignCenter, IOFNumberText(row.Number));
    }
    if (row.Code > 9) {
        p.setFont(textFont(textPx, false));
        p.drawText(cell(2), Qt::AlignCenter, QString::number(row.Code));
    } else if (row.IsStart()) {
        const QRect a = cell(1);
        DrawIOFSymbol(p, QRectF(a.center().x() + 0.5 - g.SymPx / 2.0, a.center().y() + 0.5 - g.SymPx / 2.0,
                                g.SymPx, g.SymPx), kIOFStart);
    }
    for (int j = 3; j <= 8; ++j) {
        const int code = row.Sym[std::size_t(j - 3)];
        if (code == 0)
            continue;
        const QRect r = cell(j);
        // These kinds are texts, not symbols. A row has one dimension text, so each cell with such
        // a code draws from the same row.Dim.
        if (code >= kIOFDimHeight && code <= kIOFDimTwoObjects)
            DrawIOFSymCell(p, r, code, row.Dim, g.Dpi);
        else
            DrawIOFSymbol(p, QRectF(r.center().x() + 0.5 - g.SymPx / 2.0, r.center().y() + 0.5 - g.SymPx / 2.0,
                                    g.SymPx, g.SymPx), code);
    }
}

// Builds the symbol strings without painting. With `extend`, both ends are lengthened with `fill`
// towards the text in the middle; without it, text and fill are ignored and the ends stay as
// passed.
TIOFTapedParts TIOFAusgabe::taped(const TIOFGeometry &g, const QString &text, QList<int> left, QList<int> right,
                                  int fill, bool extend) const
{
    TIOFTapedParts parts;
    if (extend) {
        const QRect box(2 * g.T, 0, g.W - 4 * g.T, g.c);
        const double size = g.SymPx;
        const QFont f = textFont(roundInt(0.9 * g.SymPx), true);
        const int tw = QFontMetrics(f).horizontalAdvance(text);
        // The text is counted half an average character narrower than measured, letting the tape
        // come closer to it: 4 characters of 40 pixels count as 40 - 5 = 35. The empty case avoids
        // a division by zero.
        const int w = text.isEmpty() ? 0 : tw - roundInt(double(tw) / (2.0 * text.size()));
        const double half = (box.width() - w) / 2;
        // Adds fill only while one more piece still stays short of the text. The fill must have a
        // width above zero, or this loop would not end.
        while (IOFSymTextWidth(left + QList<int>{fill}, size) < half)
            left.append(fill);
        while (IOFSymTextWidth(QList<int>{fill} + right, size) < half)
            right.prepend(fill);
        parts.Text = text;
        parts.TextShown = true;
    }
    parts.Left = left;
    parts.Right = right;
    return parts;
}

void TIOFAusgabe::drawTaped(QPainter &p, const TIOFGeometry &g, int top, const TIOFTapedParts &parts) const
{
    // The box between the borders, narrowed by a thick line on both sides.
    const QRect box(2 * g.T, top, g.W - 4 * g.T, g.c);
    if (parts.TextShown) {
        p.setFont(textFont(roundInt(0.9 * g.SymPx), true));
        p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, parts.Text);
    }
    const double mid = top + g.c / 2.0;
    DrawIOFSymString(p, QPointF(box.left(), mid), parts.Left, g.SymPx);
    // The right string is placed by its own width so that it ends at the box's right edge; the +1
    // is needed because QRect::right() is the last pixel inside.
    DrawIOFSymString(p, QPointF(box.right() + 1 - IOFSymTextWidth(parts.Right, g.SymPx), mid), parts.Right, g.SymPx);
}

// With a taped end in column D the first part of the dimension becomes the distance: "60\t" gives
// "60 m" with tape up to it. Other route rows have open ends and no text, and drawRouteRow puts
// their symbol in the middle.
TIOFTapedParts TIOFAusgabe::RouteParts(const TIOFGeometry &g, const TIOFRptZeile &row) const
{
    if (row.Sym[1] == kIOFTapedEnd) {
        QList<int> right{kIOFTapedEnd};
        if (row.Sym[2] == kIOFRouteEnd)
            right.append(kIOFRouteEnd);
        return taped(g, IOFDimPart(row.Dim, 1) + QStringLiteral(" m"), {kIOFRouteEnd}, right, kIOFTapeFill, true);
    }
    return taped(g, {}, {kIOFRouteEnd, kIOFOpenLeft}, {kIOFOpenRight, kIOFRouteEnd}, 0, false);
}

// An unknown finish type has no end symbols, but a distance above 0 still brings its text and
// fill.
TIOFTapedParts TIOFAusgabe::FinishParts(const TIOFGeometry &g) const
{
    QList<int> left, right;
    switch (m_zielTyp) {
    case 0: left = {kIOFRouteEnd}; right = {kIOFTapedEnd, kIOFFinish}; break;
    case 1: left = {kIOFRouteEnd, kIOFFlag}; right = {kIOFTapedEnd, kIOFFinish}; break;
    case 2: left = {kIOFRouteEnd, kIOFOpenLeft}; right = {kIOFOpenRight, kIOFFinish}; break;
    case 3: left = {kIOFRouteEnd}; right = {kIOFTapedEnd, kIOFFinishAlt}; break;
    default: break;
    }
    const bool runIn = m_zielStr > 0;
    return taped(g, runIn ? QString::number(m_zielStr) + QStringLiteral(" m") : QString(), left, right,
                 m_zielTyp == 2 ? 32 : kIOFTapeFill, runIn);
}

void TIOFAusgabe::drawRouteRow(QPainter &p, const TIOFGeometry &g, int top, const TIOFRptZeile &row) const
{
    // Draw has already painted the column lines; this wipes them inside the outer borders, because
    // a route row runs across the full width. It must come before the symbols.
    p.fillRect(QRect(g.T + 1, top, g.W - 2 * g.T - 1, g.c), Qt::white);
    const int d = row.Sym[1];
    if (d != kIOFTapedEnd) {
        const QRect box(2 * g.T, top, g.W - 4 * g.T, g.c);
        DrawIOFSymbol(p, QRectF(box.center().x() + 0.5 - g.SymPx / 2.0, top + g.c / 2.0 - g.SymPx / 2.0, g.SymPx,
                                g.SymPx), d);
    }
    drawTaped(p, g, top, RouteParts(g, row));
    // Thick lines along the top and the bottom of the row.
    p.fillRect(QRect(0, top - g.T, g.W, g.T), Qt::black);
    p.fillRect(QRect(0, top + g.c, g.W, g.T), Qt::black);
}

void TIOFAusgabe::drawFinishRow(QPainter &p, const TIOFGeometry &g, int top) const
{
    drawTaped(p, g, top, FinishParts(g));
}

QString TIOFAusgabe::ClimbText() const
{
    // The space is dropped from four characters on to save width: "95 m", but "1250m".
    return m_climb + (m_climb.size() < 4 ? QStringLiteral(" m") : QStringLiteral("m"));
}

// Tries bold, then regular, then at most two steps down to 80 percent, for example 12, 10 and 8
// pt. A very long text can still be too wide after that.
QFont TIOFAusgabe::HeaderFont(const TIOFGeometry &g, const QString &text) const
{
    const int limit = g.W - 2 * g.T;
    QFont f = textFont(g.PtToPx(g.TextPt), true);
    if (QFontMetrics(f).horizontalAdvance(text) > limit) {
        f.setBold(false);
        int pt = g.TextPt;
        for (int k = 0; k < 2 && QFontMetrics(f).horizontalAdvance(text) > limit; ++k) {
            pt = std::max(1, roundInt(pt * 0.8));
            f.setPixelSize(g.PtToPx(pt));
        }
    }
    return f;
}

QString IOFNumberText(int number)
{
    if (number <= 0)
        return {};
    // 1000 - 935 is 65, the letter A, so 1025 gives Z.
    return number <= 999 ? QString::number(number) : QString(QChar(char16_t(number - 935)));
}

// The grid is drawn first and the contents second, because route rows erase column lines and the
// group lines replace thin ones. Painter state is saved and restored, so the caller's origin is
// unchanged.
void TIOFAusgabe::Draw(QPainter &p, const TIOFGeometry &g, QPoint origin, const TIOFSegment &seg) const
{
    const int n = RowCount();
    const int c = g.c, t = g.t, T = g.T, W = g.W;
    const bool extra = !m_extra.isEmpty();
    p.save();
    p.translate(origin);
    auto hline = [&](int y, int w) { p.fillRect(QRect(0, y, W, w), Qt::black); };
    auto vline = [&](int k, int y0, int y1, int w) {
        // `w` pixels ending at X(k), so the line grows to the left and the next cell starts at
        // X(k) + 1. Empty spans, as in a sheet without rows, are skipped.
        if (y1 > y0)
            p.fillRect(QRect(g.X[std::size_t(k)] - w + 1, y0, w, y1 - y0), Qt::black);
    };

    int y = 0;
    int courseTop = 0;
    if (seg.Header) {
        hline(0, T);
        const QStringList lines = extra ? QStringList{m_extra, EventName, m_title} : QStringList{EventName, m_title};
        for (int k = 0; k < lines.size(); ++k) {
            const int ct = T + k * (c + T);
            drawHeaderText(p, g, QRect(T + g.m, ct, W - 3 * T - g.m, c), lines.at(k));
            hline(ct + c, T);
        }
        courseTop = T + int(lines.size()) * (c + T);
        const int textPx = g.PtToPx(g.TextPt);
        p.setFont(textFont(textPx, true));
        // The course line has three boxes over columns A to C, D to F and G to H, each ending just
        // before the thick line on its right.
        p.drawText(QRect(g.ColumnLeft(1), courseTop, g.X[3] - T - g.X[0], c), Qt::AlignCenter, m_bahnNr);
        p.setFont(textFont(textPx, false));
        p.drawText(QRect(g.ColumnLeft(4), courseTop, g.X[6] - T - g.X[3], c), Qt::AlignCenter,
                   m_length + QStringLiteral(" km"));
        p.drawText(QRect(g.ColumnLeft(7), courseTop, g.X[8] - T - g.X[6], c), Qt::AlignCenter, ClimbText());
        hline(courseTop + c, T);
        y = headerHeight(g, extra);
    } else {
        hline(0, t);
        y = t;
    }
    const int bodyTop = y;
    QList<int> tops;
    for (int i = seg.First; i <= seg.Last; ++i) {
        tops.append(y);
        const int h = rowHeight(g, i, n);
        y += h;
        // What rowHeight adds to the cell is the line's thickness, so the thick line below the
        // last row comes from there.
        hline(y - (h - c), h - c);
    }
    const int bodyBottom = y;
    // The two thick dividers start at the course line, the thin ones only at the body. None
    // reaches into the finish row, which is one wide box.
    vline(3, courseTop, bodyBottom, T);
    vline(6, courseTop, bodyBottom, T);
    for (int k : {1, 2, 4, 5, 7})
        vline(k, bodyTop, bodyBottom, t);
    int finishTop = -1;
    if (seg.Finish) {
        finishTop = y;
        y += c + T;
        hline(y - T, T);
    }
    vline(0, 0, y, T);
    vline(8, 0, y, T);

    for (int i = seg.First; i <= seg.Last; ++i) {
        const TIOFRptZeile &row = m_rows.at(i - 1);
        const int top = tops.at(i - seg.First);
        if (row.IsRoute()) {
            drawRouteRow(p, g, top, row);
            continue;
        }
        drawBodyRow(p, g, 0, top, row);
        // A thick line goes above numbers 4, 7, 10 and so on, making groups of three. 1000 is left
        // out as the first letter; the next letter line is at 1003. With t = 1 and T = 3 it covers
        // top - 2 to top, centred on the thin line at top - 1; the limit of 0 keeps it inside a
        // continuation's top edge.
        if (row.Number != 0 && row.Number != 1 && row.Number != 1000 && row.Number % 3 == 1)
            p.fillRect(QRect(0, std::max(0, top - t - (T - t) / 2), W, T), Qt::black);
    }
    if (finishTop >= 0)
        drawFinishRow(p, g, finishTop);
    p.restore();
}

// The line lies outside the height that SheetSize and SegmentHeight report.
void TIOFAusgabe::DrawFooter(QPainter &p, const TIOFGeometry &g, QPoint origin, int segmentHeight) const
{
    p.save();
    p.setFont(textFont(g.PtToPx(g.SmallPt), false));
    const int h = QFontMetrics(p.font()).height();
    p.drawText(QRect(origin.x(), origin.y() + segmentHeight + 1, g.W, h), Qt::AlignHCenter | Qt::AlignTop,
               Translate(ProgramBanner()));
    p.restore();
}

QImage TIOFAusgabe::Render(const TIOFGeometry &g) const
{
    const QSize s = SheetSize(g);
    // The extra cell of white at the right and bottom is the gap between neighbouring images, as
    // BuildSheets places them edge to edge.
    QImage img(s.width() + g.c, s.height() + g.c, QImage::Format_RGB32);
    // QImage reports a failed allocation by being null; the exception carries this to BuildSheets,
    // which catches it.
    if (img.isNull())
        throw std::bad_alloc();
    img.setDotsPerMeterX(roundInt(g.Dpi / 0.0254));
    img.setDotsPerMeterY(roundInt(g.Dpi / 0.0254));
    img.fill(Qt::white);
    QPainter p(&img);
    Draw(p, g, QPoint(0, 0), Whole());
    return img;
}

void DrawIOFSymCell(QPainter &p, const QRect &box, int kind, const QString &dim, int dpi)
{
    const int w = box.width(), h = box.height();
    QString p1 = IOFDimPart(dim, 1), p2 = IOFDimPart(dim, 2);
    const int onePt = std::max(1, roundInt(dpi / 72.0));
    p.save();
    switch (kind) {
    case kIOFDimHeight:
        p.setFont(textFont(2 * h / 3, false));
        p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, p1);
        break;
    case kIOFDimSize: {
        const QString text = p1 + QStringLiteral("x") + p2;
        // Up to three characters, as in "2x3", use two thirds of the cell height; longer ones, as
        // in "12x8", use half. If the text is still too wide it loses one point.
        QFont f = textFont(text.size() > 3 ? h / 2 : 2 * h / 3, false);
        if (QFontMetrics(f).horizontalAdvance(text) > w)
            f.setPixelSize(std::max(1, f.pixelSize() - onePt));
        p.setFont(f);
        p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
        break;
    }
    case kIOFDimSlope:
    // Both kinds put the first value at the top left and the second at the bottom right, a single
    // character being padded to two. Only the slope kind adds the diagonal between them, inset by
    // three line widths.
    case kIOFDimTwoObjects: {
        if (p1.size() < 2)
            p1.prepend(u' ');
        if (p2.size() < 2)
            p2.append(u' ');
        QFont f = textFont(h / 2, false);
        if (QFontMetrics(f).height() > h / 2)
            f.setPixelSize(std::max(1, f.pixelSize() - onePt));
        p.setFont(f);
        p.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, p1);
        p.drawText(box, Qt::AlignRight | Qt::AlignBottom | Qt::TextSingleLine, p2);
        if (kind == kIOFDimSlope) {
            const int lw = std::max(1, std::abs(roundInt(f.pixelSize() / 18.0)));
            p.setPen(QPen(Qt::black, lw));
            const int inset = 3 * lw;
            p.drawLine(QPoint(box.left() + inset, box.bottom() - inset), QPoint(box.right() - inset, box.top() + inset));
        }
        break;
    }
    default:
        break;
    }
    p.restore();
}

// ---- TIOFAusgabeliste ---------------------------------------------------------------

TIOFAusgabeliste::TIOFAusgabeliste(bool fullPages) : FullPages(fullPages) {}

TIOFAusgabeliste::~TIOFAusgabeliste() { Clear(); }

// The returned reference stays valid while more sheets are added, because the sheet itself is held
// by pointer; Clear ends it.
TIOFAusgabe &TIOFAusgabeliste::Add(QWidget *sheetBox, TReportGrid *grid)
{
    Entry e;
    if (sheetBox) {
        // The label is a Qt child of `sheetBox`, yet Clear deletes it too. The list must therefore
        // be cleared before that widget is destroyed, or the pointer kept here would dangle.
        e.image = new QLabel(sheetBox);
        e.image->setObjectName(QStringLiteral("IOFSheet%1").arg(m_sheets.size() + 1));
    }
    e.sheet = std::make_unique<TIOFAusgabe>(e.image, grid);
    m_sheets.push_back(std::move(e));
    return *m_sheets.back().sheet;
}

void TIOFAusgabeliste::Clear()
{
    for (Entry &e : m_sheets)
        delete e.image;
    m_sheets.clear();
}

bool TIOFAusgabeliste::BuildSheets(double pxPerMm)
{
    // Zero or less means the primary screen's logical resolution, or 96 dpi when there is no
    // screen.
    if (pxPerMm <= 0) {
        const QScreen *screen = QGuiApplication::primaryScreen();
        pxPerMm = (screen ? screen->logicalDotsPerInch() : 96.0) / 25.4;
    }
    const int dpi = roundInt(pxPerMm * 25.4);
    try {
        const TIOFGeometry g = IOFGeometry(pxPerMm, dpi);
        int x = 24, y = 24, lineH = 0, inLine = 0, right = 0, bottom = 0;
        for (Entry &e : m_sheets) {
            const QImage img = e.sheet->Render(g);
            if (!e.image)
                continue;
            const QPixmap pm = QPixmap::fromImage(img);
            if (pm.isNull())
                throw std::bad_alloc();
            e.image->setPixmap(pm);
            e.image->resize(img.size());
            if (FullPages) {
                e.image->move(24, y);
                y += img.height();
            } else {
                // With images 243 wide, the left edges are 24, 267 and 510; the fourth image
                // starts again at 24, below the tallest of the first three.
                if (inLine == 3) {
                    x = 24;
                    y += lineH;
                    lineH = 0;
                    inLine = 0;
                }
                e.image->move(x, y);
                x += img.width();
                lineH = std::max(lineH, img.height());
                ++inLine;
            }
            right = std::max(right, e.image->geometry().right() + 1);
            bottom = std::max(bottom, e.image->geometry().bottom() + 1);
            // Qt leaves a child hidden if it is added after its parent was shown.
            e.image->show();
        }
        if (!m_sheets.empty() && m_sheets.front().image && m_sheets.front().image->parentWidget())
            m_sheets.front().image->parentWidget()->setMinimumSize(right + 24, bottom + 24);
    } catch (const std::bad_alloc &) {
        // Clearing first frees memory before the message box needs some. References obtained from
        // Add or Sheet are invalid from here on.
        Clear();
        ShowError(Translate(QStringLiteral("Speicherueberlauf bei der Ausgabe der IOF-Postenbeschreibungen.\\n"
                                           "Bitte waehlen Sie nur einen Teilbereich aus und versuchen Sie es erneut.")));
        return false;
    }
    return true;
}

// ---- Printing ----------------------------------------------------------------------

namespace {

// The segments of a sheet taller than the page, side by side from the left
// of `pages`' last page; a segment that does not fit the width continues on
// a new page, so none is lost.
void placeSplit(const TIOFAusgabeliste &list, int i, const TIOFGeometry &g, int width, int height,
                QList<TIOFPage> &pages)
{
    // `pages` must already hold a page, and its last one must be empty, as placing starts at its
    // left edge.
    const TIOFAusgabe &sheet = list.Sheet(i);
    const QList<TIOFSegment> segs = sheet.Split(g, height);
    int x = 0;
    for (int k = 0; k < segs.size(); ++k) {
        // The x > 0 test lets a segment wider than the page have a page to itself instead of
        // opening new pages for nothing. With W = 218, c = 25 and width 600, two segments fit, at
        // 0 and 243.
        if (x > 0 && x + g.W > width) {
            pages.append(TIOFPage());
            x = 0;
        }
        pages.last().append({i, segs.at(k), QPoint(x, 0), k == segs.size() - 1});
        x += g.W + g.c;
    }
}

} // namespace

QList<TIOFPrintJob> PlanIOFPrint(const TIOFAusgabeliste &list, const TIOFGeometry &g, int width, int height,
                                 int copies)
{
    QList<TIOFPrintJob> jobs;
    if (list.Count() == 0)
        return jobs;
    copies = std::max(1, copies);
    const int gap = g.c;
    if (list.FullPages) {
        for (int i = 0; i < list.Count(); ++i) {
            const QSize s = list.Sheet(i).SheetSize(g);
            for (int copy = 1; copy <= copies; ++copy) {
                QList<TIOFPage> pages{TIOFPage()};
                if (s.height() <= height) {
                    // Fills the page with repeats of the same sheet, in rows and columns. The
                    // tests for 0 guarantee at least one, even if the sheet is wider than the
                    // page.
                    for (int y = 0; y == 0 || y + s.height() <= height; y += s.height() + gap)
                        for (int x = 0; x == 0 || x + s.width() <= width; x += s.width() + gap)
                            pages.last().append({i, list.Sheet(i).Whole(), QPoint(x, y), true});
                } else {
                    placeSplit(list, i, g, width, height, pages);
                }
                jobs.append({copy, pages});
            }
        }
        return jobs;
    }
    for (int copy = 1; copy <= copies; ++copy) {
        TIOFPrintJob job{copy, {TIOFPage()}};
        int x = 0, y = 0, lineH = 0;
        bool forceNew = false;
        for (int i = 0; i < list.Count(); ++i) {
            const QSize s = list.Sheet(i).SheetSize(g);
            // The position is reset together with the page, so the next sheet starts at the top
            // left.
            auto newPage = [&] {
                job.Pages.append(TIOFPage());
                x = y = lineH = 0;
            };
            if (forceNew) {
                newPage();
                forceNew = false;
            }
            // A split sheet gets pages of its own: it starts on an empty one, and `forceNew` moves
            // the next sheet off its last one. An already empty page is reused, so no blank page
            // is printed.
            if (s.height() > height) {
                if (!job.Pages.last().isEmpty())
                    newPage();
                placeSplit(list, i, g, width, height, job.Pages);
                forceNew = true;
                continue;
            }
            if (x > 0 && x + s.width() > width) {
                x = 0;
                y += lineH + gap;
                lineH = 0;
            }
            // Checked after the line break, since that may have moved y down. At y = 0 the sheet
            // is known to fit, because taller ones were split above.
            if (y > 0 && y + s.height() > height)
                newPage();
            job.Pages.last().append({i, list.Sheet(i).Whole(), QPoint(x, y), true});
            x += s.width() + gap;
            lineH = std::max(lineH, s.height());
        }
        jobs.append(job);
    }
    return jobs;
}

QRect IOFPrintArea(const QPrinter &printer, const TReportGrid &grid)
{
    const TPrinterPage page = TPrinterPage::Of(printer);
    // Margins are measured from the paper's edge; the part the printer
    // cannot reach is already outside the printable area.
    const int left = std::max(0, roundInt(grid.LR / 10.0 * page.PxPerMmX) - page.OffsetX);
    // For a margin of 100 at 23.6 pixels per mm, 10 mm are 236 pixels; if the printer cannot reach
    // the first 100, only 136 are added. A margin smaller than the unreachable strip adds nothing.
    const int top = std::max(0, roundInt(grid.OR / 10.0 * page.PxPerMmY) - page.OffsetY);
    const int right = std::max(0, roundInt(grid.RR / 10.0 * page.PxPerMmX)
                                      - (page.PhysWidth - page.PrintWidth - page.OffsetX));
    const int bottom = std::max(0, roundInt(grid.UR / 10.0 * page.PxPerMmY)
                                       - (page.PhysHeight - page.PrintHeight - page.OffsetY));
    // The offsets are added back because the printer is set to full page, where the painter's
    // origin is the paper's corner.
    return QRect(page.OffsetX + left, page.OffsetY + top, std::max(1, page.PrintWidth - left - right),
                 std::max(1, page.PrintHeight - top - bottom));
}

int PrintIOFSheets(TIOFAusgabeliste &list, const QString &jobTitle, bool askDialog)
{
    if (list.Count() == 0)
        return 0;
    // The first sheet's grid supplies printer, margins and copies for the whole list.
    TReportGrid *grid = list.Sheet(0).Grid();
    if (!grid)
        return 0;
    if (askDialog) {
        TPmPrintDialog dialog(MainForm(), grid);
        if (dialog.exec() != QDialog::Accepted)
            return 0;
    } else {
        // The printer has to be chosen before the area and the geometry are computed, as both
        // depend on its page and resolution.
        SelectPrinter(grid->PrinterName, grid->Orientation);
    }
    QPrinter &printer = ReportPrinter();
    printer.setFullPage(true);
    // Copies are made as separate jobs by PlanIOFPrint; a copy count on the printer as well would
    // multiply them.
    printer.setCopyCount(1);
    printer.setDocName(jobTitle);
    const QRect area = IOFPrintArea(printer, *grid);
    const TPrinterPage page = TPrinterPage::Of(printer);
    const double s = page.PxPerMmX == page.PxPerMmY ? page.PxPerMmX : (page.PxPerMmX + page.PxPerMmY) / 2.0;
    const TIOFGeometry g = IOFGeometry(s, printer.resolution());
    const int copies = std::max(1, grid->Copies);
    const QList<TIOFPrintJob> jobs = PlanIOFPrint(list, g, area.width(), area.height(), copies);

    const bool pdf = PrinterIsPdf();
    const QString pdfFile = printer.outputFileName();
    TPrintBox box(MainForm(), jobTitle, SelectedPrinterName());
    box.show();
    int written = 0;
    try {
        for (const TIOFPrintJob &job : jobs) {
            if (copies > 1)
                box.SetProgress(job.Copy, copies);
            box.SetPrinting(true);
            if (pdf)
                printer.setOutputFileName(pdfJobFile(pdfFile, written + 1));
            // Each job has its own painter, so that begin and end enclose one document, or one
            // file with a PDF printer.
            QPainter painter;
            if (!painter.begin(&printer))
                throw EUserError(Translate(QStringLiteral("Der Ausdruck konnte nicht gestartet werden:")) + u' '
                                 + SelectedPrinterName());
            for (int pg = 0; pg < job.Pages.size(); ++pg) {
                if (pg > 0)
                    printer.newPage();
                for (const TIOFPlacement &pl : job.Pages.at(pg)) {
                    const TIOFAusgabe &sheet = list.Sheet(pl.Sheet);
                    // The plan counts from the corner of the area inside the margins, the painter
                    // from the paper's corner.
                    const QPoint at = area.topLeft() + pl.Pos;
                    sheet.Draw(painter, g, at, pl.Seg);
                    if (pl.Footer)
                        sheet.DrawFooter(painter, g, at, sheet.SegmentHeight(g, pl.Seg));
                }
            }
            painter.end();
            ++written;
            // Lets a click on the progress box arrive. Cancelling takes effect only between jobs,
            // so the current one is finished and counted.
            QCoreApplication::processEvents();
            if (box.Cancelled)
                break;
        }
    } catch (...) {
        // The report printer outlives this call, so the chosen file name is put back on failure
        // too; otherwise the next print would start from a numbered name.
        if (pdf)
            printer.setOutputFileName(pdfFile);
        throw;
    }
    if (pdf)
        printer.setOutputFileName(pdfFile);
    return written;
}

} // namespace rdesk
