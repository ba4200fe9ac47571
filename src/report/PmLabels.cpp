/*
 * Reads and writes label layouts as ini files, works out in printer pixels how a sheet divides
 * into labels, and prints texts onto them. A TLabelLayout keeps margins and fields in millimetres;
 * loading it selects its printer and fills Sheet from that printer's page. A TLabelPrintOut copies
 * the fields, queues the job through NextLabel and SetField in printing order, and draws it in
 * Print. There each new-label mark moves one place on and draws the fixed texts and lines, while
 * the other entries draw one value each. The selected printer is shared, so loading another layout
 * changes it.
 */
#include "report/PmLabels.h"

#include "data/Allgemein.h"
#include "data/PmMLComp.h"
#include "platform/IniFile.h"
#include "report/Printdlg.h"
#include "report/RptGrids.h"
#include "report/RptMetrics.h"
#include "report/RptPrinter.h"
#include "report/RptQuoted.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <cmath>

namespace rdesk {

namespace {

const QString kGeneral = QStringLiteral("General");
const QString kPrinter = QStringLiteral("Printer");
const QString kFieldList = QStringLiteral("FieldList");
const QString kNewLabel = QStringLiteral("NL");
// Stands in the queue where a value has its field index. Print tests this number to recognise a
// new label; the text "NL" beside it is not looked at.
constexpr int kNewLabelIndex = 9999;

// Only a dot behind the last slash starts an extension: "a.b/Labels" becomes "a.b/Labels.lmf", and
// "x/Labels.ini" becomes "x/Labels.lmf".
QString withLmfExtension(const QString &file)
{
    const qsizetype slash = std::max(file.lastIndexOf(u'/'), file.lastIndexOf(u'\\'));
    const qsizetype dot = file.lastIndexOf(u'.');
    if (dot > slash && file.mid(dot).compare(QLatin1String(".lmf"), Qt::CaseInsensitive) == 0)
        return file; // keeps the spelling of an existing "X.LMF"
    const QString base = dot > slash ? file.left(dot) : file;
    return base + QStringLiteral(".lmf");
}

// Comma-separated integers; false when one is missing or no number.
bool takeInts(const QString &text, int count, QList<int> &values, QString *rest)
{
    values.clear();
    qsizetype start = 0;
    for (int i = 0; i < count; ++i) {
        if (start > text.size())
            return false;
        // Without a further comma the part runs to the end of the text, and start is then set one
        // past the size to mark that nothing is left. A trailing comma sets it to the size
        // instead, and the empty part fails as a number if another one is due.
        const qsizetype next = text.indexOf(u',', start);
        const QString part = text.mid(start, next < 0 ? -1 : next - start).trimmed();
        bool ok = false;
        const int v = part.toInt(&ok);
        if (!ok)
            return false;
        values.append(v);
        start = next < 0 ? text.size() + 1 : next + 1;
    }
    // The remainder is handed over whole, so a font description may contain commas itself.
    if (rest)
        *rest = start <= text.size() ? text.mid(start).trimmed() : QString();
    return true;
}

QString mmText(int w, int h)
{
    return QStringLiteral("%1 x %2 ").arg(w).arg(h) + Translate(QStringLiteral("mm_Millimeter"));
}

} // namespace

// ---- Printer page ------------------------------------------------------------------

TPrinterPage TPrinterPage::Of(const QPrinter &printer)
{
    TPrinterPage page;
    const int res = printer.resolution();
    QPageLayout layout = printer.pageLayout();
    // The minimum margins come in the units of the layout, and px below expects millimetres.
    layout.setUnits(QPageLayout::Millimeter);
    const QRect full = layout.fullRectPixels(res);
    const QMarginsF min = layout.minimumMargins();
    page.PxPerMmX = page.PxPerMmY = res / 25.4;
    const auto px = [&](double mm) { return RoundHalfEven(mm * page.PxPerMmX); };
    page.PhysWidth = full.width();
    page.PhysHeight = full.height();
    // The strips the printer cannot reach: a margin of 4.2 mm at 300 dpi is 4.2 * 11.81 = 49.6, so
    // 50 pixels.
    page.OffsetX = px(min.left());
    page.OffsetY = px(min.top());
    page.PrintWidth = page.PhysWidth - page.OffsetX - px(min.right());
    page.PrintHeight = page.PhysHeight - page.OffsetY - px(min.bottom());
    return page;
}

// ---- Layout -------------------------------------------------------------------------

TLabelLayout::TLabelLayout(const QString &fileName)
    : FileName(fileName), Name(Translate(QStringLiteral("Neu"))), DefaultFont(DefaultRptFont())
{
    // Both ways end in ApplyPrinter, since LoadFromFile calls it as well. Sheet is therefore
    // filled after construction, and the selected printer has changed.
    if (!fileName.isEmpty())
        LoadFromFile(fileName);
    else
        ApplyPrinter();
}

// Falls back in steps: the translated name, then "Text" for a fixed text, then the field number.
QString TLabelLayout::DisplayName(const TLabelFeld &field)
{
    const QString name = Translate(field.Name);
    if (!name.isEmpty())
        return name;
    return field.FieldId == kLabelTextId ? Translate(QStringLiteral("Text")) : QString::number(field.FieldId);
}

// Reads one entry without building a layout, so the selected printer stays as it is. A file
// without the entry is listed under its file name, a missing file gives an empty name.
QString TLabelLayout::ReadLayoutName(const QString &fileName)
{
    if (!QFileInfo::exists(fileName))
        return {};
    IniFile ini(fileName);
    return ini.readString(kGeneral, QStringLiteral("Name"), QFileInfo(fileName).fileName());
}

bool TLabelLayout::readField(const QString &line, TLabelFeld &field) const
{
    QString text = line;
    QList<int> v;
    // The two formats differ in order. V98 has name, text, number, X, Y, width, alignment and a
    // full font description; the other has text, X, Y, width, alignment, number, font size and
    // style. The name ends at the first comma, so it cannot contain one.
    if (IsV98()) {
        const qsizetype comma = text.indexOf(u',');
        if (comma < 0)
            return false;
        field.Name = text.left(comma);
        text.remove(0, comma + 1);
        field.Text = TakeQuotedField(text);
        QString fontText;
        if (!takeInts(text, 5, v, &fontText))
            return false;
        field.FieldId = v[0];
        field.X = v[1];
        field.Y = v[2];
        field.W = v[3];
        field.Align = std::uint8_t(v[4]);
        if (!fontText.isEmpty()) {
            field.Font = DefaultFont;
            TextToFont(fontText, *field.Font);
        }
        return true;
    }
    field.Text = TakeQuotedField(text);
    if (!takeInts(text, 7, v, nullptr))
        return false;
    field.X = v[0];
    field.Y = v[1];
    field.W = v[2];
    field.Align = std::uint8_t(v[3]);
    field.FieldId = v[4];
    const int size = v[5];
    const int style = v[6];
    // Size 0 and style 0 mean no font of its own, and the field follows DefaultFont when printed.
    // Otherwise it starts as a copy of DefaultFont, so size 12 and style 1 give that face in 12
    // point bold.
    if (size > 0 || style != 0) {
        field.Font = DefaultFont;
        if (size > 0)
            field.Font->font.setPointSize(size);
        if (style == 1)
            field.Font->font.setBold(true);
        else if (style == 2)
            field.Font->font.setItalic(true);
    }
    return true;
}

// False when the file is missing or a field line cannot be read. Readable fields are kept even
// then, but FileName is emptied, which tells callers that the object must not be written back.
bool TLabelLayout::LoadFromFile(const QString &fileName)
{
    const QString file = fileName.isEmpty() ? FileName : fileName;
    FileName = file;
    Fields.clear();
    bool ok = !file.isEmpty() && QFileInfo::exists(file);
    if (ok) {
        IniFile ini(file);
        Name = ini.readString(kGeneral, QStringLiteral("Name"), QFileInfo(file).fileName());
        Ver = ini.readString(kGeneral, QStringLiteral("Ver"), QStringLiteral("V97"));
        // A sheet has at least one row and one column of labels.
        Rows = std::uint8_t(std::clamp(ini.readInteger(kGeneral, QStringLiteral("Rows"), 1), 1, 255));
        // The upper bound is what the 8-bit member can hold: 300 is stored as 255, where a bare
        // cast would give 44.
        Cols = std::uint8_t(std::clamp(ini.readInteger(kGeneral, QStringLiteral("Cols"), 1), 1, 255));
        const QString font = ini.readString(kGeneral, QStringLiteral("DefaultFont"));
        if (!font.isEmpty())
            TextToFont(font, DefaultFont);
        LR = ini.readInteger(kGeneral, QStringLiteral("LR"), 0);
        OR = ini.readInteger(kGeneral, QStringLiteral("OR"), 0);
        RR = ini.readInteger(kGeneral, QStringLiteral("RR"), 0);
        UR = ini.readInteger(kGeneral, QStringLiteral("UR"), 0);
        PrinterName = ini.readString(kPrinter, QStringLiteral("Name"));
        Orientation = std::uint8_t(ini.readInteger(kPrinter, QStringLiteral("Orientation"), 0));
        // Ver and DefaultFont must have been read by now: readField picks the format by the one
        // and builds the field fonts from the other.
        for (const QString &key : ini.keys(kFieldList)) {
            const QString value = ini.readString(kFieldList, key);
            if (value.isEmpty())
                continue;
            TLabelFeld field;
            if (readField(value, field))
                Fields.append(field);
            else
                ok = false;
        }
    }
    if (!ok)
        FileName.clear();
    ApplyPrinter();
    return ok;
}

QString TLabelLayout::fieldLine(TLabelFeld &field) const
{
    if (IsV98()) {
        // Changes the field itself: in this format only a fixed text keeps its text.
        if (field.FieldId != kLabelTextId)
            field.Text.clear();
        return QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8")
            .arg(field.Name, QuoteLayoutField(field.Text))
            .arg(field.FieldId)
            .arg(field.X)
            .arg(field.Y)
            .arg(field.W)
            .arg(int(field.Align))
            .arg(field.Font ? FontToText(*field.Font) : QString());
    }
    // This format has no place for a name, so the text of the other fields carries their display
    // name.
    const QString text = field.FieldId == kLabelTextId ? field.Text : DisplayName(field);
    int size = 0;
    int style = 0;
    if (field.Font) {
        size = field.Font->font.pointSize();
        // A style is written only where the field differs from the default font, and bold wins
        // over italic. A 12 point bold italic field over a plain default gives size 12 and style
        // 1.
        if (field.Font->font.bold() && !DefaultFont.font.bold())
            style = 1;
        else if (field.Font->font.italic() && !DefaultFont.font.italic())
            style = 2;
    }
    return QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8")
        .arg(QuoteLayoutField(text))
        .arg(field.X)
        .arg(field.Y)
        .arg(field.W)
        .arg(int(field.Align))
        .arg(field.FieldId)
        .arg(size)
        .arg(style);
}

bool TLabelLayout::SaveToFile(const QString &fileName)
{
    const QString file = withLmfExtension(fileName.isEmpty() ? FileName : fileName);
    IniFile ini;
    // The existing file is loaded first so that its other sections survive the save.
    if (!ini.load(file)) {
        ShowFileWriteError(file);
        return false;
    }
    ini.eraseSection(kGeneral);
    ini.eraseSection(kPrinter);
    // Without this a layout that shrank from five fields to three would keep the old Field3 and
    // Field4.
    ini.eraseSection(kFieldList);
    ini.writeString(kGeneral, QStringLiteral("Name"), Name);
    ini.writeString(kGeneral, QStringLiteral("Ver"), Ver);
    ini.writeInteger(kGeneral, QStringLiteral("Rows"), Rows);
    ini.writeInteger(kGeneral, QStringLiteral("Cols"), Cols);
    ini.writeString(kGeneral, QStringLiteral("DefaultFont"), FontToText(DefaultFont));
    ini.writeInteger(kGeneral, QStringLiteral("LR"), LR);
    ini.writeInteger(kGeneral, QStringLiteral("OR"), OR);
    ini.writeInteger(kGeneral, QStringLiteral("RR"), RR);
    ini.writeInteger(kGeneral, QStringLiteral("UR"), UR);
    ini.writeString(kPrinter, QStringLiteral("Name"), PrinterName);
    ini.writeInteger(kPrinter, QStringLiteral("Orientation"), Orientation);
    // Top to bottom, then left to right.
    const auto key = [](const TLabelFeld &f) {
        // Padding to 12 places makes the text order match the number order for coordinates from 0
        // up: 9 comes before 10. Unpadded, "10" would come first.
        return QStringLiteral("%1%2").arg(f.Y, 12).arg(f.X, 12);
    };
    // Sorts the layout's own list, so the order in memory changes along with the FieldN numbers in
    // the file. Fields at the same position keep their order.
    std::stable_sort(Fields.begin(), Fields.end(),
                     [&](const TLabelFeld &a, const TLabelFeld &b) { return key(a) < key(b); });
    for (int i = 0; i < Fields.size(); ++i)
        ini.writeString(kFieldList, QStringLiteral("Field") + QString::number(i), fieldLine(Fields[i]));
    if (!ini.saveAs(file)) {
        ShowFileWriteError(file);
        return false;
    }
    // Set only after a successful write; a failed save leaves the former name.
    FileName = file;
    return true;
}

void TLabelLayout::ApplyPrinter()
{
    // The printer must be selected first, because the geometry is read from ReportPrinter().
    SelectPrinter(PrinterName, Orientation);
    CalcSheetGeometry();
}

void TLabelLayout::CalcSheetGeometry()
{
    CalcSheetGeometry(TPrinterPage::Of(ReportPrinter()));
}

void TLabelLayout::CalcSheetGeometry(const TPrinterPage &page)
{
    TLabelSheet &s = Sheet;
    s.PxPerMmX = page.PxPerMmX;
    s.PxPerMmY = page.PxPerMmY;
    s.OffsetX = page.OffsetX;
    s.OffsetY = page.OffsetY;
    // Margins count from the paper edge, while the sheet is measured from the printable area. At
    // 10 pixels per mm and an offset of 40, a margin of 10 mm gives 60; one of 3 mm lies within
    // the unprintable strip and gives 0.
    s.Left = std::max(0, RoundHalfEven(LR * s.PxPerMmX) - page.OffsetX);
    s.Top = std::max(0, RoundHalfEven(OR * s.PxPerMmY) - page.OffsetY);
    s.Right = std::max(0, RoundHalfEven(RR * s.PxPerMmX) - (page.PhysWidth - page.PrintWidth - page.OffsetX));
    s.Bottom = std::max(0, RoundHalfEven(UR * s.PxPerMmY) - (page.PhysHeight - page.PrintHeight - page.OffsetY));
    s.UsableWidth = page.PrintWidth - s.Left - s.Right;
    s.UsableHeight = page.PrintHeight - s.Top - s.Bottom;
    // Whole pixels only: 1900 usable pixels in 3 columns give 633 each, and one stays over at the
    // right. The lower bound of 1 prevents a division by zero, since Rows and Cols can be set
    // without the clamping done on loading.
    s.LabelWidth = s.UsableWidth / std::max(1, int(Cols));
    s.LabelHeight = s.UsableHeight / std::max(1, int(Rows));
}

QString TLabelLayout::SheetSizeText() const
{
    // A scale of 0 means that no page has been measured; the size is then shown as 0 x 0 instead
    // of dividing by it.
    if (Sheet.PxPerMmX <= 0 || Sheet.PxPerMmY <= 0)
        return mmText(0, 0);
    return mmText(RoundHalfEven(Sheet.UsableWidth / Sheet.PxPerMmX), RoundHalfEven(Sheet.UsableHeight / Sheet.PxPerMmY));
}

QString TLabelLayout::LabelSizeText() const
{
    if (Sheet.PxPerMmX <= 0 || Sheet.PxPerMmY <= 0)
        return mmText(0, 0);
    return mmText(RoundHalfEven(Sheet.LabelWidth / Sheet.PxPerMmX), RoundHalfEven(Sheet.LabelHeight / Sheet.PxPerMmY));
}

// ---- Print job ---------------------------------------------------------------------

TLabelPrintOut::TLabelPrintOut(const QString &title, TLabelLayout *layout) : Title(title), Layout(layout)
{
    // Print converts these to pixels, so it works on a copy and the layout keeps its millimetres.
    // The sheet, printer and default font are still read through the pointer, so the layout must
    // outlive Print.
    m_fields = layout->Fields;
}

TLabelPrintOut::~TLabelPrintOut() = default;

void TLabelPrintOut::NextLabel()
{
    m_values.append({kNewLabel, kNewLabelIndex});
}

// Queues a text for the label begun last. k counts the fields with this number from 1: with three
// of them, k = 2 fills the second and k = 0 all three. A k beyond the last one queues nothing.
void TLabelPrintOut::SetField(const QString &text, int fieldId, int k)
{
    int seen = 0;
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].FieldId != fieldId)
            continue;
        ++seen;
        if (k < 1 || seen == k)
            m_values.append({text, i});
        if (k >= 1 && seen == k)
            return;
    }
}

// Converts the copied fields from millimetres to pixels in place and returns how many do not fit.
// Needs the current Sheet, so Print calls it after ApplyPrinter.
int TLabelPrintOut::PrepareFields()
{
    const TLabelSheet &s = Layout->Sheet;
    int problems = 0;
    for (TLabelFeld &f : m_fields) {
        // Must be noted before W is converted. A full-width field is meant to end at the label
        // edge, so cutting it there is no problem to report.
        const bool fullWidth = f.W == kLabelFullWidth;
        f.X = RoundHalfEven(f.X * s.PxPerMmX);
        f.Y = RoundHalfEven(f.Y * s.PxPerMmY);
        f.W = RoundHalfEven(f.W * s.PxPerMmX);
        if (f.X >= s.LabelWidth || f.Y >= s.LabelHeight) {
            // A negative width marks a field that starts outside the label; the drawing methods
            // skip it.
            f.W = -1;
            ++problems;
        } else if (f.X + f.W > s.LabelWidth) {
            // On a label 633 pixels wide, a field at X 500 with width 200 is cut to 133.
            f.W = s.LabelWidth - f.X;
            if (!fullWidth)
                ++problems;
        }
    }
    return problems;
}

QFont TLabelPrintOut::printerFont(const TRptFont &font) const
{
    // Tied to the printer, so that point sizes and metrics follow its resolution and not the
    // screen's.
    QFont f(font.font, m_printer);
    return f;
}

void TLabelPrintOut::drawText(const QFont &font, const TLabelFeld &field, const QString &text)
{
    if (field.W < 0)
        return;
    m_painter->setFont(font);
    const TTextMetricRec tm = GetTextMetricsRec(font, m_printer);
    // Y is the base line: with Y 100, height 40 and descent 8 the box covers rows 60 to 107, and
    // aligning to its bottom puts the letters on 100.
    const QRect r(QPoint(m_labelX + field.X, m_labelY + field.Y - tm.height),
                  QPoint(m_labelX + field.X + field.W - 1, m_labelY + field.Y + tm.descent - 1));
    int flags = Qt::TextSingleLine | Qt::AlignBottom;
    flags |= field.Align == 1 ? Qt::AlignHCenter : field.Align == 2 ? Qt::AlignRight : Qt::AlignLeft;
    // Clip and text colour must not outlast this text, because the lines in drawLayoutFields rely
    // on the black pen set by Print. The font is set before the save and does stay.
    m_painter->save();
    m_painter->setClipRect(r);
    m_painter->setPen(PaintColor(field.Font ? field.Font->color : Layout->DefaultFont.color));
    m_painter->drawText(r, flags, text);
    m_painter->restore();
}

void TLabelPrintOut::drawLayoutFields()
{
    const QFont defaultFont = printerFont(Layout->DefaultFont);
    for (const TLabelFeld &f : m_fields) {
        if (f.W < 0)
            continue;
        if (f.FieldId == kLabelTextId) {
            drawText(f.Font ? printerFont(*f.Font) : defaultFont, f, f.Text);
        } else if (f.FieldId == kLabelLineId) {
            // Raised by half the pen width, so that a thick line ends at Y instead of reaching
            // below it.
            const int y = m_labelY + f.Y - m_lineWidth / 2;
            m_painter->drawLine(m_labelX + f.X, y, m_labelX + f.X + f.W, y);
        }
    }
    m_painter->setFont(defaultFont);
}

void TLabelPrintOut::startLabel()
{
    const TLabelSheet &s = Layout->Sheet;
    // Print starts with column 0 and row 1, so the first call lands on the first label. With 3
    // columns and 2 rows the seventh label runs past both limits and opens a new sheet; as this
    // happens only when a label needs it, no blank sheet follows a full one.
    ++m_col;
    if (m_col > Layout->Cols) {
        ++m_row;
        m_col = 1;
    }
    if (m_row > Layout->Rows) {
        m_printer->newPage();
        ++m_page;
        m_painter->setFont(printerFont(Layout->DefaultFont));
        m_row = 1;
        m_col = 1;
    }
    m_labelX = (m_col - 1) * s.LabelWidth + s.Left;
    m_labelY = (m_row - 1) * s.LabelHeight + s.Top;
    m_placed.append({m_page, m_col, m_row});
    drawLayoutFields();
}

void TLabelPrintOut::drawValue(const QString &text, int index)
{
    if (index < 0 || index >= m_fields.size())
        return;
    const TLabelFeld &f = m_fields[index];
    QString t = text;
    // The style codes are taken out of the text before it is drawn and added to whatever styles
    // the field's font has.
    const TRptStyles styles = StripStyleCodes(t);
    QFont font = printerFont(f.Font ? *f.Font : Layout->DefaultFont);
    if (styles)
        AddStyles(font, styles);
    drawText(font, f, t);
}

void TLabelPrintOut::Print()
{
    // Another layout may have selected a different printer since this one was loaded, so printer
    // and geometry are set again before anything is measured.
    Layout->ApplyPrinter();
    m_printer = &ReportPrinter();
    m_placed.clear();
    m_page = 0;
    if (ShowProgress) {
        m_box = std::make_unique<TPrintBox>(MainForm(), Title, SelectedPrinterName());
        m_box->show();
        m_box->SetPrinting(true);
    }
    m_printer->setDocName(Title);
    m_printer->setFullPage(true);
    m_printer->setCopyCount(1);
    QPainter painter;
    m_painter = &painter;
    // Noted before printing starts, so that a cancelled job can remove its file.
    const QString pdfFile = PrinterIsPdf() ? m_printer->outputFileName() : QString();
    if (!painter.begin(m_printer)) {
        m_box.reset();
        // Points to the local painter, so it is cleared on this way out too.
        m_painter = nullptr;
        ShowError(Translate(QStringLiteral("Drucker nicht gefunden")));
        return;
    }
    // In full-page mode the origin is the paper corner; this moves it to the printable area, from
    // which the sheet's Left and Top are counted.
    painter.translate(Layout->Sheet.OffsetX, Layout->Sheet.OffsetY);
    const QFont defaultFont = printerFont(Layout->DefaultFont);
    painter.setFont(defaultFont);
    m_lineWidth = std::max(1, RoundHalfEven(GetTextMetricsRec(defaultFont, m_printer).height / 16.0));
    painter.setPen(QPen(Qt::black, m_lineWidth, Qt::SolidLine));
    painter.setBackgroundMode(Qt::TransparentMode);
    // Fields that do not fit lead to one warning before the first label; the job then goes on with
    // them cut or left out.
    if (PrepareFields() > 0)
        ShowInfo(QStringLiteral("Warnung"),
                 QStringLiteral("Einige Felder passen nicht auf das verwendete Etikett.\\\\nUeberpruefen Sie bitte "
                                "ggf. die Druckereinstellung und das Layout."));
    m_col = 0;
    m_row = 1;
    // startLabel counts only further sheets, so the first one is counted here; a job without
    // values has none.
    m_page = m_values.isEmpty() ? 0 : 1;
    bool cancelled = false;
    for (const auto &[text, index] : std::as_const(m_values)) {
        if (index == kNewLabelIndex) {
            startLabel();
            if (m_box) {
                // Lets a click on the box's cancel button come through. It is noticed only at the
                // start of a label, not between its values.
                QCoreApplication::processEvents();
                if (m_box->Cancelled) {
                    cancelled = true;
                    break;
                }
            }
        } else {
            if (m_col == 0) // a value before the first NextLabel belongs to the first label
                startLabel();
            painter.setPen(QPen(Qt::black, m_lineWidth, Qt::SolidLine));
            drawValue(text, index);
        }
    }
    if (cancelled)
        m_printer->abort();
    painter.end();
    m_painter = nullptr;
    // Only after painter.end(), when the printer has finished with the file.
    if (cancelled && !pdfFile.isEmpty())
        QFile::remove(pdfFile);
    m_box.reset();
}

} // namespace rdesk
