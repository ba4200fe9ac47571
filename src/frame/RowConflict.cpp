#include "frame/RowConflict.h"

#include "data/Allgemein.h"
#include "data/PmDBComp.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"

#include <utility>

namespace rdesk {

namespace {

// The fields that say which record a row is.
QStringList keyFields(db::DataSet &dataSet)
{
    QStringList keys;
    if (auto *table = qobject_cast<db::Table *>(&dataSet)) {
        const db::TableDef def = table->GetTableDef();
        if (const db::IndexDef *primary = def.primaryIndex())
            keys = primary->fields;
        for (const QString &f : table->IndexFields())
            if (!keys.contains(f, Qt::CaseInsensitive))
                keys << f;
    }
    QStringList present;
    for (const QString &k : keys)
        if (db::Field *f = dataSet.FindField(k); f && !f->Calculated())
            present << k;
    return present;
}

// The key of the row as the cursor read it (before the current edit).
QVariantList readKey(db::DataSet &dataSet, const QStringList &keys)
{
    QVariantList values;
    for (const QString &k : keys) {
        const db::Field &f = dataSet.FieldByName(k);
        values << (dataSet.State() == db::dsEdit ? f.OldValue() : f.Value());
    }
    return values;
}

bool storedKeyIs(db::DataSet &dataSet, const db::RowData &stored, const QStringList &keys, const QVariantList &key)
{
    if (stored.version < 0)
        return false;
    for (int i = 0; i < keys.size(); ++i) {
        const int at = dataSet.FieldByName(keys.at(i)).Index();
        if (at < 0 || at >= stored.values.size() || stored.values.at(at) != key.at(i))
            return false;
    }
    return true;
}

std::function<void()> &storedRowCheckedHook()
{
    static std::function<void()> hook;
    return hook;
}

} // namespace

void SetStoredRowCheckedHook(std::function<void()> hook)
{
    storedRowCheckedHook() = std::move(hook);
}

namespace {

bool takeOverOnSameRow(db::DataSet &dataSet, bool seen)
{
    const db::DataSetState state = dataSet.State();
    if (state != db::dsEdit && state != db::dsBrowse)
        return false;
    if (dataSet.RecordId() == 0)
        return false;
    const QStringList keys = keyFields(dataSet);
    const QVariantList key = readKey(dataSet, keys);
    // One read decides and is taken over: a write of another desk after it
    // is refused by its version at the next try, it never lands unchecked.
    const db::RowData stored = dataSet.StoredCurrentRow();
    if (!storedKeyIs(dataSet, stored, keys, key))
        return false;
    if (const auto &hook = storedRowCheckedHook())
        hook();
    return dataSet.TakeOverStoredRow(stored, seen);
}

} // namespace

bool RetryOnSameRow(db::DataSet &dataSet)
{
    return takeOverOnSameRow(dataSet, false);
}

bool ReadEditedRowAgain(db::DataSet &dataSet)
{
    return dataSet.Active() && dataSet.State() == db::dsEdit && takeOverOnSameRow(dataSet, true);
}

db::DataAction AnswerEditError(db::DataSet &dataSet, const db::EDatabaseError &error, int &retries, int maxRetries,
                               const QString &changedRowText)
{
    const auto *engine = dynamic_cast<const db::EDBEngineError *>(&error);
    if (!engine)
        return db::DataAction::Fail;
    // Another desk's write lock is no refusal of the row: the work that met
    // it says so (RunUserWork: the one word of the lock), and the cell
    // editor whose edit could not start keeps what is typed.
    if (engine->ErrorCode() == db::ErrLocked)
        return db::DataAction::Fail;
    if (engine->ErrorCode() == db::ErrRecordChanged && retries < maxRetries) {
        ++retries;
        bool again = false;
        try {
            again = RetryOnSameRow(dataSet);
        } catch (const std::exception &) {
            again = false;
        }
        if (again)
            return db::DataAction::Retry;
    }
    const auto *table = qobject_cast<db::Table *>(&dataSet);
    const QString name = table ? table->TableName() : dataSet.objectName();
    if (engine->ErrorCode() == db::ErrRecordChanged && !changedRowText.isEmpty())
        ShowDbError(changedRowText, engine->TableName().isEmpty() ? name : engine->TableName());
    else
        DbErrorText(*engine, name);
    return db::DataAction::Abort;
}

} // namespace rdesk
