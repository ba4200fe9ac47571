#include "CourseFilesFixture.h"

#include "courses/files/XMLCondes.h"

#include "platform/Errors.h"

#include <QFile>

using namespace rdesk;

namespace {

const char kRelay[] = R"(<?xml version="1.0" encoding="ISO-8859-1"?>
<!DOCTYPE CourseData SYSTEM "IOFdata.dtd">
<CourseData>
  <IOFVersion version="2.0.3"/>
  <Course>
    <CourseName>Staffel; Herren</CourseName>
    <CourseId>7</CourseId>
    <ClassShortName>H21</ClassShortName>
    <ClassShortName>H21</ClassShortName>
    <Exporter>Condes 9</Exporter>
    <CourseSectionList>
      <StartPointCode>S1</StartPointCode>
      <CourseSection>
        <CourseSectionId>1</CourseSectionId>
        <CourseBranch>
          <CourseBranchId>A</CourseBranchId>
          <CourseControl><Sequence>1</Sequence><ControlCode>31</ControlCode><LegLength>123.4</LegLength></CourseControl>
          <CourseControl><Sequence>2</Sequence><ControlCode>40</ControlCode><LegLength>250.0</LegLength></CourseControl>
        </CourseBranch>
        <CourseBranch>
          <CourseBranchId>B</CourseBranchId>
          <CourseControl><Sequence>1</Sequence><ControlCode>32</ControlCode><LegLength unit="km">0.5</LegLength></CourseControl>
          <CourseControl><Sequence>2</Sequence><ControlCode>40</ControlCode><LegLength>250</LegLength></CourseControl>
        </CourseBranch>
      </CourseSection>
      <CourseSection>
        <CourseSectionId>2</CourseSectionId>
        <CourseBranch>
          <CourseBranchId>A</CourseBranchId>
          <CourseControl><Sequence>1</Sequence><ControlCode>33</ControlCode><LegLength>1000</LegLength></CourseControl>
        </CourseBranch>
      </CourseSection>
      <DistanceToFinish>150</DistanceToFinish>
    </CourseSectionList>
  </Course>
</CourseData>
)";

class XmlCourseImportTest : public test::CourseFilesFixture
{
protected:
    QString writeXml(const QString &name, const QByteArray &text)
    {
        const QString path = folder.file(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }
};

} // namespace

TEST_F(XmlCourseImportTest, TheReferenceCourseDataImportsItsControlsAndCourses)
{
    addCourse(5, QStringLiteral("Alt"), 1, 1);
    auto run = import(QStringLiteral(RDESK_REF_DIR "/iof/CourseData_example1.xml"), TCourseFileKind::Xml, 0, true);
    EXPECT_FALSE(run->RolledBack()) << qPrintable(logText(*run));
    EXPECT_TRUE(run->XmlError().isEmpty());
    EXPECT_EQ(run->Counts().CoursesInserted, 2);
    EXPECT_EQ(run->Counts().LinesInFile, 2);
    EXPECT_EQ(countOf(QStringLiteral("Bahnen")), 2);
    EXPECT_EQ(valueOf(QStringLiteral("Bahnen"), QStringLiteral("BahnNr"), 1, QStringLiteral("Bez")).toString(),
              QStringLiteral("Bane 01"));
    EXPECT_EQ(valueOf(QStringLiteral("Bahnen"), QStringLiteral("BahnNr"), 2, QStringLiteral("Bez")).toString(),
              QStringLiteral("Bane 02"));
    EXPECT_EQ(valueOf(QStringLiteral("Bahnen"), QStringLiteral("BahnNr"), 1, QStringLiteral("StartCodeNr")).toInt(), 1);
    EXPECT_EQ(valueOf(QStringLiteral("Bahnen"), QStringLiteral("BahnNr"), 1, QStringLiteral("ZielStr")).toInt(), 240);
    EXPECT_EQ(part(1, 1, QStringLiteral("A")),
              QStringLiteral("1/1A 7.353 km 0 m: 40 46 51 56 57 62 64 75 81 999 125 134 138 145 149 154 200"));
    EXPECT_EQ(part(2, 1, QStringLiteral("A")).section(u' ', 0, 1), QStringLiteral("2/1A 10.719"));
    // The event's 115 controls, the course control 999 and the start code 1.
    EXPECT_EQ(countOf(QStringLiteral("PosBes")), 117);
    EXPECT_TRUE(run->IgnoredTags().contains(QStringLiteral("MapPosition")));
}

TEST_F(XmlCourseImportTest, ADocumentOfAnotherTypeChangesNothingAndSaysSo)
{
    addCourse(5, QStringLiteral("Alt"), 1, 1);
    addControl(31);
    const QString before = picture();
    messages.answer(mrOk, QStringLiteral("EntryList"));
    EXPECT_THROW(import(QStringLiteral(RDESK_REF_DIR "/iof/EntryList_example2.xml"), TCourseFileKind::Xml, 0, true),
                 ESilentAbort);
    EXPECT_EQ(picture(), before);
    // Without a document type declaration the document element counts.
    messages.answer(mrOk, QStringLiteral("ResultList"));
    EXPECT_THROW(import(writeXml(QStringLiteral("r.xml"), "<ResultList><Course><CourseName>x</CourseName></Course></ResultList>"),
                        TCourseFileKind::Xml, 0, true),
                 ESilentAbort);
    EXPECT_EQ(picture(), before);
    // An empty document element of another name (found by fuzzing: it
    // escaped the import without a message).
    messages.answer(mrOk, QStringLiteral("Startliste"));
    EXPECT_THROW(import(writeXml(QStringLiteral("e.xml"), "<?xml version=\"1.0\"?>\n<Startliste/>"), TCourseFileKind::Xml, 0,
                        true),
                 ESilentAbort);
    EXPECT_EQ(picture(), before);
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

TEST_F(XmlCourseImportTest, SectionsAreTheParsAndBranchesTheVariantsWithLengthsInMetres)
{
    auto run = import(writeXml(QStringLiteral("relay.xml"), kRelay), TCourseFileKind::Xml, 0);
    EXPECT_FALSE(run->RolledBack()) << qPrintable(logText(*run));
    EXPECT_EQ(valueOf(QStringLiteral("Bahnen"), QStringLiteral("BahnNr"), 8, QStringLiteral("Bez")).toString(),
              QStringLiteral("Staffel; Herren"));
    EXPECT_EQ(valueOf(QStringLiteral("Bahnen"), QStringLiteral("BahnNr"), 8, QStringLiteral("AnzTb")).toInt(), 2);
    EXPECT_EQ(valueOf(QStringLiteral("Bahnen"), QStringLiteral("BahnNr"), 8, QStringLiteral("AnzVar")).toInt(), 2);
    EXPECT_EQ(valueOf(QStringLiteral("Bahnen"), QStringLiteral("BahnNr"), 8, QStringLiteral("ZielStr")).toInt(), 150);
    EXPECT_EQ(part(8, 1, QStringLiteral("A")), QStringLiteral("8/1A 0.3734 km 0 m: 31 40"));
    EXPECT_EQ(part(8, 1, QStringLiteral("B")), QStringLiteral("8/1B 0.75 km 0 m: 32 40"));
    EXPECT_EQ(part(8, 2, QStringLiteral("A")), QStringLiteral("8/2A 1 km 0 m: 33"));
    EXPECT_EQ(part(8, 2, QStringLiteral("B")), QStringLiteral("8/2B 0 km -1 m: "));
    EXPECT_TRUE(run->IgnoredTags().contains(QStringLiteral("Exporter")));
    EXPECT_TRUE(run->IgnoredTags().contains(QStringLiteral("IOFVersion")));

    // The reader's lines: class names once, each field followed by ";".
    auto reader = CreateXmlImport<TXMLImportCondes>();
    TXmlScanner scanner;
    ASSERT_TRUE(scanner.Scan(QByteArray(kRelay), *reader));
    EXPECT_EQ(reader->Lines().mid(0, 3),
              (QStringList{"\"8\";\"Staffel; Herren\";1;150;2;2;", "H21;", ";\"1\";\"A\";0.3734;0;\"31\";\"40\";"}));
}

TEST_F(XmlCourseImportTest, ScannerErrorsAreReportedAndTheCoursesBeforeThemImported)
{
    QByteArray broken(kRelay);
    broken.replace("</CourseData>", "<Course><CourseName>kaputt</CourseName><CourseId>9</Course>");
    auto run = import(writeXml(QStringLiteral("broken.xml"), broken), TCourseFileKind::Xml, 0);
    EXPECT_FALSE(run->XmlError().isEmpty());
    EXPECT_EQ(run->Counts().CoursesInserted, 1);
    EXPECT_EQ(countOf(QStringLiteral("Bahnen")), 1);
}

TEST_F(XmlCourseImportTest, LengthsAreMetresUnlessTheUnitSaysOtherwise)
{
    EXPECT_DOUBLE_EQ(XmlLengthKm(QStringLiteral("250"), {}), 0.25);
    EXPECT_DOUBLE_EQ(XmlLengthKm(QStringLiteral("123,4"), QStringLiteral("m")), 0.1234);
    EXPECT_DOUBLE_EQ(XmlLengthKm(QStringLiteral("1.5"), QStringLiteral("km")), 1.5);
    EXPECT_DOUBLE_EQ(XmlLengthKm(QStringLiteral("abc"), {}), 0.0);
    EXPECT_NEAR(XmlLengthKm(QStringLiteral("1000"), QStringLiteral("ft")), 0.3048, 1e-12);
}

TEST_F(XmlCourseImportTest, ACourseIdThatIsNoNumberGetsAnAutomaticNumberAndKeepsItsParts)
{
    QByteArray doc(kRelay);
    doc.replace("<CourseId>7</CourseId>", "<CourseId>H;7</CourseId>");
    auto run = import(writeXml(QStringLiteral("id.xml"), doc), TCourseFileKind::Xml, 3);
    EXPECT_EQ(run->Counts().AutoNumbers, 1);
    EXPECT_EQ(run->Counts().PartsFailed, 0) << qPrintable(logText(*run));
    EXPECT_EQ(part(9001, 1, QStringLiteral("A")), QStringLiteral("9001/1A 0.3734 km 0 m: 31 40"));
}

// A forked relay course written as the full list of its variations (three
// forks of four variants: 64 variations AAA to DDD) becomes parts that end
// where all variations meet, with the forks as variants.
TEST_F(XmlCourseImportTest, AFullListOfVariationsBecomesPartsWithVariants)
{
    QByteArray doc = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<!DOCTYPE CourseData SYSTEM \"IOFdata.dtd\">\n"
                     "<CourseData><Course><CourseName>Gabelung</CourseName><CourseId>3</CourseId>";
    const QString letters = QStringLiteral("ABCD");
    const auto control = [](int seq, int code) {
        return QStringLiteral("<CourseControl><Sequence>%1</Sequence><ControlCode>%2</ControlCode>"
                              "<LegLength>100</LegLength></CourseControl>")
            .arg(seq)
            .arg(code);
    };
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) {
                QString v = QStringLiteral("<CourseVariation><CourseVariationId>%1</CourseVariationId><Name>%2%3%4</Name>"
                                           "<CourseLength>900</CourseLength><StartPointCode>S1</StartPointCode>")
                                .arg(16 * i + 4 * j + k + 1)
                                .arg(letters[i])
                                .arg(letters[j])
                                .arg(letters[k]);
                const int codes[] = {31, 41 + i, 50, 51 + j, 60, 61 + k, 70};
                for (int n = 0; n < 7; ++n)
                    v += control(n + 1, codes[n]);
                v += QStringLiteral("<DistanceToFinish>150</DistanceToFinish></CourseVariation>");
                doc += v.toLatin1();
            }
    doc += "</Course></CourseData>";
    auto run = import(writeXml(QStringLiteral("forks.xml"), doc), TCourseFileKind::Xml, 0);
    const QString log = logText(*run);
    EXPECT_FALSE(run->RolledBack()) << qPrintable(log);
    EXPECT_EQ(run->Counts().CoursesInserted, 1) << qPrintable(log);
    EXPECT_EQ(run->Counts().PartsFailed, 0) << qPrintable(log);
    EXPECT_EQ(valueOf(QStringLiteral("Bahnen"), QStringLiteral("BahnNr"), 4, QStringLiteral("AnzTb")).toInt(), 3);
    EXPECT_EQ(valueOf(QStringLiteral("Bahnen"), QStringLiteral("BahnNr"), 4, QStringLiteral("AnzVar")).toInt(), 4);
    EXPECT_EQ(part(4, 1, QStringLiteral("A")), QStringLiteral("4/1A 0.3 km 0 m: 31 41 50"));
    EXPECT_EQ(part(4, 1, QStringLiteral("D")), QStringLiteral("4/1D 0.3 km 0 m: 31 44 50"));
    EXPECT_EQ(part(4, 2, QStringLiteral("C")), QStringLiteral("4/2C 0.2 km 0 m: 53 60"));
    EXPECT_EQ(part(4, 3, QStringLiteral("B")), QStringLiteral("4/3B 0.35 km 0 m: 62 70"));
}

// A control code that is not a number is a protocol row, and the list of
// ignored elements names only what was passed over.
TEST_F(XmlCourseImportTest, CodesThatAreNoNumbersAreListedAndOnlyIgnoredElementsNamed)
{
    QByteArray doc(kRelay);
    doc.replace("<ControlCode>32</ControlCode>", "<ControlCode>32a</ControlCode>");
    doc.replace("<CourseData>", "<CourseData><Control><ControlCode>X9</ControlCode></Control>"
                                "<Control><ControlCode>abc</ControlCode></Control>");
    auto run = import(writeXml(QStringLiteral("codes.xml"), doc), TCourseFileKind::Xml, 0);
    const QString log = logText(*run);
    EXPECT_TRUE(log.contains(QStringLiteral("Staffel; Herren: 32a => Postencode ist keine Zahl: nicht importiert")))
        << qPrintable(log);
    EXPECT_TRUE(log.contains(QStringLiteral("abc => Postencode ist keine Zahl: nicht importiert"))) << qPrintable(log);
    EXPECT_EQ(part(8, 1, QStringLiteral("B")), QStringLiteral("8/1B 0.75 km 0 m: 40"));
    const QStringList ignored = run->IgnoredTags();
    for (const char *read : {"CourseData", "CourseControl", "CourseSectionList", "Course", "CourseSection", "CourseBranch"})
        EXPECT_FALSE(ignored.contains(QLatin1String(read), Qt::CaseInsensitive)) << read;
    EXPECT_TRUE(ignored.contains(QStringLiteral("Sequence")));
    EXPECT_TRUE(ignored.contains(QStringLiteral("Exporter")));
}
