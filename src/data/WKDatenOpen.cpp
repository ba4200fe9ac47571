// Creating and opening events, and the checks of templates and tables.

#include "data/WKDatenAllg.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/TableChecks.h"
#include "data/WKCfg.h"
#include "platform/Errors.h"
#include "platform/Paths.h"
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

int testOpenAll(const QStringList &names, const QString &folder)
{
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

int TUrWKDaten::CheckEventTables(const QString &folder)
{
    const QString f = folder.isEmpty() ? EventFolder : noSlash(folder);
    for (int i = 0; i < TableNames.size(); ++i) {
        const QString &name = TableNames.at(i);
        if (!CheckTableFiles(name, TemplateFolder, name, f)) {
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

int TUrWKDaten::CheckArchiveTables(const QString &folder)
{
    const QString f = folder.isEmpty() ? ArchiveFolder : noSlash(folder);
    if (!QFileInfo(f).isDir())
        return CheckFailed;
    for (int i = 0; i < ArchiveTableNames.size(); ++i) {
        const QString &name = ArchiveTableNames.at(i);
        if (!CheckTableFiles(name, ArchiveTemplateFolder, name, f)) {
            const QString oldFile = paths::findCaseInsensitive(f, name + QStringLiteral(".DB"));
            return QFileInfo::exists(oldFile) ? CheckOldArchiveFormat : i + 1;
        }
    }
    return 0;
}

// ---- Creating an event -------------------------------------------------------------------

int TUrWKDaten::CreateEventFolder(TUrWKCfg &cfg)
{
    // Event number 0 names the data folder itself: "overwriting" it would
    // delete every event, the archive and the templates.
    if (cfg.WKNr == 0) {
        ShowError(QStringLiteral("Ordner kann nicht erstellt werden"));
        return -1;
    }
    const QString folder = noSlash(DataFolderPath(cfg.WKNr));
    if (QFileInfo::exists(folder)) {
        if (!AskYesNo(QStringLiteral("Neuen Wettkampf anlegen"),
                      QStringLiteral("Wettkampfordner existiert bereits.\\\\nUeberschreiben?"))) {
            ShowError(QStringLiteral("Ordner kann nicht erstellt werden"));
            return -1;
        }
        if (!QDir(folder).removeRecursively())
            return -1;
        if (!QDir().mkpath(folder))
            throw EUserError(Translate(QStringLiteral("Ordner kann nicht erstellt werden")) + QStringLiteral(": ")
                             + folder);
    } else if (!QDir().mkpath(folder)) {
        ShowError(QStringLiteral("Ordner kann nicht erstellt werden"));
        return -1;
    }
    if (CheckEventTemplates() != 0) {
        ShowError(kTemplatesIncomplete);
        QDir(folder).removeRecursively();
        return -1;
    }
    const QString from = Location(TemplateDbName, TemplateFolder);
    for (const QString &name : TableNames) {
        if (!CopyTable(name, from, name, folder)) {
            ShowError(QStringLiteral("Platten-Speicher zu klein"));
            QDir(folder).removeRecursively();
            return -1;
        }
    }
    cfg.SetFolder(folder);
    cfg.DBVersion = CurrentDBVersion;
    cfg.Save();
    return 0;
}

// ---- Opening an event ----------------------------------------------------------------------

int TUrWKDaten::OpenEvent()
{
    const QString oldFolder = EventFolder;
    const QString oldDbName = EventDbName;
    int result = CheckFailed;
    SetHourglass();
    try {
        result = OpenEventChecks();
    } catch (...) {
        // messages have been shown; a refused question ends here too
        result = CheckFailed;
    }
    if (result != 0 && EventFolder != oldFolder) {
        EventFolder = oldFolder;
        EventDbName = oldDbName;
        // with no previous event the configuration points at no file at all
        if (oldFolder.isEmpty())
            UrWKCfg->FileName.clear();
        else
            UrWKCfg->SetFolder(oldFolder);
        UrWKCfg->Load();
    }
    RestoreCursor();
    return result;
}

int TUrWKDaten::OpenEventChecks()
{
    const std::uint16_t n = UrWKCfg->WKNr;
    if (n == 0)
        return CheckFailed; // event 0 would be the data folder itself
    EventFolder = noSlash(DataFolderPath(n));
    EventDbName = EventFolderName(n);
    if (!QFileInfo(EventFolder).isDir())
        return CheckFailed;

    int r = CheckEventTemplates();
    if (r != 0) {
        ShowError(kTemplatesIncomplete);
        return r;
    }
    UrWKCfg->SetFolder(EventFolder);
    UrWKCfg->Load();
    if (UrWKCfg->DBVersion != CurrentDBVersion && !CheckDataVersion())
        return CheckFailed;

    const QString eventLocation = Location(EventDbName, EventFolder);
    if (!TableNames.isEmpty() && !CheckTableCollation(TableNames.first(), eventLocation)) {
        ShowError(QStringLiteral("Der Wettkampf kann auf diesem PC nicht bearbeitet werden, weil die notwendige "
                                 "Sortierordnung nicht auf diesem Rechner verfuegbar ist."));
        return CheckFailed;
    }
    if (CheckEventTables(EventFolder) != 0) {
        if (!AskOkCancel(QStringLiteral("Wettkampf reparieren"),
                         twoLines("Die Daten dieses Wettkampfes sind unvollstaendig oder beschaedigt.",
                                  "Es wird jetzt versucht, den Fehler zu beheben.")))
            return CheckFailed;
        if (!ConvertEventData())
            return CheckFailed;
    }

    r = CheckArchiveTemplates();
    if (r != 0) {
        ShowError(kTemplatesIncomplete);
        return r;
    }
    if (!ArchiveTableNames.isEmpty()
        && !CheckTableCollation(ArchiveTableNames.first(), Location(ArchiveDbName, ArchiveFolder))) {
        ShowError(QStringLiteral("Das Archiv kann auf diesem PC nicht bearbeitet werden, weil die notwendige "
                                 "Sortierordnung nicht auf diesem Rechner verfuegbar ist."));
        return CheckFailed;
    }
    r = CheckArchiveTables(QString());
    if (r < 0) {
        ShowError(QStringLiteral("Archiv wurde nicht gefunden"));
        return r;
    }
    if (r > 0 || !CheckArchiveVersion())
        CheckArchive(true);
    return 0;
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
