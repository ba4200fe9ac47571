// Person names, the checks before a post or delete, and the copy, check and
// restructure of tables against their templates.

#include "WKDatenFixture.h"

#include "data/TableChecks.h"
#include "platform/Errors.h"
#include "platform/db/Collation.h"
#include "platform/db/MemTable.h"
#include "support/QtTestHelpers.h"

#include <sqlite3.h>

#include <stdexcept>

using namespace rdesk;
using test::WKDatenFixture;

class TableChecks : public WKDatenFixture
{
protected:
    TableChecks()
    {
        makeDaten();
        EXPECT_EQ(createEvent(1), 0);
        ev = eventFolder(1);
    }
    ~TableChecks() override { SetRestructureHook({}); }

    std::unique_ptr<db::Table> openTable(const QString &name)
    {
        auto t = std::make_unique<db::Table>();
        t->SetDatabaseName(ev);
        t->SetTableName(name);
        t->Open();
        return t;
    }

    QString ev;
};

TEST(PersonName, Layouts)
{
    db::MemTable t;
    t.AddField("Name", db::FieldType::String, 24);
    t.AddField("Vorname", db::FieldType::String, 16);
    t.AddField("Name2", db::FieldType::String, 24);
    t.AddField("Vorname2", db::FieldType::String, 16);
    t.Open();
    struct Case
    {
        const char *family, *given;
        int layout;
        const char *result;
    };
    const Case cases[] = {
        {" Muster ", " Anna", 0, "Anna Muster"}, {"Muster", "", 0, "Muster"},    {"", "Anna", 0, "Anna "},
        {"Muster", "Anna", 1, "Muster Anna"},    {"", "Anna", 1, "Anna"},        {"Muster", "", 1, "Muster "},
        {"Muster", "Anna", 2, "Muster, Anna"},   {"Muster", "", 2, "Muster"},    {"", "Anna", 2, "Anna"},
        {"Muster", "Anna", 7, "Anna Muster"},
    };
    for (const Case &c : cases) {
        t.Append();
        t.FieldByName("Name").SetAsString(c.family);
        t.FieldByName("Vorname").SetAsString(c.given);
        t.FieldByName("Name2").SetAsString(c.given);
        t.FieldByName("Vorname2").SetAsString(c.family);
        t.Post();
        EXPECT_EQ(PersonName(t, c.layout), c.result) << c.family << "/" << c.given << "/" << c.layout;
    }
    EXPECT_EQ(PersonName(t, 0, "2"), "Muster Anna");
}

TEST_F(TableChecks, RequiredFieldAndRange)
{
    auto kat = openTable("Kat");
    kat->Append();
    db::Field &nr = kat->FieldByName("KatNr");
    messages.answer(mrOk, "unvollstaendige Eingabe");
    EXPECT_THROW(CheckRequiredField(nr), ESilentAbort);
    nr.SetAsInteger(-1);
    messages.answer(mrOk, "unvollstaendige Eingabe");
    EXPECT_THROW(CheckRequiredField(nr), ESilentAbort);
    nr.SetAsInteger(0);
    EXPECT_NO_THROW(CheckRequiredField(nr));
    db::Field &name = kat->FieldByName("KatLang");
    name.SetAsString(QString());
    messages.answer(mrOk, "unvollstaendige Eingabe");
    EXPECT_THROW(CheckRequiredField(name), ESilentAbort);
    name.SetAsString("Herren");
    EXPECT_NO_THROW(CheckRequiredField(name));

    db::Field *focused = nullptr;
    SetFieldFocusHandler([&](db::Field &f) { focused = &f; });
    db::Field &legs = kat->FieldByName("AnzL");
    legs.SetAsInteger(11);
    messages.answer(mrOk, "Erlaubte Werte: 1 - 10");
    EXPECT_THROW(CheckFieldRange(legs, 1, 10), ESilentAbort);
    EXPECT_EQ(focused, &legs);
    legs.SetAsInteger(10);
    EXPECT_NO_THROW(CheckFieldRange(legs, 1, 10));
    SetFieldFocusHandler({});
    kat->Cancel();
}

TEST_F(TableChecks, UniqueFieldIgnoresTheRecordBeingEdited)
{
    addRow(ev, "Club", {{"ClubNr", 1}, {"Abk", "OLV"}, {"Ort", "Bern"}});
    addRow(ev, "Club", {{"ClubNr", 2}, {"Abk", "KTV"}, {"Ort", "Thun"}});
    auto club = openTable("Club");
    ASSERT_TRUE(club->Locate("ClubNr", 1));
    club->Edit();
    db::Field &abk = club->FieldByName("Abk");
    EXPECT_NO_THROW(CheckUniqueField(abk, "", {}, "doppelt"));  // its own value
    abk.SetAsString("ktv");
    messages.answer(mrOk, "doppelt");
    EXPECT_THROW(CheckUniqueField(abk, "", {}, "doppelt"), ESilentAbort);
    EXPECT_THROW(CheckUniqueField(abk, "", {}, ""), ESilentAbort); // no message: no box
    EXPECT_NO_THROW(CheckUniqueField(abk, "Abk;Ort", {"ktv", "Bern"}, "doppelt"));
    club->Cancel();

    club->Append();
    club->FieldByName("ClubNr").SetAsInteger(1);
    messages.answer(mrOk, "Nummer vergeben");
    EXPECT_THROW(CheckUniqueField(club->FieldByName("ClubNr"), "", {}, "Nummer vergeben"), ESilentAbort);
    club->Cancel();
}

TEST_F(TableChecks, NotReferencedRefusesAClubThatTeamsStillUse)
{
    addRow(ev, "Teiln", {{"IdNr", 1}, {"ClubNr", 2}});
    addRow(ev, "Club", {{"ClubNr", 2}});
    auto teiln = openTable("Teiln");
    auto club = openTable("Club");
    db::Field &nr = club->FieldByName("ClubNr");
    messages.answer(mrOk, "noch benutzt");
    EXPECT_THROW(CheckNotReferenced(*teiln, nr, "ClubNr", {2}, "noch benutzt"), ESilentAbort);
    EXPECT_NO_THROW(CheckNotReferenced(*teiln, nr, "ClubNr", {3}, "noch benutzt"));
}

TEST_F(TableChecks, RestructureInterruptedLeavesTheTableIntactThenKeepsTheData)
{
    makeOlder(ev, "Kat", {"RestartZM", "KatTx"}, {"BahnNr"});
    addRow(ev, "Kat", {{"KatNr", 1}, {"BahnNr", 5}, {"StartZ1", 1234}});
    auto dbase = db::Database::open(ev);
    const db::TableDef old = dbase->tableDef("Kat");
    const QStringList tables = dbase->tableNames();

    db::Table kat;
    db::Table temp;
    kat.SetTableName("Kat");
    SetRestructureHook([](const QString &) { throw std::runtime_error("power cut"); });
    EXPECT_FALSE(RestructureTable(kat, temp, folder.file("DB"), nullptr, ev));
    EXPECT_TRUE(db::sameStructure(dbase->tableDef("Kat"), old));
    EXPECT_EQ(dbase->tableNames(), tables);
    EXPECT_EQ(value(ev, "Kat", "KatNr", 1, "BahnNr").toInt(), 5);

    SetRestructureHook({});
    app->DBLanguageId = db::availableLocales().last().id;
    EXPECT_TRUE(RestructureTable(kat, temp, folder.file("DB"), nullptr, ev));
    EXPECT_FALSE(kat.Active());
    EXPECT_EQ(value(ev, "Kat", "KatNr", 1, "BahnNr1").toInt(), 5);
    EXPECT_EQ(value(ev, "Kat", "KatNr", 1, "BahnNr2").toInt(), -1);
    EXPECT_EQ(value(ev, "Kat", "KatNr", 1, "StartZ1").toInt(), 1234);
    EXPECT_EQ(value(ev, "Kat", "KatNr", 1, "RestartZM").toInt(), -1);
    EXPECT_TRUE(value(ev, "Kat", "KatNr", 1, "KatTx").isNull()); // a new text stays NULL
    EXPECT_EQ(value(ev, "Kat", "KatNr", 1, "KatKurz").toString(), ""); // an old NULL text becomes empty
    EXPECT_EQ(dbase->tableProperties("Kat").locale, app->DBLanguageId);
    db::Table tmpl;
    EXPECT_TRUE(SameStructure(kat, tmpl, folder.file("DB"), ev));
    EXPECT_TRUE(SameTableVersion(kat));
    EXPECT_TRUE(CheckTableCollation("Kat", ev));
}

TEST_F(TableChecks, RestructureMakesAMissingTableFromItsTemplateAndShowsProgress)
{
    db::Database::open(ev)->dropTable("PosReserv");
    db::Table t;
    db::Table temp;
    t.SetTableName("PosReserv");
    EXPECT_TRUE(RestructureTable(t, temp, folder.file("DB"), nullptr, ev));
    auto pr = openTable("PosReserv");
    EXPECT_TRUE(pr->IsEmpty());
    db::Table tmpl;
    t.SetTableName("Unbekannt");
    EXPECT_FALSE(RestructureTable(t, temp, folder.file("DB"), nullptr, ev)); // no template
    EXPECT_FALSE(SameStructure(t, tmpl, folder.file("DB"), ev));
}

TEST_F(TableChecks, CopyCheckAndCompareTables)
{
    addRow(ev, "Club", {{"ClubNr", 4}, {"Ort", "Biel"}});
    EXPECT_TRUE(CopyTable("Club", ev, "ClubKopie", folder.file("Kopie")));
    EXPECT_EQ(value(folder.file("Kopie"), "ClubKopie", "ClubNr", 4, "Ort").toString(), "Biel");
    EXPECT_FALSE(CopyTable("Fehlt", ev, "X", folder.file("Kopie")));

    EXPECT_TRUE(CheckTableFiles("Club", folder.file("DB"), "Club", ev));
    EXPECT_TRUE(CheckTableFiles("KeineVorlage", folder.file("DB"), "Club", ev));
    messages.answer(mrOk, "Datei nicht gefunden");
    EXPECT_FALSE(CheckTableFiles("Club", folder.file("DB"), "Club", folder.file("Leer")));
    EXPECT_TRUE(messages.last().text.contains(folder.file("Leer")));

    makeOlder(ev, "Club", {"Text2"});
    db::Table club;
    db::Table tmpl;
    club.SetTableName("Club");
    EXPECT_FALSE(SameStructure(club, tmpl, folder.file("DB"), ev));

    auto a = openTable("Adress");
    db::MemTable b;
    b.AddField("Name", db::FieldType::String, 30);
    b.AddField("Sonst", db::FieldType::Integer);
    b.Open();
    b.Append();
    b.FieldByName("Name").SetAsString("Muster");
    b.FieldByName("Sonst").SetAsInteger(3);
    a->Append();
    CopyFieldValues(b, *a);
    EXPECT_EQ(a->FieldByName("Name").AsString(), "Muster");
    a->Cancel();
}

// A table whose quick check the engine cannot run (an index names a
// collation the engine does not know: one damaged byte of its stored
// definition) is a damaged file, not a file that is there and whole.
TEST_F(TableChecks, ATableWhoseCheckCannotRunIsDamaged)
{
    sqlite3 *handle = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(db::Database::filePathFor(ev)).constData(), &handle), SQLITE_OK);
    // the stored text changed, and the other connections told so
    const char *damage = "PRAGMA writable_schema = ON;"
                         "UPDATE sqlite_master SET sql = replace(sql, 'RDESK_CI', 'RDDSK_CI') WHERE name = 'Club$OrtAbk';"
                         "PRAGMA writable_schema = OFF;";
    EXPECT_EQ(sqlite3_exec(handle, damage, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(handle);
    sqlite3_stmt *version = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(handle, "PRAGMA schema_version", -1, &version, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(version), SQLITE_ROW);
    const QByteArray bump = "PRAGMA schema_version = " + QByteArray::number(sqlite3_column_int(version, 0) + 1);
    sqlite3_finalize(version);
    EXPECT_EQ(sqlite3_exec(handle, bump.constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(handle);
    sqlite3_close(handle);

    messages.answer(mrOk, "Datei korrupt");
    EXPECT_FALSE(CheckTableFiles("Club", folder.file("DB"), "Club", ev));
    EXPECT_EQ(messages.pendingAnswers(), 0);
    EXPECT_TRUE(messages.last().text.contains(QStringLiteral("(Club)"))) << messages.last().text.toStdString();
}

// An event of the current data version made before a column was added to
// its layout (the finish a stored card gave its leg): opening it adds the
// column, empty, and every row keeps its values; so does the template of
// an older data folder.
TEST_F(TableChecks, AColumnAddedLaterIsAddedEmptyWhenTheEventOpens)
{
    makeOlder(ev, "SITeiln", {"ZielVomChip"});
    addRow(ev, "SITeiln", {{"IdNr", 11}, {"SICnt", 2}, {"SIKartenNr", 4711}, {"SIZiel", 36000}});
    ASSERT_FALSE(db::Database::open(ev)->tableDef("SITeiln").field("ZielVomChip"));
    ASSERT_EQ(open(1), 0);
    ASSERT_TRUE(db::Database::open(ev)->tableDef("SITeiln").field("ZielVomChip"));
    EXPECT_EQ(value(ev, "SITeiln", "IdNr", 11, "SICnt").toInt(), 2);
    EXPECT_EQ(value(ev, "SITeiln", "IdNr", 11, "SIKartenNr").toInt(), 4711);
    EXPECT_EQ(value(ev, "SITeiln", "IdNr", 11, "SIZiel").toInt(), 36000);
    EXPECT_TRUE(value(ev, "SITeiln", "IdNr", 11, "ZielVomChip").isNull());
    EXPECT_TRUE(messages.shown().isEmpty());
    // Opened again: nothing more to add.
    ASSERT_EQ(open(1), 0);
    EXPECT_EQ(AddLaterColumns(*db::Database::open(ev), TableSet::Event), 0);

    const QString templates = folder.file("DB");
    makeOlder(templates, "SITeiln", {"ZielVomChip"});
    EXPECT_EQ(CreateTemplateDatabase(templates, TableSet::Event), 0);
    EXPECT_TRUE(db::Database::open(templates)->tableDef("SITeiln").field("ZielVomChip"));
}

// An event made before the runner row kept the number a runner is
// registered with: the column is added with its index, and a runner who
// holds a card moved to him and is found by its chip takes over the number
// his card row kept for him; every other row stays empty.
TEST_F(TableChecks, TheRegisteredChipTakesOverTheNumberACardMovedToARunnerKept)
{
    makeOlder(ev, "TeilnSt", {"SIKartenNrGemeldet"});
    addRow(ev, "TeilnSt", {{"IdNr", 11}, {"SIKartenNr", 622213}});
    addRow(ev, "TeilnSt", {{"IdNr", 12}, {"SIKartenNr", 1002}});
    addRow(ev, "TeilnSt", {{"IdNr", 13}, {"SIKartenNr", 4711}});
    addRow(ev, "SITeiln", {{"IdNr", 11}, {"SICnt", 1}, {"SIKartenNr", 622213}, {"SIKartenNrVorher", 12243}});
    addRow(ev, "SITeiln", {{"IdNr", 12}, {"SICnt", 1}, {"SIKartenNr", 1002}});
    // given another number since: his number is his own
    addRow(ev, "SITeiln", {{"IdNr", 13}, {"SICnt", 1}, {"SIKartenNr", 3003}, {"SIKartenNrVorher", 3001}});
    ASSERT_EQ(open(1), 0);
    const db::TableDef made = db::Database::open(ev)->tableDef("TeilnSt");
    ASSERT_TRUE(made.field("SIKartenNrGemeldet"));
    EXPECT_TRUE(made.index("SIKartenNrGemeldet"));
    EXPECT_EQ(value(ev, "TeilnSt", "IdNr", 11, "SIKartenNrGemeldet").toInt(), 12243);
    EXPECT_EQ(value(ev, "TeilnSt", "IdNr", 11, "SIKartenNr").toInt(), 622213);
    EXPECT_TRUE(value(ev, "TeilnSt", "IdNr", 12, "SIKartenNrGemeldet").isNull());
    EXPECT_TRUE(value(ev, "TeilnSt", "IdNr", 13, "SIKartenNrGemeldet").isNull());
    EXPECT_TRUE(messages.shown().isEmpty());
    ASSERT_EQ(open(1), 0);
    EXPECT_EQ(AddLaterColumns(*db::Database::open(ev), TableSet::Event), 0);
}

// The fields of the program's layout that no column of a stored table fills:
// a column "X" fills a field "X1" only where "X" is no field of the layout
// (a field that became the first of a numbered series); where it is, "X1"
// needs a column of its own.
TEST(FieldsWithoutColumn, AFieldEndingIn1IsFilledByItsShorterNameOnlyWhereThatIsNoField)
{
    db::TableDef layout;
    layout.name = QStringLiteral("SITeiln");
    layout.addField("SITag4", db::FieldType::Smallint)
        .addField("SITag41", db::FieldType::Smallint)
        .addField("BahnNr1", db::FieldType::Smallint);
    const struct
    {
        const char *what;
        QStringList columns;
        QStringList missing;
    } cases[] = {
        {"every field", {"SITag4", "SITag41", "BahnNr1"}, {}},
        {"a field's name damaged", {"SITag4", QStringLiteral("SI\x14" "ag41"), "BahnNr1"}, {"SITag41"}},
        {"the first of a series under its older name", {"SITag4", "SITag41", "BahnNr"}, {}},
        {"a field missing whose shorter name is a field", {"SITag4", "BahnNr1"}, {"SITag41"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        db::TableDef stored;
        stored.name = layout.name;
        for (const QString &column : c.columns)
            stored.addField(column, db::FieldType::Smallint);
        EXPECT_EQ(FieldsWithoutColumn(stored, layout), c.missing);
    }
}

// An event made by the previous version has no index of the card table on
// the chip number (each card read asks whether its chip was stored for
// another runner): opening it makes the index, without a message, and every
// row keeps its values; so does the template of an older data folder.
TEST_F(TableChecks, AnIndexAddedLaterIsMadeWhenTheEventOpens)
{
    makeOlder(ev, "SITeiln", {}, {}, {"SIKartenNr"});
    addRow(ev, "SITeiln", {{"IdNr", 11}, {"SICnt", 2}, {"SIKartenNr", 4711}, {"SIZiel", 36000}, {"ZielVomChip", 36000}});
    addRow(ev, "SITeiln", {{"IdNr", 12}, {"SICnt", 1}, {"SIKartenNr", 4711}});
    ASSERT_FALSE(db::Database::open(ev)->tableDef("SITeiln").index("SIKartenNr"));
    ASSERT_EQ(open(1), 0);
    const db::TableDef made = db::Database::open(ev)->tableDef("SITeiln");
    ASSERT_TRUE(made.index("SIKartenNr"));
    EXPECT_EQ(made.index("SIKartenNr")->fields, QStringList{"SIKartenNr"});
    EXPECT_TRUE(db::sameStructure(made, *TableDefByName("SITeiln")));
    EXPECT_EQ(value(ev, "SITeiln", "IdNr", 11, "SICnt").toInt(), 2);
    EXPECT_EQ(value(ev, "SITeiln", "IdNr", 11, "SIZiel").toInt(), 36000);
    EXPECT_EQ(value(ev, "SITeiln", "IdNr", 11, "ZielVomChip").toInt(), 36000);
    EXPECT_EQ(value(ev, "SITeiln", "IdNr", 12, "SIKartenNr").toInt(), 4711);
    EXPECT_TRUE(messages.shown().isEmpty());
    ASSERT_EQ(open(1), 0);
    EXPECT_EQ(AddLaterColumns(*db::Database::open(ev), TableSet::Event), 0);

    const QString templates = folder.file("DB");
    makeOlder(templates, "SITeiln", {}, {}, {"SIKartenNr"});
    EXPECT_EQ(CreateTemplateDatabase(templates, TableSet::Event), 0);
    EXPECT_TRUE(db::Database::open(templates)->tableDef("SITeiln").index("SIKartenNr"));
}
