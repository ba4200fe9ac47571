/*
 * Runs the event configuration object against real WK.CFG files in a temporary folder and compares
 * what it holds with what is on disk. A typical test writes the raw file text, points the object
 * at the folder with SetFolder, calls Load and checks the fields; others go on to Save and read
 * the file back. SetFolder has to come before Load and Save, because it determines the file name
 * they work with. The remaining tests cover copying, the shift of old times, error reports and the
 * global pointers.
 */
#include "data/WKCfg.h"

#include "platform/Errors.h"
#include "platform/IniFile.h"
#include "support/ScriptedMessageService.h"
#include "support/TestFolder.h"
#include "support/QtTestHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <ctime>

#include <gtest/gtest.h>

using namespace rdesk;

// Readable QString values in failure messages.
namespace {

// Returns an empty array when the file cannot be opened, so a missing file and an empty one look
// the same to the caller.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(WKCfg, NewConfigurationHoldsTheDefaultsAndLoadWithoutFileKeepsThem)
{
    test::TestFolder dir;
    TRlyWKCfg cfg;
    EXPECT_EQ(cfg.FileName, "");
    EXPECT_EQ(cfg.ZT, NoTime);
    EXPECT_EQ(cfg.ChipSystem, 1);
    EXPECT_EQ(cfg.DBVersion, "V102A");
    EXPECT_EQ(cfg.Name, "Neuer Wettkampf");
    EXPECT_EQ(cfg.EFName[2], "Gebuehr Nr. 2");
    EXPECT_EQ(cfg.DefVakant, 10);
    EXPECT_EQ(cfg.LastInsertCode, -1);
    EXPECT_TRUE(cfg.StartNoCat);

    // The members are moved off their defaults first, so the checks after Load show that a missing
    // file resets them and does not just leave them alone.
    cfg.ZT = 1234;
    cfg.ChipSystem = 0;
    cfg.EFName[2] = "Jugend";
    cfg.SetFolder(dir.path());
    EXPECT_EQ(cfg.FileName, QDir(dir.path()).filePath("WK.CFG"));
    cfg.Load();
    EXPECT_EQ(cfg.ZT, NoTime);
    EXPECT_EQ(cfg.ChipSystem, 1);
    EXPECT_EQ(cfg.EFName[2], "Gebuehr Nr. 2");
}

TEST(WKCfg, SaveWritesEveryKeyInOrderAndOnlyWithAFileName)
{
    test::TestFolder dir;
    TRlyWKCfg cfg;
    cfg.Save(); // no file name: nothing happens
    EXPECT_TRUE(QDir(dir.path()).isEmpty());

    cfg.SetFolder(dir.path());
    cfg.Save();
    const QString golden = QStringLiteral(RDESK_SETTINGS_GOLDEN_DIR "/wkcfg_defaults.cfg");
    // Without this guard an unreadable golden file and an unwritten WK.CFG would both read as
    // empty and compare equal.
    ASSERT_FALSE(readAll(golden).isEmpty());
    EXPECT_EQ(readAll(cfg.FileName), readAll(golden));
}

TEST(WKCfg, FeesLoadWithEitherDecimalSeparator)
{
    struct Case
    {
        QByteArray amount;
        double expected;
    };
    const Case cases[] = {
        {"12,50", 12.5}, {"12.50", 12.5}, {"0,0", 0}, {"7", 7}, {"abc", 0}, {"", 0},
    };
    for (const Case &c : cases) {
        // The date borrows the separator of the amount: "12.50" gives ZTDate=38000.5, while
        // "12,50" and the amounts without a point give ZTDate=38000,5. Both must load as 38000.5.
        test::TestFolder dir;
        // An older file without the fee names and with the date in either form.
        dir.write("wk.cfg", "[Event]\r\nName=Staffel-OL\r\nZTDate=38000" + QByteArray(c.amount.contains('.') ? "." : ",")
                                + "5\r\nZT=36000\r\nEFAmount1=" + c.amount + "\r\nRentSIPrice=" + c.amount
                                + "\r\nEFName1=Elite\r\n");
        TRlyWKCfg cfg;
        cfg.SetFolder(dir.path());
        EXPECT_EQ(QFileInfo(cfg.FileName).fileName(), "wk.cfg");
        cfg.Load();
        EXPECT_DOUBLE_EQ(cfg.EFAmount[1], c.expected) << c.amount.constData();
        EXPECT_DOUBLE_EQ(cfg.RentSIPrice, c.expected) << c.amount.constData();
        EXPECT_DOUBLE_EQ(cfg.ZTDate, 38000.5);
        EXPECT_EQ(cfg.Name, "Staffel-OL");
        EXPECT_EQ(cfg.ZT, 36000);
        EXPECT_EQ(cfg.EFName[1], "Elite");
        // A missing fee name has no blank before its number.
        EXPECT_EQ(cfg.EFName[2], "Gebuehr Nr.2");
        EXPECT_DOUBLE_EQ(cfg.EFAmount[2], 0);

        cfg.EFAmount[3] = 12.75;
        // Save writes a point whichever separator was read, so a date loaded as "38000,5" comes
        // back as "38000.5".
        cfg.Save();
        const IniFile ini(cfg.FileName);
        EXPECT_EQ(ini.readString("Event", "EFAmount3"), "12.75");
        EXPECT_EQ(ini.readString("Event", "ZTDate"), "38000.5");
    }
}

TEST(WKCfg, DateWrittenAsTextIsAccepted)
{
    test::TestFolder dir;
    dir.write("WK.CFG", "[Event]\r\nZTDate=02.01.1900\r\n");
    TRlyWKCfg cfg;
    cfg.SetFolder(dir.path());
    cfg.Load();
    // Day 0 is 30.12.1899, so 01.01.1900 is 2 and 02.01.1900 is 3. Read month first, the text
    // would mean 1 February and give 33.
    EXPECT_DOUBLE_EQ(cfg.ZTDate, 3.0);
}

// A date that is no number of the calendar ("nan", "inf", 1e300, a day
// before year 100) is no date (0), as an unreadable one is; the dates of the
// calendar stay.
TEST(WKCfg, AnUnreadableOrOutOfRangeDateIsNoDate)
{
    struct Case
    {
        const char *text;
        double days;
    };
    // The upper limit is the end of year 9999: 2958465.5 is noon of its last day and stays,
    // 2958466 is the next midnight and becomes 0. Negative numbers are valid dates too; -10 is
    // 20.12.1899.
    const Case cases[] = {
        {"nan", 0}, {"NaN", 0}, {"inf", 0}, {"-inf", 0}, {"1e300", 0}, {"-1e300", 0}, {"2958466", 0}, {"-700000", 0},
        {"x", 0}, {"45000", 45000}, {"2958465.5", 2958465.5}, {"-10", -10},
    };
    for (const Case &c : cases) {
        test::TestFolder dir;
        dir.write("WK.CFG", "[Event]\r\nZTDate=" + QByteArray(c.text) + "\r\n");
        TRlyWKCfg cfg;
        cfg.SetFolder(dir.path());
        cfg.Load();
        EXPECT_DOUBLE_EQ(cfg.ZTDate, c.days) << c.text;
    }
}

// A local time zone with summer time: the day number of a date written as
// text must not depend on the offset of that date against the one of 1899.
TEST(WKCfg, DateWrittenAsTextKeepsItsDayInEveryTimeZone)
{
    const QByteArray oldTz = qgetenv("TZ");
    // qgetenv returns an empty array for an unset variable as well, so this flag is needed to
    // decide between restoring TZ and removing it.
    const bool hadTz = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    // Makes the C runtime take over the changed TZ; it is called again after the variable is
    // restored, so that later tests run in their own zone.
    tzset();
    test::TestFolder dir;
    dir.write("WK.CFG", "[Event]\r\nZTDate=02.07.2024\r\n");
    TRlyWKCfg cfg;
    cfg.SetFolder(dir.path());
    cfg.Load();
    if (hadTz)
        qputenv("TZ", oldTz);
    else
        qunsetenv("TZ");
    tzset();
    // In this zone, midnight in July lies one hour closer to the winter-time midnight of day 0
    // than 45475 full days. A count of elapsed time cut to whole days would give 45474.
    EXPECT_DOUBLE_EQ(cfg.ZTDate, 45475.0);
}

TEST(WKCfg, LongFeeNameIsCutTo24Characters)
{
    test::TestFolder dir;
    dir.write("WK.CFG", "[Event]\r\nEFName4=Startgeld fuer Mannschaften der Elite\r\n");
    TRlyWKCfg cfg;
    cfg.SetFolder(dir.path());
    cfg.Load();
    EXPECT_EQ(cfg.EFName[4], "Startgeld fuer Mannschaf");
}

TEST(WKCfg, AssignCopiesEverythingButTheFileName)
{
    TRlyWKCfg source;
    source.FileName = "/a/WK.CFG";
    source.WKNr = 4;
    source.Name = "Nacht-OL";
    source.ZT = 72000;
    source.EmitSelectedClasses = true;
    source.EFName[5] = "Gast";
    source.EFAmount[5] = 3.5;
    source.InsertCodeList = "31,32";
    TRlyWKCfg copy;
    copy.FileName = "/b/WK.CFG";
    copy.Assign(source);
    EXPECT_EQ(copy.FileName, "/b/WK.CFG");
    EXPECT_EQ(copy.WKNr, 4);
    EXPECT_EQ(copy.Name, "Nacht-OL");
    EXPECT_EQ(copy.ZT, 72000);
    EXPECT_TRUE(copy.EmitSelectedClasses);
    // Comparing the complete lists also covers the entries that were left at their defaults.
    EXPECT_EQ(copy.EFName, source.EFName);
    EXPECT_EQ(copy.EFAmount, source.EFAmount);
    EXPECT_EQ(copy.InsertCodeList, "31,32");
    // Instance must still return the copy itself after Assign, not the source.
    EXPECT_EQ(copy.Instance(), &copy);
}

TEST(WKCfg, InsertCodesAreReadAndWrittenOnTheirOwn)
{
    test::TestFolder dir;
    TRlyWKCfg cfg;
    cfg.SetFolder(dir.path());
    cfg.InsertCodeList = "31";
    // Unlike Save, WriteInsertCodes does not create the file.
    cfg.WriteInsertCodes(); // no file yet: nothing
    EXPECT_FALSE(QFileInfo::exists(cfg.FileName));

    dir.write("WK.CFG", "[Event]\r\nName=X\r\nLastInsertCode=40\r\nInsertCodeList=40,41\r\n");
    cfg.ReadInsertCodes();
    EXPECT_EQ(cfg.LastInsertCode, 40);
    EXPECT_EQ(cfg.InsertCodeList, "40,41");
    // The file says Name=X, but ReadInsertCodes takes over just the two insert code keys, so the
    // name in memory keeps its default.
    EXPECT_EQ(cfg.Name, "Neuer Wettkampf");
    cfg.LastInsertCode = 42;
    cfg.InsertCodeList = "40,41,42";
    cfg.WriteInsertCodes();
    // The reverse direction: Name=X survives in the file although the object holds "Neuer
    // Wettkampf", so the other settings are not written along.
    EXPECT_EQ(dir.read("WK.CFG"), "[Event]\r\nName=X\r\nLastInsertCode=42\r\nInsertCodeList=40,41,42\r\n");
}

TEST(WKCfg, AFileThatCannotBeWrittenIsReported)
{
    test::TestFolder dir;
    TRlyWKCfg cfg;
    cfg.SetFolder(dir.file("missing"));
    EXPECT_THROW(cfg.Save(), EUserError);

    // With nothing at that path WriteInsertCodes would return quietly, as the test before this one
    // shows; the folder gets it as far as the failing write.
    QDir(dir.path()).mkdir("WK.CFG"); // a folder where the file should be
    cfg.SetFolder(dir.path());
    EXPECT_THROW(cfg.WriteInsertCodes(), EUserError);
}

TEST(WKCfg, CharactersOutsideTheCodePageAreReportedNotSilentlyReplaced)
{
    test::TestFolder dir;
    test::ScriptedMessageService msgs;
    TRlyWKCfg cfg;
    cfg.SetFolder(dir.path());
    cfg.Name = QStringLiteral("Müller-Staffel");
    cfg.Save(); // every character fits: no box
    cfg.Name = QStringLiteral("Łódź-Staffel");
    // The answer is queued just for the second Save. Characters that do not fit lead to a message
    // box and Save returns normally, whereas a file that cannot be written throws.
    msgs.answer(mrOk, "ersetzt");
    cfg.Save();
    EXPECT_EQ(msgs.last().caption, "Fehler");
}

TEST(WKCfg, OldZeroTimeMovesToTheNewMarker)
{
    // From 3600000 upwards a time moves up by 32400000, which turns the old marker 3600001 into
    // 36000001, the value of NoTime. Smaller values such as 3599999 stay as they are.
    const std::pair<WKZeit, WKZeit> cases[] = {
        {3600001, NoTime}, {3600000, 36000000}, {3599999, 3599999}, {36000, 36000},
    };
    for (const auto &[before, after] : cases) {
        TRlyWKCfg cfg;
        cfg.ZT = before;
        cfg.ConvertOldZeroTime();
        EXPECT_EQ(cfg.ZT, after) << before;
    }
}

TEST(WKCfg, GlobalsDenoteOneObject)
{
    TRlyWKCfg cfg;
    PublishWKCfg(&cfg);
    EXPECT_EQ(UrWKCfg, &cfg);
    EXPECT_EQ(NavWKCfg, &cfg);
    EXPECT_EQ(RlyWKCfg, &cfg);
    // Withdraws the pointers before cfg goes out of scope; otherwise the globals would keep
    // pointing at a destroyed object.
    PublishWKCfg(nullptr);
    EXPECT_EQ(UrWKCfg, nullptr);
}
