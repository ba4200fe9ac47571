/*
 * Turns a zoom factor and the screen resolution into a whole number of pixels per millimetre and
 * converts layout widths with it in both directions. SetLayoutScale recomputes the scale; the
 * conversions and the ruler read the shared PixelsPerMM whenever they run, so a new scale shows in
 * them only with the next call or repaint.
 */
#include "report/PmLayoutComp.h"

#include "report/RptMetrics.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <cmath>

namespace rdesk {

std::uint16_t PixelsPerMM = 4;
double LayoutScale = 1.0;
double LayoutScaleRatio = 1.0;

namespace {
double g_dpi = 0;
} // namespace

double LayoutScreenDpi()
{
    if (g_dpi > 0)
        return g_dpi;
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchX() : 96.0;
}

void SetLayoutScreenDpi(double dpi)
{
    g_dpi = dpi;
}

void SetLayoutScale(double factor)
{
    // LayoutScale keeps the unrounded product of the factors, so repeated zooming does not add up
    // the rounding of PixelsPerMM. At 96 dpi and scale 1.5, 5.67 becomes 6, and the ratio to the
    // previous 4 is 1.5.
    const int previous = PixelsPerMM;
    LayoutScale *= factor;
    PixelsPerMM = std::uint16_t(RoundHalfEven(LayoutScreenDpi() / 25.4 * LayoutScale));
    const int before = previous == 0 ? PixelsPerMM : previous;
    LayoutScaleRatio = before == 0 ? 1.0 : double(PixelsPerMM) / before;
}

void InitLayoutScale()
{
    LayoutScale = 1.0;
    LayoutScaleRatio = 1.0;
    // A previous value of 0 makes the ratio come out as 1, whatever the scale was before.
    PixelsPerMM = 0;
    SetLayoutScale(1.0);
}

int MMToPixels(int mm)
{
    return PixelsPerMM * mm + 1;
}

QList<int> ScreenColumnWidths(const QList<int> &tenthMm)
{
    QList<int> result;
    double remainder = 0;
    for (int w : tenthMm) {
        const double exact = w * double(PixelsPerMM) / 10.0;
        const int pixels = RoundHalfEven(exact);
        remainder += exact - pixels;
        int carry = 0;
        // At 4 pixels per millimetre, columns of 11 are 4.4 pixels each; the remainder reaches 1.2
        // at the third, which gets one pixel more and leaves 0.2.
        if (std::abs(remainder) > 1.0) {
            carry = int(std::trunc(remainder));
            remainder -= carry;
        }
        result.append(pixels - kGridLineWidth + carry);
    }
    return result;
}

int ColumnWidthToTenthMm(int columnWidth)
{
    if (PixelsPerMM == 0)
        return 0;
    return RoundHalfEven((columnWidth + kGridLineWidth) / double(PixelsPerMM) * 10.0);
}

// ---- Ruler ------------------------------------------------------------------------

TPmHorzRuler::TPmHorzRuler(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(20);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xC0)); // $C0FFFF
    setPalette(pal);
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(8);
    setFont(f);
}

int TPmHorzRuler::TickLength(int mark)
{
    return 3 * ((mark % 5 == 0 ? 3 : 2) + (mark % 10 == 0 ? 1 : 0));
}

int TPmHorzRuler::MarkX(int mark) const
{
    if (mark < 0)
        return width();
    return std::max(20, PixelsPerMM * mark + 20 - Offset);
}

void TPmHorzRuler::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.setPen(Qt::black);
    const int base = height() - 1;
    p.drawLine(MarkX(0), base, MarkX(-1), base);
    if (PixelsPerMM == 0)
        return;
    // Rounds up to the first mark not scrolled out: offset 10 at 4 pixels gives mark 3, drawn at x
    // 22.
    int mark = Offset / PixelsPerMM + (Offset % PixelsPerMM > 0 ? 1 : 0);
    while (PixelsPerMM * mark < width() + Offset) {
        const int x = MarkX(mark);
        const int tip = height() - TickLength(mark);
        p.drawLine(x, base, x, tip);
        if (mark >= 0 && mark % 10 == 0)
            p.drawText(x + 2, 1 + p.fontMetrics().ascent(), QString::number(mark / 10));
        ++mark;
    }
}

} // namespace rdesk
