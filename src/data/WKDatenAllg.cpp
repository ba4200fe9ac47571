// The event database object, base level: set-up, folders, names, table
// lists, event lists and the attaching of table components.

#include "data/WKDatenAllg.h"

#include "data/AppCfgAllg.h"
#include "data/ArchiveCheck.h"
#include "data/EventUi.h"
#include "data/NetworkFolder.h"
#include "data/ParkedEvents.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/RlyTables.h"
#include "data/WKCfg.h"
#include "platform/Clock.h"
#include "platform/Errors.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/MemTable.h"
#include "platform/db/Table.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

namespace rdesk {

namespace {
Q_LOGGING_CATEGORY(lcEvents, "rdesk.events")
} // namespace

const QString EventFolderPrefix = QStringLiteral("RlyWK");
TUrWKDaten *UrWKDaten = nullptr;

namespace {

const QString kEvent = QStringLiteral("Event");
const QString kWkCfg = QStringLiteral("WK.CFG");


// The text of a start-up failure of the data folder for the user.
QString startupMessage(const db::EDatabaseError &e, const QString &file)
{
    QString text;
    if (const auto *engine = dynamic_cast<const db::EDBEngineError *>(&e))
        text = DbErrorMessage(engine->ErrorCode(), engine->Detail());
    else
        text = e.message();
    return ReplaceLineBreakMarks(Translate(text)) + QStringLiteral("\n") + Translate(QStringLiteral("Datei: "))
           + file;
}

int currentEventNumber()
{
    return UrWKCfg ? UrWKCfg->WKNr : 0;
}

} // namespace

TUrWKDaten::TUrWKDaten(TEventServices services) : m_services(std::move(services)) {}

TUrWKDaten::~TUrWKDaten()
{
    StopArchiveCheck(); // the check of the archive an opening began
}

IEventUi &TUrWKDaten::EventUi() const
{
    return m_services.ui ? *m_services.ui : QuietEventUi();
}

QString TUrWKDaten::ConvertIOFSymChar(const QString &symbol) const
{
    return m_services.iofSymChar ? m_services.iofSymChar(symbol) : symbol.left(1);
}

const QString &TUrWKDaten::TablePassword()
{
    static const QString password = QStringLiteral("Rdeskrelays");
    return password;
}

QString TUrWKDaten::FourDigits(int n)
{
    return QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
}

// ---- Set-up ------------------------------------------------------------------

void TUrWKDaten::Create()
{
    UrAppCfg->NetworkFallback = false;
    // A network folder that is not there: continue locally with the highest
    // local event. A database server is never connected, so client/server
    // mode works on the network folder as well and falls back the same way.
    if (UrAppCfg->IsRemote && !QFileInfo(DataFolderPath(0)).isDir())
        ApplyNetworkFallback();
    // A share whose file locks do not hold is refused for this run: the main
    // window's message says why (once the program's language is set), and
    // the next start checks the share again.
    else if (UrAppCfg->IsRemote) {
        const QString problem = NetworkFolderLockProblem(DataFolderPath(0));
        if (!problem.isEmpty()) {
            UrAppCfg->SuspendRemote(problem);
            UrAppCfg->WKI = std::uint16_t(HighestEventNumber());
        }
    }
    OldVersion.clear();
    ComputeFolders();
    EnsureDataFolder();
    FillArchiveTableList();
    FillTableList();
    FillKatTypKeys();
}

void TUrWKDaten::ApplyNetworkFallback()
{
    UrAppCfg->NetworkFallback = true;
    UrAppCfg->IsRemote = false;
    UrAppCfg->WKI = std::uint16_t(HighestEventNumber());
    // The fallback holds for this run even when it cannot be remembered.
    runGuarded([] { UrAppCfg->Save(); });
}

void TUrWKDaten::EnsureDataFolder()
{
    QString current = TemplateFolder;
    try {
        // The templates are the structures of this program: missing ones are
        // made, and templates of another structure are made anew (they hold
        // no data).
        for (TableSet set : {TableSet::Event, TableSet::Archive}) {
            auto tdb = db::Database::open(TemplateFolder, true);
            for (const db::TableDef &def : TableDefs(set)) {
                if (tdb->tableExists(def.name) && !db::sameStructure(tdb->tableDef(def.name), def))
                    tdb->dropTable(def.name);
            }
            CreateTemplateDatabase(TemplateFolder, set);
        }
        // A missing archive is made empty; a damaged or incomplete one is the
        // business of the archive check when an event is opened.
        current = ArchiveFolder;
        if (!QFileInfo::exists(db::Database::filePathFor(ArchiveFolder)))
            CreateTemplateDatabase(ArchiveFolder, TableSet::Archive);
    } catch (const db::EDatabaseError &e) {
        throw EWKDatenStartup(startupMessage(e, current));
    }
}

void TUrWKDaten::ComputeFolders()
{
    EventDbName.clear();
    EventFolder.clear();
    const QString base = DataFolderPath(0);
    ArchiveFolder = paths::findCaseInsensitive(base, QStringLiteral("Archive"));
    TemplateFolder = paths::findCaseInsensitive(base, QStringLiteral("DB"));
    ArchiveTemplateFolder = TemplateFolder;
    ArchiveDbName = QStringLiteral("Archive");
    TemplateDbName = QStringLiteral("DB");
    ArchiveTemplateDbName = QStringLiteral("DB");
    SILogFolder = ProgramFolder() + QStringLiteral("SILog");
    BackupFolder = ProgramFolder() + QStringLiteral("Backup");
    // failures are of no concern here: the chip log and the backup report
    // their own errors when they write
    QDir().mkpath(SILogFolder);
    QDir().mkpath(BackupFolder);
    // an event hidden by a folder swap that a crash interrupted comes back
    for (const QString &name : RestoreParkedEvents(base, EventFolderPrefix))
        qCInfo(lcEvents, "event folder %s restored from its parked copy", qUtf8Printable(name));
}

// ---- Lists ---------------------------------------------------------------------

void TUrWKDaten::FillTableList()
{
    // only the event list: the archive list has its own operation and is
    // filled before this one
    TableNames.clear();
}

void TUrWKDaten::FillKatTypKeys()
{
    KatTyp1Keys.clear();
    KatTyp2Keys.clear();
}

void TUrWKDaten::FillArchiveTableList()
{
    ArchiveTableNames.clear();
}

QString TUrWKDaten::KatTyp1Text(int n) const
{
    return n >= 0 && n < KatTyp1Keys.size() ? Translate(KatTyp1Keys.at(n)) : QString();
}

QString TUrWKDaten::KatTyp2Text(int n) const
{
    return n >= 0 && n < KatTyp2Keys.size() ? Translate(KatTyp2Keys.at(n)) : QString();
}

// ---- Operations of other levels (nothing at the base) -------------------------

void TUrWKDaten::ConvertTableData(db::Table &) {}

void TUrWKDaten::ConvertArchiveTableData(db::Table &, IProgressBox *) {}

void TUrWKDaten::AfterOpenEvent() {}

void TUrWKDaten::CheckEventData() {}

// ---- Folders and names ---------------------------------------------------------

QString TUrWKDaten::DataFolderPath(std::uint16_t n)
{
    const QString base = UrAppCfg->IsRemote ? paths::withSlash(UrAppCfg->Dir) : ProgramFolder();
    if (n == 0)
        return base;
    // an existing folder is found whatever the letter case of its name
    return paths::withSlash(paths::findCaseInsensitive(base, EventFolderPrefix + FourDigits(n)));
}

QString TUrWKDaten::EventFolderName(std::uint16_t n)
{
    return n == 0 ? QString() : EventFolderPrefix + FourDigits(n);
}

bool TUrWKDaten::IsDataFolder(const QString &folder)
{
    const QString f = paths::withSlash(folder);
    return QFileInfo(paths::findCaseInsensitive(f, QStringLiteral("Archive"))).isDir()
           && QFileInfo(paths::findCaseInsensitive(f, QStringLiteral("DB"))).isDir();
}

QString TUrWKDaten::Location(const QString &dbName, const QString &folder)
{
    // Tables are always reached through their folder: the database name of
    // client/server mode would need a database server, which this program
    // does not connect.
    Q_UNUSED(dbName);
    return folder;
}

void TUrWKDaten::AttachTable(db::Table &table)
{
    if (EventFolder.isEmpty())
        return;
    SetTableDatabase(table, Location(EventDbName, EventFolder));
}

void TUrWKDaten::AttachArchiveTable(db::Table &table)
{
    if (ArchiveFolder.isEmpty())
        return;
    SetTableDatabase(table, Location(ArchiveDbName, ArchiveFolder));
}

QString TUrWKDaten::ChipLogFileName(std::uint16_t n, int k)
{
    const int number = n == 0 ? UrAppCfg->WKI : n;
    QString name = QStringLiteral("silog") + FourDigits(number);
    if (k > 0)
        name += QString::number(k);
    if (UrAppCfg->IsRemote)
        name += QLatin1Char('R');
    return SILogFolder + QLatin1Char('/') + name + QStringLiteral(".sid");
}

QString TUrWKDaten::ShortChipLogFileName(int k)
{
    return QStringLiteral("silog") + (k > 0 ? QString::number(k) : QString()) + QStringLiteral(".sid");
}

QString TUrWKDaten::BackupName()
{
    const QDateTime now = Clock::instance().now();
    return BackupFolder + QStringLiteral("/WK") + FourDigits(UrAppCfg->WKI) + QLatin1Char('_')
           + now.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('_') + now.toString(QStringLiteral("HHmmss"));
}

// ---- Event folders ---------------------------------------------------------------

QStringList TUrWKDaten::EventFolderNames()
{
    // name filters match without regard to letter case, like the file system
    // the data folder came from
    QDir dir(DataFolderPath(0));
    return dir.entryList({EventFolderPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

int TUrWKDaten::EventNumberOfFolder(const QString &folderName)
{
    const QString digits = folderName.mid(EventFolderPrefix.size(), 4).trimmed();
    // A longer name ("RlyWK0007x") is not the folder of event 7: listing it
    // would show that folder's name but open RlyWK0007.
    if (digits.size() != 4 || folderName.size() > EventFolderPrefix.size() + 4)
        return -1;
    for (QChar c : digits) {
        if (!c.isDigit())
            return -1;
    }
    const int n = digits.toInt();
    // folder 0000 would be the data folder itself
    return n > 0 ? n : -1;
}

int TUrWKDaten::HighestEventNumber()
{
    int highest = 0;
    for (const QString &name : EventFolderNames()) {
        bool ok = false;
        const int n = name.mid(EventFolderPrefix.size(), 4).toInt(&ok);
        if (ok && n > highest)
            highest = n;
    }
    return highest;
}

QString TUrWKDaten::ReadEventName(const QString &folderName)
{
    const QString def = Translate(QStringLiteral("Neuer Wettkampf"));
    const QString file = paths::findCaseInsensitive(DataFolderPath(0) + folderName, kWkCfg);
    if (!QFileInfo::exists(file))
        return def;
    return IniFile(file).readString(kEvent, QStringLiteral("Name"), def);
}

QString TUrWKDaten::ReadEventVersion(const QString &folderPath)
{
    const QString file = paths::findCaseInsensitive(paths::withoutSlash(folderPath), kWkCfg);
    if (!QFileInfo::exists(file))
        return {};
    return IniFile(file).readString(kEvent, QStringLiteral("DBVersion"));
}

void TUrWKDaten::ListEventFolders(QStringList &list, bool withCurrent)
{
    list.clear();
    for (const QString &name : EventFolderNames()) {
        const int n = EventNumberOfFolder(name);
        if (n < 0 || (!withCurrent && n == currentEventNumber()))
            continue;
        list <<  QStringLiteral("%1 %2").arg(n, 5).arg(ReadEventName(name));
    }
}

void TUrWKDaten::FillEventList(db::MemTable &list, bool withCurrent)
{
    list.Close();
    if (list.FieldDefs().isEmpty()) {
        list.AddField(QStringLiteral("WKNr"), db::FieldType::Integer);
        list.AddField(QStringLiteral("Bez"), db::FieldType::String, 56);
        list.AddField(QStringLiteral("Nullzeit"), db::FieldType::Integer);
        list.AddField(QStringLiteral("NzDatum"), db::FieldType::Date);
    }
    list.Open();
    list.FieldByName(QStringLiteral("WKNr")).SetDisplayLabel(QStringLiteral("Nr"));
    list.FieldByName(QStringLiteral("Bez")).SetDisplayLabel(QStringLiteral("Bezeichnung"));
    list.FieldByName(QStringLiteral("NzDatum")).SetDisplayLabel(QStringLiteral("Datum"));
    const QString base = DataFolderPath(0);
    for (const QString &name : EventFolderNames()) {
        const int n = EventNumberOfFolder(name);
        if (n < 0 || (!withCurrent && n == currentEventNumber()))
            continue;
        // A folder without WK.CFG is a damaged event (opening it asks for the
        // repair), listed with the defaults: its number is taken.
        IniFile ini(paths::findCaseInsensitive(base + name, kWkCfg));
        AddEventToList(n, ini, list);
    }
    list.SortOnFields(QStringLiteral("WKNr"));
    list.First();
}

void TUrWKDaten::AddEventToList(int n, IniFile &ini, db::MemTable &list)
{
    const QString name = ini.readString(kEvent, QStringLiteral("Name"), Translate(QStringLiteral("Neuer Wettkampf")));
    // the same readers as the event configuration: a date written as text
    // counts, a zero time out of range does not
    const double date = ReadEventDate(ini);
    const int zt = ReadZeroTime(ini);
    list.Append();
    list.FieldByName(QStringLiteral("WKNr")).SetAsInteger(n);
    list.FieldByName(QStringLiteral("Bez")).SetAsString(name);
    list.FieldByName(QStringLiteral("Nullzeit")).SetAsInteger(zt);
    list.FieldByName(QStringLiteral("NzDatum")).SetAsDateTime(date);
    list.Post();
}

} // namespace rdesk
