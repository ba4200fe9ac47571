#include "frame/PmDBGrid.h"

#include "data/PmMLComp.h"
#include "frame/GridReads.h"
#include "frame/PmDBFields.h"
#include "platform/Errors.h"
#include "platform/IniFile.h"
#include "platform/db/DbError.h"
#include "platform/db/LockWait.h"
#include "platform/db/Table.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace rdesk {

namespace {

const QColor HighlightCyan(0x00, 0xFF, 0xFF);   // $FFFF00 in blue-green-red order
const QColor TitleBlue(0x00, 0x00, 0xFF);       // $FF0000

// The row header is as wide as the number of the last row: row 10 and
// beyond show their numbers whole.
void fitRowHeader(QTableView *view)
{
    QHeaderView *header = view->verticalHeader();
    const int rows = std::max(view->model() ? view->model()->rowCount() : 0, 1);
    const int width = header->fontMetrics().horizontalAdvance(QString::number(rows)) + 8;
    if (header->width() != std::max(width, 12))
        header->setFixedWidth(std::max(width, 12));
}

void keepRowHeaderFitted(QTableView *view, QAbstractItemModel *model)
{
    fitRowHeader(view);
    const auto fit = [view] { fitRowHeader(view); };
    QObject::connect(model, &QAbstractItemModel::modelReset, view, fit);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, view, fit);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, view, fit);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, view, fit);
}

bool isBooleanField(const db::Field *f)
{
    return f && f->DataType() == db::FieldType::Boolean;
}

QList<TPmDBColumn> columnsFor(const QStringList &names, const QStringList &readOnly, db::DataSet *ds)
{
    QList<TPmDBColumn> cols;
    QStringList fields = names;
    if (fields.isEmpty() && ds && ds->Active())
        fields = ds->FieldNames();
    for (const QString &n : fields) {
        TPmDBColumn c;
        c.FieldName = n;
        c.ReadOnly = readOnly.contains(n, Qt::CaseInsensitive);
        cols << c;
    }
    return cols;
}

// The window of a grid whose reads wait for another desk's lock says so.
void showWaitsInStatusLine(QTableView *grid, TPmDBGridModel *model)
{
    QObject::connect(model, &TPmDBGridModel::readsPostponed, grid,
                     [grid] { TLockWatch::ShowInStatusLine(grid, TLockWatch::WaitingText()); });
    QObject::connect(model, &TPmDBGridModel::readsResumed, grid,
                     [grid] { TLockWatch::ShowInStatusLine(grid, QString()); });
}

} // namespace

// ---- TPmDBGridModel --------------------------------------------------------------------
TPmDBGridModel::TPmDBGridModel(QObject *parent)
    : QAbstractTableModel(parent)
{
    connect(&TLockWatch::Instance(), &TLockWatch::released, this, &TPmDBGridModel::onLockReleased);
}

void TPmDBGridModel::SetDataSet(db::DataSet *dataSet)
{
    if (m_dataSet)
        disconnect(m_dataSet, nullptr, this, nullptr);
    beginResetModel();
    m_dataSet = dataSet;
    m_insertRow = dataSet && dataSet->State() == db::dsInsert;
    endResetModel();
    if (!dataSet)
        return;
    connect(dataSet, &db::DataSet::dataReset, this, &TPmDBGridModel::Reset);
    connect(dataSet, &db::DataSet::stateChanged, this, &TPmDBGridModel::onStateChanged);
    connect(dataSet, &db::DataSet::rowChanged, this, &TPmDBGridModel::onRowChanged);
    connect(dataSet, &QObject::destroyed, this, [this] { Reset(); });
}

void TPmDBGridModel::SetColumns(const QList<TPmDBColumn> &columns)
{
    beginResetModel();
    m_columns = columns;
    m_shown.clear();
    endResetModel();
}

void TPmDBGridModel::SetWithheld(bool withheld)
{
    if (withheld == m_withheld)
        return;
    beginResetModel();
    m_withheld = withheld;
    m_insertRow = m_dataSet && m_dataSet->State() == db::dsInsert;
    endResetModel();
}

void TPmDBGridModel::Reset()
{
    beginResetModel();
    m_insertRow = m_dataSet && m_dataSet->State() == db::dsInsert;
    m_failed = false; // the rows are new: read them again
    endResetModel();
}

template <typename Read>
QString TPmDBGridModel::cellText(int row, int column, bool remember, const Read &read) const
{
    // Remembered per row id: the rows keep their texts when the order is read
    // again. The new record of an insert has no id and is not remembered.
    static constexpr int kRememberedRows = 4096;
    const qint64 id = m_dataSet->BookmarkAt(row).id;
    // The record being edited shows what was typed into it, also while the
    // other rows wait for another desk's lock: its values are in memory.
    if ((m_postponed || m_failed) && row == CurrentRow()
        && (m_dataSet->State() == db::dsEdit || m_dataSet->State() == db::dsInsert)) {
        try {
            db::LockWaitBudget noWait(0);
            return read();
        } catch (const std::exception &) {
            logDiscardedError("TPmDBGridModel: the text of the record being edited");
        }
    }
    if (!m_postponed && !m_failed) {
        QString text;
        const TGridRead result = ReadForPaint([&] { text = read(); });
        if (result == TGridRead::Done) {
            if (remember && id != 0) {
                if (m_shown.size() >= kRememberedRows && !m_shown.contains(id))
                    m_shown.clear();
                QVector<QString> &texts = m_shown[id];
                if (texts.size() < m_columns.size())
                    texts.resize(m_columns.size());
                texts[column] = text;
            }
            return text;
        }
        if (result == TGridRead::Postponed)
            postpone();
        else
            m_failed = true;
    }
    const auto it = m_shown.constFind(id);
    return it == m_shown.constEnd() ? QString() : it->value(column);
}

void TPmDBGridModel::postpone() const
{
    if (m_postponed)
        return;
    m_postponed = true;
    // told after the paint that found it
    auto *self = const_cast<TPmDBGridModel *>(this);
    QTimer::singleShot(0, self, [self] {
        if (self->m_postponed)
            emit self->readsPostponed();
    });
}

void TPmDBGridModel::onLockReleased()
{
    if (!m_postponed)
        return;
    m_postponed = false;
    db::DataSet *ds = m_dataSet;
    // The rows are read again as a refresh reads them; a dataset in the
    // middle of an edit or of a routine keeps its rows and is only repainted.
    // A desk that writes without pause may take the lock again at once: the
    // refresh then waits only briefly and the grid waits on.
    if (ds && ds->Active() && ds->State() == db::dsBrowse && !ds->ControlsDisabled()) {
        static constexpr int kRefreshWaitMs = 250;
        db::LockWaitBudget briefly(kRefreshWaitMs);
        if (ReadForPaint([ds] { ds->Refresh(); }) == TGridRead::Postponed) {
            postpone();
            return;
        }
    }
    Reset();
    emit readsResumed();
}

void TPmDBGridModel::onStateChanged()
{
    if (m_withheld)
        return; // the rows are counted anew when they are shown
    const bool inserting = m_dataSet && m_dataSet->State() == db::dsInsert;
    if (inserting == m_insertRow) {
        const int row = CurrentRow();
        if (row >= 0 && !m_columns.isEmpty())
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        return;
    }
    const int n = m_dataSet && m_dataSet->Active() ? m_dataSet->RecordCount() : 0;
    if (inserting) {
        beginInsertRows({}, n, n);
        m_insertRow = true;
        endInsertRows();
    } else {
        beginRemoveRows({}, n, n);
        m_insertRow = false;
        endRemoveRows();
    }
}

void TPmDBGridModel::onRowChanged(int row)
{
    if (m_columns.isEmpty() || m_withheld)
        return;
    if (row < 0)
        row = m_insertRow ? rowCount() - 1 : -1;
    if (row >= 0 && row < rowCount())
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

db::Field *TPmDBGridModel::FieldOf(int column) const
{
    if (!m_dataSet || column < 0 || column >= m_columns.size())
        return nullptr;
    return m_dataSet->FindField(m_columns.at(column).FieldName);
}

int TPmDBGridModel::CurrentRow() const
{
    if (!m_dataSet || !m_dataSet->Active() || m_withheld)
        return -1;
    if (m_insertRow)
        return m_dataSet->RecordCount();
    return m_dataSet->RecNo() - 1;
}

void TPmDBGridModel::SetBoldFields(const QStringList &fields)
{
    m_bold.clear();
    for (const QString &f : fields)
        m_bold.insert(f.toLower());
    if (!m_columns.isEmpty())
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

int TPmDBGridModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_dataSet || !m_dataSet->Active() || m_withheld)
        return 0;
    return m_dataSet->RecordCount() + (m_insertRow ? 1 : 0);
}

int TPmDBGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant TPmDBGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_dataSet || !m_dataSet->Active())
        return {};
    db::Field *f = FieldOf(index.column());
    if (!f)
        return {};
    const int row = index.row();
    const bool current = row == CurrentRow();
    switch (role) {
    case Qt::DisplayRole: {
        ++m_cellRequests;
        return cellText(row, index.column(), true, [&] {
            if (m_insertRow && row == m_dataSet->RecordCount())
                return f->DisplayText();
            return m_dataSet->DisplayTextAt(row, f->Index());
        });
    }
    case Qt::EditRole:
        return cellText(row, index.column(), false, [&] {
            return current ? f->Text() : m_dataSet->DisplayTextAt(row, f->Index());
        });
    case Qt::BackgroundRole:
        if (PickHighlight) {
            const bool picked = RowPicked && RowPicked(row);
            if (picked && !current)
                return HighlightCyan;
            if (!RowPicked && current)
                return HighlightCyan;
            return {};
        }
        if (current && (f->ReadOnly() || m_columns.at(index.column()).ReadOnly))
            return HighlightCyan;
        return {};
    case Qt::TextAlignmentRole:
        switch (f->DataType()) {
        case db::FieldType::Smallint:
        case db::FieldType::Integer:
        case db::FieldType::Float:
        case db::FieldType::Currency:
        case db::FieldType::AutoInc:
            return int(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        }
    default:
        return {};
    }
}

bool TPmDBGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !m_dataSet)
        return false;
    db::Field *f = FieldOf(index.column());
    if (!f)
        return false;
    const QString text = value.toString();
    m_lastEditRefused = false;
    m_lastWriteAccepted = runGuarded([&] {
        db::DataSet &ds = *m_dataSet;
        if (ds.State() == db::dsBrowse) {
            if (text == f->Text())
                return;
            if (index.row() != CurrentRow())
                ds.SetRecNo(index.row() + 1);
            m_lastEditRefused = true;
            ds.Edit();
            m_lastEditRefused = false;
        }
        SetTypedText(*f, text);
    });
    return m_lastWriteAccepted;
}

QVariant TPmDBGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    const TPmDBColumn &c = m_columns.at(section);
    switch (role) {
    case Qt::DisplayRole: {
        if (!c.Title.isEmpty())
            return c.Title;
        // A column whose table is not bound yet (its window waits to open
        // its tables) shows no title: its title comes with the field's label
        // once the table is there, never the field's name.
        const db::Field *f = FieldOf(section);
        return f ? Translate(f->DisplayLabel()) : QString();
    }
    case Qt::FontRole: {
        QFont font;
        font.setBold(m_bold.contains(c.FieldName.toLower()));
        return font;
    }
    case Qt::ForegroundRole:
        return PickHighlight ? QVariant(TitleBlue) : QVariant();
    default:
        return {};
    }
}

Qt::ItemFlags TPmDBGridModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags fl = QAbstractTableModel::flags(index);
    const db::Field *f = FieldOf(index.column());
    if (!f || PickHighlight)
        return fl;
    const bool columnReadOnly = m_columns.at(index.column()).ReadOnly;
    // Calculated fields may be typed into when their column is writable: their
    // field editors write the real fields.
    const bool writable = !columnReadOnly && (f->Calculated() || !f->ReadOnly())
                          && (!m_dataSet || m_dataSet->CanModify());
    if (writable)
        fl |= Qt::ItemIsEditable;
    return fl;
}

// ---- TPmDBGrid -------------------------------------------------------------------------
TPmDBGrid::TPmDBGrid(QWidget *parent)
    : QTableView(parent)
    , m_model(new TPmDBGridModel(this))
{
    setModel(m_model);
    setItemDelegate(new TPmDBGridDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // A click into the focused cell opens the editor through m_clickEdit,
    // not through the view's own delayed edit: that one drops every key
    // typed before it fires. A double click opens it at once.
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::DoubleClicked);
    m_clickEdit.setSingleShot(true);
    connect(&m_clickEdit, &QTimer::timeout, this, [this] {
        const QModelIndex current = currentIndex();
        if (current.isValid() && hasFocus() && state() != QAbstractItemView::EditingState)
            edit(current);
    });
    // Fixed row heights: the view never measures rows it does not show.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    keepRowHeaderFitted(this, m_model);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setHighlightSections(false);
    setWordWrap(false);
    showWaitsInStatusLine(this, m_model);
    // While the rows are read anew the view has no current cell, and it
    // gives itself the first one when it gets the focus meanwhile (an editor
    // it closes had it): that must not move the dataset off its record.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_resetting = true;
        holdOpenEditor();
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        m_resetting = false;
        const int row = m_model->CurrentRow();
        if (row >= 0)
            followDataSet(row);
        reopenHeldEditor();
    });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] { followDataSet(m_model->CurrentRow()); });
    // A cancelled insert takes its row away: the cell focus goes back to the
    // record the dataset stands on, never to no row at all.
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] {
        // queued: the dataset is back on its record only once the cancel is done
        QTimer::singleShot(0, this, [this] {
            if (!currentIndex().isValid())
                followDataSet(m_model->CurrentRow());
        });
    });
}

TPmDBGrid::~TPmDBGrid() = default;

void TPmDBGrid::SetDataSet(db::DataSet *dataSet)
{
    if (DataSet())
        disconnect(DataSet(), nullptr, this, nullptr);
    m_model->SetDataSet(dataSet);
    if (!dataSet)
        return;
    connect(dataSet, &db::DataSet::currentRowChanged, this, [this](int) { followDataSet(m_model->CurrentRow()); });
    connect(dataSet, &db::DataSet::dataReset, this, [this] {
        if (m_model->Columns().isEmpty())
            buildColumns();
    });
    if (m_model->Columns().isEmpty())
        buildColumns();
}

void TPmDBGrid::SetFieldNames(const QStringList &names)
{
    m_fieldNames = names;
    buildColumns();
}

void TPmDBGrid::SetReadOnlyFields(const QStringList &names)
{
    m_readOnlyFields = names;
    buildColumns();
}

void TPmDBGrid::SetColumnResize(bool on)
{
    m_columnResize = on;
    horizontalHeader()->setSectionResizeMode(on ? QHeaderView::Interactive : QHeaderView::Fixed);
}

void TPmDBGrid::SetColumns(const QList<TPmDBColumn> &columns)
{
    m_design = columns;
    m_model->SetColumns(columns);
    applyWidths();
}

void TPmDBGrid::buildColumns()
{
    const QList<TPmDBColumn> cols = columnsFor(m_fieldNames, m_readOnlyFields, DataSet());
    if (!cols.isEmpty())
        SetColumns(cols);
}

void TPmDBGrid::applyWidths()
{
    for (int i = 0; i < m_model->columnCount(); ++i) {
        const TPmDBColumn &c = m_model->Columns().at(i);
        setColumnWidth(i, c.Width);
        setColumnHidden(i, !c.Visible);
    }
}

void TPmDBGrid::followDataSet(int row)
{
    if (row < 0 || m_model->columnCount() == 0)
        return;
    int col = currentIndex().isValid() ? currentIndex().column() : FirstEditableColumn() - 1;
    if (col < 0)
        col = 0;
    m_following = true;
    const QModelIndex idx = m_model->index(row, col);
    if (idx != currentIndex())
        selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect);
    m_following = false;
}

void TPmDBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (m_following || m_resetting || !current.isValid() || !DataSet() || !DataSet()->Active())
        return;
    emit cellChanged();
    db::DataSet &ds = *DataSet();
    const int dsRow = m_model->CurrentRow();
    if (current.row() == dsRow)
        return;
    bool moved = runGuarded([&] {
        if ((ds.State() == db::dsEdit || ds.State() == db::dsInsert) && CanLeaveRow && !CanLeaveRow())
            silentAbort();
        const int target = current.row();
        // a row not read yet while another desk writes: the cursor stays
        if (target < ds.RecordCount())
            MoveForUser(this, ds, [&ds, target] { ds.SetRecNo(target + 1); });
    });
    if (!moved || m_model->CurrentRow() != current.row()) {
        // The row stays: put the focus back on the dataset's record.
        const int keep = m_model->CurrentRow();
        QTimer::singleShot(0, this, [this, keep] { followDataSet(keep); });
    }
}

void TPmDBGrid::FocusCell()
{
    if (QWidget *editor = indexWidget(currentIndex()); editor && editor->isVisible())
        editor->setFocus();
    else if (QWidget *w = focusWidget(); w && w != this && isAncestorOf(w) && w->isVisible())
        w->setFocus();
    else
        setFocus();
}

int TPmDBGrid::FirstEditableColumn() const
{
    for (int i = 0; i < m_model->columnCount(); ++i) {
        const int logical = horizontalHeader()->logicalIndex(i);
        const TPmDBColumn &c = m_model->Columns().at(logical);
        const db::Field *f = m_model->FieldOf(logical);
        if (c.Visible && !isColumnHidden(logical) && !c.ReadOnly && f && (f->Calculated() || !f->ReadOnly()))
            return logical + 1;
    }
    return 0;
}

int TPmDBGrid::ColumnOfField(const QString &fieldName) const
{
    const auto &cols = m_model->Columns();
    for (int i = 0; i < cols.size(); ++i) {
        if (cols.at(i).FieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void TPmDBGrid::ShowColumn(const QString &fieldName, bool visible)
{
    const int i = ColumnOfField(fieldName);
    if (i < 0)
        return;
    TPmDBColumn &c = m_model->ColumnsRef()[i];
    if (c.Visible == visible)
        return;
    c.Visible = visible;
    setColumnHidden(i, !visible);
    // A column hidden when the layout was saved comes back with no width
    // (older settings hold 0): it is shown with its designed width.
    if (visible && columnWidth(i) <= 0)
        setColumnWidth(i, designWidth(i));
    if (DataSet() && DataSet()->Active())
        DataSet()->Refresh();
}

void TPmDBGrid::MarkSortColumns()
{
    QStringList fields;
    if (auto *table = qobject_cast<db::Table *>(DataSet()))
        fields = table->IndexFields();
    m_model->SetBoldFields(fields);
}

int TPmDBGrid::CurrentColumn() const
{
    return currentIndex().isValid() ? currentIndex().column() : -1;
}

void TPmDBGrid::SelectField(const QString &fieldName)
{
    const int col = ColumnOfField(fieldName);
    const int row = m_model->CurrentRow();
    if (col < 0 || row < 0)
        return;
    m_following = true;
    selectionModel()->setCurrentIndex(m_model->index(row, col), QItemSelectionModel::ClearAndSelect);
    m_following = false;
}

void TPmDBGrid::SaveLayout(IniFile &ini, const QString &section) const
{
    for (int i = 0; i < m_model->columnCount(); ++i) {
        const TPmDBColumn &c = m_model->Columns().at(i);
        // A hidden column shows no width; the width it is shown with again is saved.
        const int width = isColumnHidden(i) ? hiddenColumnWidth(i) : columnWidth(i);
        ini.writeString(section, QStringLiteral("%1.%2").arg(objectName(), c.FieldName),
                        QStringLiteral("%1,%2").arg(horizontalHeader()->visualIndex(i)).arg(width));
    }
}

int TPmDBGrid::designWidth(int column) const
{
    const int width = column >= 0 && column < m_design.size() ? m_design.at(column).Width : 0;
    return width > 0 ? width : horizontalHeader()->defaultSectionSize();
}

// The width a hidden column gets back when it is shown (Qt keeps it while
// the section is hidden; it is 0 when the column came hidden without one).
int TPmDBGrid::hiddenColumnWidth(int column) const
{
    auto *self = const_cast<TPmDBGrid *>(this);
    QHeaderView *h = self->horizontalHeader();
    const QSignalBlocker block(h);
    h->showSection(column);
    const int width = h->sectionSize(column);
    h->hideSection(column);
    return width > 0 ? width : designWidth(column);
}

void TPmDBGrid::LoadLayout(const IniFile &ini, const QString &section)
{
    QList<std::pair<int, int>> order; // (stored index, logical column)
    for (int i = 0; i < m_model->columnCount(); ++i) {
        const QString key = QStringLiteral("%1.%2").arg(objectName(), m_model->Columns().at(i).FieldName);
        if (!ini.valueExists(section, key))
            continue;
        const QStringList parts = ini.readString(section, key).split(QLatin1Char(','));
        bool okIndex = false;
        bool okWidth = false;
        const int index = parts.value(0).trimmed().toInt(&okIndex);
        const int width = parts.value(1).trimmed().toInt(&okWidth);
        // a hidden column has no width on screen: it keeps the one it had
        if (okWidth && width > 0)
            setColumnWidth(i, width);
        if (okIndex)
            order << std::pair<int, int>{index, i};
    }
    std::sort(order.begin(), order.end());
    QHeaderView *h = horizontalHeader();
    for (const auto &[index, logical] : order) {
        const int target = qBound(0, index, m_model->columnCount() - 1);
        h->moveSection(h->visualIndex(logical), target);
    }
}

void TPmDBGrid::RestoreDesignLayout()
{
    QHeaderView *h = horizontalHeader();
    for (int i = 0; i < m_model->columnCount(); ++i)
        h->moveSection(h->visualIndex(i), i);
    m_model->SetColumns(m_design);
    applyWidths();
}

bool TPmDBGrid::CanEditAcceptKey(QChar &key, const QString &text, bool hasSelection) const
{
    const db::Field *f = m_model->FieldOf(CurrentColumn());
    bool accepted = true;
    if (f) {
        if (TPmFieldEX *ed = TPmFieldEX::EditorOf(*f))
            accepted = ed->IsValidKey(key);
    }
    if (accepted && key.unicode() >= 32 && !hasSelection) {
        const int limit = GetEditLimit();
        accepted = limit == 0 || text.size() < limit;
    }
    return accepted;
}

int TPmDBGrid::GetEditLimit() const
{
    const db::Field *f = m_model->FieldOf(CurrentColumn());
    if (!f)
        return 0;
    if (f->DataType() == db::FieldType::String && f->Size() > 0)
        return f->Size();
    if (TPmFieldEX *ed = TPmFieldEX::EditorOf(*f))
        return ed->ValidLength;
    return 0;
}

namespace {

const char *const kEditorRow = "rdeskEditorRow";
const char *const kEditorColumn = "rdeskEditorColumn";
const char *const kPickListView = "rdeskPickListView";
const char *const kEditRefused = "rdeskEditRefused";
const char *const kEditorText = "rdeskEditorText";
const char *const kEditorRowId = "rdeskEditorRowId";

// The open cell editor while the view still holds it. The view closes an
// editor by itself (Enter, Tab, a reset of the rows) and deletes it later:
// until then the pointer is set but the editor is no longer the view's, and
// committing or closing it again would be refused.
QWidget *liveEditor(const TPmDBGrid &grid)
{
    QWidget *editor = grid.OpenEditor();
    if (!editor)
        return nullptr;
    const QModelIndex at =
        grid.Model()->index(editor->property(kEditorRow).toInt(), editor->property(kEditorColumn).toInt());
    return at.isValid() && grid.indexWidget(at) == editor ? editor : nullptr;
}

// What the editor shows was refused by the record (its start of the edit or
// its commit): it is in no record.
void markRefused(QWidget *editor)
{
    editor->setProperty(kEditRefused, true);
    if (auto *combo = qobject_cast<QComboBox *>(editor); combo && combo->lineEdit())
        combo->lineEdit()->setProperty(kEditRefused, true);
}

// The record of a cell (0: the new record of an insert).
qint64 editedRowId(const TPmDBGrid *grid, const QModelIndex &index)
{
    const db::DataSet *ds = grid->DataSet();
    return ds && index.row() < ds->RecordCount() ? ds->BookmarkAt(index.row()).id : 0;
}

bool shownRefused(const QWidget *editor)
{
    if (auto *combo = qobject_cast<const QComboBox *>(editor); combo && combo->lineEdit())
        return combo->lineEdit()->property(kEditRefused).toBool() || editor->property(kEditRefused).toBool();
    return editor->property(kEditRefused).toBool();
}

} // namespace

void TPmDBGrid::commitData(QWidget *editor)
{
    if (!editor)
        return;
    // Writing the text may show a box or ask a question (a refusal, a
    // lookup's choice), and while that runs the rows may be read anew (the
    // other desk's lock found gone) and the view release the editor: it is
    // deleted only once the commit below has returned, which still uses it.
    if (released(editor))
        return; // not the view's any more: nothing of it is written
    m_committing.append(editor);
    QTableView::commitData(editor);
    m_committing.removeOne(editor);
    if (released(editor)) {
        // the rows were read anew meanwhile: the editor shown now (opened
        // again with this one's text) counts
        if (!Committing(editor) && m_deleteLater.removeAll(editor) > 0)
            editor->deleteLater();
        return;
    }
    m_refusedEditor = m_model->LastEditRefused() ? editor : nullptr;
    if (m_refusedEditor)
        markRefused(editor);
}

bool TPmDBGrid::released(const QWidget *editor) const
{
    return editor && std::any_of(m_released.begin(), m_released.end(),
                                 [editor](const QPointer<QWidget> &r) { return r.data() == editor; });
}

void TPmDBGrid::ReleaseEditor(QWidget *editor)
{
    m_released.removeAll(QPointer<QWidget>());
    m_deleteLater.removeAll(QPointer<QWidget>());
    if (!released(editor))
        m_released.append(editor);
    if (Committing(editor))
        m_deleteLater.append(editor);
    else
        editor->deleteLater();
}

void TPmDBGrid::holdOpenEditor()
{
    m_held.reset();
    QWidget *editor = liveEditor(*this);
    db::DataSet *ds = DataSet();
    if (!editor || !ds || !ds->Active())
        return;
    // Held when it holds what no record holds: a text the record refused
    // (its commit runs, or ran and was refused) or one typed and not yet
    // written. An editor showing what the cell gave it is simply closed.
    const bool refused = shownRefused(editor) || (Committing(editor) && m_model->LastEditRefused());
    if (!refused && !EditorChanged())
        return;
    // the editor is on the current record, which the rows read anew keep
    // (where they place it): a stored one, or the new record of an insert
    const qint64 rowId = editor->property(kEditorRowId).toLongLong();
    const bool onNewRecord = rowId == 0 && ds->State() == db::dsInsert
                             && editor->property(kEditorRow).toInt() == m_model->CurrentRow();
    if (!onNewRecord && (rowId == 0 || rowId != ds->RecordId()))
        return;
    QString text;
    if (auto *combo = qobject_cast<QComboBox *>(editor))
        text = combo->currentText();
    else if (auto *edit = qobject_cast<QLineEdit *>(editor))
        text = edit->text();
    else
        return;
    m_held = HeldEditor{rowId, editor->property(kEditorColumn).toInt(), text, refused,
                        editor->hasFocus() || editor->isAncestorOf(QApplication::focusWidget())};
}

void TPmDBGrid::reopenHeldEditor()
{
    const std::optional<HeldEditor> held = std::exchange(m_held, std::nullopt);
    if (!held || !isVisible() || !DataSet() || !DataSet()->Active() || m_model->CurrentRow() < 0)
        return;
    const bool onNewRecord = held->rowId == 0;
    if (onNewRecord ? DataSet()->State() != db::dsInsert : DataSet()->RecordId() != held->rowId)
        return;
    const QModelIndex at = m_model->index(m_model->CurrentRow(), held->column);
    if (!at.isValid())
        return;
    m_following = true;
    selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
    m_following = false;
    edit(at);
    QWidget *editor = liveEditor(*this);
    if (!editor)
        return;
    if (held->refused)
        markRefused(editor);
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        combo->setEditText(held->text);
    } else if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
        edit->setText(held->text);
    }
    if (held->focused)
        editor->setFocus();
}

void TPmDBGrid::CommitEditor()
{
    if (QWidget *editor = liveEditor(*this)) {
        commitData(editor);
        if (!m_model->LastWriteAccepted())
            silentAbort();
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void TPmDBGrid::DropEditor()
{
    if (QWidget *editor = liveEditor(*this)) {
        m_droppingEditor = true;
        closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
        m_droppingEditor = false;
    }
}

bool TPmDBGrid::EditorChanged() const
{
    QWidget *editor = liveEditor(*this);
    if (!editor)
        return false;
    const QString given = editor->property(kEditorText).toString();
    if (auto *combo = qobject_cast<QComboBox *>(editor))
        return combo->currentText() != given;
    if (auto *edit = qobject_cast<QLineEdit *>(editor))
        return edit->text() != given;
    return false;
}

void TPmDBGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    // An editor the view released while its commit ran (the rows were read
    // anew) is no longer the view's: the one opened again in its place stays.
    if (!editor || released(editor) || Committing(editor))
        return;
    const bool refused = editor && editor == m_refusedEditor;
    m_refusedEditor = nullptr;
    if (refused && hint != QAbstractItemDelegate::RevertModelCache && isVisible()) {
        const QModelIndex at =
            m_model->index(editor->property(kEditorRow).toInt(), editor->property(kEditorColumn).toInt());
        if (at == currentIndex() && indexWidget(at) == editor)
            return;
    }
    // Only Escape closes an editor of the user's with its text thrown away
    // (DropEditor is the program's own).
    const bool escaped = hint == QAbstractItemDelegate::RevertModelCache && !m_droppingEditor
                         && editor == liveEditor(*this);
    QTableView::closeEditor(editor, hint);
    if (escaped)
        endUnchangedEdit();
    emit editorClosed();
}

void TPmDBGrid::endUnchangedEdit()
{
    db::DataSet *ds = DataSet();
    // A new record stays: the user asked for it, and a second Escape drops it.
    if (!ds || !ds->Active() || ds->State() != db::dsEdit)
        return;
    if (RecordHasChanges ? RecordHasChanges() : ds->Modified())
        return;
    runGuarded([ds] { ds->Cancel(); });
}

void TPmDBGrid::OpenPickList(const QString &text)
{
    // Called while the cell editor hands its text over. When Tab or Enter
    // has closed the editor meanwhile, the cell is opened again for the
    // choice, so that the refused text never goes without a word.
    const QPersistentModelIndex cell = currentIndex();
    QTimer::singleShot(0, this, [this, text, cell] {
        auto *combo = qobject_cast<QComboBox *>(m_editor.data());
        if ((!combo || !combo->isVisible()) && cell.isValid() && isVisible()) {
            if (currentIndex() != cell)
                setCurrentIndex(cell);
            edit(cell);
            combo = qobject_cast<QComboBox *>(m_editor.data());
        }
        if (!combo || !combo->isVisible())
            return;
        const int i = combo->findText(text, Qt::MatchFixedString);
        if (i >= 0)
            combo->setCurrentIndex(i);
        combo->showPopup();
    });
}

bool TPmDBGrid::isTabStop(int column) const
{
    const TPmDBColumn &c = m_model->Columns().at(column);
    const db::Field *f = m_model->FieldOf(column);
    if (!c.Visible || isColumnHidden(column))
        return false;
    if (c.ButtonStyle == cbsEllipsis)
        return true;
    if (f && f->Calculated())
        return !c.ReadOnly;
    return !c.ReadOnly && f && !f->ReadOnly();
}

QModelIndex TPmDBGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    if ((action == MoveNext || action == MovePrevious) && m_model->columnCount() > 0) {
        const QModelIndex cur = currentIndex();
        if (cur.isValid()) {
            QHeaderView *h = horizontalHeader();
            const int step = action == MoveNext ? 1 : -1;
            for (int v = h->visualIndex(cur.column()) + step; v >= 0 && v < m_model->columnCount(); v += step) {
                const int logical = h->logicalIndex(v);
                if (isTabStop(logical))
                    return m_model->index(cur.row(), logical);
            }
            return cur;
        }
    }
    return QTableView::moveCursor(action, modifiers);
}

void TPmDBGrid::keyPressEvent(QKeyEvent *event)
{
    m_clickEdit.stop();
    if (event->key() == Qt::Key_Escape && DataSet() && DataSet()->Active()
        && (DataSet()->State() == db::dsEdit || DataSet()->State() == db::dsInsert)) {
        runGuarded([this] { DataSet()->Cancel(); });
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void TPmDBGrid::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex idx = indexAt(event->position().toPoint());
    if (!idx.isValid()) {
        // A press where the grid has no cell does nothing.
        event->accept();
        return;
    }
    m_mouseCol = idx.column();
    m_mouseRow = idx.row();
    m_clickEdit.stop();
    m_pressOnCurrent = event->button() == Qt::LeftButton && idx == currentIndex()
                       && selectionModel()->isSelected(idx);
    const TPmDBColumn &c = m_model->Columns().at(idx.column());
    const db::Field *f = m_model->FieldOf(idx.column());
    const bool readOnly = c.ReadOnly || (f && !f->Calculated() && f->ReadOnly());
    if (readOnly && c.ButtonStyle != cbsEllipsis && event->button() == Qt::LeftButton) {
        // The row is selected; the read-only cell does not get the focus.
        const int col = currentIndex().isValid() ? currentIndex().column() : qMax(0, FirstEditableColumn() - 1);
        setCurrentIndex(m_model->index(idx.row(), col));
        setFocus();
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

void TPmDBGrid::mouseReleaseEvent(QMouseEvent *event)
{
    const bool onCurrent = m_pressOnCurrent && event->button() == Qt::LeftButton
                           && indexAt(event->position().toPoint()) == currentIndex();
    m_pressOnCurrent = false;
    QTableView::mouseReleaseEvent(event);
    if (onCurrent && (editTriggers() & QAbstractItemView::AnyKeyPressed) && state() != QAbstractItemView::EditingState)
        m_clickEdit.start(QApplication::doubleClickInterval());
}

void TPmDBGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    m_clickEdit.stop();
    m_pressOnCurrent = false;
    const QModelIndex idx = indexAt(event->position().toPoint());
    db::Field *f = m_model->FieldOf(idx.column());
    if (idx.isValid() && isBooleanField(f) && !f->ReadOnly() && !m_model->Columns().at(idx.column()).ReadOnly
        && DataSet()) {
        runGuarded([&] {
            db::DataSet &ds = *DataSet();
            if (ds.State() != db::dsEdit && ds.State() != db::dsInsert)
                ds.Edit();
            f->SetAsBoolean(!f->AsBoolean());
        });
        event->accept();
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

// ---- Delegate ---------------------------------------------------------------------------
namespace {

// Starts the edit of the record at the first key typed into a cell; false
// when it was refused. Refused for another desk's write lock, the keys go on
// into the editor (also those typed while the start waited its moment: no
// box takes them), the status line says the one word of the lock, and the
// editor's commit tries again. Other refusals are said as their handlers say
// them.
bool startEdit(db::DataSet &ds, QWidget *grid)
{
    bool locked = false;
    const bool started = runGuarded([&] {
        try {
            ds.Edit();
        } catch (const db::EDBEngineError &e) {
            if (e.ErrorCode() != db::ErrLocked)
                throw;
            locked = true;
        }
    });
    if (locked) {
        TLockWatch::ShowInStatusLine(grid, TLockWatch::TryAgainText());
        TLockWatch::Instance().Watch();
    }
    return started && !locked;
}

} // namespace

TPmDBGridDelegate::TPmDBGridDelegate(TPmDBGrid *grid)
    : QStyledItemDelegate(grid)
    , m_grid(grid)
{
}

QWidget *TPmDBGridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                         const QModelIndex &index) const
{
    const TPmDBColumn &c = m_grid->Model()->Columns().at(index.column());
    if (!c.PickList.isEmpty()) {
        auto *combo = new QComboBox(parent);
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->addItems(c.PickList);
        // The list is as wide as its longest entry, however narrow the
        // column: entries that differ only at their end stay apart.
        combo->view()->setTextElideMode(Qt::ElideNone);
        combo->view()->setMinimumWidth(combo->view()->sizeHintForColumn(0)
                                       + combo->view()->verticalScrollBar()->sizeHint().width() + 8);
        combo->lineEdit()->installEventFilter(const_cast<TPmDBGridDelegate *>(this));
        connect(combo->lineEdit(), &QLineEdit::textEdited, m_grid, &TPmDBGrid::editorTextEdited);
        connect(combo, &QComboBox::activated, m_grid, &TPmDBGrid::editorTextEdited);
        // Enter in the open list too: it picks the entry and closes the list.
        combo->view()->setProperty(kPickListView, true);
        combo->view()->installEventFilter(const_cast<TPmDBGridDelegate *>(this));
        combo->setProperty(kEditorRow, index.row());
        combo->setProperty(kEditorColumn, index.column());
        combo->setProperty(kEditorRowId, editedRowId(m_grid, index));
        m_grid->SetOpenEditor(combo);
        return combo;
    }
    QWidget *w = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        edit->installEventFilter(const_cast<TPmDBGridDelegate *>(this));
        connect(edit, &QLineEdit::textEdited, m_grid, &TPmDBGrid::editorTextEdited);
    }
    if (w) {
        w->setProperty(kEditorRow, index.row());
        w->setProperty(kEditorColumn, index.column());
        w->setProperty(kEditorRowId, editedRowId(m_grid, index));
    }
    m_grid->SetOpenEditor(w);
    return w;
}

void TPmDBGridDelegate::destroyEditor(QWidget *editor, const QModelIndex &) const
{
    m_grid->ReleaseEditor(editor);
}

void TPmDBGridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const QString text = index.data(Qt::EditRole).toString();
    editor->setProperty(kEditorText, text);
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        combo->setEditText(text);
        // As in a plain cell, the first key typed replaces the text.
        combo->lineEdit()->selectAll();
        return;
    }
    if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
        edit->setText(text);
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void TPmDBGridDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        model->setData(index, combo->currentText(), Qt::EditRole);
        return;
    }
    if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
        model->setData(index, edit->text(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

bool TPmDBGridDelegate::eventFilter(QObject *object, QEvent *event)
{
    // Enter in the open list of a drop-down cell only chooses the item: the
    // entry under the cursor is taken and the list closed here, before the
    // key could reach the window, whose Enter (save the record and start the
    // next) does not run on the same key press. Enter in a closed drop-down
    // cell saves the record, as Enter in a text cell does.
    if (event->type() == QEvent::ShortcutOverride && object->property(kPickListView).toBool()) {
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            auto *view = static_cast<QAbstractItemView *>(object);
            QComboBox *combo = nullptr;
            for (QObject *o = object->parent(); o && !combo; o = o->parent())
                combo = qobject_cast<QComboBox *>(o);
            if (combo && view->currentIndex().isValid())
                combo->setCurrentIndex(view->currentIndex().row());
            if (combo)
                combo->hidePopup();
            event->accept();
            return true;
        }
    }
    // A box of the program (another desk's change refused, a question) takes
    // the focus from the cell editor while it is open: the editor stays as
    // it is, with what was typed, and gets the focus back when the box goes.
    if (event->type() == QEvent::FocusOut) {
        const QWidget *modal = QApplication::activeModalWidget();
        if (auto *editor = qobject_cast<QWidget *>(object); modal && editor && modal != editor->window())
            return false;
    }
    // Enter in a cell editor commits its text and closes it once the editor
    // has had the key, as the base delegate does, but the call that does so
    // later holds the editor by a guard: an editor gone by then (its rows
    // read anew, opened again in its place) is neither written nor closed.
    if (event->type() == QEvent::KeyPress && object->property(kEditorRow).isValid()) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            QMetaObject::invokeMethod(
                this,
                [this, editor = QPointer<QWidget>(static_cast<QWidget *>(object))] {
                    if (!editor)
                        return;
                    emit commitData(editor);
                    if (editor)
                        emit closeEditor(editor, QAbstractItemDelegate::SubmitModelCache);
                },
                Qt::QueuedConnection);
            return false;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        auto *edit = qobject_cast<QLineEdit *>(object);
        auto *key = static_cast<QKeyEvent *>(event);
        const QString t = key->text();
        if (edit && t.size() == 1 && t.at(0).unicode() >= 32) {
            QChar c = t.at(0);
            if (!m_grid->CanEditAcceptKey(c, edit->text(), edit->hasSelectedText())) {
                QApplication::beep();
                return true;
            }
            // The first typed key starts editing the record, so that Enter
            // posts what is typed (the post command follows the record's state).
            // A start the data layer refused (the user was told) is not
            // tried again at every key: the editor keeps what is typed, and
            // its commit tries once more.
            if (db::DataSet *ds = m_grid->DataSet();
                ds && ds->State() == db::dsBrowse && !ds->IsEmpty() && !edit->property(kEditRefused).toBool()) {
                // The record's state change refreshes the open editor with
                // the field's text: the typed key must still replace the
                // selected text (or go where the cursor was), never be
                // appended to the old text.
                const bool allSelected = edit->hasSelectedText() && edit->selectedText() == edit->text();
                const int cursor = edit->cursorPosition();
                const QString before = edit->text();
                if (!startEdit(*ds, m_grid))
                    edit->setProperty(kEditRefused, true);
                // the record read again for the edit's start refreshes the
                // editor: it keeps what it showed
                if (edit->text() != before)
                    edit->setText(before);
                if (allSelected)
                    edit->selectAll();
                else if (!edit->hasSelectedText())
                    edit->setCursorPosition(qMin(cursor, int(edit->text().size())));
            }
            if (c != t.at(0)) {
                edit->insert(QString(c));
                return true;
            }
        }
    }
    auto *combo = object->parent() ? qobject_cast<QComboBox *>(object->parent()) : nullptr;
    // Escape in the text of a closed drop-down cell gives the cell its value
    // back, as in a plain cell (an open list only closes).
    if (combo && event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape
        && static_cast<QKeyEvent *>(event)->modifiers() == Qt::NoModifier && !combo->view()->isVisible()) {
        emit closeEditor(combo, QAbstractItemDelegate::RevertModelCache);
        return true;
    }
    if (object->property(kPickListView).toBool() || combo)
        return false;
    return QStyledItemDelegate::eventFilter(object, event);
}

// ---- TPmDBAuswahlGrid -----------------------------------------------------------------------
TPmDBAuswahlGrid::TPmDBAuswahlGrid(QWidget *parent)
    : QTableView(parent)
    , m_model(new TPmDBGridModel(this))
{
    m_model->PickHighlight = true;
    m_model->RowPicked = [this](int row) {
        if (!m_multiSelect)
            return false;
        const db::DataSet *ds = DataSet();
        return ds && m_selected.contains(ds->BookmarkAt(row).id);
    };
    setModel(m_model);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    keepRowHeaderFitted(this, m_model);
    // A pick list shows its rows whole: its columns follow what they show.
    const auto fitLater = [this] { QMetaObject::invokeMethod(this, [this] { fitColumns(); }, Qt::QueuedConnection); };
    connect(m_model, &QAbstractItemModel::modelReset, this, fitLater);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, fitLater);
    QPalette pal = palette();
    pal.setColor(QPalette::Button, pal.color(QPalette::ToolTipBase));
    horizontalHeader()->setPalette(pal);
    setWordWrap(false);
    showWaitsInStatusLine(this, m_model);
}

void TPmDBAuswahlGrid::showEvent(QShowEvent *event)
{
    QTableView::showEvent(event);
    fitColumns();
}

void TPmDBAuswahlGrid::fitColumns()
{
    if (!isVisible())
        return;
    for (int c = 0; c < m_model->columnCount(); ++c) {
        if (isColumnHidden(c) || columnWidth(c) <= 2)
            continue;
        const int wanted = std::max(sizeHintForColumn(c), horizontalHeader()->sectionSizeHint(c));
        if (wanted > columnWidth(c))
            setColumnWidth(c, wanted);
    }
}

void TPmDBAuswahlGrid::SetDataSet(db::DataSet *dataSet)
{
    if (DataSet())
        disconnect(DataSet(), nullptr, this, nullptr);
    m_model->SetDataSet(dataSet);
    if (!dataSet)
        return;
    connect(dataSet, &db::DataSet::currentRowChanged, this, [this](int row) {
        if (row >= 0 && m_model->columnCount() > 0 && currentIndex().row() != row)
            setCurrentIndex(m_model->index(row, qMax(0, currentIndex().column())));
        repaintRows();
    });
    if (m_model->Columns().isEmpty())
        m_model->SetColumns(columnsFor(m_fieldNames, {}, dataSet));
}

void TPmDBAuswahlGrid::SetFieldNames(const QStringList &names)
{
    m_fieldNames = names;
    m_model->SetColumns(columnsFor(names, {}, DataSet()));
}

QList<db::Bookmark> TPmDBAuswahlGrid::SelectedBookmarks() const
{
    QList<db::Bookmark> out;
    for (qint64 id : m_order) {
        if (m_selected.contains(id))
            out << db::Bookmark{id};
    }
    return out;
}

void TPmDBAuswahlGrid::SelectRow(int row, bool on)
{
    const db::DataSet *ds = DataSet();
    if (!ds)
        return;
    const db::Bookmark bm = ds->BookmarkAt(row);
    if (!bm.isValid())
        return;
    if (on && !m_selected.contains(bm.id)) {
        m_selected.insert(bm.id);
        m_order << bm.id;
    } else if (!on && m_selected.remove(bm.id)) {
        m_order.removeAll(bm.id);
    }
}

void TPmDBAuswahlGrid::ClearSelection()
{
    m_selected.clear();
    m_order.clear();
    repaintRows();
}

void TPmDBAuswahlGrid::SelectAllRows()
{
    ClearSelection();
    const db::DataSet *ds = DataSet();
    if (!ds || !ds->Active())
        return;
    for (int r = 0; r < ds->RecordCount(); ++r)
        SelectRow(r, true);
    repaintRows();
}

void TPmDBAuswahlGrid::MarkSortColumns()
{
    QStringList fields;
    if (auto *table = qobject_cast<db::Table *>(DataSet()))
        fields = table->IndexFields();
    m_model->SetBoldFields(fields);
}

void TPmDBAuswahlGrid::SelectAll()
{
    db::DataSet *ds = DataSet();
    if (!ds || !ds->Active())
        return;
    if (AllSelected) {
        SelectAllRows();
        return;
    }
    if (SelectedCount() > ds->RecordCount()) {
        ClearSelection();
        return;
    }
    // Picks of rows that are gone are dropped.
    for (qint64 id : QList<qint64>(m_order)) {
        if (!ds->BookmarkValid(db::Bookmark{id})) {
            m_selected.remove(id);
            m_order.removeAll(id);
        }
    }
    repaintRows();
}

void TPmDBAuswahlGrid::GridMouseDown(int row, Qt::KeyboardModifiers modifiers)
{
    db::DataSet *ds = DataSet();
    if (!ds || !ds->Active() || ds->IsEmpty() || row < 0 || row >= ds->RecordCount())
        return;
    ds->SetRecNo(row + 1);
    const db::Bookmark bm = ds->BookmarkAt(row);
    if (!m_multiSelect) {
        ClearSelection();
        SelectRow(row, true);
    } else if (!(modifiers & Qt::ShiftModifier)) {
        SelectRow(row, !m_selected.contains(bm.id));
    } else if (!m_selected.isEmpty()) {
        ds->DisableControls();
        for (int r = row; r >= 0; --r) {
            if (m_selected.contains(ds->BookmarkAt(r).id))
                break;
            SelectRow(r, true);
        }
        ds->EnableControls();
        ds->SetRecNo(row + 1);
    }
    AllSelected = false;
    repaintRows();
    emit selectionChangedByUser();
}

void TPmDBAuswahlGrid::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex idx = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton) {
        if (idx.isValid())
            runGuarded([&] { GridMouseDown(idx.row(), event->modifiers()); });
        setFocus();
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

void TPmDBAuswahlGrid::keyPressEvent(QKeyEvent *event)
{
    QTableView::keyPressEvent(event);
    if (event->key() != Qt::Key_Space || !DataSet() || !DataSet()->Active() || DataSet()->IsEmpty())
        return;
    const int row = DataSet()->RecNo() - 1;
    AllSelected = false;
    if (m_multiSelect) {
        SelectRow(row, !m_selected.contains(DataSet()->BookmarkAt(row).id));
    } else {
        ClearSelection();
        SelectRow(row, true);
    }
    repaintRows();
    emit selectionChangedByUser();
}

void TPmDBAuswahlGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    db::DataSet *ds = DataSet();
    if (current.isValid() && ds && ds->Active() && ds->RecNo() != current.row() + 1)
        runGuarded([&] { ds->SetRecNo(current.row() + 1); });
}

void TPmDBAuswahlGrid::repaintRows()
{
    viewport()->update();
}

} // namespace rdesk
