#pragma once
// "Berichts-Layout Editor": edits the layout of one report (its .rpf file):
// which columns each layout line shows, their order, widths, alignment,
// fonts and fixed texts, the default font, the printer settings, and a
// fitting of all columns to the page width.
//
// The editor works on a layout of its own loaded from the file; one grid per
// layout line (header, Line1..Line5) under a millimetre ruler shows the
// column names (header row, where columns are sized and moved) and the column
// texts. "Layout speichern" writes the file; when the editor closes it emits
// LayoutClosed, on which the calling window re-reads its layout
// (TReportGrid::ReloadLayout).
//
// Use (the calling window):
//   grid->SaveLayout();
//   TReportEditorForm editor(this, grid->LayoutFile, grid->ColumnsEditable);
//   connect(&editor, &TReportEditorForm::LayoutClosed, ...reload...);
//   editor.exec();
//
// The dialogs the commands open (column, font, text, question) are reached
// through replaceable functions, so that tests drive the editor offscreen.

#include "report/RptGrids.h"

#include <QDialog>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QScrollArea;
class QTableWidget;
class QToolButton;

namespace rdesk {

class TPmHorzRuler;

class TReportEditorForm : public QDialog
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 10115;
    static constexpr int kGrids = 1 + kLayoutLines; // header, Line1..Line5

    // `columnsEditable` false: the calling report protects its columns, and
    // "Spalte einfuegen" and "Spalte loeschen" are disabled.
    TReportEditorForm(QWidget *owner, const QString &layoutFile, bool columnsEditable = true);
    ~TReportEditorForm() override;

    // ---- Replaceable dialogs ----
    // "Neue Spalte" for a line: kChooseNewEmpty, a line index, kChooseCancelled.
    std::function<int(const TRptLabelListe &)> ChooseColumnFor;
    std::function<bool(QFont &)> ChooseFont;
    // "Feldtext": edits `text` under `caption`; false on cancel.
    std::function<bool(QString &text, const QString &caption)> EditText;
    // The printer's printable width in millimetres for the layout's printer
    // and orientation; 0 when no printer can be used.
    std::function<int(TReportGrid &)> PageWidthMm;
    // "Drucker-Einstellungen" (the print dialog with "OK"); true on OK.
    std::function<bool(TReportGrid &)> EditPrinter;

    // ---- State ----
    TReportGrid &Layout() { return *m_layout; }
    QString LayoutFile;
    int SavedZoom = 100;
    bool IsModified() const { return m_modified; }
    void SetModified(bool value);

    // ---- Grids ----
    // Grid g: 0 the header, 1..5 the lines.
    QTableWidget *Grid(int g) const { return m_grids[g]; }
    TRptLabelListe &LineOf(int g);
    // The layout column a grid column carries; -1 none.
    int LabelIndex(int g, int col) const;
    QString ColumnName(int g, int col) const;
    QString ColumnText(int g, int col) const;
    int ColumnWidth(int g, int col) const;          // pixels, without the grid line
    void SetColumnWidth(int g, int col, int width);
    // Makes grid g the current grid and col its current column; selects
    // the columns given (the affected columns of the column commands).
    void SetCurrent(int g, int col, const QList<int> &selected = {});
    int CurrentGrid() const { return m_current; }
    int CurrentColumn() const;
    // Moves a grid column as the mouse does.
    void MoveColumn(int g, int from, int to);

    // ---- Commands ----
    void miInsertClick();
    void miDeleteClick();
    void PostRecord();
    void CancelRecord();
    void miSetStandardLayoutClick();
    void miAutoSetClick();
    void miDefaultFontClick();
    void miDruckerClick();
    void pmdtFormatClick(int align);
    void miFontClick();
    void miTextClick();
    void miSetDefaultFontClick();
    void miSetStandardTextClick();
    void miCloneColumnsClick();
    void miAdjustColWidthsClick();

    void LoadGrids();
    void ShowPageWidth();
    // Page width in screen pixels (with the "Drucker nicht gefunden" fallback of 200 mm).
    int PageWidthPixels();
    int PageMarkerX() const;
    void UpdateActions();

    QAction *miInsert, *miDelete, *miPost, *miCancel, *miClose, *miSetStandardLayout, *miAutoSet,
        *miDefaultFont, *miDrucker;
    QAction *pmdtLeft, *pmdtRight, *pmdtCenter, *miFont, *miText, *miSetDefaultFont, *miSetStandardText,
        *miCloneColumns, *miAdjustColWidths;
    QMenu *ReportLayoutMenu;

signals:
    // The editor closed; the owner re-reads the layout file.
    void LayoutClosed();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildForm();
    void loadLineGrid(int g);
    void clearLineGrid(int g);
    void fitRowToFont(int g, const QFont &font);
    void storeLineGrid(int g);
    void setColumn(int g, int col, int labelIndex);
    void insertGridColumn(int g, int at);
    void removeGridColumn(int g, int col);
    QList<int> affectedColumns() const;
    void paintSelection(int g);
    void syncCurrentLine();
    void reloaded();
    void layoutContent();
    QFont screenFont(const TRptFont &font) const;
    void popupMenu(int g, const QPoint &pos);
    void command(void (TReportEditorForm::*handler)());
    void setCaption();

    std::unique_ptr<TReportGrid> m_layout;
    std::array<QTableWidget *, kGrids> m_grids{};
    std::array<QWidget *, kGrids> m_strips{};
    std::array<QList<int>, kGrids> m_selected;
    QScrollArea *m_scroller = nullptr;
    QWidget *m_content = nullptr;
    QWidget *pnSize = nullptr;
    QWidget *pnDruckerRand = nullptr;
    TPmHorzRuler *PmHorzRuler1 = nullptr;
    QLabel *m_status = nullptr;
    int m_current = -1;
    int m_pageWidth = 0;
    bool m_modified = false;
    bool m_columnsEditable = true;
    bool m_loading = false;
};

} // namespace rdesk
