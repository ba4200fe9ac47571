// The event lifecycle: opening, closing, creating and deleting events. These
// operations own the open event's number, the folder fields and the event
// configuration's file; windows ask and show, and call them.

#include "data/WKDatenAllg.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/ArchiveCheck.h"
#include "data/ParkedEvents.h"
#include "data/PmMLComp.h"
#include "data/TableChecks.h"
#include "data/WKCfg.h"
#include "data/WKVerwaltung.h"
#include "platform/Errors.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Locks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <vector>

namespace rdesk {

namespace {

const QString kCannotCreate = QStringLiteral("Ordner kann nicht erstellt werden");
const QString kTemplatesIncomplete =
    QStringLiteral("Vorlagen-Dateien sind nicht vollstaendig.\\\\nBitte installieren Sie die Vorlagen-Dateien neu.");

QString noSlash(const QString &folder)
{
    QString f = folder;
    while (f.size() > 1 && (f.endsWith(u'/') || f.endsWith(u'\\')))
        f.chop(1);
    return f;
}

} // namespace

// ---- Open and close -----------------------------------------------------------------

int TUrWKDaten::OpenEvent(std::uint16_t n)
{
    m_cardCheckDue = false;
    TUrWKCfg &cfg = *UrWKCfg;
    const QString oldFolder = EventFolder;
    const QString oldDbName = EventDbName;
    const std::uint16_t oldNumber = cfg.WKNr;
    int result = CheckFailed;
    SetHourglass();
    StopArchiveCheck(); // this opening reads the archive again
    try {
        result = OpenEventChecks(n);
    } catch (...) {
        // messages have been shown; a refused question ends here too
        result = CheckFailed;
    }
    if (result != 0) {
        if (oldFolder.isEmpty()) {
            CloseEvent(); // none was open: none is
        } else {
            const bool otherFolder = EventFolder != oldFolder;
            EventFolder = oldFolder;
            EventDbName = oldDbName;
            cfg.WKNr = oldNumber;
            if (otherFolder) {
                cfg.SetFolder(oldFolder);
                cfg.Load();
            }
        }
    }
    RestoreCursor();
    return result;
}

void TUrWKDaten::CloseEvent()
{
    StopArchiveCheck(); // a check of the archive that the opening began ends unrecorded
    EventFolder.clear();
    EventDbName.clear();
    TUrWKCfg &cfg = *UrWKCfg;
    cfg.WKNr = 0;
    // detached first: nothing of the closed event is written by a later Save
    cfg.FileName.clear();
    cfg.SetDefaults();
}

// ---- Create --------------------------------------------------------------------------

int TUrWKDaten::CreateEvent(std::uint16_t n, const std::function<void(TUrWKCfg &)> &initialise)
{
    CloseEvent();
    TUrWKCfg &cfg = *UrWKCfg;
    cfg.WKNr = n;
    if (initialise)
        initialise(cfg);
    int result = CheckFailed;
    try {
        result = CreateEventFolder(cfg);
        if (result == 0)
            result = OpenEvent(n);
    } catch (...) {
        CloseEvent();
        throw;
    }
    if (result != 0)
        CloseEvent();
    return result;
}

int TUrWKDaten::CreateEventFolder(TUrWKCfg &cfg)
{
    // Event number 0 names the data folder itself: "overwriting" it would
    // delete every event, the archive and the templates.
    if (cfg.WKNr == 0) {
        ShowError(kCannotCreate);
        return -1;
    }
    const auto step = [this](const char *name) {
        if (OnCreateStep)
            OnCreateStep(name);
    };
    const QString folder = noSlash(DataFolderPath(cfg.WKNr));
    // an old event still parked by an interrupted swap is the event: it is
    // put back (and then asked about) instead of being removed below
    RestoreParkedEvents(DataFolderPath(0), EventFolderPrefix);
    const bool replacing = paths::entryExists(folder);
    const bool link = QFileInfo(folder).isSymLink();
    // Held from the question until the old folder is gone.
    std::vector<db::TableLockHandle> locks;
    if (replacing) {
        if (!AskYesNo(QStringLiteral("Neuen Wettkampf anlegen"),
                      QStringLiteral("Wettkampfordner existiert bereits.\\\\nUeberschreiben?"))) {
            ShowError(kCannotCreate);
            return -1;
        }
        // a link is replaced by the new folder; what it points to stays
        if (!link && !LockAllTablesSole(folder, TableNames, locks)) {
            ShowError(QStringLiteral("Der Wettkampf kann nicht ueberschrieben werden, weil seine Daten auf "
                                     "diesem oder einem anderen Rechner geoeffnet sind."));
            return -1;
        }
    }
    if (CheckEventTemplates() != 0) {
        ShowError(kTemplatesIncomplete);
        return -1;
    }

    // The new event is built under a name no event list shows and takes its
    // own name only when complete: an interruption leaves no half event.
    const QString base = DataFolderPath(0);
    const QString building = base + QLatin1Char('~') + EventFolderName(cfg.WKNr) + QStringLiteral(".new");
    const QString parked = base + ParkedEventFolderName(EventFolderName(cfg.WKNr));
    paths::removeTree(building); // left by an interrupted creation
    paths::removeTree(parked);
    if (!QDir().mkpath(building)) {
        ShowError(kCannotCreate);
        return -1;
    }
    step("folder");
    try {
        const QString from = Location(TemplateDbName, TemplateFolder);
        for (const QString &name : TableNames) {
            if (!CopyTable(name, from, name, building)) {
                ShowError(QStringLiteral("Platten-Speicher zu klein"));
                paths::removeTree(building);
                return -1;
            }
            step("table");
        }
        {
            // the tables sort as the settings say from the start
            auto dbase = db::Database::open(building);
            db::Transaction transaction(*dbase);
            for (const QString &name : TableNames) {
                db::TableProperties props = dbase->tableProperties(name);
                props.locale = UrAppCfg->DBLanguageId;
                dbase->setTableProperties(name, props);
            }
            transaction.commit();
        }
        cfg.SetFolder(building);
        cfg.DBVersion = CurrentDBVersion;
        cfg.EventId = NewEventId(); // a new event, also where it takes the settings of another
        cfg.Save();
        step("config");
    } catch (...) {
        cfg.FileName.clear();
        paths::removeTree(building);
        throw;
    }

    // The tables and WK.CFG are on the disk under the building name before
    // it is placed; the event is placed once the data folder is synced.
    bool placed = paths::syncToDisk(building);
    if (placed && !replacing) {
        placed = paths::renameSynced(building, folder);
    } else if (placed && link) {
        // what the link pointed to is linked again when the event is not placed
        const QString linked = QFileInfo(folder).symLinkTarget();
        placed = QFile::remove(folder) && paths::renameSynced(building, folder);
        if (!placed && !paths::entryExists(folder))
            QFile::link(linked, folder);
    } else if (placed) {
        step("replace");
        placed = paths::exchangeFolders(building, folder, parked);
        paths::removeTree(building); // the old event after an exchange
        paths::removeTree(parked);
    }
    locks.clear();
    if (!placed) {
        cfg.FileName.clear();
        paths::removeTree(building);
        ShowError(kCannotCreate);
        return -1;
    }
    // The event replaced takes its chip logs with it, as when it is
    // deleted: the new event of its number starts with none of its cards.
    if (replacing)
        RemoveChipLogs(cfg.WKNr);
    cfg.SetFolder(folder);
    return 0;
}

// ---- Identity -------------------------------------------------------------------------

void TUrWKDaten::GiveEventIdentity()
{
    TUrWKCfg &cfg = *UrWKCfg;
    if (!cfg.EventId.isEmpty() || cfg.FileName.isEmpty() || EventFolder.isEmpty())
        return;
    const QString location = Location(EventDbName, EventFolder);
    bool written = true;
    try {
        auto dbase = db::Database::open(location);
        // the write lock orders the desks that open the event
        db::Transaction transaction(*dbase);
        IniFile ini(cfg.FileName);
        QString identity = ini.readString(QStringLiteral("Event"), QStringLiteral("EventId"));
        if (identity.isEmpty()) {
            identity = NewEventId();
            ini.writeString(QStringLiteral("Event"), QStringLiteral("EventId"), identity);
            written = ini.save();
        }
        if (written) {
            transaction.commit();
            cfg.EventId = identity;
        }
    } catch (const db::EDatabaseError &) {
        if (IsLockError(std::current_exception()))
            throw ETablesLocked(db::Database::filePathFor(location));
        // shown: the event opens without identity for now
        presentError(std::current_exception());
    }
    // shown once the lock is given back
    if (!written)
        ShowFileWriteError(cfg.FileName);
}

// ---- Delete ---------------------------------------------------------------------------

TUrWKDaten::DeleteResult TUrWKDaten::DeleteEvent(std::uint16_t n)
{
    if (n == 0)
        return EventNotDeleted; // the data folder itself
    const QString folder = noSlash(DataFolderPath(n));
    bool removed = false;
    if (QFileInfo(folder).isSymLink()) {
        // the event lives elsewhere: only this name of it goes
        removed = QFile::remove(folder);
    } else {
        std::vector<db::TableLockHandle> locks;
        if (paths::entryExists(folder) && !LockAllTablesSole(folder, TableNames, locks)) {
            ShowError(QStringLiteral("Der Wettkampf kann nicht geloescht werden, weil seine Daten auf diesem "
                                     "oder einem anderen Rechner geoeffnet sind."));
            return EventInUse;
        }
        removed = paths::removeTree(folder);
    }
    if (!removed)
        ShowError(QStringLiteral("Fehler beim Loeschen des Wettkampf-Ordners"));

    // The chip logs go only with their event: a folder that could not be
    // deleted keeps its logs.
    if (!paths::entryExists(folder))
        RemoveChipLogs(n);
    if (n == UrWKCfg->WKNr)
        CloseEvent();
    return removed ? EventDeleted : EventNotDeleted;
}

void TUrWKDaten::RemoveChipLogs(std::uint16_t n)
{
    if (n == 0)
        return;
    const QFileInfo log(ChipLogFileName(n, 0));
    // "silog0001R.sid": the logs "silog0001[k]R.sid", their copies
    // "...V96[-k]" and "..._alt<k>.sid" and their lists "....<pid>[-k].wait".
    const QString stem = QRegularExpression::escape(QStringLiteral("silog") + FourDigits(n));
    const QString mode = UrAppCfg->IsRemote ? QStringLiteral("R") : QString();
    const QRegularExpression name(
        QStringLiteral("^(%1\\d*%2\\.sid)(V96(-\\d+)?|\\.\\d+(-\\d+)?\\.wait)?$|^%1\\d*%2_alt\\d+\\.sid$").arg(stem, mode),
        QRegularExpression::CaseInsensitiveOption);
    QStringList logs{log.absoluteFilePath()};
    for (const QString &entry : log.dir().entryList(QDir::Files | QDir::Hidden)) {
        const QRegularExpressionMatch m = name.match(entry);
        if (!m.hasMatch())
            continue;
        const QString path = log.dir().filePath(entry);
        if (entry.endsWith(QStringLiteral(".wait"), Qt::CaseInsensitive)) {
            logs << log.dir().filePath(m.captured(1)); // the lists go through the card check
            continue;
        }
        QFile::remove(path);
    }
    logs.removeDuplicates();
    // The cards finish desks kept beside the logs for the event go with it.
    if (CardCheck())
        for (const QString &kept : logs)
            CardCheck()->ForgetKeptCards(kept);
}

} // namespace rdesk
