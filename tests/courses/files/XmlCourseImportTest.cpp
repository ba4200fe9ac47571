/*
 * Imports IOF course data into an event and checks what the tables then hold. The documents come
 * from a reference file, from the text kRelay with single elements replaced, or from code that
 * writes out lists of variations; the tests then read back courses, parts, log and counters.
 * Forked courses are checked twice, first as the import stores them and then as
 * SplitCourseVariations returns them without a database. Both checks walk the letter combinations
 * of the parts, since a split is right only if these give the file's variations and nothing else.
 */
#include "CourseFilesFixture.h"

#include "courses/files/CourseForks.h"
#include "courses/files/XMLCondes.h"

#include "platform/Errors.h"
#include "support/TestFolder.h"

#include <QFile>

using namespace rdesk;

namespace {

// One course holds several awkward cases: a ";" in the name, which is also the separator of the
// reader's lines, a class given twice, one leg in km among legs in metres, and a second section
// with one branch where the first has two. Tests replace elements by their exact text, so a
// changed spelling or space here would leave those replacements without effect.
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
    // The bytes are written as given, so the text must already be in the encoding that its XML
    // declaration names. The file is closed when f goes out of scope, before the caller can import
    // the returned path.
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
    // With true as the last argument the import replaces the stored courses: course 5 is gone
    // afterwards, as the count of 2 rows in Bahnen shows.
    auto run = import(test::requireRefFile(QStringLiteral("iof/CourseData_example1.xml")), TCourseFileKind::Xml, 0, true);
    EXPECT_FALSE(run->RolledBack()) << qPrintable(logText(*run));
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
    const QString entryList = test::requireRefFile(QStringLiteral("iof/EntryList_example2.xml"));
    messages.answer(mrOk, QStringLiteral("EntryList"));
    // The import runs in replacing mode, so the unchanged picture also shows that a refused
    // document does not cost the event its old courses.
    EXPECT_THROW(import(entryList, TCourseFileKind::Xml, 0, true), ESilentAbort);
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
    // CourseId 7 is stored as BahnNr 8: the import adds one to the number in the file.
    auto run = import(writeXml(QStringLiteral("relay.xml"), kRelay), TCourseFileKind::Xml, 0);
    EXPECT_FALSE(run->RolledBack()) << qPrintable(logText(*run));
    EXPECT_EQ(valueOf(QStringLiteral("Bahnen"), QStringLiteral("BahnNr"), 8, QStringLiteral("Bez")).toString(),
              QStringLiteral("Staffel; Herren"));
    EXPECT_EQ(valueOf(QStringLiteral("Bahnen"), QStringLiteral("BahnNr"), 8, QStringLiteral("AnzTb")).toInt(), 2);
    EXPECT_EQ(valueOf(QStringLiteral("Bahnen"), QStringLiteral("BahnNr"), 8, QStringLiteral("AnzVar")).toInt(), 2);
    EXPECT_EQ(valueOf(QStringLiteral("Bahnen"), QStringLiteral("BahnNr"), 8, QStringLiteral("ZielStr")).toInt(), 150);
    // Leg lengths are summed in km: 123.4 + 250.0 = 373.4 m gives 0.3734, and in variant B 0.5 km
    // + 250 m gives 0.75. The 150 m to the finish stay in ZielStr and are not added to the last
    // part, 8/2A, which has just its 1000 m.
    EXPECT_EQ(part(8, 1, QStringLiteral("A")), QStringLiteral("8/1A 0.3734 km 0 m: 31 40"));
    EXPECT_EQ(part(8, 1, QStringLiteral("B")), QStringLiteral("8/1B 0.75 km 0 m: 32 40"));
    EXPECT_EQ(part(8, 2, QStringLiteral("A")), QStringLiteral("8/2A 1 km 0 m: 33"));
    // Section 2 has no fork: its one branch is run in every variant.
    EXPECT_EQ(part(8, 2, QStringLiteral("B")), QStringLiteral("8/2B 1 km 0 m: 33"));
    EXPECT_TRUE(run->IgnoredTags().contains(QStringLiteral("Exporter")));
    EXPECT_TRUE(run->IgnoredTags().contains(QStringLiteral("IOFVersion")));

    // The reader's lines: class names once, each field followed by ";".
    auto reader = CreateXmlImport<TXMLImportCondes>();
    TXmlScanner scanner;
    ASSERT_TRUE(scanner.Scan(QByteArray(kRelay), *reader));
    // The first line holds the number, the name, the start code 1 from S1, the 150 m to the
    // finish, 2 parts and 2 variants. The quotes keep the ";" in the name from ending its field. A
    // part line starts with an empty field where the course line has its number.
    EXPECT_EQ(reader->Lines().mid(0, 3),
              (QStringList{"\"8\";\"Staffel; Herren\";1;150;2;2;", "H21;", ";\"1\";\"A\";0.3734;;\"31\";\"40\";"}));
}

// A document that is not well-formed is refused with the scanner's reason,
// also when complete courses come before the error.
TEST_F(XmlCourseImportTest, ADocumentThatIsNotWellFormedChangesNothing)
{
    addCourse(5, QStringLiteral("Alt"), 1, 1);
    const QString before = picture();
    QByteArray broken(kRelay);
    // The added course opens CourseId and then closes Course, so the error comes only after course
    // 7 has been read completely.
    broken.replace("</CourseData>", "<Course><CourseName>kaputt</CourseName><CourseId>9</Course>");
    messages.answer(mrOk, QStringLiteral("Fehler in der XML-Datei:"));
    EXPECT_THROW(import(writeXml(QStringLiteral("broken.xml"), broken), TCourseFileKind::Xml, 0, true), ESilentAbort);
    EXPECT_EQ(picture(), before);
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

TEST_F(XmlCourseImportTest, LengthsAreMetresUnlessTheUnitSaysOtherwise)
{
    // A missing unit means metres, and a comma is read like a decimal point. Text that is not a
    // number gives 0 instead of an error.
    EXPECT_DOUBLE_EQ(XmlLengthKm(QStringLiteral("250"), {}), 0.25);
    EXPECT_DOUBLE_EQ(XmlLengthKm(QStringLiteral("123,4"), QStringLiteral("m")), 0.1234);
    EXPECT_DOUBLE_EQ(XmlLengthKm(QStringLiteral("1.5"), QStringLiteral("km")), 1.5);
    EXPECT_DOUBLE_EQ(XmlLengthKm(QStringLiteral("abc"), {}), 0.0);
    EXPECT_NEAR(XmlLengthKm(QStringLiteral("1000"), QStringLiteral("ft")), 0.3048, 1e-12);
}

TEST_F(XmlCourseImportTest, ACourseIdThatIsNoNumberGetsAnAutomaticNumberAndKeepsItsParts)
{
    QByteArray doc(kRelay);
    // The new id also contains the separator of the reader's lines. The course still has to get a
    // number, here 9001, and its parts have to be stored under the same number to be found again.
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
                // Controls 31, 50, 60 and 70 are common to the 64 variations, the other three
                // depend on i, j and k. AAA runs 31 41 50 51 60 61 70 and DDD runs 31 44 50 54 60
                // 64 70.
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
    // The parts end at 50, 60 and 70, so 4/1A has three legs of 100 m. Unlike in the course given
    // as sections, the last part includes the run to the finish: 4/3B has 2 x 100 + 150 = 350 m.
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
    // Only the code is dropped. Its leg still counts, so the length stays 0.5 + 0.25 = 0.75 km.
    EXPECT_EQ(part(8, 1, QStringLiteral("B")), QStringLiteral("8/1B 0.75 km 0 m: 40"));
    const QStringList ignored = run->IgnoredTags();
    for (const char *read : {"CourseData", "CourseControl", "CourseSectionList", "Course", "CourseSection", "CourseBranch"})
        EXPECT_FALSE(ignored.contains(QLatin1String(read), Qt::CaseInsensitive)) << read;
    // Sequence is passed over, so its numbers have no say in the order of the controls.
    EXPECT_TRUE(ignored.contains(QStringLiteral("Sequence")));
    EXPECT_TRUE(ignored.contains(QStringLiteral("Exporter")));
}

namespace {

using Seq = QList<int>;

// Every way through forks given part by part: the first fork of every part
// first, the last part changing fastest.
QList<Seq> everyWay(const QList<QList<Seq>> &parts)
{
    // The single empty way is what the first part's forks are appended to; starting from an empty
    // list, the loops would have nothing to extend. The parts {a, b} and {c, d} give a, b and then
    // ac, ad, bc, bd. A part without a fork must be a list of one sequence, because an empty list
    // would remove every way.
    QList<Seq> ways{Seq{}};
    for (const QList<Seq> &forks : parts) {
        QList<Seq> next;
        for (const Seq &way : std::as_const(ways))
            for (const Seq &fork : forks)
                next << way + fork;
        ways = next;
    }
    return ways;
}

// IOF XML course data with one course given as its variations (legs of
// 100 m, 150 m to the finish), valid against the IOF 2.0.3 DTD.
QByteArray variationsXml(int courseId, const QList<Seq> &variations)
{
    QString doc = QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                                 "<!DOCTYPE CourseData SYSTEM \"IOFdata.dtd\">\n<CourseData>\n<Course>\n"
                                 "<CourseName>Staffel</CourseName><CourseId>%1</CourseId>\n")
                      .arg(courseId);
    for (qsizetype v = 0; v < variations.size(); ++v) {
        const Seq &codes = variations.at(v);
        doc += QStringLiteral("<CourseVariation><CourseVariationId>%1</CourseVariationId><CourseLength>%2</CourseLength>"
                              "<StartPointCode>S1</StartPointCode>")
                   .arg(v + 1)
                   .arg(100 * codes.size() + 150);
        for (qsizetype i = 0; i < codes.size(); ++i)
            doc += QStringLiteral("<CourseControl><Sequence>%1</Sequence><ControlCode>%2</ControlCode>"
                                  "<LegLength>100</LegLength></CourseControl>")
                       .arg(i + 1)
                       .arg(codes.at(i));
        doc += QStringLiteral("<FinishPointCode>F1</FinishPointCode><DistanceToFinish>150</DistanceToFinish>"
                              "</CourseVariation>\n");
    }
    doc += QStringLiteral("</Course>\n</CourseData>\n");
    return doc.toLatin1();
}

} // namespace

// A forked course given as the list of its variations keeps its forks, and
// every combination of letters a team can be given runs one of the file's
// variations (a course whose parts cannot hold that is refused): a part without a fork holds its
// controls in every variant. The check reads the stored parts and walks
// every combination of the course.
TEST_F(XmlCourseImportTest, EveryCombinationOfAForkedCourseIsAVariationOfTheFile)
{
    const QList<Seq> ab{{41, 50}, {42, 50}};
    const QList<Seq> abcd{{41, 50}, {42, 50}, {43, 50}, {44, 50}};
    struct Case
    {
        const char *name;
        QList<Seq> variations;
        int parts, variants;
    };
    // The fourth case has parts with one, two and three forks; the widest sets the 3 variants, and
    // the others must fill up the letters A to C with repeats. In the last case both variations
    // pass 50, but a part ending there would let a team run 41 and then 52, which the file does
    // not contain. The course therefore stays one part with 2 variants.
    const Case cases[] = {
        {"4 variations", everyWay({{{31, 41, 50}, {31, 42, 50}}, {{51, 60}, {52, 60}}}), 2, 2},
        {"8 variations", everyWay({{{31, 41, 50}, {31, 42, 50}}, {{51, 60}, {52, 60}}, {{61, 70}, {62, 70}}}), 3, 2},
        {"9 variations", everyWay({{{31, 41, 50}, {31, 42, 50}, {31, 43, 50}}, {{51, 60}, {52, 60}, {53, 60}}}), 2, 3},
        {"common first and last part", everyWay({{{31, 32}}, ab, {{51, 60}, {52, 60}, {53, 60}}, {{71, 72, 80}}}), 4, 3},
        {"64 variations, common last part",
         everyWay({{Seq{31} + abcd[0], Seq{31} + abcd[1], Seq{31} + abcd[2], Seq{31} + abcd[3]},
                   {{51, 60}, {52, 60}, {53, 60}, {54, 60}},
                   {{61, 70}, {62, 70}, {63, 70}, {64, 70}},
                   {{71, 72, 80}}}),
         4, 4},
        {"forks that depend on each other", {{31, 41, 50, 51, 60}, {31, 42, 50, 52, 60}}, 1, 2},
    };
    for (int c = 0; c < int(std::size(cases)); ++c) {
        const Case &k = cases[c];
        SCOPED_TRACE(k.name);
        auto run = import(writeXml(QStringLiteral("forks%1.xml").arg(c), variationsXml(c, k.variations)),
                          TCourseFileKind::Xml, 0);
        const QString log = logText(*run);
        ASSERT_EQ(run->Counts().CoursesInserted, 1) << qPrintable(log);
        EXPECT_EQ(run->Counts().PartsFailed, 0) << qPrintable(log);
        // CourseId c becomes course number c + 1. The courses of the earlier cases stay in the
        // tables, so the rows read below are filtered by this number.
        const int nr = c + 1;
        const int parts = valueOf(QStringLiteral("Bahnen"), QStringLiteral("BahnNr"), nr, QStringLiteral("AnzTb")).toInt();
        const int variants = valueOf(QStringLiteral("Bahnen"), QStringLiteral("BahnNr"), nr, QStringLiteral("AnzVar")).toInt();
        EXPECT_EQ(parts, k.parts);
        EXPECT_EQ(variants, k.variants);

        // The controls of every part and variant as stored.
        QMap<QPair<int, QString>, Seq> stored;
        db::Table t;
        t.SetDatabaseName(eventFolder);
        t.SetTableName(QStringLiteral("BahnTeil"));
        t.Open();
        for (t.First(); !t.Eof(); t.Next()) {
            if (t.FieldByName(QStringLiteral("BahnNr")).AsInteger() != nr)
                continue;
            Seq codes;
            // The codes fill the fields from CodeNr1 on, and the first one that is not above 0
            // ends them. The bound is tested first, so CodeNr65 is never asked for.
            for (int i = 1; i <= 64 && t.FieldByName(QStringLiteral("CodeNr%1").arg(i)).AsInteger() > 0; ++i)
                codes << t.FieldByName(QStringLiteral("CodeNr%1").arg(i)).AsInteger();
            stored[{t.FieldByName(QStringLiteral("TbNr")).AsInteger(), t.FieldByName(QStringLiteral("Var")).AsString()}] = codes;
        }
        // Every combination AA.., AB.., ... of the course.
        QSet<Seq> ways;
        int combinations = 1;
        for (int i = 0; i < parts; ++i)
            combinations *= variants;
        for (int n = 0; n < combinations; ++n) {
            Seq way;
            QString letters;
            // n is read as a number in base variants whose last digit belongs to the last part.
            // With 2 parts and 2 variants, n = 1 gives B for part 2 and then A for part 1, so AB.
            // As the loop runs backwards, letters and controls are both put in front.
            for (int i = parts, rest = n; i >= 1; --i, rest /= variants) {
                const QString letter(QChar(u'A' + rest % variants));
                letters.prepend(letter);
                // A missing key would make value() return an empty sequence and shorten the way,
                // so a part variant that was not stored ends the test here.
                ASSERT_TRUE(stored.contains({i, letter})) << i << qPrintable(letter);
                way = stored.value({i, letter}) + way;
            }
            EXPECT_TRUE(k.variations.contains(way)) << qPrintable(letters);
            // Repeated variants give equal ways, which the set holds once: the fourth case has 3 x
            // 3 x 3 x 3 = 81 combinations for 1 x 2 x 3 x 1 = 6 variations.
            ways.insert(way);
        }
        // No fork is lost: every variation is a combination.
        for (const Seq &v : k.variations)
            EXPECT_TRUE(ways.contains(v));
        if (nr == 4) {
            // The length of a part variant: its legs, the last part's with the run-in.
            EXPECT_EQ(part(4, 1, QStringLiteral("C")), QStringLiteral("4/1C 0.2 km 0 m: 31 32"));
            EXPECT_EQ(part(4, 4, QStringLiteral("C")), QStringLiteral("4/4C 0.45 km 0 m: 71 72 80"));
        }
    }
}

// The split itself, checked by walking every combination of its parts.
TEST(CourseForksTest, TheCombinationsOfTheSplitAreTheVariations)
{
    const auto variationsOf = [](const QList<Seq> &codes) {
        QList<TCourseVariation> v;
        for (const Seq &c : codes)
            v << TCourseVariation{QVector<int>(c.begin(), c.end()), QVector<double>(c.size(), 0.1), 0.15};
        return v;
    };
    // Twelve stretches in a row: a fixed start, ten forks of two ways each and a fixed end,
    // together 1024 variations. The first fork is 100 109 or 101 109, the last 190 199 or 191 199.
    QList<QList<Seq>> tenForks{{{31, 32}}};
    for (int f = 0; f < 10; ++f)
        tenForks << QList<Seq>{{100 + 10 * f, 109 + 10 * f}, {101 + 10 * f, 109 + 10 * f}};
    tenForks << QList<Seq>{{998, 999}};
    struct Case
    {
        const char *name;
        QList<Seq> variations;
        int parts, variants;
        bool exact;
    };
    // A parts value of -1 leaves the number of parts unchecked. The two butterfly orders meet at
    // the middle 50, but independent choices on both sides of it would allow the loop 41 42 twice.
    // The twelve stretches of the third case give 10 parts, as the fixed ones join the forks
    // beside them. Eleven ways without a common control would need 11 variants in one part; the
    // result is no parts and 0 variants.
    const Case cases[] = {
        {"one way", {{31, 32, 33}}, 1, 1, true},
        {"butterfly loops in either order", {{31, 50, 41, 42, 50, 43, 44, 50, 60}, {31, 50, 43, 44, 50, 41, 42, 50, 60}}, -1, 2, true},
        {"ten forks between common parts: the common parts join them", everyWay(tenForks), 10, 2, true},
        {"eleven ways without a common control",
         {{31}, {32}, {33}, {34}, {35}, {36}, {37}, {38}, {39}, {40}, {41}}, 0, 0, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const TForkedCourse c = SplitCourseVariations(variationsOf(k.variations));
        if (k.parts >= 0) {
            EXPECT_EQ(c.Parts.size(), k.parts);
        }
        EXPECT_EQ(c.Variants, k.variants);
        EXPECT_EQ(c.Exact, k.exact);
        if (c.Parts.isEmpty())
            continue;
        QSet<Seq> ways;
        QList<int> letters(c.Parts.size(), 0);
        for (bool more = true; more;) {
            Seq way;
            for (qsizetype t = 0; t < c.Parts.size(); ++t) {
                // The indices run up to Variants - 1 in every part, so a part with fewer entries
                // would be read past its end.
                ASSERT_EQ(c.Parts.at(t).size(), c.Variants);
                way += Seq(c.Parts.at(t).at(letters.at(t)).Codes.begin(), c.Parts.at(t).at(letters.at(t)).Codes.end());
            }
            EXPECT_TRUE(k.variations.contains(way));
            ways.insert(way);
            more = false;
            // The last index is raised first; one that reaches Variants goes back to 0 and carries
            // to the part before it. With 2 parts and 2 variants the order is 00, 01, 10, 11. When
            // the first index wraps as well, more stays false and the walk ends.
            for (qsizetype t = c.Parts.size(); t-- > 0 && !more;) {
                more = ++letters[t] < c.Variants;
                if (!more)
                    letters[t] = 0;
            }
        }
        // Each way was found among the variations, so an equal number of distinct ones means that
        // none is lost.
        EXPECT_EQ(ways.size(), QSet<Seq>(k.variations.begin(), k.variations.end()).size());
    }
}
