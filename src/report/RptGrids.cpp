/*
 * Keeps the rows of a report and maps field ids to the cells inside them. A row is one string of
 * cells, each closed by a TAB, stored with a kind that tells which layout line, if any, describes
 * its columns. Callers start from an empty row or a TRptRowBuilder, set values by field id, and
 * hand the finished string to one of the Add methods. The cells carry no ids themselves, so a row
 * makes sense only with the columns it was built for; ReloadLayout therefore moves the texts over
 * when the columns change.
 */
#include "report/RptGrids.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/PmMLComp.h"

#include <QGuiApplication>
#include <QHash>
#include <QSet>
#include <QScreen>

namespace rdesk {

// ---- Rows -------------------------------------------------------------------

void TRptZeilenListe::Delete(int first, int count)
{
    // Both arguments are cut to the rows present: Delete(8, 5) on ten rows removes the last two.
    // The first must be clamped before the count, which depends on it.
    first = std::clamp(first, 0, Count());
    count = std::clamp(count, 0, Count() - first);
    m_rows.remove(first, count);
}

// Replaces cell k, counted from 1, by walking past k - 1 TABs. The cell must have a closing TAB,
// otherwise the row stays as it is and the result is false. With cells "a" and "b" and k = 2, the
// range replaced is the single character at position 2.
bool SetRowCell(QString &row, const QString &value, int k)
{
    if (k < 1)
        return false;
    qsizetype start = 0;
    for (int i = 1; i < k; ++i) {
        const qsizetype tab = row.indexOf(u'\t', start);
        if (tab < 0)
            return false;
        start = tab + 1;
    }
    const qsizetype end = row.indexOf(u'\t', start);
    if (end < 0)
        return false;
    row.replace(start, end - start, value);
    return true;
}

// Takes the leading characters below 8 off the cell and returns the styles that codes 1 to 4 stand
// for; 0 and 5 to 7 are removed without effect. Codes add up, so 1 and 3 before "Sum" give bold
// and underline. A TAB is 9 and ends the run.
TRptStyles StripStyleCodes(QString &cell)
{
    TRptStyles styles = 0;
    qsizetype i = 0;
    while (i < cell.size() && cell[i].unicode() < 8) {
        switch (cell[i].unicode()) {
        case 1: styles |= fsBold; break;
        case 2: styles |= fsItalic; break;
        case 3: styles |= fsUnderline; break;
        case 4: styles |= fsStrikeOut; break;
        default: break;
        }
        ++i;
    }
    if (i > 0)
        cell.remove(0, i);
    return styles;
}

// Styles are only added, so what the font already has stays set.
void AddStyles(QFont &font, TRptStyles styles)
{
    if (styles & fsBold)
        font.setBold(true);
    if (styles & fsItalic)
        font.setItalic(true);
    if (styles & fsUnderline)
        font.setUnderline(true);
    if (styles & fsStrikeOut)
        font.setStrikeOut(true);
}

// Joins the cells 0 to last, both included, without a closing TAB; SetRowCell would refuse the
// last cell of such a row.
QString JoinCells(const QStringList &texts, int last)
{
    if (last < 0)
        return QString();
    return texts.mid(0, last + 1).join(u'\t');
}

// Returns exactly count cells: missing ones are empty and surplus ones are left out. The last cell
// needs no closing TAB. For "a" TAB "b" and a count of 3, the second step finds no TAB, takes "b"
// and moves start to 4, past the size of 3, so the third cell is empty.
QStringList RowCells(const QString &row, int count)
{
    QStringList cells;
    cells.reserve(count);
    qsizetype start = 0;
    for (int i = 0; i < count; ++i) {
        if (start > row.size()) {
            cells.append(QString());
            continue;
        }
        qsizetype tab = row.indexOf(u'\t', start);
        if (tab < 0)
            tab = row.size();
        cells.append(row.mid(start, tab - start));
        start = tab + 1;
    }
    return cells;
}

// ---- Columns and layout lines ----------------------------------------------------

QString TRptLabel::DisplayName() const
{
    // The two special ids come first, so their fixed names win over any Name or Title. Text is the
    // one wording returned untranslated.
    if (FieldId == kTextFieldId)
        return Translate(QStringLiteral("Text"));
    if (FieldId == kEmptyFieldId)
        return Translate(QStringLiteral("Leere Spalte"));
    if (!Name.isEmpty())
        return Translate(Name);
    if (!Title.isEmpty())
        return Translate(Title);
    if (!Text.isEmpty())
        return Text;
    return QString::number(FieldId);
}

// With k above 0 this finds the k-th visible column of the field; with k = 0 it takes the first
// one, hidden or not. If field 5 stands in a hidden column 0 and in visible columns 1 and 2, k = 0
// gives 0, k = 1 gives 1, k = 2 gives 2 and k = 3 gives -1.
int TRptLabelListe::IndexOf(int fieldId, int k) const
{
    if (k > 0) {
        int seen = 0;
        for (int i = 0; i < Count(); ++i) {
            const TRptLabel &l = m_columns[i].label;
            if (l.Visible && l.FieldId == fieldId && ++seen == k)
                return i;
        }
        return -1;
    }
    for (int i = 0; i < Count(); ++i)
        if (m_columns[i].label.FieldId == fieldId)
            return i;
    return -1;
}

bool TRptLabelListe::SetCell(QString &row, const QString &value, int fieldId, int k) const
{
    const int i = IndexOf(fieldId, k);
    // Columns count from 0 and row cells from 1.
    return i >= 0 && SetRowCell(row, value, i + 1);
}

bool TRptLabelListe::SetColumnTitle(const QString &title, int fieldId, int k)
{
    const int i = IndexOf(fieldId, k);
    if (i < 0)
        return false;
    m_columns[i].caption = title;
    return true;
}

// Counts visible columns only, as IndexOf does, so each k from 1 to this count finds a column.
int TRptLabelListe::CountField(int fieldId) const
{
    int n = 0;
    for (const Column &c : m_columns)
        if (c.label.Visible && c.label.FieldId == fieldId)
            ++n;
    return n;
}

bool TRptLabelListe::HasVisibleColumns() const
{
    for (const Column &c : m_columns)
        if (c.label.Visible)
            return true;
    return false;
}

QString TRptLabelListe::EmptyRow() const
{
    // Hidden columns get a TAB too. This keeps column i at cell i + 1 and gives every cell the
    // closing TAB that SetRowCell needs.
    return QString(Count(), u'\t');
}

// Also stores the new CharWidth in each visible column, so it is more than a query, and it relies
// on the pixel widths from CalcLayout. With wholeCaptions, a column of 5 characters with a caption
// of 8 counts as 8.
int TRptLabelListe::TextWidth(const TReportGrid &grid, bool wholeCaptions)
{
    int sum = 0;
    for (Column &c : m_columns) {
        if (!c.label.Visible)
            continue;
        grid.CalcCharWidth(c.label);
        if (wholeCaptions)
            c.label.CharWidth = std::max(c.label.CharWidth, int(c.caption.size()));
        sum += c.label.CharWidth;
    }
    return sum;
}

int TRptLabelListe::PixelRight() const
{
    int right = 0;
    for (const Column &c : m_columns)
        if (c.label.Visible)
            right = std::max(right, c.label.PixelX + c.label.PixelWidth);
    return right;
}

// Measured in the layout's own units, so unlike PixelRight it needs no CalcLayout and does not
// depend on the zoom.
int TRptLabelListe::ContentRight() const
{
    int right = 0;
    for (const Column &c : m_columns)
        if (c.label.Visible)
            right = std::max(right, c.label.Pos + c.label.Width);
    return right;
}

// Only notes the value; Row puts the cells together. The value goes to the first column of the
// field, hidden or not, and is dropped if the line has no such column.
void TRptRowBuilder::Set(int fieldId, QString value)
{
    const int i = m_line.IndexOf(fieldId, 0);
    if (i < 0)
        return;
    // The check has to come before the move below, which empties the value.
    if (value.contains(u'\t'))
        m_tab = true;
    m_cells.emplace_back(i, std::move(value));
}

QString TRptRowBuilder::Row() const
{
    if (m_tab) {
        // A TAB in a value moves the later cells: set one after the other.
        QString row = m_line.EmptyRow();
        for (const auto &[i, value] : m_cells)
            SetRowCell(row, value, i + 1);
        return row;
    }
    // Without TABs in the values the row is joined in one pass, and a later value for the same
    // column wins. The size starts with one TAB per column and drops replaced texts: three columns
    // with "ab" and then "xyz" for the first give 3 + 2 - 2 + 3 = 6.
    const int n = m_line.Count();
    std::vector<const QString *> cells(std::size_t(n), nullptr);
    qsizetype size = n;
    for (const auto &[i, value] : m_cells) {
        if (const QString *old = cells[std::size_t(i)])
            size -= old->size();
        cells[std::size_t(i)] = &value;
        size += value.size();
    }
    QString row;
    row.reserve(size);
    for (const QString *cell : cells) {
        if (cell)
            row += *cell;
        row += u'\t';
    }
    return row;
}

// ---- The report ---------------------------------------------------------------

TReportGrid::TReportGrid(QObject *owner)
    : QObject(owner)
{
    DefaultFont = DefaultRptFont();
    // Without a screen, ScreenDpi keeps its initial value.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        ScreenDpi = screen->logicalDotsPerInchY();
}

TReportGrid::~TReportGrid() = default;

QString TReportGrid::ownerClassName() const
{
    if (!parent())
        return QString();
    QString name = QString::fromLatin1(parent()->metaObject()->className());
    // Cuts off the namespace: "rdesk::TReportGrid" becomes "TReportGrid".
    const qsizetype colon = name.lastIndexOf(u':');
    return colon >= 0 ? name.mid(colon + 1) : name;
}

const TRptLabelListe &TReportGrid::LayoutOfKind(int kind) const
{
    if (kind == rkTitle)
        return Header;
    return Line(LineOfKind(kind));
}

bool TReportGrid::SetLineCell(int n, QString &row, const QString &value, int fieldId, int k) const
{
    return Line(n).SetCell(row, value, fieldId, k);
}

bool TReportGrid::SetHeaderCell(QString &row, const QString &value, int fieldId, int k) const
{
    return Header.SetCell(row, value, fieldId, k);
}

void TReportGrid::SetLineColumnTitle(int n, const QString &title, int fieldId, int k)
{
    Line(n).SetColumnTitle(title, fieldId, k);
}

// Called after a row is appended, so the log may exceed the limit by that row before it is cut.
// Title, blank, page break and keep-together rows do not trigger it.
void TReportGrid::applyRollingRule()
{
    if (RollingLog && Rows.Count() > LogLimit)
        TrimLog();
}

void TReportGrid::AddLineRow(int n, const QString &row)
{
    Rows.AddRow(row, std::uint8_t(rkLine + n));
    applyRollingRule();
}

void TReportGrid::AddTitleRow(const QString &row)
{
    Rows.AddRow(row, rkTitle);
}

// An empty text adds no row, but with refresh it still updates the row count and notifies the
// view, which lets a caller append many rows quietly and refresh once at the end. The width is an
// estimate from the number of characters, not a measurement.
void TReportGrid::AddRow(const QString &text, bool refresh)
{
    if (!text.isEmpty()) {
        Rows.AddRow(text, rkData);
        applyRollingRule();
    }
    if (refresh) {
        RowCount = Rows.Count() + FixedRows;
        WidenContent(int(text.size()) * AvgCharWidth);
        emit rowsAppended(false);
    }
}

void TReportGrid::AddLogLine(const QString &text, bool refresh)
{
    Rows.AddRow(text, std::uint8_t(rkLine + 1));
    applyRollingRule();
    if (refresh) {
        RowCount = Rows.Count() + FixedRows;
        // The flag is true when this is the only row in the report.
        emit rowsAppended(Rows.Count() == 1);
    }
}

void TReportGrid::AddBlankRow()
{
    Rows.AddRow(QString(), rkBlank);
}

void TReportGrid::AddPageBreak()
{
    Rows.AddRow(QString(), rkPageBreak);
}

void TReportGrid::AddKeepTogether(std::uint8_t n)
{
    // The number travels as the row's decimal text, since a row has no other place for it.
    Rows.AddRow(QString::number(n), rkKeepTogether);
}

// Drops the oldest fifth of the limit at once, so that not every further line causes a deletion:
// with LogLimit 1000, row 1001 leaves 801 rows.
void TReportGrid::TrimLog()
{
    SetHourglass();
    Rows.Delete(0, LogLimit / 5);
    RestoreCursor();
}

// RebuildRows puts a blank row into the empty list, so afterwards Rows holds one row, not none.
void TReportGrid::ClearRows()
{
    Rows.Clear();
    RowCount = FixedRows + 1;
    RebuildRows();
}

// Resets settings, layout and rows without emitting a signal. Row heights and tops are not touched
// here; CalcLayout and RebuildRows compute them anew.
void TReportGrid::ClearReport()
{
    Orientation = 0;
    DefaultFont = DefaultRptFont();
    SP = false;
    Zoom = 100;
    Copies = 1;
    OR = UR = LR = RR = 0;
    for (TRptLabelListe &l : m_lines) {
        l.Clear();
        l.Used = false;
    }
    Header.Clear();
    Rows.Clear();
    ContentWidth = 0;
    DefaultColWidth = GridWidth;
    // These are the counts CalcLayout finds for one used line: its title row, the separator and
    // one data row.
    RowCount = 3;
    FixedRows = 2;
}

QString TReportGrid::InterfaceFileName() const
{
    if (CSVType == 1)
        return SSD;
    if (CSVType == 2)
        return XML;
    return CSV;
}

namespace {

// Field ids that occur in more than one visible column of a line, with
// their counts.
QHash<int, int> duplicateFields(const TRptLabelListe &line)
{
    // Hidden columns do not count, in keeping with the numbering by k in IndexOf.
    QHash<int, int> counts;
    for (const auto &c : line.Columns())
        if (c.label.Visible)
            ++counts[c.label.FieldId];
    QHash<int, int> dups;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > 1)
            dups.insert(it.key(), it.value());
    return dups;
}

} // namespace

// Loads the layout file again and refits the present rows to its columns. Returns 0 if the texts
// could be carried over, and -1 if the caller must build the rows anew; in that case the new
// layout stays loaded while the rows are still in the old column order.
int TReportGrid::ReloadLayout()
{
    // The old columns are copied before loading because only they tell which field each old cell
    // belongs to.
    const TRptZeilenListe oldRows = Rows;
    const std::array<TRptLabelListe, kLayoutLines> oldLines = m_lines;
    const TRptLabelListe oldHeader = Header;
    std::array<QHash<int, int>, kLayoutLines> oldDups;
    for (int n = 1; n <= kLayoutLines; ++n)
        oldDups[n - 1] = duplicateFields(Line(n));

    LoadLayout(LayoutFile); // keeps the lines' Used flags (no part of the file)

    // A column shown now whose field no visible column had before has no
    // text in the rows: they must be built again, like rows whose fields
    // now stand twice.
    auto shownFields = [](const TRptLabelListe &line) {
        QSet<int> ids;
        for (int i = 0; i < line.Count(); ++i) {
            const TRptLabel &label = line.Label(i);
            // Text and empty columns and negative ids are left out, so showing one of them does
            // not force a rebuild.
            if (label.Visible && label.FieldId != kTextFieldId && label.FieldId != kEmptyFieldId && label.FieldId >= 0)
                ids.insert(label.FieldId);
        }
        return ids;
    };
    std::array<QHash<int, int>, kLayoutLines> newDups;
    for (int n = 1; n <= kLayoutLines; ++n) {
        newDups[n - 1] = duplicateFields(Line(n));
        // Hiding or moving columns passes, showing a new field does not: from fields 3 and 5, a
        // change to 5 alone is carried over, while 5 and 7 gives -1.
        if (newDups[n - 1] != oldDups[n - 1] || !shownFields(oldLines[n - 1]).contains(shownFields(Line(n)))) {
            Rows = oldRows;
            return -1;
        }
    }

    Rows.Clear();
    Rows.Reserve(oldRows.Count());
    for (int i = 0; i < oldRows.Count(); ++i) {
        const int kind = oldRows.Kind(i);
        if (kind > rkLine && kind <= rkLine + kLayoutLines) {
            const int n = kind - rkLine;
            const TRptLabelListe &old = oldLines[n - 1];
            QHash<int, int> seen;
            QString row;
            NewLineRow(n, row);
            const QStringList cells = RowCells(oldRows.Text(i), old.Count());
            for (int c = 0; c < old.Count(); ++c) {
                // A hidden column's cell was never shown; its (mostly empty)
                // text must not overwrite the visible column of the same id.
                if (!old.Label(c).Visible)
                    continue;
                const int fieldId = old.Label(c).FieldId;
                // A field standing once keeps k = 0. For a repeated field k counts its visible
                // columns, so the second old text lands in the second new column; the check above
                // has made sure that both layouts repeat it equally often.
                int k = 0;
                if (newDups[n - 1].contains(fieldId))
                    k = ++seen[fieldId];
                // A text whose field has left the line finds no column and is dropped.
                SetLineCell(n, row, cells[c], fieldId, k);
            }
            AddLineRow(n, row);
        } else if (kind == rkTitle) {
            QString row;
            NewHeaderRow(row);
            const QStringList cells = RowCells(oldRows.Text(i), oldHeader.Count());
            for (int c = 0; c < oldHeader.Count(); ++c)
                SetHeaderCell(row, cells[c], oldHeader.Label(c).FieldId, 0);
            AddTitleRow(row);
        } else {
            // The remaining kinds do not depend on the columns of a line, so their text is taken
            // over unchanged.
            Rows.AddRow(oldRows.Text(i), oldRows.Kind(i));
            applyRollingRule();
        }
    }
    return 0;
}

} // namespace rdesk
