// Archive transfer of clubs and the reserve category of the family-level
// event database object.

#include "data/NavWKDatenArchiv.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/DbFailure.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"

#include "platform/db/Database.h"
#include "platform/db/Table.h"

#include <exception>

namespace rdesk {

namespace {

const QString ClubNrField = QStringLiteral("ClubNr");
const QString IdNrField = QStringLiteral("IdNr");

void copyText(db::DataSet &from, db::DataSet &to, const char *name)
{
    const QString field = QLatin1String(name);
    to.FieldByName(field).SetAsString(from.FieldByName(field).AsString());
}

// Posts the record being inserted; a record without a number gets the next
// one (a window's numbering component gives it in its own post handler).
void postNumbered(db::Table &table, const QString &field)
{
    // Only a null, writable field is numbered, so a number set by the defaults stays. The empty
    // index name makes NextAutoId count by the table's first field: a highest value of 41 gives 42
    // (possibly more for a primary key `IdNr`), an empty table 1.
    db::Field &f = table.FieldByName(field);
    if (f.IsNull() && !f.ReadOnly())
        f.SetAsInteger(NextAutoId(table, QString(), 1));
    table.Post();
}

// Called from catch blocks, so a further std::exception is swallowed and the first error stays the
// one reported. A pending edit or insert is dropped first, so the refresh starts from stored
// records.
void refreshQuietly(db::Table &table)
{
    try {
        if (table.State() == db::dsEdit || table.State() == db::dsInsert)
            table.Cancel();
        table.FlushBuffers();
        if (table.Active())
            table.Refresh();
    } catch (const std::exception &) {
    }
}

// Copies the archive address on which `arAdress` stands into the event and
// returns the new address's IdNr.
int copyAdress(TNavWKDaten &daten, db::Table &adress, db::Table &arAdress)
{
    adress.Append();
    // Defaults come first, so the archive's values overwrite them.
    daten.SetAdressDefaults(adress);
    for (const char *name : {"Name", "Strasse", "Zus", "PLZ", "Ort", "Tel", "Fax", "EMail"})
        copyText(arAdress, adress, name);
    postNumbered(adress, IdNrField);
    return adress.FieldByName(IdNrField).AsInteger();
}

} // namespace

void CopyClubWithAdresses(TNavWKDaten &daten, db::Table &club, db::Table &adress, db::Table &arClub,
                          db::Table &arAdress)
{
    try {
        db::Transaction tx(*club.GetDatabase());
        club.Append();
        daten.SetClubDefaults(club);
        for (const char *name : {"Ort", "Abk", "Nat"})
            copyText(arClub, club, name);
        // A null or unreadable number arrives as -1, the fallback of FieldAsIntDef, not as null.
        for (const char *name : {"Num1", "Num2"})
            club.FieldByName(QLatin1String(name)).SetAsInteger(FieldAsIntDef(arClub.FieldByName(QLatin1String(name))));
        for (const char *name : {"Text1", "Text2"})
            copyText(arClub, club, name);
        club.FieldByName(QStringLiteral("ArchivIdNr")).SetAsInteger(arClub.FieldByName(ClubNrField).AsInteger());
        // The club is posted before its addresses; the bookmark then finds it again for each link.
        postNumbered(club, ClubNrField);
        const db::Bookmark newClub = club.GetBookmark();

        // A reference that is null or has no archive address is skipped and keeps what
        // SetClubDefaults left. Two references to the same address make two copies, as each pass
        // appends.
        for (const char *ref : {"AdressIdNr", "AdressIdNr2", "AdressIdNr3"}) {
            const QString refField = QLatin1String(ref);
            const db::Field &arRef = arClub.FieldByName(refField);
            if (arRef.IsNull() || !arAdress.Locate(IdNrField, arRef.AsInteger()))
                continue;
            const int id = copyAdress(daten, adress, arAdress);
            club.GotoBookmark(newClub);
            club.Edit();
            club.FieldByName(refField).SetAsInteger(id);
            club.Post();
        }
        tx.commit();
    } catch (...) {
        refreshQuietly(club);
        refreshQuietly(adress);
        throw;
    }
    club.FlushBuffers();
    adress.FlushBuffers();
    // The refresh may move the cursor, and CopyClubFromArchive edits the record on which the club
    // table stands after this call.
    const db::Bookmark newClub = club.GetBookmark();
    club.Refresh();
    adress.Refresh();
    if (club.BookmarkValid(newClub))
        club.GotoBookmark(newClub);
}

// Looks for the club in the event first and copies it only when it is not found. The result stays
// -10 until the commit has gone through, so a failed takeover yields no club number.
int TNavWKDaten::CopyClubFromArchive(int n, db::Table &club, db::Table &adress, db::Table &arClub,
                                     db::Table &arAdress)
{
    int result = -10;
    bool differentNumber = false;
    // The write transaction keeps a second computer from taking the same
    // club over at the same time (it waits until this one has posted).
    try {
        if (!arClub.Locate(ClubNrField, n))
            return result;
        db::Transaction tx(*club.GetDatabase());
        // Reread inside the write transaction, so a club another computer posted while this one
        // waited is found instead of copied again.
        club.Refresh();
        const QVariantList ortAbk{arClub.FieldByName(QStringLiteral("Ort")).AsString(),
                                  arClub.FieldByName(QStringLiteral("Abk")).AsString()};
        const bool keepNumber = NavAppCfg && NavAppCfg->ArchiveCopyClubno;
        int found = -10;
        // With ArchiveCopyClubno set and n = 7, an event club 7 is taken by its number alone. If 7
        // is absent but `Ort` and `Abk` match club 12, the result is 12 and the user is told;
        // without the setting, 12 comes back silently.
        if (keepNumber && club.Locate(ClubNrField, n)) {
            found = n;
        } else if (club.Locate(QStringLiteral("Ort;Abk"), ortAbk)) {
            found = club.FieldByName(ClubNrField).AsInteger();
            differentNumber = keepNumber;
        } else {
            CopyClubWithAdresses(*this, club, adress, arClub, arAdress);
            // n is free here, since the lookup by number has just failed; it replaces the number
            // given while copying.
            if (keepNumber) {
                club.Edit();
                club.FieldByName(ClubNrField).SetAsInteger(n);
                club.Post();
            }
            found = club.FieldByName(ClubNrField).AsInteger();
        }
        tx.commit();
        result = found;
    } catch (...) {
        refreshQuietly(club);
        refreshQuietly(adress);
        ShowCaughtDbError(club.TableName());
        return result;
    }
    // Shown after the transaction has ended, so no write lock is held while the message is open.
    if (differentNumber)
        ShowInfo(QStringLiteral("Verein bereits im Wettkampf eingetragen"),
                 QStringLiteral("Die vorhandene Club-Nr. unterscheidet sich vom Archiv.\\\\nDiese wird verwendet."));
    return result;
}

void CreateReserveKatIn(TNavWKDaten &daten, db::Table &kat, int legs)
{
    auto finish = [&kat] {
        kat.CancelRange();
        kat.FlushBuffers();
        kat.Refresh();
    };
    try {
        // A range would hide an existing reserve category.
        kat.CancelRange();
        const QString katKurz = QStringLiteral("KatKurz");
        QString shortName = QStringLiteral("Res");
        if (!kat.Locate(QStringLiteral("KatNr"), ReserveKatNr)) {
            if (kat.Locate(katKurz, shortName, db::loCaseInsensitive))
                shortName = QStringLiteral("Res01");
            // An unchanged name means "Res" was not found, so no second lookup is needed. With
            // "res" taken, "Res01" is tried; if that exists too, nothing is appended and no error
            // is raised.
            if (shortName == QLatin1String("Res") || !kat.Locate(katKurz, shortName, db::loCaseInsensitive)) {
                kat.Append();
                daten.SetKatDefaults(kat);
                kat.FieldByName(QStringLiteral("KatNr")).SetAsInteger(ReserveKatNr);
                kat.FieldByName(katKurz).SetAsString(shortName);
                kat.FieldByName(QStringLiteral("KatLang")).SetAsString(Translate(QStringLiteral("Reserve")));
                if (legs > 0)
                    kat.FieldByName(QStringLiteral("AnzL")).SetAsInteger(legs);
                kat.Post();
            }
        }
    } catch (...) {
        // A half-filled record is cancelled first, so finish() does not run on a table still in
        // insert state.
        if (kat.State() == db::dsInsert || kat.State() == db::dsEdit)
            kat.Cancel();
        finish();
        throw;
    }
    finish();
}

void TNavWKDaten::CreateReserveKat(db::Table &kat)
{
    CreateReserveKatIn(*this, kat, 0);
}

} // namespace rdesk
