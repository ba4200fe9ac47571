// Repair of the event and archive tables (a damaged file is rebuilt from
// every row that can be read), the check and conversion of the archive, and
// the change of the event tables' collation.

#include "data/WKDatenAllg.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/ArchiveCheck.h"
#include "data/DamagedFile.h"
#include "data/EventUi.h"
#include "data/PmMLComp.h"
#include "data/TableChecks.h"
#include "platform/Errors.h"
#include "platform/db/Database.h"
#include "platform/db/Locks.h"
#include "platform/db/Table.h"

namespace rdesk {

namespace {

const QString kArchiveCaption = QStringLiteral("Archiv-Datenbank fehlerhaft");

QString twoLines(const char *first, const char *second)
{
    return Translate(QString::fromLatin1(first)) + QStringLiteral("\\\\n") + Translate(QString::fromLatin1(second));
}

// Rebuilds the indexes of every table; an engine error passes on. A table
// that is missing is left to the restructure that follows the repair.
void repairAll(const QStringList &names, const QString &folder)
{
    auto dbase = db::Database::open(folder);
    for (const QString &name : names) {
        if (dbase->tableExists(name))
            dbase->repairTable(name);
    }
}

} // namespace

int TUrWKDaten::RepairEventTables()
{
    const QString folder = Location(EventDbName, EventFolder);
    if (!RebuildDamagedFile(folder, TableNames, Location(TemplateDbName, TemplateFolder), DamagedFileKind::Event))
        repairAll(TableNames, folder);
    return 0;
}

int TUrWKDaten::RepairArchiveTables()
{
    const QString folder = Location(ArchiveDbName, ArchiveFolder);
    if (!RebuildDamagedFile(folder, ArchiveTableNames, Location(ArchiveTemplateDbName, ArchiveTemplateFolder),
                            DamagedFileKind::Archive))
        repairAll(ArchiveTableNames, folder);
    return 0;
}

bool AskRepairDamagedArchive(const QString &folder, const QStringList &tables, const QString &templates, bool report,
                             bool writeRefused)
{
    if (report)
        ShowDbError(QStringLiteral("Datei korrupt, bitte reparieren"), db::Database::filePathFor(folder));
    QString question = twoLines("Die Daten des Archivs sind unvollstaendig oder beschaedigt.",
                                "Es wird jetzt versucht, den Fehler zu beheben.");
    if (writeRefused)
        question = Translate(QStringLiteral("Was eben in das Archiv geschrieben werden sollte, wurde nicht gespeichert."))
                   + QStringLiteral("\\\\n") + question;
    if (!AskOkCancel(kArchiveCaption, question))
        return false;
    try {
        RebuildDamagedFile(folder, tables, templates, DamagedFileKind::Archive);
        return true;
    } catch (const std::exception &) {
        ShowError(Translate(QStringLiteral("Das Archiv konnte nicht repariert werden.")) + QStringLiteral("\\n")
                  + MessageArg(errorText(std::current_exception())));
        return false;
    }
}

bool TUrWKDaten::MendDamagedArchive(std::unique_ptr<TFileReading> &reading)
{
    const QString folder = Location(ArchiveDbName, ArchiveFolder);
    const QString templates = Location(ArchiveTemplateDbName, ArchiveTemplateFolder);
    reading.reset();
    // a check of the archive that still runs (begun by an opening before)
    // reads what this opening reads again
    StopArchiveCheck();
    // a repair of the archive that did not finish is finished or undone first
    if (SettleInterruptedRepair(folder, ArchiveTableNames, DamagedFileKind::Archive) != RepairSettled::Yes)
        return false;
    // a journal that the engine would drop or play wrongly is set aside
    // before the first connection: the file is damaged then
    const CutOff cutOff = LookForCutOffWrite(folder, DamagedFileKind::Archive);
    if (cutOff == CutOff::Failed)
        return false;
    try {
        // The archive changes seldom: a file that holds the very bytes whose
        // check passed last is not checked again. One written since is
        // checked whole on a thread of its own (StartArchiveCheck, once
        // the opening's checks are done); what is quick is looked at now.
        if (cutOff == CutOff::None) {
            reading = std::make_unique<TFileReading>(folder, ArchiveTableNames, TFileReading::KeepRecord);
            if (reading->LookLeavingPages() != TFileReading::TLook::Damaged)
                return true;
        }
    } catch (const ETablesLocked &) {
        reading.reset();
        return true; // a lock is no damage: the checks that follow report it
    }
    reading.reset(); // the repair replaces the file
    return AskRepairDamagedArchive(folder, ArchiveTableNames, templates, cutOff == CutOff::None);
}

bool TUrWKDaten::CheckArchiveVersion()
{
    const QString folder = Location(ArchiveDbName, ArchiveFolder);
    const QString templates = Location(ArchiveTemplateDbName, ArchiveTemplateFolder);
    for (const QString &name : ArchiveTableNames) {
        db::Table table;
        db::Table tmpl;
        table.SetDatabaseName(folder);
        table.SetTableName(name);
        if (!SameTableVersion(table) || !SameStructure(table, tmpl, templates, folder))
            return false;
    }
    return true;
}

void TUrWKDaten::CheckArchive(bool ask)
{
    if (ask) {
        if (UrAppCfg->IsRemote) {
            ShowInfo(kArchiveCaption,
                     twoLines("Die Daten des Archivs stammen aus einer aelteren Version oder wurden extern bearbeitet.",
                              "Sie muessen auf dem Server-PC in das korrekte Format konvertiert werden."));
            silentAbort();
        }
        if (!AskOkCancel(kArchiveCaption,
                         twoLines("Die Daten des Archivs stammen aus einer aelteren Version oder wurden extern bearbeitet.",
                                  "Sie werden jetzt in das korrekte Format konvertiert.")))
            silentAbort();
    }
    bool ok = false;
    std::unique_ptr<IProgressBox> box =
        EventUi().CreateProgressBox(QStringLiteral("Ueberpruefe das Archiv-Datenbank-Format ..."), QStringLiteral("Datei"));
    box->SetRange(1, int(ArchiveTableNames.size()) + 1);
    box->Show();
    QString cause; // why it failed, shown with the message
    auto finish = [&] {
        box->Hide();
        if (!ok)
            ShowError(cause.isEmpty() ? QStringLiteral("Das Archiv konnte nicht konvertiert werden.")
                                      : Translate(QStringLiteral("Das Archiv konnte nicht konvertiert werden."))
                                            + QStringLiteral("\\n") + MessageArg(cause));
        box.reset();
    };
    try {
        // one transaction: a failure leaves the archive as it was
        const QString folder = Location(ArchiveDbName, ArchiveFolder);
        // damage is mended before the transaction, which reads of damaged
        // pages would spoil
        RebuildDamagedFile(folder, ArchiveTableNames, Location(ArchiveTemplateDbName, ArchiveTemplateFolder),
                           DamagedFileKind::Archive);
        auto dbase = db::Database::open(folder, true);
        db::Transaction transaction(*dbase);
        QStringList kept; // what columns no field takes held, and where it is kept
        if (RestructureTables(ArchiveTableNames, Location(ArchiveTemplateDbName, ArchiveTemplateFolder), folder,
                              box.get(), &cause, &kept)) {
            box->SetSubText(QStringLiteral("Aktualisiere die Archiv-Daten"));
            db::Table table;
            AttachArchiveTable(table);
            for (const QString &name : ArchiveTableNames) {
                table.SetTableName(name);
                box->SetText(name);
                box->StepIt();
                ConvertArchiveTableData(table, box.get());
            }
            box->StepIt();
            transaction.commit();
            ok = true;
            for (const QString &note : std::as_const(kept))
                ShowInfo(QStringLiteral("Warnung"), note);
        }
    } catch (const ESilentAbort &) {
        finish();
        throw;
    } catch (...) {
        cause = errorText(std::current_exception());
        finish();
        // the message with its cause has been shown: the caller ends quietly
        silentAbort();
    }
    finish();
}

int TUrWKDaten::ChangeCollation()
{
    const QString folder = Location(EventDbName, EventFolder);
    auto dbase = db::Database::open(folder);
    db::Transaction transaction(*dbase);
    for (const QString &name : TableNames) {
        // the change needs the table for itself, as an exclusive open would
        db::TableLockHandle lock = db::LockRegistry::acquire(folder, name, db::LockMode::Exclusive);
        db::TableProperties props = dbase->tableProperties(name);
        props.locale = UrAppCfg->DBLanguageId;
        dbase->setTableProperties(name, props);
    }
    transaction.commit();
    return 0;
}

} // namespace rdesk
