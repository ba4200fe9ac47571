// The event database object: set-up of the data folder, folders and names,
// event lists, creating and opening events.

#include "WKDatenFixture.h"

#include "platform/Clock.h"
#include "platform/db/Collation.h"
#include "platform/db/MemTable.h"
#include "support/QtTestHelpers.h"

#include <QFile>
#include <QFileInfo>

using namespace rdesk;
using test::WKDatenFixture;

namespace {

// Lists a folder's tables by opening its database directly, so the checks see what is on disk and
// not what the event object believes.
QStringList tablesIn(const QString &folder)
{
    return db::Database::open(folder)->tableNames();
}

} // namespace

// The 17 tables in DB are the 12 event tables plus the 5 archive tables, so one template folder
// serves both kinds. Archive holds its 5 under the same names. No event is open after start-up,
// hence the empty EventFolder.
TEST_F(WKDatenFixture, AFreshDataFolderGetsItsTemplatesArchiveAndFolders)
{
    makeDaten();
    EXPECT_EQ(tablesIn(folder.file("DB")).size(), 17);
    // QStringList compares in order, so the sequence of the names is checked too. ArClub comes
    // third here, which matches the 3 that CheckArchiveTables returns for it in a later test.
    EXPECT_EQ(tablesIn(folder.file("Archive")),
              QStringList({"ArTeiln", "ArAdress", "ArClub", "ArKat", "SILost"}));
    EXPECT_TRUE(QFileInfo(folder.file("SILog")).isDir());
    EXPECT_TRUE(QFileInfo(folder.file("Backup")).isDir());
    EXPECT_TRUE(daten->IsDataFolder(folder.path()));
    EXPECT_TRUE(daten->EventFolder.isEmpty());
    EXPECT_EQ(daten->TableNames.size(), 12);
    EXPECT_EQ(daten->ArchiveTableNames.size(), 5);
    EXPECT_EQ(daten->TemplateFolder, folder.file("DB"));
    EXPECT_EQ(daten->ArchiveFolder, folder.file("Archive"));
}

TEST_F(WKDatenFixture, AStaleTemplateIsMadeAnewAndAnExistingArchiveIsKept)
{
    makeDaten();
    makeOlder(folder.file("DB"), "Kat", {"RestartZM"});
    // This row tells a kept archive from one made anew: a fresh ArClub would be empty and the last
    // check would find no Ort.
    addRow(folder.file("Archive"), "ArClub", {{"ClubNr", 4}, {"Ort", "Bern"}});
    // The set-up work happens when the object is made, so the old one has to go before makeDaten
    // can run it again over the altered folders.
    objects.ReleaseWKDaten();
    makeDaten();
    EXPECT_TRUE(db::sameStructure(db::Database::open(folder.file("DB"))->tableDef("Kat"), *TableDefByName("Kat")));
    EXPECT_EQ(value(folder.file("Archive"), "ArClub", "ClubNr", 4, "Ort").toString(), "Bern");
}

TEST_F(WKDatenFixture, AnUnwritableDataFolderIsAStartUpError)
{
    QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // root writes anyway: the file system is asked instead of the bits here
    QFile probe(folder.file("probe"));
    // Opening for writing creates the file if the folder allows it, which answers the question for
    // root as well. The probe is removed again so that the folder holds nothing foreign.
    const bool rootWrites = probe.open(QIODevice::WriteOnly);
    probe.remove();
    if (!rootWrites) {
        EXPECT_THROW(makeDaten(), EWKDatenStartup);
    }
    // Write permission has to come back first, or the next step could not put a file in place of
    // the DB folder.
    QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // a template folder that is a file cannot be made at all
    QDir(folder.file("DB")).removeRecursively();
    // Opening for writing is enough to create an empty file; the temporary QFile closes it at the
    // end of the statement. A folder of that name can then no longer be made.
    QFile(folder.file("DB")).open(QIODevice::WriteOnly);
    // Caught by hand instead of with EXPECT_THROW because the message is examined as well: it has
    // to name the path that failed.
    try {
        makeDaten();
        ADD_FAILURE() << "no start-up error";
    } catch (const EWKDatenStartup &e) {
        EXPECT_TRUE(e.message().contains(folder.file("DB"))) << e.message().toStdString();
    }
}

TEST_F(WKDatenFixture, FolderNamesAndFileNames)
{
    makeDaten();
    const QString base = folder.path() + "/";
    // Number 0 stands for the data folder itself, any other number for an event folder with the
    // number padded to four digits: 7 gives RlyWK0007. EventFolderName has no name for 0 and
    // returns an empty string.
    EXPECT_EQ(daten->DataFolderPath(0), base);
    EXPECT_EQ(daten->DataFolderPath(7), base + "RlyWK0007/");
    EXPECT_EQ(daten->EventFolderName(7), "RlyWK0007");
    EXPECT_EQ(daten->EventFolderName(0), "");
    // An existing folder is found whatever the case of its letters, and the path keeps the
    // spelling on disk. On a case-sensitive file system a path built from the number alone would
    // miss it.
    QDir(base).mkdir("rlywk0009");
    EXPECT_EQ(daten->DataFolderPath(9), base + "rlywk0009/");

    // ChipLogFileName with event number 0 falls back to WKI, so 0 becomes silog0012. BackupName
    // takes its number from WKI too.
    app->WKI = 12;
    EXPECT_EQ(daten->ChipLogFileName(0, 0), base + "SILog/silog0012.sid");
    EXPECT_EQ(TUrWKDaten::ShortChipLogFileName(0), "silog.sid");
    EXPECT_EQ(TUrWKDaten::ShortChipLogFileName(2), "silog2.sid");
    // The time stamp in the backup name comes from the clock, so it is fixed here: 31 January
    // 2024, 07:15:05 becomes 20240131_071505.
    FixedClock clock(QDateTime(QDate(2024, 1, 31), QTime(7, 15, 5)));
    ScopedClock useClock(&clock);
    EXPECT_EQ(daten->BackupName(), base + "Backup/WK0012_20240131_071505");

    // network mode, with and without a trailing separator
    app->IsRemote = true;
    app->Dir = folder.path();
    EXPECT_EQ(daten->DataFolderPath(0), base);
    app->Dir = base;
    EXPECT_EQ(daten->DataFolderPath(0), base);
    // The name is put together from the padded event number 0012, the second argument 3 and an R,
    // which reads as 00123R. A second argument of 0, as above, adds no digit.
    EXPECT_EQ(daten->ChipLogFileName(12, 3), base + "SILog/silog00123R.sid");

    // Valid indexes run from 0 to 9; one step outside at either end gives an empty text instead of
    // an error.
    EXPECT_EQ(daten->KatTyp1Text(0), "Cat_type1_0");
    EXPECT_EQ(daten->KatTyp2Text(9), "Cat_type2_9");
    EXPECT_EQ(daten->KatTyp1Text(10), "");
    EXPECT_EQ(daten->KatTyp1Text(-1), "");
}

// The folders and the network settings must be in place before makeDaten, as the fallback is
// decided during start-up. WKI begins at 1, so the 4 can only come from the search for the highest
// local event.
TEST_F(WKDatenFixture, AMissingNetworkFolderFallsBackToTheHighestLocalEvent)
{
    QDir(folder.path()).mkdir("RlyWK0004");
    QDir(folder.path()).mkdir("RlyWK0002");
    app->IsRemote = true;
    app->Dir = folder.file("gone");
    app->WKI = 1;
    makeDaten();
    EXPECT_FALSE(app->IsRemote);
    EXPECT_TRUE(app->NetworkFallback);
    EXPECT_EQ(app->WKI, 4);
    // A second settings object reads the stored values, which shows that the fallback was saved
    // and not just set in memory.
    TRlyAppCfg reread;
    EXPECT_FALSE(reread.IsRemote);
    EXPECT_EQ(reread.WKI, 4);
    EXPECT_TRUE(daten->IsDataFolder(folder.path()));
}

TEST_F(WKDatenFixture, EventListsTakeOnlyFourDigitFoldersAndTheHighestNumberAnyNumber)
{
    makeDaten();
    QDir d(folder.path());
    // Of these names just 0012, 0003 and 0005 count for the lists: letters, a two-digit number, a
    // trailing x and the number 0000 are turned away.
    for (const char *name : {"RlyWK00a1", "RlyWKTest", "RlyWK0012", "RlyWK12", "RlyWK0003", "RlyWK0005", "RlyWK0000",
                             "RlyWK0007x"})
        d.mkdir(name);
    QFile(folder.file("RlyWK0030")).open(QIODevice::WriteOnly); // a file, no folder
    folder.write("RlyWK0012/WK.CFG", "[Event]\r\nName=Zwoelf\r\nZT=360000\r\nZTDate=45322\r\n");
    // a date written as text, as the settings reader accepts it, and a zero
    // time outside the time range
    folder.write("RlyWK0005/WK.CFG", "[Event]\r\nZTDate=11.05.2024\r\nZT=-2147483000\r\n");
    // The file RlyWK0030 does not count, otherwise the answer would be 30.
    EXPECT_EQ(daten->HighestEventNumber(), 12);
    d.mkdir("RlyWK99");
    // The highest number also accepts names without four digits, so RlyWK99 raises it to 99,
    // although the lists below leave that folder out.
    EXPECT_EQ(daten->HighestEventNumber(), 99);

    QStringList rows;
    // Event 5 becomes the current one; passing false to the list methods drops it, passing true
    // keeps it.
    cfg->WKNr = 5;
    daten->ListEventFolders(rows, true);
    // The number is right-aligned in five places, followed by a blank and the name. The second
    // call yields two rows, not five, so the list is replaced and not added to.
    EXPECT_EQ(rows, QStringList({"    3 Neuer Wettkampf", "    5 Neuer Wettkampf", "   12 Zwoelf"}));
    daten->ListEventFolders(rows, false);
    EXPECT_EQ(rows, QStringList({"    3 Neuer Wettkampf", "   12 Zwoelf"}));

    // Folder 3 has no WK.CFG: a damaged event, listed so that it can be
    // opened (and repaired) or deleted, as its number is taken.
    db::MemTable list;
    daten->FillEventList(list, true);
    ASSERT_EQ(list.RecordCount(), 3);
    // Read without a call to First: after filling, the table stands on its first row.
    EXPECT_EQ(list.FieldByName("WKNr").AsInteger(), 3);
    EXPECT_EQ(list.FieldByName("Bez").AsString(), "Neuer Wettkampf");
    list.Next();
    EXPECT_EQ(list.FieldByName("WKNr").AsInteger(), 5);
    EXPECT_EQ(list.FieldByName("Nullzeit").AsInteger(), NoTime);
    // Dates are held as days since 30 December 1899. The text 11.05.2024 therefore becomes 45423,
    // on the same scale as the plain number 45322 of event 12, which is 31 January 2024.
    EXPECT_EQ(list.FieldByName("NzDatum").AsFloat(), double(QDate(1899, 12, 30).daysTo(QDate(2024, 5, 11))));
    list.Next();
    EXPECT_EQ(list.FieldByName("WKNr").AsInteger(), 12);
    EXPECT_EQ(list.FieldByName("Bez").AsString(), "Zwoelf");
    EXPECT_EQ(list.FieldByName("Nullzeit").AsInteger(), 360000);
    EXPECT_EQ(list.FieldByName("NzDatum").AsFloat(), 45322);
    EXPECT_EQ(list.FieldByName("NzDatum").DisplayLabel(), "Datum");
    daten->FillEventList(list, false);
    EXPECT_EQ(list.RecordCount(), 2);
    // Event 12 has a WK.CFG without DBVersion, which gives an empty version. This method is handed
    // the event's folder path, the one for the name just the folder name.
    EXPECT_EQ(daten->ReadEventVersion(eventFolder(12)), "");
    EXPECT_EQ(daten->ReadEventName("RlyWK0003"), "Neuer Wettkampf");
}

TEST_F(WKDatenFixture, ANewEventOpensWithItsTwelveTablesAndTheCurrentVersion)
{
    makeDaten();
    // Creating and opening are separate steps, and both return 0 on success and -1 on failure.
    ASSERT_EQ(createEvent(1), 0);
    EXPECT_EQ(readCfg(1, "DBVersion"), "V102A");
    ASSERT_EQ(open(1), 0);
    EXPECT_EQ(daten->EventFolder, eventFolder(1));
    EXPECT_EQ(daten->EventDbName, "RlyWK0001");
    EXPECT_EQ(tablesIn(eventFolder(1)).size(), 12);
    EXPECT_EQ(cfg->FileName, eventFolder(1) + "/WK.CFG");
    EXPECT_TRUE(messages.shown().isEmpty());

    // Attaching sets the database a table works on: the open event's folder for one, the archive
    // folder for the other. The table name is still up to the caller.
    db::Table teiln;
    daten->AttachTable(teiln);
    EXPECT_EQ(teiln.DatabaseName(), eventFolder(1));
    db::Table arClub;
    daten->AttachArchiveTable(arClub);
    EXPECT_EQ(arClub.DatabaseName(), folder.file("Archive"));
}

TEST_F(WKDatenFixture, CreatingOverAnExistingFolderAsksFirst)
{
    makeDaten();
    ASSERT_EQ(createEvent(2), 0);
    // The row marks the old event: it must survive the refusal and be gone after the consent, when
    // the folder is made anew.
    addRow(eventFolder(2), "Club", {{"ClubNr", 1}});
    messages.answer(mrNo, "existiert bereits");
    messages.answer(mrOk, "Ordner kann nicht erstellt werden");
    EXPECT_EQ(createEvent(2), -1);
    EXPECT_TRUE(value(eventFolder(2), "Club", "ClubNr", 1, "ClubNr").isValid());
    messages.answer(mrYes, "existiert bereits");
    EXPECT_EQ(createEvent(2), 0);
    EXPECT_FALSE(value(eventFolder(2), "Club", "ClubNr", 1, "ClubNr").isValid());
}

// Number 0 resolves to the data folder, which exists, so the usual question about an existing
// folder would put every event at risk. The one box shown must be the notice that the folder
// cannot be created.
TEST_F(WKDatenFixture, EventNumberZeroNeverOverwritesTheDataFolder)
{
    makeDaten();
    ASSERT_EQ(createEvent(1), 0);
    // whatever box comes first is answered "yes": the data folder itself must
    // never be offered for overwriting
    messages.answer(mrYes);
    EXPECT_EQ(createEvent(0), -1);
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_TRUE(messages.last().text.contains("Ordner kann nicht erstellt werden"));
    EXPECT_TRUE(daten->IsDataFolder(folder.path()));
    EXPECT_TRUE(QFileInfo(eventFolder(1)).isDir());
    EXPECT_EQ(open(1), 0);
}

TEST_F(WKDatenFixture, AFailedOpenRestoresThePreviousEventOrPointsNowhere)
{
    makeDaten();
    // no previous event: nothing points at a file afterwards
    EXPECT_EQ(open(3), -1);
    EXPECT_TRUE(daten->EventFolder.isEmpty());
    ASSERT_EQ(createEvent(4), 0);
    // A data version this old is refused with a message, and with no previous event to return to,
    // both the event folder and the settings file name end up empty.
    writeCfg(4, "DBVersion", "V96");
    messages.answer(mrOk, "Flintmove");
    EXPECT_EQ(open(4), -1);
    EXPECT_TRUE(daten->EventFolder.isEmpty());
    EXPECT_TRUE(cfg->FileName.isEmpty());

    ASSERT_EQ(createEvent(1), 0);
    ASSERT_EQ(open(1), 0);
    // The saved name shows that a failed open brings back the settings' contents, not just their
    // file name.
    cfg->Name = "Eins";
    cfg->Save();
    EXPECT_EQ(open(3), -1); // missing folder: no message
    EXPECT_EQ(daten->EventFolder, eventFolder(1));
    EXPECT_EQ(daten->EventDbName, "RlyWK0001");
    EXPECT_EQ(cfg->FileName, eventFolder(1) + "/WK.CFG");
    EXPECT_EQ(cfg->Name, "Eins");
    // Number 0 is the data folder and no event, so opening it fails like a missing folder and
    // event 1 stays open.
    EXPECT_EQ(open(0), -1);
    EXPECT_EQ(daten->EventFolder, eventFolder(1));
}

TEST_F(WKDatenFixture, AReadOnlyEventDatabaseIsNamedThenRepairIsOffered)
{
    makeDaten();
    ASSERT_EQ(createEvent(1), 0);
    const QString file = eventFolder(1) + "/rdesk.db";
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    // Two boxes come in this order: first the one naming the file, then the offer to repair.
    // Cancelling the offer fails the open.
    messages.answer(mrOk, "Datei ist schreibgeschuetzt");
    messages.answer(mrCancel, "unvollstaendig oder beschaedigt");
    EXPECT_EQ(open(1), -1);
    ASSERT_EQ(messages.shown().size(), 2);
    EXPECT_TRUE(messages.shown().at(0).text.contains(file));
    EXPECT_EQ(messages.shown().at(1).caption, "Wettkampf reparieren");
    // With write permission back the event opens without any repair, so the cancelled attempt left
    // it intact.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(open(1), 0);
}

TEST_F(WKDatenFixture, AMissingEventTableIsRepairedFromItsTemplate)
{
    makeDaten();
    ASSERT_EQ(createEvent(1), 0);
    // The row in Club shows that the repair adds the missing table and leaves the data of the
    // others alone.
    addRow(eventFolder(1), "Club", {{"ClubNr", 7}, {"Ort", "Thun"}});
    db::Database::open(eventFolder(1))->dropTable("PosBes");
    messages.answer(mrOk, "Datei nicht gefunden");
    messages.answer(mrOk, "unvollstaendig oder beschaedigt");
    ASSERT_EQ(open(1), 0);
    EXPECT_TRUE(db::Database::open(eventFolder(1))->tableExists("PosBes"));
    EXPECT_EQ(value(eventFolder(1), "Club", "ClubNr", 7, "Ort").toString(), "Thun");
    EXPECT_EQ(readCfg(1, "DBVersion"), "V102A");
}

TEST_F(WKDatenFixture, AnIncompleteArchiveIsConvertedAfterTheQuestion)
{
    makeDaten();
    ASSERT_EQ(createEvent(1), 0);
    addRow(folder.file("Archive"), "ArClub", {{"ClubNr", 3}, {"Ort", "Biel"}});
    db::Database::open(folder.file("Archive"))->dropTable("ArKat");

    // The missing table is reported by the check, then the conversion is offered. After a refusal
    // nothing is remembered, so the next open goes through both boxes again.
    messages.answer(mrOk, "Datei nicht gefunden");
    messages.answer(mrCancel, "Archivs stammen aus einer aelteren Version");
    EXPECT_EQ(open(1), -1); // refusing the archive question fails the whole open

    messages.answer(mrOk, "Datei nicht gefunden");
    messages.answer(mrOk, "Sie werden jetzt in das korrekte Format konvertiert");
    ASSERT_EQ(open(1), 0);
    EXPECT_TRUE(db::Database::open(folder.file("Archive"))->tableExists("ArKat"));
    EXPECT_EQ(value(folder.file("Archive"), "ArClub", "ClubNr", 3, "Ort").toString(), "Biel");
    EXPECT_TRUE(daten->CheckArchiveVersion());
    EXPECT_EQ(open(1), 0); // all in order now: no question
}

TEST_F(WKDatenFixture, TheArchiveIsCheckedAgainstItsTemplates)
{
    makeDaten();
    EXPECT_TRUE(daten->CheckArchiveVersion());
    // CheckArchiveVersion looks at the structure of the tables, CheckArchiveTables at whether they
    // can be opened. A table lacking a field therefore fails the first and passes the second with
    // 0.
    makeOlder(folder.file("Archive"), "ArTeiln", {"MietSIKarte"});
    EXPECT_FALSE(daten->CheckArchiveVersion());
    EXPECT_EQ(daten->CheckArchiveTables(""), 0);
    db::Database::open(folder.file("Archive"))->dropTable("ArClub");
    messages.answer(mrOk, "Datei nicht gefunden");
    // The result is the position of the failing table counted from 1, which leaves 0 free for "all
    // in order".
    EXPECT_EQ(daten->CheckArchiveTables(""), 3);
    // A file ArClub.DB beside the missing table changes the answer from the table's position to
    // the code for the old archive format.
    folder.write("Archive/ArClub.DB", "old");
    messages.answer(mrOk, "Datei nicht gefunden");
    EXPECT_EQ(daten->CheckArchiveTables(""), CheckOldArchiveFormat);
    EXPECT_EQ(daten->CheckArchiveTables(folder.file("nowhere")), CheckFailed);
    // The old file has to go before the opens below, which expect the ordinary missing-table path;
    // the table ArClub itself is still absent.
    QFile::remove(folder.file("Archive/ArClub.DB"));

    // in network mode the question is only a notice, and the open fails
    ASSERT_EQ(createEvent(1), 0);
    app->IsRemote = true;
    app->Dir = folder.path();
    messages.answer(mrOk, "Datei nicht gefunden");
    messages.answer(mrOk, "auf dem Server-PC");
    EXPECT_EQ(open(1), -1);
    // without asking it converts in network mode too
    daten->CheckArchive(false);
    EXPECT_TRUE(daten->CheckArchiveVersion());
    EXPECT_EQ(open(1), 0);
}

TEST_F(WKDatenFixture, TablesAreTestOpenedExclusively)
{
    makeDaten();
    ASSERT_EQ(createEvent(1), 0);
    ASSERT_EQ(open(1), 0);
    // An empty folder name means the event that is open; below, the same event is named by its
    // path.
    EXPECT_EQ(daten->TestOpenEventTables(""), 0);
    db::Table busy;
    busy.SetDatabaseName(eventFolder(1));
    busy.SetTableName("Adress");
    busy.Open();
    // the table another cursor has open is named, nothing shown: the caller says what its task needs
    EXPECT_EQ(daten->TestOpenEventTables(eventFolder(1)), 6);
    EXPECT_TRUE(messages.shown().isEmpty());
    // The cursor has to be closed before the repairs, which are expected to succeed on all tables.
    busy.Close();
    EXPECT_EQ(daten->RepairEventTables(), 0);
    EXPECT_EQ(daten->RepairArchiveTables(), 0);
}

TEST_F(WKDatenFixture, TheCollationChangeGivesEveryEventTableTheConfiguredLocale)
{
    makeDaten();
    ASSERT_EQ(createEvent(1), 0);
    ASSERT_EQ(open(1), 0);
    const QList<db::LocaleInfo> locales = db::availableLocales();
    // Guards the calls to last() below, which must not be made on an empty list.
    ASSERT_FALSE(locales.isEmpty());
    app->DBLanguageId = locales.last().id;
    EXPECT_EQ(daten->ChangeCollation(), 0);
    auto dbase = db::Database::open(eventFolder(1));
    for (const QString &name : daten->TableNames)
        EXPECT_EQ(dbase->tableProperties(name).locale, locales.last().id) << name.toStdString();
}

// The event and the archive, as the windows reach them, run with the engine's
// synchronous level EXTRA (3): the folder is synced after the journal's
// deletion, which is the commit, so a commit reported done outlasts a power
// cut.
TEST_F(WKDatenFixture, TheEventAndTheArchiveCommitDurably)
{
    makeDaten();
    ASSERT_EQ(createEvent(1), 0);
    ASSERT_EQ(open(1), 0);
    db::Table event;
    daten->AttachTable(event);
    event.SetTableName(QStringLiteral("Teiln"));
    event.Open();
    db::Table archive;
    daten->AttachArchiveTable(archive);
    archive.SetTableName(QStringLiteral("ArTeiln"));
    archive.Open();
    // The synchronous level belongs to a connection, not to the database file. It is therefore
    // asked through the connection each table uses; a database opened separately could report
    // another value.
    EXPECT_EQ(event.GetDatabase()->scalar(QStringLiteral("PRAGMA synchronous")).toInt(), 3);
    EXPECT_EQ(archive.GetDatabase()->scalar(QStringLiteral("PRAGMA synchronous")).toInt(), 3);
}
