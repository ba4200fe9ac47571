// Creating and opening events, and the checks of templates and tables.

#include "data/WKDatenAllg.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/ArchiveCheck.h"
#include "data/DamagedFile.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/RlyTables.h"
#include "data/StartNumbers.h"
#include "data/TableChecks.h"
#include "data/WKCfg.h"
#include "platform/Errors.h"
#include "platform/Paths.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/LockWait.h"
#include "platform/db/Table.h"

#include <QDir>
#include <QFileInfo>

namespace rdesk {

namespace {

const QString kTemplatesIncomplete =
    QStringLiteral("Vorlagen-Dateien sind nicht vollstaendig.\\\\nBitte installieren Sie die Vorlagen-Dateien neu.");
const QString kOlderVersionCaption = QStringLiteral("Wettkampf aus frueherer Version");

QString noSlash(const QString &folder)
{
    return paths::withoutSlash(folder);
}

// Two translated sentences on two lines.
QString twoLines(const char *first, const char *second)
{
    return Translate(QString::fromLatin1(first)) + QStringLiteral("\\\\n") + Translate(QString::fromLatin1(second));
}

bool startsWithAny(const QString &text, std::initializer_list<const char *> prefixes)
{
    for (const char *p : prefixes) {
        if (text.startsWith(QLatin1String(p)))
            return true;
    }
    return false;
}

} // namespace

// ---- Templates and tables ------------------------------------------------------------

namespace {

// The database of `folder` kept open while it is in use (null when there
// is none): one connection for a routine that looks at many of its tables.
std::shared_ptr<db::Database> openWhileInUse(const QString &folder)
{
    try {
        return db::Database::open(folder);
    } catch (const db::EDatabaseError &) {
        return nullptr; // the routine's own open reports it
    }
}

int testOpenAll(const QStringList &names, const QString &folder)
{
    const std::shared_ptr<db::Database> inUse = openWhileInUse(folder);
    for (const QString &name : names) {
        db::Table table;
        try {
            table.SetDatabaseName(folder);
            table.SetTableName(name);
            OpenTable(table);
            CloseTable(table);
        } catch (...) {
            return -1;
        }
    }
    return 0;
}

} // namespace

int TUrWKDaten::CheckEventTemplates()
{
    return testOpenAll(TableNames, Location(TemplateDbName, TemplateFolder));
}

int TUrWKDaten::CheckArchiveTemplates()
{
    return testOpenAll(ArchiveTableNames, Location(ArchiveTemplateDbName, ArchiveTemplateFolder));
}

int TUrWKDaten::CheckEventTables(const QString &folder, TFileReading *reading)
{
    const QString f = folder.isEmpty() ? EventFolder : noSlash(folder);
    const std::shared_ptr<db::Database> templates = openWhileInUse(TemplateFolder);
    for (int i = 0; i < TableNames.size(); ++i) {
        const QString &name = TableNames.at(i);
        if (!CheckTableFiles(name, TemplateFolder, name, f, reading)) {
            // older data is restructured by its conversion anyway
            return ReadEventVersion(f) == CurrentDBVersion ? i + 1 : 0;
        }
    }
    return 0;
}

int TUrWKDaten::TestOpenEventTables(const QString &folder)
{
    const QString f = folder.isEmpty() ? Location(EventDbName, EventFolder) : noSlash(folder);
    for (int i = 0; i < TableNames.size(); ++i) {
        if (!TestOpenTable(TableNames.at(i), f))
            return i + 1;
    }
    return 0;
}

int TUrWKDaten::CheckArchiveTables(const QString &folder, TFileReading *reading)
{
    const QString f = folder.isEmpty() ? ArchiveFolder : noSlash(folder);
    if (!QFileInfo(f).isDir())
        return CheckFailed;
    const std::shared_ptr<db::Database> templates = openWhileInUse(ArchiveTemplateFolder);
    for (int i = 0; i < ArchiveTableNames.size(); ++i) {
        const QString &name = ArchiveTableNames.at(i);
        if (!CheckTableFiles(name, ArchiveTemplateFolder, name, f, reading)) {
            const QString oldFile = paths::findCaseInsensitive(f, name + QStringLiteral(".DB"));
            return QFileInfo::exists(oldFile) ? CheckOldArchiveFormat : i + 1;
        }
    }
    return 0;
}

// ---- Opening an event ----------------------------------------------------------------------

namespace {

// The check of the whole file as read (DatabaseFileDamaged): its header,
// the full integrity check beyond the event's tables (the engine's sequence
// table, the program's table list, every index), whose damage would
// otherwise show only as an error of the next new team, and columns renamed
// in the stored definitions of its tables. False after "Datei korrupt,
// bitte reparieren"; a lock of another program throws ETablesLocked.
bool WholeFileIntact(TFileReading &reading)
{
    const bool intact = !reading.Damaged();
    if (!intact)
        ShowDbError(QStringLiteral("Datei korrupt, bitte reparieren"), db::Database::filePathFor(reading.Folder()));
    return intact;
}

// Another program (another desk in the middle of a long write) holds the
// event file locked beyond the engine's wait: asked whether to try again.
bool AskRetryLocked(const QString &file)
{
    return AskOkCancel(QStringLiteral("Datei von anderem Benutzer gesperrt"),
                       MessageArg(file) + QStringLiteral("\\n")
                           + twoLines("Ein anderer Rechner schreibt gerade in diesen Wettkampf.",
                                      "Nochmal versuchen?"));
}

} // namespace

// The checks of OpenEvent; the lifecycle restores the event open before
// when they fail (WKDatenLifecycle.cpp).
int TUrWKDaten::OpenEventChecks(std::uint16_t n)
{
    if (n == 0)
        return CheckFailed; // event 0 would be the data folder itself
    UrWKCfg->WKNr = n;
    EventFolder = noSlash(DataFolderPath(n));
    EventDbName = EventFolderName(n);
    if (!QFileInfo(EventFolder).isDir())
        return CheckFailed;
    // a repair of the event that did not finish is finished or undone first
    // (never opened with the work of a repair left: another desk that has it
    // open keeps it closed)
    switch (SettleInterruptedRepair(Location(EventDbName, EventFolder), TableNames, DamagedFileKind::Event)) {
    case RepairSettled::Yes:
        break;
    case RepairSettled::Locked:
        return OpenLocked;
    case RepairSettled::Failed:
        return CheckFailed;
    }
    // a journal that the engine would drop or play wrongly is set aside
    // before the first connection: the file is damaged then
    const CutOff cutOff = LookForCutOffWrite(Location(EventDbName, EventFolder), DamagedFileKind::Event);
    if (cutOff == CutOff::Failed)
        return CheckFailed;

    // one connection to the templates (of the event and of the archive) for
    // every check of the opening
    const std::shared_ptr<db::Database> templates = openWhileInUse(Location(TemplateDbName, TemplateFolder));
    const std::shared_ptr<db::Database> archiveTemplates =
        openWhileInUse(Location(ArchiveTemplateDbName, ArchiveTemplateFolder));
    int r = CheckEventTemplates();
    if (r != 0) {
        ShowError(kTemplatesIncomplete);
        return r;
    }
    UrWKCfg->SetFolder(EventFolder);
    // A folder without WK.CFG is no complete event (a creation that was
    // interrupted, a copy that lost it): damaged, never an event of the
    // current version with default settings.
    const bool configMissing = !QFileInfo::exists(UrWKCfg->FileName);
    UrWKCfg->Load();
    if (configMissing) {
        if (!AskRepair() || !ConvertEventData())
            return CheckFailed;
    } else if (UrWKCfg->DBVersion != CurrentDBVersion && !CheckDataVersion()) {
        return CheckFailed;
    }

    const QString eventLocation = Location(EventDbName, EventFolder);
    // A lock is no damage: it is reported as such, never repaired.
    bool collationMissing = false;
    bool needsRepair = false;
    // one connection to the file for the checks and the work after them
    std::shared_ptr<db::Database> eventFile;
    {
        // One busy wait for all the checks: another desk that writes without
        // pause lets a statement through now and then, and a wait per
        // statement would add up to many before the question comes.
        db::LockWaitBudget lockWait;
        if (!CheckWhileLocked(lockWait, [&] {
                // The file is read once, and the checks run on what was read:
                // another desk's commit waits for the reading only.
                TFileReading reading(eventLocation, TableNames);
                eventFile = reading.Connection();
                collationMissing = !TableNames.isEmpty() && !CheckTableCollation(TableNames.first(), eventLocation);
                needsRepair = !collationMissing
                              && (cutOff == CutOff::Found || CheckEventTables(EventFolder, &reading) != 0
                                  || !WholeFileIntact(reading));
            }))
            return OpenLocked;
    }
    if (collationMissing) {
        ShowError(QStringLiteral("Der Wettkampf kann auf diesem PC nicht bearbeitet werden, weil die "
                                 "notwendige Sortierordnung nicht auf diesem Rechner verfuegbar ist."));
        return CheckFailed;
    }
    if (needsRepair) {
        eventFile.reset(); // the repair replaces the file
        if (!AskRepair() || !ConvertEventData())
            return CheckFailed;
    }
    // an event made before events had an identity, or converted from the
    // older format, gets its own now, before any card is read for it
    {
        db::LockWaitBudget lockWait;
        if (!CheckWhileLocked(lockWait, [this] { GiveEventIdentity(); }))
            return OpenLocked;
    }
    // the unique index of the start numbers is no part of the structure
    // checked above (nor kept by a restructure): put in place here
    try {
        EnsureUniqueStartNumbers(*db::Database::open(eventLocation));
    } catch (const db::EDatabaseError &) {
        logDiscardedError("unique start numbers");
    }
    // columns the event's tables got after their layout first shipped
    try {
        AddLaterColumns(*db::Database::open(eventLocation), TableSet::Event);
    } catch (const db::EDatabaseError &) {
        logDiscardedError("later columns");
    }

    r = CheckArchiveTemplates();
    if (r != 0) {
        ShowError(kTemplatesIncomplete);
        return r;
    }
    // damage of the archive, which every event shares, never keeps the event
    // closed; its file is read once for the checks
    std::unique_ptr<TFileReading> archiveReading;
    if (!MendDamagedArchive(archiveReading))
        return 0;
    bool archiveCollationMissing = false;
    {
        db::LockWaitBudget lockWait;
        if (!CheckWhileLocked(lockWait, [&] {
                archiveCollationMissing =
                    !ArchiveTableNames.isEmpty()
                    && !CheckTableCollation(ArchiveTableNames.first(), Location(ArchiveDbName, ArchiveFolder));
                if (!archiveCollationMissing)
                    r = CheckArchiveTables(QString(), archiveReading.get());
            }))
            return OpenLocked;
    }
    if (archiveCollationMissing) {
        ShowError(QStringLiteral("Das Archiv kann auf diesem PC nicht bearbeitet werden, weil die notwendige "
                                 "Sortierordnung nicht auf diesem Rechner verfuegbar ist."));
        return CheckFailed;
    }
    if (r < 0) {
        ShowError(QStringLiteral("Archiv wurde nicht gefunden"));
        return r;
    }
    if (r > 0 || !CheckArchiveVersion()) {
        archiveReading.reset(); // the conversion restructures the file (and rebuilds it when damaged)
        CheckArchive(true);
    } else if (archiveReading && archiveReading->PagesLeft()) {
        // The archive was written since its last check that passed: the
        // engine's check of its pages runs on a thread of its own over what
        // was read, and the event opens without waiting for it.
        const QString folder = Location(ArchiveDbName, ArchiveFolder);
        const QString templates = Location(ArchiveTemplateDbName, ArchiveTemplateFolder);
        const QStringList tables = ArchiveTableNames;
        StartArchiveCheck(std::move(archiveReading),
                          [folder, tables, templates](bool writeRefused) {
                              // a write refused has said that the file is damaged
                              AskRepairDamagedArchive(folder, tables, templates, !writeRefused, writeRefused);
                          });
    }
    return 0;
}

bool TUrWKDaten::CheckWhileLocked(db::LockWaitBudget &wait, const std::function<void()> &checks)
{
    for (;;) {
        try {
            checks();
            return true;
        } catch (const ETablesLocked &locked) {
            if (!AskRetryLocked(locked.File()))
                return false;
            wait.Restart();
        }
    }
}

bool TUrWKDaten::AskRepair()
{
    return AskOkCancel(QStringLiteral("Wettkampf reparieren"),
                       twoLines("Die Daten dieses Wettkampfes sind unvollstaendig oder beschaedigt.",
                                "Es wird jetzt versucht, den Fehler zu beheben."));
}

// The data version of the event configuration differs from the current one:
// refuse, or ask and convert. True when the event may be opened.
bool TUrWKDaten::CheckDataVersion()
{
    const QString version = UrWKCfg->DBVersion;
    const bool engineData = version.contains(QLatin1String("DBIsam"));
    if (!engineData && !startsWithAny(version, {"V100", "V101", "V102"})) {
        ShowInfo(QStringLiteral("Daten im alten Paradox-Format (BDE)"),
                 QStringLiteral("Bitte benutzen Sie Flintmove, um die Daten von Paradox nach DBIsam zu konvertieren."));
        return false;
    }
    if (UrAppCfg->IsRemote) {
        ShowInfo(kOlderVersionCaption, twoLines("Die Daten dieses Wettkampfes stammen aus einer aelteren Version.",
                                                "Sie muessen auf dem Server-PC in das aktuelle Format konvertiert werden."));
        return false;
    }
    const bool v96 = version.startsWith(QLatin1String("V96"));
    if (!v96 && !startsWithAny(version, {"V97", "V98", "V100", "V101", "V102"})) {
        ShowError(QStringLiteral("Wettkaempfe von frueheren Versionen als 9.6 werden nicht unterstuetzt.\\\\n"
                                 "Bitte wenden Sie sich an die Trelvan Hotline."));
        return false;
    }
    if (!AskOkCancel(kOlderVersionCaption, twoLines("Die Daten dieses Wettkampfes stammen aus einer aelteren Version.",
                                                    "Sie werden jetzt in das aktuelle Format konvertiert.")))
        return false;
    if (v96)
        UrWKCfg->SIOptionsOK = true;
    return ConvertEventData();
}

} // namespace rdesk
