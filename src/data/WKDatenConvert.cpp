// Converting the data of an event to the current structure and version.
//
// The whole conversion of one event is one transaction on its database:
// every table is restructured to its template and its data converted, and the
// database records that its data are converted. Only then is the event's
// WK.CFG given the current version tag. A failure anywhere leaves the tables
// as they were, so the next try starts from the same data; and data that were
// converted while the WK.CFG could not be updated are never converted a
// second time (the database's own record wins over the tag).

#include "data/WKDatenAllg.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/DamagedFile.h"
#include "data/EventUi.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/StartNumbers.h"
#include "data/TableChecks.h"
#include "data/WKCfg.h"
#include "platform/Errors.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"

namespace rdesk {

namespace {

// PRAGMA user_version of an event database whose data are converted to the
// current version.
constexpr int ConvertedDataMarker = 102001;

const char *const OldVersionTags[] = {"V96", "V97", "V98", "V100", "V101"};

} // namespace

bool TUrWKDaten::IsOldTimeBase(const QString &version)
{
    return version == QLatin1String("V96") || version == QLatin1String("V97") || version == QLatin1String("V98");
}

void TUrWKDaten::ConvertOldTime(db::DataSet &table, const QString &field)
{
    db::Field &f = table.FieldByName(field);
    const qint64 v = f.AsLargeInt();
    if (!f.IsNull() && v >= 3600000)
        f.SetAsLargeInt(v + 32400000);
}

void TUrWKDaten::WalkTable(db::Table &table, const std::function<void(db::Table &)> &perRecord)
{
    table.SetIndexName(QString());
    OpenTable(table);
    try {
        table.First();
        while (!table.Eof()) {
            table.Edit();
            perRecord(table);
            table.Post();
            table.Next();
        }
    } catch (...) {
        table.Close();
        throw;
    }
    CloseTable(table);
}

QStringList TUrWKDaten::StoredNames(db::Table &table)
{
    QStringList names;
    table.SetIndexName(QString());
    OpenTable(table);
    try {
        for (table.First(); !table.Eof(); table.Next())
            names << table.FieldByName(QStringLiteral("Name")).AsString();
    } catch (...) {
        table.Close();
        throw;
    }
    CloseTable(table);
    return names;
}

bool TUrWKDaten::RestructureAll(const QStringList &names, const QString &templateFolder, const QString &folder,
                                IProgressBox *box)
{
    return RestructureTables(names, templateFolder, folder, box);
}

bool TUrWKDaten::ConvertEventDataInTransaction(IProgressBox *box)
{
    const QString folder = Location(EventDbName, EventFolder);
    // Damage is mended before the conversion's transaction, which reads of
    // damaged pages would spoil: the file is rebuilt from every row that can
    // still be read, the damaged file set aside beside it.
    RebuildDamagedFile(folder, TableNames, Location(TemplateDbName, TemplateFolder), DamagedFileKind::Event);
    auto dbase = db::Database::open(folder, true);
    db::Transaction transaction(*dbase);
    if (dbase->scalar(QStringLiteral("PRAGMA user_version")).toInt() == ConvertedDataMarker)
        OldVersion = QStringLiteral("V102"); // converted before: only the structure is checked again
    // a table that cannot take its new structure ends the conversion with
    // the cause, which the message of the conversion shows
    QString failure;
    QStringList kept; // what columns no field takes held, and where it is kept
    if (!RestructureTables(TableNames, Location(TemplateDbName, TemplateFolder), folder, box, &failure, &kept))
        throw db::EDatabaseError(failure);

    box->SetSubText(QStringLiteral("Aktualisiere die Daten"));
    db::Table table;
    AttachTable(table);
    for (const QString &name : TableNames) {
        table.SetTableName(name);
        box->SetText(name);
        box->StepIt();
        ConvertTableData(table);
    }
    dbase->run(QStringLiteral("PRAGMA user_version = %1").arg(ConvertedDataMarker));
    // the restructure (or the rebuild) dropped the unique index of the start
    // numbers, which is no part of the tables' structure: in place with the
    // conversion's commit, so that no desk writes in between
    EnsureUniqueStartNumbers(*dbase);
    transaction.commit();
    for (const QString &note : std::as_const(kept))
        ShowInfo(QStringLiteral("Warnung"), note);
    // a repair that leaves damage behind says so, never opens the event
    const QStringList problems = dbase->integrityCheck();
    if (!problems.isEmpty())
        throw db::EDatabaseError(Translate(QStringLiteral("Die Datei ist nach der Reparatur noch beschaedigt:")) + u' '
                                 + problems.first());
    return true;
}

bool TUrWKDaten::ConvertEventData()
{
    const QString tag = UrWKCfg->DBVersion;
    OldVersion = QStringLiteral("V102");
    for (const char *v : OldVersionTags) {
        if (tag.startsWith(QLatin1String(v))) {
            OldVersion = QLatin1String(v);
            break;
        }
    }
    // the zero time lives in WK.CFG, which is saved only after the data
    const bool oldZeroTime = IsOldTimeBase(OldVersion);

    SetHourglass();
    std::unique_ptr<IProgressBox> box =
        EventUi().CreateProgressBox(QStringLiteral("Ueberpruefe das Datenbank-Format ..."),
                                    QStringLiteral("Aktualisiere die Struktur"));
    box->SetRange(1, 2 * int(TableNames.size()) + 1);
    box->Show();
    bool ok = false;
    QString cause; // why it failed, shown with the message
    auto finish = [&] {
        box->Hide();
        if (!ok)
            ShowError(cause.isEmpty() ? QStringLiteral("Die Wettkampfdaten konnten nicht konvertiert werden.")
                                      : Translate(QStringLiteral("Die Wettkampfdaten konnten nicht konvertiert werden."))
                                            + QStringLiteral("\\n") + MessageArg(cause));
        box.reset();
        RestoreCursor();
    };
    try {
        if (ConvertEventDataInTransaction(box.get())) {
            if (oldZeroTime)
                UrWKCfg->ConvertOldZeroTime();
            AfterOpenEvent();
            box->StepIt();
            box->Hide();
            CheckEventData();
            UrWKCfg->DBVersion = CurrentDBVersion;
            UrWKCfg->Save();
            ok = true;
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
    return ok;
}

} // namespace rdesk
