// The event database object, family level: archive and key lists and the
// conversions of chip read-outs, station punches, controls and archived
// persons.

#include "data/NavWKDaten.h"

#include "data/EventUi.h"
#include "data/Lookups.h"
#include "data/PmDBComp.h"
#include "platform/db/Table.h"

namespace rdesk {

TNavWKDaten *NavWKDaten = nullptr;

namespace {

bool isTable(const db::Table &table, const char *name)
{
    return table.TableName().compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

bool nameContains(const db::Table &table, const char *part)
{
    return table.TableName().contains(QLatin1String(part), Qt::CaseInsensitive);
}

QString numbered(const char *prefix, int i)
{
    return QLatin1String(prefix) + QString::number(i);
}

} // namespace

TNavWKDaten::TNavWKDaten(TEventServices services) : TUrWKDaten(std::move(services)) {}

TNavWKDaten::~TNavWKDaten() = default;

void TNavWKDaten::FillKatTypKeys()
{
    // The base class fills its part first, so the ten keys per type, ending in 0 to 9, are
    // appended behind it.
    TUrWKDaten::FillKatTypKeys();
    for (int i = 0; i <= 9; ++i) {
        KatTyp1Keys << numbered("Cat_type1_", i);
        KatTyp2Keys << numbered("Cat_type2_", i);
    }
}

void TNavWKDaten::FillArchiveTableList()
{
    TUrWKDaten::FillArchiveTableList();
    ArchiveTableNames << QStringLiteral("ArTeiln") << QStringLiteral("ArAdress") << QStringLiteral("ArClub")
                      << QStringLiteral("ArKat") << QStringLiteral("SILost");
}

// ---- Conversions -------------------------------------------------------------------

void TNavWKDaten::ConvertTableData(db::Table &table)
{
    if (nameContains(table, "SITeiln"))
        ConvertSITeiln(table);
    else if (nameContains(table, "SIPunch"))
        ConvertSIPunch(table);
    else if (nameContains(table, "PosBes"))
        ConvertPosBes(table);
    else
        TUrWKDaten::ConvertTableData(table);
}

// Two independent repairs in one walk: rows with a negative SCVersion get starting values for some
// fields, and with an old time base the stored times are converted. The first decides which times
// the second may touch.
void TNavWKDaten::ConvertSITeiln(db::Table &table)
{
    const bool oldBase = IsOldTimeBase(OldVersion);
    WalkTable(table, [oldBase](db::Table &t) {
        // values set here are already on the current time base
        const bool fresh = t.FieldByName(QStringLiteral("SCVersion")).AsInteger() < 0;
        if (fresh) {
            t.FieldByName(QStringLiteral("SCVersion")).SetAsInteger(5);
            t.FieldByName(QStringLiteral("ProdDatum")).SetAsDateTime(0);
            t.FieldByName(QStringLiteral("SILastPosten")).SetAsInteger(NoTime);
            t.FieldByName(QStringLiteral("SIClear")).SetAsInteger(NoTime);
            for (int i = 37; i <= 64; ++i)
                t.FieldByName(numbered("SIZeit", i)).SetAsInteger(NoTime);
        }
        if (!oldBase)
            return;
        ConvertOldTime(t, QStringLiteral("SIStart"));
        ConvertOldTime(t, QStringLiteral("SIZiel"));
        ConvertOldTime(t, QStringLiteral("SICheck"));
        // In a fresh row these two were just set to NoTime, which is already a value of the
        // current base; converting them would treat it as an old time.
        if (!fresh) {
            ConvertOldTime(t, QStringLiteral("SILastPosten"));
            ConvertOldTime(t, QStringLiteral("SIClear"));
        }
        // The upper bound follows the same rule: in a fresh row SIZeit37 to SIZeit64 were filled
        // above, so only 1 to 36 hold old times. Other rows have all 64 converted.
        for (int i = 1; i <= (fresh ? 36 : 64); ++i)
            ConvertOldTime(t, numbered("SIZeit", i));
    });
}

void TNavWKDaten::ConvertSIPunch(db::Table &table)
{
    // Nothing but times is converted here, so with a current time base the table need not be
    // walked at all.
    if (!IsOldTimeBase(OldVersion))
        return;
    WalkTable(table, [](db::Table &t) {
        ConvertOldTime(t, QStringLiteral("SIZeit"));
        ConvertOldTime(t, QStringLiteral("WKZeit"));
    });
}

void TNavWKDaten::ConvertPosBes(db::Table &table)
{
    WalkTable(table, [this](db::Table &t) {
        db::Field &kind = t.FieldByName(QStringLiteral("PTyp"));
        // A negative PTyp marks a row not yet converted. Since the next step sets it to 0 or 1, a
        // second run skips the row and does not convert its symbols twice.
        if (kind.AsInteger() >= 0)
            return;
        // Codes up to 9 become kind 1, higher ones kind 0: code 9 gives 1, code 31 gives 0.
        kind.SetAsInteger(t.FieldByName(QStringLiteral("CodeNr")).AsInteger() <= 9 ? 1 : 0);
        for (char column = 'C'; column <= 'H'; ++column) {
            db::Field &symbol = t.FieldByName(QStringLiteral("IOFSym") + QLatin1Char(column));
            symbol.SetAsString(ConvertIOFSymChar(symbol.AsString()));
        }
    });
}

void TNavWKDaten::ConvertArchiveTableData(db::Table &table, IProgressBox *)
{
    if (isTable(table, "ArTeiln"))
        ConvertArTeiln(table);
}

// Scans the whole table first and changes rows only afterwards, because the choice between
// splitting names, setting the card field alone or doing nothing depends on all rows together.
void TNavWKDaten::ConvertArTeiln(db::Table &table)
{
    bool anyGiven = false;
    bool anyOwnCard = false;
    bool empty = true;
    table.SetIndexName(QString());
    OpenTable(table);
    try {
        for (table.First(); !table.Eof(); table.Next()) {
            empty = false;
            const db::Field &given = table.FieldByName(QStringLiteral("Vorname"));
            const db::Field &rented = table.FieldByName(QStringLiteral("MietSIKarte"));
            // One row with a non-empty given name is enough to count the table as already split;
            // null and empty both count as not given.
            anyGiven = anyGiven || (!given.IsNull() && !given.AsString().isEmpty());
            // Only a stored false counts as an own card; null says nothing either way.
            anyOwnCard = anyOwnCard || (!rented.IsNull() && !rented.AsBoolean());
        }
    } catch (...) {
        // A failed scan must not leave the table open; the exception still reaches the caller.
        table.Close();
        throw;
    }
    CloseTable(table);
    if (empty)
        return; // nothing to split or set

    // The layout is asked once, before the walk, and then applies to every row. The card field is
    // set to false in the same pass.
    if (!anyGiven) {
        // the names are still held in one field
        const TNameSplitChoice layout = EventUi().AskNameSplit(StoredNames(table));
        WalkTable(table, [layout](db::Table &t) {
            SplitRunnerName(t, layout);
            t.FieldByName(QStringLiteral("MietSIKarte")).SetAsBoolean(false);
        });
    } else if (!anyOwnCard) {
        // the field is new and reads true everywhere
        WalkTable(table, [](db::Table &t) { t.FieldByName(QStringLiteral("MietSIKarte")).SetAsBoolean(false); });
    }
}

} // namespace rdesk
