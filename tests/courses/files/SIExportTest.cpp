/*
 * Exports courses from a small event and compares the written bytes, the counted lines and the
 * refused courses with fixed expectations. The constructor stores two courses before each test,
 * and a test adds more where it needs them. An expected message is queued with its answer before
 * the export runs, and a pending count of 0 afterwards shows that it was used up.
 */
#include "CourseFilesFixture.h"

#include "courses/files/SIManagerExport.h"

#include <QFile>

using namespace rdesk;

namespace {

class SIExportTest : public test::CourseFilesFixture
{
protected:
    SIExportTest()
    {
        addCourse(3, QStringLiteral("Herren Staffel"), 2, 2, 1, 150);
        setPart(3, 1, QStringLiteral("A"), 2.5, 40, {31, 32, 40});
        setPart(3, 1, QStringLiteral("B"), 2.7, 35, {33, 34, 40});
        setPart(3, 2, QStringLiteral("A"), 1.2, 10, {41, 42, 100});
        setPart(3, 2, QStringLiteral("B"), 1.0, 5, {43, 15, 100});
        addCourse(2, QStringLiteral("Damen mit einem sehr langen Bahnnamen"), 1, 1, -1, 0);
        setPart(2, 1, QStringLiteral("A"), 3.04, 0, {31, 45});
    }

    TInterfaceOptions options(TInterfaceFormat format, const QString &delimiter = QStringLiteral("\""))
    {
        TInterfaceOptions o;
        o.Format = format;
        o.Separator = QLatin1Char(';');
        o.TextDelimiter = delimiter;
        return o;
    }

    static QByteArray contents(const QString &path)
    {
        QFile f(path);
        // A file that cannot be opened gives "(missing)", which a comparison can tell from an
        // empty file.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }
};

} // namespace

TEST_F(SIExportTest, CombinationsComeInAscendingOrderTheLastPartFastest)
{
    EXPECT_EQ(ExportKombis(2, 3), (QStringList{"AA", "AB", "AC", "BA", "BB", "BC", "CA", "CB", "CC"}));
    EXPECT_EQ(ExportKombis(3, 1), (QStringList{"AAA"}));
    EXPECT_EQ(ExportKombis(5, 4).size(), 1024);
    EXPECT_EQ(ExportKombis(5, 4).at(1023), QStringLiteral("DDDDD"));
}

TEST_F(SIExportTest, TheFilesMatchTheGoldenFiles)
{
    for (auto [format, name] : {std::pair{ifCSV, "simanager.csv"}, std::pair{ifSSD, "simanager.ssd"}}) {
        const QString out = folder.file(QLatin1String(name));
        // Course 3 gives 2 x 2 = 4 combinations and course 2 gives 1, hence 5 lines. Course 99
        // does not exist here and is passed over without counting as refused.
        const TSIExportResult r = ExportSIManager(daten(), out, options(format), {3, 2, 99}, bahnen, parts);
        EXPECT_TRUE(r.Written);
        EXPECT_EQ(r.Lines, 5);
        EXPECT_TRUE(r.Refused.isEmpty());
        EXPECT_EQ(contents(out).toStdString(),
                  contents(QStringLiteral(RDESK_FILES_TEST_DIR "/golden/") + QLatin1String(name)).toStdString())
            << name;
    }
}

TEST_F(SIExportTest, CoursesWhoseNumbersDoNotFitOrWouldRepeatAreRefusedOneByOne)
{
    addCourse(5, QStringLiteral("Viele"), 5, 4);       // 1024 combinations
    addCourse(150, QStringLiteral("Gross"), 1, 1);     // 150000 has six digits
    addCourse(99, QStringLiteral("Grenze"), 3, 10);    // 99000..99999 fit
    messages.answer(mrOk, QStringLiteral("Bahn 5: mehr als 1000 Kombinationen"));
    // Course 3 adds 4 lines and course 99 adds 10 x 10 x 10 = 1000. The two refused courses add
    // none and do not stop the ones after them.
    const TSIExportResult r =
        ExportSIManager(daten(), folder.file(QStringLiteral("x.csv")), options(ifCSV), {5, 150, 3, 99}, bahnen, parts);
    ASSERT_EQ(r.Refused.size(), 2);
    EXPECT_TRUE(r.Refused.at(1).startsWith(QStringLiteral("Bahn 150: die Kombinations-Nummern passen nicht")));
    EXPECT_EQ(r.Lines, 4 + 1000);
    EXPECT_EQ(messages.pendingAnswers(), 0);
    EXPECT_TRUE(ExportRefusal(0, 1).contains(QStringLiteral("5 Stellen")));
    EXPECT_TRUE(ExportRefusal(100, 1).contains(QStringLiteral("5 Stellen")));
    EXPECT_TRUE(ExportRefusal(99, 1000).isEmpty());
}

TEST_F(SIExportTest, LettersTheFileCannotHoldAreNamedInOneWarning)
{
    addCourse(4, QStringLiteral("Łódź Ost"), 1, 1);
    setPart(4, 1, QStringLiteral("A"), 2.0, 20, {31});
    messages.answer(mrOk, QStringLiteral("Zeile 2: Łódź (Ł ź)"));
    const QString out = folder.file(QStringLiteral("lodz.csv"));
    EXPECT_TRUE(ExportSIManager(daten(), out, options(ifCSV), {4}, bahnen, parts).Written);
    EXPECT_EQ(messages.pendingAnswers(), 0);
    // Ł and ź become ?, while ó keeps its Latin-1 byte F3. The literal is split there because d is
    // a hexadecimal digit and would be read as part of the escape.
    EXPECT_TRUE(contents(out).contains("\"?\xF3" "d? Ost A\""));
}
