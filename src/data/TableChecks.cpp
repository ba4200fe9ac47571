// Person names, the checks before a post or delete, and the copy, check,
// comparison and restructure of tables against their templates.

#include "data/TableChecks.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/DamagedFile.h"
#include "data/EventUi.h"
#include "data/FieldCaption.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "platform/Codec.h"
#include "platform/Errors.h"
#include "platform/db/Collation.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "platform/db/Values.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <memory>

namespace rdesk {

namespace {

// The handlers are static inside functions, so each exists from its first use, whatever the order
// of static initialisation. They are empty until set, which is why callers test them before the
// call.
std::function<void(db::Field &)> &focusHandler()
{
    static std::function<void(db::Field &)> handler;
    return handler;
}

std::function<QString(db::Field &)> &captionHandler()
{
    static std::function<QString(db::Field &)> handler;
    return handler;
}

std::function<void(const QString &)> &restructureHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

// Common end of the field checks: moves the focus to the field, shows the message with its
// caption, then leaves through silentAbort. It does not return, so nothing after a refusal runs in
// the caller.
[[noreturn]] void refuse(db::Field &field, const QString &message, bool withValue)
{
    FocusField(field);
    const QString value = withValue && !field.IsNull() ? field.DisplayText().trimmed() : QString();
    ShowError(MessageForField(message, FieldCaptionOf(field), value));
    silentAbort();
}

[[noreturn]] void failOn(db::Field &field, const QString &message)
{
    refuse(field, message, true);
}

// An edited record whose key fields this edit left alone collides with
// another row only when another desk changed them meanwhile (in this row,
// as they are stored now, or in the other): true when the stored row holds
// other values in them than the edit read, or is gone.
bool keyChangedByAnotherDesk(db::Table &table, const QString &keyFields)
{
    if (table.State() != db::dsEdit)
        return false;
    QList<db::Field *> keys;
    for (const QString &name : keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        db::Field &key = table.FieldByName(name.trimmed());
        // One key field with a new value is enough to blame this user's own input. If the edit
        // read number 7 and the field now holds 9, the answer is false without a look at the
        // stored row.
        if (key.Calculated() || key.Value() != key.OldValue())
            return false; // typed by this user: his own value collides
        keys << &key;
    }
    const db::RowData stored = table.StoredCurrentRow();
    // A negative version marks a row that is no longer stored.
    if (stored.version < 0)
        return true;
    // Compares with the value the edit read, not the present one: read as 7 but stored as 9 means
    // another desk wrote in between. A field position beyond the stored row counts as changed too,
    // and the test guards the access that follows it.
    for (const db::Field *key : std::as_const(keys))
        if (key->Index() >= stored.values.size() || stored.values.at(key->Index()) != key->OldValue())
            return true;
    return false;
}

// Without any write permission bit the file counts as read-only, as the
// read-only attribute did, also for a user who could write it anyway.
bool writable(const QString &path)
{
    const QFileInfo fi(path);
    constexpr auto anyWrite = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    return fi.isWritable() && (fi.permissions() & anyWrite);
}

// "3.45" becomes "3"; a text without a point stays whole.
QString cutAtPoint(const QString &version)
{
    const int dot = version.indexOf(QLatin1Char('.'));
    return dot < 0 ? version : version.left(dot);
}

// A value as one cell of a line of the text file of kept columns: a
// backslash, TAB, CR and LF written as \\, \t, \r and \n; bytes in hex.
QString keptCell(const QVariant &value)
{
    if (value.isNull())
        return {};
    // The bytes 0A FF become x'0aff', so binary data cannot break the line structure.
    if (value.typeId() == QMetaType::QByteArray)
        return QStringLiteral("x'") + QString::fromLatin1(value.toByteArray().toHex()) + u'\'';
    QString text = value.toString();
    // The backslash must be doubled first: done later, it would also double the backslashes that
    // the other replacements put in, and a TAB would end up as \\t.
    text.replace(u'\\', QStringLiteral("\\\\"));
    text.replace(u'\t', QStringLiteral("\\t"));
    text.replace(u'\r', QStringLiteral("\\r"));
    text.replace(u'\n', QStringLiteral("\\n"));
    return text;
}

// A name for the text file of table `table`'s kept columns that no file
// beside the database has yet.
QString keptFileName(const QString &folder, const QString &table)
{
    // The table name follows the full name of the database file. For Teiln the endings tried are
    // ".Teiln.txt", ".Teiln2.txt", ".Teiln3.txt" and so on, so values kept by an earlier run are
    // not overwritten.
    const QString base = db::Database::filePathFor(folder) + u'.' + table;
    QString name = base + QStringLiteral(".txt");
    for (int i = 2; QFileInfo::exists(name); ++i)
        name = base + QString::number(i) + QStringLiteral(".txt");
    return name;
}

// The values of `columns` of table `stored` (each row with one of them
// set, with the row's key) in a text file beside the database, before the
// restructure drops the columns; a note per column that held values says so.
void keepColumnsAside(db::Database &dbase, const QString &folder, const db::TableDef &stored, const db::TableDef &tmpl,
                      const QStringList &columns, QStringList &notes)
{
    QStringList keys;
    if (const db::IndexDef *primary = tmpl.primaryIndex()) {
        for (const QString &field : primary->fields) {
            // A key field of the template helps only if the stored table has it and it is not
            // itself among the columns to be dropped, which are written anyway.
            if (const db::FieldDef *f = stored.field(field); f && !columns.contains(f->name))
                keys << f->name;
        }
    }
    // Without a usable key the row id identifies the line.
    if (keys.isEmpty())
        keys << QStringLiteral("_rid");
    QStringList selected, set;
    for (const QString &name : keys + columns)
        selected << db::quoteIdent(name);
    // Joined with OR below, so a row is written as soon as one of the columns holds something. An
    // empty text is not NULL and counts as a value.
    for (const QString &name : columns)
        set << db::quoteIdent(name) + QStringLiteral(" IS NOT NULL");
    QSqlQuery q = dbase.run(QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                                .arg(selected.join(QStringLiteral(", ")), db::quoteIdent(stored.name),
                                     set.join(QStringLiteral(" OR "))),
                            {}, stored.name);
    // The first line holds the column names, keys first, in the same order as the SELECT.
    QStringList lines{(keys + columns).join(u'\t')};
    // Counts per dropped column, parallel to `columns`. The query puts the keys in front, so
    // result column i belongs to held[i - keys.size()]: with 2 keys, result column 3 is held[1].
    QList<int> held(columns.size(), 0);
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < keys.size() + columns.size(); ++i) {
            const QVariant v = q.value(i);
            cells << keptCell(v);
            if (i >= keys.size() && !v.isNull())
                ++held[i - keys.size()];
        }
        lines << cells.join(u'\t');
    }
    q.finish();
    // Only the heading is there: no row held a value, so neither a file nor a note is made.
    if (lines.size() == 1)
        return;
    const QString file = keptFileName(folder, stored.name);
    // QSaveFile writes to a temporary file and puts it in place at commit, so a failed write
    // leaves no half-written file. The exception then stops RestructureTable before it drops the
    // columns.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)
        || out.write(encodeText(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"), TextEncoding::Utf8Bom)) < 0
        || !out.commit())
        throw db::EDatabaseError(FileWriteErrorText(file));
    for (int i = 0; i < columns.size(); ++i) {
        if (held.at(i) == 0)
            continue;
        // The call with two texts fills %1 and %2 in one pass; the count then takes %3, the lowest
        // marker left.
        notes << Translate(QStringLiteral("Die Spalte %1 der Tabelle %2 passt zu keinem Feld. Ihre Werte aus %3 "
                                          "Datensaetzen sind aufgehoben in:"))
                         .arg(MessageArg(columns.at(i)), MessageArg(stored.name))
                         .arg(held.at(i))
                     + QStringLiteral("\\n") + MessageArg(QDir::toNativeSeparators(file));
    }
}

} // namespace

// ---- Person names --------------------------------------------------------------

QString PersonName(db::DataSet &dataset, int layout, const QString &suffix)
{
    // The suffix goes on both field names: "2" reads Name2 and Vorname2.
    return PersonName(dataset.FieldByName(QStringLiteral("Name") + suffix).AsString(),
                      dataset.FieldByName(QStringLiteral("Vorname") + suffix).AsString(), layout);
}

QString PersonName(const QString &familyName, const QString &givenName, int layout)
{
    const QString family = familyName.trimmed();
    const QString given = givenName.trimmed();
    // For the family name "Berg" and the given name "Ida", 1 gives "Berg Ida", 2 gives "Berg, Ida"
    // and any other layout "Ida Berg". Layout 2 leaves the comma out when one of the two is empty.
    switch (layout) {
    case 1:
        return family.isEmpty() ? given : family + QLatin1Char(' ') + given;
    case 2:
        if (family.isEmpty())
            return given;
        if (given.isEmpty())
            return family;
        return family + QStringLiteral(", ") + given;
    default:
        return given.isEmpty() ? family : given + QLatin1Char(' ') + family;
    }
}

// ---- Checks --------------------------------------------------------------------

void SetFieldFocusHandler(std::function<void(db::Field &)> handler)
{
    focusHandler() = std::move(handler);
}

void FocusField(db::Field &field)
{
    if (focusHandler())
        focusHandler()(field);
}

void SetFieldCaptionHandler(std::function<QString(db::Field &)> handler)
{
    captionHandler() = std::move(handler);
}

QString FieldCaptionOf(db::Field &field)
{
    // The handler may decline by returning an empty text; the translated display label is used
    // then, as it is without a handler.
    QString caption = captionHandler() ? captionHandler()(field) : QString();
    if (caption.isEmpty())
        caption = Translate(field.DisplayLabel());
    return caption;
}

void RefuseField(db::Field &field, const QString &message)
{
    refuse(field, message, true);
}

// Refuses when a record of `referencing` holds the given key. The search ignores case, and the
// message shows the value of `field`, which need not be one of the key fields.
void CheckNotReferenced(db::DataSet &referencing, db::Field &field, const QString &keyFields,
                        const QVariantList &values, const QString &message)
{
    if (referencing.Locate(keyFields, values, db::loCaseInsensitive))
        failOn(field, message);
}

// In an integer field 0 passes, while a negative number counts as not entered. The refusal shows
// no value, as there is no valid one to show.
void CheckRequiredField(db::Field &field)
{
    // An empty text is an empty field, as the engine of old kept it (NULL).
    if (field.IsNull() || (db::isIntegerType(field.DataType()) && field.AsLargeInt() < 0)
        || (field.DataType() == db::FieldType::String && field.AsString().isEmpty()))
        refuse(field, QStringLiteral("unvollstaendige Eingabe"), false);
}

void CheckFieldRange(db::Field &field, int low, int high)
{
    // Read as 64 bits, so a number too large for an int is compared as it is, not cut down into
    // the range. Both limits are allowed values.
    const qint64 v = field.AsLargeInt();
    if (v < low || v > high)
        failOn(field, Translate(QStringLiteral("Erlaubte Werte:")) + QStringLiteral(" %1 - %2").arg(low).arg(high));
}

// Refuses the post when another row already has the same key. Without `keyFields` the field itself
// is the key with its present value, and `values` is not used.
void CheckUniqueField(db::Field &field, const QString &keyFields, const QVariantList &values,
                      const QString &message, const QString &changedRowText)
{
    auto *table = dynamic_cast<db::Table *>(&field.Dataset());
    if (!table)
        throw db::EDatabaseError(QStringLiteral("CheckUniqueField: '%1' gehoert zu keiner Tabelle").arg(field.FieldName()));
    const QString keys = keyFields.isEmpty() ? field.FieldName() : keyFields;
    const QVariantList key = keyFields.isEmpty() ? QVariantList{field.Value()} : values;
    // the record being edited: 0 while it is inserted, so every hit is another
    const qint64 own = table->RecordId();
    qint64 found = 0;
    {
        // The search runs on a second table with the same settings, because a Locate on the table
        // itself would move it off the record being edited.
        db::Table second;
        CloneTableSettings(*table, second);
        second.Open();
        second.Refresh();
        if (second.Locate(keys, key, db::loCaseInsensitive))
            found = second.RecordId();
        second.Close();
    }
    // 0 means no hit, and a hit on the record's own stored row is no duplicate.
    if (found != 0 && found != own) {
        // The user did not type this collision, so he is told that the record changed instead of
        // being blamed for a duplicate.
        if (keyChangedByAnotherDesk(*table, keys))
        {
            const QString text = changedRowText.isEmpty() ? DbErrorMessage(db::ErrRecordChanged, {}) : changedRowText;
            ShowError(MessageForField(text, FieldCaptionOf(field), QString()));
            silentAbort();
        }
        if (!message.isEmpty())
            failOn(field, message);
        // Without a message the post is still stopped, just silently.
        silentAbort();
    }
}

// ---- Tables and templates ------------------------------------------------------------

bool CopyTable(const QString &name, const QString &fromFolder, const QString &newName, const QString &toFolder)
{
    try {
        auto from = db::Database::open(fromFolder);
        auto to = db::Database::open(toFolder, true);
        from->copyTable(name, *to, newName);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// Tests whether the work can use the table, and shows at most one message, in the order damaged,
// not found, write-protected. A table that has no template passes unchecked. A lock is not
// reported here but thrown as ETablesLocked.
bool CheckTableFiles(const QString &templateName, const QString &templateFolder, const QString &name,
                     const QString &folder, TFileReading *reading)
{
    try {
        if (!db::Database::open(templateFolder)->tableExists(templateName))
            return true;
    } catch (const db::EDatabaseError &) {
        return true; // no template database: no template files
    }
    const QString file = db::Database::filePathFor(folder);
    bool exists = false;
    bool damaged = false;
    if (QFileInfo::exists(file)) {
        // the check of the whole file covers every table's pages (also one
        // still running on a thread of its own)
        const bool wholeFileIntact = reading && (reading->PagesLeft() || !reading->Damaged());
        try {
            // A copy held by `reading` is used in place of the file. Otherwise `opened` must live
            // as long as `dbase`, which is only a reference to what it holds.
            db::Database *copy = reading ? reading->Copy() : nullptr;
            const std::shared_ptr<db::Database> opened = copy ? nullptr : db::Database::open(folder);
            db::Database &dbase = copy ? *copy : *opened;
            exists = dbase.tableExists(name);
            // a quick look at the table's pages: damage shows now, not in
            // the middle of the work
            damaged = exists && !wholeFileIntact && !dbase.integrityCheck(name, true).isEmpty();
        } catch (const db::EDBEngineError &e) {
            // A lock says nothing about the contents, so it must not end up as "damaged". Thrown
            // from inside a handler, ETablesLocked is not caught by the handler below, although it
            // derives from EDatabaseError.
            if (IsLockError(e.ErrorCode()))
                throw ETablesLocked(file);
            damaged = IsCheckDamageError(e.ErrorCode());
        } catch (const db::EDatabaseError &) {
            exists = false;
        }
    }
    if (damaged) {
        ShowDbError(QStringLiteral("Datei korrupt, bitte reparieren"), file + QStringLiteral(" (") + name + QLatin1Char(')'));
        return false;
    }
    if (!exists) {
        ShowDbError(QStringLiteral("Datei nicht gefunden"), file + QStringLiteral(" (") + name + QLatin1Char(')'));
        return false;
    }
    // the journal is written beside the file: the folder must be writable too
    if (!writable(file) || !writable(folder)) {
        // Names the folder only when the file itself could be written.
        ShowDbError(QStringLiteral("Datei ist schreibgeschuetzt"), writable(file) ? folder : file);
        return false;
    }
    return true;
}

bool IsLockError(int code)
{
    return code == db::ErrLocked;
}

bool IsLockError(std::exception_ptr error)
{
    // Rethrowing is the way to get at the type behind an exception_ptr. `error` must not be null.
    try {
        std::rethrow_exception(error);
    } catch (const db::EDBEngineError &e) {
        return IsLockError(e.ErrorCode());
    } catch (...) {
        return false;
    }
}

// The path is kept apart from the message, which does not contain it.
ETablesLocked::ETablesLocked(const QString &file)
    : db::EDatabaseError(QStringLiteral("Datei von anderem Benutzer gesperrt")), m_file(file)
{
}

// Takes only the three codes that name corruption. IsCheckDamageError works the other way round
// and is for errors met while checking a file.
bool IsDamageError(int code)
{
    return code == db::ErrFileCorrupt || code == db::ErrHeaderCorrupt || code == db::ErrIndexCorrupt;
}

bool IsCheckDamageError(int code)
{
    // These codes come from the surroundings (locks, memory, disk, access rights), not from the
    // file's contents. Any code not listed counts as damage, so a new environmental error code has
    // to be added here.
    switch (code) {
    case db::ErrLocked:
    case db::ErrAccessConflict:
    case db::ErrOutOfMemory:
    case db::ErrDriveNotReady:
    case db::ErrDiskFull:
    case db::ErrAccessDenied:
    case db::ErrFileNotFound:
        return false;
    default:
        return true;
    }
}

// Tests whether the table can be had exclusively at this moment; it is closed again at once, so
// the result reserves nothing.
bool TestOpenTable(const QString &name, const QString &folder)
{
    db::Table table;
    table.SetDatabaseName(folder);
    table.SetTableName(name);
    if (!OpenTableExclusive(table))
        return false;
    CloseTable(table);
    return true;
}

bool CheckTableCollation(const QString &name, const QString &folder)
{
    try {
        const int locale = db::Database::open(folder)->tableProperties(name).locale;
        // Locale 0 asks for no particular collation and passes. Errors other than a lock also give
        // true below, as they do not show that a collation is missing.
        return locale == 0 || db::localeAvailable(locale);
    } catch (const db::EDBEngineError &e) {
        if (IsLockError(e.ErrorCode()))
            throw ETablesLocked(db::Database::filePathFor(folder));
        return true;
    } catch (const std::exception &) {
        return true;
    }
}

bool SameTableVersion(db::Table &table)
{
    try {
        const QString version = db::Database::open(table.DatabaseName())->tableProperties(table.TableName()).engineVersion;
        // Only the part before the first point counts: "3.1" and "3.9" are the same version, "2.9"
        // and "3.1" are not. A version that cannot be read gives false.
        return cutAtPoint(version) == cutAtPoint(db::Database::EngineVersion);
    } catch (const std::exception &) {
        return false;
    }
}

// Compares encryption, both parts of the user version and the fields with the template's; any
// error counts as a difference. Both tables are closed afterwards, and `table` is left pointing at
// `folder`.
bool SameStructure(db::Table &table, db::Table &tmpl, const QString &templateFolder, const QString &folder)
{
    bool same = false;
    try {
        // The settings are copied first and the template's folder is set after that, so that the
        // copy cannot point `tmpl` back at the table's own folder.
        CloneTableSettings(table, tmpl);
        tmpl.SetDatabaseName(templateFolder);
        table.Close();
        table.SetDatabaseName(folder);
        const db::TableProperties a = db::Database::open(folder)->tableProperties(table.TableName());
        const db::TableProperties b = db::Database::open(templateFolder)->tableProperties(tmpl.TableName());
        const db::TableDef def = table.GetTableDef();
        const db::TableDef tdef = tmpl.GetTableDef();
        same = a.encrypted == b.encrypted && a.userMajor == b.userMajor && a.userMinor == b.userMinor
               && db::coversFields(def, tdef);
    } catch (const std::exception &) {
        same = false;
    }
    table.Close();
    tmpl.Close();
    return same;
}

void CopyFieldValues(db::DataSet &source, db::DataSet &target)
{
    for (int i = 0; i < source.FieldCount(); ++i) {
        db::Field &from = source.Fields(i);
        // Fields are matched by name, not by position; those the target lacks are skipped, and
        // target fields without a source keep their values.
        if (db::Field *to = target.FindField(from.FieldName()))
            to->SetValue(from.Value());
    }
}

bool RecordDiffers(const db::DataSet &t)
{
    // NULL and an empty text count as the same, so emptying a field that was NULL is no change. 0
    // is not blank: going from NULL to 0 is one.
    const auto blank = [](const QVariant &v) {
        return v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
    };
    for (int i = 0; i < t.FieldCount(); ++i) {
        const db::Field &f = t.Fields(i);
        if (f.Calculated())
            continue;
        const QVariant now = f.Value();
        const QVariant was = f.OldValue();
        if (blank(now) && blank(was))
            continue;
        if (blank(now) != blank(was))
            return true;
        // As soon as one side is text, both are compared as text, exactly: "berg" to "Berg" is a
        // change, while the number 5 and the text "5" are equal.
        if (now.typeId() == QMetaType::QString || was.typeId() == QMetaType::QString) {
            if (now.toString() != was.toString())
                return true;
        } else if (db::compareValues(now, was, true) != 0) {
            return true;
        }
    }
    return false;
}

bool PostIfChanged(db::DataSet &t)
{
    // Only an edit can be dropped as unchanged; an inserted record is posted even if nothing was
    // entered. Cancel ends the edit without writing, and false tells the caller so.
    if (t.State() == db::dsEdit && !RecordDiffers(t)) {
        t.Cancel();
        return false;
    }
    t.Post();
    return true;
}

// ---- Restructure -----------------------------------------------------------------------

QStringList ColumnsWithoutField(const db::TableDef &table, const db::TableDef &tmpl)
{
    QStringList columns;
    for (const db::FieldDef &f : table.fields) {
        // A column also has a place when the template knows it with a "1" appended: a stored
        // "Name" is no orphan if the template has "Name1".
        if (!tmpl.field(f.name) && !tmpl.field(f.name + QLatin1Char('1')))
            columns << f.name;
    }
    return columns;
}

QStringList FieldsWithoutColumn(const db::TableDef &table, const db::TableDef &tmpl)
{
    // The opposite direction of ColumnsWithoutField: the template's fields that no stored column
    // fills. An empty list means that each of them has a source.
    QStringList fields;
    for (const db::FieldDef &f : tmpl.fields) {
        // "X1" is filled by a column "X" only where "X" is no field of its
        // own: "SITag4" fills SITag4, never SITag41 as well
        const QString shortName = f.name.endsWith(QLatin1Char('1')) ? f.name.chopped(1) : QString();
        const bool byShortName = !shortName.isEmpty() && !tmpl.field(shortName) && table.field(shortName);
        if (!table.field(f.name) && !byShortName)
            fields << f.name;
    }
    return fields;
}

void SetRestructureHook(std::function<void(const QString &)> hook)
{
    restructureHook() = std::move(hook);
}

// Brings one table to the structure of its template, or creates it, inside a single transaction.
// Exceptions derived from std::exception do not leave it: they become false, with the text in
// `failure` or, without that, in the log.
bool RestructureTable(db::Table &table, db::Table &temp, const QString &templateFolder, IProgressBox *box,
                      const QString &folder, QString *failure, QStringList *kept)
{
    Q_UNUSED(temp);
    const QString name = table.TableName();
    // The text is remembered because the progress callback replaces it each time; appending to the
    // box's current text would string the row counts together.
    const QString status = box ? box->Text() : QString();
    try {
        table.Close();
        table.SetDatabaseName(folder);
        auto tdb = db::Database::open(templateFolder);
        db::TableDef def = tdb->tableDef(name);
        const db::TableProperties tprops = tdb->tableProperties(name);
        auto dbase = db::Database::open(folder, true);

        // Everything up to the commit belongs together: an error in any step, the hook included,
        // leaves the block before the changes are committed.
        db::Transaction t(*dbase);
        QStringList notes;
        if (!dbase->tableExists(name)) {
            dbase->createTable(def);
        } else {
            dbase->repairTable(name);
            // From here on the template's definition carries the name as the database spells it,
            // and the later calls use that one.
            def.name = dbase->storedTableName(name);
            // what the restructure would drop is kept aside first
            const db::TableDef stored = dbase->tableDef(def.name);
            const QStringList orphans = ColumnsWithoutField(stored, def);
            if (!orphans.isEmpty())
                keepColumnsAside(*dbase, folder, stored, def, orphans, notes);
        }
        db::RestructureOptions options;
        // Without loaded settings the locale is 0, which CheckTableCollation accepts as well.
        options.locale = UrAppCfg ? UrAppCfg->DBLanguageId : 0;
        if (box) {
            options.progress = [box, status](int rows) {
                box->SetText(status + QStringLiteral("  ") + QString::number(rows));
            };
        }
        dbase->restructureTable(def.name, def, options);
        // Read after the restructure, with only the user version replaced, so the other properties
        // stay as the restructure left them. SameStructure compares this version and would go on
        // reporting a difference without it.
        db::TableProperties props = dbase->tableProperties(def.name);
        props.userMajor = tprops.userMajor;
        props.userMinor = tprops.userMinor;
        dbase->setTableProperties(def.name, props);
        if (restructureHook())
            restructureHook()(def.name);
        t.commit();
        // The notes come only after the commit: before it, a failure could still keep the columns
        // they report as dropped.
        if (kept)
            *kept << notes;
        else
            for (const QString &note : std::as_const(notes))
                ShowInfo(QStringLiteral("Warnung"), note);
        return true;
    } catch (const std::exception &) {
        if (failure)
            *failure = errorText(std::current_exception());
        else
            logDiscardedError("restructure");
        return false;
    }
}

// Stops at the first table that fails. Those before it stay restructured, since each has its own
// transaction. Unlike in RestructureTable, `box` must not be null here.
bool RestructureTables(const QStringList &names, const QString &templateFolder, const QString &folder,
                       IProgressBox *box, QString *failure, QStringList *kept)
{
    db::Table table;
    db::Table temp;
    table.SetDatabaseName(folder);
    for (const QString &name : names) {
        table.SetTableName(name);
        // Set before the call, which takes this text as the front part of its progress display.
        box->SetText(name);
        box->StepIt();
        if (!RestructureTable(table, temp, templateFolder, box, folder, failure, kept))
            return false;
    }
    return true;
}

} // namespace rdesk
