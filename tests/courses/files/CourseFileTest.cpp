/*
 * Tests course files in both directions: courses written as delimited or fixed-width text, and
 * such text parsed or imported again. makeCourses() fills the event's tables and options() sets
 * the output format, then the writers read the fixture's bahnen and parts tables. The two tests
 * that read a whole file back take picture() before the import and compare it afterwards, so the
 * courses must be in place first. Number formatting and fixed-width parsing are tested on plain
 * strings, without courses.
 */
#include "CourseFilesFixture.h"

#include "courses/files/BahnDatei.h"

#include "data/AppCfgAllg.h"

using namespace rdesk;

namespace {

class CourseFileTest : public test::CourseFilesFixture
{
protected:
    void makeCourses()
    {
        // Two parts of three variants give six part rows. The semicolon in the name is also the
        // separator set by options(), so in a CSV file the name survives only if it is quoted on
        // writing and the quotes are respected on reading.
        addCourse(7, QStringLiteral("Herren; lang"), 2, 3, 1, 150);
        setPart(7, 1, QStringLiteral("A"), 12.34, 40, {31, 32, 40});
        setPart(7, 1, QStringLiteral("B"), 0.0, 0, {35, 36, 40});
        setPart(7, 1, QStringLiteral("C"), 2.5, 10, {39, 41, 40});
        setPart(7, 2, QStringLiteral("A"), 1.375, 5, {33, 34, 50});
        QList<int> all;
        for (int i = 0; i < 64; ++i)
            all << 100 + i;
        // The 64 codes fill CodeNr1 to CodeNr64, so no empty code marks the end of this row. Part
        // 2C is not set at all and keeps what addCourse() gave it.
        setPart(7, 2, QStringLiteral("B"), 3.0, 5, all);
        addCourse(12, QStringLiteral("Damen"), 1, 1, -1, 0);
        setPart(12, 1, QStringLiteral("A"), 4.2, 0, {31, 32});
        // Start code 1 and every code used in the parts above get a control row. picture() lists
        // the controls, so one added by an import would show as a difference.
        for (int c : {1, 31, 32, 33, 34, 35, 36, 39, 40, 41, 50})
            addControl(c);
        for (int i = 0; i < 64; ++i)
            addControl(100 + i);
    }

    TInterfaceOptions options(TInterfaceFormat format, const QString &delimiter = QStringLiteral("\""))
    {
        TInterfaceOptions o;
        o.Format = format;
        o.Separator = QLatin1Char(';');
        o.TextDelimiter = delimiter;
        return o;
    }
};

} // namespace

TEST_F(CourseFileTest, BlocksHoldTheCourseLineThePartRowsInOrderAndTheEndLine)
{
    makeCourses();
    const QStringList csv = CourseFileBlock(options(ifCSV), 7, bahnen, parts).split(QStringLiteral("\r\n"));
    // One course line, six part rows and the end line make eight. A line break after the end line
    // would add an empty ninth element.
    ASSERT_EQ(csv.size(), 8);
    // After the name come StartCodeNr 1, ZielStr 150, AnzVar 3 and AnzTb 2: variants stand before
    // parts, the reverse of the arguments of addCourse().
    EXPECT_EQ(csv.at(0), QStringLiteral("7;\"Herren; lang\";1;150;3;2;"));
    EXPECT_EQ(csv.at(1), QStringLiteral("7;1;A;\"12.34\";40;31;32;40;"));
    EXPECT_EQ(csv.at(2), QStringLiteral("7;1;B;\"0.0\";0;35;36;40;"));
    EXPECT_EQ(csv.at(4), QStringLiteral("7;2;A;\"1.375\";5;33;34;50;"));
    // Row 2B: number, part, variant, length and climb each end in a separator, which makes 5, and
    // each of the 64 codes adds one.
    EXPECT_EQ(csv.at(5).count(u';'), 5 + 64);
    EXPECT_EQ(csv.at(7), QStringLiteral("//***"));

    const QStringList ssd = CourseFileBlock(options(ifSSD), 7, bahnen, parts).split(QStringLiteral("\r\n"));
    EXPECT_EQ(ssd.at(0), QStringLiteral("    7Herren; lang                    1  150    3    2"));
    // The columns add up: 5 for the number, 30 for the name, 3 for the start code and 5 for each
    // of the last three numbers.
    EXPECT_EQ(ssd.at(0).size(), 53);
    EXPECT_EQ(ssd.at(1), QStringLiteral("    7 1A       12.34   40 31 32 40"));
    // A course number that is not in the table gives this marker instead of a block.
    EXPECT_EQ(CourseFileBlock(options(ifSSD), 99, bahnen, parts), QStringLiteral("???"));
}

TEST_F(CourseFileTest, CodesEndAtTheFirstEmptyOneAndLongNamesAreCut)
{
    addCourse(3, QString(35, u'x'), 1, 1);
    // 45 stands behind the empty code -1, so both formats must end the row after 32.
    setPart(3, 1, QStringLiteral("A"), 1.0, 0, {31, 32, -1, 45});
    const QStringList ssd = CourseFileBlock(options(ifSSD), 3, bahnen, parts).split(QStringLiteral("\r\n"));
    EXPECT_EQ(ssd.at(0).mid(5, 30), QString(30, u'x'));
    EXPECT_TRUE(ssd.at(1).endsWith(QStringLiteral(" 31 32")));
    const QStringList bare = CourseFileBlock(options(ifCSV, QString()), 3, bahnen, parts).split(QStringLiteral("\r\n"));
    EXPECT_EQ(bare.at(1), QStringLiteral("3;1;A;1.0;0;31;32;"));
}

TEST_F(CourseFileTest, LengthsKeepTheirDecimals)
{
    // Up to four decimals are kept and a whole number still shows one, so 5.0 becomes "5.0" and
    // not "5".
    const std::pair<double, const char *> cases[] = {
        {12.34, "12.34"}, {0.0, "0.0"}, {12.3, "12.3"}, {0.3734, "0.3734"}, {5.0, "5.0"}, {1.0005, "1.0005"}};
    for (const auto &[km, text] : cases) {
        EXPECT_EQ(FormatCourseKm(km), QLatin1String(text));
        // None of the cases has this value, so a parser that reports success without setting the
        // result fails here.
        double back = -1;
        ASSERT_TRUE(ParseCourseKm(FormatCourseKm(km), back));
        EXPECT_DOUBLE_EQ(back, km);
    }
    double v = 0;
    EXPECT_TRUE(ParseCourseKm(QStringLiteral("2,5"), v));
    EXPECT_DOUBLE_EQ(v, 2.5);
    EXPECT_FALSE(ParseCourseKm(QString(), v));
    EXPECT_FALSE(ParseCourseKm(QStringLiteral("abc"), v));
}

TEST_F(CourseFileTest, FixedWidthPartLinesAreReadInBothPartNumberWidths)
{
    TCourseFileFormat ssd;
    ssd.Ssd = true;
    // The part number takes two columns in the first line and five in the second; everything after
    // it is the same, so the reader has to find out which width it has.
    const QString narrow = QStringLiteral("    7 2B        3.5    5 31 32 40");
    const QString wide = QStringLiteral("    7    2B        3.5    5 31 32 40");
    for (const QString &line : {narrow, wide}) {
        const TPartLine p = ParsePartLine(ssd, line);
        EXPECT_EQ(p.BahnNr, 7) << qPrintable(line);
        EXPECT_EQ(p.TbNr, 2) << qPrintable(line);
        EXPECT_EQ(p.Var, QStringLiteral("B")) << qPrintable(line);
        EXPECT_EQ(p.KmText, QStringLiteral("3.5")) << qPrintable(line);
        EXPECT_EQ(p.BahnHm, 5) << qPrintable(line);
        // The list may be longer than the codes in the line; just its first three entries are
        // compared.
        EXPECT_EQ(p.Codes.mid(0, 3), (QStringList{"31", "32", "40"})) << qPrintable(line);
    }
    const TCourseLine c = ParseCourseLine(ssd, QStringLiteral("   12Damen                           1    0    2    3"));
    EXPECT_EQ(c.BahnNr, 12);
    EXPECT_EQ(c.Bez, QStringLiteral("Damen"));
    EXPECT_EQ(c.StartCodeNr, 1);
    EXPECT_EQ(c.ZielStr, 0);
    EXPECT_EQ(c.AnzVar, 2);
    EXPECT_EQ(c.AnzTb, 3);
}

TEST_F(CourseFileTest, CsvAndSsdFilesRoundTripThroughTheImport)
{
    makeCourses();
    // Taken once, before the loop: the second format is imported over what the first one left and
    // must still arrive at this picture.
    const QString before = picture();
    for (TInterfaceFormat format : {ifCSV, ifSSD}) {
        const QString file = folder.file(format == ifSSD ? QStringLiteral("bahnen.ssd") : QStringLiteral("bahnen.csv"));
        ASSERT_TRUE(WriteCourseFile(file, options(format), {7, 12}, bahnen, parts));
        auto run = import(file, format == ifSSD ? TCourseFileKind::Ssd : TCourseFileKind::Csv, 0);
        EXPECT_TRUE(run->FormatLinesOk());
        EXPECT_FALSE(run->RolledBack()) << qPrintable(logText(*run));
        EXPECT_EQ(run->Counts().CoursesInserted, 2);
        EXPECT_EQ(run->Counts().PartsInserted, 7); // mode 0 made every part row anew
        EXPECT_EQ(run->Counts().PartsChanged, 0);
        EXPECT_EQ(run->Counts().PartsFailed, 0);
        EXPECT_EQ(picture(), before) << "format " << int(format);
    }
}

TEST_F(CourseFileTest, TheFormatTestComparesTheFirstTwoTitlesOfBothLines)
{
    makeCourses();
    const QString file = folder.file(QStringLiteral("semi.csv"));
    ASSERT_TRUE(WriteCourseFile(file, options(ifCSV), {7}, bahnen, parts));
    TCourseImportOptions o;
    o.FileName = file;
    o.Separator = QLatin1Char(';');
    // No Run() is needed, the format lines can be judged right after construction. Each check
    // builds a new import because the options are handed over in the constructor.
    EXPECT_TRUE(TCourseImport(daten(), eventFolder, o).FormatLinesOk());
    o.Separator = QLatin1Char(',');
    EXPECT_FALSE(TCourseImport(daten(), eventFolder, o).FormatLinesOk());
    const QString empty = writeLines(QStringLiteral("empty.csv"), {});
    o.FileName = empty;
    o.Separator = QLatin1Char(';');
    EXPECT_FALSE(TCourseImport(daten(), eventFolder, o).FormatLinesOk());
}

// The program's own course file read back into the same event changes
// nothing, whether it updates or adds and updates.
TEST_F(CourseFileTest, ACourseFileReadBackIntoTheSameEventChangesNothing)
{
    makeCourses();
    const QString before = picture();
    const QString file = folder.file(QStringLiteral("bahnen.csv"));
    ASSERT_TRUE(WriteCourseFile(file, options(ifCSV), {7, 12}, bahnen, parts));
    for (const int mode : {3, 1}) {
        SCOPED_TRACE(mode);
        auto run = import(file, TCourseFileKind::Csv, mode);
        EXPECT_FALSE(run->RolledBack()) << qPrintable(logText(*run));
        // A course found again counts as changed even when its content stays the same; that
        // nothing differs is shown by the picture below.
        EXPECT_EQ(run->Counts().CoursesChanged, 2);
        EXPECT_EQ(run->Counts().CoursesInserted, 0);
        EXPECT_EQ(run->Counts().PartsFailed, 0);
        EXPECT_EQ(picture(), before);
    }
}

TEST_F(CourseFileTest, LettersTheFileCannotHoldAreNamedInOneWarning)
{
    addCourse(13, QStringLiteral("Dvořák"), 1, 1);
    setPart(13, 1, QStringLiteral("A"), 4.0, 0, {31});
    // The answer must be queued before writing, since the message appears during
    // WriteCourseFile(). The á is not listed: the file can hold it, unlike the ř.
    messages.answer(mrOk, QStringLiteral("Zeile 3: Dvořák (ř)"));   // after the two format lines
    ASSERT_TRUE(WriteCourseFile(folder.file(QStringLiteral("dvorak.csv")), options(ifCSV), {13}, bahnen, parts));
    EXPECT_EQ(messages.pendingAnswers(), 0);
}
