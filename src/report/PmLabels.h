#pragma once
// Label layouts (.lmf) and label printing.
//
// A label layout describes a sheet of equal labels (rows, columns, page
// margins, printer, orientation, default font) and the fields of one label:
// fixed texts (field id 0), horizontal lines (id 11) and data fields whose id
// names the value a window puts there (LabelJob.h lists the ids of the record
// fills; windows add ids of their own).
//
// Printing labels from a window (start-number, entry and result labels all go
// this way):
//
//   TLabelLayout layout(file);                 // or a path chosen in TPmLabelPrintDialog
//   if (layout.FileName.isEmpty())             // not loaded: report and stop
//       ShowError("Das Layout konnte nicht geladen werden.");
//   TLabelPrintOut job(title, &layout);
//   for each record: job.NextLabel(); job.SetField(text, fieldId, 0); ...
//   job.Print();
//
// TLabelPrintOut implements ILabelJob, so the record fills of the event data
// (TRlyWKDaten::Set...Label) write into it directly.
//
// Units: field positions, widths and margins in the layout are whole
// millimetres; they become printer pixels only in the print job, which works
// on its own copy of the fields (a printed layout is unchanged and may be
// saved again).

#include "data/LabelJob.h"
#include "report/RptFont.h"

#include <QList>
#include <QPair>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class QPainter;
class QPrinter;

namespace rdesk {

class TPrintBox;

// Layout element ids.
constexpr int kLabelTextId = 0;    // fixed text
constexpr int kLabelLineId = 11;   // horizontal line
constexpr int kLabelFullWidth = 1000; // width "up to the right edge of the label"

// One field of a label.
struct TLabelFeld
{
    QString Name;            // field name given by the layout designer
    QString Text;            // fixed text of a text field
    int X = -1;              // left edge, mm from the label's left edge
    int Y = -1;              // text baseline, mm from the label's top edge
    int W = -1;              // width in mm; 1000: up to the label's right edge
    std::uint8_t Align = 0;  // 0 left, 1 centred, 2 right
    int FieldId = kLabelTextId;
    std::optional<TRptFont> Font; // own font; none: the layout's DefaultFont
};

// The printer page as the sheet geometry needs it, in printer pixels.
struct TPrinterPage
{
    double PxPerMmX = 0, PxPerMmY = 0;
    int PhysWidth = 0, PhysHeight = 0;   // whole paper
    int PrintWidth = 0, PrintHeight = 0; // printable area
    int OffsetX = 0, OffsetY = 0;        // printable area from the paper edge

    // The page of a printer (its resolution, paper and minimum margins).
    static TPrinterPage Of(const QPrinter &printer);
};

// The sheet of labels in printer pixels (CalcSheetGeometry).
struct TLabelSheet
{
    double PxPerMmX = 0, PxPerMmY = 0;
    int Left = 0, Top = 0, Right = 0, Bottom = 0; // margins inside the printable area
    int UsableWidth = 0, UsableHeight = 0;
    int LabelWidth = 0, LabelHeight = 0;
    int OffsetX = 0, OffsetY = 0;                 // printable area from the paper edge
};

class TLabelLayout
{
public:
    // Defaults of a new layout; a non-empty path is loaded, an empty one
    // selects the default printer.
    explicit TLabelLayout(const QString &fileName = {});

    QString Ver = QStringLiteral("V98");
    QString FileName;          // cleared when loading failed
    QString Name;              // Translate("Neu") for a new layout
    std::uint8_t Cols = 1;
    std::uint8_t Rows = 1;
    QString PrinterName;       // empty: the default printer
    std::uint8_t Orientation = 0; // 0 portrait, 1 landscape
    TRptFont DefaultFont;
    int OR = 0, UR = 0, LR = 0, RR = 0; // top, bottom, left, right page margin, mm from the paper edge
    QList<TLabelFeld> Fields;
    TLabelSheet Sheet;

    // Reads the file (empty: FileName), then ApplyPrinter. False (and
    // FileName empty) when the file is missing or a field line cannot be
    // read; the readable fields are kept.
    bool LoadFromFile(const QString &fileName = {});
    // Writes the layout as V97 or V98 (after Ver) to the file (empty:
    // FileName), extension ".lmf". A failure is shown and returns false.
    bool SaveToFile(const QString &fileName = {});
    // Selects PrinterName (the default printer when not found) with the
    // orientation, then CalcSheetGeometry.
    void ApplyPrinter();
    // The sheet of the selected printer, or of a given page.
    void CalcSheetGeometry();
    void CalcSheetGeometry(const TPrinterPage &page);
    // True when Ver names the newer file version (greater than "V97").
    bool IsV98() const { return Ver > QLatin1String("V97"); }
    // Translate(Name); when empty the id, or Translate("Text") for id 0.
    static QString DisplayName(const TLabelFeld &field);
    // [General] Name of a file, its file name without that key, empty when
    // the file does not exist.
    static QString ReadLayoutName(const QString &fileName);
    // Usable area and one label as "W x H mm" (rounded millimetres).
    QString SheetSizeText() const;
    QString LabelSizeText() const;

private:
    bool readField(const QString &line, TLabelFeld &field) const;
    QString fieldLine(TLabelFeld &field) const;
};

// One print run of labels; the interface that windows fill.
class TLabelPrintOut : public ILabelJob
{
public:
    // The job prints `layout` (not owned) with `title` as the job's title.
    TLabelPrintOut(const QString &title, TLabelLayout *layout);
    ~TLabelPrintOut() override;

    // Starts the next label; windows call it once before each label's values.
    void NextLabel() override;
    // Puts `text` into the fields with `fieldId`: k < 1 every such field,
    // k >= 1 only the k-th (none when there are fewer). A text may begin with
    // style codes (1 bold, 2 italic, 3 underline, 4 strike-out).
    void SetField(const QString &text, int fieldId, int k) override;
    // Prints the labels on the layout's printer, sheet after sheet. Fields
    // that do not fit the label are cut (or left out) and reported once.
    void Print();

    QString Title;
    TLabelLayout *Layout;
    bool ShowProgress = true;

    // What the last Print did, for callers and tests.
    struct Placed
    {
        int page, col, row;
    };
    const QList<Placed> &LabelsPlaced() const { return m_placed; }
    int PageCount() const { return m_page; }
    int ValueCount() const { return int(m_values.size()); }
    // The fields in printer pixels after PrepareFields (W -1: not printed).
    const QList<TLabelFeld> &PreparedFields() const { return m_fields; }
    // Converts the fields to printer pixels and cuts them to the label;
    // returns the number of fields that did not fit.
    int PrepareFields();

private:
    void startLabel();
    void drawLayoutFields();
    void drawValue(const QString &text, int index);
    void drawText(const QFont &font, const TLabelFeld &field, const QString &text);
    QFont printerFont(const TRptFont &font) const;

    QList<TLabelFeld> m_fields;
    QList<QPair<QString, int>> m_values;
    QList<Placed> m_placed;
    std::unique_ptr<TPrintBox> m_box;
    QPainter *m_painter = nullptr;
    QPrinter *m_printer = nullptr;
    int m_col = 0, m_row = 1, m_page = 0;
    int m_labelX = 0, m_labelY = 0;
    int m_lineWidth = 1;
};

} // namespace rdesk
