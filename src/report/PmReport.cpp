/*
 * Prints a report grid page by page, once for each copy, as separate print jobs. For each copy
 * Print has CalcPage measure fonts, margins and row heights, then Paginate walks the grid's rows
 * and decides before each one whether it still fits or NewPage must run first. m_row and
 * m_position are the shared cursor: the printing methods draw at m_position and move it down.
 * Lengths are tenths of a millimetre throughout and become printer pixels only in deviceRect and
 * the pen width, so CalcPage has to run before anything is measured or drawn.
 */
#include "report/PmReport.h"

#include "data/Allgemein.h"
#include "data/PmMLComp.h"
#include "platform/Errors.h"
#include "report/Printdlg.h"
#include "platform/ProgramInfo.h"
#include "report/RptMetrics.h"
#include "report/RptPrinter.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPrinter>

#include <cmath>

namespace rdesk {

namespace {

int alignFlag(int align)
{
    if (align == 1)
        return Qt::AlignHCenter;
    if (align == 2)
        return Qt::AlignRight;
    return Qt::AlignLeft;
}

// Kinds that put no text on the paper. SkipFillerRows drops them at the top of a page, where a gap
// or a second break would be pointless.
bool isFiller(int kind)
{
    return kind == rkBlank || kind == rkPageBreak || kind == rkKeepTogether;
}

// The PDF file of copy n: the layout's file for the first copy, "name_n.pdf"
// for the others (each copy is a job of its own).
QString copyFileName(const QString &file, int copy)
{
    if (copy <= 1)
        return file;
    const QFileInfo info(file);
    // completeBaseName keeps inner dots: copy 2 of "list.a.pdf" becomes "list.a_2.pdf" in the same
    // folder.
    return info.path() + u'/' + info.completeBaseName() + u'_' + QString::number(copy) + u'.' + info.suffix();
}

} // namespace

// The grid is not copied and must outlive this object. The date text is taken once, so all pages
// and copies carry the same one, however long printing takes.
TRptPrintOut::TRptPrintOut(const QString &reportTitle, const QString &eventName, TReportGrid *grid)
    : Grid(grid), ReportTitle(reportTitle), EventName(eventName), m_printer(ReportPrinter()),
      m_dateText(NowText())
{
    m_printer.setDocName(reportTitle);
    m_bannerFont = grid->DefaultFont;
}

TRptPrintOut::~TRptPrintOut()
{
    if (m_painter.isActive())
        m_painter.end();
}

// ---- Units --------------------------------------------------------------------------

QFont TRptPrintOut::printerFont(const TRptFont &font, TRptStyles styles) const
{
    QFont f = font.font;
    AddStyles(f, styles);
    return f;
}

// Layout positions start at the printable area, but the printer runs in full-page mode with its
// origin at the paper corner, hence the added offset. At 300 dpi a position of 254 (one inch) lies
// 300 pixels right of that offset.
QRectF TRptPrintOut::deviceRect(double x1, double y1, double x2, double y2) const
{
    return QRectF(QPointF(m_offsetX + x1 * m_ppuX, m_offsetY + y1 * m_ppuY),
                  QPointF(m_offsetX + x2 * m_ppuX, m_offsetY + y2 * m_ppuY));
}

// Caches the resolved font, colour and descent per base font and style set, as cells repeat the
// same few. The key is the address of the base font, so the fonts of the grid must stay in place
// while a copy is printed; CalcPage empties the cache for the next one.
const TRptPrintOut::TCellFont &TRptPrintOut::cellFont(const TRptFont &base, TRptStyles styles)
{
    auto it = m_cellFonts.find({&base, styles});
    if (it == m_cellFonts.end()) {
        TCellFont f;
        f.font = printerFont(base, styles);
        f.color = PaintColor(base.color);
        f.descent = RoundHalfEven(TextDescentOn(f.font, &m_printer) / m_ppuY);
        it = m_cellFonts.emplace(std::pair{&base, styles}, std::move(f)).first;
    }
    return it->second;
}

void TRptPrintOut::drawText(const QFont &font, const QColor &color, double x1, double y1, double x2, double y2,
                            int flags, const QString &text)
{
    if (!m_painter.isActive() || text.isEmpty())
        return;
    // Setting a font resolves it anew: only when it changed.
    if (!m_painterSet || !(font == m_painterFont)) {
        m_painter.setFont(font);
        m_painterFont = font;
    }
    if (!m_painterSet || color != m_painterColor) {
        m_painter.setPen(color);
        m_painterColor = color;
    }
    m_painterSet = true;
    // In a column narrower than the gap kept free at its right, x2 falls left of x1; the maximum
    // then gives an empty rectangle instead of an inverted one.
    m_painter.drawText(deviceRect(x1, y1, std::max(x1, x2), std::max(y1, y2)), flags | Qt::TextSingleLine, text);
}

void TRptPrintOut::drawRule(int y)
{
    if (!m_painter.isActive())
        return;
    QPen pen(Qt::black);
    pen.setWidthF(m_lineStep * m_ppuY);
    pen.setStyle(Qt::SolidLine);
    m_painter.setPen(pen);
    m_painterSet = false; // the text pen is set again
    const QRectF line = deviceRect(m_left, y, m_left + m_contentWidth, y);
    m_painter.drawLine(line.topLeft(), line.topRight());
}

int TRptPrintOut::textWidth(const QFont &font, const QString &text) const
{
    const QFontMetricsF fm(font, &m_printer);
    return RoundHalfEven(fm.horizontalAdvance(text) / m_ppuX);
}

// ---- Copies and jobs ------------------------------------------------------------------

void TRptPrintOut::Print()
{
    m_box = std::make_unique<TPrintBox>(MainForm(), ReportTitle, SelectedPrinterName());
    m_box->show();
    m_box->repaint();
    // Full-page mode puts the origin at the paper corner, which deviceRect relies on.
    m_printer.setFullPage(true);
    // The loop below prints the copies itself; a copy count left in the printer would multiply
    // them.
    m_printer.setCopyCount(1);
    // beginJob sets a file name for each copy, so the original is kept here and put back on both
    // ways out.
    m_pdfFile = m_printer.outputFileName();
    m_jobsFinished = 0;
    try {
        for (m_copy = 1; m_copy <= Grid->Copies; ++m_copy) {
            if (Grid->Copies > 1)
                m_box->SetProgress(m_copy, Grid->Copies);
            m_box->SetPrinting(true);
            CalcPage();
            Paginate();
            if (m_box->Cancelled) {
                endJob(true);
                break;
            }
            endJob(false);
        }
    } catch (...) {
        // Ends the open job before the exception travels on, so the shared printer is not left
        // with an active painter or the name of a single copy.
        endJob(true);
        if (PrinterIsPdf())
            m_printer.setOutputFileName(m_pdfFile);
        m_box.reset();
        throw;
    }
    if (PrinterIsPdf())
        m_printer.setOutputFileName(m_pdfFile);
    m_box.reset();
}

void TRptPrintOut::beginJob(int copy)
{
    m_painterSet = false; // a new job starts with the painter's defaults
    if (PrinterIsPdf()) {
        m_jobFile = copyFileName(m_pdfFile, copy);
        m_printer.setOutputFileName(m_jobFile);
        if (!m_painter.begin(&m_printer))
            throw EUserError(FileWriteErrorText(m_jobFile));
        return;
    }
    if (!m_painter.begin(&m_printer))
        throw EUserError(Translate(QStringLiteral("Der Ausdruck konnte nicht gestartet werden:")) + u' '
                         + SelectedPrinterName());
}

void TRptPrintOut::endJob(bool cancelled)
{
    // No painter is active when the copy never reached a first page or its job could not be
    // started; there is nothing to finish or remove then.
    if (!m_painter.isActive())
        return;
    if (!cancelled) {
        m_painter.end();
        ++m_jobsFinished;
        return;
    }
    // The abort comes before the painter ends, since ending it first would complete the job
    // normally.
    m_printer.abort();
    m_painter.end();
    if (PrinterIsPdf())
        QFile::remove(m_jobFile); // a cancelled copy leaves no file
}

// ---- Page geometry ----------------------------------------------------------------------

void TRptPrintOut::CalcPrintHeights(TRptLabelListe &line)
{
    // Finds the tallest font and the deepest descent among the visible columns, so that cells in
    // different fonts can share one baseline. Columns without a font of their own use m_lineHeight
    // and m_descent, which CalcPage must have set before. A line with no visible column gets
    // height 0.
    int height = 0;
    int descent = 0;
    for (const auto &c : line.Columns()) {
        if (!c.label.Visible)
            continue;
        int h = m_lineHeight;
        int d = m_descent;
        if (c.label.Font) {
            const TTextMetricRec m = GetTextMetricsRec(printerFont(*c.label.Font), &m_printer);
            h = RoundHalfEven((m.height + m.externalLeading) / m_ppuY);
            d = RoundHalfEven(m.descent / m_ppuY);
        }
        height = std::max(height, h);
        descent = std::max(descent, d);
    }
    line.PrintHeight = height;
    line.PrintDescent = descent;
}

void TRptPrintOut::CalcPage()
{
    const int res = m_printer.resolution();
    QPageLayout layout = m_printer.pageLayout();
    layout.setUnits(QPageLayout::Millimeter);
    const QRect paper = layout.fullRectPixels(res);
    // The minimum margins are in millimetres here and are turned into pixels to match the paper
    // rectangle.
    const QMarginsF min = layout.minimumMargins() * (res / 25.4);
    const double printableWidth = paper.width() - min.left() - min.right();
    const double printableHeight = paper.height() - min.top() - min.bottom();
    m_offsetX = min.left();
    m_offsetY = min.top();
    // Pixels per tenth of a millimetre, as an inch has 254 of them: 600 dpi gives about 2.36.
    m_ppuX = m_ppuY = res / 254.0;

    // Grid margins count from the paper edge, these from the printable area. A left margin of 100
    // with an unprintable strip of 42 leaves 58; a margin of 30 leaves 0, because the printer
    // cannot go further out.
    m_left = std::max(0, Grid->LR - RoundHalfEven(m_offsetX / m_ppuX));
    m_top = std::max(0, Grid->OR - RoundHalfEven(m_offsetY / m_ppuY));
    m_right = std::max(0, Grid->RR - RoundHalfEven((paper.width() - printableWidth - m_offsetX) / m_ppuX));
    m_bottom = std::max(0, Grid->UR - RoundHalfEven((paper.height() - printableHeight - m_offsetY) / m_ppuY));
    m_usableWidth = RoundHalfEven(printableWidth / m_ppuX) - m_left - m_right;
    m_usableHeight = RoundHalfEven(printableHeight / m_ppuY) - m_top - m_bottom;

    m_cellFonts.clear(); // measured again for this copy's printer
    const TTextMetricRec m = GetTextMetricsRec(printerFont(Grid->DefaultFont), &m_printer);
    m_avgWidth = std::max(1, RoundHalfEven(m.avgWidth / m_ppuX));
    const int height = RoundHalfEven(m.height / m_ppuY);
    // The step, a sixteenth of the text height and at least 1, sets both the thickness of the
    // rules and the spacing around them: a height of 42 gives 3.
    m_lineStep = std::max(1, RoundHalfEven(height / 16.0));
    m_descent = RoundHalfEven(m.descent / m_ppuY);
    m_lineHeight = height + RoundHalfEven(m.externalLeading / m_ppuY);

    CalcPrintHeights(Grid->Header);
    for (int n = 1; n <= kLayoutLines; ++n)
        CalcPrintHeights(Grid->Line(n));

    m_contentWidth = Grid->Header.ContentRight();
    for (int n = 1; n <= kLayoutLines; ++n)
        m_contentWidth = std::max(m_contentWidth, Grid->Line(n).ContentRight());
    // The page head needs room for its texts even above a narrow table, so it gets at least 60
    // average characters.
    if (PageHead)
        m_contentWidth = std::max(m_contentWidth, 60 * m_avgWidth);

    m_bannerFont = Grid->DefaultFont;
    m_bannerFont.font.setBold(false);
    m_bannerFont.font.setItalic(false);
    m_bannerFont.font.setUnderline(false);
    m_bannerFont.font.setStrikeOut(false);
    // Two thirds of the default size: 10 points become 7.
    m_bannerFont.font.setPointSize(std::max(1, RoundHalfEven(Grid->DefaultFont.font.pointSize() * 2 / 3.0)));
    m_bannerWidth = textWidth(m_bannerFont.font, u' ' + Translate(ProgramBanner()) + u' ');
}

// ---- Pagination -------------------------------------------------------------------------

void TRptPrintOut::SkipFillerRows()
{
    while (m_row < Grid->Rows.Count() && isFiller(Grid->Rows.Kind(m_row)))
        ++m_row;
}

// The heights must match what PrintRow adds to m_position for the same kind; otherwise Paginate
// would break pages at the wrong row.
int TRptPrintOut::RowHeight(int row) const
{
    const int kind = Grid->Rows.Kind(row);
    switch (kind) {
    case rkTitle: return Grid->Header.PrintHeight;
    case rkBlank: return RoundHalfEven(m_lineHeight / 2.0);
    case rkPageBreak:
    case rkKeepTogether: return 0;
    default:
        if (kind > rkLine && kind <= rkLine + kLayoutLines)
            return Grid->Line(kind - rkLine).PrintHeight;
        return m_lineHeight;
    }
}

// Adds up the current row and the n rows after it, so BlockHeight(5) covers six rows; near the end
// of the grid it takes what is left.
int TRptPrintOut::BlockHeight(int n) const
{
    int sum = 0;
    for (int i = m_row; i <= m_row + n && i < Grid->Rows.Count(); ++i)
        sum += RowHeight(i);
    return sum;
}

void TRptPrintOut::Paginate()
{
    m_bottomLimit = m_top + m_usableHeight;
    // Starting below the bottom limit means there is no open page yet, and m_page 0 tells NewPage
    // to begin the job instead of feeding a page.
    m_position = m_bottomLimit + 1;
    m_row = 0;
    m_page = 0;
    bool first = true;
    m_sectionTitle.clear();
    m_pageLines.clear();
    SkipFillerRows();
    const int count = Grid->Rows.Count();
    while (m_row < count) {
        const int kind = Grid->Rows.Kind(m_row);
        bool newPage = false;
        if (kind == rkTitle) {
            // A title moves to the next page unless the five rows after it fit as well, so it is
            // not stranded at the bottom. With SP set each later title starts a page; the first is
            // exempt.
            newPage = !Fits(BlockHeight(5)) || (Grid->SP && !first);
        } else if (kind == rkPageBreak) {
            newPage = true;
        } else if (kind == rkKeepTogether) {
            bool ok = false;
            // The row's text holds the number of following rows to keep with each other. The
            // marker itself has height 0, so "3" asks for room for the next three rows; unreadable
            // text counts as 1.
            int n = Grid->Rows.Text(m_row).trimmed().toInt(&ok);
            if (!ok)
                n = 1;
            newPage = !Fits(BlockHeight(n));
        } else {
            // An ordinary row must fit with its successor: with 70 left and two rows of 40, both
            // go to the next page.
            newPage = !Fits(BlockHeight(1));
        }
        if (newPage) {
            NewPage();
            if (m_box && m_box->Cancelled)
                return; // the copy is discarded: no need to lay out the rest
            PrintColumnTitles();
            SkipFillerRows();
            if (m_row >= count)
                break;
            // The kind is read again because fillers may have been skipped since the top of the
            // loop. A page that opens with a title needs neither the continued title nor the
            // repeated rows.
            const int now = Grid->Rows.Kind(m_row);
            if (now != rkTitle && !m_sectionTitle.isEmpty())
                PrintContinuedTitle();
            if (Grid->RepeatLineRows && now != rkTitle && !m_pageLines.isEmpty())
                PrintRepeatRows();
        }
        PrintRow();
        // PrintRow leaves m_row where it is, so this still looks at the row just printed.
        if (first && !isFiller(Grid->Rows.Kind(m_row)))
            first = false;
        ++m_row;
    }
}

void TRptPrintOut::NewPage()
{
    // Trailing fillers are dropped before a page is opened, so a page break at the end of the grid
    // yields no empty sheet.
    SkipFillerRows();
    if (m_row >= Grid->Rows.Count())
        return;
    // The job begins only with the first page, so a grid without printable rows starts none.
    if (m_page == 0)
        beginJob(m_copy);
    else
        m_printer.newPage();
    m_position = m_top;
    ++m_page;
    if (OnPage)
        OnPage(m_copy, m_page);
    QCoreApplication::processEvents(); // serves the cancel button
    if (!PageHead)
        return;

    const QFont font = printerFont(Grid->DefaultFont);
    const QColor color = PaintColor(Grid->DefaultFont.color);
    // The head's texts stand one average character inside the ends of the rules.
    const int textLeft = m_left + m_avgWidth;
    const int textRight = m_left + m_contentWidth - m_avgWidth;
    const int top = Qt::AlignTop | Qt::TextDontClip;

    m_position += m_lineStep + 1;
    drawRule(m_position);
    m_position += 2 * m_lineStep;
    drawText(font, color, textLeft, m_position, textRight, m_position + m_lineHeight, Qt::AlignLeft | top, EventName);
    drawText(font, color, textLeft, m_position, textRight, m_position + m_lineHeight, Qt::AlignRight | top,
             m_dateText);
    m_position += m_lineHeight;
    drawText(font, color, textLeft, m_position, textRight, m_position + m_lineHeight, Qt::AlignLeft | top,
             ReportTitle);
    drawText(font, color, textLeft, m_position, textRight, m_position + m_lineHeight, Qt::AlignRight | top,
             Translate(QStringLiteral("Seite")) + u' ' + QString::number(m_page));
    // The banner is centred unless the report title reaches into it. With a content width of 1900
    // and a banner of 500 the centre gives 700; a title of 800 and an average character of 20 push
    // it to 840.
    const int x = std::max((m_contentWidth - m_bannerWidth) / 2, textWidth(font, ReportTitle) + 2 * m_avgWidth);
    drawText(m_bannerFont.font, PaintColor(m_bannerFont.color), m_left + x, m_position, m_left + x + m_bannerWidth,
             m_position + m_lineHeight, Qt::AlignHCenter | Qt::AlignBottom,
             u' ' + Translate(ProgramBanner()) + u' ');
    m_position += m_lineHeight + m_lineStep;
    drawRule(m_position);
    m_position += m_lineHeight;
}

// Prints the captions of the used layout lines below the page head, one text line for each, then
// leaves a blank line. Captions take the grid's default font even where a column has its own,
// which is why the step is m_lineHeight and not PrintHeight.
void TRptPrintOut::PrintColumnTitles()
{
    if (!PageHead)
        return;
    SkipFillerRows();
    if (m_row >= Grid->Rows.Count())
        return;
    const QFont font = printerFont(Grid->DefaultFont);
    const QColor color = PaintColor(Grid->DefaultFont.color);
    for (int n = 1; n <= kLayoutLines; ++n) {
        const TRptLabelListe &line = Grid->Line(n);
        if (!line.Used)
            continue;
        for (int c = 0; c < line.Count(); ++c) {
            const TRptLabel &l = line.Label(c);
            if (!l.Visible)
                continue;
            drawText(font, color, m_left + l.Pos, m_position, m_left + l.Pos + l.Width - m_avgWidth,
                     m_position + m_lineHeight, alignFlag(l.Align) | Qt::AlignVCenter, line.Caption(c));
        }
        m_position += m_lineHeight;
    }
    m_position += m_lineHeight;
}

// ---- Rows -------------------------------------------------------------------------------

void TRptPrintOut::PrintLabelText(const TRptLabel &column, TRptStyles styles, int descent, int height,
                                  const QString &text)
{
    if (!column.Visible)
        return;
    if (text.isEmpty())
        return;
    const TCellFont &f = cellFont(column.Font ? *column.Font : Grid->DefaultFont, styles);
    // Bottom alignment puts a font's own descent below its baseline, so the line's descent is
    // replaced by the font's. In a line of height 56 and descent 12, a font with descent 8 gets
    // its bottom at 52 and one with 12 at 56; both baselines lie at 44. The average character
    // taken off the width keeps neighbouring columns apart.
    drawText(f.font, f.color, m_left + column.Pos, m_position, m_left + column.Pos + column.Width - m_avgWidth,
             m_position + height - descent + f.descent, alignFlag(column.Align) | Qt::AlignBottom, text);
}

void TRptPrintOut::PrintRow()
{
    const int kind = Grid->Rows.Kind(m_row);
    const QString &text = Grid->Rows.Text(m_row);
    if (kind == rkBlank) {
        m_position += RoundHalfEven(m_lineHeight / 2.0);
        return;
    }
    if (kind == rkPageBreak || kind == rkKeepTogether)
        return;
    if (kind == rkTitle) {
        // Remembered for PrintContinuedTitle, should the section run on to another page; the rows
        // to repeat are collected ahead for the same reason.
        m_sectionTitle = text;
        if (Grid->RepeatLineRows)
            CollectRepeatRows();
    }
    const TRptLabelListe &layout = Grid->LayoutOfKind(kind);
    // The loops index a cell for each layout column, so RowCells has to supply at least that many,
    // even for a short text.
    const QStringList cells = RowCells(text, layout.Count());
    if (kind == rkData) {
        for (int c = 0; c < layout.Count(); ++c) {
            const TRptLabel &l = layout.Label(c);
            if (!l.Visible)
                continue;
            QString cell = cells[c];
            const TCellFont &f = cellFont(Grid->DefaultFont, StripStyleCodes(cell));
            // Data cells get a rectangle without width or height and are not clipped, so a long
            // text runs on past its column.
            drawText(f.font, f.color, m_left + l.Pos, m_position, m_left + l.Pos, m_position,
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, cell);
        }
        m_position += m_lineHeight;
        return;
    }
    for (int c = 0; c < layout.Count(); ++c) {
        QString cell = cells[c];
        const TRptStyles styles = StripStyleCodes(cell);
        PrintLabelText(layout.Label(c), styles, layout.PrintDescent, layout.PrintHeight, cell);
    }
    m_position += layout.PrintHeight;
}

// Repeats the current section's title at the top of a follow-on page, in italics instead of its
// own style codes, and adds the continuation mark three average characters after the last visible
// column. With no visible column the mark starts from the left margin.
void TRptPrintOut::PrintContinuedTitle()
{
    const TRptLabelListe &header = Grid->Header;
    const QStringList cells = RowCells(m_sectionTitle, header.Count());
    int right = m_left;
    int bottom = m_position;
    for (int c = 0; c < header.Count(); ++c) {
        const TRptLabel &l = header.Label(c);
        if (!l.Visible)
            continue;
        QString cell = cells[c];
        StripStyleCodes(cell);
        const TCellFont &f = cellFont(l.Font ? *l.Font : Grid->DefaultFont, fsItalic);
        right = m_left + l.Pos + l.Width - m_avgWidth;
        bottom = m_position + header.PrintHeight - header.PrintDescent + f.descent;
        drawText(f.font, f.color, m_left + l.Pos, m_position, right, bottom, alignFlag(l.Align) | Qt::AlignBottom,
                 cell);
    }
    QFont font = printerFont(Grid->DefaultFont);
    font.setItalic(true);
    const int x = right + 3 * m_avgWidth;
    drawText(font, PaintColor(Grid->DefaultFont.color), x, m_position, x, std::max(bottom, m_position + m_lineHeight),
             Qt::AlignLeft | Qt::AlignBottom | Qt::TextDontClip, Translate(QStringLiteral("(Forts.)")));
    m_position += header.PrintHeight + RoundHalfEven(m_lineHeight / 2.0);
}

// Gathers the section's rows of the repeated layout line, starting after the title at m_row. Rows
// of other layout lines in between are passed over; once something has been found, a row of a
// lower kind ends the search.
void TRptPrintOut::CollectRepeatRows()
{
    m_pageLines.clear();
    const int repeatKind = rkLine + Grid->RepeatLine;
    for (int i = m_row + 1; i < Grid->Rows.Count(); ++i) {
        const int kind = Grid->Rows.Kind(i);
        if (kind == repeatKind)
            m_pageLines.append(Grid->Rows.Text(i));
        else if (kind < rkLine + 1 && !m_pageLines.isEmpty())
            break;
    }
}

void TRptPrintOut::PrintRepeatRows()
{
    // Line() is asked only for numbers from 1 to kLayoutLines; with any other setting nothing is
    // repeated.
    if (Grid->RepeatLine < 1 || Grid->RepeatLine > kLayoutLines)
        return;
    const TRptLabelListe &line = Grid->Line(Grid->RepeatLine);
    for (const QString &text : std::as_const(m_pageLines)) {
        const QStringList cells = RowCells(text, line.Count());
        for (int c = 0; c < line.Count(); ++c) {
            QString cell = cells[c];
            StripStyleCodes(cell);
            // The style codes are removed and style 0 is passed, so repeated rows appear without
            // the styles of their first printing.
            PrintLabelText(line.Label(c), 0, line.PrintDescent, line.PrintHeight, cell);
        }
        m_position += line.PrintHeight;
    }
    m_position += m_lineHeight;
}

} // namespace rdesk
