#include "data/DamagedFile.h"

#include "data/Allgemein.h"
#include "data/ArchiveCheck.h"
#include "data/PmMLComp.h"
#include "data/RlyTables.h"
#include "data/StartNumbers.h"
#include "data/TableChecks.h"
#include "platform/Errors.h"
#include "platform/db/Collation.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Definitions.h"
#include "platform/db/FileCopy.h"
#include "platform/db/FileFormat.h"
#include "platform/db/Salvage.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>
#include <optional>
#include <utility>

namespace rdesk {

namespace {

constexpr int kKeysShown = 20; // lost rows named by their key; the rest counted

const QString kBreak = QStringLiteral("\\n");

// " (IdNr 41, 42, 43)": the keys of the lost rows, as far as they are known.
QString lostKeys(const db::TableRescue &table)
{
    if (table.lostKeys.isEmpty())
        return {};
    QStringList shown = table.lostKeys.mid(0, kKeysShown);
    if (table.lostKeys.size() > kKeysShown)
        shown << QStringLiteral("...");
    return QStringLiteral(" (") + table.keyFields.join(u'/') + u' ' + shown.join(QStringLiteral(", ")) + u')';
}

// One line per table that had rows: rescued of how many, and what was lost.
QString tableLine(const db::TableRescue &table)
{
    if (table.lostExact && table.lost == 0)
        return Translate(QStringLiteral("%1: %2 von %3")).arg(table.name).arg(table.rescued).arg(table.rescued);
    if (table.lostExact)
        return Translate(QStringLiteral("%1: %2 von %3, verloren: %4"))
                   .arg(table.name)
                   .arg(table.rescued)
                   .arg(table.rescued + table.lost)
                   .arg(table.lost)
               + lostKeys(table);
    if (table.lost > 0)
        return Translate(QStringLiteral("%1: %2 gerettet, verloren: mindestens %3"))
                   .arg(table.name)
                   .arg(table.rescued)
                   .arg(table.lost)
               + lostKeys(table);
    return Translate(QStringLiteral("%1: %2 gerettet, Zahl der verlorenen Datensaetze unbekannt"))
        .arg(table.name)
        .arg(table.rescued);
}

// One line per column whose values no field of the new table takes.
QString columnLines(const db::TableRescue &table)
{
    QString text;
    for (const db::LostColumn &column : table.lostColumns)
        text += kBreak
                + Translate(QStringLiteral("%1: Spalte %2 passt zu keinem Feld, ihre Werte in %3 Datensaetzen sind verloren"))
                      .arg(table.name, column.name)
                      .arg(column.values);
    return text;
}

// What the repair did with the journal or log of a write that was cut off
// half way, and where it lies.
QString cutOffLine(const db::CutOffWrite &cut)
{
    QString text;
    switch (cut.kind) {
    case db::CutOffWrite::Kind::Journal:
        text = cut.whole ? QStringLiteral("Ein abgebrochener Schreibvorgang wurde mit seinem Journal zurueckgenommen; "
                                          "das Journal liegt beiseite:")
                         : QStringLiteral("Ein abgebrochener Schreibvorgang wurde mit seinem Journal zurueckgenommen, "
                                          "soweit es lesbar war; was er sonst noch geaendert hatte, ist unbekannt. Das "
                                          "Journal liegt beiseite:");
        break;
    case db::CutOffWrite::Kind::Stale:
        text = cut.whole ? QStringLiteral("Das Journal eines abgebrochenen Schreibvorgangs, das nicht zu dieser Datei "
                                          "gehoerte, wurde nicht zurueckgespielt; es liegt beiseite:")
                         : QStringLiteral("Das Journal eines abgebrochenen Schreibvorgangs liess sich dieser Datei nicht "
                                          "sicher zuordnen und wurde nicht zurueckgespielt; was er schon geschrieben "
                                          "hatte, kann in den geretteten Daten stehen. Es liegt beiseite:");
        break;
    case db::CutOffWrite::Kind::Log:
        text = QStringLiteral("Das Protokoll (WAL) eines abgebrochenen Schreibvorgangs wurde bis zu seiner "
                              "beschaedigten Stelle gelesen; was danach stand, ist unbekannt. Das Protokoll liegt "
                              "beiseite:");
        break;
    }
    if (cut.fileChanged)
        text = QStringLiteral("Die Datei wurde geaendert, nachdem das Journal eines abgebrochenen Schreibvorgangs "
                              "beiseite gelegt worden war; es wurde nicht zurueckgespielt, und was er schon geschrieben "
                              "hatte, kann in den geretteten Daten stehen. Es liegt beiseite:");
    return Translate(text) + kBreak + MessageArg(QDir::toNativeSeparators(cut.aside)) + kBreak;
}

QString report(const db::RebuildResult &rebuilt, DamagedFileKind kind)
{
    QString text = Translate(kind == DamagedFileKind::Event
                                 ? QStringLiteral("Die beschaedigte Datei der Wettkampfdaten wurde beiseite gelegt:")
                                 : QStringLiteral("Die beschaedigte Datei des Archivs wurde beiseite gelegt:"))
                   + kBreak + MessageArg(QDir::toNativeSeparators(rebuilt.setAside)) + kBreak;
    if (rebuilt.cutOff)
        text += cutOffLine(*rebuilt.cutOff);
    if (!rebuilt.sourceRead)
        return text + Translate(QStringLiteral("Aus dieser Datei konnten keine Datensaetze gerettet werden."));
    if (rebuilt.setAsideChanged)
        text += Translate(QStringLiteral("Die beiseite gelegte Datei wurde noch geaendert, nachdem die Reparatur sie "
                                         "gelesen hatte: was dabei geschrieben wurde, steht nur in ihr."))
                + kBreak;
    text += Translate(QStringLiteral("Gerettete Datensaetze je Tabelle:"));
    for (const db::TableRescue &table : rebuilt.tables) {
        if (table.rescued > 0 || table.lost > 0 || !table.lostExact)
            text += kBreak + tableLine(table);
        text += columnLines(table);
    }
    return text;
}

RepairSettled settleFailed()
{
    ShowError(Translate(QStringLiteral("Eine unterbrochene Reparatur konnte nicht abgeschlossen werden.")) + kBreak
              + MessageArg(errorText(std::current_exception())));
    return RepairSettled::Failed;
}

QString caption(DamagedFileKind kind)
{
    return kind == DamagedFileKind::Event ? QStringLiteral("Wettkampf reparieren") : QStringLiteral("Archiv reparieren");
}

// The tables as this program lays them out; a table it does not know as
// its template has it.
QList<db::TableDef> layoutsOf(const QStringList &tables, const QString &templateFolder)
{
    QList<db::TableDef> defs;
    std::shared_ptr<db::Database> templates;
    for (const QString &name : tables) {
        if (const db::TableDef *own = TableDefByName(name)) {
            defs << *own;
            continue;
        }
        if (!templates)
            templates = db::Database::open(templateFolder);
        defs << templates->tableDef(name);
    }
    return defs;
}

// The first bytes of a file (its header).
QByteArray headerOf(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.read(100) : QByteArray();
}

// One entry of the file's table list, as the engine keeps it.
struct StoredEntry
{
    QString type;
    QString name;
    QString table;
    QString sql; // empty for an index the engine made itself
};

QList<StoredEntry> storedEntries(db::Database &dbase)
{
    QList<StoredEntry> entries;
    QSqlQuery q = dbase.run(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master"));
    while (q.next())
        entries << StoredEntry{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()};
    q.finish();
    return entries;
}

// The column definitions of a CREATE TABLE statement, split at the commas
// between them (none inside brackets or quotes); nothing when the statement
// does not begin with `head` or does not end with the closing bracket.
std::optional<QStringList> columnDefinitions(const QString &sql, const QString &head)
{
    if (!sql.startsWith(head) || !sql.endsWith(u')'))
        return std::nullopt;
    QStringList parts = db::SplitDefinitions(QStringView(sql).mid(head.size(), sql.size() - head.size() - 1), u"\"'`");
    // every definition after the first follows ", "
    for (qsizetype i = 1; i < parts.size(); ++i) {
        if (!parts.at(i).startsWith(u' '))
            return std::nullopt;
        parts[i].remove(0, 1);
    }
    return parts;
}

// The name a column definition begins with, as this program quotes it; empty
// when it begins otherwise.
QString quotedName(const QString &definition)
{
    static const QRegularExpression name(QStringLiteral(R"re(^"((?:[^"]|"")*)")re"));
    const QRegularExpressionMatch m = name.match(definition);
    return m.hasMatch() ? m.captured(1).replace(QStringLiteral("\"\""), QStringLiteral("\"")) : QString();
}

const QString kRowIdColumn = QStringLiteral("\"_rid\" INTEGER PRIMARY KEY AUTOINCREMENT");
const QString kVersionColumn = QStringLiteral("\"_ver\" INTEGER NOT NULL DEFAULT 0");

// True when the stored definition of table `own` is one this program writes:
// "CREATE TABLE" with the table's name and, column by column, the very
// definition of the program's field the column holds (its name spelt so, its
// type and size, no default, no constraint), the row id and version columns
// as the program makes them. A table of an earlier layout passes: a column
// added later that it lacks, or that was added at its end since
// (AddLaterColumns), a field of a numbered series that it holds under the
// name without "1", and a column no field takes (kept aside by the
// conversion) beside the fields; a column no field takes while a field has
// no column is a column renamed by damage.
bool tableWrittenByProgram(const StoredEntry &entry, const db::TableDef &own)
{
    const std::optional<QStringList> columns =
        columnDefinitions(entry.sql, QStringLiteral("CREATE TABLE %1 (").arg(db::quoteIdent(own.name)));
    if (!columns)
        return false;
    db::TableDef stored;
    stored.name = own.name;
    bool rowId = false;
    bool version = false;
    for (const QString &column : *columns) {
        if (column == kRowIdColumn) {
            rowId = true;
            continue;
        }
        if (column == kVersionColumn) {
            version = true;
            continue;
        }
        const QString name = quotedName(column);
        const db::FieldDef *field = own.field(name);
        if (!field)
            field = own.field(name + QLatin1Char('1'));
        if (!field || name.isEmpty()) {
            stored.addField(name.isEmpty() ? column : name, db::FieldType::Unknown);
            continue; // a column no field takes
        }
        const bool shortName = field->name.compare(name, Qt::CaseInsensitive) != 0;
        const QString spelt = shortName ? field->name.chopped(1) : field->name;
        const QString written = db::quoteIdent(spelt) + u' ' + db::sqlTypeOf(*field);
        if (column != (field->required ? written + QStringLiteral(" NOT NULL") : written))
            return false;
        stored.fields << db::FieldDef{spelt, field->type, field->size, field->required};
    }
    return rowId && version
           && (ColumnsWithoutField(stored, own).isEmpty() || FieldsWithoutColumn(stored, own).isEmpty());
}

// The definitions this program writes of the indexes of table `own`, by
// their names.
QHash<QString, QString> indexStatements(const db::TableDef &own)
{
    QHash<QString, QString> statements;
    for (const db::IndexDef &ix : own.indexes)
        statements.insert(db::indexSqlName(own.name, ix.name), db::createIndexStatement(own, ix));
    if (own.name == QLatin1String("Teiln"))
        statements.insert(StartNrUniqueIndex, StartNrUniqueIndexStatement());
    return statements;
}

// The tables of `tables` that this program lays out, by their names in lower
// case.
QHash<QString, const db::TableDef *> ownLayouts(const QStringList &tables)
{
    QHash<QString, const db::TableDef *> layouts;
    for (const QString &name : tables) {
        if (const db::TableDef *own = TableDefByName(name))
            layouts.insert(own->name.toLower(), own);
    }
    return layouts;
}

// The program table an entry of the table list belongs to: by its name, by
// the table it names, or by an index name of the program's form.
const db::TableDef *ownerOf(const StoredEntry &entry, const QHash<QString, const db::TableDef *> &layouts)
{
    if (const db::TableDef *own = layouts.value(entry.name.toLower()))
        return own;
    if (const db::TableDef *own = layouts.value(entry.table.toLower()))
        return own;
    const qsizetype dollar = entry.name.indexOf(u'$');
    if (dollar > 0)
        return layouts.value(entry.name.left(dollar).toLower());
    return nullptr;
}

// True when one entry of the table list differs from what this program
// writes there. Only entries of the program's tables (and of its own table
// list and the engine's counters) are compared; a table the program does not
// know is left as it is.
bool entryDiffers(const StoredEntry &entry, const QHash<QString, const db::TableDef *> &layouts)
{
    static const QString sequence = QStringLiteral("sqlite_sequence");
    static const QString metaIndex = QStringLiteral("sqlite_autoindex_") + db::Database::MetaTable + QStringLiteral("_1");
    const auto is = [&](const char *type, const QString &name, const QString &table) {
        return entry.type == QLatin1String(type) && entry.name == name && entry.table == table;
    };
    if (entry.name.compare(sequence, Qt::CaseInsensitive) == 0)
        return !is("table", sequence, sequence) || entry.sql != QLatin1String("CREATE TABLE sqlite_sequence(name,seq)");
    if (entry.name.compare(db::Database::MetaTable, Qt::CaseInsensitive) == 0)
        return !is("table", db::Database::MetaTable, db::Database::MetaTable)
               || (entry.sql != db::metaTableStatement()
                   && entry.sql != db::metaTableStatement().replace(db::Database::MetaTable,
                                                                    db::quoteIdent(db::Database::MetaTable)));
    if (entry.name.compare(metaIndex, Qt::CaseInsensitive) == 0
        || entry.table.compare(db::Database::MetaTable, Qt::CaseInsensitive) == 0)
        return !is("index", metaIndex, db::Database::MetaTable) || !entry.sql.isEmpty();
    const db::TableDef *own = ownerOf(entry, layouts);
    if (!own)
        return false;
    if (entry.name.compare(own->name, Qt::CaseInsensitive) == 0)
        return !is("table", own->name, own->name) || !tableWrittenByProgram(entry, *own);
    // an index of the program's table: one the program makes there, as it
    // makes it (an index of its layout that the file lacks is one added
    // since: no damage)
    const QHash<QString, QString> statements = indexStatements(*own);
    const auto expected = statements.constFind(entry.name);
    return expected == statements.cend() || !is("index", entry.name, own->name) || entry.sql != expected.value();
}

// Damage to the rows of the program's own table list that leaves the file
// readable: a table of `layouts` in the file without its row, a row of one
// of `layouts` under another spelling of the table's
// name (the list finds names without regard to letter case, its index
// too), with another engine version than this
// program writes, a locale it does not offer, a value of another type than
// it writes, or other user versions than the other tables of the file (all
// are made and converted from the same templates; the locales may differ, a
// table copied from another event keeps its own). The counters' values are
// left alone: any number may be one handed out (a counter that is no number
// is damage all the same).
bool tableListDamaged(db::Database &dbase, const QHash<QString, const db::TableDef *> &layouts)
{
    if (!dbase.tableExists(db::Database::MetaTable))
        return false; // made anew when the file is next opened to write
    QSqlQuery q = dbase.run(QStringLiteral("SELECT name, locale, major, minor, version, typeof(name) = 'text' "
                                           "AND typeof(locale) = 'integer' AND typeof(major) = 'integer' "
                                           "AND typeof(minor) = 'integer' AND typeof(version) = 'text' "
                                           "AND typeof(autoinc) = 'integer' FROM %1")
                                .arg(db::Database::MetaTable));
    std::optional<std::pair<int, int>> shared;
    bool damaged = false;
    QSet<const db::TableDef *> listed;
    while (!damaged && q.next()) {
        const QString name = q.value(0).toString();
        const db::TableDef *own = layouts.value(name.toLower());
        if (!own)
            continue;
        listed.insert(own);
        const std::pair<int, int> versions{q.value(2).toInt(), q.value(3).toInt()};
        damaged = name != own->name || !q.value(5).toBool() || q.value(4).toString() != db::Database::EngineVersion
                  || !db::localeAvailable(q.value(1).toInt()) || (shared && *shared != versions);
        shared = versions;
    }
    q.finish();
    // every table of the file has its row (its locale, its counter)
    for (const db::TableDef *own : layouts) {
        if (!damaged && !listed.contains(own) && dbase.tableExists(own->name))
            damaged = true;
    }
    return damaged;
}

// Damage to the stored definitions that leaves the file readable: every
// entry of the file's table list that belongs to one of `tables` (the table,
// its indexes), to the program's own table list or to the engine's counters
// is compared in full with what this program writes there (names, types and
// sizes, defaults, constraints, an index's columns, collations, order and
// condition); any difference is damage, but for the forms an earlier layout
// of the program leaves (tableWrittenByProgram, an index added since).
bool definitionsDamaged(db::Database &dbase, const QStringList &tables)
{
    const QHash<QString, const db::TableDef *> layouts = ownLayouts(tables);
    for (const StoredEntry &entry : storedEntries(dbase)) {
        if (entryDiffers(entry, layouts))
            return true;
    }
    return tableListDamaged(dbase, layouts);
}

// The engine's full check and the stored definitions of a database (the
// file, or its copy read once).
bool contentDamaged(db::Database &dbase, const QStringList &tables)
{
    return !dbase.integrityCheck().isEmpty() || definitionsDamaged(dbase, tables);
}

// The check's own version: raised when the check of the whole file finds
// more than before, so that no file passes on the record of a weaker check.
constexpr int kCheckVersion = 1;
// Records of checks kept beside a file: one per kind of check (the desks of
// a network folder may run different versions), eight at most; a new kind
// puts out the one written longest ago.
constexpr int kRecordsKept = 8;
const QString kRecordOrder = QStringLiteral("at");

// What the verdict of the check of the whole file depends on beside the
// file's bytes: the check itself, the engine, the definitions the program
// writes of `tables` and of its table list, and the locales it offers.
QString checkStamp(const QStringList &tables)
{
    QCryptographicHash stamp(QCryptographicHash::Sha1);
    stamp.addData(QByteArray::number(kCheckVersion));
    stamp.addData(db::engineLibraryVersion());
    stamp.addData(db::Database::EngineVersion.toUtf8());
    for (const QString &name : tables) {
        stamp.addData(name.toUtf8());
        if (const db::TableDef *own = TableDefByName(name)) {
            stamp.addData(db::createTableStatement(*own).toUtf8());
            // by the indexes' names: the same stamp in every process (a
            // hash's order is seeded per process)
            const QHash<QString, QString> statements = indexStatements(*own);
            QStringList names = statements.keys();
            names.sort();
            for (const QString &index : std::as_const(names))
                stamp.addData(statements.value(index).toUtf8());
        }
    }
    stamp.addData(db::metaTableStatement().toUtf8());
    for (const db::LocaleInfo &locale : db::availableLocales())
        stamp.addData(QByteArray::number(locale.id));
    return QString::fromLatin1(stamp.result().toHex());
}

QString recordFileOf(const QString &folder)
{
    return db::Database::filePathFor(folder) + QStringLiteral(".checked");
}

QJsonObject readRecords(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.read(64 * 1024)).object();
}

QJsonObject recordOf(const db::FileCopy &copy)
{
    return QJsonObject{{QStringLiteral("size"), QString::number(copy.size())},
                       {QStringLiteral("counter"), QString::number(copy.changeCounter())},
                       {QStringLiteral("hash"), QString::number(copy.hash(), 16)}};
}

} // namespace

TFileReading::TFileReading(const QString &folder, const QStringList &tables, TRecord record)
    : m_folder(folder), m_tables(tables), m_record(record)
{
    const QString file = db::Database::filePathFor(folder);
    if (!QFileInfo::exists(file))
        return;
    try {
        m_connection = db::Database::open(folder);
        m_copy = db::FileCopy::read(*m_connection);
    } catch (const db::EDBEngineError &e) {
        if (IsLockError(e.ErrorCode()))
            throw ETablesLocked(file);
        // no copy: the checks of the file itself find what it is
    } catch (const db::EDatabaseError &) {
    }
}

TFileReading::~TFileReading() = default;

db::Database *TFileReading::Copy() const
{
    return m_copy ? &m_copy->database() : nullptr;
}

bool TFileReading::Damaged()
{
    if (m_damaged)
        return *m_damaged;
    if (!m_copy) {
        m_damaged = DatabaseFileDamaged(m_folder, m_tables);
    } else if (!db::fileformat::HeaderFieldsKnown(m_copy->header())) {
        m_damaged = true; // as DatabaseFileDamaged: whatever the engine makes of it
    } else if (m_record == KeepRecord && recordMatches()) {
        m_damaged = false; // the very bytes whose check passed
    } else {
        try {
            m_damaged = contentDamaged(m_copy->database(), m_tables);
        } catch (const db::EDBEngineError &e) {
            m_damaged = IsCheckDamageError(e.ErrorCode());
        }
        if (!*m_damaged && m_record == KeepRecord)
            writeRecord();
    }
    return *m_damaged;
}

TFileReading::TLook TFileReading::LookLeavingPages()
{
    if (!m_damaged && m_copy && m_record == KeepRecord && db::fileformat::HeaderFieldsKnown(m_copy->header())
        && !recordMatches()) {
        try {
            if (definitionsDamaged(m_copy->database(), m_tables))
                m_damaged = true;
        } catch (const db::EDBEngineError &e) {
            if (IsCheckDamageError(e.ErrorCode()))
                m_damaged = true;
        }
        if (!m_damaged) {
            m_pagesLeft = true;
            return TLook::PagesToCheck;
        }
    }
    return Damaged() ? TLook::Damaged : TLook::Intact;
}

void TFileReading::PagesChecked(bool intact)
{
    m_pagesLeft = false;
    m_damaged = !intact;
    if (intact && m_copy && m_record == KeepRecord)
        writeRecord();
}

bool TFileReading::recordMatches() const
{
    // the record is read once: the look at the file and its check both ask
    if (!m_recordMatches) {
        const QJsonValue kept = readRecords(recordFileOf(m_folder)).value(checkStamp(m_tables));
        QJsonObject record = kept.toObject();
        record.remove(kRecordOrder);
        m_recordMatches = kept.isObject() && record == recordOf(*m_copy);
    }
    return *m_recordMatches;
}

// A record that cannot be written (a folder without the right to write)
// only makes the next opening check the file again.
void TFileReading::writeRecord() const
{
    const QString file = recordFileOf(m_folder);
    QJsonObject records = readRecords(file);
    const QString stamp = checkStamp(m_tables);
    records.remove(stamp);
    // the records in the order they were written (one without its place: an
    // earlier version's, older than any)
    const auto order = [&](const QString &key) {
        return records.value(key).toObject().value(kRecordOrder).toString().toLongLong();
    };
    qint64 latest = 0;
    for (const QString &key : records.keys())
        latest = std::max(latest, order(key));
    while (records.size() >= kRecordsKept) {
        const QStringList keys = records.keys();
        records.remove(*std::min_element(keys.cbegin(), keys.cend(),
                                         [&](const QString &a, const QString &b) { return order(a) < order(b); }));
    }
    QJsonObject record = recordOf(*m_copy);
    record.insert(kRecordOrder, QString::number(latest + 1));
    records.insert(stamp, record);
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(records).toJson(QJsonDocument::Compact)) < 0
        || !out.commit())
        qInfo("no record of the check written: %s", qPrintable(file));
}

bool DatabaseFileDamaged(const QString &folder, const QStringList &tables)
{
    const QString file = db::Database::filePathFor(folder);
    const QFileInfo info(file);
    if (!info.exists())
        return false;
    if (info.size() == 0)
        return true;
    // a header value the engine does not know; some it reads without a word
    // (an unknown write version only makes the file read-only)
    if (!db::fileformat::HeaderFieldsKnown(headerOf(file)))
        return true;
    try {
        const std::shared_ptr<db::Database> dbase = db::Database::open(folder);
        return contentDamaged(*dbase, tables);
    } catch (const db::EDBEngineError &e) {
        if (IsLockError(e.ErrorCode()))
            throw ETablesLocked(file);
        // a check the engine cannot run on the file is damage: every read
        // of the table would fail the same way
        return IsCheckDamageError(e.ErrorCode());
    }
}

namespace {

// The files kept as found before a journal was played over them (here or by
// the look of any desk's engine since the last opening), named in a box. The
// journal played is what the engine does with a write that never committed:
// the event (the archive) holds what was committed. The file kept holds the
// write that was cut off (after a power cut only part of it, the pages the
// disk had written back), and is of use only where someone had put a copy
// back by hand (one commit newer looks the same); its name is the one the
// repair gives a file it sets aside, which the words do not repeat.
void nameFilesKept(const QString &folder, DamagedFileKind kind)
{
    const QStringList kept = db::TakeFilesKept(folder);
    if (kept.isEmpty())
        return;
    QString text = kind == DamagedFileKind::Event
                       ? Translate(QStringLiteral("Ein abgebrochener Schreibvorgang wurde mit seinem Journal "
                                                  "zurueckgenommen: der Wettkampf ist so richtig, wie er jetzt geoeffnet "
                                                  "ist. Aufbewahrt wird die Datei, wie sie vorgefunden wurde (nach einem "
                                                  "Stromausfall ein halb geschriebener Stand). Sie wird nur gebraucht, "
                                                  "wenn vorher von Hand eine Kopie der Datei zurueckgelegt worden war:"))
                       : Translate(QStringLiteral("Ein abgebrochener Schreibvorgang wurde mit seinem Journal "
                                                  "zurueckgenommen: das Archiv ist so richtig, wie es jetzt geoeffnet "
                                                  "ist. Aufbewahrt wird die Datei, wie sie vorgefunden wurde (nach einem "
                                                  "Stromausfall ein halb geschriebener Stand). Sie wird nur gebraucht, "
                                                  "wenn vorher von Hand eine Kopie der Datei zurueckgelegt worden war:"));
    for (const QString &path : kept)
        text += kBreak + MessageArg(QDir::toNativeSeparators(path));
    ShowInfo(caption(kind), text);
}

} // namespace

CutOff LookForCutOffWrite(const QString &folder, DamagedFileKind kind)
{
    try {
        const std::optional<db::CutOffWrite> cut = db::SetAsideUnsoundJournal(folder);
        nameFilesKept(folder, kind);
        if (!cut)
            return CutOff::None;
        QString text;
        switch (cut->kind) {
        case db::CutOffWrite::Kind::Journal:
            text = QStringLiteral("Ein Schreibvorgang in diese Datei wurde abgebrochen, und sein Journal ist "
                                  "beschaedigt: die Datenbank wuerde es verwerfen und behielte, was er schon "
                                  "geschrieben hatte. Das Journal wird aufbewahrt:");
            break;
        case db::CutOffWrite::Kind::Stale:
            text = cut->whole ? QStringLiteral("Neben der Datei lag das Journal eines abgebrochenen Schreibvorgangs, das "
                                               "nicht zu ihr gehoert (eine Kopie wurde zurueckgelegt?): die Datenbank "
                                               "wuerde es ueber die Datei spielen. Das Journal wird aufbewahrt:")
                              : QStringLiteral("Neben der Datei lag das Journal eines abgebrochenen Schreibvorgangs, das "
                                               "sich ihr nicht sicher zuordnen laesst: die Datenbank wuerde es ueber die "
                                               "Datei spielen, und die Datei kann Werte dieses Schreibvorgangs "
                                               "enthalten. Das Journal wird aufbewahrt:");
            break;
        case db::CutOffWrite::Kind::Log:
            text = QStringLiteral("Ein Schreibvorgang in diese Datei wurde abgebrochen, und ihr Protokoll (WAL) ist "
                                  "beschaedigt: die Datenbank wuerde bestaetigte Schreibvorgaenge darin verwerfen. "
                                  "Das Protokoll wird aufbewahrt:");
            break;
        }
        if (cut->fileChanged)
            text = QStringLiteral("Ein Schreibvorgang in diese Datei wurde abgebrochen, und sein Journal wurde beiseite "
                                  "gelegt; die Datei wurde seitdem geaendert (von einem anderen Rechner geschrieben "
                                  "oder zurueckgelegt). Ob sie Werte dieses Schreibvorgangs enthaelt, ist unbekannt. "
                                  "Das Journal liegt beiseite:");
        ShowDbError(Translate(text) + kBreak + MessageArg(QDir::toNativeSeparators(cut->aside)) + kBreak
                        + Translate(QStringLiteral("Datei korrupt, bitte reparieren")),
                    db::Database::filePathFor(folder));
        return CutOff::Found;
    } catch (const db::EDatabaseError &) {
        ShowError(Translate(QStringLiteral("Das Journal neben der Datei konnte nicht beiseite gelegt werden.")) + kBreak
                  + MessageArg(errorText(std::current_exception())));
        return CutOff::Failed;
    }
}

bool RebuildDamagedFile(const QString &folder, const QStringList &tables, const QString &templateFolder,
                        DamagedFileKind kind)
{
    // a repair of the archive interrupts a check of it that still runs (it
    // checks the file itself): the check's reading must not outlive the file
    if (kind == DamagedFileKind::Archive)
        StopArchiveCheck();
    FinishInterruptedRepair(folder, tables, kind);
    // before the first connection: a journal the engine would drop or play
    // wrongly makes the file damaged
    const bool cutOff = db::SetAsideUnsoundJournal(folder).has_value();
    if (!cutOff && !DatabaseFileDamaged(folder, tables))
        return false;
    db::RebuildDatabase(
        folder, layoutsOf(tables, templateFolder),
        [kind](const db::RebuildResult &rebuilt) { ShowInfo(caption(kind), report(rebuilt, kind)); },
        [kind](db::Database &rebuilt) {
            // the file is in place with the unique index of the start
            // numbers, which no table definition holds
            if (kind == DamagedFileKind::Event)
                EnsureUniqueStartNumbers(rebuilt);
        });
    return true;
}

bool FinishInterruptedRepair(const QString &folder, const QStringList &tables, DamagedFileKind kind)
{
    const db::InterruptedRebuild outcome =
        db::FinishInterruptedRebuild(folder, tables, [kind](const db::RebuildResult &rebuilt) {
            ShowInfo(caption(kind), Translate(QStringLiteral("Eine unterbrochene Reparatur wurde jetzt abgeschlossen."))
                                        + kBreak + report(rebuilt, kind));
        });
    const QString file = MessageArg(QDir::toNativeSeparators(db::Database::filePathFor(folder)));
    switch (outcome) {
    case db::InterruptedRebuild::Undone:
        ShowInfo(caption(kind),
                 Translate(QStringLiteral("Eine unterbrochene Reparatur wurde rueckgaengig gemacht; die beschaedigte "
                                          "Datei ist unveraendert an ihrem Platz:"))
                     + kBreak + file);
        break;
    case db::InterruptedRebuild::Discarded:
        ShowInfo(caption(kind), Translate(QStringLiteral("Eine unterbrochene Reparatur wurde verworfen, weil die Datei "
                                                         "seitdem geaendert wurde; die Datei bleibt, wie sie ist:"))
                                    + kBreak + file);
        break;
    case db::InterruptedRebuild::Cleared:
        ShowInfo(caption(kind), Translate(QStringLiteral("Die Reste einer unterbrochenen Reparatur wurden entfernt."))
                                    + kBreak + file);
        break;
    case db::InterruptedRebuild::None:
    case db::InterruptedRebuild::Finished:
        break;
    }
    return outcome != db::InterruptedRebuild::None;
}

RepairSettled SettleInterruptedRepair(const QString &folder, const QStringList &tables, DamagedFileKind kind)
{
    for (;;) {
        try {
            FinishInterruptedRepair(folder, tables, kind);
            return RepairSettled::Yes;
        } catch (const db::EDBEngineError &e) {
            if (e.ErrorCode() != db::ErrNeedExclusive && e.ErrorCode() != db::ErrAccessDenied
                && e.ErrorCode() != db::ErrTableInUse && !IsLockError(e.ErrorCode()))
                return settleFailed();
            // another desk has the file open: the work of the repair stays
            // until it has let go; or the repair is running there
            const QString why =
                db::RebuildRunsElsewhere(folder, tables)
                    ? QStringLiteral("Auf einem anderen Rechner laeuft gerade eine Reparatur dieser Datei; sie kann erst "
                                     "geoeffnet werden, wenn die Reparatur beendet ist.")
                    : QStringLiteral("Eine unterbrochene Reparatur kann erst abgeschlossen werden, wenn kein anderer "
                                     "Rechner die Datei geoeffnet hat.");
            if (!AskOkCancel(QStringLiteral("Datei von anderem Benutzer gesperrt"),
                             MessageArg(QDir::toNativeSeparators(db::Database::filePathFor(folder))) + kBreak
                                 + Translate(why) + kBreak + Translate(QStringLiteral("Nochmal versuchen?"))))
                return RepairSettled::Locked;
        } catch (const db::EDatabaseError &) {
            return settleFailed();
        }
    }
}

} // namespace rdesk
