// Dataset: opening, fields, navigation, filters, searching and display.
// Editing is in DataSetEdit.cpp.

#include "platform/db/DataSet.h"

#include "platform/Errors.h"
#include "platform/db/Collation.h"
#include "platform/db/DbError.h"
#include "platform/db/Values.h"

#include <algorithm>
#include <iterator>

namespace rdesk::db {

namespace {
// Stands in for a value the record buffers do not hold, so that fieldValue can return a reference
// even when there is no record. Being a function-local static, it outlives every caller that keeps
// the reference.
const QVariant &nullVariant()
{
    static const QVariant v;
    return v;
}
} // namespace

DataSet::DataSet(QObject *parent) : QObject(parent) {}

// The dataset cannot close itself here: doClose is pure virtual and the subclass part is already
// destroyed by now. A subclass therefore calls closeForDestruction from its own destructor.
DataSet::~DataSet() = default;

// Swaps the record buffer, the calculated values and the state for the length of one callback, so
// that handlers reading fields see another row. Position, record id and version are not swapped:
// RecNo and RecordId still tell the cursor's own row. m_state is written directly, so no
// stateChanged is sent.
template <typename F>
auto DataSet::onRow(const QVector<QVariant> &values, DataSetState state, F body)
{
    const QVector<QVariant> savedBuf = m_buf;
    const QVector<QVariant> savedCalc = m_calc;
    const DataSetState savedState = m_state;
    m_buf = values;
    m_calc = QVector<QVariant>(m_calcDefs.size());
    m_state = state;
    // Restores in a destructor so that the cursor's own record comes back also when the callback
    // raises. It refers to the saved copies above, which must be declared before it so that they
    // are destroyed after it.
    struct Restore
    {
        DataSet *ds;
        const QVector<QVariant> &buf;
        const QVector<QVariant> &calc;
        DataSetState state;
        ~Restore()
        {
            ds->m_buf = buf;
            ds->m_calc = calc;
            ds->m_state = state;
        }
    } restore{this, savedBuf, savedCalc, savedState};
    return body();
}

void DataSet::checkActive() const
{
    if (m_state == DataSetState::Inactive)
        throw EDatabaseError(QStringLiteral("Datenmenge ist geschlossen"));
}

void DataSet::checkInactive() const
{
    if (m_state != DataSetState::Inactive)
        throw EDatabaseError(QStringLiteral("Nicht möglich bei geöffneter Datenmenge"));
}

// ---------------------------------------------------------------- opening

void DataSet::Open()
{
    // Opening an open dataset does nothing, and no event runs.
    if (Active())
        return;
    BeforeOpen(*this);
    // Runs before the try block: when doOpen itself raises, doClose is not called for it.
    const QList<FieldDef> stored = doOpen();
    try {
        // The steps depend on each other: the filter is compiled against the field index, the
        // order is loaded under the compiled filter, and the first record needs the order. The
        // state is already Browse while the first record is read.
        setupFields(stored);
        compileFilter();
        m_state = DataSetState::Browse;
        m_calcCache.clear();
        loadOrder();
        readRecord(m_ids.empty() ? -1 : 0);
    } catch (...) {
        // Back to a closed dataset: the state, the order and the subclass's data for it are
        // cleared before the storage is closed. AfterOpen and the signals have not run yet at this
        // point.
        m_state = DataSetState::Inactive;
        m_ids.clear();
        orderReset();
        m_buf.clear();
        doClose();
        throw;
    }
    m_bof = true;
    m_eof = m_ids.empty();
    emit stateChanged();
    notifyReset();
    AfterOpen(*this);
    if (!m_ids.empty())
        AfterScroll(*this);
}

// Drops an edit in progress without posting it; the buffers are simply cleared. The state turns
// Inactive before the storage closes, and the signals and AfterClose come last, when handlers find
// a fully closed dataset.
void DataSet::Close()
{
    if (!Active())
        return;
    if (!m_destroying)
        BeforeClose(*this);
    m_state = DataSetState::Inactive;
    m_ids.clear();
    orderReset();
    m_pos = -1;
    m_bof = m_eof = true;
    m_buf.clear();
    m_calc.clear();
    m_orig.clear();
    m_bufId = 0;
    m_unread = false;
    m_modified = false;
    m_calcCache.clear();
    doClose();
    emit stateChanged();
    notifyReset();
    if (!m_destroying)
        AfterClose(*this);
}

// Silences both channels separately: m_destroying holds back the events BeforeClose and
// AfterClose, the signal blocker holds back the Qt signals. As the function is noexcept, an error
// that left it would end the program, so it is logged instead.
void DataSet::closeForDestruction() noexcept
{
    m_destroying = true;
    const QSignalBlocker quiet(this);
    try {
        Close();
    } catch (...) {
        // a destructor cannot report it otherwise
        logDiscardedError("closing a table");
    }
}

namespace {
// A counter rather than a flag, so that nested guards work: with two alive, the end of the inner
// one leaves 1 and the protection stays on. Being per thread, a guard does not affect a refresh on
// another thread.
thread_local int keepEditsOnRefresh = 0;
}

KeepEditsOnRefresh::KeepEditsOnRefresh()
{
    ++keepEditsOnRefresh;
}

KeepEditsOnRefresh::~KeepEditsOnRefresh()
{
    --keepEditsOnRefresh;
}

bool KeepEditsOnRefresh::Active()
{
    return keepEditsOnRefresh > 0;
}

// The pending record is settled first, then the cached rows are dropped, and only then is the
// order read again. With the cache kept, the current row could be shown with its old values.
void DataSet::Refresh()
{
    checkActive();
    if (KeepEditsOnRefresh::Active() && (m_state == DataSetState::Edit || m_state == DataSetState::Insert))
        return; // the record being typed stays as it is
    CheckBrowseMode();
    BeforeRefresh(*this);
    dropCache();
    m_calcCache.clear();
    reloadKeepingRow(false);
    AfterRefresh(*this);
}

// Looks up the current record by its id in the new order. If it is gone, the cursor stays near the
// old place: at position 7 with 5 rows left it goes to position 4. Calculated values are cleared
// and not put back on failure, since ValueAt computes them again on demand.
void DataSet::reloadKeepingRow(bool gotoFirst)
{
    const qint64 id = m_bufId;
    const int oldPos = m_pos;
    m_calcCache.clear();
    // Kept until the new order and its current row are read.
    std::vector<qint64> oldIds = m_ids;
    std::any oldState = orderState();
    const QVector<QVariant> oldBuf = m_buf, oldCalc = m_calc;
    const qint64 oldVersion = m_bufVersion;
    const bool oldUnread = m_unread;
    try {
        loadOrder();
        int pos = -1;
        if (!m_ids.empty()) {
            if (gotoFirst) {
                pos = 0;
            } else {
                pos = id ? findPos(id) : -1;
                if (pos < 0)
                    pos = qBound(0, oldPos, int(m_ids.size()) - 1);
            }
        }
        // Runs inside the try block, so a BeforeScroll handler that raises also brings back the
        // old order and record.
        if (gotoFirst)
            BeforeScroll(*this);
        readRecord(pos);
    } catch (...) {
        // The order and the subclass's state for it must go back together, because index keys are
        // kept entry by entry in step with the ids.
        m_ids = std::move(oldIds);
        restoreOrderState(std::move(oldState));
        m_pos = oldPos;
        m_buf = oldBuf;
        m_calc = oldCalc;
        m_bufId = id;
        m_bufVersion = oldVersion;
        m_unread = oldUnread;
        throw;
    }
    m_bof = m_ids.empty() || gotoFirst;
    m_eof = m_ids.empty();
    notifyReset();
    if (!m_disableCount)
        emit currentRowChanged(m_pos);
    if (gotoFirst)
        AfterScroll(*this);
}

// Uses the order as the subclass left it and does not load it again. The change to the order
// stands already, so a row that cannot be read leaves the cursor on it unread instead of raising.
void DataSet::standOnRecordAgain()
{
    const qint64 id = m_bufId;
    int pos = id ? findPos(id) : -1;
    if (pos < 0 && !m_ids.empty())
        pos = qBound(0, m_pos, int(m_ids.size()) - 1);
    readRecord(pos, true);
    m_bof = m_ids.empty();
    m_eof = m_ids.empty();
    notifyReset();
    if (!m_disableCount)
        emit currentRowChanged(m_pos);
}

// ---------------------------------------------------------------- fields

void DataSet::setupFields(const QList<FieldDef> &stored)
{
    std::vector<std::unique_ptr<Field>> old = std::move(m_fields);
    m_fields.clear();
    m_fieldIndex.clear();
    m_locateKeys.clear();
    auto take = [&](const FieldDef &def, bool calc) {
        std::unique_ptr<Field> f;
        for (auto &o : old) {
            // Reuses the Field object of the same name and kind, so pointers and references to it
            // stay valid over closing and reopening. Objects that find no match are destroyed with
            // the old list at the end.
            if (o && o->m_calculated == calc && o->m_def.name.compare(def.name, Qt::CaseInsensitive) == 0) {
                f = std::move(o);
                // A field that was marked required stays so, even if the storage does not report
                // it as required.
                const bool required = f->m_def.required || def.required;
                f->m_def = def;
                f->m_def.required = required;
                break;
            }
        }
        if (!f)
            f = std::make_unique<Field>(*this, def, calc);
        f->m_index = int(m_fields.size());
        // When a name occurs twice, the later field wins the lookup by name; the earlier one is
        // then reached by index only.
        m_fieldIndex.insert_or_assign(def.name, f->m_index);
        m_fields.push_back(std::move(f));
    };
    for (const FieldDef &d : stored)
        take(d, false);
    m_storedCount = int(stored.size());
    for (const FieldDef &d : std::as_const(m_calcDefs))
        take(d, true);
}

Field *DataSet::FindField(const QString &name) const
{
    const auto it = m_fieldIndex.find(name);
    return it == m_fieldIndex.end() ? nullptr : m_fields.at(std::size_t(it->second)).get();
}

Field &DataSet::FieldByName(const QString &name) const
{
    Field *f = FindField(name);
    if (!f)
        throw EDatabaseError(QStringLiteral("Feld '%1' nicht gefunden").arg(name));
    return *f;
}

// Widens the name into a stack buffer to look it up without allocating. Names longer than 64
// characters take the way over a QString.
Field *DataSet::FindField(QLatin1String name) const
{
    char16_t text[64];
    if (name.size() > qsizetype(std::size(text)))
        return FindField(QString(name));
    for (qsizetype i = 0; i < name.size(); ++i)
        text[i] = char16_t(uchar(name.at(i).toLatin1()));
    const auto it = m_fieldIndex.find(QStringView(text, name.size()));
    return it == m_fieldIndex.end() ? nullptr : m_fields.at(std::size_t(it->second)).get();
}

Field &DataSet::FieldByName(QLatin1String name) const
{
    Field *f = FindField(name);
    if (!f)
        throw EDatabaseError(QStringLiteral("Feld '%1' nicht gefunden").arg(name));
    return *f;
}

QStringList DataSet::FieldNames() const
{
    QStringList names;
    for (const auto &f : m_fields)
        names << f->FieldName();
    return names;
}

// Takes effect at the next Open, when setupFields builds the field objects; that is why the
// dataset must be closed. The size is kept for text fields only.
void DataSet::AddCalcField(const QString &name, FieldType type, int size)
{
    checkInactive();
    m_calcDefs.append(FieldDef{name, type, type == FieldType::String ? size : 0, false});
}

// Maps one index range onto two buffers: with 5 stored fields, index 7 is entry 2 of the
// calculated values. Without a record the stored buffer is empty and the shared null value is
// returned.
const QVariant &DataSet::fieldValue(int index) const
{
    if (index < m_storedCount)
        return index < m_buf.size() ? m_buf.at(index) : nullVariant();
    const int c = index - m_storedCount;
    return c < m_calc.size() ? m_calc.at(c) : nullVariant();
}

// During an edit the values come from the copy taken before it; a new record has no old values, so
// they are null. In other states, and for calculated fields, old and current value are the same.
QVariant DataSet::oldFieldValue(int index) const
{
    if (index >= m_storedCount)
        return fieldValue(index);
    if (m_state == DataSetState::Edit && index < m_orig.size())
        return m_orig.at(index);
    return m_state == DataSetState::Insert ? QVariant() : fieldValue(index);
}

// A field reaches its record through these: they are its dataset's part.
const QVariant &Field::stored() const
{
    return m_owner->fieldValue(m_index);
}

QVariant Field::OldValue() const
{
    return m_owner->oldFieldValue(m_index);
}

void Field::SetValue(const QVariant &v)
{
    m_owner->setFieldValue(*this, v);
}

// The row is fetched before any member changes, so a failed read that raises leaves the cursor
// untouched. Otherwise there are three outcomes: row read, row known but unread (null values,
// version -1), or no record (position -1, id 0).
void DataSet::readRecord(int pos, bool unreadOnFailure)
{
    const RowData *row = nullptr;
    if (pos >= 0 && pos < int(m_ids.size())) {
        try {
            row = &rowAt(pos);
        } catch (const EDatabaseError &) {
            if (!unreadOnFailure)
                throw;
            // The write stands; the row is read when it is used.
            logDiscardedError("reading the record a write left the cursor on");
        }
    } else {
        pos = -1;
    }
    m_pos = pos;
    m_seen.clear();
    m_unread = pos >= 0 && !row;
    if (row) {
        m_buf = row->values;
        m_bufId = m_ids[std::size_t(pos)];
        m_bufVersion = row->version;
    } else if (m_unread) {
        m_buf = QVector<QVariant>(m_storedCount);
        m_bufId = m_ids[std::size_t(pos)];
        m_bufVersion = -1; // never a version of the stored row
    } else {
        m_buf.clear();
        m_bufId = 0;
        m_bufVersion = 0;
    }
    // Sized anew for each record, so that a field the handler does not set is null instead of
    // keeping the previous record's value.
    m_calc = QVector<QVariant>(m_calcDefs.size());
    if (row)
        computeCalcFields();
}

// Tries the read again without unreadOnFailure: while the row still cannot be read, the error
// passes on and the record stays unread.
void DataSet::readIfUnread()
{
    if (!m_unread)
        return;
    readRecord(m_pos);
    if (!m_disableCount)
        emit rowChanged(m_pos);
}

void DataSet::computeCalcFields()
{
    if (OnCalcFields.empty())
        return;
    const DataSetState saved = m_state;
    // Set directly and not through setState, so that no stateChanged goes out for each record
    // read. The previous state comes back on both ways out.
    m_state = DataSetState::CalcFields;
    try {
        OnCalcFields(*this);
    } catch (...) {
        m_state = saved;
        throw;
    }
    m_state = saved;
}

void DataSet::setState(DataSetState s)
{
    if (m_state == s)
        return;
    m_state = s;
    emit stateChanged();
}

// ---------------------------------------------------------------- navigation

void DataSet::moveTo(int pos, bool scrollEvents)
{
    if (scrollEvents)
        BeforeScroll(*this);
    readRecord(pos);
    m_bof = m_eof = m_ids.empty();
    if (!m_disableCount)
        emit currentRowChanged(m_pos);
    if (scrollEvents)
        AfterScroll(*this);
}

void DataSet::First()
{
    checkActive();
    CheckBrowseMode();
    BeforeScroll(*this);
    // The order is looked at after BeforeScroll, so changes its handlers make to the order are
    // taken into account.
    readRecord(m_ids.empty() ? -1 : 0);
    m_bof = true;
    m_eof = m_ids.empty();
    if (!m_disableCount)
        emit currentRowChanged(m_pos);
    AfterScroll(*this);
}

void DataSet::Last()
{
    checkActive();
    CheckBrowseMode();
    BeforeScroll(*this);
    readRecord(int(m_ids.size()) - 1);
    m_bof = m_ids.empty();
    m_eof = true;
    if (!m_disableCount)
        emit currentRowChanged(m_pos);
    AfterScroll(*this);
}

void DataSet::Next()
{
    MoveBy(1);
}

void DataSet::Prior()
{
    MoveBy(-1);
}

// Returns the distance really moved, which is smaller than asked for at either end.
int DataSet::MoveBy(int distance)
{
    checkActive();
    CheckBrowseMode();
    if (distance == 0 || (distance > 0 && m_eof) || (distance < 0 && m_bof))
        return 0;
    BeforeScroll(*this);
    const int last = int(m_ids.size()) - 1;
    // With 10 rows and the cursor at position 7, a distance of 5 gives target 9 and moved 2. For
    // an empty dataset both bounds are -1, so the target is -1.
    const int target = qBound(last < 0 ? -1 : 0, m_pos + distance, last);
    const int moved = target - m_pos;
    if (moved != 0)
        readRecord(target);
    // An end flag is set only when the move was cut short. Next onto the last row leaves Eof
    // false; the Next after it moves 0 instead of 1 and sets it, so a loop until Eof also visits
    // the last row.
    m_bof = distance < 0 && moved != distance;
    m_eof = distance > 0 && moved != distance;
    if (moved != 0 && !m_disableCount)
        emit currentRowChanged(m_pos);
    AfterScroll(*this);
    return moved;
}

int DataSet::RecNo() const
{
    if (m_state == DataSetState::Insert || m_pos < 0)
        return -1;
    return m_pos + 1;
}

void DataSet::SetRecNo(int recNo)
{
    checkActive();
    CheckBrowseMode();
    if (m_ids.empty())
        return;
    // Numbers outside the range go to the nearest row: with 5 rows, 0 gives the first and 99 the
    // last.
    moveTo(qBound(0, recNo - 1, int(m_ids.size()) - 1), true);
}

qint64 DataSet::RecordId() const
{
    return m_state == DataSetState::Insert ? 0 : m_bufId;
}

qint64 DataSet::RecordVersion() const
{
    // An answer other than -1 promises that the buffer holds the stored row, so an edit, a
    // calculation, an unread row and an empty dataset all give -1.
    if (m_state != DataSetState::Browse || m_unread || m_bufId == 0 || m_bufVersion < 0)
        return -1;
    return m_bufVersion;
}

Bookmark DataSet::GetBookmark() const
{
    return Bookmark{RecordId()};
}

int DataSet::findIdLinear(qint64 id) const
{
    for (std::size_t i = 0; i < m_ids.size(); ++i) {
        if (m_ids[i] == id)
            return int(i);
    }
    return -1;
}

void DataSet::GotoBookmark(const Bookmark &bm)
{
    checkActive();
    CheckBrowseMode();
    // Searched after CheckBrowseMode, since posting the pending record can move rows in the order.
    const int pos = bm.isValid() ? findPos(bm.id) : -1;
    if (pos < 0)
        throw EDatabaseError(QStringLiteral("Datensatz nicht gefunden"));
    moveTo(pos, true);
}

bool DataSet::BookmarkValid(const Bookmark &bm) const
{
    return Active() && bm.isValid() && findPos(bm.id) >= 0;
}

// ---------------------------------------------------------------- order

void DataSet::setOrder(std::vector<qint64> ids)
{
    m_ids = std::move(ids);
}

// The id goes in before the hook runs, so in orderInserted the subclass finds the new row at `pos`
// already. eraseOrder likewise removes the id first.
void DataSet::insertOrder(int pos, qint64 id, const QVector<QVariant> &values)
{
    m_ids.insert(m_ids.begin() + pos, id);
    orderInserted(pos, values);
}

void DataSet::eraseOrder(int pos)
{
    m_ids.erase(m_ids.begin() + pos);
    orderErased(pos);
}

// ---------------------------------------------------------------- filter

void DataSet::compileFilter()
{
    // Resolves the names of the filter to field indexes. Calculated fields are turned down like
    // unknown ones, because the expression is matched against the stored values alone.
    m_filterExpr.compile([this](const QString &name, FieldDef *def) {
        const auto it = m_fieldIndex.find(name);
        if (it == m_fieldIndex.end() || it->second >= m_storedCount)
            return -1;
        *def = m_fields.at(std::size_t(it->second))->Def();
        return it->second;
    });
}

void DataSet::SetFilter(const QString &text)
{
    // Parsed before anything changes, so a bad text raises with the old filter still in force.
    FilterExpr parsed = FilterExpr::parse(text);
    if (Active() && m_filtered) {
        CheckBrowseMode();
        // After the swap `parsed` holds the old expression, and the swap in the catch block brings
        // it back, already compiled.
        std::swap(parsed, m_filterExpr);
        QString oldText = std::exchange(m_filterText, text);
        try {
            compileFilter();
            reloadKeepingRow(true);
        } catch (...) {
            std::swap(parsed, m_filterExpr);
            m_filterText = std::move(oldText);
            throw;
        }
    } else {
        // Only parsed for now; Open or SetFiltered compiles it against the fields.
        m_filterExpr = parsed;
        m_filterText = text;
    }
}

void DataSet::SetFiltered(bool on)
{
    if (on == m_filtered)
        return;
    if (Active()) {
        CheckBrowseMode();
        // A text set while filtering was off has not been compiled yet. If compiling raises,
        // m_filtered is still unchanged.
        if (on)
            compileFilter();
        m_filtered = on;
        try {
            reloadKeepingRow(true);
        } catch (...) {
            m_filtered = !on;
            throw;
        }
    } else {
        m_filtered = on;
    }
}

void DataSet::SetFilterOptions(FilterOptions options)
{
    // The options affect the filter expression only, so without an active one there is nothing to
    // read again.
    if (!Active() || !filterExprActive()) {
        m_filterOptions = options;
        return;
    }
    CheckBrowseMode();
    const FilterOptions old = std::exchange(m_filterOptions, options);
    try {
        reloadKeepingRow(true);
    } catch (...) {
        m_filterOptions = old;
        throw;
    }
}

void DataSet::SetOnFilterRecord(std::function<bool(DataSet &)> accept)
{
    if (!Active() || !m_filtered) {
        m_onFilter = std::move(accept);
        return;
    }
    CheckBrowseMode();
    std::function<bool(DataSet &)> old = std::exchange(m_onFilter, std::move(accept));
    try {
        reloadKeepingRow(true);
    } catch (...) {
        m_onFilter = std::move(old);
        throw;
    }
}

bool DataSet::passesFilterCallback(const QVector<QVariant> &values)
{
    if (!filterCallbackActive())
        return true;
    // The handler reads the tested row through the dataset's fields while the cursor's own record
    // is set aside.
    return onRow(values, DataSetState::Filter, [&] { return m_onFilter(*this); });
}

bool DataSet::passesFilter(const QVector<QVariant> &values)
{
    // The expression goes first: a row it rejects never reaches the callback, which needs the
    // buffers swapped. A row must pass both.
    if (filterExprActive() && !m_filterExpr.matches(values.constData(), m_filterOptions.caseInsensitive))
        return false;
    return passesFilterCallback(values);
}

// ---------------------------------------------------------------- searching

QList<int> DataSet::locateFields(const QString &keyFields, const QVariantList &values, QVariantList &converted) const
{
    // A routine searches by the same few field lists over and over: their
    // names are read once.
    auto known = std::find_if(m_locateKeys.begin(), m_locateKeys.end(),
                              [&](const LocateKey &k) { return k.text == keyFields; });
    if (known == m_locateKeys.end()) {
        const QStringList names = splitFieldList(keyFields);
        if (names.isEmpty() || names.size() != values.size())
            throw EDatabaseError(QStringLiteral("Suche: %1 Felder, %2 Werte").arg(names.size()).arg(values.size()));
        QList<int> fields;
        for (const QString &name : names) {
            const Field &f = FieldByName(name);
            if (f.Calculated())
                throw EDatabaseError(QStringLiteral("Suche über berechnetes Feld '%1'").arg(f.FieldName()));
            fields << f.Index();
        }
        // Keeps at most four field lists. A hit does not move its entry, so the one dropped is the
        // one inserted longest ago.
        if (m_locateKeys.size() >= 4)
            m_locateKeys.pop_back();
        known = m_locateKeys.insert(m_locateKeys.begin(), LocateKey{keyFields, fields});
    }
    const QList<int> &idx = known->fields;
    // A cached list has skipped the check above, and the same fields may now come with another
    // number of values.
    if (idx.isEmpty() || idx.size() != values.size())
        throw EDatabaseError(QStringLiteral("Suche: %1 Felder, %2 Werte").arg(idx.size()).arg(values.size()));
    converted.clear();
    converted.reserve(idx.size());
    for (int i = 0; i < idx.size(); ++i) {
        const Field &f = *m_fields.at(std::size_t(idx.at(i)));
        // Converted once here to the field's type, so the values need no conversion for each row
        // compared.
        converted << keyValue(f.DataType(), values.at(i), f.Size(), f.FieldName());
    }
    return idx;
}

bool DataSet::matchesLocate(const QVector<QVariant> &row, const QList<int> &fields, const QVariantList &values,
                            LocateOptions options) const
{
    for (int i = 0; i < fields.size(); ++i) {
        const QVariant &a = row.at(fields.at(i));
        const QVariant &b = values.at(i);
        // Null matches only null: searching for null finds rows without a value, and a null field
        // never matches a given value.
        if (b.isNull() || a.isNull()) {
            if (a.isNull() != b.isNull())
                return false;
            continue;
        }
        if (isTextVariant(b) && isTextVariant(a)) {
            const bool cs = !options.caseInsensitive;
            if (options.partialKey ? !startsWithText(a.toString(), b.toString(), cs)
                                   : compareText(a.toString(), b.toString(), cs) != 0)
                return false;
        } else if (compareValues(a, b, true) != 0) {
            return false;
        }
    }
    return true;
}

// Goes through the order from the first row, whatever the cursor's place, and stops at the first
// match. Without a match the cursor does not move and no scroll event runs, though a pending edit
// has been posted or cancelled.
bool DataSet::Locate(const QString &keyFields, const QVariantList &values, LocateOptions options)
{
    checkActive();
    CheckBrowseMode();
    QVariantList conv;
    const QList<int> idx = locateFields(keyFields, values, conv);
    for (int pos = 0; pos < int(m_ids.size()); ++pos) {
        if (matchesLocate(rowAt(pos).values, idx, conv, options)) {
            moveTo(pos, true);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- display

void DataSet::notifyReset()
{
    if (m_disableCount > 0)
        m_resetPending = true;
    else
        emit dataReset();
}

void DataSet::DisableControls()
{
    ++m_disableCount;
}

void DataSet::EnableControls()
{
    // A surplus call is ignored, so the counter cannot become negative.
    if (m_disableCount == 0)
        return;
    if (--m_disableCount == 0) {
        // One reset stands for whatever happened in between, and the cursor's place follows it
        // because currentRowChanged was held back too.
        m_resetPending = false;
        emit dataReset();
        emit currentRowChanged(m_pos);
    }
}

Bookmark DataSet::BookmarkAt(int row) const
{
    if (row < 0 || row >= int(m_ids.size()))
        return {};
    return Bookmark{m_ids[std::size_t(row)]};
}

QVariant DataSet::ValueAt(int row, int fieldIndex)
{
    if (!Active() || fieldIndex < 0 || fieldIndex >= FieldCount())
        return {};
    // The cursor's row comes from the record buffer, so a grid shows what is being typed. During
    // an insert the buffer belongs to the new record, and an unread row has no values in it, so
    // both read the row itself.
    if (row == m_pos && m_state != DataSetState::Insert && !m_unread)
        return fieldValue(fieldIndex);
    if (row < 0 || row >= int(m_ids.size()))
        return {};
    // A copy, because the handler run below may read other rows while these values are still in
    // use.
    const QVector<QVariant> values = rowAt(row).values;
    if (fieldIndex < m_storedCount)
        return values.at(fieldIndex);
    const qint64 id = m_ids[std::size_t(row)];
    auto it = m_calcCache.constFind(id);
    // Calculated once per row and kept under its id, so that a grid asking for several cells runs
    // OnCalcFields once. The entry must be forgotten when the row's values change.
    if (it == m_calcCache.constEnd()) {
        const QVector<QVariant> calc = onRow(values, DataSetState::CalcFields, [&] {
            OnCalcFields(*this);
            return m_calc;
        });
        it = m_calcCache.insert(id, calc);
    }
    return it->value(fieldIndex - m_storedCount);
}

QString DataSet::DisplayTextAt(int row, int fieldIndex)
{
    if (!Active() || fieldIndex < 0 || fieldIndex >= FieldCount())
        return {};
    Field &f = Fields(fieldIndex);
    if (row == m_pos && m_state != DataSetState::Insert && !m_unread)
        return f.DisplayText();
    if (row < 0 || row >= int(m_ids.size()))
        return {};
    const QVector<QVariant> values = rowAt(row).values;
    QVector<QVariant> calc;
    if (!m_calcDefs.isEmpty()) {
        // Fetched before onRow below, which starts with empty calculated values. ValueAt takes
        // them from its cache or computes them.
        for (int i = 0; i < m_calcDefs.size(); ++i)
            calc << ValueAt(row, m_storedCount + i);
    }
    return onRow(values, DataSetState::Browse, [&] {
        m_calc = calc;
        return f.DisplayText();
    });
}

} // namespace rdesk::db
