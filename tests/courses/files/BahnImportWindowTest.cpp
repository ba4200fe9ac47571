// The course import window: options, checks before the run, the log with its
// summary on the shipped layout, and a screenshot.

#include "BahnImportWindowFixture.h"

#include <QComboBox>
#include <QDir>

#include <algorithm>

using namespace rdesk;
using namespace rdesk::test;

namespace {

using BahnImportWindowTest = test::BahnImportWindowFixture;

// Course data with relay courses of two sections (a fork of two in the
// first), course ids 1..n.
QByteArray relayCourses(int n)
{
    QByteArray doc = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<!DOCTYPE CourseData SYSTEM \"IOFdata.dtd\">\n"
                     "<CourseData>\n";
    for (int c = 1; c <= n; ++c) {
        doc += QStringLiteral("<Course><CourseName>Bahn %1</CourseName><CourseId>%1</CourseId><CourseSectionList>"
                              "<StartPointCode>S1</StartPointCode>")
                   .arg(c)
                   .toLatin1();
        for (int section = 1; section <= 2; ++section) {
            doc += QStringLiteral("<CourseSection><CourseSectionId>%1</CourseSectionId>").arg(section).toLatin1();
            for (int branch = 0; branch < 3 - section; ++branch)
                doc += QStringLiteral("<CourseBranch><CourseBranchId>%1</CourseBranchId><CourseControl>"
                                      "<ControlCode>%2</ControlCode><LegLength>200</LegLength></CourseControl>"
                                      "<CourseControl><ControlCode>%3</ControlCode><LegLength>300</LegLength>"
                                      "</CourseControl></CourseBranch>")
                           .arg(QChar(u'A' + branch))
                           .arg(30 + 10 * section + branch + c)
                           .arg(100 * section)
                           .toLatin1();
            doc += "</CourseSection>";
        }
        doc += "<DistanceToFinish>150</DistanceToFinish></CourseSectionList></Course>\n";
    }
    return doc + "</CourseData>\n";
}

// Course data with one course (id 4, imported as course 5) given as its
// variations, 100 m legs, and a plain course (id 7, course 8).
QByteArray variationCourse(const QList<QList<int>> &variations)
{
    QByteArray doc = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<!DOCTYPE CourseData SYSTEM \"IOFdata.dtd\">\n"
                     "<CourseData>\n<Course><CourseName>Einzel</CourseName><CourseId>7</CourseId><CourseVariation>"
                     "<CourseControl><ControlCode>31</ControlCode></CourseControl></CourseVariation></Course>\n"
                     "<Course><CourseName>Staffel</CourseName><CourseId>4</CourseId>\n";
    for (qsizetype v = 0; v < variations.size(); ++v) {
        doc += QStringLiteral("<CourseVariation><CourseVariationId>%1</CourseVariationId><StartPointCode>S1</StartPointCode>")
                   .arg(v + 1)
                   .toLatin1();
        for (int code : variations.at(v))
            doc += QStringLiteral("<CourseControl><ControlCode>%1</ControlCode><LegLength>100</LegLength></CourseControl>")
                       .arg(code)
                       .toLatin1();
        doc += "<DistanceToFinish>150</DistanceToFinish></CourseVariation>\n";
    }
    return doc + "</Course>\n</CourseData>\n";
}

// One OCAD relay export line: start number.leg, the start, 100 m legs to the
// codes, the finish.
QString ocadLine(const QString &nr, const QList<int> &codes)
{
    QString line = QStringLiteral("1;\"Staffel\";%1;x;120;S1;").arg(nr);
    for (int code : codes)
        line += QStringLiteral("0.100;%1;").arg(code);
    return line + QStringLiteral("0.150;F1");
}

} // namespace

TEST_F(BahnImportWindowTest, TheOptionsAreCheckedAndTheImportRunsAsTheWindowsReport)
{
    radio("rb_CSV")->click();
    window->findChild<QComboBox *>(QStringLiteral("fld_CSVDelimiter"))->setCurrentIndex(4);
    window->fld_CSVDelimiterClick();
    radio("rb_BahnAddUpdate")->click();
    radio("rb_ImportPostenUse")->click();

    fileField()->setText(folder.file(QStringLiteral("none.csv")));
    messages.answer(mrOk, QStringLiteral("unvollstaendige Eingabe"));
    window->findChild<QLineEdit *>(QStringLiteral("fld_CSVDelimiterChar"))->setText(QStringLiteral(" "));
    EXPECT_THROW(window->miImportClick(), ESilentAbort);
    window->findChild<QLineEdit *>(QStringLiteral("fld_CSVDelimiterChar"))->setText(QStringLiteral("|"));
    messages.answer(mrOk, QStringLiteral("Datei nicht gefunden"));
    EXPECT_THROW(window->miImportClick(), ESilentAbort);

    const QString file = folder.file(QStringLiteral("bahnen.csv"));
    ASSERT_TRUE(writeTextLines(file, {QStringLiteral("Bahnnummer|Bahn|Start|Ziel|Var|Teilb"),
                                      QStringLiteral("Bahnnummer|Tb.Nr.|Var.|km|Hm|Posten1"),
                                      QStringLiteral("4|\"Herren\"|1|120|2|1|"), QStringLiteral("4|1|A|\"2.35\"|40|31|32|"),
                                      QStringLiteral("4|1|C|\"2.35\"|40|31|32|"), QStringLiteral("//***")}));
    fileField()->setText(file);
    // Overwriting refused: nothing happens.
    messages.answer(mrNo, QStringLiteral("Die Bahnen werden ueberschrieben."));
    EXPECT_THROW(window->miImportClick(), ESilentAbort);
    EXPECT_FALSE(window->IsReportMode());

    messages.answer(mrYes, QStringLiteral("Die Bahnen werden ueberschrieben."));
    window->miImportClick();
    ASSERT_TRUE(window->IsReportMode());
    EXPECT_EQ(messages.pendingAnswers(), 0);
    EXPECT_EQ(window->Counts.CoursesInserted, 1);
    EXPECT_EQ(window->Counts.PartsInserted, 2); // the new course's 1A and 1B
    EXPECT_EQ(window->Counts.PartsChanged, 0);
    EXPECT_EQ(window->Counts.PartsFailed, 1);
    EXPECT_EQ(window->Counts.ControlsInserted, 3);
    const QStringList log = rowsOf(rkLine + 1);
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log.at(0).startsWith(QStringLiteral("4 Herren; 1; 2\tBahn neu eingefuegt"))) << qPrintable(log.at(0));
    EXPECT_TRUE(log.at(1).contains(QStringLiteral("Teilbahn/Variante unbekannt")));
    const QStringList counts = rowsOf(rkLine + 2);
    EXPECT_TRUE(counts.contains(QStringLiteral("Bahnen\t1\t0\t0\t"))) << qPrintable(counts.join(u'\n'));
    EXPECT_TRUE(counts.contains(QStringLiteral("Postens\t3\t0\t0\t")));

    // The choices are kept for the next time.
    EXPECT_EQ(NavAppCfg->EvImportCourseAction, 3);
    EXPECT_FALSE(NavAppCfg->CoursesImportControlsNew);
    EXPECT_EQ(UrAppCfg->CSVDelimChar, QLatin1Char('|'));

    const QString dir = QStringLiteral(RDESK_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    window->resize(900, 700);
    window->show();
    EXPECT_TRUE(window->grab().save(dir + QStringLiteral("/courses_import_log.png")));
    window->miReportEndeClick();
    EXPECT_TRUE(window->grab().save(dir + QStringLiteral("/courses_import_window.png")));
}

TEST_F(BahnImportWindowTest, AnOcadFileKeepsItsNameAndTheDelimiterControlsAreOff)
{
    radio("rb_OCAD")->click();
    EXPECT_FALSE(window->findChild<QComboBox *>(QStringLiteral("fld_CSVDelimiter"))->isEnabled());
    EXPECT_EQ(window->Kind(), TCourseFileKind::Ocad);
    fileField()->setText(QStringLiteral("/daten/staffel.txt"));
    radio("rb_CondesXML")->click();
    EXPECT_TRUE(fileField()->text().isEmpty());
    radio("rb_OCAD")->click();
    EXPECT_EQ(fileField()->text(), QStringLiteral("/daten/staffel.txt"));
    window->AskFileName = [](const QString &, const QString &, const QString &filter) {
        EXPECT_EQ(filter, QStringLiteral("Alle Dateien (*.*)"));
        return QStringLiteral("/daten/other.txt");
    };
    window->btn_ImportFilenameClick();
    EXPECT_EQ(fileField()->text(), QStringLiteral("/daten/other.txt"));
}

TEST_F(BahnImportWindowTest, AnXmlFileOfAnotherKindIsRefusedBeforeTheQuestions)
{
    radio("rb_CondesXML")->click();
    fileField()->setText(test::requireRefFile(QStringLiteral("iof/EntryList_example2.xml")));
    messages.answer(mrOk, QStringLiteral("keine Bahndaten (CourseData): EntryList"));
    EXPECT_THROW(window->miImportClick(), ESilentAbort);
    EXPECT_FALSE(window->IsReportMode());
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

// An OCAD relay file with an unreadable line of one category: the log names
// the line, the category left as it was and the course it still runs, which
// the category imported beside it no longer deletes.
TEST_F(BahnImportWindowTest, TheOcadLogSaysWhatHappenedToEachCategoryAndOldCourse)
{
    const QString ev = eventFolder(1);
    addRow(ev, QStringLiteral("Bahnen"), {{"BahnNr", 50}, {"Bez", "Alt"}, {"AnzTb", 1}, {"AnzVar", 1}});
    for (int k = 1; k <= 2; ++k) {
        addRow(ev, QStringLiteral("Kat"), {{"KatNr", k}, {"KatKurz", QStringLiteral("K%1").arg(k)}, {"AnzL", 2},
                                           {"BahnNr1", 50}, {"BahnNr2", 50}});
        addRow(ev, QStringLiteral("Teiln"), {{"IdNr", k}, {"StartNr", k}, {"KatNr", k}, {"ClubNr", 1}});
        for (int leg = 1; leg <= 2; ++leg)
            addRow(ev, QStringLiteral("TeilnSt"), {{"IdNr", 2 * k + leg}, {"StIdNr", k}, {"LNr", leg}, {"Var", "A"}});
    }
    const QString file = folder.file(QStringLiteral("ocad.txt"));
    ASSERT_TRUE(writeTextLines(file, {QStringLiteral("1;S;1.1;x;120;S1;0.1;31;0.1;40;0.1;F1"),
                                      QStringLiteral("1;S;1.2;x;120;S1;0.1;32;0.1;40;0.1;F1"),
                                      QStringLiteral("1;S;2.1;x;120;S1;0.1;31;0.1;40;0.1;F1"),
                                      QStringLiteral("1;S;2.;x;120;S1;0.1;32;0.1;40;0.1;F1")}));
    radio("rb_OCAD")->click();
    radio("rb_BahnAddUpdate")->click();
    fileField()->setText(file);
    messages.answer(mrYes, QStringLiteral("Die Bahnen werden ueberschrieben."));
    window->miImportClick();
    ASSERT_TRUE(window->IsReportMode());
    const QString log = rowsOf(rkLine + 1).join(u'\n');
    for (const char *row : {"1;S;2.;x;120;S1;0.1;32;0.1;40;0.1;F1\tZeile nicht lesbar", "K2\tZeile nicht lesbar",
                            "K2\tKategorie bleibt unveraendert", "50 Alt\tBahn wird noch verwendet: nicht geloescht"})
        EXPECT_TRUE(log.contains(QLatin1String(row))) << row << '\n' << qPrintable(log);
    EXPECT_EQ(value(ev, QStringLiteral("Bahnen"), QStringLiteral("BahnNr"), 50, QStringLiteral("Bez")).toString(), "Alt");
    EXPECT_EQ(value(ev, QStringLiteral("Kat"), QStringLiteral("KatNr"), 2, QStringLiteral("BahnNr2")).toInt(), 50);
    EXPECT_EQ(value(ev, QStringLiteral("Kat"), QStringLiteral("KatNr"), 1, QStringLiteral("BahnNr2")).toInt(), 9001);
    EXPECT_EQ(value(ev, QStringLiteral("TeilnSt"), QStringLiteral("IdNr"), 6, QStringLiteral("Var")).toString(), "A");
}

// Course data broken off in the middle of a course is not well-formed: in no
// mode does it change the event, and the scanner's reason comes as an error
// before the overwrite question.
TEST_F(BahnImportWindowTest, CourseDataBrokenOffChangesNothingInAnyMode)
{
    const int courses = 5;
    const QByteArray whole = relayCourses(courses);
    startImport("rb_CondesXML", 0, writeFile(QStringLiteral("bahnen.xml"), whole));
    ASSERT_EQ(window->Counts.CoursesInserted, courses);
    const QString ev = eventFolder(1);
    addRow(ev, QStringLiteral("Kat"), {{"KatNr", 1}, {"KatKurz", "H21"}, {"AnzL", 2}, {"BahnNr1", 2}, {"BahnNr2", 2}});
    const QString before = eventTables();

    // Broken off inside the third course: the two before it are complete.
    const QString broken = writeFile(QStringLiteral("kaputt.xml"), whole.left(whole.indexOf("<CourseId>3</CourseId>")));
    // Whatever box comes is answered with its focused button (Yes for the
    // overwrite question), as by a user who hurries on.
    messages.allowUnexpected(true);
    for (int mode = 0; mode <= 3; ++mode) {
        SCOPED_TRACE(mode);
        messages.clear();
        try {
            startImport("rb_CondesXML", mode, broken, false);
        } catch (const ESilentAbort &) {
        }
        EXPECT_EQ(eventTables(), before);
        ASSERT_EQ(messages.shown().size(), 1);
        EXPECT_EQ(messages.last().caption, QStringLiteral("Fehler"));
        EXPECT_TRUE(messages.last().text.startsWith(QStringLiteral("Fehler in der XML-Datei: "))) << qPrintable(messages.last().text);
        EXPECT_FALSE(window->IsReportMode());
    }
    messages.allowUnexpected(false);
}

// Course data give no climb for a part (the log asks to add it by hand):
// the same data read again keep the climbs typed, and the courses and parts
// they give as they are count as unchanged, not as changed.
TEST_F(BahnImportWindowTest, AClimbTypedByHandStaysWhenTheCourseDataGiveNone)
{
    const QString file = writeFile(QStringLiteral("bahnen.xml"), relayCourses(1));
    startImport("rb_CondesXML", 3, file);
    ASSERT_EQ(window->Counts.CoursesInserted, 1);
    typeClimb(2, 1, QStringLiteral("A"), 85);
    typeClimb(2, 2, QStringLiteral("B"), 40);
    startImport("rb_CondesXML", 3, file);
    EXPECT_EQ(climb(2, 1, QStringLiteral("A")), "85");
    EXPECT_EQ(climb(2, 2, QStringLiteral("B")), "40");
    const QStringList counts = rowsOf(rkLine + 2);
    // nothing written: no part row counts as inserted either
    for (const char *row : {"Bahnen\t0\t0\t0\t", "Teilbahnen\t0\t0\t0\t"})
        EXPECT_TRUE(counts.contains(QLatin1String(row))) << row << '\n' << qPrintable(counts.join(u'\n'));
    for (const char *row : {"Bahnen unveraendert", "Teilbahnen unveraendert"})
        EXPECT_TRUE(counts.contains(Translate(QLatin1String(row)) + QStringLiteral("\t\t%1\t\t").arg(row[0] == 'B' ? 1 : 4)))
            << row << '\n' << qPrintable(counts.join(u'\n'));
}

// A course given as more variations than a course has variants, whose forks
// depend on each other, would let teams be given combinations of its parts
// that are no course of the file: it is refused with a row of its own, and
// the course of that number stays as it was.
TEST_F(BahnImportWindowTest, ACourseWhoseForksPartsCannotHoldExactlyIsRefused)
{
    QList<QList<int>> coupled; // 12 of the 16 pairings of two forks of four
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            if (i != k)
                coupled << QList<int>{31, 41 + i, 50, 51 + k, 60};
    QList<QList<int>> threeForks; // 11 of the 12 ways through forks of 2, 2 and 3
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 3; ++k)
                if (i + j + k > 0)
                    threeForks << QList<int>{41 + i, 50, 51 + j, 60, 61 + k, 70};
    const std::pair<const char *, QList<QList<int>>> cases[] = {{"12 of 16 pairings", coupled},
                                                                {"11 of 12 ways", threeForks}};
    const QString ev = eventFolder(1);
    addRow(ev, QStringLiteral("Bahnen"), {{"BahnNr", 5}, {"Bez", "Alt"}, {"AnzTb", 1}, {"AnzVar", 1}});
    addRow(ev, QStringLiteral("BahnTeil"), {{"IdNr", 1}, {"BahnNr", 5}, {"TbNr", 1}, {"Var", "A"}, {"CodeNr1", 31}});
    const QString before = courseRows(5);
    ASSERT_FALSE(before.isEmpty());
    for (const auto &[name, variations] : cases) {
        SCOPED_TRACE(name);
        radio("rb_ImportPostenUse")->click();
        startImport("rb_CondesXML", 3, writeFile(QStringLiteral("gabelung.xml"), variationCourse(variations)));
        ASSERT_TRUE(window->IsReportMode());
        EXPECT_EQ(window->Counts.CoursesFailed, 1);
        EXPECT_EQ(window->Counts.CoursesInserted + window->Counts.CoursesChanged, 1); // course 8
        EXPECT_FALSE(courseRows(8).isEmpty());
        const QStringList log = rowsOf(rkLine + 1);
        EXPECT_TRUE(log.filter(QStringLiteral("Nicht importiert: Mehr als 10 Varianten mit abhaengigen Gabelungen")).size() == 1)
            << qPrintable(log.join(u'\n'));
        EXPECT_TRUE(log.filter(QStringLiteral("Teilbahnen wurden nicht importiert")).size() == 1);
        EXPECT_EQ(courseRows(5), before);
    }
}

// An OCAD relay file whose one category has an unreadable line takes no
// course: the run is rolled back, and in every mode the protocol says that
// the category stays as it was.
TEST_F(BahnImportWindowTest, ARolledBackOcadRunSaysTheCategoryStaysAsItWas)
{
    const QString ev = eventFolder(1);
    addRow(ev, QStringLiteral("Bahnen"), {{"BahnNr", 50}, {"Bez", "Alt"}, {"AnzTb", 1}, {"AnzVar", 1}});
    addRow(ev, QStringLiteral("Kat"), {{"KatNr", 1}, {"KatKurz", "K1"}, {"AnzL", 2}, {"BahnNr1", 50}, {"BahnNr2", 50}});
    addRow(ev, QStringLiteral("Teiln"), {{"IdNr", 1}, {"StartNr", 1}, {"KatNr", 1}, {"ClubNr", 1}});
    for (int leg = 1; leg <= 2; ++leg)
        addRow(ev, QStringLiteral("TeilnSt"), {{"IdNr", leg}, {"StIdNr", 1}, {"LNr", leg}, {"Var", "A"}});
    const QStringList lines{ocadLine(QStringLiteral("1.1"), {31, 40}), ocadLine(QStringLiteral("1.x"), {32, 40})};
    const QString file = folder.file(QStringLiteral("ocad.txt"));
    ASSERT_TRUE(writeTextLines(file, lines));
    const QString before = eventTables();
    for (int mode = 0; mode <= 3; ++mode) {
        SCOPED_TRACE(mode);
        startImport("rb_OCAD", mode, file, true, QStringLiteral("Keine Bahn importiert: der Wettkampf bleibt unveraendert."));
        ASSERT_TRUE(window->IsReportMode());
        EXPECT_EQ(eventTables(), before);
        const QStringList log = rowsOf(rkLine + 1);
        EXPECT_TRUE(log.filter(QStringLiteral("ohne Bahn")).isEmpty()) << qPrintable(log.join(u'\n'));
        for (const QString &text : {QStringLiteral("K1"), lines.at(0), lines.at(1)}) {
            const QString row = text + QStringLiteral("\tKategorie bleibt unveraendert\t");
            EXPECT_EQ(std::count_if(log.begin(), log.end(), [&](const QString &r) { return r.startsWith(row); }), 1)
                << qPrintable(text) << '\n' << qPrintable(log.join(u'\n'));
        }
    }
}

// Each import of an OCAD relay file replaces a category's course; the new
// course takes the number of the one it replaces when that one goes, so the
// numbers stay from one import to the next. A course another category still
// runs stays, and the replacing course gets a number of its own, which it
// then keeps as well. The file read again as it is changes nothing: its
// courses count as unchanged, not as deleted and new.
TEST_F(BahnImportWindowTest, ReimportedOcadCoursesKeepTheirNumbers)
{
    const QString ev = eventFolder(1);
    const int k1Course = 50, shared = 60;
    addRow(ev, QStringLiteral("Bahnen"), {{"BahnNr", k1Course}, {"Bez", "Alt"}, {"AnzTb", 1}, {"AnzVar", 1}});
    addRow(ev, QStringLiteral("Bahnen"), {{"BahnNr", shared}, {"Bez", "Alt 2"}, {"AnzTb", 1}, {"AnzVar", 1}});
    const int courseBefore[] = {k1Course, shared, shared}; // K3 is not in the file
    QStringList lines;
    for (int k = 1; k <= 3; ++k) {
        addRow(ev, QStringLiteral("Kat"), {{"KatNr", k}, {"KatKurz", QStringLiteral("K%1").arg(k)}, {"AnzL", 2},
                                           {"BahnNr1", courseBefore[k - 1]}, {"BahnNr2", courseBefore[k - 1]}});
        addRow(ev, QStringLiteral("Teiln"), {{"IdNr", k}, {"StartNr", k}, {"KatNr", k}, {"ClubNr", 1}});
        for (int leg = 1; leg <= 2; ++leg)
            addRow(ev, QStringLiteral("TeilnSt"), {{"IdNr", 2 * k + leg}, {"StIdNr", k}, {"LNr", leg}, {"Var", "A"}});
        if (k < 3)
            lines << ocadLine(QStringLiteral("%1.1").arg(k), {31, 40}) << ocadLine(QStringLiteral("%1.2").arg(k), {32, 40});
    }
    const QString file = folder.file(QStringLiteral("ocad.txt"));
    ASSERT_TRUE(writeTextLines(file, lines));
    const auto courseOf = [&](int k) { return value(ev, QStringLiteral("Kat"), QStringLiteral("KatNr"), k, QStringLiteral("BahnNr2")).toInt(); };
    const auto courses = [&] {
        QList<int> numbers;
        db::Table t;
        t.SetDatabaseName(ev);
        t.SetTableName(QStringLiteral("Bahnen"));
        t.Open();
        for (t.First(); !t.Eof(); t.Next())
            numbers << t.FieldByName(QStringLiteral("BahnNr")).AsInteger();
        return numbers;
    };

    int k2Course = -1;
    QString firstRead;
    for (int mode : {3, 1, 2, 3}) {
        SCOPED_TRACE(mode);
        startImport("rb_OCAD", mode, file);
        ASSERT_TRUE(window->IsReportMode());
        const bool again = !firstRead.isEmpty();
        ASSERT_EQ(window->Counts.CoursesInserted, again ? 0 : 2);
        EXPECT_EQ(window->Counts.CoursesUnchanged, again ? 2 : 0);
        if (again) {
            EXPECT_EQ(eventTables(), firstRead);
        }
        EXPECT_EQ(courseOf(1), k1Course);
        EXPECT_EQ(value(ev, QStringLiteral("Bahnen"), QStringLiteral("BahnNr"), k1Course, QStringLiteral("Bez")).toString(),
                  QStringLiteral("K1 OCAD Bahn"));
        EXPECT_EQ(courseOf(3), shared);
        if (k2Course < 0) {
            k2Course = courseOf(2);
            EXPECT_NE(k2Course, shared);
        }
        EXPECT_EQ(courseOf(2), k2Course);
        QList<int> expected{k1Course, shared, k2Course};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(courses(), expected);
        const QStringList log = rowsOf(rkLine + 1);
        EXPECT_EQ(log.filter(QStringLiteral("%1 K1 OCAD Bahn\t%2").arg(k1Course).arg(again ? QStringLiteral("Bahn unveraendert")
                                                                                      : QStringLiteral("Neue Bahn unter der Nummer der geloeschten Bahn"))).size(), 1)
            << qPrintable(log.join(u'\n'));
        EXPECT_EQ(log.filter(QStringLiteral("Bahn geloescht")).size(), again ? 0 : 1) << qPrintable(log.join(u'\n'));
        const QStringList counts = rowsOf(rkLine + 2);
        EXPECT_TRUE(counts.contains(again ? QStringLiteral("Bahnen\t0\t0\t0\t") : QStringLiteral("Bahnen\t2\t0\t0\t")))
            << qPrintable(counts.join(u'\n'));
        if (!again)
            firstRead = eventTables();
    }
}
