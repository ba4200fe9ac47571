#include "data/PmDBComp.h"

#include "data/Allgemein.h"
#include "data/PmMLComp.h"
#include "platform/Errors.h"
#include "platform/db/Database.h"
#include "platform/db/Field.h"


#include <QWidget>

#include <climits>
#include <exception>

namespace rdesk {

namespace {

const QString &unreadableText()
{
    static const QString text = QStringLiteral(
        "Datenbank ist nicht lesbar.\\\\nDie Datenstruktur entspricht nicht der aktuellen Software-Version.");
    return text;
}

const QString &exclusiveText()
{
    static const QString text = QStringLiteral(
        "Fuer diese Aufgabe wird exclusiver Zugriff auf die Daten benoetigt.\\\\n"
        "Beenden Sie alle anderen Programme, die auf diesen Wettkampf zugreifen.");
    return text;
}

void checkRequiredFields(db::Table &table, const QStringList &fields)
{
    for (const QString &name : fields) {
        if (!table.FindField(name))
            throw db::EDatabaseError(QStringLiteral("Feld '%1' nicht gefunden").arg(name));
    }
}

std::shared_ptr<db::Database> databaseOf(const db::Table &table)
{
    if (std::shared_ptr<db::Database> database = table.GetDatabase())
        return database;
    return db::Database::open(table.DatabaseName());
}

// The highest value of `field` straight from the file, when the index orders
// by that field first and ascending (then its last row holds the maximum).
bool maxByIndex(const db::Table &table, const QString &indexName, const QString &field, int &result)
{
    const std::shared_ptr<db::Database> database = databaseOf(table);
    const db::TableDef def = database->tableDef(table.TableName());
    const db::IndexDef *index = def.index(indexName);
    const db::FieldDef *fieldDef = def.field(field);
    if (!index || !fieldDef || !db::isIntegerType(fieldDef->type) || index->fields.isEmpty()
        || index->fields.first().compare(field, Qt::CaseInsensitive) != 0 || index->isDescending(field))
        return false;
    const QVariant max = database->scalar(
        QStringLiteral("SELECT MAX(%1) FROM %2").arg(db::quoteIdent(fieldDef->name), db::quoteIdent(def.name)), {},
        def.name);
    result = max.isNull() ? -1 : int(max.toLongLong());
    // An empty table and a table of NULLs both give NULL: tell them apart.
    if (max.isNull()) {
        const QVariant any = database->scalar(
            QStringLiteral("SELECT COUNT(*) FROM %1").arg(db::quoteIdent(def.name)), {}, def.name);
        result = any.toLongLong() == 0 ? INT_MIN : 0;
    }
    return true;
}

// The same through a second cursor in the order of the index.
int maxByCursor(db::Table &table, const QString &indexName, bool &empty)
{
    db::Table second;
    CloneTableSettings(table, second);
    second.SetIndexName(indexName);
    OpenTable(second);
    second.Last();
    empty = second.IsEmpty();
    const int value = empty ? 0 : (indexName.isEmpty() ? second.Fields(0) : second.FieldByName(indexName)).AsInteger();
    second.Close();
    return value;
}

} // namespace

// ---- Table operations ----------------------------------------------------------

namespace {

// The failure of an open, called inside the handler of the database error
// raised: a table that the open opened is closed again, the message shown,
// then a silent abort (another program's lock goes to a caller that reports
// it itself, TLocksToCaller).
[[noreturn]] void openFailed(db::Table &table, bool wasOpen)
{
    if (!wasOpen)
        CloseTable(table);
    try {
        throw;
    } catch (const db::EDBEngineError &e) {
        if (e.ErrorCode() == db::ErrLocked && TLocksToCaller::Active())
            throw;
        DbErrorText(e, table.TableName());
    } catch (const db::EDatabaseError &) {
        ShowDbError(unreadableText(), table.TableName());
    }
    silentAbort();
}

} // namespace

int OpenTable(db::Table &table, const QStringList &requiredFields)
{
    // A table that this call opened is closed again on failure; one that was
    // open already stays as it is.
    const bool wasOpen = table.Active();
    try {
        table.Open();
        table.Refresh();
        checkRequiredFields(table, requiredFields);
    } catch (const db::EDatabaseError &) {
        openFailed(table, wasOpen);
    }
    return 0;
}

bool OpenTableExclusive(db::Table &table)
{
    table.SetExclusive(true);
    // A table that did not open is not left exclusive.
    struct Shared
    {
        db::Table &t;
        ~Shared()
        {
            if (!t.Active())
                t.SetExclusive(false);
        }
    } shared{table};
    try {
        table.Open();
        table.Refresh();
    } catch (const db::EDBEngineError &e) {
        if (e.ErrorCode() != db::ErrNeedExclusive && e.ErrorCode() != db::ErrTableInUse)
            openFailed(table, false);
        CloseTable(table);
        return false;
    } catch (const db::EDatabaseError &) {
        openFailed(table, false);
    }
    return true;
}

namespace {
thread_local int locksToCaller = 0;
} // namespace

TLocksToCaller::TLocksToCaller()
{
    ++locksToCaller;
}

TLocksToCaller::~TLocksToCaller()
{
    --locksToCaller;
}

bool TLocksToCaller::Active()
{
    return locksToCaller > 0;
}

TOpenedTables::TOpenedTables(std::initializer_list<db::Table *> tables)
{
    try {
        for (db::Table *t : tables) {
            OpenTable(*t);
            m_opened.push_back(t);
        }
    } catch (...) {
        for (db::Table *t : m_opened)
            CloseTable(*t);
        throw;
    }
}

TOpenedTables::~TOpenedTables()
{
    for (db::Table *t : m_opened)
        CloseTable(*t);
}

QString ExclusiveAccessText(const QString &folder, const QStringList &tables)
{
    QStringList windows;
    const auto note = [&windows](const QList<QObject *> &owners) {
        for (QObject *owner : owners) {
            const auto *widget = qobject_cast<const QWidget *>(owner);
            const QString title = widget ? widget->window()->windowTitle() : QString();
            if (!title.isEmpty() && !windows.contains(title))
                windows << title;
        }
    };
    if (tables.isEmpty())
        note(db::Table::OpenOwners(folder));
    for (const QString &table : tables)
        note(db::Table::OpenOwners(folder, table));
    if (windows.isEmpty())
        return exclusiveText();
    for (QString &title : windows)
        title = u'"' + title + u'"';
    return Translate(QStringLiteral("Fuer diese Aufgabe wird exclusiver Zugriff auf die Daten benoetigt.")) + QStringLiteral("\\n")
           + Translate(QStringLiteral("Diese Fenster dieses Programms haben den Wettkampf geoeffnet:")) + u' '
           + MessageArg(windows.join(QStringLiteral(", "))) + QStringLiteral("\\n")
           + Translate(QStringLiteral("Schliessen Sie diese Fenster und alle anderen Programme, die auf diesen "
                                      "Wettkampf zugreifen."));
}

int CloseTable(db::Table &table)
{
    try {
        table.Close();
        return 0;
    } catch (const db::EDBEngineError &e) {
        DbErrorText(e, table.TableName());
    } catch (...) {
    }
    return -1;
}

int ClearTable(db::Table &table, bool suspendState)
{
    Q_UNUSED(suspendState) // this engine keeps no table state to switch off
    bool failed = false;
    try {
        // Emptying through the open cursor keeps its table lock; a closed
        // table is emptied by name.
        table.EmptyTable();
    } catch (const ESilentAbort &) {
        failed = true;
    } catch (const std::exception &) {
        failed = true;
        ShowDbError(exclusiveText(), table.TableName());
    }
    OpenTable(table);
    if (failed)
        silentAbort();
    return 0;
}

void SetTableDatabase(db::Table &table, const QString &databaseName)
{
    CloseTable(table);
    table.SetDatabaseName(databaseName);
    table.SetIndexName(QString());
    table.SetExclusive(false);
}

void RepairTable(db::Table &table)
{
    // A format upgrade does not exist for this engine: only the repair.
    const bool wasOpen = table.Active();
    CloseTable(table);
    db::Database::open(table.DatabaseName())->repairTable(table.TableName());
    if (wasOpen)
        table.Open();
}

// ---- Numbering -------------------------------------------------------------------

int NextAutoId(db::Table &table, const QString &indexName, int firstId)
{
    const QString field = indexName.isEmpty() ? databaseOf(table)->tableDef(table.TableName()).fields.value(0).name
                                              : indexName;
    int highest = 0;
    bool empty = false;
    if (maxByIndex(table, indexName, field, highest))
        empty = highest == INT_MIN;
    else
        highest = maxByCursor(table, indexName, empty);
    const int next = empty ? firstId : qMax(highest + 1, firstId);
    // The record id (`IdNr` as a table's primary key) is never handed
    // out again once used, also after its row was deleted: rows of other
    // tables that were left keyed by an old id must never pass to a new record.
    const db::TableDef def = databaseOf(table)->tableDef(table.TableName());
    const db::IndexDef *primary = def.primaryIndex();
    if (field.compare(QLatin1String("IdNr"), Qt::CaseInsensitive) == 0 && primary && primary->fields.size() == 1
        && primary->fields.first().compare(field, Qt::CaseInsensitive) == 0)
        return int(qMax<qint64>(next, databaseOf(table)->nextAutoInc(def.name, primary->fields.first())));
    return next;
}

int PostNumbered(db::Table &table, const QString &fieldName, const QString &indexName, int firstId)
{
    const std::shared_ptr<db::Database> database = databaseOf(table);
    db::Transaction tx(*database);
    const int number = NextAutoId(table, indexName, firstId);
    table.FieldByName(fieldName).SetAsInteger(number);
    table.Post();
    tx.commit();
    return number;
}

// ---- TPmDBAutoInc -------------------------------------------------------------------

TPmDBAutoInc::TPmDBAutoInc(QObject *parent)
    : QObject(parent)
{
}

TPmDBAutoInc::~TPmDBAutoInc()
{
    endTransaction(false);
    unhook();
}

void TPmDBAutoInc::SetDataSet(db::Table *table)
{
    if (table == m_table)
        return;
    endTransaction(false);
    unhook();
    m_table = table;
    Loaded();
}

void TPmDBAutoInc::Loaded()
{
    if (m_hooked || !m_table)
        return;
    db::Table &t = *m_table;
    m_hookIds[hkAfterInsert] = t.AfterInsert.add([this](db::DataSet &) { afterInsert(); });
    m_hookIds[hkBeforePost] = t.BeforePost.add([this](db::DataSet &) { beforePost(); });
    m_hookIds[hkAfterWrite] = t.AfterWrite.add([this](db::DataSet &) { endTransaction(true); });
    m_hookIds[hkPostFailed] = t.OnPostFailed.add([this](db::DataSet &) { endTransaction(false); });
    m_hookIds[hkBeforeCancel] = t.BeforeCancel.add([this](db::DataSet &) { endTransaction(false); });
    m_hookIds[hkAfterClose] = t.AfterClose.add([this](db::DataSet &) { endTransaction(false); });
    m_savedPostError = t.OnPostError;
    t.OnPostError = [this](db::DataSet &ds, const db::EDatabaseError &e) { return postError(ds, e); };
    m_hooked = true;
}

void TPmDBAutoInc::unhook()
{
    if (!m_hooked)
        return;
    m_hooked = false;
    if (!m_table)
        return;
    db::Table &t = *m_table;
    t.AfterInsert.remove(m_hookIds[hkAfterInsert]);
    t.BeforePost.remove(m_hookIds[hkBeforePost]);
    t.AfterWrite.remove(m_hookIds[hkAfterWrite]);
    t.OnPostFailed.remove(m_hookIds[hkPostFailed]);
    t.BeforeCancel.remove(m_hookIds[hkBeforeCancel]);
    t.AfterClose.remove(m_hookIds[hkAfterClose]);
    t.OnPostError = m_savedPostError;
    m_savedPostError = nullptr;
}

// The engine numbers an AutoInc field itself.
bool TPmDBAutoInc::numbersField() const
{
    return m_enabled && m_table && m_table->FieldCount() > 0
           && m_table->Fields(0).DataType() != db::FieldType::AutoInc;
}

void TPmDBAutoInc::afterInsert()
{
    m_insertNumber = -1;
    if (numbersField() && m_updateAction == uaAfterInsert)
        m_insertNumber = giveNumber();
}

void TPmDBAutoInc::beforePost()
{
    endTransaction(false); // a post that failed before its write left one open
    if (!numbersField() || m_table->State() != db::dsInsert)
        return;
    if (m_updateAction == uaBeforePost) {
        beginTransaction();
        giveNumber();
        return;
    }
    // uaAfterInsert: the number shown since the insert is checked again under
    // the write lock; another computer may have posted it meanwhile.
    beginTransaction();
    const db::Field &field = m_table->Fields(0);
    if (m_insertNumber >= 0 && field.AsInteger() == m_insertNumber && numberTaken(m_insertNumber))
        m_insertNumber = giveNumber();
}

db::DataAction TPmDBAutoInc::postError(db::DataSet &table, const db::EDatabaseError &error)
{
    const bool numbering = bool(m_tx);
    endTransaction(false);
    const db::DataAction action = m_savedPostError ? m_savedPostError(table, error) : db::DataAction::Fail;
    if (action == db::DataAction::Retry && numbering && m_table && m_table->State() == db::dsInsert) {
        // The retry writes again: under a new write lock with a fresh number.
        beginTransaction();
        m_insertNumber = giveNumber();
    }
    return action;
}

void TPmDBAutoInc::beginTransaction()
{
    m_txDb = databaseOf(*m_table);
    // Ends with the post: committed as soon as the record is written (before
    // any AfterPost handler runs), rolled back when the post fails.
    m_tx = std::make_unique<db::Transaction>(*m_txDb);
}

void TPmDBAutoInc::endTransaction(bool commit)
{
    if (!m_tx)
        return;
    std::unique_ptr<db::Transaction> tx = std::move(m_tx);
    if (commit)
        tx->commit();
    tx.reset();
    m_txDb.reset();
}

int TPmDBAutoInc::giveNumber()
{
    const int number = NextAutoId(*m_table, QString(), m_firstId);
    m_table->Fields(0).SetAsInteger(number);
    return number;
}

bool TPmDBAutoInc::numberTaken(int number) const
{
    const std::shared_ptr<db::Database> database = databaseOf(*m_table);
    const db::TableDef def = database->tableDef(m_table->TableName());
    const QVariant hit = database->scalar(
        QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(db::quoteIdent(def.name), db::quoteIdent(def.fields.value(0).name)),
        {number}, def.name);
    return hit.toLongLong() > 0;
}

// ---- Messages ---------------------------------------------------------------------

QString DbErrorMessage(int code, const QString &detail)
{
    switch (code) {
    case db::ErrRecordChanged:
        return QStringLiteral("Daten wurden im Netzwerk geaendert.\\\\nBitte Aktualisieren druecken und nochmal versuchen.");
    case db::ErrHeaderCorrupt:
    case db::ErrFileCorrupt:
    case db::ErrIndexCorrupt:
        return QStringLiteral("Datei korrupt, bitte reparieren");
    case db::ErrDiskFull:
        return QStringLiteral("Platten-Speicher zu klein");
    case db::ErrKeyViolation:
        // the unique index of the start numbers names the field
        if (detail.contains(QLatin1String("Teiln.StartNr")))
            return QStringLiteral("Startnummer schon vorhanden");
        return QStringLiteral("Indexfehler");
    case db::ErrTableInUse:
    case db::ErrNeedExclusive:
        return exclusiveText();
    case db::ErrLocked:
    case db::ErrAccessDenied:
        return QStringLiteral("Datei von anderem Benutzer gesperrt");
    case db::ErrAccessConflict:
        return QStringLiteral("Zugriffskonflikt");
    case db::ErrFileNotFound:
        return QStringLiteral("Datei nicht gefunden");
    case db::ErrOutOfMemory:
        return QStringLiteral("Zuwenig RAM-Speicher");
    case db::ErrDriveNotReady:
        return QStringLiteral("Laufwerk nicht bereit");
    case db::ErrOldVersion:
        return QStringLiteral("Alte DBIsam-Version.\\\\nVersuchen Sie die Reparatur-Funktion.");
    default:
        return Translate(QStringLiteral("Fehlercode")) + QLatin1Char(' ') + QString::number(code)
               + QStringLiteral("\\\\n") + detail;
    }
}

bool DbErrorShowsCallerName(int code)
{
    return code == db::ErrOutOfMemory || code == db::ErrDriveNotReady;
}

QString AnotherDeskWritesText()
{
    return Translate(QStringLiteral("Ein anderer Rechner schreibt gerade in diesen Wettkampf. Bitte gleich "
                                    "nochmals versuchen."));
}

void DbErrorText(const db::EDBEngineError &error, const QString &fileName)
{
    const int code = error.ErrorCode();
    if (code == db::ErrLocked) {
        ShowError(AnotherDeskWritesText());
        return;
    }
    QString shown = DbErrorShowsCallerName(code) ? fileName : error.TableName();
    if (shown.isEmpty())
        shown = fileName;
    ShowDbError(DbErrorMessage(code, error.Detail()), shown);
}

void InstallDbErrorPresenter()
{
    setErrorPresenter([](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const db::EDBEngineError &e) {
            DbErrorText(e, e.TableName());
        }
        // Any other error leaves the presenter, and the guard's default
        // presentation shows it.
    });
}

// ---- Fields -------------------------------------------------------------------------

int FieldAsIntDef(const db::Field &field)
{
    try {
        if (field.IsNull())
            return -1;
        return field.AsInteger();
    } catch (...) {
        return -1;
    }
}

} // namespace rdesk
