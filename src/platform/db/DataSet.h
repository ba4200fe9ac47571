#pragma once
// The cursor behaviour shared by stored tables (Table) and memory tables
// (MemTable); see Db.h for the model.
//
// A dataset holds the ordered list of the ids of the rows it shows (after
// index order, range and filter) and one current record. Navigation moves
// over that list; the row values come from the storage (Table: a row cache
// filled from SQLite in blocks; MemTable: its own rows). Edits work on a copy
// of the current record until Post writes it; a posted row takes its place in
// the order again, or leaves the cursor when it no longer passes the range or
// filter.
//
// Calls follow the classic order: Edit: BeforeEdit, AfterEdit. Insert/Append:
// BeforeInsert, OnNewRecord, AfterInsert. Post: BeforePost (all handlers, in
// order), the write, AfterWrite, AfterPost (OnPostFailed instead when it
// fails). Cancel: BeforeCancel, AfterCancel. Delete:
// BeforeDelete, the delete, AfterDelete, AfterScroll. Moves: BeforeScroll,
// AfterScroll. OnCalcFields runs whenever a record becomes current and after
// a post or cancel. Moving, Refresh and Locate post a modified record first
// (and cancel an unmodified one); Close discards it. A dataset destroyed while
// open closes without a word: neither its events nor its signals run, since
// whoever added the handlers (a window holding the table as a member) is
// being destroyed with it.
//
// A row that cannot be read (another program holds the file locked beyond
// the busy wait) never leaves the cursor with the values of one record at
// the place of another: a move that cannot read its row raises and leaves
// the cursor where it was, and an order read again (filter, range, index,
// Refresh) that cannot be read, or whose current row cannot, raises and
// keeps the order, filter, range and index of before. Only after a write
// that took the cursor off its row (Delete, a post that moved the row out of
// the range or filter, Cancel of an insert) does the cursor stand on a row
// it could not read: it shows no values, a grid reads the row itself, and
// Edit and Delete read it first (raising while it still cannot be read).

#include "platform/db/Event.h"
#include "platform/db/Field.h"
#include "platform/db/Filter.h"

#include <QHash>
#include <QObject>
#include <QVariant>
#include <QVector>

#include <any>
#include <functional>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace rdesk::db {

class EDatabaseError;

enum class DataSetState { Inactive, Browse, Edit, Insert, CalcFields, Filter };
inline constexpr DataSetState dsInactive = DataSetState::Inactive;
inline constexpr DataSetState dsBrowse = DataSetState::Browse;
inline constexpr DataSetState dsEdit = DataSetState::Edit;
inline constexpr DataSetState dsInsert = DataSetState::Insert;
inline constexpr DataSetState dsCalcFields = DataSetState::CalcFields;
inline constexpr DataSetState dsFilter = DataSetState::Filter;

struct LocateOptions
{
    bool caseInsensitive = false; // texts compare without regard to letter case
    bool partialKey = false;      // a text value matches the beginning of the field
};
inline constexpr LocateOptions loCaseInsensitive{true, false};
inline constexpr LocateOptions loPartialKey{false, true};

struct FilterOptions
{
    bool caseInsensitive = false;
};

// Identifies a row across moves, refreshes and other cursors of the table.
struct Bookmark
{
    qint64 id = 0;
    bool isValid() const { return id != 0; }
    bool operator==(const Bookmark &o) const { return id == o.id; }
};

// What an error handler asks for: raise the error, stop silently, try again.
enum class DataAction { Fail, Abort, Retry };

struct RowData
{
    QVector<QVariant> values; // stored fields, in field order
    qint64 version = 0;       // -1: the row no longer exists
};

class DataSet : public QObject
{
    Q_OBJECT

public:
    explicit DataSet(QObject *parent = nullptr);
    ~DataSet() override;

    // Opening and closing
    void Open();
    void Close();
    bool Active() const { return m_state != DataSetState::Inactive; }
    void SetActive(bool active) { active ? Open() : Close(); }
    void Refresh();
    DataSetState State() const { return m_state; }

    // Fields. Calculated fields are declared before Open.
    int FieldCount() const { return int(m_fields.size()); }
    Field &Fields(int i) const { return *m_fields.at(std::size_t(i)); }
    Field &FieldByName(const QString &name) const; // raises EDatabaseError when missing
    Field *FindField(const QString &name) const;
    // The same by a name written in the code (no string is made of it).
    Field &FieldByName(QLatin1String name) const;
    Field *FindField(QLatin1String name) const;
    QStringList FieldNames() const;
    void AddCalcField(const QString &name, FieldType type, int size = 0);

    // Navigation
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance);
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    bool IsEmpty() const { return m_ids.empty(); }
    int RecordCount() const { return int(m_ids.size()); }
    int RecNo() const;               // 1-based; -1 while inserting or without a record
    void SetRecNo(int recNo);
    Bookmark GetBookmark() const;
    void GotoBookmark(const Bookmark &bm); // raises EDatabaseError when the row is gone
    bool BookmarkValid(const Bookmark &bm) const;
    qint64 RecordId() const;         // identity of the current row; 0 while inserting or without a record
    // The version of the stored row the record shows, read and unchanged
    // (browse state); -1 otherwise. The same id and version are the same values.
    qint64 RecordVersion() const;

    // Editing
    void Edit();
    void Insert();
    void Append();
    void Post();
    void Cancel();
    void Delete();
    bool Modified() const { return m_modified; }
    // While editing: takes over the stored row as it is now (its version and
    // the fields this edit did not change), so that a post refused with
    // ErrRecordChanged can be tried again. False, and nothing changes, when
    // the row is gone or another user changed a field this edit changed too.
    bool RefreshEditedRecord();
    // The row the cursor stands on as it is stored now (version -1 when it
    // is gone), read again without moving the cursor or changing the record
    // buffer. Version -1 without a row.
    RowData StoredCurrentRow();
    // Takes over `stored`, the current row as StoredCurrentRow read it, in
    // place: the order is not read again and the cursor does not move (the
    // caller has made sure that the row is still the same record). While
    // editing it is what RefreshEditedRecord does with a row read now. In
    // browse state (an edit refused at its start) the record shows the
    // stored values, and the edit begun next still answers for the values
    // read before, which the user saw: its post is refused, and reported by
    // RefreshEditedRecord, when another user changed a field it changes.
    // False, and nothing changes, when the row is gone or conflicts.
    // With `seen` the user has seen the stored row now ("Aktualisieren"
    // during an edit): a field this edit changed keeps what was typed also
    // where another user changed it, and the post answers for the row as
    // stored now; only a row that is gone is refused.
    bool TakeOverStoredRow(const RowData &stored, bool seen = false);
    // Work of the program's own over many rows read before (a batch that
    // corrects team after team while other desks write): begins an edit of
    // the current row as it is stored now. Where another user changed the
    // row since this cursor read it, the row is read again in place (nothing
    // the cursor showed of it is kept, and no user saw it) and the edit
    // begins on that. False, in browse state on the stored row, when the row
    // is gone.
    bool EditAsStored();
    // Forgets the rows read so far; the order stays. A row is read as it is
    // stored now when the cursor next comes to it: for work that goes on
    // over transactions of its own while other desks write between them.
    void ForgetReadRows() { dropCache(); }
    void CheckBrowseMode();
    bool CanModify() const { return !m_readOnly; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool ReadOnly() const { return m_readOnly; }

    // Filtering: the text is kept when filtering is switched off.
    void SetFilter(const QString &text); // raises EFilterError for a bad text
    QString Filter() const { return m_filterText; }
    void SetFiltered(bool on);
    bool Filtered() const { return m_filtered; }
    void SetFilterOptions(FilterOptions options);
    FilterOptions GetFilterOptions() const { return m_filterOptions; }
    // A record filter run for every row while filtering is on (with the
    // dataset standing on that row); true keeps the row.
    void SetOnFilterRecord(std::function<bool(DataSet &)> accept);

    // Searching: keyFields "A;B", one value per field.
    virtual bool Locate(const QString &keyFields, const QVariantList &values, LocateOptions options = {});
    // One field and one value: Locate("IdNr", 12).
    template <typename T, typename = std::enable_if_t<!std::is_convertible_v<T, QVariantList>>>
    bool Locate(const QString &keyField, const T &value, LocateOptions options = {})
    {
        return Locate(keyField, QVariantList{QVariant(value)}, options);
    }

    // Display: while disabled, grids get no notifications; enabling the last
    // time sends one reset.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return m_disableCount > 0; }

    // Rows for a grid without moving the cursor (row = RecNo - 1).
    Bookmark BookmarkAt(int row) const;
    QVariant ValueAt(int row, int fieldIndex);
    QString DisplayTextAt(int row, int fieldIndex);

    // Events (see the call order above).
    Event<DataSet &> BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    Event<DataSet &> BeforeInsert, OnNewRecord, AfterInsert;
    Event<DataSet &> BeforeEdit, AfterEdit, BeforePost, AfterPost;
    // Post, inside: AfterWrite runs as soon as the record is written (also
    // when an edit had nothing to write), before the cursor shows it and
    // before AfterPost; a handler that raises fails the post like a failed
    // write (OnPostError decides). OnPostFailed runs when a post ends without
    // a write: a BeforePost handler, the required-field check or the write
    // raised. Handlers of AfterPost that raise do not undo the post.
    Event<DataSet &> AfterWrite, OnPostFailed;
    Event<DataSet &> BeforeCancel, AfterCancel, BeforeDelete, AfterDelete;
    Event<DataSet &> BeforeScroll, AfterScroll, OnCalcFields, BeforeRefresh, AfterRefresh;
    std::function<DataAction(DataSet &, const EDatabaseError &)> OnEditError, OnPostError, OnDeleteError;

    // Internal: value access for Field.
    const QVariant &fieldValue(int index) const;
    QVariant oldFieldValue(int index) const;
    void setFieldValue(Field &field, const QVariant &value);

signals:
    void dataReset();                 // rows, order or fields changed as a whole
    void rowChanged(int row);         // values of one row changed (-1: the new record)
    void currentRowChanged(int row);  // the cursor moved (-1: no record)
    void stateChanged();

protected:
    // --- storage interface ---
    // Open: set up the storage and return the stored fields (locks, checks).
    virtual QList<FieldDef> doOpen() = 0;
    virtual void doClose() = 0;
    // Recomputes the ordered ids (setOrder) under the range and filter.
    virtual void loadOrder() = 0;
    // Values of the row at position `pos` of the order.
    virtual const RowData &rowAt(int pos) = 0;
    // Forgets cached rows (Refresh).
    virtual void dropCache() {}
    // Raises ErrRecordChanged when the row changed since it was read.
    virtual void doEditCheck(qint64 id, qint64 version) = 0;
    // Writes; raise the engine error on failure.
    virtual qint64 doInsert(QVector<QVariant> &values) = 0;
    virtual qint64 doUpdate(qint64 id, qint64 version, const QVector<QVariant> &values,
                            const std::vector<bool> &changed) = 0;
    virtual void doDelete(qint64 id, qint64 version) = 0;
    // Range check of a row (Table); the filter is checked by the base.
    virtual bool inRange(const QVector<QVariant> &) const { return true; }
    // Puts a posted row into the order (it was erased first when it was
    // there) and returns its position. `atPos` is where the cursor stood.
    virtual int placeFor(qint64 id, const QVector<QVariant> &values, int atPos, bool inserted, bool appended) = 0;
    // Keeps per-entry data of subclasses (index keys) in step with the order.
    virtual void orderInserted(int, const QVector<QVariant> &) {}
    virtual void orderErased(int) {}
    virtual void orderReset() {}
    // What a subclass keeps in step with the order (index keys), taken before
    // the order is read again and given back when that fails.
    virtual std::any orderState() const { return {}; }
    virtual void restoreOrderState(std::any) {}
    // True when an edited row at `pos` keeps its place in the order.
    virtual bool keyUnchanged(int, const QVector<QVariant> &) const { return false; }

    // --- helpers for subclasses ---
    // Closes from the destructor of a subclass: no event handler and no
    // signal runs (they belong to an owner that is going too).
    void closeForDestruction() noexcept;
    void setOrder(std::vector<qint64> ids);
    void insertOrder(int pos, qint64 id, const QVector<QVariant> &values);
    void eraseOrder(int pos);
    const std::vector<qint64> &orderIds() const { return m_ids; }
    int currentPos() const { return m_pos; }
    bool appending() const { return m_appending; }
    int storedFieldCount() const { return m_storedCount; }
    bool filterActive() const { return m_filtered && (!m_filterExpr.isEmpty() || bool(m_onFilter)); }
    bool filterExprActive() const { return m_filtered && !m_filterExpr.isEmpty(); }
    bool filterCallbackActive() const { return m_filtered && bool(m_onFilter); }
    const FilterExpr &compiledFilter() const { return m_filterExpr; }
    bool passesFilterCallback(const QVector<QVariant> &values);
    bool passesFilter(const QVector<QVariant> &values);
    void checkActive() const;
    void checkInactive() const;
    // Reloads the order keeping the current row when it is still there (or
    // going to the first row). When the order or that row cannot be read, the
    // order and the current record stay those of before and the error passes
    // on: a caller puts back the settings it changed for the new order.
    void reloadKeepingRow(bool gotoFirst);
    // After the subclass changed the order in place (rows of a rollback
    // taken out or put back): the cursor stands on its record again, read
    // anew, or near its place when the record left the order.
    void standOnRecordAgain();
    // Forgets the calculated values kept for row `id`.
    void forgetCalculated(qint64 id) { m_calcCache.remove(id); }
    void moveTo(int pos, bool scrollEvents);
    void notifyReset();
    int findIdLinear(qint64 id) const;
    virtual int findPos(qint64 id) const { return findIdLinear(id); }
    bool matchesLocate(const QVector<QVariant> &row, const QList<int> &fields, const QVariantList &values,
                       LocateOptions options) const;
    QList<int> locateFields(const QString &keyFields, const QVariantList &values, QVariantList &converted) const;

private:
    void setupFields(const QList<FieldDef> &stored);
    void compileFilter();
    // Makes the row at `pos` (-1: none) the current record. The row is read
    // first: when that fails, the error passes on and the cursor stays as it
    // was; with `unreadOnFailure` (after a write, which stands) the cursor
    // stands on the row unread instead.
    void readRecord(int pos, bool unreadOnFailure = false);
    // The record an edit that wrote nothing was made on, as stored, or as it
    // was read before the edit when it cannot be read now.
    void readEditedRecordAgain();
    // Reads the current record when the cursor stands on it unread.
    void readIfUnread();
    void computeCalcFields();
    void setState(DataSetState s);
    void beginInsert(bool append);
    void checkRequired() const;
    // Writes the record buffer `values` (an insert gives `id`, an update the
    // new `version`); false when an edit changed nothing.
    bool postWrite(QVector<QVariant> &values, qint64 &id, qint64 &version);
    void afterWrite(qint64 id, bool inserted, int oldPos);
    template <typename F> void withErrorAction(const std::function<DataAction(DataSet &, const EDatabaseError &)> &h, F body);
    // Puts the dataset on another row's values for a callback (calc, filter, grid).
    template <typename F> auto onRow(const QVector<QVariant> &values, DataSetState state, F body);

    std::vector<std::unique_ptr<Field>> m_fields;
    // Field names without regard to letter case: looking one up allocates
    // nothing (FieldByName runs for every cell of many lists).
    std::unordered_map<QString, int, NameHash, NameEqual> m_fieldIndex;   // name -> index
    struct LocateKey
    {
        QString text;       // the fields of a search, as given
        QList<int> fields;  // their indexes
    };
    mutable std::vector<LocateKey> m_locateKeys; // of the last searches, the latest first
    QList<FieldDef> m_calcDefs;
    int m_storedCount = 0;

    std::vector<qint64> m_ids;
    int m_pos = -1;
    bool m_bof = true;
    bool m_eof = true;

    DataSetState m_state = DataSetState::Inactive;
    QVector<QVariant> m_buf;              // stored fields of the current record
    QVector<QVariant> m_calc;             // calculated fields of the current record
    QVector<QVariant> m_orig;             // stored fields before the edit
    std::vector<bool> m_changed;
    qint64 m_bufId = 0;
    qint64 m_bufVersion = 0;
    // The record as read before TakeOverStoredRow replaced it in browse
    // state: what a field the next edit changes is checked against.
    QVector<QVariant> m_seen;
    qint64 m_seenVersion = -1;
    bool m_unread = false;                // on a row that could not be read: no values
    bool m_modified = false;
    bool m_appending = false;
    bool m_readOnly = false;

    QString m_filterText;
    FilterExpr m_filterExpr;
    bool m_filtered = false;
    FilterOptions m_filterOptions;
    std::function<bool(DataSet &)> m_onFilter;

    int m_disableCount = 0;
    bool m_resetPending = false;
    bool m_destroying = false; // closing from the destructor: no events

    QHash<qint64, QVector<QVariant>> m_calcCache; // grid rows' calculated values
};

// While one lives on this thread, Refresh leaves a dataset whose record is
// being edited or inserted as it is, instead of posting the record first:
// "Aktualisieren" during an edit keeps what was typed (the frame reads the
// edited row again in place, TakeOverStoredRow with `seen`).
class KeepEditsOnRefresh
{
public:
    KeepEditsOnRefresh();
    ~KeepEditsOnRefresh();
    KeepEditsOnRefresh(const KeepEditsOnRefresh &) = delete;
    KeepEditsOnRefresh &operator=(const KeepEditsOnRefresh &) = delete;
    static bool Active();
};

} // namespace rdesk::db
