#pragma once
// IOF control-description sheets: eight columns A to H, one row per control,
// headed by the event name, a title and the course line, closed by the
// finish row. A caller makes one sheet (TIOFAusgabe) per description in a
// sheet list (TIOFAusgabeliste), which owns the sheets and the images they
// are shown in, draws them (BuildSheets) and prints them (PrintIOFSheets)
// on whole pages or packed.
//
// Every drawing computes the geometry for its target (pixels per millimetre
// of the screen or the printer), so a sheet can be shown and printed any
// number of times.

#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <QFont>
class QImage;
class QLabel;
class QPainter;
class QPrinter;
#include <QRect>
class QWidget;

namespace rdesk {

namespace db {
class DataSet;
}
class TReportGrid;

// One body row of a sheet.
struct TIOFRptZeile
{
    std::uint16_t Number = 0;  // column A; 0 = none
    std::uint16_t Code = 0;    // column B; 9 or less: a start row
    std::array<std::uint8_t, 6> Sym{}; // columns C..H; 0 = empty
    QString Dim;               // dimension text of column F ("12\t8")
    bool Control = true;       // false: a code missing in the control table, drawn as an empty row

    bool IsStart() const { return Control && Code <= 9; }
    bool IsRoute() const;      // column D holds 232, 234 or 235
};

// Part 1 (before the first TAB) and part 2 (after it) of a dimension text;
// a text without TAB has two empty parts.
QString IOFDimPart(const QString &dim, int part);

// Sizes of one drawing, in target pixels.
struct TIOFGeometry
{
    double PxPerMm = 0;
    int Dpi = 96;              // the target's pixels per inch (font sizes)
    int t = 1, T = 3, c = 0, m = 0;
    int TextPt = 0, SymPx = 0, SmallPt = 0;
    std::array<int, 9> X{};    // column edges X(0)..X(8)
    int W = 0;                 // sheet width

    int ColumnLeft(int j) const { return X[std::size_t(j - 1)] + 1; } // j = 1 (A) .. 8 (H)
    int PtToPx(double pt) const;
};
// The geometry at `pxPerMm` on a target of `dpi`.
TIOFGeometry IOFGeometry(double pxPerMm, int dpi);

// The rows of a sheet drawn in one place: the header and course line (first
// segment only), body rows First..Last, and the finish row.
struct TIOFSegment
{
    int First = 1;
    int Last = 0;
    bool Header = true;
    bool Finish = true;
    bool operator==(const TIOFSegment &) const = default;
};

// The parts of a marked-route or finish row: the text in the middle, the
// symbol strings at the left and the right end (tape added up to the text).
struct TIOFTapedParts
{
    QString Text;
    bool TextShown = false;
    QList<int> Left, Right;
};

// The text of column A: numbers up to 999 as digits, from 1000 on one
// letter (1000 = A).
QString IOFNumberText(int number);

class TIOFAusgabe
{
public:
    // A sheet shown in `image` (may be null: printing only) with the page
    // margins and copies of `grid`.
    TIOFAusgabe(QLabel *image, TReportGrid *grid);

    // Appends a row: with a control row (positioned on PosBes) its code,
    // symbols and dimension text, without one (null) only the number.
    void AddPosten(int number, db::DataSet *posBes);
    void AddRow(const TIOFRptZeile &row) { m_rows.append(row); }
    void SetHeaderTexts(const QString &bahnNr, const QString &length, const QString &climb,
                        const QString &title, const QString &extra);
    void SetHeaderValues(int zielTyp, int zielStr);

    const QList<TIOFRptZeile> &Rows() const { return m_rows; }
    int RowCount() const { return int(m_rows.size()); }
    QLabel *Image() const { return m_image; }
    TReportGrid *Grid() const { return m_grid; }
    QString EventName;         // the event of the sheet's header (the open event)

    // Geometry of the body: bottom edge of row r (0 = course line, N + 1 =
    // finish), the sheet's size, the height of a segment, the segments of a
    // sheet printed into a height.
    int Y(const TIOFGeometry &g, int r) const;
    QSize SheetSize(const TIOFGeometry &g) const;
    int SegmentHeight(const TIOFGeometry &g, const TIOFSegment &seg) const;
    QList<TIOFSegment> Split(const TIOFGeometry &g, int height) const;
    TIOFSegment Whole() const { return {1, RowCount(), true, true}; }

    // Texts and fonts of the parts of a sheet.
    QString ClimbText() const;
    QFont HeaderFont(const TIOFGeometry &g, const QString &text) const;
    TIOFTapedParts RouteParts(const TIOFGeometry &g, const TIOFRptZeile &row) const;
    TIOFTapedParts FinishParts(const TIOFGeometry &g) const;

    // Draws a segment with its top left corner at `origin`.
    void Draw(QPainter &p, const TIOFGeometry &g, QPoint origin, const TIOFSegment &seg) const;
    // The footer line of a printed sheet, below a segment at `origin`.
    void DrawFooter(QPainter &p, const TIOFGeometry &g, QPoint origin, int segmentHeight) const;
    // The screen picture: W + c by H + c, white, the sheet drawn from (0, 0).
    QImage Render(const TIOFGeometry &g) const;

private:
    void drawHeaderText(QPainter &p, const TIOFGeometry &g, const QRect &box, const QString &text) const;
    void drawBodyRow(QPainter &p, const TIOFGeometry &g, int left, int top, const TIOFRptZeile &row) const;
    void drawRouteRow(QPainter &p, const TIOFGeometry &g, int top, const TIOFRptZeile &row) const;
    void drawFinishRow(QPainter &p, const TIOFGeometry &g, int top) const;
    TIOFTapedParts taped(const TIOFGeometry &g, const QString &text, QList<int> left, QList<int> right, int fill,
                         bool extend) const;
    void drawTaped(QPainter &p, const TIOFGeometry &g, int top, const TIOFTapedParts &parts) const;

    QLabel *m_image = nullptr;
    TReportGrid *m_grid = nullptr;
    QList<TIOFRptZeile> m_rows;
    QString m_bahnNr, m_length, m_climb, m_title, m_extra;
    int m_zielTyp = 0;
    int m_zielStr = 0;
};

// Draws a dimension cell of column F (kinds 251..254) into `box`.
void DrawIOFSymCell(QPainter &p, const QRect &box, int kind, const QString &dim, int dpi);

class TIOFAusgabeliste
{
public:
    explicit TIOFAusgabeliste(bool fullPages = false);
    ~TIOFAusgabeliste();
    TIOFAusgabeliste(const TIOFAusgabeliste &) = delete;
    TIOFAusgabeliste &operator=(const TIOFAusgabeliste &) = delete;

    bool FullPages = false;

    // A new sheet whose image is placed in `sheetBox` (null: no image).
    TIOFAusgabe &Add(QWidget *sheetBox, TReportGrid *grid);
    int Count() const { return int(m_sheets.size()); }
    TIOFAusgabe &Sheet(int i) { return *m_sheets[std::size_t(i)].sheet; }
    const TIOFAusgabe &Sheet(int i) const { return *m_sheets[std::size_t(i)].sheet; }
    // Frees every sheet and its image.
    void Clear();

    // Draws every sheet into its image at the screen's scale and arranges
    // the images (whole pages: one below the other, else three side by
    // side). False after the memory error has been shown: the list has then
    // released all its sheets.
    bool BuildSheets(double pxPerMm = 0);

private:
    struct Entry
    {
        std::unique_ptr<TIOFAusgabe> sheet;
        QLabel *image = nullptr;
    };
    std::vector<Entry> m_sheets;
};

// ---- Printing ----------------------------------------------------------------

// One sheet segment on a page, in pixels of the printable area.
struct TIOFPlacement
{
    int Sheet = 0;
    TIOFSegment Seg;
    QPoint Pos;
    bool Footer = false;       // the sheet's last segment: the footer goes below it
};
using TIOFPage = QList<TIOFPlacement>;
struct TIOFPrintJob
{
    int Copy = 1;
    QList<TIOFPage> Pages;
};

// The print jobs of a list on a printable area of `width` x `height` pixels
// (whole pages: one job per sheet and copy; packed: one job per copy). A
// sheet taller than the page is cut into segments side by side; segments
// beyond the page width continue on the next page.
QList<TIOFPrintJob> PlanIOFPrint(const TIOFAusgabeliste &list, const TIOFGeometry &g, int width, int height,
                                 int copies);

// The printable area of `printer` inside the margins of `grid` (0.1 mm):
// left, top, width, height in printer pixels.
QRect IOFPrintArea(const QPrinter &printer, const TReportGrid &grid);

// Prints the list on the report printer (a PDF printer writes one file per
// print job, "<name>_<job>.pdf" from the second job on). With `askDialog`
// the print dialog comes first and anything but OK prints nothing. The
// number of print jobs written.
int PrintIOFSheets(TIOFAusgabeliste &list, const QString &jobTitle, bool askDialog = true);

} // namespace rdesk
