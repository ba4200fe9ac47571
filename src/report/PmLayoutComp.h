#pragma once
// Screen scale of the layout editor and its millimetre ruler.
//
// PixelsPerMM is the number of screen pixels per millimetre at the current
// scale (4 at 96 pixels per inch, 5 at 120); layout widths in tenths of a
// millimetre become Round(W x PixelsPerMM / 10) pixels.

#include <QList>
#include <QWidget>

#include <cstdint>

namespace rdesk {

extern std::uint16_t PixelsPerMM;
extern double LayoutScale;
extern double LayoutScaleRatio;

// The screen resolution the scale is computed for (the primary screen's
// logical resolution unless set; tests pin it).
double LayoutScreenDpi();
void SetLayoutScreenDpi(double dpi);

// LayoutScale *= factor; PixelsPerMM := Round(dpi / 25.4 x LayoutScale);
// LayoutScaleRatio := new / previous value (previous 0 counts as new).
void SetLayoutScale(double factor);
// Scale 1.0, ratio 1.0, then SetLayoutScale(1.0).
void InitLayoutScale();
int MMToPixels(int mm);

// The grid line between two columns of a line grid, pixels.
constexpr int kGridLineWidth = 1;

// Screen column widths (without the grid line) of a layout line's columns of
// the given widths (tenths of a millimetre): each is rounded, and the
// rounding remainder carried along the line adds whole pixels where it
// exceeds one, so that the columns stay aligned with the ruler.
QList<int> ScreenColumnWidths(const QList<int> &tenthMm);
// Layout width (tenths of a millimetre) of a screen column of that width
// (without the grid line).
int ColumnWidthToTenthMm(int columnWidth);

// A horizontal millimetre ruler: ticks of 6, 9 (every 5 mm) and 12 pixels
// (every 10 mm, with the centimetre number right of it). Offset is the
// number of pixels of the measured area scrolled out of view.
class TPmHorzRuler : public QWidget
{
    Q_OBJECT
public:
    explicit TPmHorzRuler(QWidget *parent = nullptr);
    int Offset = 0;
    // Tick length of a millimetre mark.
    static int TickLength(int mark);
    // X of a mark (-1: the right end), never left of the 20-pixel corner.
    int MarkX(int mark) const;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace rdesk
