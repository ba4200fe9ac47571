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
