#pragma once
// The report of a list window: the row store, the report layout and the
// output settings that go with it. Widget-free; the preview (RptPreview.h),
// the printer output (PmReport.h) and the file outputs (RptFileOut.h) read it.
//
// Typical use by a list window:
//   grid.LoadLayout(file) (or LoadDefaultLayout when that fails);
//   mark the used lines (UseLine, or every line that LineHasColumns);
//   grid.CalcLayout(); grid.ClearRows();
//   per group: AddKeepTogether(n); NewHeaderRow(row), SetHeaderCell(...),
//     AddTitleRow(row); AddBlankRow();
//   per record: NewLineRow(1, row), SetLineCell(1, row, value, fieldId, 0),
//     AddLineRow(1, row);
//   grid.RebuildRows(); then show the preview.
//
// Units: layout positions, widths and margins are tenths of a millimetre;
// the screen geometry (PixelX, row heights, ...) is in screen pixels at the
// grid's ScreenDpi and Zoom.

#include "report/RptFont.h"
#include "report/WebServer.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace rdesk {

// ---- Rows -------------------------------------------------------------------

// Row kinds.
enum TRptRowKind : std::uint8_t {
    rkTitle = 1,        // section title, cells of the header's columns
    rkData = 2,         // free cells at the positions of Line1, left-aligned
    rkBlank = 3,        // no cells, half a line high
    rkPageBreak = 5,    // the next row starts a new page; hidden on screen
    rkKeepTogether = 6, // row text N: the next N rows go on one page; hidden
    rkLine = 100,       // 100 + n: a row of layout line n (1..5)
};

constexpr int kLayoutLines = 5;

// The layout line of a row kind: k - 100 for rows of a layout line, else 1.
inline int LineOfKind(int kind)
{
    return kind > rkLine ? kind - rkLine : 1;
}

struct TRptZeile
{
    QString text;   // cells, each followed by a TAB
    std::uint8_t kind = rkData;
};

// The ordered row store.
class TRptZeilenListe
{
public:
    int Count() const { return int(m_rows.size()); }
    const QString &Text(int i) const { return m_rows[i].text; }
    std::uint8_t Kind(int i) const { return m_rows[i].kind; }
    const TRptZeile &Row(int i) const { return m_rows[i]; }
    void AddRow(const QString &text, std::uint8_t kind) { m_rows.append({text, kind}); }
    // Removes `count` rows from `first` on (as many as exist).
    void Delete(int first, int count);
    void Clear() { m_rows.clear(); }
    void Reserve(int n) { m_rows.reserve(n); }

private:
    QList<TRptZeile> m_rows;
};

// Font styles of a cell's style codes.
enum TRptStyle : unsigned {
    fsBold = 1,
    fsItalic = 2,
    fsUnderline = 4,
    fsStrikeOut = 8,
};
using TRptStyles = unsigned;

// Cell k (from 1) := value. False (row unchanged) when the row has fewer
// than k TABs.
bool SetRowCell(QString &row, const QString &value, int k);
// Removes every leading character below code 8 and returns the styles of
// those removed: 1 bold, 2 italic, 3 underline, 4 strike-through; 0, 5, 6
// and 7 have no effect.
TRptStyles StripStyleCodes(QString &cell);
// Applies styles to a font (adds them; never removes one).
void AddStyles(QFont &font, TRptStyles styles);
// texts[0..last] joined with one TAB between them; empty for last < 0.
QString JoinCells(const QStringList &texts, int last);
// The first `count` cells of a row (a last cell without TAB counts; missing
// cells are empty).
QStringList RowCells(const QString &row, int count);

// ---- Layout -----------------------------------------------------------------

// Field ids with a meaning of their own; every other id is the filling
// window's.
constexpr int kTextFieldId = 0;   // a text column: its Text is the content
constexpr int kEmptyFieldId = 56; // an empty column

// One column of a layout line.
class TRptLabel
{
public:
    TRptLabel() = default;
    explicit TRptLabel(const std::optional<TRptFont> &font) : Font(font) {}

    QString Name;         // field name, translated for display
    QString Title;        // default column title, translated for display
    QString Text;         // title set by the user; the text of a text column
    int FieldId = -1;
    bool Visible = true;
    int Pos = -1;         // left edge from the left margin, 0.1 mm
    int Width = -1;       // 0.1 mm
    std::uint8_t Align = 0; // 0 left, 1 centred, 2 right
    std::optional<TRptFont> Font; // own font; none = the grid's DefaultFont

    // Screen geometry (CalcLayout, CalcCharWidth).
    int PixelX = -1;
    int PixelWidth = -1;
    int CharWidth = 0;

    // Copies the font into the column's own font; none drops it.
    void SetFont(const std::optional<TRptFont> &font) { Font = font; }
    // "Text" for a text column, "Leere Spalte" for an empty one, else Name,
    // Title, Text or the field id, each translated.
    QString DisplayName() const;
    // The column's line of the layout file:
    // name,"title","text",fieldid,visible,pos,width,align,font.
    QString AsString() const;
    // Reads a column line; false when a number field is no number (the fields
    // read before it keep their new values). Quoted title and text are read
    // as written: a doubled quote is one quote, a comma inside is text.
    bool FromString(const QString &text);
};

class TReportGrid;

// The columns of one layout line, each with its caption.
class TRptLabelListe
{
public:
    struct Column
    {
        QString caption;
        TRptLabel label;
    };

    bool Used = false;        // the report uses this line
    int ScreenHeight = 0;     // screen pixels (CalcScreenHeights, zoomed)
    int ScreenDescent = 0;
    int PrintHeight = 0;      // 0.1 mm (CalcPrintHeights of the printer output)
    int PrintDescent = 0;

    int Count() const { return int(m_columns.size()); }
    TRptLabel &Label(int i) { return m_columns[i].label; }
    const TRptLabel &Label(int i) const { return m_columns[i].label; }
    const QString &Caption(int i) const { return m_columns[i].caption; }
    void SetCaption(int i, const QString &caption) { m_columns[i].caption = caption; }
    void Add(const QString &caption, const TRptLabel &label) { m_columns.append({caption, label}); }
    void Clear() { m_columns.clear(); }
    const QList<Column> &Columns() const { return m_columns; }

    // The column of a field id: k > 0 the k-th visible column with that id,
    // else the first with that id, visible or not; -1 when there is none.
    int IndexOf(int fieldId, int k) const;
    // Puts the value into the row's cell of that column (SetRowCell).
    bool SetCell(QString &row, const QString &value, int fieldId, int k) const;
    bool SetColumnTitle(const QString &title, int fieldId, int k);
    int CountField(int fieldId) const;       // visible columns with that id
    bool HasVisibleColumns() const;
    QString EmptyRow() const;                // one TAB per column
    // Sets CharWidth of the visible columns for the text and HTML files and
    // gives their sum. With `wholeCaptions` (a line whose column titles are
    // written) a column is at least as wide as its caption: a title cut to
    // its column would lose its first letters in a right-aligned column
    // ("V.-Pl." as ".-Pl.").
    int TextWidth(const TReportGrid &grid, bool wholeCaptions = false);
    int PixelRight() const;                  // 0 without visible columns
    int ContentRight() const;                // largest Pos + Width, 0.1 mm

private:
    QList<Column> m_columns;
};

// A row of one layout line built cell by cell and joined once: the row that
// EmptyRow and SetCell (k = 0) of every value in turn give, without growing
// the row at each cell. Used where a list makes a row for every runner.
class TRptRowBuilder
{
public:
    explicit TRptRowBuilder(const TRptLabelListe &line) : m_line(line) {}
    // The value of the first column of `fieldId`; nothing without one.
    void Set(int fieldId, QString value);
    QString Row() const;

private:
    const TRptLabelListe &m_line;
    std::vector<std::pair<int, QString>> m_cells;   // column, value, in the order set
    bool m_tab = false;                             // a value holds a TAB
};

// ---- The report ---------------------------------------------------------------

class TReportGrid : public QObject
{
    Q_OBJECT
public:
    // `owner` is the window; its class name is the layout's default Name.
    explicit TReportGrid(QObject *owner = nullptr);
    ~TReportGrid() override;

    // Row store and layout.
    TRptZeilenListe Rows;
    TRptLabelListe Header;
    // Line(n), n = 1..5.
    TRptLabelListe &Line(int n) { return m_lines[n - 1]; }
    const TRptLabelListe &Line(int n) const { return m_lines[n - 1]; }
    // The layout of a row kind: the header for titles, line n for 100 + n,
    // else Line1.
    const TRptLabelListe &LayoutOfKind(int kind) const;

    // Layout file and its settings.
    QString LayoutFile;
    QString Ver = QStringLiteral("V98");
    QString Title;
    QString Name;
    TRptFont DefaultFont;
    int Zoom = 100;
    std::uint8_t CSVType = 0;   // 0 CSV, 1 SSD, 2 XML
    bool AsHTM = true;
    bool InterfacetoWeb = false;
    bool PublishtoWeb = false;
    bool HTMSepP = false;
    QString HTM, TXT, SSD, CSV, XML;
    TWebServer InterfaceWebserver;
    TWebServer PublishWebserver;
    QString EMailSubject;
    QStringList EMailText;
    QString PrinterName;
    std::uint8_t Orientation = 0; // 0 portrait, 1 landscape
    bool SP = false;              // every section title starts a new page
    int Copies = 1;
    int OR = 0, UR = 0, LR = 0, RR = 0; // top, bottom, left, right margin, 0.1 mm
    QStringList WrittenFiles;     // files of the last output run
    bool RollingLog = false;
    int LogLimit = 500;
    bool RepeatLineRows = false;
    int RepeatLine = 1;
    std::uint8_t HTMPageKind = rkTitle;
    // The layout editor may insert and delete columns of this report's
    // layout. Set for every new grid; windows whose reports depend on a fixed
    // set of columns (the import windows) clear it when they build their
    // report. Not stored in the layout file.
    bool ColumnsEditable = true;

    // ---- Row operations (n is a layout line 1..5) ----
    void NewLineRow(int n, QString &row) const { row = Line(n).EmptyRow(); }
    void NewHeaderRow(QString &row) const { row = Header.EmptyRow(); }
    bool SetLineCell(int n, QString &row, const QString &value, int fieldId, int k) const;
    bool SetHeaderCell(QString &row, const QString &value, int fieldId, int k) const;
    void SetLineColumnTitle(int n, const QString &title, int fieldId, int k);
    int CountLineFields(int n, int fieldId) const { return Line(n).CountField(fieldId); }
    bool LineHasColumns(int n) const { return Line(n).HasVisibleColumns(); }
    void UseLine(int n) { Line(n).Used = true; }
    void AddLineRow(int n, const QString &row);
    void AddTitleRow(const QString &row);
    // Appends a data row when the text is not empty; with `refresh` the view
    // follows (also for an empty text).
    void AddRow(const QString &text, bool refresh = false);
    void AddLogLine(const QString &text, bool refresh = false);
    void AddBlankRow();
    void AddPageBreak();
    void AddKeepTogether(std::uint8_t n);
    void TrimLog();
    void ClearRows();
    void ClearReport();
    // Re-reads the layout file and maps the rows onto it; -1 when rows
    // cannot be mapped (duplicate columns changed) and must be built again.
    int ReloadLayout();
    QString InterfaceFileName() const;

    // ---- Layout file (.rpf) ----
    // Writes layout and settings to `fileName` (empty: LayoutFile; nothing
    // when both are empty). The file is replaced as a whole or not at all;
    // a failure is shown to the user and returns false. Passwords go to the
    // credentials file, never into the layout.
    bool SaveLayout(const QString &fileName = {});
    // Reads a layout; true when the file existed and every column parsed.
    bool LoadLayout(const QString &fileName = {});
    // Reads the factory copy in the sub-folder "Default" beside the file,
    // then LayoutFile := the name given.
    bool LoadDefaultLayout(const QString &fileName = {});

    // ---- Screen geometry (preview) ----
    // Screen resolution the geometry is computed for; the screen's by
    // default, tests pin it.
    double ScreenDpi = 96.0;
    int AvgCharWidth = 0;       // zoomed average width of DefaultFont
    int ContentWidth = 0;       // widest content, pixels
    int GridWidth = 600;        // client width of the preview (set by it)
    int DefaultColWidth = 600;  // width of the preview's single column
    int DefaultRowHeight = 0;
    int FixedRows = 2;
    int RowCount = 3;
    // Heights of the grid rows (fixed rows first); -1 is a hidden row.
    const QList<int> &RowHeights() const { return m_rowHeights; }
    // Top of grid row r, r = 0..RowCount (prefix of the heights).
    int RowTop(int r) const;

    int ScaleByZoom(double v) const;
    int TenthMmToScreenPixels(double v) const;
    void CalcLayout();
    void RebuildRows();
    void CalcScreenHeights(TRptLabelListe &line, int defaultHeight, int defaultDescent) const;
    void CalcCharWidth(TRptLabel &column) const;
    void WidenContent(int w);
    // The used line among Line1..Line5 shown in title row r (0-based);
    // 0 when there is none.
    int UsedLineOfTitleRow(int r) const;

signals:
    // The geometry or the rows were rebuilt: the preview repaints.
    void layoutChanged();
    // Rows were appended with refresh: the view scrolls to the end.
    void rowsAppended(bool repaint);

private:
    void applyRollingRule();
    void readLayoutSections(class IniFile &ini, bool &ok);
    void writeLayoutSections(class IniFile &ini);
    QString ownerClassName() const;

    std::array<TRptLabelListe, kLayoutLines> m_lines;
    QList<int> m_rowHeights;
    QList<int> m_rowTops;
};

} // namespace rdesk
