#pragma once
// The event database object: everything that concerns the event data on
// disk. Where the data folder is, which folder belongs to which event, which
// tables an event and the archive consist of, how a table component is
// pointed at the open event, and how events are created, opened, converted,
// checked and repaired.
//
// Three levels: `TUrWKDaten` (this file, the generic base), `TNavWKDaten`
// (family level: archive, clubs, addresses, cards and controls) and
// `TRlyWKDaten` (relay level: teams, runners, courses). Exactly one
// `TRlyWKDaten` exists; the start-up publishes it under the three references
// `UrWKDaten`, `NavWKDaten` and `RlyWKDaten`.
//
// Storage: each folder is one database (platform/db): an event folder
// "RlyWKnnnn", the archive folder "Archive" and the template folder "DB" in
// the data folder. A "table file" of the event is a table in the event
// folder's database; the templates are empty tables of the current structure
// made from the built-in table definitions.
//
// Folder paths use "/" and are kept without a trailing separator unless a
// function says otherwise.

#include "data/EventServices.h"
#include "data/WKZeit.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

namespace rdesk {

namespace db {
class DataSet;
class LockWaitBudget;
class MemTable;
class Table;
} // namespace db

class IniFile;
class IEventUi;
class IProgressBox;
class TFileReading;
class TUrWKCfg;

// Folder-name prefix of the event folders ("RlyWK").
extern const QString EventFolderPrefix;

// The event data could not be set up at start-up (the data folder, its
// templates or its archive cannot be made or opened). The text is the message
// for the user; the start-up shows it and ends the program.
class EWKDatenStartup : public std::runtime_error
{
public:
    explicit EWKDatenStartup(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Table check results: 0 all right; > 0 the 1-based position of the first
// failing table in its list; these two further codes:
constexpr int CheckFailed = -1;
constexpr int CheckOldArchiveFormat = -10; // archive still in the old file-based format
// OpenEvent: another desk held the event's files locked and the user gave up
// waiting (the lock question has been shown).
constexpr int OpenLocked = -2;

class TUrWKDaten
{
public:
    // `services` are the parts of the areas above the data layer that the
    // object calls (see data/EventServices.h); not owned.
    explicit TUrWKDaten(TEventServices services = {});
    virtual ~TUrWKDaten();
    TUrWKDaten(const TUrWKDaten &) = delete;
    TUrWKDaten &operator=(const TUrWKDaten &) = delete;

    // ---- Virtual operations, in slot order --------------------------------
    // 1-3: the table and key lists (each level adds its own).
    virtual void FillTableList();
    virtual void FillKatTypKeys();
    virtual void FillArchiveTableList();
    // 4-5: data conversion of one table after its restructure (nothing here).
    virtual void ConvertTableData(db::Table &table);
    virtual void ConvertArchiveTableData(db::Table &table, IProgressBox *progress);
    // 6: appends the event `n` read from its open WK.CFG to the event list.
    virtual void AddEventToList(int n, IniFile &ini, db::MemTable &list);
    // 7: the set-up of the object: network fallback, folders, data folder
    // templates and archive, lists. The most derived constructor runs it.
    // Throws EWKDatenStartup when the data folder cannot be set up.
    virtual void Create();
    // 8: after a conversion or copy (nothing here).
    virtual void AfterOpenEvent();
    // 9: restructures and converts the archive tables (see WKDatenCheck.cpp).
    virtual void CheckArchive(bool ask);
    // 10: restructures every event table and converts older data.
    virtual bool ConvertEventData();
    // 11: the data folder (n = 0) or the folder of event n, with a trailing "/".
    virtual QString DataFolderPath(std::uint16_t n);
    // 12: "RlyWK" + 4-digit n; empty for 0.
    virtual QString EventFolderName(std::uint16_t n);
    // 13: points the table at the open event; nothing when none is open.
    virtual void AttachTable(db::Table &table);
    // 14: opens event `n` (see "Event lifecycle" below); 0 = open.
    virtual int OpenEvent(std::uint16_t n);
    // 15: sets the folders from the data folder; no event open afterwards.
    virtual void ComputeFolders();
    // 16: the card check after a conversion (nothing here).
    virtual void CheckEventData();
    // True while a card check of the open event that was called for has not
    // run to its end (an error stopped it): the timing dialogs run it again
    // at their next OK, also when no setting changed since.
    bool CardCheckDue() const { return m_cardCheckDue; }
    // 17: true when `folder` holds an "Archive" and a "DB" folder.
    virtual bool IsDataFolder(const QString &folder);

    // ---- Folders and names -------------------------------------------------
    // Points the table at the archive; nothing when ArchiveFolder is empty.
    void AttachArchiveTable(db::Table &table);
    // Highest event number among the "RlyWK*" folders of the data folder.
    int HighestEventNumber();
    // n = 0: the current event WKI. SILog/silog<nnnn>[k][R].sid
    QString ChipLogFileName(std::uint16_t n, int k);
    static QString ShortChipLogFileName(int k);
    // Backup/WK<nnnn>_<yyyymmdd>_<hhmmss> of the current event WKI.
    QString BackupName();
    QString KatTyp1Text(int n) const;
    QString KatTyp2Text(int n) const;
    // Name and data version from another event's WK.CFG.
    QString ReadEventName(const QString &folderName);
    QString ReadEventVersion(const QString &folderPath);
    // One row per event folder: number right-aligned in 5, blank, name.
    void ListEventFolders(QStringList &list, bool withCurrent);
    // Fills the memory table (fields WKNr, Bez, Nullzeit, NzDatum; declared
    // here when it has none) with the event folders, by WKNr; a folder
    // without WK.CFG (damaged: opening it asks for the repair) shows the
    // defaults.
    void FillEventList(db::MemTable &list, bool withCurrent);
    // Makes the template tables of the data folder ("DB") anew where they are
    // missing or of another structure, and an empty archive when there is
    // none. Create runs it; so does whoever changes the data folder after
    // ComputeFolders. Throws EWKDatenStartup.
    void EnsureDataFolder();
    // The 4-digit form of an event number (7 -> "0007").
    static QString FourDigits(int n);

    // ---- Event lifecycle (WKDatenLifecycle.cpp) -------------------------------
    // The open event is owned here: its number (the event configuration's
    // WKNr), the folder fields, the configuration's file name and the "no
    // event" state. Windows call these operations and never set those fields.
    //
    // OpenEvent(n) (slot 14 above): checks and opens event n; on failure the
    // event open before stays open (number, folders, configuration reloaded)
    // and the result is the failure code; the messages have been shown.
    // The checks share one busy wait for the locks of other desks: when it
    // runs out, the lock question ("Nochmal versuchen?") comes; Cancel gives
    // OpenLocked.
    //
    // No event open: folders empty, WKNr 0, the configuration at its defaults
    // and attached to no file.
    void CloseEvent();
    // Creates event n from the templates and opens it: CreateEventFolder with
    // the configuration at its defaults, `initialise` applied to it before
    // WK.CFG is written, then OpenEvent(n) and the collation of the settings.
    // 0 = created and open. Otherwise no event is open and the result is
    // the first failure code (messages shown); any error passes on after
    // the "no event" reset.
    int CreateEvent(std::uint16_t n, const std::function<void(TUrWKCfg &)> &initialise = {});
    // Deletes event n with sole access to every table: its folder (a folder
    // that is a symbolic link loses only the link), then its chip logs
    // (RemoveChipLogs); the open event closes when it is n. Results: EventDeleted; EventInUse when
    // its tables are open here or on another computer (message shown,
    // nothing deleted); EventNotDeleted when the folder could not be removed
    // (message shown; the chip log stays).
    enum DeleteResult { EventDeleted = 0, EventInUse = 1, EventNotDeleted = -1 };
    DeleteResult DeleteEvent(std::uint16_t n);
    // Builds the folder of cfg's WKNr from the templates under a temporary
    // name and renames it into place once its tables and WK.CFG (written from
    // cfg, DBVersion current, locale of the settings) are complete; an
    // existing event folder is replaced only with sole access to its tables
    // and after the overwrite question, and the replaced event's chip logs
    // go with it as when it is deleted (RemoveChipLogs). cfg is then
    // attached to the new WK.CFG. 0 or -1 (message shown).
    int CreateEventFolder(TUrWKCfg &cfg);
    // The open event gets its identity (WK.CFG Event/EventId) when it has
    // none: an event made before events had one, converted from the older
    // format or restored from such a backup. OpenEvent gives it. Given once
    // for every desk: under the event's write lock the file is read again,
    // and a desk that opened the event at the same moment takes the identity
    // the first one gave. Only that key is written. A file that cannot be
    // written, or another database error, is shown and the event stays
    // without identity for now (its cards name no event); another desk's
    // lock beyond the busy wait throws ETablesLocked.
    void GiveEventIdentity();
    // Removes what this computer logged of event n's cards (in the data
    // folder's mode: the logs of a network folder carry "R"): its chip log,
    // the numbered logs begun beside it, the copies set aside from them (a
    // log of a wrong size, the cards of another event) and the lists of
    // cards that desks which have ended kept beside them. Called when the
    // event is deleted or replaced by a new event of its number.
    void RemoveChipLogs(std::uint16_t n);
    // Test hook: called with the name of each step of CreateEventFolder
    // ("folder", "table", "config", "replace") as it is reached.
    std::function<void(const char *step)> OnCreateStep;

    int CheckEventTemplates();
    int CheckArchiveTemplates();
    // Folder empty: the open event's folder / the archive folder. With
    // `reading` (the file read once, DamagedFile.h) the checks run on what
    // was read.
    int CheckEventTables(const QString &folder, TFileReading *reading = nullptr);
    // Each table of the event opened exclusively and closed again: the number
    // (from 1) of the first one another program or cursor has open, with
    // nothing shown; 0 when none (TestOpenTable).
    int TestOpenEventTables(const QString &folder);
    int CheckArchiveTables(const QString &folder, TFileReading *reading = nullptr);

    // ---- Repair, archive check, collation (WKDatenCheck.cpp) ---------------
    // A damaged file is rebuilt from every row that can be read (the
    // damaged file set aside, what was rescued and lost shown); otherwise
    // the indexes of every table are rebuilt. Errors pass on.
    int RepairEventTables();
    int RepairArchiveTables();
    bool CheckArchiveVersion();
    int ChangeCollation();

    // ---- The services handed in -------------------------------------------
    // The user interface of opening, converting and checking events (the
    // quiet default when none was given).
    IEventUi &EventUi() const;
    // The card check of the open event; null when none was given.
    IEventCardCheck *CardCheck() const { return m_services.cardCheck; }
    // An old control-description symbol in the current symbol layout; without
    // a converter the symbol keeps its first character.
    QString ConvertIOFSymChar(const QString &symbol) const;

    // The password registered with the database session: it has no effect on
    // this storage and is kept only as the same setting everywhere. Never
    // shown or logged.
    static const QString &TablePassword();

    // ---- Fields, in this order ---------------------------------------------
    QStringList TableNames;          // event tables, in list order
    QStringList ArchiveTableNames;   // archive tables, in list order
    QString ArchiveDbName;           // "Archive"
    QString ArchiveFolder;           // data folder + "Archive"
    QString SILogFolder;             // program folder + "SILog"
    QString BackupFolder;            // program folder + "Backup"
    QString EventDbName;             // "RlyWKnnnn" of the open event; empty: none
    QString EventFolder;             // folder of the open event; empty: none
    QString TemplateDbName;          // "DB"
    QString TemplateFolder;          // data folder + "DB"
    QString ArchiveTemplateDbName;   // "DB"
    QString ArchiveTemplateFolder;   // data folder + "DB"
    QStringList KatTyp1Keys;         // "Cat_type1_0" .. "Cat_type1_9"
    QStringList KatTyp2Keys;         // "Cat_type2_0" .. "Cat_type2_9"
    QString OldVersion;              // version tag of the data being converted

protected:
    bool m_cardCheckDue = false;
    // The data version tags, in the order they are recognised.
    static bool IsOldTimeBase(const QString &version); // V96, V97, V98
    // Event number of a folder name "RlyWKnnnn"; -1 when it is no event folder.
    static int EventNumberOfFolder(const QString &folderName);
    QStringList EventFolderNames();
    // The database location of a folder (see WKDatenAllg.cpp).
    static QString Location(const QString &dbName, const QString &folder);
    void ApplyNetworkFallback();
    // Restructure of every table of a list with a progress box; false at the
    // first failure.
    bool RestructureAll(const QStringList &names, const QString &templateFolder, const QString &folder,
                        IProgressBox *box);
    bool ConvertEventDataInTransaction(IProgressBox *box);
    int OpenEventChecks(std::uint16_t n);
    // Runs `checks` until they pass the locks of other desks: a file locked
    // beyond `wait` asks whether to try again (with a fresh wait). False when
    // the user gave up.
    static bool CheckWhileLocked(db::LockWaitBudget &wait, const std::function<void()> &checks);
    // While an event opens: a damaged archive (shared by every event) is
    // reported and, after the question, rebuilt; the event opens in any case.
    // False when the archive stays damaged (the archive checks are skipped).
    // `reading`: the archive's file read once for the checks that follow
    // (null after a repair, which replaced the file, or under a lock).
    bool MendDamagedArchive(std::unique_ptr<TFileReading> &reading);
    bool CheckDataVersion();
    // The question whether a damaged or incomplete event is to be repaired.
    bool AskRepair();
    // Conversion helpers: a value of the old time base (3600000 and more)
    // moves up by 32400000; the walk edits and posts every record in the
    // primary order and closes the table, also after an error.
    static void ConvertOldTime(db::DataSet &table, const QString &field);
    static void WalkTable(db::Table &table, const std::function<void(db::Table &)> &perRecord);
    // The `Name` of every record (the samples of the name-split question).
    static QStringList StoredNames(db::Table &table);

private:
    TEventServices m_services;
};

// The one event database object (null until the start-up publishes it).
extern TUrWKDaten *UrWKDaten;

} // namespace rdesk
