#include "data/RlyTables.h"

#include "platform/db/Database.h"

#include <QDir>

#include <algorithm>

namespace rdesk {

// Named indexes the program selects (besides the primary index ""):
//   Teiln      StartNr, ClubNrKat (ClubNr, KatNr), KatNr, ClubNr
//   TeilnSt    StLNr (StIdNr, LNr), SIKartenNr
//   SITeiln    SIKartenNr
//   SIStation  BoardVersion, ProdDate, ModeId, CodeNr, SILesezeit
//   SIPunch    CodeNr (SIP), Boardnumber, ModeId, SIKartenNr, Zeit (WKZeit)
//   Adress     Name, PLZOrt (PLZ, Ort)
//   BahnTeil   TbNrVar (BahnNr, TbNr, Var)
//   PosReserv  ReserveCodeNr
//   Club       OrtAbk (Ort, Abk)
//   Kat        KatKurz, KatNr
//   ArTeiln    DBIdNr, Name (Name, Vorname), ClubIdNr (ClubNr, ClubIdNr), KatNr,
//              SIKartenNr, ClubNrName (ClubNr, Name, Vorname)
//   ArAdress   Name, PLZOrt
//   ArClub     OrtAbk
//   ArKat      KatKurz, KatNr
//   SILost     Datum
// The team indexes StartNr, ClubNrKat, KatNr and ClubNr hold only the fields
// named: the numbering runs walk a team cursor in one of them and post new
// start numbers as they go, so the start number must not move a team.

using db::FieldType;
using db::TableDef;

namespace {

constexpr int kTextSize = 30;   // free text fields and texts without a stated length
constexpr int kPhoneSize = 20;

void addNumbered(TableDef &t, const QString &prefix, int count, FieldType type)
{
    for (int i = 1; i <= count; ++i)
        t.addField(prefix + QString::number(i), type);
}

TableDef teiln()
{
    TableDef t;
    t.name = QStringLiteral("Teiln");
    t.addField("IdNr", FieldType::Integer)
        .addField("StartNr", FieldType::Integer)
        .addField("ClubNr", FieldType::Integer)
        .addField("KatNr", FieldType::Integer)
        .addField("StBez", FieldType::String, 10)
        .addField("AKKen", FieldType::Boolean)
        .addField("StBlock", FieldType::Smallint);
    addNumbered(t, "NcKen", 10, FieldType::Smallint);
    addNumbered(t, "Start", 10, FieldType::Integer);
    addNumbered(t, "Ziel", 10, FieldType::Integer);
    t.addField("Pl", FieldType::Smallint);
    addNumbered(t, "Num", 3, FieldType::Integer);
    for (int i = 1; i <= 3; ++i)
        t.addField("Text" + QString::number(i), FieldType::String, kTextSize);
    t.addField("Bezahlt", FieldType::Boolean).addField("IstStartgeld", FieldType::Currency);
    t.setPrimaryKey("IdNr")
        .addIndex("StartNr", "StartNr")
        .addIndex("ClubNrKat", "ClubNr;KatNr")
        .addIndex("KatNr", "KatNr")
        .addIndex("ClubNr", "ClubNr");
    return t;
}

TableDef teilnSt()
{
    TableDef t;
    t.name = QStringLiteral("TeilnSt");
    t.addField("IdNr", FieldType::Integer)
        .addField("StIdNr", FieldType::Integer)
        .addField("LNr", FieldType::Smallint)
        .addField("Name", FieldType::String, 24)
        .addField("Vorname", FieldType::String, 16)
        .addField("Jgg", FieldType::Smallint)
        .addField("Maennlich", FieldType::Boolean)
        .addField("DBIdNr", FieldType::String, 10)
        .addField("Var", FieldType::String, 10)
        .addField("ArchivIdNr", FieldType::Integer)
        .addField("AdressIdNr", FieldType::Integer)
        .addField("SIKartenNr", FieldType::Integer)
        .addField("MietSIKarte", FieldType::Boolean)
        .addField("Num1", FieldType::Integer)
        .addField("Num2", FieldType::Integer)
        .addField("Text1", FieldType::String, kTextSize)
        .addField("Text2", FieldType::String, kTextSize);
    // Added later (see LaterColumns): the chip number the runner is
    // registered with where SIKartenNr is another (data/RunnerChips.h).
    t.addField("SIKartenNrGemeldet", FieldType::Integer);
    // Added later (see LaterIndexes): who is registered with a chip number.
    t.setPrimaryKey("IdNr")
        .addIndex("StLNr", "StIdNr;LNr")
        .addIndex("SIKartenNr", "SIKartenNr")
        .addIndex("SIKartenNrGemeldet", "SIKartenNrGemeldet");
    return t;
}

// A special punch of a stored card: time, code and day.
void addCardPunch(TableDef &t, const QString &name)
{
    t.addField(name, FieldType::Integer)
        .addField(name + "P", FieldType::Smallint)
        .addField(name + "Tag", FieldType::Smallint);
}

TableDef siTeiln()
{
    TableDef t;
    t.name = QStringLiteral("SITeiln");
    t.addField("IdNr", FieldType::Integer)
        .addField("SICnt", FieldType::Integer)
        .addField("SIKartenNr", FieldType::Integer)
        .addField("SCVersion", FieldType::Smallint)
        .addField("ProdDatum", FieldType::DateTime)
        .addField("SILesezeit", FieldType::DateTime)
        .addField("SIManzeit", FieldType::DateTime);
    for (const char *punch : {"SIStart", "SIZiel", "SILastPosten", "SIClear", "SICheck"})
        addCardPunch(t, QString::fromLatin1(punch));
    addNumbered(t, "SIP", 64, FieldType::Smallint);
    addNumbered(t, "SITag", 64, FieldType::Smallint);
    addNumbered(t, "SIZeit", 64, FieldType::Integer);
    // Added later (see LaterColumns): the finish the card gave its leg.
    t.addField("ZielVomChip", FieldType::Integer);
    // Added later: the chip number the runner who holds the card had before
    // the card was moved to him ("Chip verschieben"); NULL: none. No longer
    // written: the runner row keeps his registered number
    // (TeilnSt.SIKartenNrGemeldet), which takes it over once.
    t.addField("SIKartenNrVorher", FieldType::Integer);
    // Added later (see LaterIndexes): the card arrival asks for every card
    // whether its chip was stored for another runner.
    t.setPrimaryKey("IdNr").addIndex("SIKartenNr", "SIKartenNr");
    return t;
}

TableDef siStation()
{
    TableDef t;
    t.name = QStringLiteral("SIStation");
    t.addField("BoardNumber", FieldType::Integer)
        .addField("SILesezeit", FieldType::DateTime)
        .addField("MCNumber", FieldType::Integer)
        .addField("BoardVersion", FieldType::Smallint)
        .addField("HWFunction", FieldType::Smallint)
        .addField("SoftVersion", FieldType::String, 10)
        .addField("ProdDate", FieldType::DateTime)
        .addField("StationStatus", FieldType::Smallint)
        .addField("SCA", FieldType::Smallint)
        .addField("BattKap", FieldType::Integer)
        .addField("BattVerbrauch", FieldType::Integer)
        .addField("BattDatum", FieldType::DateTime)
        .addField("CfgValid", FieldType::Boolean)
        .addField("BMS", FieldType::Smallint)
        .addField("Cfg0", FieldType::Smallint)
        .addField("Cfg1", FieldType::Smallint);
    for (const char *flag : {"ActiveOn", "RSPower", "ExtTimer", "RFModule", "RTClock"})
        t.addField(QString::fromLatin1(flag), FieldType::Boolean);
    t.addField("SC", FieldType::Smallint)
        .addField("SCTraining", FieldType::Smallint)
        .addField("ModeId", FieldType::Smallint)
        .addField("CodeNr", FieldType::Smallint)
        .addField("CPCAutosend", FieldType::Boolean)
        .addField("WeckZeit", FieldType::DateTime)
        .addField("EndeZeit", FieldType::DateTime);
    t.setPrimaryKey("BoardNumber")
        .addIndex("BoardVersion", "BoardVersion")
        .addIndex("ProdDate", "ProdDate")
        .addIndex("ModeId", "ModeId")
        .addIndex("CodeNr", "CodeNr")
        .addIndex("SILesezeit", "SILesezeit");
    return t;
}

TableDef siPunch()
{
    TableDef t;
    t.name = QStringLiteral("SIPunch");
    t.addField("IdNr", FieldType::Integer)
        .addField("BoardNumber", FieldType::Integer)
        .addField("SIP", FieldType::Smallint)
        .addField("SITag", FieldType::Smallint)
        .addField("SIZeit", FieldType::Integer)
        .addField("WKZeit", FieldType::Integer)
        .addField("ModeId", FieldType::Smallint)
        .addField("SIKartenNr", FieldType::Integer);
    t.setPrimaryKey("IdNr")
        .addIndex("CodeNr", "SIP;WKZeit")
        .addIndex("Boardnumber", "BoardNumber;WKZeit")
        .addIndex("ModeId", "ModeId;WKZeit")
        .addIndex("SIKartenNr", "SIKartenNr;WKZeit")
        .addIndex("Zeit", "WKZeit");
    return t;
}

TableDef adress(const QString &name)
{
    TableDef t;
    t.name = name;
    t.addField("IdNr", FieldType::AutoInc)
        .addField("Name", FieldType::String, 24)
        .addField("Strasse", FieldType::String, 24)
        .addField("Zus", FieldType::String, 24)
        .addField("PLZ", FieldType::String, 10)
        .addField("Ort", FieldType::String, 30)
        .addField("Tel", FieldType::String, kPhoneSize)
        .addField("Fax", FieldType::String, kPhoneSize)
        .addField("EMail", FieldType::String, 40);
    t.setPrimaryKey("IdNr").addIndex("Name", "Name").addIndex("PLZOrt", "PLZ;Ort");
    return t;
}

TableDef bahnen()
{
    TableDef t;
    t.name = QStringLiteral("Bahnen");
    t.addField("BahnNr", FieldType::Smallint)
        .addField("Bez", FieldType::String, 30)
        .addField("ZielStr", FieldType::Smallint)
        .addField("ZielTyp", FieldType::Smallint)
        .addField("StartCodeNr", FieldType::Smallint)
        .addField("AnzTb", FieldType::Smallint)
        .addField("AnzVar", FieldType::Smallint)
        .addField("AnzKombi", FieldType::Smallint)
        .addField("StartNr1", FieldType::Integer)
        .addField("StartZ1", FieldType::Integer)
        .addField("NotStartZ1", FieldType::Integer)
        .addField("Vakant", FieldType::Smallint)
        .addField("RestartStr", FieldType::Smallint)
        .addField("RestartZ", FieldType::Integer)
        .addField("RestartL", FieldType::Integer)
        .addField("RestartZM", FieldType::Integer);
    t.setPrimaryKey("BahnNr");
    return t;
}

TableDef bahnTeil()
{
    TableDef t;
    t.name = QStringLiteral("BahnTeil");
    t.addField("IdNr", FieldType::Integer)
        .addField("BahnNr", FieldType::Smallint)
        .addField("TbNr", FieldType::Smallint)
        .addField("Var", FieldType::String, 1)
        .addField("BahnKm", FieldType::Float)
        .addField("BahnHm", FieldType::Smallint);
    addNumbered(t, "CodeNr", 64, FieldType::Smallint);
    t.setPrimaryKey("IdNr").addIndex("TbNrVar", "BahnNr;TbNr;Var");
    return t;
}

TableDef posBes()
{
    TableDef t;
    t.name = QStringLiteral("PosBes");
    t.addField("CodeNr", FieldType::Smallint)
        .addField("PBes", FieldType::String, 24)
        .addField("IOFSymWert", FieldType::String, 10);
    for (QChar c = u'C'; c <= u'H'; c = QChar(c.unicode() + 1))
        t.addField(QStringLiteral("IOFSym") + c, FieldType::String, 1);
    t.addField("PTyp", FieldType::Smallint);
    t.setPrimaryKey("CodeNr");
    return t;
}

TableDef posReserv()
{
    TableDef t;
    t.name = QStringLiteral("PosReserv");
    t.addField("CodeNr", FieldType::Smallint).addField("ReserveCodeNr", FieldType::Smallint);
    t.setPrimaryKey("CodeNr").addIndex("ReserveCodeNr", "ReserveCodeNr");
    return t;
}

TableDef club(const QString &name)
{
    TableDef t;
    t.name = name;
    t.addField("ClubNr", FieldType::Integer)
        .addField("Ort", FieldType::String, 30)
        .addField("Abk", FieldType::String, 10)
        .addField("Nat", FieldType::String, 3);
    addNumbered(t, "SGAnz", 5, FieldType::Smallint);
    addNumbered(t, "SG", 5, FieldType::Currency);
    t.addField("ArchivIdNr", FieldType::Integer).addField("AdressIdNr", FieldType::Integer);
    addNumbered(t, "StBlock", 6, FieldType::Smallint);
    t.addField("AdressIdNr2", FieldType::Integer)
        .addField("AdressIdNr3", FieldType::Integer)
        .addField("Num1", FieldType::Integer)
        .addField("Num2", FieldType::Integer)
        .addField("Text1", FieldType::String, 30)
        .addField("Text2", FieldType::String, 30);
    t.setPrimaryKey("ClubNr").addIndex("OrtAbk", "Ort;Abk");
    return t;
}

TableDef kat(const QString &name)
{
    TableDef t;
    t.name = name;
    t.addField("KatNr", FieldType::Integer)
        .addField("KatKurz", FieldType::String, 6)
        .addField("KatLang", FieldType::String, kTextSize)
        .addField("KatTx", FieldType::String, 80)
        .addField("Startgeld", FieldType::Currency)
        .addField("Startgeld2", FieldType::Currency);
    addNumbered(t, "BahnNr", 10, FieldType::Smallint);
    t.addField("StartNr1", FieldType::Integer)
        .addField("StartZ1", FieldType::Integer)
        .addField("NotStartZ1", FieldType::Integer)
        .addField("Vakant", FieldType::Smallint)
        .addField("AnzL", FieldType::Smallint)
        .addField("KatTyp1", FieldType::Smallint)
        .addField("KatTyp2", FieldType::Smallint);
    addNumbered(t, "ErgDr", 10, FieldType::Integer);
    addNumbered(t, "ErgDrOW", 10, FieldType::Integer);
    addNumbered(t, "Num", 3, FieldType::Integer);
    t.addField("RestartStr", FieldType::Smallint)
        .addField("RestartZ", FieldType::Integer)
        .addField("RestartL", FieldType::Integer)
        .addField("RestartZM", FieldType::Integer);
    t.setPrimaryKey("KatNr").addIndex("KatKurz", "KatKurz").addIndex("KatNr", "KatNr");
    return t;
}

TableDef arTeiln()
{
    TableDef t;
    t.name = QStringLiteral("ArTeiln");
    t.addField("IdNr", FieldType::Integer)
        .addField("DBIdNr", FieldType::String, 10)
        .addField("ClubNr", FieldType::Integer)
        .addField("KatNr", FieldType::Integer)
        .addField("SIKartenNr", FieldType::Integer)
        .addField("Name", FieldType::String, 24)
        .addField("Vorname", FieldType::String, 16)
        .addField("Jgg", FieldType::Smallint)
        .addField("Maennlich", FieldType::Boolean)
        .addField("AdressIdNr", FieldType::Integer);
    addNumbered(t, "Num", 3, FieldType::Integer);
    for (int i = 1; i <= 3; ++i)
        t.addField("Text" + QString::number(i), FieldType::String, kTextSize);
    t.addField("ClubIdNr", FieldType::Integer).addField("MietSIKarte", FieldType::Boolean);
    t.setPrimaryKey("IdNr")
        .addIndex("DBIdNr", "DBIdNr")
        .addIndex("Name", "Name;Vorname")
        .addIndex("ClubIdNr", "ClubNr;ClubIdNr")
        .addIndex("KatNr", "KatNr")
        .addIndex("SIKartenNr", "SIKartenNr")
        .addIndex("ClubNrName", "ClubNr;Name;Vorname");
    return t;
}

TableDef siLost()
{
    TableDef t;
    t.name = QStringLiteral("SILost");
    t.addField("SIKartenNr", FieldType::Integer)
        .addField("Datum", FieldType::Date)
        .addField("Text", FieldType::String, 60);
    t.setPrimaryKey("SIKartenNr").addIndex("Datum", "Datum");
    return t;
}

// Columns added to a table after its layout first shipped, as (table, field)
// of the definitions above. A table of the current data version made before
// lacks them; they are added empty (NULL: not known), so no row changes.
struct LaterColumn
{
    const char *table;
    const char *field;
    // Run once when the column is added, after every column is there (in
    // the same transaction); empty: the column stays empty.
    const char *fill = "";
};
const LaterColumn LaterColumns[] = {
    {"SITeiln", "ZielVomChip"},
    {"SITeiln", "SIKartenNrVorher"},
    // The registered number that a card moved to a runner kept for him on
    // its row (SITeiln.SIKartenNrVorher) goes to the runner row, while he
    // still holds that card and is found by its chip.
    {"TeilnSt", "SIKartenNrGemeldet",
     "UPDATE TeilnSt SET SIKartenNrGemeldet = (SELECT c.SIKartenNrVorher FROM SITeiln c WHERE c.IdNr = TeilnSt.IdNr) "
     "WHERE EXISTS (SELECT 1 FROM SITeiln c WHERE c.IdNr = TeilnSt.IdNr AND c.SICnt > 0 AND c.SIKartenNr > 0 "
     "AND c.SIKartenNr = TeilnSt.SIKartenNr AND c.SIKartenNrVorher > 0 AND c.SIKartenNrVorher <> c.SIKartenNr)"},
};

// Named indexes added to a table after its layout first shipped, as (table,
// index) of the definitions above. They are made from the rows a table holds;
// no row changes.
const std::pair<const char *, const char *> LaterIndexes[] = {
    {"SITeiln", "SIKartenNr"},
    {"TeilnSt", "SIKartenNrGemeldet"},
};

const TableDef *laterDef(TableSet set, const char *table)
{
    for (const TableDef &d : TableDefs(set)) {
        if (d.name == QLatin1String(table))
            return &d;
    }
    return nullptr;
}

} // namespace

const QList<TableDef> &EventTableDefs()
{
    static const QList<TableDef> defs = {
        teiln(),   teilnSt(), siTeiln(), siStation(),
        siPunch(), adress(QStringLiteral("Adress")), bahnen(), bahnTeil(), posBes(), posReserv(),
        club(QStringLiteral("Club")), kat(QStringLiteral("Kat")),
    };
    return defs;
}

const QList<TableDef> &ArchiveTableDefs()
{
    static const QList<TableDef> defs = {
        arTeiln(), adress(QStringLiteral("ArAdress")), club(QStringLiteral("ArClub")),
        kat(QStringLiteral("ArKat")), siLost(),
    };
    return defs;
}

const QList<TableDef> &TableDefs(TableSet set)
{
    return set == TableSet::Event ? EventTableDefs() : ArchiveTableDefs();
}

const TableDef *TableDefByName(const QString &name)
{
    for (const QList<TableDef> *list : {&EventTableDefs(), &ArchiveTableDefs()}) {
        for (const TableDef &def : *list) {
            if (def.name.compare(name, Qt::CaseInsensitive) == 0)
                return &def;
        }
    }
    return nullptr;
}

int CreateTemplateDatabase(const QString &folder, TableSet set)
{
    QDir().mkpath(folder);
    const std::shared_ptr<db::Database> database = db::Database::open(folder, true);
    // All missing tables in one transaction: a failure leaves none half made.
    db::Transaction tx(*database);
    int created = 0;
    for (const TableDef &def : TableDefs(set)) {
        if (database->tableExists(def.name))
            continue;
        database->createTable(def);
        ++created;
    }
    tx.commit();
    AddLaterColumns(*database, set);
    return created;
}

int AddLaterColumns(db::Database &database, TableSet set)
{
    QList<std::pair<QString, db::FieldDef>> missing;
    QStringList fills;
    for (const LaterColumn &column : LaterColumns) {
        const TableDef *def = laterDef(set, column.table);
        if (!def || !database.tableExists(def->name))
            continue;
        if (database.tableDef(def->name).field(QLatin1String(column.field)))
            continue;
        if (const db::FieldDef *f = def->field(QLatin1String(column.field))) {
            missing.append({database.tableDef(def->name).name, *f});
            if (*column.fill)
                fills.append(QLatin1String(column.fill));
        }
    }
    QList<std::pair<QString, db::IndexDef>> missingIndexes;
    for (const auto &[table, index] : LaterIndexes) {
        const TableDef *def = laterDef(set, table);
        if (!def || !database.tableExists(def->name))
            continue;
        const TableDef stored = database.tableDef(def->name);
        const db::IndexDef *ix = def->index(QLatin1String(index));
        // Only where the table holds the index's fields, or gets them now
        // (a table of an older structure waits for its conversion).
        const auto added = [&](const QString &f) {
            return std::any_of(missing.cbegin(), missing.cend(), [&](const std::pair<QString, db::FieldDef> &m) {
                return m.first == stored.name && m.second.name == f;
            });
        };
        if (!ix || stored.index(ix->name) || !std::all_of(ix->fields.cbegin(), ix->fields.cend(), [&](const QString &f) {
                return stored.field(f) != nullptr || added(f);
            }))
            continue;
        missingIndexes.append({stored.name, *ix});
    }
    if (missing.isEmpty() && missingIndexes.isEmpty())
        return 0;
    {
        db::Transaction tx(database);
        for (const auto &[table, f] : missing)
            database.run(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                             .arg(db::quoteIdent(table), db::quoteIdent(f.name), db::sqlTypeOf(f)),
                         {}, table);
        for (const QString &fill : std::as_const(fills))
            database.run(fill);
        for (const auto &[table, ix] : missingIndexes)
            database.createIndex(table, ix);
        tx.commit();
    }
    database.schemaChanged();
    return int(missing.size() + missingIndexes.size());
}

} // namespace rdesk
