// Dataset: edit, insert, post, cancel, delete and field writes.

#include "platform/Errors.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Values.h"

namespace rdesk::db {

// Runs body until it succeeds, so body must be repeatable from its start: a Retry answer runs it
// again in full. Without a handler, or on Fail, the caught EDatabaseError goes on to the caller
// unchanged. Exceptions of other types pass through without the handler being asked.
template <typename F>
void DataSet::withErrorAction(const std::function<DataAction(DataSet &, const EDatabaseError &)> &handler, F body)
{
    for (;;) {
        try {
            body();
            return;
        } catch (const EDatabaseError &e) {
            if (!handler)
                throw;
            switch (handler(*this, e)) {
            case DataAction::Retry:
                continue;
            case DataAction::Abort:
                silentAbort();
            case DataAction::Fail:
                throw;
            }
        }
    }
}

// Ends a pending edit or insert before the cursor does something else. A modified record is
// posted, an untouched one is dropped; if Post throws, the exception reaches the caller and stops
// what it was about to do.
void DataSet::CheckBrowseMode()
{
    checkActive();
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert) {
        if (m_modified)
            Post();
        else
            Cancel();
    }
}

void DataSet::Edit()
{
    checkActive();
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return;
    // With no record to edit, the call turns into an insert, which makes its own read-only check
    // and fires the insert events instead of the edit ones.
    if (m_ids.empty()) {
        Insert();
        return;
    }
    if (m_readOnly)
        throw EDatabaseError(QStringLiteral("Datenmenge kann nicht geändert werden"));
    // The check below needs the id and version of the current row, so a row not read yet is read
    // first.
    readIfUnread();
    BeforeEdit(*this);
    withErrorAction(OnEditError, [&] { doEditCheck(m_bufId, m_bufVersion); });
    // Taken after the check has passed: when that throws, the dataset has not entered Edit and the
    // old snapshot still stands.
    m_orig = m_buf;
    // The row was taken over after the start was refused: the post answers
    // for what was read before (see TakeOverStoredRow).
    if (!m_seen.isEmpty())
        m_bufVersion = m_seenVersion;
    m_changed.assign(std::size_t(m_storedCount), false);
    m_modified = false;
    setState(DataSetState::Edit);
    AfterEdit(*this);
}

// Merges the row as stored now into a running edit. False means that no edit is open, the row
// could not be read, or a field changed here was also changed in the table.
bool DataSet::RefreshEditedRecord()
{
    if (m_state != DataSetState::Edit || m_pos < 0 || m_pos >= int(m_ids.size()))
        return false;
    return TakeOverStoredRow(StoredCurrentRow());
}

// Works in two states. During an edit it merges field by field: fields not changed here take the
// stored value, changed ones keep the user's. While browsing it shows the stored row but remembers
// the values and version seen before, which a later Edit uses as its base. A false result comes
// before anything is altered.
bool DataSet::TakeOverStoredRow(const RowData &stored, bool seen)
{
    if (m_pos < 0 || m_pos >= int(m_ids.size()) || stored.version < 0 || stored.values.size() != m_storedCount)
        return false;
    if (m_state == DataSetState::Edit) {
        if (m_buf.size() != m_storedCount)
            return false;
        // a field changed here is checked against what the user saw
        const QVector<QVariant> &base = m_seen.isEmpty() ? m_orig : m_seen;
        // A conflict needs three different values. With base 5 and 7 typed here, a stored 6
        // refuses the merge, while a stored 5 (unchanged) or 7 (same result) lets it pass. Passing
        // seen skips the check.
        for (int i = 0; i < m_storedCount && !seen; ++i) {
            const QVariant &fresh = stored.values.at(i);
            if (m_changed.at(std::size_t(i)) && fresh != base.at(i) && fresh != m_buf.at(i))
                return false;
        }
        for (int i = 0; i < m_storedCount; ++i) {
            if (!m_changed.at(std::size_t(i)))
                m_buf[i] = stored.values.at(i);
            m_orig[i] = stored.values.at(i);
        }
        // The update is sent with this version, so after the merge it is measured against the row
        // just taken over and no longer against the one first read.
        m_bufVersion = stored.version;
        m_seen.clear();
        m_calcCache.remove(m_bufId);
        return true;
    }
    if (m_state != DataSetState::Browse || m_unread || m_buf.size() != m_storedCount)
        return false;
    // Kept from the first takeover alone: when the row is taken over twice, the base stays what
    // was on show before the first.
    if (m_seen.isEmpty()) {
        m_seen = m_buf;
        m_seenVersion = m_bufVersion;
    }
    m_buf = stored.values;
    m_bufVersion = stored.version;
    m_calcCache.remove(m_bufId);
    m_calc = QVector<QVariant>(m_calcDefs.size());
    computeCalcFields();
    if (!m_disableCount)
        emit rowChanged(m_pos);
    return true;
}

// Starts an edit even when the row changed since it was read, by taking over the stored row and
// trying once more. An error from the second Edit goes to the caller, so a row that keeps changing
// cannot cause a loop.
bool DataSet::EditAsStored()
{
    try {
        Edit();
        return true;
    } catch (const EDBEngineError &e) {
        if (e.ErrorCode() != ErrRecordChanged || m_state != DataSetState::Browse)
            throw;
    }
    if (!TakeOverStoredRow(StoredCurrentRow()))
        return false;
    // Nobody saw the row as it was read before: the edit answers for the
    // row as stored now.
    m_seen.clear();
    Edit();
    return true;
}

// Drops the cached copies first so that the row comes from the table. Version -1 stands for "no
// row", which TakeOverStoredRow refuses.
RowData DataSet::StoredCurrentRow()
{
    if (!Active() || m_state == DataSetState::Insert || m_pos < 0 || m_pos >= int(m_ids.size()))
        return RowData{{}, -1};
    dropCache();
    m_calcCache.remove(m_bufId);
    return rowAt(m_pos);
}

// Used where an edit ends without a write. A failed read is logged and not thrown, so Post and
// Cancel can still finish their state change and events.
void DataSet::readEditedRecordAgain()
{
    try {
        readRecord(m_pos);
    } catch (const EDatabaseError &) {
        // The record as it was read before the edit, with the version read
        // with it: an edit of it is refused when the row changed meanwhile.
        logDiscardedError("reading the record after an edit that wrote nothing");
        m_buf = m_orig;
        m_calc = QVector<QVariant>(m_calcDefs.size());
        computeCalcFields();
    }
}

void DataSet::Insert()
{
    beginInsert(false);
}

void DataSet::Append()
{
    beginInsert(true);
}

// Shared start of Insert and Append. A pending edit is settled first, because the buffers are
// overwritten below; m_pos is left alone, so a cancelled insert can go back to the row it started
// from.
void DataSet::beginInsert(bool append)
{
    checkActive();
    CheckBrowseMode();
    if (m_readOnly)
        throw EDatabaseError(QStringLiteral("Datenmenge kann nicht geändert werden"));
    BeforeInsert(*this);
    m_seen.clear();
    // Used after the post, when afterWrite asks placeFor where the new row belongs.
    m_appending = append;
    m_buf = QVector<QVariant>(m_storedCount);
    m_calc = QVector<QVariant>(m_calcDefs.size());
    m_orig = m_buf;
    m_changed.assign(std::size_t(m_storedCount), false);
    m_bufId = 0;
    m_bufVersion = 0;
    setState(DataSetState::Insert);
    // A throwing OnNewRecord takes the insert back: the row at m_pos is read again before
    // stateChanged is emitted, so listeners find the restored record.
    try {
        OnNewRecord(*this);
    } catch (...) {
        m_state = DataSetState::Browse;
        readRecord(m_pos, true);
        emit stateChanged();
        throw;
    }
    // Cleared after OnNewRecord, so defaults set there do not count as input: CheckBrowseMode
    // drops such a record instead of posting it.
    m_modified = false;
    m_bof = m_eof = false;
    if (!m_disableCount)
        emit rowChanged(-1);
    AfterInsert(*this);
}

// AutoInc fields may still be null at this point; any other required field stops the post with its
// name in the message.
void DataSet::checkRequired() const
{
    for (int i = 0; i < m_storedCount; ++i) {
        const Field &f = *m_fields.at(std::size_t(i));
        if (f.Required() && f.DataType() != FieldType::AutoInc && m_buf.at(i).isNull())
            throw EDatabaseError(QStringLiteral("Feld '%1' muss einen Wert haben").arg(f.FieldName()));
    }
}

void DataSet::Post()
{
    checkActive();
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;
    const int oldPos = m_pos;
    const bool inserting = m_state == DataSetState::Insert;
    qint64 id = m_bufId;
    bool wrote = false;
    try {
        BeforePost(*this);
        checkRequired();
        // Each try works on a fresh copy of the buffer. m_buf takes the written values and version
        // once both the write and AfterWrite have succeeded, so a failed try leaves the user's
        // input as it was.
        withErrorAction(OnPostError, [&] {
            QVector<QVariant> values = m_buf;
            qint64 version = m_bufVersion;
            wrote = postWrite(values, id, version);
            // the write is made durable here (a numbering transaction
            // commits), before anybody is told that it was posted
            AfterWrite(*this);
            m_buf = values;
            m_bufVersion = version;
        });
    } catch (...) {
        OnPostFailed(*this);
        throw;
    }
    // An edit that changed no stored field has written nothing, so the row keeps its place and the
    // order is not touched.
    if (!wrote) {
        setState(DataSetState::Browse);
        m_modified = false;
        readEditedRecordAgain();
        AfterPost(*this);
        return;
    }
    afterWrite(id, inserting, oldPos);
}

// Returns false for an edit without changed fields. An insert is written regardless of the flags
// and hands its new id back through the reference.
bool DataSet::postWrite(QVector<QVariant> &values, qint64 &id, qint64 &version)
{
    if (m_state == DataSetState::Insert) {
        id = doInsert(values);
        return true;
    }
    bool any = false;
    for (bool c : m_changed)
        any = any || c;
    if (!any)
        return false;
    version = doUpdate(m_bufId, m_bufVersion, values, m_changed);
    return true;
}

// Puts the written row where it now belongs. It may have left the range or the filter, or its key
// may have moved it, so it is taken out of the order and placed again unless nothing of that
// applies.
void DataSet::afterWrite(qint64 id, bool inserted, int oldPos)
{
    m_calcCache.remove(id);
    m_state = DataSetState::Browse;
    m_modified = false;
    const QVector<QVariant> values = m_buf;
    const bool visible = inRange(values) && passesFilter(values);
    // A row that stays keeps its position, and a single rowChanged is enough for it; in the other
    // cases views are told to start over.
    const bool stays = visible && !inserted && oldPos >= 0 && keyUnchanged(oldPos, values);
    if (!stays) {
        if (!inserted && oldPos >= 0)
            eraseOrder(oldPos);
        // A row no longer visible leaves the cursor on its neighbour: with five rows and the last
        // one (position 4) gone, four remain and qBound gives 3. An empty dataset gets -1.
        if (visible)
            m_pos = placeFor(id, values, oldPos, inserted, m_appending);
        else
            m_pos = m_ids.empty() ? -1 : qBound(0, oldPos, int(m_ids.size()) - 1);
    }
    readRecord(m_pos, true);
    m_bof = m_eof = m_ids.empty();
    emit stateChanged();
    if (stays) {
        if (!m_disableCount)
            emit rowChanged(m_pos);
    } else {
        notifyReset();
    }
    if (!m_disableCount)
        emit currentRowChanged(m_pos);
    AfterPost(*this);
}

void DataSet::Cancel()
{
    checkActive();
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;
    BeforeCancel(*this);
    // Remembered because the state is reset before the record is read again, and the two cases
    // read, place and signal differently.
    const bool inserting = m_state == DataSetState::Insert;
    m_state = DataSetState::Browse;
    m_modified = false;
    if (inserting)
        readRecord(m_pos, true);
    else
        readEditedRecordAgain();
    if (inserting)
        m_bof = m_eof = m_ids.empty();
    emit stateChanged();
    if (!m_disableCount)
        emit rowChanged(inserting ? -1 : m_pos);
    AfterCancel(*this);
}

void DataSet::Delete()
{
    checkActive();
    // A record being inserted is not stored yet, so deleting it means cancelling it.
    if (m_state == DataSetState::Insert) {
        Cancel();
        return;
    }
    if (m_ids.empty())
        throw EDatabaseError(QStringLiteral("Keine Datensätze vorhanden"));
    if (m_readOnly)
        throw EDatabaseError(QStringLiteral("Datenmenge kann nicht geändert werden"));
    readIfUnread();
    BeforeDelete(*this);
    BeforeScroll(*this);
    const qint64 id = m_bufId;
    withErrorAction(OnDeleteError, [&] { doDelete(id, m_bufVersion); });
    m_calcCache.remove(id);
    // Looked up by id and not taken from m_pos, since event handlers have run in between.
    const int pos = findPos(id);
    if (pos >= 0)
        eraseOrder(pos);
    m_state = DataSetState::Browse;
    m_modified = false;
    // The next row moves up into the gap, so the position stays, except at the end: deleting
    // position 2 of three rows leaves two, and the cursor goes to 1.
    readRecord(m_ids.empty() ? -1 : qBound(0, m_pos, int(m_ids.size()) - 1), true);
    m_bof = m_eof = m_ids.empty();
    emit stateChanged();
    notifyReset();
    if (!m_disableCount)
        emit currentRowChanged(m_pos);
    AfterDelete(*this);
    AfterScroll(*this);
}

void DataSet::setFieldValue(Field &field, const QVariant &value)
{
    const int i = field.Index();
    const bool calc = field.Calculated();
    const bool calcState = m_state == DataSetState::CalcFields;
    const bool editState = m_state == DataSetState::Edit || m_state == DataSetState::Insert;
    // Writes are allowed while editing or inserting, and during CalcFields for calculated fields
    // alone. The two messages tell a forbidden write inside a calculation or filter from one made
    // without an open edit.
    if (!(editState || (calcState && calc))) {
        if (calcState || m_state == DataSetState::Filter)
            throw EDatabaseError(QStringLiteral("Feld '%1' kann nicht geändert werden").arg(field.FieldName()));
        throw EDatabaseError(QStringLiteral("Datenmenge ist nicht im Bearbeitungs- oder Einfügemodus"));
    }
    if (field.ReadOnly() && !calcState)
        throw EDatabaseError(QStringLiteral("Feld '%1' kann nicht geändert werden").arg(field.FieldName()));
    bool ok = true;
    const QVariant v = convertValue(field.DataType(), value, field.Size(), &ok);
    if (!ok)
        throw EConvertError(
            QStringLiteral("'%1' ist kein gültiger Wert für Feld '%2'").arg(value.toString(), field.FieldName()));
    QVector<QVariant> &target = calc ? m_calc : m_buf;
    // Calculated fields follow the stored ones in the field index: with 10 stored fields, index 12
    // is slot 2 of m_calc.
    const int slot = calc ? i - m_storedCount : i;
    // Values worked out by a calculation are no user input, so they skip validation, the modified
    // flag and the change events.
    if (calcState) {
        target[slot] = v;
        return;
    }
    const QVariant old = target.at(slot);
    target[slot] = v;
    // The new value is already in the buffer while OnValidate runs, so the handler reads it
    // through the field; a handler that throws gets the old one put back.
    try {
        field.OnValidate(field);
    } catch (...) {
        (calc ? m_calc : m_buf)[slot] = old;
        throw;
    }
    // The flag decides which columns are updated. A calculated field has none, so an edit that
    // touched nothing else is modified but writes nothing on Post.
    if (!calc)
        m_changed[std::size_t(i)] = true;
    m_modified = true;
    field.OnChange(field);
    if (!m_disableCount)
        emit rowChanged(m_state == DataSetState::Insert ? -1 : m_pos);
}

} // namespace rdesk::db
