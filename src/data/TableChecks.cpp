// Person names, the checks before a post or delete, and the copy, check,
// comparison and restructure of tables against their templates.

#include "data/TableChecks.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/EventUi.h"
#include "data/FieldCaption.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "platform/Errors.h"
#include "platform/db/Collation.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"

#include <QFileInfo>

#include <memory>

namespace rdesk {

namespace {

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

// Without any write permission bit the file counts as read-only, as the
// read-only attribute did, also for a user who could write it anyway.
bool writable(const QString &path)
{
    const QFileInfo fi(path);
    constexpr auto anyWrite = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    return fi.isWritable() && (fi.permissions() & anyWrite);
}

QString cutAtPoint(const QString &version)
{
    const int dot = version.indexOf(QLatin1Char('.'));
    return dot < 0 ? version : version.left(dot);
}

} // namespace

// ---- Person names --------------------------------------------------------------

QString PersonName(db::DataSet &dataset, int layout, const QString &suffix)
{
    return PersonName(dataset.FieldByName(QStringLiteral("Name") + suffix).AsString(),
                      dataset.FieldByName(QStringLiteral("Vorname") + suffix).AsString(), layout);
}

QString PersonName(const QString &familyName, const QString &givenName, int layout)
{
    const QString family = familyName.trimmed();
    const QString given = givenName.trimmed();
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
    QString caption = captionHandler() ? captionHandler()(field) : QString();
    if (caption.isEmpty())
        caption = Translate(field.DisplayLabel());
    return caption;
}

void RefuseField(db::Field &field, const QString &message)
{
    refuse(field, message, true);
}

void CheckNotReferenced(db::DataSet &referencing, db::Field &field, const QString &keyFields,
                        const QVariantList &values, const QString &message)
{
    if (referencing.Locate(keyFields, values, db::loCaseInsensitive))
        failOn(field, message);
}

void CheckRequiredField(db::Field &field)
{
    // An empty text is an empty field, as the engine of old kept it (NULL).
    if (field.IsNull() || (db::isIntegerType(field.DataType()) && field.AsLargeInt() < 0)
        || (field.DataType() == db::FieldType::String && field.AsString().isEmpty()))
        refuse(field, QStringLiteral("unvollstaendige Eingabe"), false);
}

void CheckFieldRange(db::Field &field, int low, int high)
{
    const qint64 v = field.AsLargeInt();
    if (v < low || v > high)
        failOn(field, Translate(QStringLiteral("Erlaubte Werte:")) + QStringLiteral(" %1 - %2").arg(low).arg(high));
}

void CheckUniqueField(db::Field &field, const QString &keyFields, const QVariantList &values,
                      const QString &message)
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
        db::Table second;
        CloneTableSettings(*table, second);
        second.Open();
        second.Refresh();
        if (second.Locate(keys, key, db::loCaseInsensitive))
            found = second.RecordId();
        second.Close();
    }
    if (found != 0 && found != own) {
        if (!message.isEmpty())
            failOn(field, message);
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

bool CheckTableFiles(const QString &templateName, const QString &templateFolder, const QString &name,
                     const QString &folder)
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
        try {
            auto dbase = db::Database::open(folder);
            exists = dbase->tableExists(name);
            // a quick look at the table's pages: damage shows now, not in
            // the middle of the work
            damaged = exists && !dbase->integrityCheck(name, true).isEmpty();
        } catch (const db::EDBEngineError &e) {
            if (IsLockError(e.ErrorCode()))
                throw ETablesLocked(file);
            damaged = IsDamageError(e.ErrorCode());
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
        ShowDbError(QStringLiteral("Datei ist schreibgeschuetzt"), writable(file) ? folder : file);
        return false;
    }
    return true;
}

bool IsLockError(int code)
{
    return code == db::ErrLocked;
}

ETablesLocked::ETablesLocked(const QString &file)
    : db::EDatabaseError(QStringLiteral("Datei von anderem Benutzer gesperrt")), m_file(file)
{
}

bool IsDamageError(int code)
{
    return code == db::ErrFileCorrupt || code == db::ErrHeaderCorrupt || code == db::ErrIndexCorrupt;
}

bool TestOpenTable(const QString &name, const QString &folder)
{
    db::Table table;
    try {
        table.SetDatabaseName(folder);
        table.SetTableName(name);
        table.SetExclusive(true);
        OpenTable(table);
        CloseTable(table);
        return true;
    } catch (...) {
        return false;
    }
}

bool CheckTableCollation(const QString &name, const QString &folder)
{
    try {
        const int locale = db::Database::open(folder)->tableProperties(name).locale;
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
        return cutAtPoint(version) == cutAtPoint(db::Database::EngineVersion);
    } catch (const std::exception &) {
        return false;
    }
}

bool SameStructure(db::Table &table, db::Table &tmpl, const QString &templateFolder, const QString &folder)
{
    bool same = false;
    try {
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
        if (db::Field *to = target.FindField(from.FieldName()))
            to->SetValue(from.Value());
    }
}

// ---- Restructure -----------------------------------------------------------------------

void SetRestructureHook(std::function<void(const QString &)> hook)
{
    restructureHook() = std::move(hook);
}

bool RestructureTable(db::Table &table, db::Table &temp, const QString &templateFolder, IProgressBox *box,
                      const QString &folder, QString *failure)
{
    Q_UNUSED(temp);
    const QString name = table.TableName();
    const QString status = box ? box->Text() : QString();
    try {
        table.Close();
        table.SetDatabaseName(folder);
        auto tdb = db::Database::open(templateFolder);
        db::TableDef def = tdb->tableDef(name);
        const db::TableProperties tprops = tdb->tableProperties(name);
        auto dbase = db::Database::open(folder, true);

        db::Transaction t(*dbase);
        if (!dbase->tableExists(name)) {
            dbase->createTable(def);
        } else {
            dbase->repairTable(name);
            def.name = dbase->storedTableName(name);
        }
        db::RestructureOptions options;
        options.locale = UrAppCfg ? UrAppCfg->DBLanguageId : 0;
        if (box) {
            options.progress = [box, status](int rows) {
                box->SetText(status + QStringLiteral("  ") + QString::number(rows));
            };
        }
        dbase->restructureTable(def.name, def, options);
        db::TableProperties props = dbase->tableProperties(def.name);
        props.userMajor = tprops.userMajor;
        props.userMinor = tprops.userMinor;
        dbase->setTableProperties(def.name, props);
        if (restructureHook())
            restructureHook()(def.name);
        t.commit();
        return true;
    } catch (const std::exception &) {
        if (failure)
            *failure = errorText(std::current_exception());
        else
            logDiscardedError("restructure");
        return false;
    }
}

bool RestructureTables(const QStringList &names, const QString &templateFolder, const QString &folder,
                       IProgressBox *box, QString *failure)
{
    db::Table table;
    db::Table temp;
    table.SetDatabaseName(folder);
    for (const QString &name : names) {
        table.SetTableName(name);
        box->SetText(name);
        box->StepIt();
        if (!RestructureTable(table, temp, templateFolder, box, folder, failure))
            return false;
    }
    return true;
}

} // namespace rdesk
