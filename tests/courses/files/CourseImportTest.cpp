/*
 * Runs small course files through the import in each of its modes and compares the log, the
 * counters and the event's tables with what each mode promises. The fixture starts from course 12
 * with one stored part, course 9500, controls 31 and 32, and a category whose first leg runs
 * course 12. A test writes a file, imports it and reads the tables back. Where a run must change
 * nothing, a picture of the event taken beforehand is compared with one taken afterwards.
 */
#include "CourseFilesFixture.h"

#include "platform/Errors.h"
#include "platform/db/DbError.h"

#include <stdexcept>

using namespace rdesk;

namespace {

const QStringList kFormatLines{
    QStringLiteral("Bahnnummer;Bahn;Start;Ziel;Var;Teilb"),
    QStringLiteral("Bahnnummer;Tb.Nr.;Var.;km;Hm;Posten1;Posten2;Posten3;Posten4;Posten5;Posten6;Posten7;Posten8;"
                   "Posten9;Posten10;(und weitere)...")};

class CourseImportTest : public test::CourseFilesFixture
{
protected:
    CourseImportTest()
    {
        addCourse(12, QStringLiteral("Damen"), 3, 2);
        setPart(12, 1, QStringLiteral("A"), 2.0, 10, {31, 32});
        // 9500 lies in the range that courses without a number are given, so a run that keeps it
        // has to continue at 9501 instead of starting at 9001.
        addCourse(9500, QStringLiteral("Hoch"), 1, 1);
        addControl(31);
        addControl(32);
        addKat(kat, 1, 3, NoTime);
        // The leg points at course 12 so that a mode 0 run has an assignment to take away; it
        // reads -1 afterwards.
        kat.Edit();
        kat.FieldByName(QStringLiteral("BahnNr1")).SetAsInteger(12);
        kat.Post();
    }

    QString file(const QStringList &lines) { return writeLines(QStringLiteral("import.csv"), kFormatLines + lines); }
};

struct ModeCase
{
    // 0 replaces the stored courses, 1 changes existing ones, 2 adds new ones, 3 adds or changes.
    int mode;
    const char *courseLine;
    const char *expectLog;  // a log row holds this
    int inserted, changed, failed;
    const char *expectCourse; // "nr|name" of a course that must exist afterwards ("" none)
};

} // namespace

// The cases share one event, so each accepted case has to restore the starting courses before the
// next one runs.
TEST_F(CourseImportTest, TheModesAddChangeOrRefuseEachCourseLine)
{
    // Mode 0 removes the old courses first, so 12 counts as inserted and an unnumbered course gets
    // 9001; mode 2 keeps 9500 and gives 9501. Without a number, mode 1 looks the course up by name
    // and ignores case: "DAMEN" finds "Damen". In "0;11;1" the 11 is the Var field, one above its
    // limit of 10.
    const ModeCase cases[] = {
        {0, "12;\"Neu\";;0;2;1;", "Bahn neu eingefuegt", 1, 0, 0, "12|Neu"},
        {0, ";\"Ohne\";;0;2;1;", "Bahn neu eingefuegt", 1, 0, 0, "9001|Ohne"},
        {1, "12;\"Damen 2\";;0;2;3;", "Bahn geaendert", 0, 1, 0, "12|Damen 2"},
        {1, ";\"DAMEN\";;0;2;3;", "Bahn geaendert", 0, 1, 0, "12|DAMEN"},
        {1, "13;\"X\";;0;2;3;", "Bahn nicht gefunden", 0, 0, 1, ""},
        {1, ";\"Unbekannt\";;0;2;3;", "Keine Bahnnummer angegeben", 0, 0, 1, ""},
        {2, "12;\"Damen\";;0;2;3;", "Bahn-Nr. schon vorhanden", 0, 0, 1, ""},
        {2, "14;\"Vierzehn\";;0;2;3;", "Bahn neu eingefuegt", 1, 0, 0, "14|Vierzehn"},
        {2, ";\"Ohne\";;0;1;1;", "Bahn neu eingefuegt", 1, 0, 0, "9501|Ohne"},
        {3, "12;\"Damen\";;0;3;3;", "Bahn geaendert", 0, 1, 0, "12|Damen"},
        {3, "15;\"F\";;0;1;1;", "Bahn neu eingefuegt", 1, 0, 0, "15|F"},
        {3, "15;\"F\";;0;11;1;", "Erlaubte Werte: 1 - 10", 0, 0, 1, ""},
        {3, "15;\"F\";;0;;1;", "Bahnangaben unvollstaendig", 0, 0, 1, ""},
    };
    for (const ModeCase &c : cases) {
        const QString before = picture();
        // A refused case takes no course and may show a message box. The allowance ends right
        // after the run, so it does not cover the restoring import below.
        messages.allowUnexpected(true);
        auto run = import(file({QLatin1String(c.courseLine), QStringLiteral("//***")}), TCourseFileKind::Csv, c.mode);
        messages.allowUnexpected(false);
        const QString where = QStringLiteral("mode %1, %2").arg(c.mode).arg(QLatin1String(c.courseLine));
        EXPECT_TRUE(logText(*run).contains(QLatin1String(c.expectLog))) << qPrintable(where + "\n" + logText(*run));
        EXPECT_EQ(run->Counts().CoursesInserted, c.inserted) << qPrintable(where);
        EXPECT_EQ(run->Counts().CoursesChanged, c.changed) << qPrintable(where);
        EXPECT_EQ(run->Counts().CoursesFailed, c.failed) << qPrintable(where);
        // An empty text marks a refused case, which must roll back; any other text is split,
        // "12|Neu" into the number to look up and the name expected there.
        if (*c.expectCourse) {
            const QStringList nrName = QString::fromLatin1(c.expectCourse).split(u'|');
            EXPECT_EQ(valueOf(QStringLiteral("Bahnen"), QStringLiteral("BahnNr"), nrName.at(0).toInt(), QStringLiteral("Bez"))
                          .toString(),
                      nrName.at(1))
                << qPrintable(where);
            EXPECT_FALSE(run->RolledBack());
            // Back to the start for the next case.
            import(file({QStringLiteral("12;\"Damen\";;0;2;3;"), QStringLiteral("//***"),
                         QStringLiteral("12;1;A;\"2.0\";10;31;32;"), QStringLiteral("//***"),
                         QStringLiteral("9500;\"Hoch\";;0;1;1;"), QStringLiteral("//***")}),
                   TCourseFileKind::Csv, 0);
            // The restoring import runs in mode 0 and so clears the category's leg again. The
            // table stayed open meanwhile, hence the refresh before the row is edited.
            kat.Refresh();
            kat.First();
            kat.Edit();
            kat.FieldByName(QStringLiteral("BahnNr1")).SetAsInteger(12);
            kat.Post();
        } else {
            // Nothing taken: the run leaves the event as it was.
            EXPECT_TRUE(run->RolledBack()) << qPrintable(where);
            EXPECT_EQ(picture(), before) << qPrintable(where);
        }
    }
}

TEST_F(CourseImportTest, ModeZeroReplacesCoursesCategoryLegsAndWithControlsNewTheControls)
{
    auto run = import(file({QStringLiteral("1;\"Eins\";1;0;2;1;"), QStringLiteral("1;1;A;\"1.5\";0;45;46;"),
                            QStringLiteral("1;1;b;\"1.7\";0;47;"), QStringLiteral("//***"),
                            QStringLiteral("2;\"Zwei\";;0;1;1;"), QStringLiteral("2;1;A;\"3.0\";0;45;"),
                            QStringLiteral("2;3;A;\"3.0\";0;45;"), QStringLiteral("//***")}),
                      TCourseFileKind::Csv, 0, true);
    // One bad part line does not undo the run; the good lines around it stay.
    EXPECT_FALSE(run->RolledBack());
    EXPECT_EQ(countOf(QStringLiteral("Bahnen")), 2);
    EXPECT_EQ(part(1, 1, QStringLiteral("A")), QStringLiteral("1/1A 1.5 km 0 m: 45 46"));
    // The file gives the variant as "b"; it is stored in upper case.
    EXPECT_EQ(part(1, 1, QStringLiteral("B")), QStringLiteral("1/1B 1.7 km 0 m: 47"));
    EXPECT_TRUE(part(12, 1, QStringLiteral("A")).isEmpty());
    EXPECT_EQ(valueOf(QStringLiteral("Kat"), QStringLiteral("KatNr"), 1, QStringLiteral("BahnNr1")).toInt(), -1);
    EXPECT_EQ(valueOf(QStringLiteral("PosBes"), QStringLiteral("CodeNr"), 45, QStringLiteral("PBes")).toString(),
              QStringLiteral("Importiert"));
    EXPECT_EQ(countOf(QStringLiteral("PosBes")), 4); // 1, 45, 46, 47
    // Course 2 announces a single part, so a line for its part 3 has nowhere to go.
    EXPECT_TRUE(logText(*run).contains(QStringLiteral("2;3;A;\"3.0\";0;45; => +++ Nicht importiert: Teilbahn/Variante unbekannt")));
    EXPECT_EQ(run->Counts().PartsInserted, 3); // 1A, 1B and 2A made anew
    EXPECT_EQ(run->Counts().PartsChanged, 0);
    EXPECT_EQ(run->Counts().PartsFailed, 1);
    // Controls 31 and 32 are gone, so the four rows in the table are the four inserted here.
    EXPECT_EQ(run->Counts().ControlsInserted, 4);
}

TEST_F(CourseImportTest, ARefusedCourseLineSkipsItsPartsAndLogsTheCourse)
{
    auto run = import(file({QStringLiteral("12;\"Damen\";;0;2;3;"), QStringLiteral("12;1;A;\"2.0\";10;31;"),
                            QStringLiteral("12;1;B;\"2.0\";10;31;"), QStringLiteral("//***"),
                            QStringLiteral("20;\"Neu\";;0;1;1;"), QStringLiteral("20;1;A;\"2.0\";10;31;33;"),
                            QStringLiteral("//***")}),
                      TCourseFileKind::Csv, 2);
    // The course line ends in "2;3" (Var, then Teilb), while the log puts the parts first: "3; 2".
    EXPECT_TRUE(logText(*run).contains(QStringLiteral("12 Damen; 3; 2 => Teilbahnen wurden nicht importiert")))
        << qPrintable(logText(*run));
    EXPECT_EQ(run->Counts().CoursesFailed, 1);
    // Both part lines fail merely because mode 2 refused their existing course; the block of
    // course 20 is still taken.
    EXPECT_EQ(run->Counts().PartsFailed, 2);
    EXPECT_EQ(part(20, 1, QStringLiteral("A")), QStringLiteral("20/1A 2 km 10 m: 31 33"));
    // A part line with fewer codes clears the rest.
    import(file({QStringLiteral("20;\"Neu\";;0;1;1;"), QStringLiteral(";1;A;\"2.0\";10;31;"), QStringLiteral("//***")}),
           TCourseFileKind::Csv, 3);
    // The part line leaves its course number empty and is taken for the course line above it.
    EXPECT_EQ(part(20, 1, QStringLiteral("A")), QStringLiteral("20/1A 2 km 10 m: 31"));
}

TEST_F(CourseImportTest, AnAbortedModeZeroRunLeavesTheEventUnchanged)
{
    const QString before = picture();
    TCourseImportOptions o;
    o.FileName = file({QStringLiteral("1;\"Eins\";1;0;1;1;"), QStringLiteral("1;1;A;\"1.5\";0;45;46;"),
                       QStringLiteral("//***")});
    o.Mode = 0;
    o.ControlsNew = true;
    TCourseImport run(daten(), eventFolder, o);
    // The hook has to be set before Run, so this test builds the import itself. Throwing here
    // stops the run just before its commit; the error must reach the caller and the event must
    // still be rolled back.
    run.BeforeCommit = [] { throw db::EDatabaseError(QStringLiteral("Festplatte voll")); };
    EXPECT_THROW(run.Run(), db::EDatabaseError);
    EXPECT_TRUE(run.RolledBack());
    EXPECT_EQ(picture(), before);
}

TEST_F(CourseImportTest, AFileWithoutAnyCourseToTakeChangesNothingAndSaysSo)
{
    const QString before = picture();
    // Registers the box the run has to show; the check for no pending answers at the end proves
    // that it appeared.
    messages.answer(mrOk, QStringLiteral("Keine Bahn importiert"));
    auto run = import(writeLines(QStringLiteral("wrong.csv"), {QStringLiteral("Name;Vorname"), QStringLiteral("a;b"),
                                                               QStringLiteral("Meier;Hans;"), QStringLiteral("x")}),
                      TCourseFileKind::Csv, 0, true);
    EXPECT_TRUE(run->RolledBack());
    EXPECT_EQ(picture(), before);
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

TEST_F(CourseImportTest, AFileThatCannotBeReadIsRefusedBeforeAnythingChanges)
{
    const QString before = picture();
    messages.answer(mrOk, QStringLiteral("Datei konnte nicht geoeffnet werden"));
    // The exception means no run object comes back, so the unchanged picture is the evidence that
    // even mode 0 with new controls deleted nothing.
    EXPECT_THROW(import(folder.file(QStringLiteral("missing.csv")), TCourseFileKind::Csv, 0, true), ESilentAbort);
    EXPECT_EQ(picture(), before);
}
