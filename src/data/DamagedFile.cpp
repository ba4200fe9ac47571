#include "data/DamagedFile.h"

#include "data/Allgemein.h"
#include "data/PmMLComp.h"
#include "data/TableChecks.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Salvage.h"

#include <QDir>
#include <QFileInfo>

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

QString report(const db::RebuildResult &rebuilt, DamagedFileKind kind)
{
    QString text = Translate(kind == DamagedFileKind::Event
                                 ? QStringLiteral("Die beschaedigte Datei der Wettkampfdaten wurde beiseite gelegt:")
                                 : QStringLiteral("Die beschaedigte Datei des Archivs wurde beiseite gelegt:"))
                   + kBreak + QDir::toNativeSeparators(rebuilt.setAside) + kBreak;
    if (!rebuilt.sourceRead)
        return text + Translate(QStringLiteral("Aus dieser Datei konnten keine Datensaetze gerettet werden."));
    text += Translate(QStringLiteral("Gerettete Datensaetze je Tabelle:"));
    for (const db::TableRescue &table : rebuilt.tables) {
        if (table.rescued > 0 || table.lost > 0 || !table.lostExact)
            text += kBreak + tableLine(table);
    }
    return text;
}

} // namespace

bool DatabaseFileDamaged(const QString &folder)
{
    const QString file = db::Database::filePathFor(folder);
    const QFileInfo info(file);
    if (!info.exists())
        return false;
    if (info.size() == 0)
        return true;
    try {
        return !db::Database::open(folder)->integrityCheck({}, true).isEmpty();
    } catch (const db::EDBEngineError &e) {
        if (IsLockError(e.ErrorCode()))
            throw ETablesLocked(file);
        return IsDamageError(e.ErrorCode());
    }
}

bool RebuildDamagedFile(const QString &folder, const QStringList &tables, const QString &templateFolder,
                        DamagedFileKind kind)
{
    if (!DatabaseFileDamaged(folder))
        return false;
    QList<db::TableDef> defs;
    {
        auto templates = db::Database::open(templateFolder);
        for (const QString &name : tables)
            defs << templates->tableDef(name);
    }
    const db::RebuildResult rebuilt = db::RebuildDatabase(folder, defs);
    ShowInfo(kind == DamagedFileKind::Event ? QStringLiteral("Wettkampf reparieren") : QStringLiteral("Archiv reparieren"),
             report(rebuilt, kind));
    return true;
}

} // namespace rdesk
