// Event and archive table structures, template databases, new-record values
// and the station texts.

#include "data/AppCfgAllg.h"
#include "data/LongLivedObjects.h"
#include "data/RlyTables.h"
#include "data/RlyWKDaten.h"
#include "data/WKCfg.h"
#include "data/SIStationTexts.h"
#include "data/WKDefaults.h"
#include "data/WKZeit.h"
#include "platform/db/Db.h"

#include "support/QtTestHelpers.h"
#include "support/ScriptedMessageService.h"
#include "support/TestFolder.h"


#include <gtest/gtest.h>

using namespace rdesk;
using db::FieldType;

namespace {

// "Start#10" stands for Start1 .. Start10.
QStringList expand(const QString &pattern)
{
    // A name without '#' stands for itself and comes back as a list of one.
    const int hash = pattern.indexOf(QLatin1Char('#'));
    if (hash < 0)
        return {pattern};
    QStringList names;
    // Everything after '#' is read as the number, so the count has to end the pattern. Text that
    // is no number gives 0 and an empty list, and the caller would then check nothing.
    const int count = pattern.mid(hash + 1).toInt();
    for (int i = 1; i <= count; ++i)
        names << pattern.left(hash) + QString::number(i);
    return names;
}

// GoogleTest builds a new fixture object for each test, so no test works in the folder object of
// another.
class TablesTest : public ::testing::Test
{
protected:
    test::TestFolder folder;
    QString dbFolder() const { return folder.file(QStringLiteral("DB")); }
};

// ---- Structures ------------------------------------------------------------------

TEST_F(TablesTest, ListsHoldTheTablesInListOrder)
{
    // The names are compared as whole lists, so a table that is added, dropped or moved fails
    // here. The lengths, 12 and 5, return as the creation counts in the template test.
    QStringList event, archive;
    for (const db::TableDef &d : EventTableDefs())
        event << d.name;
    for (const db::TableDef &d : ArchiveTableDefs())
        archive << d.name;
    EXPECT_EQ(event, QStringList({"Teiln", "TeilnSt", "SITeiln", "SIStation", "SIPunch", "Adress", "Bahnen",
                                  "BahnTeil", "PosBes", "PosReserv", "Club", "Kat"}));
    EXPECT_EQ(archive, QStringList({"ArTeiln", "ArAdress", "ArClub", "ArKat", "SILost"}));
    // The lookup ignores case but hands back the definition with its own spelling. The assertion
    // has to come first because the next line dereferences the pointer, which is null for an
    // unknown name.
    ASSERT_NE(TableDefByName(QStringLiteral("teilnst")), nullptr);
    EXPECT_EQ(TableDefByName(QStringLiteral("teilnst"))->name, QStringLiteral("TeilnSt"));
    EXPECT_EQ(TableDefByName(QStringLiteral("silost"))->name, QStringLiteral("SILost"));
    EXPECT_EQ(TableDefByName(QStringLiteral("Unknown")), nullptr);
}

TEST_F(TablesTest, TemplateDatabaseHoldsEveryTableOnceAsDefined)
{
    // The result is the number of tables created by this call. Both sets go into the same
    // database, so the archive call adds its 5 to the 12 already there, and repeating the event
    // call finds nothing left to do.
    EXPECT_EQ(CreateTemplateDatabase(dbFolder(), TableSet::Event), 12);
    EXPECT_EQ(CreateTemplateDatabase(dbFolder(), TableSet::Archive), 5);
    EXPECT_EQ(CreateTemplateDatabase(dbFolder(), TableSet::Event), 0); // only what is missing
    const auto database = db::Database::open(dbFolder());
    for (const auto *list : {&EventTableDefs(), &ArchiveTableDefs()}) {
        for (const db::TableDef &def : *list) {
            SCOPED_TRACE(def.name.toStdString());
            ASSERT_TRUE(database->tableExists(def.name));
            // Compares the structure read back from the database with the definition it was
            // created from, so a type, size or index changed on the way would show.
            EXPECT_TRUE(db::sameStructure(database->tableDef(def.name), def));
            EXPECT_TRUE(def.check().isEmpty()) << def.check().toStdString();
        }
    }
}

// One row covers several fields of a table that share type and size. The same table may have many
// rows.
struct FieldExpectation
{
    const char *table;
    const char *fields; // "A;B#3"
    FieldType type;
    // Above 0 the size must match exactly, 0 leaves it unchecked, and below 0 the field just needs
    // some size greater than 0.
    int size;
};

// The fields and types the program relies on, table by table.
const FieldExpectation kFields[] = {
    {"Teiln", "IdNr;StartNr;ClubNr;KatNr;Start#10;Ziel#10;Num#3", FieldType::Integer, 0},
    {"Teiln", "StBlock;NcKen#10;Pl", FieldType::Smallint, 0},
    {"Teiln", "StBez", FieldType::String, 10},
    {"Teiln", "AKKen;Bezahlt", FieldType::Boolean, 0},
    {"Teiln", "IstStartgeld", FieldType::Currency, 0},
    {"Teiln", "Text#3", FieldType::String, -1},
    {"TeilnSt", "IdNr;StIdNr;ArchivIdNr;AdressIdNr;SIKartenNr;Num#2", FieldType::Integer, 0},
    {"TeilnSt", "LNr;Jgg", FieldType::Smallint, 0},
    {"TeilnSt", "Name", FieldType::String, 24},
    {"TeilnSt", "Vorname", FieldType::String, 16},
    {"TeilnSt", "DBIdNr;Var", FieldType::String, 10},
    {"TeilnSt", "Maennlich;MietSIKarte", FieldType::Boolean, 0},
    {"TeilnSt", "Text#2", FieldType::String, -1},
    {"SITeiln", "IdNr;SICnt;SIKartenNr;SIStart;SIZiel;SILastPosten;SIClear;SICheck;SIZeit#64", FieldType::Integer, 0},
    {"SITeiln", "SCVersion;SIP#64;SITag#64;SIStartP;SIStartTag;SIZielP;SIZielTag;SILastPostenP;SILastPostenTag",
     FieldType::Smallint, 0},
    {"SITeiln", "SIClearP;SIClearTag;SICheckP;SICheckTag", FieldType::Smallint, 0},
    {"SITeiln", "ProdDatum;SILesezeit;SIManzeit", FieldType::DateTime, 0},
    {"SIStation", "BoardNumber;MCNumber;BattKap;BattVerbrauch", FieldType::Integer, 0},
    {"SIStation", "BoardVersion;HWFunction;StationStatus;SCA;BMS;Cfg0;Cfg1;SC;SCTraining;ModeId;CodeNr",
     FieldType::Smallint, 0},
    {"SIStation", "SILesezeit;ProdDate;BattDatum;WeckZeit;EndeZeit", FieldType::DateTime, 0},
    {"SIStation", "CfgValid;ActiveOn;RSPower;ExtTimer;RFModule;RTClock;CPCAutosend", FieldType::Boolean, 0},
    {"SIStation", "SoftVersion", FieldType::String, 10},
    {"SIPunch", "IdNr;BoardNumber;SIZeit;WKZeit;SIKartenNr", FieldType::Integer, 0},
    {"SIPunch", "SIP;SITag;ModeId", FieldType::Smallint, 0},
    {"Adress", "IdNr", FieldType::AutoInc, 0},
    {"Adress", "Name;Strasse;Zus", FieldType::String, 24},
    {"Adress", "PLZ", FieldType::String, 10},
    {"Adress", "Ort", FieldType::String, 30},
    {"Adress", "EMail", FieldType::String, 40},
    {"Adress", "Tel;Fax", FieldType::String, -1},
    {"Bahnen", "BahnNr;ZielStr;ZielTyp;StartCodeNr;AnzTb;AnzVar;AnzKombi;Vakant;RestartStr", FieldType::Smallint, 0},
    {"Bahnen", "StartNr1;StartZ1;NotStartZ1;RestartZ;RestartL;RestartZM", FieldType::Integer, 0},
    {"Bahnen", "Bez", FieldType::String, 30},
    {"BahnTeil", "IdNr", FieldType::Integer, 0},
    {"BahnTeil", "BahnNr;TbNr;BahnHm;CodeNr#64", FieldType::Smallint, 0},
    {"BahnTeil", "Var", FieldType::String, 1},
    {"BahnTeil", "BahnKm", FieldType::Float, 0},
    {"PosBes", "CodeNr;PTyp", FieldType::Smallint, 0},
    {"PosBes", "PBes", FieldType::String, 24},
    {"PosBes", "IOFSymWert", FieldType::String, 10},
    {"PosBes", "IOFSymC;IOFSymD;IOFSymE;IOFSymF;IOFSymG;IOFSymH", FieldType::String, 1},
    {"PosReserv", "CodeNr;ReserveCodeNr", FieldType::Smallint, 0},
    {"Club", "ClubNr;ArchivIdNr;AdressIdNr;AdressIdNr2;AdressIdNr3;Num#2", FieldType::Integer, 0},
    {"Club", "SGAnz#5;StBlock#6", FieldType::Smallint, 0},
    {"Club", "SG#5", FieldType::Currency, 0},
    {"Club", "Ort;Text#2", FieldType::String, 30},
    {"Club", "Abk", FieldType::String, 10},
    {"Club", "Nat", FieldType::String, 3},
    {"Kat", "KatNr;StartNr1;StartZ1;NotStartZ1;ErgDr#10;ErgDrOW#10;Num#3;RestartZ;RestartL;RestartZM",
     FieldType::Integer, 0},
    {"Kat", "BahnNr#10;Vakant;AnzL;KatTyp1;KatTyp2;RestartStr", FieldType::Smallint, 0},
    {"Kat", "Startgeld;Startgeld2", FieldType::Currency, 0},
    {"Kat", "KatKurz", FieldType::String, 6},
    {"Kat", "KatTx", FieldType::String, 80},
    {"Kat", "KatLang", FieldType::String, -1},
    {"ArTeiln", "IdNr;ClubNr;KatNr;SIKartenNr;AdressIdNr;Num#3;ClubIdNr", FieldType::Integer, 0},
    {"ArTeiln", "DBIdNr", FieldType::String, 10},
    {"ArTeiln", "Name", FieldType::String, 24},
    {"ArTeiln", "Vorname", FieldType::String, 16},
    {"ArTeiln", "Jgg", FieldType::Smallint, 0},
    {"ArTeiln", "Maennlich;MietSIKarte", FieldType::Boolean, 0},
    {"ArAdress", "Name;Strasse;Zus", FieldType::String, 24},
    {"ArClub", "ClubNr;ArchivIdNr;AdressIdNr;AdressIdNr2;AdressIdNr3", FieldType::Integer, 0},
    {"ArClub", "Ort", FieldType::String, 30},
    {"ArKat", "KatNr;RestartZM", FieldType::Integer, 0},
    {"ArKat", "KatKurz", FieldType::String, 6},
    {"SILost", "SIKartenNr", FieldType::Integer, 0},
    {"SILost", "Datum", FieldType::Date, 0},
    {"SILost", "Text", FieldType::String, 60},
};

TEST_F(TablesTest, TemplateTablesCarryTheFieldsWithTheirTypes)
{
    // kFields mixes event and archive tables, so both sets must exist before the loop looks up the
    // definitions.
    CreateTemplateDatabase(dbFolder(), TableSet::Event);
    CreateTemplateDatabase(dbFolder(), TableSet::Archive);
    const auto database = db::Database::open(dbFolder());
    for (const FieldExpectation &e : kFields) {
        const db::TableDef def = database->tableDef(QLatin1String(e.table));
        // A row is taken apart in two steps: first at the semicolons, then by expand().
        // "IdNr;Num#3" thus checks IdNr, Num1, Num2 and Num3.
        for (const QString &part : QString::fromLatin1(e.fields).split(QLatin1Char(';'))) {
            for (const QString &name : expand(part)) {
                SCOPED_TRACE((QLatin1String(e.table) + QLatin1Char('.') + name).toStdString());
                const db::FieldDef *f = def.field(name);
                // f is dereferenced right below, so a missing field ends the whole test here; the
                // trace names the table and field.
                ASSERT_NE(f, nullptr);
                EXPECT_EQ(f->name, name); // spelled as the program spells it
                EXPECT_EQ(f->type, e.type);
                if (e.size > 0) {
                    EXPECT_EQ(f->size, e.size);
                } else if (e.size < 0) {
                    EXPECT_GT(f->size, 0);
                }
            }
        }
    }
}

// One index of one table, with its fields in key order.
struct IndexExpectation
{
    const char *table;
    const char *index; // "" = primary
    const char *fields;
};

// An index name need not match its fields: in SIPunch, "CodeNr" covers SIP and WKZeit, and "Zeit"
// covers WKZeit. The names must be the ones the tables are created with, as the test opens each
// table by them.
const IndexExpectation kIndexes[] = {
    {"Teiln", "", "IdNr"},
    {"Teiln", "StartNr", "StartNr"},
    {"Teiln", "ClubNrKat", "ClubNr;KatNr"},
    {"Teiln", "KatNr", "KatNr"},
    {"Teiln", "ClubNr", "ClubNr"},
    {"TeilnSt", "", "IdNr"},
    {"TeilnSt", "StLNr", "StIdNr;LNr"},
    {"TeilnSt", "SIKartenNr", "SIKartenNr"},
    {"TeilnSt", "SIKartenNrGemeldet", "SIKartenNrGemeldet"},
    {"SITeiln", "", "IdNr"},
    {"SIStation", "", "BoardNumber"},
    {"SIStation", "BoardVersion", "BoardVersion"},
    {"SIStation", "ProdDate", "ProdDate"},
    {"SIStation", "ModeId", "ModeId"},
    {"SIStation", "CodeNr", "CodeNr"},
    {"SIStation", "SILesezeit", "SILesezeit"},
    {"SIPunch", "", "IdNr"},
    {"SIPunch", "CodeNr", "SIP;WKZeit"},
    {"SIPunch", "Boardnumber", "BoardNumber;WKZeit"},
    {"SIPunch", "ModeId", "ModeId;WKZeit"},
    {"SIPunch", "SIKartenNr", "SIKartenNr;WKZeit"},
    {"SIPunch", "Zeit", "WKZeit"},
    {"Adress", "", "IdNr"},
    {"Adress", "Name", "Name"},
    {"Adress", "PLZOrt", "PLZ;Ort"},
    {"Bahnen", "", "BahnNr"},
    {"BahnTeil", "", "IdNr"},
    {"BahnTeil", "TbNrVar", "BahnNr;TbNr;Var"},
    {"PosBes", "", "CodeNr"},
    {"PosReserv", "", "CodeNr"},
    {"PosReserv", "ReserveCodeNr", "ReserveCodeNr"},
    {"Club", "", "ClubNr"},
    {"Club", "OrtAbk", "Ort;Abk"},
    {"Kat", "", "KatNr"},
    {"Kat", "KatKurz", "KatKurz"},
    {"Kat", "KatNr", "KatNr"},
    {"ArTeiln", "", "IdNr"},
    {"ArTeiln", "DBIdNr", "DBIdNr"},
    {"ArTeiln", "Name", "Name;Vorname"},
    {"ArTeiln", "ClubIdNr", "ClubNr;ClubIdNr"},
    {"ArTeiln", "KatNr", "KatNr"},
    {"ArTeiln", "SIKartenNr", "SIKartenNr"},
    {"ArTeiln", "ClubNrName", "ClubNr;Name;Vorname"},
    {"ArAdress", "", "IdNr"},
    {"ArAdress", "Name", "Name"},
    {"ArAdress", "PLZOrt", "PLZ;Ort"},
    {"ArClub", "", "ClubNr"},
    {"ArClub", "OrtAbk", "Ort;Abk"},
    {"ArKat", "", "KatNr"},
    {"ArKat", "KatKurz", "KatKurz"},
    {"ArKat", "KatNr", "KatNr"},
    {"SILost", "", "SIKartenNr"},
    {"SILost", "Datum", "Datum"},
};

TEST_F(TablesTest, TemplateTablesCarryTheIndexesTheProgramSelects)
{
    CreateTemplateDatabase(dbFolder(), TableSet::Event);
    CreateTemplateDatabase(dbFolder(), TableSet::Archive);
    for (const IndexExpectation &e : kIndexes) {
        SCOPED_TRACE((QLatin1String(e.table) + QLatin1Char('/') + QLatin1String(e.index)).toStdString());
        db::Table table;
        table.SetDatabaseName(dbFolder());
        table.SetTableName(QLatin1String(e.table));
        // The index is chosen before the table is opened. An empty name stands for the primary
        // index.
        table.SetIndexName(QLatin1String(e.index));
        // Opening fails the test if it throws, and the assertion stops before the index of an
        // unopened table is asked for.
        ASSERT_NO_THROW(table.Open());
        // The lists are compared in order, so "StIdNr;LNr" would not match an index on LNr and
        // StIdNr.
        EXPECT_EQ(table.IndexFields(), QString::fromLatin1(e.fields).split(QLatin1Char(';')));
    }
}

TEST_F(TablesTest, CreatingTemplatesMakesTheMissingFolder)
{
    // Two folder levels are missing here, "data" and the "DB" inside it, so creating just the last
    // one would not be enough.
    const QString nested = folder.file(QStringLiteral("data/DB"));
    EXPECT_EQ(CreateTemplateDatabase(nested, TableSet::Archive), 5);
    EXPECT_TRUE(QFileInfo::exists(db::Database::filePathFor(nested)));
}

// ---- New-record values ------------------------------------------------------------

struct DefaultExpectation
{
    // Field names in the notation of kFields: separated by semicolons, with '#' for numbered
    // fields.
    const char *fields;
    // The type held here decides how the field is compared: 0.0 is checked as a floating-point
    // number, 0 as an integer and false as a boolean.
    QVariant value;
};

using Routine = void (TRlyWKDaten::*)(db::DataSet &);

// Ties a new-record routine to the table it fills and to the values expected after the record is
// stored.
struct KindExpectation
{
    // Serves both as the name of the kind and as the name of the table that is opened.
    const char *kind;
    Routine routine;
    const char *key;    // field the caller numbers (set before the post); "" none
    QList<DefaultExpectation> values;
    const char *unset;  // fields the routine leaves alone
};

const QVariant kEmpty = QVariant(QStringLiteral(""));
// Written out as a number, so the test pins the value that is stored in the time fields of a new
// record.
constexpr int kNoTime = 36000001;

// Together, `values`, `key` and `unset` must name every field of the table apart from an AutoInc
// one, otherwise the coverage check at the end of the test fails. A field added to a table
// therefore needs an entry here. Equal names may differ by table: StartNr1 is -1 in Kat but stays
// NULL in Bahnen.
QList<KindExpectation> kindExpectations()
{
    return {
        {"Teiln", &TRlyWKDaten::SetTeilnDefaults, "IdNr",
         {{"StartNr;ClubNr;KatNr;StBlock;Pl;Num#3", -1}, {"StBez;Text#3", kEmpty}, {"AKKen;Bezahlt", false},
          {"NcKen#10", 0}, {"Start#10;Ziel#10", kNoTime}, {"IstStartgeld", 0.0}},
         ""},
        {"TeilnSt", &TRlyWKDaten::SetTeilnStDefaults, "IdNr",
         {{"StIdNr;LNr;Jgg;ArchivIdNr;AdressIdNr;SIKartenNr;Num#2", -1},
          {"Name", QStringLiteral("N.N.")},
          {"Vorname;DBIdNr;Var;Text#2", kEmpty},
          {"Maennlich", true},
          {"MietSIKarte", false}},
         "SIKartenNrGemeldet"},
        {"Kat", &TRlyWKDaten::SetKatDefaults, "KatNr",
         {{"KatKurz;KatLang;KatTx", kEmpty}, {"Startgeld;Startgeld2", 0.0},
          {"BahnNr#10;StartNr1;Vakant;AnzL;ErgDr#10;ErgDrOW#10;Num#3;RestartStr", -1},
          {"KatTyp1;KatTyp2", 0}, {"StartZ1;NotStartZ1;RestartZ;RestartL;RestartZM", kNoTime}},
         ""},
        {"Bahnen", &TRlyWKDaten::SetBahnenDefaults, "BahnNr",
         {{"ZielStr;StartCodeNr;AnzTb;AnzVar;AnzKombi;Vakant;RestartStr", -1}, {"ZielTyp", 0},
          {"Bez", kEmpty}, {"StartZ1;NotStartZ1;RestartZ;RestartL;RestartZM", kNoTime}},
         "StartNr1"},
        {"BahnTeil", &TRlyWKDaten::SetBahnTeilDefaults, "IdNr",
         {{"BahnNr;TbNr;BahnHm;CodeNr#64", -1}, {"Var", QStringLiteral("A")}, {"BahnKm", 0.0}}, ""},
        {"Club", &TRlyWKDaten::SetClubDefaults, "ClubNr",
         {{"Ort;Abk;Nat;Text#2", kEmpty}, {"SGAnz#5", 0}, {"SG#5", 0.0},
          {"ArchivIdNr;AdressIdNr;AdressIdNr2;AdressIdNr3;StBlock#6;Num#2", -1}},
         ""},
        {"Adress", &TRlyWKDaten::SetAdressDefaults, "", {{"Name;Strasse;Zus;PLZ;Ort;Tel;Fax;EMail", kEmpty}}, ""},
        {"PosBes", &TRlyWKDaten::SetPosBesDefaults, "CodeNr",
         {{"PBes;IOFSymWert;IOFSymC;IOFSymD;IOFSymE;IOFSymF;IOFSymG;IOFSymH", kEmpty}, {"PTyp", 0}}, ""},
        {"PosReserv", &TRlyWKDaten::SetPosReservDefaults, "", {{"CodeNr;ReserveCodeNr", -1}}, ""},
        {"SIStation", &TRlyWKDaten::SetSIStationDefaults, "",
         {{"BoardNumber;MCNumber;BoardVersion;HWFunction;StationStatus;SCA;BattKap;BattVerbrauch;BMS;Cfg0;Cfg1;SC;"
           "SCTraining;ModeId;CodeNr",
           -1},
          {"SILesezeit;ProdDate;BattDatum;WeckZeit;EndeZeit", 0.0},
          {"SoftVersion", kEmpty},
          {"CfgValid;ActiveOn;RSPower;ExtTimer;RFModule;RTClock;CPCAutosend", false}},
         ""},
        {"SIPunch", &TRlyWKDaten::SetSIPunchDefaults, "", {{"IdNr;BoardNumber;SIP;SITag;ModeId;SIKartenNr", -1}, {"SIZeit;WKZeit", kNoTime}}, ""},
        {"SILost", &TRlyWKDaten::SetSILostDefaults, "", {{"SIKartenNr", -1}, {"Datum", 0.0}, {"Text", kEmpty}}, ""},
    };
}

void expectValue(const db::Field &f, const QVariant &expected)
{
    SCOPED_TRACE(f.FieldName().toStdString());
    // The assertion leaves just this helper, so the calling test goes on with the next field and
    // reports all wrong fields in one run.
    ASSERT_FALSE(f.IsNull());
    // Integers have no case of their own and end in the default branch, among them -1 and kNoTime.
    switch (expected.typeId()) {
    case QMetaType::Bool: EXPECT_EQ(f.AsBoolean(), expected.toBool()); break;
    case QMetaType::Double: EXPECT_DOUBLE_EQ(f.AsFloat(), expected.toDouble()); break;
    case QMetaType::QString: EXPECT_EQ(f.AsString(), expected.toString()); break;
    default: EXPECT_EQ(f.AsInteger(), expected.toInt()); break;
    }
}

// Through the event database object's operations, as the windows call them.
TEST_F(TablesTest, EveryNewRecordRoutineGivesItsValuesAsStored)
{
    TLongLivedObjects objects;
    objects.CreateAppCfg();
    objects.CreateWKCfg();
    // Just a pointer to an object obtained from `objects`, which has to stay alive as long as the
    // routines are called through it.
    TRlyWKDaten *daten = &objects.CreateWKDaten();
    CreateTemplateDatabase(dbFolder(), TableSet::Event);
    CreateTemplateDatabase(dbFolder(), TableSet::Archive);
    const QList<KindExpectation> kinds = kindExpectations();
    // A kind added to the program without a row here stops the test at this point instead of going
    // unchecked.
    ASSERT_EQ(kinds.size(), NewRecordDefaultKinds().size());
    for (const KindExpectation &k : kinds) {
        SCOPED_TRACE(k.kind);
        db::Table table;
        table.SetDatabaseName(dbFolder());
        table.SetTableName(QLatin1String(k.kind));
        table.Open();
        // The routines fill a record that is already being inserted. They neither begin nor post
        // it, which the state check after the call confirms.
        table.Insert();
        ((*daten).*(k.routine))(table);
        EXPECT_EQ(table.State(), db::dsInsert);
        // An empty key string skips the step. That applies to Adress, whose IdNr is numbered by
        // the database, and to tables such as SIStation, where the routine itself sets the key
        // field to -1.
        if (*k.key)
            table.FieldByName(QLatin1String(k.key)).SetAsInteger(7);
        table.Post();

        // Read back through a fresh cursor: texts are stored empty, not NULL.
        db::Table fresh;
        fresh.SetDatabaseName(dbFolder());
        fresh.SetTableName(QLatin1String(k.kind));
        fresh.Open();
        // The template table was empty, so the posted record is the only one, and the values read
        // below come from it.
        ASSERT_EQ(fresh.RecordCount(), 1);
        QStringList checked;
        for (const DefaultExpectation &d : k.values) {
            for (const QString &part : QString::fromLatin1(d.fields).split(QLatin1Char(';'))) {
                for (const QString &name : expand(part)) {
                    expectValue(fresh.FieldByName(name), d.value);
                    // Names are collected in lower case, so the coverage check below does not
                    // depend on how a table spells them.
                    checked << name.toLower();
                }
            }
        }
        if (*k.unset) {
            // Proves that the field was really left alone and not given a default such as -1.
            EXPECT_TRUE(fresh.FieldByName(QLatin1String(k.unset)).IsNull());
        }
        // Every field but the caller's key (and the one left alone) is covered.
        for (int i = 0; i < fresh.FieldCount(); ++i) {
            const QString name = fresh.Fields(i).FieldName();
            if (name.compare(QLatin1String(k.key), Qt::CaseInsensitive) == 0
                || name.compare(QLatin1String(k.unset), Qt::CaseInsensitive) == 0
                || fresh.Fields(i).DataType() == FieldType::AutoInc)
                continue;
            // Finds fields that exist in the table but in no list above, and prints the name of
            // each one.
            EXPECT_TRUE(checked.contains(name.toLower())) << "not expected: " << name.toStdString();
        }
    }
}

TEST_F(TablesTest, UnknownKindAssignsNothing)
{
    // A table in memory is enough here, because the kind is passed by name and does not come from
    // the table.
    db::MemTable mem;
    mem.AddField(QStringLiteral("A"), FieldType::Integer);
    mem.Open();
    mem.Insert();
    // False means that no routine belongs to the name. The field must still be NULL afterwards.
    EXPECT_FALSE(ApplyNewRecordDefaults(QStringLiteral("Nothing"), mem));
    EXPECT_TRUE(mem.FieldByName(QStringLiteral("A")).IsNull());
}

// Tables of one kind with their fields in another order (an older and a
// newer structure) each get the values of their own fields, whichever came
// first.
TEST_F(TablesTest, NewRecordValuesFollowEachTablesFieldOrder)
{
    // These are the fields the TeilnSt row above lists with a value. Leaving one out would bring
    // up the message box that the missing-field test describes. IdNr and SIKartenNrGemeldet are
    // absent because the routine does not set them.
    const QList<QPair<QString, FieldType>> fields = {
        {"StIdNr", FieldType::Integer},  {"LNr", FieldType::Smallint},     {"Name", FieldType::String},
        {"Vorname", FieldType::String},  {"Jgg", FieldType::Smallint},     {"Maennlich", FieldType::Boolean},
        {"DBIdNr", FieldType::String},   {"Var", FieldType::String},       {"ArchivIdNr", FieldType::Integer},
        {"AdressIdNr", FieldType::Integer}, {"SIKartenNr", FieldType::Integer}, {"MietSIKarte", FieldType::Boolean},
        {"Num1", FieldType::Integer},    {"Num2", FieldType::Integer},     {"Text1", FieldType::String},
        {"Text2", FieldType::String}};
    db::MemTable forward, backward;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        forward.AddField(fields.at(i).first, fields.at(i).second, 20);
        // Mirrors the index: with 16 fields, i = 0 adds Text2 and i = 15 adds StIdNr.
        backward.AddField(fields.at(fields.size() - 1 - i).first, fields.at(fields.size() - 1 - i).second, 20);
    }
    forward.Open();
    backward.Open();
    // The first table comes round again after the second. If field positions were remembered per
    // kind, values would land in the wrong fields in the second or third pass.
    for (db::MemTable *table : {&forward, &backward, &forward}) {
        table->Insert();
        test::ScriptedMessageService messages; // none expected
        EXPECT_TRUE(ApplyNewRecordDefaults(QStringLiteral("TeilnSt"), *table));
        EXPECT_EQ(table->FieldByName("Name").AsString(), "N.N.");
        EXPECT_TRUE(table->FieldByName("Maennlich").AsBoolean());
        EXPECT_FALSE(table->FieldByName("MietSIKarte").AsBoolean());
        // Tells a stored false from a field that was never assigned.
        EXPECT_FALSE(table->FieldByName("MietSIKarte").IsNull());
        EXPECT_EQ(table->FieldByName("Jgg").AsInteger(), -1);
        EXPECT_EQ(table->FieldByName("Text2").Value(), QVariant(QStringLiteral("")));
        // Ends the insert without storing anything, so the next pass over the same table can begin
        // a new one.
        table->Cancel();
    }
}

// A table of an older structure lacks a field: the box names the table, the
// record stays in insert state with the fields before the missing one set.
struct MissingFieldCase
{
    const char *table;
    const char *missing;
    // Has to be a time field, since the test compares it with kNoTime.
    const char *setBefore;   // last field assigned before the missing one
    // With nullptr this check is skipped.
    const char *leftAfter;   // a field after the missing one: still NULL
};

TEST_F(TablesTest, MissingFieldShowsDatenbankInkonsistentAndKeepsEarlierValues)
{
    // The rows depend on the order in which the routines assign: for Teiln, Ziel10 comes before Pl
    // and Num1 after it. Reordering the assignments means adjusting the rows.
    const MissingFieldCase cases[] = {
        {"Kat", "RestartZM", "RestartL", nullptr},
        {"Teiln", "Pl", "Ziel10", "Num1"},
    };
    for (const MissingFieldCase &c : cases) {
        SCOPED_TRACE(c.table);
        // Each case gets a folder of its own, so its database holds just the one reduced table.
        test::TestFolder own;
        // Takes a copy, so removing the field does not touch the shared definition that other
        // tests use.
        db::TableDef def = *TableDefByName(QLatin1String(c.table));
        def.fields.removeAt(def.fieldIndex(QLatin1String(c.missing)));
        db::Database::open(own.path(), true)->createTable(def);

        db::Table table;
        table.SetDatabaseName(own.path());
        table.SetTableName(QLatin1String(c.table));
        table.Open();
        table.Insert();
        test::ScriptedMessageService messages;
        // The answer must be in place before the call, because the box appears while the defaults
        // are being assigned.
        messages.answer(mrOk, QStringLiteral("Datenbank inkonsistent"));
        // True although a field is missing: the result tells that the kind is known, not that
        // every value was set.
        EXPECT_TRUE(ApplyNewRecordDefaults(QLatin1String(c.table), table));
        ASSERT_EQ(messages.shown().size(), 1);
        EXPECT_EQ(messages.last().caption, QStringLiteral("Datenbank-Fehler"));
        // The text closes with the table name, for example ": Kat".
        EXPECT_TRUE(messages.last().text.endsWith(QStringLiteral(": ") + QLatin1String(c.table)));
        EXPECT_EQ(table.State(), db::dsInsert);
        // The values assigned before the missing field are kept and not rolled back.
        EXPECT_EQ(table.FieldByName(QLatin1String(c.setBefore)).AsInteger(), kNoTime);
        if (c.leftAfter) {
            EXPECT_TRUE(table.FieldByName(QLatin1String(c.leftAfter)).IsNull());
        }
        table.Cancel();
    }
}

// ---- Station texts ----------------------------------------------------------------

TEST(StationTexts, ModeTexts)
{
    // The last three numbers, 1, 8 and 200, have no text of their own and fall back to "Posten",
    // the text of mode 2.
    const QPair<int, const char *> modes[] = {
        {2, "Posten"}, {3, "Start"}, {4, "Ziel"}, {5, "SI-Karten lesen"}, {6, "Loeschen (ohne Startnr.)"},
        {7, "Loeschen (vollstaendig)"}, {10, "Pruefen"}, {11, "Thermo-Drucker"}, {12, "Start mit Zeitgeber"},
        {13, "Ziel mit Zeitgeber"}, {14, "Time Master"}, {15, "SPORTident Netzwerk"},
        {1, "Posten"}, {8, "Posten"}, {200, "Posten"},
    };
    // The failure message prints the int, since a std::uint8_t would be written to the stream as a
    // character.
    for (const auto &m : modes)
        EXPECT_EQ(SIModeText(std::uint8_t(m.first)), QLatin1String(m.second)) << m.first;
    // Both texts are compared exactly, including the underscore in the one for false.
    EXPECT_EQ(StationOpModeText(true), QStringLiteral("Training"));
    EXPECT_EQ(StationOpModeText(false), QStringLiteral("Wettkampf_SIMode"));
}

} // namespace
