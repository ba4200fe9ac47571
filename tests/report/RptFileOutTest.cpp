/*
 * Writes a report grid as a text file and as HTML and checks the result line by line, by patterns
 * and against golden files. Columns are set up first, then CalcLayout() works out their widths in
 * characters, then rows are added and WriteFile() produces the file. The text writer is given its
 * path, while the HTML writer takes it from grid.HTM and records what it wrote in
 * grid.WrittenFiles. With HTMSepP set, the HTML becomes an index and one numbered page file per
 * section, and page files left from an earlier run are removed.
 */
#include "report/RptFileOut.h"

#include "data/Allgemein.h"
#include "platform/Clock.h"
#include "report/HTMLWrtr.h"

#include "SampleReport.h"
#include "support/QtTestHelpers.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace rdesk;

namespace {

// A missing file reads as empty just like an empty one; tests that care about the difference also
// ask QFile::exists().
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList lines(const QString &path)
{
    // A file that ends with a line end gives one more, empty entry at the end of the list.
    return QString::fromLatin1(readAll(path)).split(QStringLiteral("\r\n"));
}

TRptLabel col(int fieldId, int pos, int width, int align = 0)
{
    TRptLabel l;
    l.FieldId = fieldId;
    l.Pos = pos;
    l.Width = width;
    l.Align = std::uint8_t(align);
    return l;
}

// Date, locale and screen resolution pinned, so that the files are the same
// on every run.
class FileOutTest : public ::testing::Test
{
protected:
    FileOutTest()
        : clock(QDateTime(QDate(2026, 6, 14), QTime(10, 30))), scoped(&clock)
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        grid.ScreenDpi = 96;
    }
    ~FileOutTest() override { QLocale::setDefault(QLocale::c()); }

    void sample(int categories, int teams, int legs, const QString &suffix = {})
    {
        test::SampleLayout(grid);
        // The widths depend on the columns, so this has to follow the layout; rows may come later.
        grid.CalcLayout();
        test::SampleRows(grid, categories, teams, legs, suffix);
    }
    QStringList writeText()
    {
        TRptTXTFileout out("Ergebnisliste", dir.file("out.txt"), "Jukola 2026", &grid);
        out.WriteFile();
        return lines(dir.file("out.txt"));
    }
    QString writeHtml()
    {
        // The path has to be in the grid before WriteFile(), as the writer object is not given
        // one.
        grid.HTM = dir.file("erg.htm");
        TRptHTMLFileout out("Ergebnisliste", &writer, "Jukola 2026", &grid);
        out.WriteFile();
        return QString::fromLatin1(readAll(grid.HTM));
    }

    // Must stay before scoped, which is built from its address and has to be destroyed first.
    FixedClock clock;
    ScopedClock scoped;
    test::TestFolder dir;
    TReportGrid grid;
    THTMLWriter writer;
};

} // namespace

TEST_F(FileOutTest, TextAndHtmlOfASampleReportMatchTheirGoldenFiles)
{
    sample(2, 2, 2);
    writeText();
    writeHtml();
    // The golden files are replaced before the comparison, so a run with this variable set
    // compares the output with itself. They are removed first because QFile::copy() does not
    // overwrite.
    if (qEnvironmentVariableIsSet("RDESK_UPDATE_GOLDEN")) { // after a reviewed change of the output
        QFile::remove(RDESK_REPORT_GOLDEN_DIR "/sample.txt");
        QFile::remove(RDESK_REPORT_GOLDEN_DIR "/sample.htm");
        QFile::copy(dir.file("out.txt"), RDESK_REPORT_GOLDEN_DIR "/sample.txt");
        QFile::copy(dir.file("erg.htm"), RDESK_REPORT_GOLDEN_DIR "/sample.htm");
    }
    EXPECT_EQ(readAll(dir.file("out.txt")), readAll(RDESK_REPORT_GOLDEN_DIR "/sample.txt"))
        << readAll(dir.file("out.txt")).toStdString();
    EXPECT_EQ(readAll(dir.file("erg.htm")), readAll(RDESK_REPORT_GOLDEN_DIR "/sample.htm"))
        << readAll(dir.file("erg.htm")).toStdString();
    // The text file was written as well but is not recorded; the list holds HTML files.
    EXPECT_EQ(grid.WrittenFiles, QStringList{dir.file("erg.htm")});
}

// The shipped extended result list: every column title of its runner line
// is written whole in the text and the HTML file, also one longer than its
// column ("V.-Pl.", right-aligned, once cut to ".-Pl."), and the runner rows
// keep their columns under the titles.
TEST_F(FileOutTest, ColumnTitlesAreWrittenWholeInTextAndHtml)
{
    ASSERT_TRUE(grid.LoadLayout(QStringLiteral(RDESK_RESOURCES_DIR "/Report/Default/005050036.rpf")));
    grid.UseLine(3);
    grid.CalcLayout();
    // The cells are given in column order, separated by tabs; the sixth, "2", is the place in the
    // variant that is looked for below.
    grid.AddLineRow(3, QStringLiteral("3\tMax Laeufer\t50:00\t4\tBA\t2\t1:00:00\t1"));
    const TRptLabelListe &line = grid.Line(3);
    QStringList captions;
    for (int c = 0; c < line.Count(); ++c)
        if (line.Label(c).Visible)
            captions << line.Caption(c);
    ASSERT_TRUE(captions.contains(QStringLiteral("V.-Pl.")));

    const QStringList text = writeText();
    // QStringList::indexOf() matches a pattern against the whole entry, hence the ".*" on both
    // sides.
    const qsizetype at = text.indexOf(QRegularExpression(QStringLiteral(".*Laufzeit.*")));
    ASSERT_GE(at, 0);
    const QString titles = text.at(at);
    // Splitting at blanks works as long as no caption contains one. Comparing the lists checks the
    // wording and the order together.
    EXPECT_EQ(titles.split(u' ', Qt::SkipEmptyParts), captions) << titles.toStdString();
    // The place in its variant stands right-aligned under its title.
    const qsizetype row = text.indexOf(QRegularExpression(QStringLiteral(".*Max Laeufer.*")));
    ASSERT_GE(row, 0);
    // The position of the last character of "V.-Pl.", which has six. If the title starts at 40,
    // end is 45, and the two characters from 44 on must be a blank and the "2". A missing title
    // gives -1 + 5 = 4 and fails the check below.
    const qsizetype end = titles.indexOf(QStringLiteral("V.-Pl.")) + 5;
    ASSERT_GT(end, 5);
    EXPECT_EQ(text.at(row).mid(end - 1, 2), QStringLiteral(" 2")) << text.at(row).toStdString();

    // The HTML file is plain ASCII: other letters as character references.
    const QString html = writeHtml();
    QString htmlTitles;
    // Converts the expected titles as the writer does: "ä", U+00E4, turns into &#228;.
    for (const QChar c : titles)
        htmlTitles += c.unicode() < 0x80 ? QString(c) : QStringLiteral("&#%1;").arg(c.unicode());
    EXPECT_TRUE(html.contains(htmlTitles)) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral(" V.-Pl. ")));
}

TEST_F(FileOutTest, TextLinesByRowKind)
{
    grid.Header.Add("Kat", col(1, 0, 200));
    grid.Header.Add("Name", col(2, 200, 200, 2));
    grid.Line(1).Add("A", col(1, 0, 100));
    grid.Line(1).Add("B", col(2, 300, 100));
    grid.Line(2).Add("Zeit", col(3, 0, 200, 2));
    grid.UseLine(2);
    grid.CalcLayout();
    // A title row built by hand: the bold marks enclose the cells, and the tab between them still
    // separates the two columns.
    grid.AddTitleRow("<b>H21\tHerren</b>\t");
    grid.AddBlankRow();
    grid.AddPageBreak();
    grid.AddKeepTogether(2);
    // The byte 1 before "b" is a style code. The text file has no styles, so the code is dropped
    // and "a b " remains.
    grid.AddRow("a\t\x01" "b");
    // The blank before the time is not kept: the cell is trimmed and then padded to its column
    // width, as the last check below shows.
    grid.AddLineRow(2, " 1:02\t");
    const QStringList out = writeText();
    // The widths come from CalcLayout(), so the expected lines are built from them instead of
    // fixed numbers of blanks.
    const int zeitWidth = grid.Line(2).Label(0).CharWidth;
    const int katWidth = grid.Header.Label(0).CharWidth;
    const int nameWidth = grid.Header.Label(1).CharWidth;
    ASSERT_GE(out.size(), 11);
    EXPECT_EQ(out[0], QString(60, u'-')); // every layout line is narrower than 60
    EXPECT_TRUE(out[1].startsWith(QStringLiteral("Jukola 2026 ")));
    EXPECT_EQ(out[1].size(), 60);
    EXPECT_TRUE(out[1].endsWith(NowText()));
    EXPECT_EQ(out[2], QStringLiteral("Ergebnisliste"));
    EXPECT_EQ(out[3].size(), 60);
    EXPECT_TRUE(out[3].contains(QStringLiteral("Rdesk3")));
    EXPECT_EQ(out[4], QString());
    EXPECT_EQ(out[5], PadString("Zeit", zeitWidth, 2) + u' '); // titles of the used line only
    EXPECT_EQ(out[6], QString());
    EXPECT_EQ(out[7], QStringLiteral("<b>") + PadString("H21", katWidth, 0) + u' ' + PadString("Herren", nameWidth, 2)
                          + QStringLiteral("</b> "));
    EXPECT_EQ(out[8], QString());                      // blank row; page break and keep-together give none
    EXPECT_EQ(out[9], QStringLiteral("a b "));         // data row: cells unpadded
    EXPECT_EQ(out[10], PadString("1:02", zeitWidth, 2) + u' ');
}

TEST_F(FileOutTest, LongEventNameAndDateAreWrittenWithoutBlanks)
{
    grid.Line(1).Add("A", col(1, 0, 100));
    grid.CalcLayout();
    grid.AddRow("x");
    // The head line is 60 characters wide here, and 58 of them leave two for the date. It does not
    // fit, so the line grows longer and neither part is cut.
    TRptTXTFileout out("T", dir.file("long.txt"), QString(58, u'E'), &grid);
    out.WriteFile();
    EXPECT_EQ(lines(dir.file("long.txt"))[1], QString(58, u'E') + NowText());
}

TEST_F(FileOutTest, EmptyReportGivesAnEmptyTextFileAndNoHtml)
{
    grid.CalcLayout();
    // Without rows the text file is still created, but not even its page head is written.
    writeText();
    EXPECT_TRUE(QFile::exists(dir.file("out.txt")));
    EXPECT_TRUE(readAll(dir.file("out.txt")).isEmpty());
    writeHtml();
    EXPECT_FALSE(QFile::exists(grid.HTM));
    EXPECT_TRUE(grid.WrittenFiles.isEmpty());
}

TEST_F(FileOutTest, HtmlCellStylesAndEscaping)
{
    sample(1, 1, 1, QStringLiteral(" <script>&\"x\""));
    TRptFont own = grid.DefaultFont;
    own.font.setBold(true);
    // Appears in the HTML as #008000.
    own.color = 0x008000;
    grid.Line(2).Label(1).Font = own;
    QString row;
    grid.NewLineRow(2, row);
    grid.SetLineCell(2, row, QStringLiteral("\x02kursiv"), test::sfRunner, 0);
    // The literal is split because "b" is a hex digit: in one piece, \x01b would be read as the
    // single character 1B. "\x02kursiv" needs no split, as "k" is no hex digit.
    grid.SetLineCell(2, row, QStringLiteral("\x01" "blau"), test::sfStatus, 0);
    grid.AddLineRow(2, row);
    const QString html = writeHtml();
    EXPECT_FALSE(html.contains(QStringLiteral("<script>")));
    EXPECT_TRUE(html.contains(QStringLiteral("OK Team 1 &lt;script&gt;&amp;&quot;x&quot;")));
    // Bold code in a column without own font: blue, size 2.
    EXPECT_TRUE(html.contains(QRegularExpression(QStringLiteral("<font size=2 color=#0000FF> *blau *</font>"))));
    // Italic code in a column with a bold green own font.
    EXPECT_TRUE(html.contains(QRegularExpression(QStringLiteral("<font size=2 color=#008000><i><b>kursiv *</b></i></font>"))))
        << html.toStdString();
    // The bold style codes of the title: blue text, never bold markup.
    EXPECT_TRUE(html.contains(QRegularExpression(QStringLiteral("<font size=2 color=#0000FF>H21 *</font>"))));
}

TEST_F(FileOutTest, TitleBoldMarksStayMarkupInHtml)
{
    grid.Header.Add("Kat", col(1, 0, 200));
    grid.Header.Add("Name", col(2, 200, 400));
    grid.Line(1).Add("A", col(1, 0, 100));
    grid.UseLine(1);
    grid.CalcLayout();
    // The bold marks at the start and end of the title pass through as markup, while "&" and "<i>"
    // within the text are escaped.
    grid.AddTitleRow("<b>H21\tHerren & <i></b>\t");
    const QString html = writeHtml();
    EXPECT_TRUE(html.contains(QRegularExpression(QStringLiteral("<b>H21 +Herren &amp; &lt;i&gt; *</b> "))))
        << html.toStdString();
}

TEST_F(FileOutTest, OnePageFilePerSectionWithIndex)
{
    sample(3, 2, 1);
    grid.HTMSepP = true;
    // Page files of an earlier run with more sections, and a file of the user.
    dir.write("erg_0004.htm", "alt");
    // This run has three sections, so pages 4 and 5 are out of date. The name is matched without
    // regard to case, while erg_alt.htm has no page number and must stay.
    dir.write("ERG_0005.HTM", "alt");
    dir.write("erg_alt.htm", "eigene Datei");
    const QString index = writeHtml();
    EXPECT_EQ(grid.WrittenFiles, (QStringList{dir.file("erg.htm"), dir.file("erg_0001.htm"), dir.file("erg_0002.htm"),
                                              dir.file("erg_0003.htm")}));
    for (int i = 1; i <= 3; ++i) {
        const QString page = QString::fromLatin1(readAll(dir.file(QStringLiteral("erg_000%1.htm").arg(i))));
        EXPECT_TRUE(index.contains(QStringLiteral("<a href=\"erg_000%1.htm\">").arg(i)));
        EXPECT_TRUE(page.contains(QStringLiteral("Herren %1").arg(20 + i))) << i;
        // Page 1 holds "Herren 21" and must not hold "Herren 22", the title of the next section;
        // this shows that the pages are cut at the titles.
        EXPECT_FALSE(page.contains(QStringLiteral("Herren %1").arg(21 + i))) << i;
        EXPECT_TRUE(page.contains(QStringLiteral("Laeufer"))) << i; // column titles on every page
        EXPECT_TRUE(page.contains(QStringLiteral("<a href=\"erg.htm\">Zurueck zur Hauptseite</a><br>"))) << i;
    }
    EXPECT_TRUE(index.endsWith(QStringLiteral("</table>\r\n</body>\r\n</html>\r\n")));
    EXPECT_FALSE(QFile::exists(dir.file("erg_0004.htm")));
    EXPECT_FALSE(QFile::exists(dir.file("ERG_0005.HTM")));
    EXPECT_TRUE(QFile::exists(dir.file("erg_alt.htm")));
    EXPECT_TRUE(QDir(dir.path()).entryList({"*.TXT", "*.txt"}).isEmpty()); // no temporary files left
}

TEST_F(FileOutTest, PagesWithoutSectionTitlesKeepTheWholeReport)
{
    test::SampleLayout(grid);
    grid.CalcLayout();
    grid.HTMSepP = true;
    // A page file from an earlier run; it has to go even though this run writes no page files
    // itself.
    dir.write("erg_0001.htm", "alt");
    QString row;
    grid.NewLineRow(1, row);
    grid.SetLineCell(1, row, "Einzeln", test::sfTeam, 0);
    grid.AddLineRow(1, row);
    const QString html = writeHtml();
    EXPECT_TRUE(html.contains(QStringLiteral("Einzeln")));
    EXPECT_FALSE(html.contains(QStringLiteral("Zurueck zur Hauptseite")));
    EXPECT_EQ(grid.WrittenFiles, QStringList{dir.file("erg.htm")});
    EXPECT_FALSE(QFile::exists(dir.file("erg_0001.htm")));
}

TEST_F(FileOutTest, RowsBeforeTheFirstSectionGoIntoTheFirstPage)
{
    test::SampleLayout(grid);
    grid.CalcLayout();
    grid.HTMSepP = true;
    // This row is added before any section title. It must turn up on page 1 and not in the index,
    // which would otherwise be the one place for it.
    QString row;
    grid.NewLineRow(1, row);
    grid.SetLineCell(1, row, "Vorweg", test::sfTeam, 0);
    grid.AddLineRow(1, row);
    test::SampleRows(grid, 2, 1, 1);
    const QString index = writeHtml();
    EXPECT_FALSE(index.contains(QStringLiteral("Vorweg")));
    EXPECT_TRUE(readAll(dir.file("erg_0001.htm")).contains("Vorweg"));
    EXPECT_FALSE(readAll(dir.file("erg_0002.htm")).contains("Vorweg"));
}

TEST_F(FileOutTest, WriteErrorsAreReportedNotRecorded)
{
    sample(1, 1, 1);
    dir.write("block", "file");
    // The constructor does not touch the file yet; the error comes from WriteFile(), and the list
    // of written files stays empty.
    TRptTXTFileout text("T", dir.file("block/out.txt"), "E", &grid);
    EXPECT_THROW(text.WriteFile(), EUserError);
    EXPECT_TRUE(grid.WrittenFiles.isEmpty());
    grid.HTM = dir.file("block/erg.htm");
    TRptHTMLFileout html("T", &writer, "E", &grid);
    EXPECT_THROW(html.WriteFile(), EUserError);
    EXPECT_TRUE(grid.WrittenFiles.isEmpty());
}
