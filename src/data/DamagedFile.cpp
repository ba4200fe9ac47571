#include "data/DamagedFile.h"

#include "data/Allgemein.h"
#include "data/PmMLComp.h"
#include "data/RlyTables.h"
#include "data/TableChecks.h"
#include "platform/Errors.h"
#include "platform/db/Collation.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/FileFormat.h"
#include "platform/db/Salvage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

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

QString report(const db::RebuildResult &rebuilt, DamagedFileKind kind)
{
    QString text = Translate(kind == DamagedFileKind::Event
                                 ? QStringLiteral("Die beschaedigte Datei der Wettkampfdaten wurde beiseite gelegt:")
                                 : QStringLiteral("Die beschaedigte Datei des Archivs wurde beiseite gelegt:"))
                   + kBreak + MessageArg(QDir::toNativeSeparators(rebuilt.setAside)) + kBreak;
    if (!rebuilt.sourceRead)
        return text + Translate(QStringLiteral("Aus dieser Datei konnten keine Datensaetze gerettet werden."));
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

// The collation this program gives the column `column` in its index
// `index` of table `own`: the letter case of the index for a text field,
// the engine's own for any other; empty where either may stand (a column or
// an index the program's layout does not have).
QString collationOf(const db::TableDef &own, const QString &index, const QString &column)
{
    const db::FieldDef *field = own.field(column);
    if (!field)
        return {};
    if (field->type != db::FieldType::String)
        return QStringLiteral("BINARY");
    const db::IndexDef *ix = own.index(index);
    if (!ix || !ix->fields.contains(column, Qt::CaseInsensitive))
        return {};
    return QLatin1String(ix->caseInsensitive ? db::CollationCI : db::CollationCS);
}

// A collation in the stored index definitions of table `stored` that this
// program does not write there: a name the engine does not know (no check
// and no read of the table can run), or the other letter case of one of
// the program's own indexes.
bool collationsDamaged(db::Database &dbase, const db::TableDef &own, const QString &stored)
{
    QStringList indexes;
    {
        QSqlQuery list = dbase.run(QStringLiteral("PRAGMA index_list(%1)").arg(db::quoteIdent(stored)), {}, stored);
        while (list.next())
            indexes << list.value(1).toString();
        list.finish();
    }
    const QStringList written{QStringLiteral("BINARY"), QLatin1String(db::CollationCI), QLatin1String(db::CollationCS)};
    for (const QString &index : indexes) {
        const int dollar = int(index.indexOf(u'$'));
        const QString name = dollar < 0 ? QString() : index.mid(dollar + 1);
        QSqlQuery columns = dbase.run(QStringLiteral("PRAGMA index_xinfo(%1)").arg(db::quoteIdent(index)), {}, stored);
        bool damaged = false;
        while (!damaged && columns.next()) {
            if (columns.value(5).toInt() == 0)
                continue; // the row id at the end
            const QString collation = columns.value(4).toString();
            const QString expected = dollar < 0 ? QString() : collationOf(own, name, columns.value(2).toString());
            damaged = !written.contains(collation, Qt::CaseInsensitive)
                      || (!expected.isEmpty() && collation.compare(expected, Qt::CaseInsensitive) != 0);
        }
        columns.finish();
        if (damaged)
            return true;
    }
    return false;
}

// Damage to the stored definition of one of `tables` that leaves the file
// readable: a column renamed (a column that no field of the program's layout
// takes while a field has no column), a column type this program never
// writes, an index on a column the table does not have, an index's
// collation that is not the program's, the row id and version columns gone.
bool definitionsDamaged(db::Database &dbase, const QStringList &tables)
{
    for (const QString &name : tables) {
        const db::TableDef *own = TableDefByName(name);
        if (!own || !dbase.tableExists(name))
            continue;
        try {
            const db::TableDef stored = dbase.tableDef(name);
            if (!ColumnsWithoutField(stored, *own).isEmpty() && !FieldsWithoutColumn(stored, *own).isEmpty())
                return true;
            for (const db::FieldDef &f : stored.fields) {
                // a type this program never writes
                const db::FieldDef *mine = own->field(f.name);
                if (f.type == db::FieldType::Unknown && mine && mine->type != db::FieldType::Unknown)
                    return true;
            }
            for (const db::IndexDef &ix : stored.indexes) {
                for (const QString &field : ix.fields) {
                    if (!stored.field(field))
                        return true;
                }
            }
            if (collationsDamaged(dbase, *own, stored.name))
                return true;
        } catch (const db::EDBEngineError &e) {
            if (e.ErrorCode() == db::ErrOldVersion)
                return true;
            throw;
        }
    }
    return false;
}

} // namespace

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
        return !dbase->integrityCheck({}, true).isEmpty() || definitionsDamaged(*dbase, tables);
    } catch (const db::EDBEngineError &e) {
        if (IsLockError(e.ErrorCode()))
            throw ETablesLocked(file);
        // a check the engine cannot run on the file is damage: every read
        // of the table would fail the same way
        return IsCheckDamageError(e.ErrorCode());
    }
}

bool RebuildDamagedFile(const QString &folder, const QStringList &tables, const QString &templateFolder,
                        DamagedFileKind kind)
{
    FinishInterruptedRepair(folder, tables, kind);
    if (!DatabaseFileDamaged(folder, tables))
        return false;
    db::RebuildDatabase(folder, layoutsOf(tables, templateFolder),
                        [kind](const db::RebuildResult &rebuilt) { ShowInfo(caption(kind), report(rebuilt, kind)); });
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
            // until it has let go
            if (!AskOkCancel(QStringLiteral("Datei von anderem Benutzer gesperrt"),
                             MessageArg(QDir::toNativeSeparators(db::Database::filePathFor(folder))) + kBreak
                                 + Translate(QStringLiteral("Eine unterbrochene Reparatur kann erst abgeschlossen "
                                                            "werden, wenn kein anderer Rechner die Datei geoeffnet hat."))
                                 + kBreak + Translate(QStringLiteral("Nochmal versuchen?"))))
                return RepairSettled::Locked;
        } catch (const db::EDatabaseError &) {
            return settleFailed();
        }
    }
}

} // namespace rdesk
