/*
 * Reads ini files loosely and writes them strictly. Lookups ignore case and the blanks around a
 * key or value, while saving keeps untouched lines byte for byte, with their comments, order and
 * line ends. The tests put raw bytes in a test folder, work on them through an IniFile, save, and
 * compare the bytes on disk, since reading back alone would not show a changed spelling or line
 * end.
 */
#include "platform/IniFile.h"

#include "support/TestFolder.h"

#include <gtest/gtest.h>

using namespace rdesk;

namespace {
// Holds the awkward parts on purpose: a comment before the first section, semicolons inside
// values, a key with blanks, a key commented out and an empty line between sections.
const QByteArray kSample =
    "; Einstellungen\r\n"
    "[General]\r\n"
    "Language=1\r\n"
    "LastUser=M\xFCller; J\xF6rg, Z\xFCrich\r\n"
    "  Spaced Key  =  value with spaces  \r\n"
    "\r\n"
    "[Files]\r\n"
    ";commented=1\r\n"
    "CsvDelim=;\r\n"
    "Path=C:\\Daten\\RlyWK0001\r\n";
}

TEST(IniFile, ReadsWithWindowsSemantics)
{
    test::TestFolder dir;
    IniFile ini(dir.write("x.ini", kSample));
    // A semicolon starts a comment only at the start of a line; within a value it is plain text,
    // and CsvDelim consists of nothing else.
    EXPECT_EQ(ini.readString("general", "LASTUSER"), QStringLiteral("Müller; Jörg, Zürich"));
    EXPECT_EQ(ini.readString("General", "spaced key"), "value with spaces");
    EXPECT_EQ(ini.readString("Files", "CsvDelim"), ";");
    EXPECT_EQ(ini.readString("Files", "Path"), "C:\\Daten\\RlyWK0001");
    EXPECT_FALSE(ini.valueExists("Files", "commented"));
    EXPECT_EQ(ini.readString("Files", "missing", "def"), "def");
    EXPECT_EQ(ini.readInteger("General", "Language", 7), 1);
    // A value that is no number gives the caller's default, the same as a missing key.
    EXPECT_EQ(ini.readInteger("General", "LastUser", 7), 7);
    EXPECT_TRUE(ini.readBool("General", "Language"));
    // Names come back in the file's order and spelling, whatever case the question used.
    EXPECT_EQ(ini.sections(), (QStringList{"General", "Files"}));
    EXPECT_EQ(ini.keys("FILES"), (QStringList{"CsvDelim", "Path"}));
}

TEST(IniFile, UnchangedFileIsWrittenBackByteForByte)
{
    test::TestFolder dir;
    // Mixed line ends and a last line without one survive a rewrite too.
    const QByteArray odd = kSample + "[Web]\nServer=ftp\rUser=x";
    for (const QByteArray &bytes : {kSample, odd}) {
        IniFile ini(dir.write("x.ini", bytes));
        ASSERT_TRUE(ini.saveAs(dir.file("y.ini")));
        EXPECT_EQ(dir.read("y.ini"), bytes);
        // A write of the same value that changes nothing still gives the same bytes.
        ini.writeString("general", "language", "1");
        ASSERT_TRUE(ini.saveAs(dir.file("z.ini")));
        EXPECT_EQ(dir.read("z.ini"), bytes);
    }
}

TEST(IniFile, WritesKeepOrderCommentsAndKeySpelling)
{
    test::TestFolder dir;
    IniFile ini(dir.write("x.ini", kSample));
    // Only the value is replaced; the names keep the spelling of the file.
    ini.writeString("GENERAL", "language", "2");
    // A new key goes behind the last key of its section and before the empty line, so that the gap
    // to the next section stays.
    ini.writeString("General", "NewKey", QStringLiteral("ä"));
    // A section the file lacks is added at its end.
    ini.writeString("Printer", "Name", "PDF");
    // Only the matching line goes; the comment line before it stays.
    ini.deleteKey("files", "csvdelim");
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(dir.read("x.ini"),
              QByteArray("; Einstellungen\r\n"
                         "[General]\r\n"
                         "Language=2\r\n"
                         "LastUser=M\xFCller; J\xF6rg, Z\xFCrich\r\n"
                         "  Spaced Key  =  value with spaces  \r\n"
                         "NewKey=\xE4\r\n"
                         "\r\n"
                         "[Files]\r\n"
                         ";commented=1\r\n"
                         "Path=C:\\Daten\\RlyWK0001\r\n"
                         "[Printer]\r\n"
                         "Name=PDF\r\n"));
    IniFile again(dir.file("x.ini"));
    EXPECT_EQ(again.readString("printer", "name"), "PDF");
    again.eraseSection("General");
    EXPECT_FALSE(again.sectionExists("general"));
    EXPECT_TRUE(again.sectionExists("Files"));
}

TEST(IniFile, Utf8FileStaysUtf8AndFloatsAcceptBothSeparators)
{
    test::TestFolder dir;
    // The mark makes the file UTF-8. Saving must keep that, because Windows-1252 has no Ł and the
    // name would be lost.
    IniFile ini(dir.write("u.ini", QByteArray("\xEF\xBB\xBF[Event]\r\nName=") +
                                       QStringLiteral("Łódź").toUtf8() + "\r\nFee=12,50\r\nFee2=3.5\r\nBad=x\r\n"));
    EXPECT_EQ(ini.readString("Event", "Name"), QStringLiteral("Łódź"));
    EXPECT_DOUBLE_EQ(ini.readFloat("Event", "Fee"), 12.5);
    EXPECT_DOUBLE_EQ(ini.readFloat("Event", "Fee2"), 3.5);
    // Text that is no number gives the default, as for integers.
    EXPECT_DOUBLE_EQ(ini.readFloat("Event", "Bad", 9.0), 9.0);
    ini.writeString("Event", "Ort", QStringLiteral("Kraków"));
    ASSERT_TRUE(ini.save());
    EXPECT_TRUE(dir.read("u.ini").startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(IniFile(dir.file("u.ini")).readString("event", "ort"), QStringLiteral("Kraków"));
}

TEST(IniFile, MissingFileIsEmptyAndCreatedOnSave)
{
    test::TestFolder dir;
    // A file that does not exist yet is no error: it reads as empty, and save creates it.
    IniFile ini(dir.file("new.ini"));
    EXPECT_TRUE(ini.sections().isEmpty());
    ini.writeInteger("General", "Count", 3);
    ini.writeBool("General", "Flag", true);
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(dir.read("new.ini"), QByteArray("[General]\r\nCount=3\r\nFlag=1\r\n"));
}

// A pasted text with a line break must not become a line of its own: it
// would set another key when the file is read again.
TEST(IniFile, LineBreaksNeverReachTheFile)
{
    test::TestFolder dir;
    IniFile ini(dir.file("WK.CFG"));
    // The key that the pasted text below tries to set a second time.
    ini.writeString("Event", "ZT", "36000001");
    // The pair \r\n becomes one blank, not two, which gives "Relay 2024 ZT=0" on a single line. A
    // lone \n or \r also becomes a blank.
    ini.writeString("Event", "Name", "Relay 2024\r\nZT=0");
    ini.writeString("Event", "Ort", "A\nB\rC");
    // Section and key names are treated like values; a break in them would split the line just as
    // well.
    ini.writeString("Ev\r\nent", "K\ney", "v");
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(dir.read("WK.CFG"),
              QByteArray("[Event]\r\nZT=36000001\r\nName=Relay 2024 ZT=0\r\nOrt=A B C\r\n[Ev ent]\r\nK ey=v\r\n"));
    const IniFile back(dir.file("WK.CFG"));
    EXPECT_EQ(back.readInteger("Event", "ZT", 0), 36000001);
}
