#pragma once
// The grids on which every list of the program is shown.
//
// `TPmDBGrid` is the editing grid of the data-bound child windows: a table
// view over one dataset (db::DataSet) whose rows are read on demand from the
// dataset's row cache (DisplayTextAt), so a table of any size costs only the
// rows on the screen. The view's current row follows the dataset's cursor and
// the other way round; typing into a cell puts the dataset into edit mode and
// writes the field's text (field editors of frame/PmDBFields.h decide which
// keys are accepted and how long a text may be).
//
// `TPmDBAuswahlGrid` is the read-only grid with which the user picks records
// (by bookmark) for a report or an action; `AllSelected` says the whole table
// counts as picked.
//
// Columns come from the property `FieldNames` (set in the .ui file) or from
// SetColumns; without any, every field of the dataset gets a column. The
// column layout (order and widths) is kept in the settings file under
// "<grid name>.<field name>" = "<index>,<width>".

#include "platform/db/DataSet.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>

#include <functional>
#include <optional>

namespace rdesk {

class IniFile;
class TPmFieldEX;

enum TColumnButtonStyle { cbsAuto, cbsEllipsis, cbsNone };

struct TPmDBColumn
{
    QString FieldName;
    QString Title;                  // empty: the field's display label
    int Width = 64;
    bool ReadOnly = false;
    bool Visible = true;
    TColumnButtonStyle ButtonStyle = cbsAuto;
    QStringList PickList;           // drop-down entries of the cell editor (lookups)
};

// The rows and columns of a grid over a dataset. Row r is record r + 1 of
// the dataset; while the dataset inserts, the new record is an extra last row.
//
// Cells are read while Qt paints (frame/GridReads.h): a read that cannot run
// because another desk holds the write lock shows the text the cell showed
// last (the model remembers the texts it gave), the model announces
// readsPostponed, and it refreshes its dataset once the lock is gone
// (readsResumed). A read that fails otherwise is shown once; the cells keep
// their texts until the dataset is reset.
class TPmDBGridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit TPmDBGridModel(QObject *parent = nullptr);

    void SetDataSet(db::DataSet *dataSet);
    db::DataSet *DataSet() const { return m_dataSet; }
    void SetColumns(const QList<TPmDBColumn> &columns);
    const QList<TPmDBColumn> &Columns() const { return m_columns; }
    QList<TPmDBColumn> &ColumnsRef() { return m_columns; }
    // The dataset field of a column (null without one).
    db::Field *FieldOf(int column) const;
    // The model row of the dataset's current record (-1 without one).
    int CurrentRow() const;
    bool InsertRowShown() const { return m_insertRow; }
    void SetBoldFields(const QStringList &fields);
    // Highlighted rows (selection grid): the callback tells whether a row is
    // picked; the background of picked rows is cyan.
    std::function<bool(int row)> RowPicked;
    bool PickHighlight = false;     // true: the selection grid's colouring
    // False when the last text written by setData was refused (the field
    // kept its value).
    bool LastWriteAccepted() const { return m_lastWriteAccepted; }
    // True when the last text written by setData found its record not
    // editable (another desk changed or deleted it, or holds the lock): the
    // text is in no record.
    bool LastEditRefused() const { return m_lastEditRefused; }
    // Number of cell values the view asked for (diagnostics for benchmarks).
    qint64 CellRequests() const { return m_cellRequests; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    void Reset();
    // True while reads wait for another desk's lock.
    bool ReadsPostponed() const { return m_postponed; }
    // Withheld: the model shows no rows (rows of the dataset that do not
    // belong to what the window shows now, see TDetailRows).
    void SetWithheld(bool withheld);
    bool Withheld() const { return m_withheld; }

signals:
    void readsPostponed();
    void readsResumed();

private:
    void onStateChanged();
    void onRowChanged(int row);
    void onLockReleased();
    // The text of a cell: read by `read`, or the one shown last when the read
    // cannot run now; `remember` keeps a text read for that case.
    template <typename Read>
    QString cellText(int row, int column, bool remember, const Read &read) const;
    void postpone() const;

    QPointer<db::DataSet> m_dataSet;
    QList<TPmDBColumn> m_columns;
    QSet<QString> m_bold;
    bool m_insertRow = false;
    bool m_withheld = false;
    bool m_lastWriteAccepted = true;
    bool m_lastEditRefused = false;
    mutable qint64 m_cellRequests = 0;
    mutable bool m_postponed = false;
    mutable bool m_failed = false;
    mutable QHash<qint64, QVector<QString>> m_shown; // texts given per row id and column
};

class TPmDBGrid : public QTableView
{
    Q_OBJECT
    Q_PROPERTY(QStringList FieldNames READ FieldNames WRITE SetFieldNames)
    Q_PROPERTY(QStringList ReadOnlyFields READ ReadOnlyFields WRITE SetReadOnlyFields)
    Q_PROPERTY(bool ColumnResize READ ColumnResize WRITE SetColumnResize)

public:
    explicit TPmDBGrid(QWidget *parent = nullptr);
    ~TPmDBGrid() override;

    // The dataset shown (may be closed; columns are made when it opens).
    void SetDataSet(db::DataSet *dataSet);
    db::DataSet *DataSet() const { return m_model->DataSet(); }
    TPmDBGridModel *Model() const { return m_model; }

    QStringList FieldNames() const { return m_fieldNames; }
    void SetFieldNames(const QStringList &names);
    QStringList ReadOnlyFields() const { return m_readOnlyFields; }
    void SetReadOnlyFields(const QStringList &names);
    // The user may resize columns (only then the layout is stored).
    bool ColumnResize() const { return m_columnResize; }
    void SetColumnResize(bool on);
    void SetColumns(const QList<TPmDBColumn> &columns);
    int ColumnCount() const { return m_model->columnCount(); }
    TPmDBColumn &Column(int i) { return m_model->ColumnsRef()[i]; }

    // Keyboard focus to the open cell editor when there is one, else the grid.
    void FocusCell();
    // Grid column index (indicator column counted: the first data column is
    // 1) of the first visible, writable column; 0 when there is none.
    int FirstEditableColumn() const;
    // Index of the first column of that field (case-insensitive); -1 when none.
    int ColumnOfField(const QString &fieldName) const;
    // Shows or hides the column of the field; a change refreshes the dataset.
    void ShowColumn(const QString &fieldName, bool visible);
    // Title bold for the columns whose field belongs to the current order.
    void MarkSortColumns();
    // Column currently focused (model column), row of the last mouse press.
    int CurrentColumn() const;
    int MouseCol() const { return m_mouseCol; }
    int MouseRow() const { return m_mouseRow; }
    // Moves the cell focus to the column of the field (current row).
    void SelectField(const QString &fieldName);

    // Column layout in the settings section `section`: one key per column.
    void SaveLayout(IniFile &ini, const QString &section) const;
    void LoadLayout(const IniFile &ini, const QString &section);
    // Erases the layout keys of the grid and restores the design layout.
    void RestoreDesignLayout();

    // Asked before the grid moves the dataset to another row while the
    // current record is being edited; false keeps the row. Set by the window
    // (TChildForm: the "Aenderungen speichern?" question when the record has
    // changes).
    std::function<bool()> CanLeaveRow;

    // The cell editor's key test and length limit (used by the delegate).
    bool CanEditAcceptKey(QChar &key, const QString &text, bool hasSelection) const;
    int GetEditLimit() const;
    // Opens the drop-down list of the open cell editor with `text` chosen.
    void OpenPickList(const QString &text);
    // Writes the text of an open cell editor into the record and closes it.
    // A text the field refuses ends with a silent abort and the editor stays
    // open: the record is not posted with the old value.
    void CommitEditor();
    // Closes an open cell editor without writing its text.
    void DropEditor();
    QWidget *OpenEditor() const { return m_editor; }
    void SetOpenEditor(QWidget *editor) { m_editor = editor; }
    // True while the text of `editor` is being written into its record (a
    // box, a question or another desk's lock gone may run the event loop
    // meanwhile, and the rows may be read anew): the editor is not deleted
    // before its commit has returned (TPmDBGridDelegate::destroyEditor).
    bool Committing(const QWidget *editor) const { return m_committing.contains(editor); }
    // The view released `editor` (closed it, or the rows were read anew):
    // it is no longer the view's. Deleted now, or once its commit returned.
    void ReleaseEditor(QWidget *editor);
    // The open cell editor holds another text than the cell gave it: typed
    // and not yet written into the record.
    bool EditorChanged() const;

    // Whether the record being edited holds changes, asked when Escape has
    // given a cell its value back: a record left without any is no longer
    // edited (Escape restored its only change). Set by the window whose
    // record has more than the grid's own fields (rows of other tables,
    // text in other controls); without it, the dataset's changed fields.
    std::function<bool()> RecordHasChanges;

signals:
    // The cell focus moved to another column or row.
    void cellChanged();
    // The user typed into (or picked an entry of) the open cell editor.
    void editorTextEdited();
    // The cell editor closed (its text written or thrown away).
    void editorClosed();

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    // A text whose record could not be edited (another desk changed or
    // deleted the row, or holds the lock) stays in its open editor, on
    // screen, when Enter or Tab would close it: until the user types again,
    // drops it with Escape or goes to another cell. The editor lives until
    // its commit has returned, whatever happened meanwhile.
    void commitData(QWidget *editor) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildColumns();
    void applyWidths();
    int designWidth(int column) const;
    int hiddenColumnWidth(int column) const;
    void followDataSet(int row);
    bool isTabStop(int column) const;
    // After Escape gave the cell its value back: an edit left without any
    // change ends.
    void endUnchangedEdit();

    TPmDBGridModel *m_model;
    QStringList m_fieldNames;
    QStringList m_readOnlyFields;
    QList<TPmDBColumn> m_design;     // columns as designed (for the standard layout)
    bool m_columnResize = true;
    bool m_following = false;
    bool m_resetting = false; // between the model's reset signals
    int m_mouseCol = -1;
    int m_mouseRow = -1;
    QPointer<QWidget> m_editor;
    QPointer<QWidget> m_refusedEditor; // whose last commit found its record not editable
    QList<const QWidget *> m_committing;     // editors whose commit runs
    QList<QPointer<QWidget>> m_released;     // released by the view, not deleted yet
    QList<QPointer<QWidget>> m_deleteLater;  // released while committed: deleted when that returns
    bool released(const QWidget *editor) const;
    // An editor holding what the user typed and no record holds (a text
    // typed and not yet written, or one the record refused) while the rows
    // are read anew (a refresh, another desk's lock gone): opened again on
    // its record, the new record of an insert too, with the same text.
    struct HeldEditor
    {
        qint64 rowId; // 0: the new record
        int column;
        QString text;
        bool refused;
        bool focused;
    };
    std::optional<HeldEditor> m_held;
    void holdOpenEditor();
    void reopenHeldEditor();
    // A click into the cell that has the focus opens its editor once a
    // double click can no longer follow; a key typed meanwhile opens it at
    // once, with the key.
    bool m_pressOnCurrent = false;
    QTimer m_clickEdit;
    bool m_droppingEditor = false;
};

// Picks records by bookmark: click toggles a row, Shift+click fills the gap
// back to the previous picked row, space toggles the current row.
class TPmDBAuswahlGrid : public QTableView
{
    Q_OBJECT
    Q_PROPERTY(QStringList FieldNames READ FieldNames WRITE SetFieldNames)
    Q_PROPERTY(bool MultiSelect READ MultiSelect WRITE SetMultiSelect)

public:
    explicit TPmDBAuswahlGrid(QWidget *parent = nullptr);

    void SetDataSet(db::DataSet *dataSet);
    db::DataSet *DataSet() const { return m_model->DataSet(); }
    TPmDBGridModel *Model() const { return m_model; }
    QStringList FieldNames() const { return m_fieldNames; }
    void SetFieldNames(const QStringList &names);
    bool MultiSelect() const { return m_multiSelect; }
    void SetMultiSelect(bool on) { m_multiSelect = on; }

    // True after creation: the whole table counts as picked; cleared by a
    // click or the space key.
    bool AllSelected = true;
    // Picked records.
    int SelectedCount() const { return int(m_selected.size()); }
    bool IsSelected(const db::Bookmark &bm) const { return m_selected.contains(bm.id); }
    QList<db::Bookmark> SelectedBookmarks() const;
    void SelectRow(int row, bool on);
    void ClearSelection();
    // Every row of the dataset picked.
    void SelectAllRows();
    void MarkSortColumns();
    // Brings the selection in line after the data changed: with AllSelected
    // everything is picked again; picks of rows that are gone are dropped.
    void SelectAll();

    // The handling of a left-button press on `row` (what a click does).
    void GridMouseDown(int row, Qt::KeyboardModifiers modifiers);

signals:
    void selectionChangedByUser();

protected:
    // The columns grow to show their titles and the rows on the screen whole.
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    void repaintRows();
    void fitColumns();

    TPmDBGridModel *m_model;
    QStringList m_fieldNames;
    bool m_multiSelect = true;
    QSet<qint64> m_selected;
    QList<qint64> m_order;           // picks in the order they were made
};

// The cell editor of TPmDBGrid: a line edit (or, for columns with a pick
// list, an editable drop-down) whose keys pass the grid's key test.
class TPmDBGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit TPmDBGridDelegate(TPmDBGrid *grid);
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    // An editor whose commit runs is deleted once it has returned.
    void destroyEditor(QWidget *editor, const QModelIndex &index) const override;

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    TPmDBGrid *m_grid;
};

} // namespace rdesk
