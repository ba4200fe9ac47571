#pragma once
// Printing a report: the rows of a TReportGrid laid out on the pages of the
// selected printer (RptPrinter.h), with a page head on every page (rule,
// event name and date, report title and "Seite n", the program banner),
// the column titles of the used layout lines, section titles kept together
// with their next rows, "(Forts.)" titles on pages that continue a section,
// forced page breaks, keep-together blocks and several copies, each copy a
// print job of its own. The progress box "Ausdruck laeuft ..." can cancel:
// the copy being printed is discarded and no further copy starts.
//
// Use: TRptPrintOut out(title, eventName, grid); out.PageHead = ...; out.Print();
// The caller selects the layout's printer first (TPmPrintDialog does, or
// SelectPrinter(grid.PrinterName, grid.Orientation)).
//
// Units: positions are tenths of a millimetre from the top of the printable
// area; they become printer pixels only when drawn.

#include "report/RptGrids.h"

#include <QFont>
#include <QPainter>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <utility>

class QPrinter;

namespace rdesk {

class TPrintBox;

class TRptPrintOut
{
public:
    TRptPrintOut(const QString &reportTitle, const QString &eventName, TReportGrid *grid);
    virtual ~TRptPrintOut();

    // Prints the grid's Copies copies.
    void Print();

    TReportGrid *Grid;
    QString ReportTitle;
    QString EventName;
    bool PageHead = true;

    // Results of the last copy, for callers and tests.
    int PageCount() const { return m_page; }
    int JobsFinished() const { return m_jobsFinished; }
    // Called after every printed page (copy, page): the place where the
    // progress box is served.
    std::function<void(int, int)> OnPage;

    // Geometry of the current copy (CalcPage), tenths of a millimetre.
    int Left() const { return m_left; }
    int Top() const { return m_top; }
    int UsableWidth() const { return m_usableWidth; }
    int UsableHeight() const { return m_usableHeight; }
    int LineHeight() const { return m_lineHeight; }

    void CalcPage();

private:
    void Paginate();
    void SkipFillerRows();
    int BlockHeight(int n) const;
    int RowHeight(int row) const;
    bool Fits(int height) const { return m_position + height <= m_bottomLimit; }
    void NewPage();
    void PrintColumnTitles();
    void PrintRow();
    void PrintLabelText(const TRptLabel &column, TRptStyles styles, int descent, int height, const QString &text);
    void PrintContinuedTitle();
    void CollectRepeatRows();
    void PrintRepeatRows();
    void CalcPrintHeights(TRptLabelListe &line);
    void beginJob(int copy);
    void endJob(bool cancelled);

    // The font of a cell: a layout font with the cell's styles, and its
    // descent in tenths of a millimetre, measured once per print job.
    struct TCellFont
    {
        QFont font;
        QColor color;
        int descent = 0;
    };
    const TCellFont &cellFont(const TRptFont &base, TRptStyles styles);

    // Unit conversions and drawing.
    QFont printerFont(const TRptFont &font, TRptStyles styles = 0) const;
    QRectF deviceRect(double x1, double y1, double x2, double y2) const;
    void drawText(const QFont &font, const QColor &color, double x1, double y1, double x2, double y2,
                  int flags, const QString &text);
    void drawRule(int y);
    int textWidth(const QFont &font, const QString &text) const;

    QPrinter &m_printer;
    QPainter m_painter;
    std::unique_ptr<TPrintBox> m_box;
    QString m_dateText;
    QString m_pdfFile; // the layout's PDF file (first copy)
    QString m_jobFile; // the PDF file of the copy being printed
    QString m_sectionTitle;
    QStringList m_pageLines;
    int m_copy = 0;
    int m_row = 0;
    int m_position = 0;
    int m_bottomLimit = 0;
    int m_page = 0;
    int m_jobsFinished = 0;
    double m_ppuX = 1, m_ppuY = 1;
    double m_offsetX = 0, m_offsetY = 0;
    int m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
    int m_usableWidth = 0, m_usableHeight = 0;
    int m_avgWidth = 1;
    int m_lineStep = 1;
    int m_lineHeight = 0;
    int m_descent = 0;
    int m_contentWidth = 0;
    int m_bannerWidth = 0;
    TRptFont m_bannerFont;
    std::map<std::pair<const TRptFont *, TRptStyles>, TCellFont> m_cellFonts;
    // What the painter was last given (set again only when it changes).
    QFont m_painterFont;
    QColor m_painterColor;
    bool m_painterSet = false;
};

} // namespace rdesk
