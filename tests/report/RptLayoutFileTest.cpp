/*
 * Checks how a report layout is written to and read from its INI file, including column lines,
 * fonts, web server entries and passwords. fillSample() sets up a grid with unusual values, which
 * is then saved and either loaded into a second grid or compared with a stored golden file. Other
 * tests write small files by hand to show how damaged, older or missing input is read. The
 * LayoutFileTest fixture supplies the temporary folder, a credentials file inside it and scripted
 * answers for message boxes.
 */
#include "report/RptGrids.h"

#include "data/Credentials.h"
#include "platform/IniFile.h"
#include "support/QtTestHelpers.h"
#include "support/ScriptedMessageService.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace rdesk;

namespace {

// Q_OBJECT gives the class its own meta object; without it the class name seen at run time would
// be QObject, and the name test for an owned grid would fail. It is also why the .moc file is
// included at the end.
class TSampleForm : public QObject
{
    Q_OBJECT
};

// A file that cannot be opened gives the same empty result as an empty file, so callers must check
// for empty where that matters.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Name and Title get the same string and Text stays unset; callers that need them to differ change
// the label afterwards.
TRptLabel column(const QString &title, int fieldId, int pos, int width, bool visible = true)
{
    TRptLabel l;
    l.Name = title;
    l.Title = title;
    l.FieldId = fieldId;
    l.Pos = pos;
    l.Width = width;
    l.Visible = visible;
    return l;
}

// A layout with every setting away from its default and columns whose
// texts carry quotes and commas.
void fillSample(TReportGrid &grid)
{
    grid.Name = "TSampleForm";
    grid.Title = "Ergebnisliste";
    grid.DefaultFont.font.setFamily("Arial");
    grid.DefaultFont.font.setPointSize(10);
    grid.DefaultFont.color = clBlack;
    grid.Zoom = 80;
    grid.CSVType = 1;
    grid.AsHTM = false;
    grid.InterfacetoWeb = true;
    grid.PublishtoWeb = true;
    grid.InterfaceWebserver.Servername = "ftp.example.org";
    grid.InterfaceWebserver.HostDirName = "/lists";
    grid.InterfaceWebserver.Username = "ol";
    grid.InterfaceWebserver.UseRAS = false;
    grid.PublishWebserver.Servername = "web;host"; // a field with ";" is quoted
    grid.PublishWebserver.RASEntry = "Modem";
    grid.EMailSubject = "Ergebnisse";
    // The empty middle line must survive the round trip, so the reader cannot stop at the first
    // empty entry.
    grid.EMailText = {"Hallo,", "", "anbei die Liste."};
    grid.HTMSepP = true;
    grid.HTM = "C:\\web\\erg.htm";
    grid.TXT = "erg.txt";
    grid.SSD = "erg.ssd";
    grid.CSV = "erg.csv";
    grid.XML = "erg.xml";
    grid.PrinterName = "Laser";
    grid.Orientation = 1;
    grid.SP = true;
    grid.LR = 150;
    grid.OR = 100;
    grid.RR = 50;
    grid.UR = 120;
    grid.Copies = 2;

    TRptLabel kat = column("Kategorie", 3, 0, 400);
    // A reader that ended the text at the first quote followed by a comma would cut this one after
    // the A and shift the fields behind it.
    kat.Text = "Kat \"A\", lang"; // quote followed by a comma
    // Only this column has a font of its own. The others leave Font unset, and the round trip must
    // keep that difference.
    TRptFont bold = grid.DefaultFont;
    bold.font.setBold(true);
    bold.font.setItalic(true);
    bold.color = 0x00FF8000;
    kat.Font = bold;
    grid.Header.Add(kat.Text, kat);
    TRptLabel headerTime = column(",Zeit", 4, 1200, 200); // title starts with a comma
    headerTime.Name = "Zeit";
    grid.Header.Add("Zeit", headerTime);

    // The columns are added out of written order on purpose: the hidden one comes first, and the
    // text at 900 comes after Zeit at 1000.
    grid.Line(1).Add("hidden", column("Versteckt", 9, 0, 100, false));
    grid.Line(1).Add("Platz", column("Platz", 1, 0, 100));
    TRptLabel name = column("Na\"me\"", 2, 100, 500);
    name.Align = 1;
    grid.Line(1).Add("Name", name);
    TRptLabel zeit = column("Zeit", 4, 1000, 200);
    zeit.Align = 2;
    grid.Line(1).Add("Zeit", zeit);
    TRptLabel text = column("", 0, 900, 100);
    text.Text = "a\",b";
    grid.Line(1).Add(text.Text, text);
    grid.Line(3).Add("Leer", column("", 56, 0, 50));
}

// The credentials path is global state, so it is set for each test and reset in the destructor;
// otherwise a later test would use a file in a deleted folder. The destructor body runs before the
// members are destroyed, so the folder still exists at that moment.
class LayoutFileTest : public ::testing::Test
{
protected:
    LayoutFileTest() { credentials::setFile(dir.file("config/credentials.ini")); }
    ~LayoutFileTest() override { credentials::setFile({}); }

    test::TestFolder dir;
    test::ScriptedMessageService messages;
};

// Compares by index, so it fits only lines whose columns were added in written order, such as the
// header. A failed ASSERT leaves just this helper, not the calling test, but it keeps Label(i)
// within both lists.
void expectSameLine(const TRptLabelListe &a, const TRptLabelListe &b)
{
    ASSERT_EQ(a.Count(), b.Count());
    for (int i = 0; i < a.Count(); ++i) {
        const TRptLabel &x = a.Label(i);
        const TRptLabel &y = b.Label(i);
        EXPECT_EQ(x.Name, y.Name) << i;
        EXPECT_EQ(x.Title, y.Title) << i;
        EXPECT_EQ(x.Text, y.Text) << i;
        EXPECT_EQ(x.FieldId, y.FieldId) << i;
        EXPECT_EQ(x.Visible, y.Visible) << i;
        EXPECT_EQ(x.Pos, y.Pos) << i;
        EXPECT_EQ(x.Width, y.Width) << i;
        EXPECT_EQ(x.Align, y.Align) << i;
        EXPECT_EQ(x.Font, y.Font) << i;
    }
}

} // namespace

TEST_F(LayoutFileTest, RoundTripKeepsEverySettingAndColumn)
{
    TReportGrid grid;
    fillSample(grid);
    ASSERT_TRUE(grid.SaveLayout(dir.file("report.rpf")));

    TReportGrid back;
    ASSERT_TRUE(back.LoadLayout(dir.file("report.rpf"))) << readAll(dir.file("report.rpf")).toStdString();
    EXPECT_EQ(back.Name, grid.Name);
    EXPECT_EQ(back.Title, grid.Title);
    EXPECT_EQ(back.Ver, QStringLiteral("V98"));
    EXPECT_EQ(back.DefaultFont, grid.DefaultFont);
    EXPECT_EQ(back.Zoom, 80);
    EXPECT_EQ(back.CSVType, 1);
    EXPECT_FALSE(back.AsHTM);
    EXPECT_TRUE(back.InterfacetoWeb);
    EXPECT_TRUE(back.PublishtoWeb);
    EXPECT_EQ(back.InterfaceWebserver, grid.InterfaceWebserver);
    EXPECT_EQ(back.PublishWebserver, grid.PublishWebserver);
    EXPECT_EQ(back.EMailSubject, grid.EMailSubject);
    EXPECT_EQ(back.EMailText, grid.EMailText);
    EXPECT_TRUE(back.HTMSepP);
    EXPECT_EQ(back.HTM, grid.HTM);
    EXPECT_EQ(back.TXT, grid.TXT);
    EXPECT_EQ(back.SSD, grid.SSD);
    EXPECT_EQ(back.CSV, grid.CSV);
    EXPECT_EQ(back.XML, grid.XML);
    EXPECT_EQ(back.PrinterName, grid.PrinterName);
    EXPECT_EQ(back.Orientation, 1);
    EXPECT_TRUE(back.SP);
    EXPECT_EQ(back.LR, 150);
    EXPECT_EQ(back.OR, 100);
    EXPECT_EQ(back.RR, 50);
    EXPECT_EQ(back.UR, 120);
    EXPECT_EQ(back.Copies, 2);

    expectSameLine(back.Header, grid.Header);
    EXPECT_EQ(back.Header.Caption(0), QStringLiteral("Kat \"A\", lang")); // Text before Title
    EXPECT_EQ(back.Header.Caption(1), QStringLiteral(",Zeit"));
    // Line 1 comes back in written order: visible by position, then hidden.
    ASSERT_EQ(back.Line(1).Count(), 5);
    // The visible columns lie at 0, 100, 900 and 1000, which gives the ids 1, 2, 0 and 4; the
    // hidden id 9 follows although its position is 0.
    const int expectedIds[] = {1, 2, 0, 4, 9};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(back.Line(1).Label(i).FieldId, expectedIds[i]) << i;
    EXPECT_EQ(back.Line(1).Label(1).Title, QStringLiteral("Na\"me\""));
    EXPECT_EQ(back.Line(1).Label(2).Text, QStringLiteral("a\",b"));
    EXPECT_EQ(back.Line(3).Count(), 1);
    EXPECT_EQ(back.Line(2).Count(), 0);
}

TEST_F(LayoutFileTest, WrittenFileMatchesGoldenByteForByte)
{
    TReportGrid grid;
    fillSample(grid);
    ASSERT_TRUE(grid.SaveLayout(dir.file("report.rpf")));
    const QByteArray golden = readAll(QStringLiteral(RDESK_REPORT_GOLDEN_DIR "/sample.rpf"));
    // If the golden file is missing or empty, the message holds the written bytes in hex, where
    // line ends and encoding can be seen.
    ASSERT_FALSE(golden.isEmpty()) << readAll(dir.file("report.rpf")).toHex().toStdString();
    // Any change to fillSample(), the key order, the quoting or the line ends changes these bytes,
    // so the golden file has to change with it.
    EXPECT_EQ(readAll(dir.file("report.rpf")), golden);
}

TEST_F(LayoutFileTest, ColumnLinesOfOlderFilesReadAsBefore)
{
    struct Case
    {
        const char *line;
        const char *name;
        const char *title;
        const char *text;
        int fieldId;
        bool visible;
        int pos;
        int width;
        int align;
        bool hasFont;
    };
    // A doubled quote inside a quoted text stands for one, so "Ti""tel""" reads as Ti"tel".
    // Numbers may have blanks around them or be hex with 0x or $, so 0x10 is 16 and $20 is 32. A
    // visibility of 2 reads as hidden, and nothing after the last comma means no font.
    const Case cases[] = {
        {"Feld,\"Titel\",\"\",3,1,0,100,2,", "Feld", "Titel", "", 3, true, 0, 100, 2, false},
        {"Feld,\"Ti\"\"tel\"\"\",\"\",3,0,10,100,0,", "Feld", "Ti\"tel\"", "", 3, false, 10, 100, 0, false},
        {"Feld,\",Komma\",\"x\",3,1,0x10,$20,1,", "Feld", ",Komma", "x", 3, true, 16, 32, 1, false},
        {"Feld,\"\",\"\",5,2,0,100,0,Arial,9,B,0,clBlack,0", "Feld", "", "", 5, false, 0, 100, 0, true},
        {"F,\"T\",\"X\", 4 , 1 , 5 , 6 , 2 ,", "F", "T", "X", 4, true, 5, 6, 2, false},
    };
    for (const Case &c : cases) {
        TRptLabel l;
        ASSERT_TRUE(l.FromString(QString::fromLatin1(c.line))) << c.line;
        EXPECT_EQ(l.Name, QString::fromLatin1(c.name)) << c.line;
        EXPECT_EQ(l.Title, QString::fromLatin1(c.title)) << c.line;
        EXPECT_EQ(l.Text, QString::fromLatin1(c.text)) << c.line;
        EXPECT_EQ(l.FieldId, c.fieldId) << c.line;
        EXPECT_EQ(l.Visible, c.visible) << c.line;
        EXPECT_EQ(l.Pos, c.pos) << c.line;
        EXPECT_EQ(l.Width, c.width) << c.line;
        EXPECT_EQ(l.Align, c.align) << c.line;
        EXPECT_EQ(l.Font.has_value(), c.hasFont) << c.line;
    }
    // Reading stops at "abc", the position. A label is therefore partly filled after a failure and
    // must not be used as if it were unchanged.
    TRptLabel bad;
    EXPECT_FALSE(bad.FromString(QStringLiteral("F,\"T\",\"X\",7,1,abc,6,2,")));
    EXPECT_EQ(bad.FieldId, 7); // fields read before the error keep their values
    TRptLabel font;
    // The font is the rest of the line after the alignment and contains commas itself: family,
    // size, styles, pitch, colour, charset. Unknown style letters such as x and y are skipped, so
    // "xIyU" gives italic and underline.
    ASSERT_TRUE(font.FromString(QStringLiteral("F,\"\",\"\",1,1,0,1,0,Courier New, 12 ,xIyU,2,$00102030,238")));
    EXPECT_EQ(font.Font->font.family(), QStringLiteral("Courier New"));
    EXPECT_EQ(font.Font->font.pointSize(), 12);
    EXPECT_TRUE(font.Font->font.italic());
    EXPECT_TRUE(font.Font->font.underline());
    EXPECT_FALSE(font.Font->font.bold());
    EXPECT_EQ(font.Font->pitch, 2);
    EXPECT_EQ(font.Font->color, 0x00102030u);
    EXPECT_EQ(font.Font->charset, 238);
}

TEST_F(LayoutFileTest, ColumnsAreWrittenVisibleFirstByPosition)
{
    TReportGrid grid;
    grid.Line(1).Add("h", column("H", 1, 0, 100, false));
    // 1000 against 900 also shows that positions are compared as numbers; compared as text, "1000"
    // would come before "900".
    grid.Line(1).Add("b", column("B", 2, 1000, 100));
    grid.Line(1).Add("a", column("A", 3, 900, 100));
    grid.Line(1).Add("s", column("S", 4, 900, 100)); // same position: kept, in order
    ASSERT_TRUE(grid.SaveLayout(dir.file("order.rpf")));
    const IniFile ini(dir.file("order.rpf"));
    EXPECT_TRUE(ini.readString("Line1", "Column0").startsWith("A,"));
    EXPECT_TRUE(ini.readString("Line1", "Column1").startsWith("S,"));
    EXPECT_TRUE(ini.readString("Line1", "Column2").startsWith("B,"));
    EXPECT_TRUE(ini.readString("Line1", "Column3").startsWith("H,"));
    EXPECT_FALSE(ini.sectionExists("Line2")); // a line without columns writes no keys
}

TEST_F(LayoutFileTest, FileNameRulesOfSave)
{
    // With no file name given or remembered, saving counts as success and writes nothing.
    TReportGrid none;
    EXPECT_TRUE(none.SaveLayout());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());

    TSampleForm owner;
    // The grid's name is never set here: saving takes it from the class name of the owner, and
    // early enough for it to reach the file.
    TReportGrid grid(&owner);
    // The extension is replaced and not appended, and LayoutFile keeps the corrected name, so
    // later saves go to the same file.
    ASSERT_TRUE(grid.SaveLayout(dir.file("liste.txt")));
    EXPECT_EQ(grid.LayoutFile, dir.file("liste.rpf"));
    EXPECT_TRUE(QFile::exists(dir.file("liste.rpf")));
    EXPECT_FALSE(QFile::exists(dir.file("liste.txt")));
    EXPECT_EQ(grid.Name, QStringLiteral("TSampleForm"));
    EXPECT_EQ(IniFile(dir.file("liste.rpf")).readString("General", "Name"), QStringLiteral("TSampleForm"));
}

TEST_F(LayoutFileTest, ReadingCorrectsOutOfRangeValues)
{
    dir.write("v.rpf",
              "[General]\r\nZoom=0x64\r\n[Files]\r\nCSVType=3\r\n[Printer]\r\nCopies=0\r\n"
              "[Header]\r\nErste=A,\"a\",\"\",1,1,0,10,0,\r\nZweite=\r\nDritte=B,\"b\",\"\",2,1,0,10,0,\r\n"
              "[Line1]\r\nColumn0=X,\"x\",\"\",1,1,kaputt,10,0,\r\nColumn1=Y,\"y\",\"\",2,1,0,10,0,\r\n");
    TReportGrid grid;
    // Set beforehand so that a missing section, which keeps the text, can be told from Count=0
    // below, which empties it.
    grid.EMailText = {"bleibt"};
    // False does not mean that nothing was loaded: the damaged column is left out and reading goes
    // on, so Y still arrives. Zoom 0x64 reads as 100, while CSVType 3 becomes 0 and Copies 0
    // becomes 1.
    EXPECT_FALSE(grid.LoadLayout(dir.file("v.rpf"))); // one column line is damaged
    EXPECT_EQ(grid.Zoom, 100);
    EXPECT_EQ(grid.CSVType, 0);
    EXPECT_EQ(grid.Copies, 1);
    ASSERT_EQ(grid.Header.Count(), 2); // keys of any name, in file order
    EXPECT_EQ(grid.Header.Label(0).Name, QStringLiteral("A"));
    EXPECT_EQ(grid.Header.Label(1).Name, QStringLiteral("B"));
    ASSERT_EQ(grid.Line(1).Count(), 1);
    EXPECT_EQ(grid.Line(1).Label(0).Name, QStringLiteral("Y"));
    EXPECT_EQ(grid.EMailText, QStringList{"bleibt"}); // no [EMailText]: unchanged

    dir.write("e.rpf", "[EMailText]\r\nCount=0\r\n");
    EXPECT_TRUE(grid.LoadLayout(dir.file("e.rpf")));
    EXPECT_TRUE(grid.EMailText.isEmpty());

    TReportGrid missing;
    // A failed load of a missing file still removes the columns the grid had, so callers lose the
    // old layout even when they get false.
    missing.Line(2).Add("x", column("X", 1, 0, 10));
    EXPECT_FALSE(missing.LoadLayout(dir.file("fehlt.rpf")));
    EXPECT_EQ(missing.Line(2).Count(), 0);
    EXPECT_TRUE(missing.AsHTM);
}

TEST_F(LayoutFileTest, DefaultLayoutIsFoundWhateverTheLetterCase)
{
    QDir(dir.path()).mkpath("Report/default");
    dir.write("Report/default/010120001.RPF", "[General]\r\nTitle=Werkskopie\r\n");
    TReportGrid grid;
    const QString own = dir.file("Report/010120001.rpf");
    // This call has to come first although it fails: it leaves the file name in the grid, and
    // LoadDefaultLayout takes no name and works from that one.
    EXPECT_FALSE(grid.LoadLayout(own));
    EXPECT_TRUE(grid.LoadDefaultLayout());
    EXPECT_EQ(grid.Title, QStringLiteral("Werkskopie"));
    // The grid keeps its own file name after reading the default, so a later save creates the
    // user's file and leaves the default as it is.
    EXPECT_EQ(grid.LayoutFile, own);
}

TEST_F(LayoutFileTest, PasswordsLiveInTheCredentialsFileOnly)
{
    // An older layout with the password in the clear.
    dir.write("old.rpf", "[Web]\r\nPublishWebserver=ftp.example.org;/www;ol;geheim;;0\r\n");
    TReportGrid grid;
    // Loading has a side effect on the file: the fourth field of the entry is stored under server
    // and user name, and the entry is written back with that field empty and its separators kept.
    EXPECT_TRUE(grid.LoadLayout(dir.file("old.rpf")));
    EXPECT_EQ(grid.PublishWebserver.Password, QStringLiteral("geheim"));
    EXPECT_EQ(credentials::password("FTP", "ftp.example.org", "ol"), QStringLiteral("geheim"));
    EXPECT_FALSE(readAll(dir.file("old.rpf")).contains("geheim")); // moved out on read
    EXPECT_EQ(IniFile(dir.file("old.rpf")).readString("Web", "PublishWebserver"),
              QStringLiteral("ftp.example.org;/www;ol;;;0"));

    grid.InterfaceWebserver.Servername = "up.example.org";
    grid.InterfaceWebserver.Username = "u";
    // The ";" would split a server entry into too many fields, so the value also shows that the
    // password does not pass through that format.
    grid.InterfaceWebserver.Password = "pw;2";
    ASSERT_TRUE(grid.SaveLayout());
    EXPECT_FALSE(readAll(dir.file("old.rpf")).contains("pw;2"));

    TReportGrid back;
    ASSERT_TRUE(back.LoadLayout(dir.file("old.rpf")));
    EXPECT_EQ(back.InterfaceWebserver.Password, QStringLiteral("pw;2"));
    // Saving the second password must not push the first one out of the credentials file.
    EXPECT_EQ(back.PublishWebserver.Password, QStringLiteral("geheim"));
}

TEST_F(LayoutFileTest, FailedSaveIsReported)
{
    // A plain file stands where the path needs a folder, so the layout cannot be created there.
    dir.write("block", "not a folder");
    TReportGrid grid;
    // The answer is queued before the save because the message appears during that call. No answer
    // left over afterwards proves that the message was shown.
    messages.answer(mrOk, QStringLiteral("block"));
    EXPECT_FALSE(grid.SaveLayout(dir.file("block/x.rpf")));
    EXPECT_EQ(messages.pendingAnswers(), 0);

}

TEST(RptFont, FontTextRoundTripsAndKeepsValuesItCannotRead)
{
    TRptFont f = DefaultRptFont();
    f.font.setFamily("Times New Roman");
    f.font.setPointSize(14);
    f.font.setBold(true);
    f.font.setStrikeOut(true);
    f.color = 0x12345678;
    f.pitch = 1;
    f.charset = 0;
    // The fields are family, size, style letters, pitch, colour and charset; a colour without a
    // name is written as hex after a $.
    EXPECT_EQ(FontToText(f), QStringLiteral("Times New Roman,14,BS,1,$12345678,0"));
    TRptFont back = DefaultRptFont();
    TextToFont(FontToText(f), back);
    EXPECT_EQ(back, f);

    // The unreadable size, pitch and charset keep the values from the round trip above. An empty
    // style field is valid, though, and means no styles, so bold goes away. clRed is 0x0000FF
    // because red is in the lowest byte.
    TextToFont(QStringLiteral("Arial, x ,,y,clRed,z"), back);
    EXPECT_EQ(back.font.pointSize(), 14);
    EXPECT_FALSE(back.font.bold());
    EXPECT_EQ(back.pitch, 1);
    EXPECT_EQ(back.color, 0x0000FFu);
    EXPECT_EQ(back.charset, 0);
    EXPECT_EQ(ColorToString(clWindowText), QStringLiteral("clWindowText"));
}

#include "RptLayoutFileTest.moc"
