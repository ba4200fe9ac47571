#include "report/RptFileOut.h"

#include "data/Allgemein.h"
#include "data/PmMLComp.h"
#include "platform/Codec.h"
#include "platform/Paths.h"
#include "report/FilePrintBox.h"
#include "report/HTMLWrtr.h"
#include "platform/ProgramInfo.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace rdesk {

namespace {

const QString kBoldStart = QStringLiteral("<b>");
const QString kBoldEnd = QStringLiteral("</b>");

// Hourglass and progress box for the time a file is written.
class WritingFeedback
{
public:
    WritingFeedback(const QString &title, const QString &file)
        : m_box(MainForm(), title, file)
    {
        SetHourglass();
        m_box.show();
    }
    ~WritingFeedback()
    {
        m_box.close();
        RestoreCursor();
    }

private:
    TFilePrintBox m_box;
};

} // namespace

// ---- Text file -----------------------------------------------------------------------

TRptTXTFileout::TRptTXTFileout(const QString &reportTitle, const QString &fileName,
                               const QString &eventName, TReportGrid *grid)
    : Grid(grid), ReportTitle(reportTitle), EventName(eventName), DateText(NowText()), m_fileName(fileName)
{
    // The column titles of the lines are written whole (WriteColumnTitles).
    for (int n = 1; n <= kLayoutLines; ++n)
        LineWidth = std::max(LineWidth, Grid->Line(n).TextWidth(*Grid, Grid->Line(n).Used));
    LineWidth = std::max(LineWidth, Grid->Header.TextWidth(*Grid));
    Grid->WrittenFiles.clear();
}

TRptTXTFileout::~TRptTXTFileout() = default;

void TRptTXTFileout::WriteFile()
{
    WritingFeedback feedback(ReportTitle, m_fileName);
    m_lines.clear();
    WriteBody();
    QString text;
    for (const QString &line : m_lines)
        text += line + QStringLiteral("\r\n");
    QList<qsizetype> unmappable;
    const QByteArray bytes = encodeWin1252(text, &unmappable);
    QSaveFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EUserError(FileWriteErrorText(m_fileName));
    Grid->WrittenFiles.append(m_fileName);
    ReportUnmappableCharacters(m_fileName, unmappable.size());
}

void TRptTXTFileout::WriteBody()
{
    m_row = 0;
    if (Grid->Rows.Count() == 0)
        return;
    WriteHeader();
    WriteColumnTitles();
    for (m_row = 0; m_row < Grid->Rows.Count(); ++m_row) {
        const int kind = Grid->Rows.Kind(m_row);
        if (kind != rkPageBreak && kind != rkKeepTogether)
            WriteLine();
    }
}

void TRptTXTFileout::WriteHeader()
{
    if (Grid->Rows.Count() == 0)
        return;
    const int w = LineWidth;
    put(RepeatChar(u'-', w));
    const int blanks = w - int(EventName.size() + DateText.size());
    put(EventName + RepeatChar(u' ', blanks) + DateText);
    put(ReportTitle);
    const QString banner = Translate(ProgramBanner());
    const int m = (w - int(banner.size())) / 2;
    QString line = RepeatChar(u'-', m) + banner + RepeatChar(u'-', m);
    if (line.size() < w)
        line += u'-';
    put(line);
    put(QString());
}

void TRptTXTFileout::WriteColumnTitles()
{
    if (Grid->Rows.Count() == 0)
        return;
    for (int n = 1; n <= kLayoutLines; ++n) {
        const TRptLabelListe &line = Grid->Line(n);
        if (!line.Used)
            continue;
        QString text;
        for (int c = 0; c < line.Count(); ++c) {
            const TRptLabel &l = line.Label(c);
            if (l.Visible)
                text += Encode(PadString(line.Caption(c), l.CharWidth, l.Align)) + u' ';
        }
        put(text);
    }
    put(QString());
}

QStringList TRptTXTFileout::currentCells(int kind) const
{
    return RowCells(Grid->Rows.Text(m_row), Grid->LayoutOfKind(kind).Count());
}

void TRptTXTFileout::WriteLine()
{
    const int kind = Grid->Rows.Kind(m_row);
    QStringList cells = currentCells(kind);
    for (QString &cell : cells)
        cell = TrimBlanks(cell);
    const TRptLabelListe &layout = Grid->LayoutOfKind(kind);
    QString text;
    if (kind == rkBlank) {
        // an empty line
    } else if (kind == rkData) {
        for (int c = 0; c < layout.Count(); ++c)
            if (layout.Label(c).Visible)
                text += cells[c] + u' ';
    } else {
        const bool title = kind == rkTitle;
        for (int c = 0; c < layout.Count(); ++c) {
            const TRptLabel &l = layout.Label(c);
            if (!l.Visible)
                continue;
            QString cell = cells[c];
            QString front, back;
            if (title && c == 0 && cell.startsWith(kBoldStart)) {
                cell.remove(0, kBoldStart.size());
                front = kBoldStart;
            }
            if (title && c == layout.Count() - 1 && cell.contains(kBoldEnd)) {
                cell.remove(cell.indexOf(kBoldEnd), kBoldEnd.size());
                back = kBoldEnd;
            }
            text += front + PadString(cell, l.CharWidth, l.Align) + back + u' ';
        }
    }
    put(text);
}

// ---- HTML --------------------------------------------------------------------------------

TRptHTMLFileout::TRptHTMLFileout(const QString &reportTitle, THTMLWriter *writer, const QString &eventName,
                                 TReportGrid *grid)
    : TRptTXTFileout(reportTitle, QString(), eventName, grid), HTMLWriter(writer)
{
}

TRptHTMLFileout::~TRptHTMLFileout() = default;

QString TRptHTMLFileout::Encode(const QString &text) const
{
    return HtmlEscape(text);
}

void TRptHTMLFileout::WriteFile()
{
    WritingFeedback feedback(ReportTitle, Grid->HTM);
    WriteBody();
}

void TRptHTMLFileout::WriteBody()
{
    m_row = 0;
    if (Grid->Rows.Count() == 0)
        return;
    if (Grid->HTMSepP)
        DeletePageFiles();

    // The column titles, then every row; a row that starts a page file opens
    // a section.
    m_lines.clear();
    WriteColumnTitles();
    const QStringList columnTitles = m_lines;
    struct Section
    {
        QString title;
        qsizetype first;
    };
    QList<Section> sections;
    for (m_row = 0; m_row < Grid->Rows.Count(); ++m_row) {
        const int kind = Grid->Rows.Kind(m_row);
        if (kind == rkPageBreak || kind == rkKeepTogether)
            continue;
        WriteLine();
        if (Grid->HTMSepP && m_startsPage)
            sections.append({m_pageTitle, m_lines.size() - 1});
    }

    // One document, also when pages were asked for but the report has no
    // section: the index page would otherwise replace the whole report.
    if (sections.isEmpty()) {
        HTMLWriter->Filename = Grid->HTM;
        StartPage();
        FinishPage(m_lines, false);
        Grid->WrittenFiles.append(Grid->HTM);
        return;
    }

    // One page file per section; rows before the first section title go into
    // the first page.
    QStringList written;
    for (int i = 0; i < sections.size(); ++i) {
        const qsizetype first = i == 0 ? columnTitles.size() : sections[i].first;
        const qsizetype end = i + 1 < sections.size() ? sections[i + 1].first : m_lines.size();
        const QStringList page = columnTitles + m_lines.mid(first, end - first);
        HTMLWriter->Filename = NewPageFile(sections[i].title);
        StartPage();
        FinishPage(page, true);
    }
    WriteIndexPage();
}

void TRptHTMLFileout::WriteLine()
{
    const int kind = Grid->Rows.Kind(m_row);
    m_startsPage = kind == Grid->HTMPageKind;
    m_pageTitle.clear();
    if (kind == rkBlank) {
        put(QString());
        return;
    }
    QStringList cells = currentCells(kind);
    const TRptLabelListe &layout = Grid->LayoutOfKind(kind);
    const bool padded = kind != rkData;

    // A title row's bold marks (a first cell beginning with "<b>" and a last
    // cell holding "</b>") stay markup; every other text is escaped.
    bool boldMarks = false;
    if (kind == rkTitle && layout.Count() > 0) {
        QString first = cells.first();
        QString last = cells.last();
        StripStyleCodes(first);
        StripStyleCodes(last);
        boldMarks = first.startsWith(kBoldStart) && last.contains(kBoldEnd);
    }

    QString text;
    for (int c = 0; c < layout.Count(); ++c) {
        const TRptLabel &l = layout.Label(c);
        if (!l.Visible)
            continue;
        QString cell = cells[c];
        const TRptStyles styles = StripStyleCodes(cell);
        QString front, back;
        if (boldMarks && c == 0) {
            cell.remove(0, kBoldStart.size());
            front = kBoldStart;
        }
        if (boldMarks && c == layout.Count() - 1 && cell.contains(kBoldEnd)) {
            cell.remove(cell.indexOf(kBoldEnd), kBoldEnd.size());
            back = kBoldEnd;
        }
        if (padded)
            cell = PadString(cell, l.CharWidth, l.Align);
        if (m_startsPage)
            m_pageTitle += cell + u' ';
        text += front + StyleCell(HtmlEscape(cell), l, styles) + back + u' ';
    }
    put(text);
}

QString TRptHTMLFileout::StyleCell(const QString &text, const TRptLabel &column, TRptStyles styles) const
{
    if (!column.Font && styles == 0)
        return text;
    const bool blue = styles & fsBold;
    styles &= ~TRptStyles(fsBold);
    bool ownBold = false;
    if (column.Font) {
        const QFont &f = column.Font->font;
        ownBold = f.bold();
        if (f.italic())
            styles |= fsItalic;
        if (f.underline())
            styles |= fsUnderline;
        if (f.strikeOut())
            styles |= fsStrikeOut;
    }
    QString s = text;
    if (ownBold)
        s = HTMLWriter->StyledText(tsBold, s);
    if (styles & fsItalic)
        s = HTMLWriter->StyledText(tsItalic, s);
    if (styles & (fsUnderline | fsStrikeOut))
        s = HTMLWriter->StyledText(tsUnderline, s);
    if (blue && !ownBold)
        s = HTMLWriter->FontText(s, 2, hsNone, QString(), clBlue);
    else if (column.Font)
        s = HTMLWriter->FontText(s, 2, hsNone, QString(), column.Font->color);
    return s;
}

void TRptHTMLFileout::StartPage()
{
    HTMLWriter->Open();
    HTMLWriter->Title(HtmlEscape(EventName + QStringLiteral(" - ") + ReportTitle));
    HTMLWriter->Body(QString(), 0xFFFFFF, clWindowText);
    HTMLWriter->FontStart(3, hsNone, QStringLiteral("ARIAL"), clWindowText);
    WritePageHead();
    HTMLWriter->FontEnd();
}

void TRptHTMLFileout::WritePageHead()
{
    if (Grid->Rows.Count() == 0)
        return;
    THTMLWriter &w = *HTMLWriter;
    const auto strong = [&w](const QString &text) {
        return w.StyledText(tsNoBreak, w.StyledText(tsBold, HtmlEscape(text)));
    };
    w.TableStart(0, Percent(100), 0, 0, HTMLNoColor, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF);
    w.RowStart();
    w.Cell(strong(EventName));
    w.Cell(strong(DateText), 1, 1, 0, haRight);
    w.RowEnd();
    w.RowStart();
    w.Cell(strong(ReportTitle));
    const QString link = w.AnchorText(ProgramWebSite(), QStringLiteral("info"),
                                      HtmlEscape(Translate(ProgramBanner())));
    w.Cell(w.StyledText(tsNoBreak, w.StyledText(tsSmall, HtmlEscape(Translate(QStringLiteral("erzeugt von")))
                                                              + u' ' + link)),
           1, 1, 0, haRight);
    w.RowEnd();
    w.TableEnd();
    w.HorizontalRule();
}

void TRptHTMLFileout::FinishPage(const QStringList &lines, bool backLink)
{
    THTMLWriter &w = *HTMLWriter;
    w.TextStyleStart(tsPreformat);
    w.FontStart(2, hsNone, QStringLiteral("Courier New"), Grid->DefaultFont.color);
    w.IncludeLines(lines);
    w.FontEnd();
    w.TextStyleEnd(tsPreformat);
    if (backLink)
        w.WriteText(w.AnchorText(QFileInfo(Grid->HTM).fileName(), QString(),
                                 HtmlEscape(Translate(QStringLiteral("Zurueck zur Hauptseite"))))
                    + w.LineBreakStr());
    w.Close();
}

QString TRptHTMLFileout::NewPageFile(const QString &pageTitle)
{
    PageTitles.append(pageTitle);
    const QString number = QStringLiteral("%1").arg(PageTitles.size(), 4, 10, QLatin1Char('0'));
    const QFileInfo info(Grid->HTM);
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    const QString name = info.completeBaseName() + u'_' + number + suffix;
    PageFiles.append(name);
    const QString folder = info.path() == QLatin1String(".") && !Grid->HTM.startsWith(u'.')
                               ? QString()
                               : paths::withSlash(info.path());
    return folder + name;
}

void TRptHTMLFileout::DeletePageFiles()
{
    // Only the numbered page files of an earlier run: name_0001.ext and on.
    const QFileInfo info(Grid->HTM);
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    const QRegularExpression pattern(
        QStringLiteral("^") + QRegularExpression::escape(info.completeBaseName()) + QStringLiteral("_\\d{4,}")
            + QRegularExpression::escape(suffix) + QStringLiteral("$"),
        QRegularExpression::CaseInsensitiveOption);
    QDir dir(info.path());
    for (const QString &name : dir.entryList(QDir::Files))
        if (pattern.match(name).hasMatch())
            dir.remove(name);
}

void TRptHTMLFileout::WriteIndexPage()
{
    THTMLWriter &w = *HTMLWriter;
    w.Filename = Grid->HTM;
    m_row = 0;
    StartPage();
    w.TableStart(50, Percent(100), 0, 0, HTMLNoColor, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF);
    Grid->WrittenFiles.append(Grid->HTM);
    // The index links the pages by name; the list of written files names them
    // with the index's folder, so that whoever uploads or mails them finds
    // them wherever the program runs.
    const QDir folder = QFileInfo(Grid->HTM).dir();
    for (int i = 0; i < PageFiles.size(); ++i) {
        w.RowStart();
        w.Cell(w.StyledText(tsNoBreak, w.AnchorText(PageFiles[i], QString(), HtmlEscape(PageTitles[i]))));
        w.RowEnd();
        Grid->WrittenFiles.append(folder.filePath(PageFiles[i]));
    }
    w.TableEnd();
    w.Close();
}

} // namespace rdesk
