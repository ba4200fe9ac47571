/*
 * Checks the import of OCAD relay exports at two levels. Two tests call the parser and the
 * functions that find join controls and build variant strings directly. The others fill an event's
 * categories, courses, teams and runners, write a text file, import it, and compare the tables,
 * the counts and the protocol text with what is expected. Rows have to be in place before the
 * import, because lines are matched to runners by start number and leg. Variant string ZZ and
 * course name Alt mark what was there before, so finding them afterwards proves that the import
 * left a row alone.
 */
#include "CourseFilesFixture.h"

using namespace rdesk;

namespace {

// One OCAD relay export line: start number.leg, climb, start, pairs of
// distance and code, then the finish.
QString ocadLine(const QString &nr, const QList<std::pair<double, QString>> &pairs, double finish, int climb = 120)
{
    // The first arg() fills %1 and the second %2, so nr and climb must stay in this order. With nr
    // 1.1, one pair of 0.1 and 31, and finish 0.1 the result is
    // 1;"Staffel";1.1;x;120;S1;0.100;31;0.100;F1.
    QString line = QStringLiteral("1;\"Staffel\";%1;x;%2;S1;").arg(nr).arg(climb);
    // Each distance stands before the control it leads to, so the last distance, the one to the
    // finish, has no pair and is added after the loop.
    for (const auto &[d, code] : pairs)
        line += QString::number(d, 'f', 3) + u';' + code + u';';
    line += QString::number(finish, 'f', 3) + QStringLiteral(";F1");
    return line;
}

// Gives each control the same distance, for tests where the order of controls matters and the
// lengths do not.
QList<std::pair<double, QString>> legOf(std::initializer_list<int> codes, double each = 0.1)
{
    QList<std::pair<double, QString>> pairs;
    for (int c : codes)
        pairs.append({each, QString::number(c)});
    return pairs;
}

class OcadImportTest : public test::CourseFilesFixture
{
protected:
    // These initialisers run while the fixture object is constructed, before SetUp(), so table()
    // has to work by then.
    db::Table &teiln = table(QStringLiteral("Teiln"));
    db::Table &teilnSt = table(QStringLiteral("TeilnSt"));
    // Last runner number given out. It counts on across teams, so runners of different teams never
    // share an IdNr; each test starts again at 0 because it gets its own fixture object.
    int m_runner = 0;

    // Adds one team row and a runner for legs 1 to legs, linked by StIdNr. The number of runners
    // is independent of the legs of the category, which lets a test leave a leg without a runner.
    void addTeamWithRunners(int id, int startNr, int katNr, int legs)
    {
        addRow(teiln, {{"IdNr", id}, {"StartNr", startNr}, {"KatNr", katNr}, {"ClubNr", 1}});
        for (int leg = 1; leg <= legs; ++leg)
            addRow(teilnSt, {{"IdNr", ++m_runner}, {"StIdNr", id}, {"LNr", leg}, {"Var", QStringLiteral("ZZ")}});
    }

    // Puts the same course on all legs of a category. The category must have been added before, as
    // the result of Locate is not looked at and the edit goes to the current row.
    void setCourse(int katNr, int bahnNr)
    {
        // The last test calls this after an import has rewritten the categories, so the rows are
        // read again before one is edited.
        kat.Refresh();
        kat.Locate(QStringLiteral("KatNr"), katNr);
        kat.Edit();
        // The number of legs comes from the category's own row, so just the fields BahnNr1 to
        // BahnNr(AnzL) are written.
        for (int leg = 1; leg <= kat.FieldByName(QStringLiteral("AnzL")).AsInteger(); ++leg)
            kat.FieldByName(QStringLiteral("BahnNr%1").arg(leg)).SetAsInteger(bahnNr);
        kat.Post();
    }

    // Categories 1 to 4 of two legs, two teams each (start numbers 2k-1 and
    // 2k); 1 and 2 run course 50, 3 and 4 course 60. The file names the
    // legs of teams 1, 3, 5 and 7; line 3.2 cannot be read, nor can 7.2.
    QStringList relayWithUnreadableLines()
    {
        addCourse(50, QStringLiteral("Alt"), 1, 1);
        addCourse(60, QStringLiteral("Alt 2"), 1, 1);
        // IdNr and StartNr are the same number here: k = 3 gives teams 5 and 6 on course 60. The
        // category has to exist before setCourse looks it up.
        for (int k = 1; k <= 4; ++k) {
            addKat(kat, k, 2, NoTime);
            addTeamWithRunners(2 * k - 1, 2 * k - 1, k, 2);
            addTeamWithRunners(2 * k, 2 * k, k, 2);
            setCourse(k, k <= 2 ? 50 : 60);
        }
        // Callers rely on positions 3 and 7 being the unreadable lines. The first fails on its leg
        // "x", the second breaks off after the start and has neither controls nor a finish. Both
        // still show their start number, 3 and 7, which ties them to categories 2 and 4.
        return {ocadLine(QStringLiteral("1.1"), legOf({31, 40, 50}), 0.1),
                ocadLine(QStringLiteral("1.2"), legOf({32, 40, 50}), 0.1),
                ocadLine(QStringLiteral("3.1"), legOf({31, 40, 50}), 0.1),
                ocadLine(QStringLiteral("3.x"), legOf({32, 40, 50}), 0.1),
                ocadLine(QStringLiteral("5.1"), legOf({31, 40, 50}), 0.1),
                ocadLine(QStringLiteral("5.2"), legOf({32, 40, 50}), 0.1),
                ocadLine(QStringLiteral("7.1"), legOf({31, 40, 50}), 0.1),
                QStringLiteral("1;\"Staffel\";7.2;x;120;S1")};
    }

    // Goes from the start number to the team's IdNr in Teiln, and from there with the leg to the
    // runner's row in TeilnSt.
    QString varOf(int startNr, int leg)
    {
        const int team = valueOf(QStringLiteral("Teiln"), QStringLiteral("StartNr"), startNr, QStringLiteral("IdNr")).toInt();
        // A table object opened anew on each call reads what the import has stored and leaves the
        // position of teilnSt alone.
        db::Table t;
        t.SetDatabaseName(eventFolder);
        t.SetTableName(QStringLiteral("TeilnSt"));
        t.Open();
        // The question mark keeps a missing runner apart from a runner whose variant string was
        // cleared, which reads as an empty string.
        return t.Locate(QStringLiteral("StIdNr;LNr"), QVariantList{team, leg}) ? t.FieldByName(QStringLiteral("Var")).AsString()
                                                                              : QStringLiteral("?");
    }
};

} // namespace

TEST_F(OcadImportTest, ParsingDropsPairsWithoutANumberAndGivesTheirDistanceToTheNextControl)
{
    // The third field 12.3 splits into start number 12 and leg 3. M1 and M2 are codes without a
    // number, one before a control and one before the finish, so both places a distance can move
    // to are covered.
    const TOcadLeg leg = ParseOcadLine(QStringLiteral("1;a;12.3;b;85;S2;0.100;31;0.200;M1;0.300;32;0.050;M2;0.150;F1"));
    EXPECT_TRUE(leg.NumberOk);
    EXPECT_EQ(leg.StartNr, 12);
    EXPECT_EQ(leg.LNr, 3);
    EXPECT_EQ(leg.BahnHm, 85);
    EXPECT_EQ(leg.StartCodeNr, 2);
    EXPECT_EQ(leg.Codes, (QVector<int>{31, 32}));
    // ASSERT ends the test here on a wrong size, since at() below must not be called with an index
    // out of range.
    ASSERT_EQ(leg.Dists.size(), 2);
    EXPECT_DOUBLE_EQ(leg.Dists.at(0), 0.1);
    // 0.2 to the dropped M1 plus 0.3 on to control 32.
    EXPECT_DOUBLE_EQ(leg.Dists.at(1), 0.5);
    EXPECT_TRUE(leg.HasFinish);
    // 0.05 to the dropped M2 plus 0.15 on to the finish.
    EXPECT_DOUBLE_EQ(leg.FinishKm, 0.2);
    // Without digits before the dot there is no start number, so the number as a whole does not
    // count as read, although the leg is there.
    EXPECT_FALSE(ParseOcadLine(QStringLiteral("1;a;.3;b")).NumberOk);
}

TEST_F(OcadImportTest, JoinControlsAreTheCommonControlsWhereLegsMeet)
{
    // The three legs have only 40 and 50 in common, each reached by a different way, so both are
    // joins.
    const QList<QVector<int>> example{{31, 32, 40, 33, 34, 50}, {35, 36, 40, 37, 38, 50}, {39, 41, 40, 42, 43, 50}};
    EXPECT_EQ(OcadJoinControls(example), (QVector<int>{40, 50}));
    // Two equal legs have all four controls in common, yet 31 and 33 are not joins: a run of
    // neighbouring common controls does not become a run of one-control parts.
    EXPECT_EQ(OcadJoinControls({{31, 32, 33, 50}, {31, 32, 33, 50}}), (QVector<int>{32, 50}));
    // Here 31, 32 and 50 are common, and 32, the last one before the fork to 41 or 42, is kept
    // rather than 31.
    EXPECT_EQ(OcadJoinControls({{31, 32, 41, 50}, {31, 32, 42, 50}}), (QVector<int>{32, 50}));
    EXPECT_TRUE(OcadJoinControls({{31}}).isEmpty());
    QList<QList<QVector<int>>> sections;
    // The joins cut each leg after 32 and after 50. Part 1 is 31 32 for both legs, hence A twice;
    // part 2 is 41 50 or 42 50, hence A and B.
    const QStringList vars = OcadVariantStrings({{31, 32, 41, 50}, {31, 32, 42, 50}}, {32, 50}, 2, &sections);
    EXPECT_EQ(vars, (QStringList{"AA", "AB"}));
    // The first index is the part, the second the variant. Part 1 still has a second entry,
    // because part 2 needs two variants.
    EXPECT_TRUE(sections[0][1].isEmpty()); // part 1 has one filled variant only
}

// Runs four outcomes through one import: a category that replaces its course, one that gets its
// first course, one that is refused, and lines for which no runner exists.
TEST_F(OcadImportTest, TheExampleRelayGivesTheVariantsAndPartLengths)
{
    addKat(kat, 1, 3, NoTime);
    addKat(kat, 2, 1, NoTime);
    addKat(kat, 3, 2, NoTime);
    addTeamWithRunners(1, 1, 1, 3);
    addTeamWithRunners(2, 2, 1, 3);
    addTeamWithRunners(3, 3, 2, 1);
    addTeamWithRunners(4, 4, 3, 2);
    addTeamWithRunners(5, 5, 1, 2); // no runner on leg 3
    addCourse(50, QStringLiteral("Alt"), 1, 1);
    // Only leg 1 gets the old course, so the check of all three legs below shows that the import
    // sets the course on each leg.
    kat.Locate(QStringLiteral("KatNr"), 1);
    kat.Edit();
    kat.FieldByName(QStringLiteral("BahnNr1")).SetAsInteger(50);
    kat.Post();

    // Team 1: AA, BB, CC; team 2: BC, CA, AB. Legs 1.1 and 2.3 share part 1A
    // with its longer stretches.
    QList<std::pair<double, QString>> t1l1{{0.2, "31"}, {0.3, "32"}, {0.4, "40"}, {0.1, "33"}, {0.1, "34"}, {0.2, "50"}};
    QList<std::pair<double, QString>> t2l2{{0.2, "39"}, {0.1, "M7"}, {0.2, "41"}, {0.3, "40"},
                                           {0.1, "33"}, {0.1, "34"}, {0.2, "50"}};
    QList<std::pair<double, QString>> t2l3{{0.2, "31"}, {0.3, "32"}, {0.4, "40"}, {0.1, "37"}, {0.1, "38"}, {0.1, "50"}};
    QList<std::pair<double, QString>> a, b;
    // Leg a runs 100 200 101 201 up to 111 211, leg b 100 300 101 301 up to 111 311. They share
    // twelve controls with a fork after each, which is more than the ten the import accepts.
    for (int i = 0; i < 12; ++i) {
        a << std::pair{0.1, QString::number(100 + i)} << std::pair{0.1, QString::number(200 + i)};
        b << std::pair{0.1, QString::number(100 + i)} << std::pair{0.1, QString::number(300 + i)};
    }
    const QStringList lines{
        ocadLine(QStringLiteral("1.1"), t1l1, 0.15),
        ocadLine(QStringLiteral("1.2"), legOf({35, 36, 40, 37, 38, 50}), 0.15),
        ocadLine(QStringLiteral("1.3"), legOf({39, 41, 40, 42, 43, 50}), 0.15),
        ocadLine(QStringLiteral("2.1"), legOf({35, 36, 40, 42, 43, 50}), 0.15),
        ocadLine(QStringLiteral("2.2"), t2l2, 0.15),
        ocadLine(QStringLiteral("2.3"), t2l3, 0.15),
        ocadLine(QStringLiteral("3.1"), {{0.1, "31"}, {0.2, "M1"}, {0.3, "32"}}, 0.1),
        ocadLine(QStringLiteral("4.1"), a, 0.1),
        ocadLine(QStringLiteral("4.2"), b, 0.1),
        ocadLine(QStringLiteral("5.3"), legOf({31, 32, 40, 33, 34, 50}), 0.15),
        ocadLine(QStringLiteral("77.1"), legOf({31, 32}), 0.15),
    };
    auto run = import(writeLines(QStringLiteral("ocad.txt"), lines), TCourseFileKind::Ocad, 3);
    const QString log = logText(*run);
    // The protocol is streamed into the failure message, so a failed check shows what the import
    // reported.
    EXPECT_FALSE(run->RolledBack()) << qPrintable(log);

    // Category 1: one course of 2 parts with 3 variants; the old course went
    // and the new one has its number.
    EXPECT_TRUE(log.contains(QStringLiteral("50 Alt => Bahn geloescht"))) << qPrintable(log);
    EXPECT_EQ(valueOf(QStringLiteral("Bahnen"), QStringLiteral("BahnNr"), 50, QStringLiteral("Bez")).toString(),
              QStringLiteral("K1 OCAD Bahn"));
    EXPECT_EQ(valueOf(QStringLiteral("Bahnen"), QStringLiteral("BahnNr"), 50, QStringLiteral("AnzTb")).toInt(), 2);
    EXPECT_EQ(valueOf(QStringLiteral("Bahnen"), QStringLiteral("BahnNr"), 50, QStringLiteral("AnzVar")).toInt(), 3);
    // The finish distance of 0.15 km is stored in metres.
    EXPECT_EQ(valueOf(QStringLiteral("Bahnen"), QStringLiteral("BahnNr"), 50, QStringLiteral("ZielStr")).toInt(), 150);
    EXPECT_EQ(valueOf(QStringLiteral("Bahnen"), QStringLiteral("BahnNr"), 50, QStringLiteral("StartCodeNr")).toInt(), 1);
    for (int leg = 1; leg <= 3; ++leg)
        EXPECT_EQ(valueOf(QStringLiteral("Kat"), QStringLiteral("KatNr"), 1, QStringLiteral("BahnNr%1").arg(leg)).toInt(), 50);
    // 0.2 + 0.3 + 0.4 km from leg 1.1. The whole climb of 120 m goes to part 1, and the later
    // parts get 0.
    EXPECT_EQ(part(50, 1, QStringLiteral("A")), QStringLiteral("50/1A 0.9 km 120 m: 31 32 40"));
    EXPECT_EQ(part(50, 1, QStringLiteral("B")), QStringLiteral("50/1B 0.3 km 120 m: 35 36 40"));
    // The dropped M7 of leg 2.2 gives its 0.1 km to control 41.
    EXPECT_EQ(part(50, 1, QStringLiteral("C")), QStringLiteral("50/1C 0.8 km 120 m: 39 41 40"));
    // The last part includes the way to the finish: 0.1 + 0.1 + 0.2 + 0.15 km.
    EXPECT_EQ(part(50, 2, QStringLiteral("A")), QStringLiteral("50/2A 0.55 km 0 m: 33 34 50"));
    EXPECT_EQ(part(50, 2, QStringLiteral("B")), QStringLiteral("50/2B 0.45 km 0 m: 37 38 50"));
    EXPECT_EQ(part(50, 2, QStringLiteral("C")), QStringLiteral("50/2C 0.45 km 0 m: 42 43 50"));
    // Variants are lettered in the order the file first shows them, for each part on its own. Leg
    // 2.2 runs 39 41 40, the third way through part 1, then 33 34 50, the first through part 2,
    // which makes CA.
    const QStringList expected{"AA", "BB", "CC", "BC", "CA", "AB"};
    // i runs over three legs of team 1, then three of team 2: i = 4 is start number 2, leg 2.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(varOf(1 + i / 3, 1 + i % 3), expected.at(i)) << i;

    // Category 2: the dropped M1 adds its distance to control 32.
    EXPECT_EQ(part(9001, 1, QStringLiteral("A")), QStringLiteral("9001/1A 0.7 km 120 m: 31 32"));
    EXPECT_EQ(varOf(3, 1), QStringLiteral("A"));

    // Category 3: twelve join controls are refused; the category stays as it was.
    EXPECT_TRUE(log.contains(QStringLiteral("K3 => Mehr als 10 gemeinsame Posten: keine Bahn erzeugt"))) << qPrintable(log);
    // The category had no course before the import, which reads as -1.
    EXPECT_EQ(valueOf(QStringLiteral("Kat"), QStringLiteral("KatNr"), 3, QStringLiteral("BahnNr1")).toInt(), -1);
    EXPECT_EQ(varOf(4, 1), QStringLiteral("ZZ"));
    EXPECT_TRUE(log.contains(lines.at(7) + QStringLiteral(" => Kategorie bleibt unveraendert"))) << qPrintable(log);

    EXPECT_TRUE(log.contains(lines.at(9) + QStringLiteral(" => Laeufer nicht gefunden"))) << qPrintable(log);
    EXPECT_TRUE(log.contains(lines.at(10) + QStringLiteral(" => Startnummer unbekannt")));
    EXPECT_EQ(run->Counts().StartNrAssigned, 7);
    EXPECT_EQ(run->Counts().StartNrFailed, 4);
    EXPECT_EQ(run->Counts().CoursesInserted, 2);
    EXPECT_EQ(run->Counts().CoursesFailed, 1);
    // Category 1 takes over number 50, so just the course of category 2 needs a number of its own.
    EXPECT_EQ(run->Counts().AutoNumbers, 1);
    EXPECT_EQ(run->Counts().LinesInFile, 11);
}

// A category with an unsound line keeps its course and its runners' variant
// strings, with the reason in the protocol; the sound category is imported.
TEST_F(OcadImportTest, AnUnsoundLineLeavesItsCategoryAsItWas)
{
    // One refused category: its lines, and the reason the protocol must give for it.
    struct Case
    {
        int kat; // teams 2 * kat - 1 and 2 * kat, two legs each
        QStringList lines;
        QString reason;
    };
    // twelve controls all legs meet at, with a fork between each two
    QList<std::pair<double, QString>> a, b;
    for (int i = 0; i < 12; ++i) {
        a << std::pair{0.1, QString::number(100 + i)} << std::pair{0.1, QString::number(200 + i)};
        b << std::pair{0.1, QString::number(100 + i)} << std::pair{0.1, QString::number(300 + i)};
    }
    const Case cases[] = {
        {2,
         {ocadLine(QStringLiteral("3.1"), legOf({31, 40, 50}), 0.1), ocadLine(QStringLiteral("3.1"), legOf({32, 40, 50}), 0.1), ocadLine(QStringLiteral("3.2"), legOf({32, 40, 50}), 0.1),
          ocadLine(QStringLiteral("4.1"), legOf({31, 40, 50}), 0.1), ocadLine(QStringLiteral("4.2"), legOf({32, 40, 50}), 0.1)},
         QStringLiteral("Doppelte Zeile fuer Startnummer und Strecke")},
        {3,
         {ocadLine(QStringLiteral("5.1"), legOf({31, 40, 50}), 0.1), ocadLine(QStringLiteral("5.2"), legOf({32, 40, 50}), 0.1), ocadLine(QStringLiteral("6.1"), legOf({33, 40, 50}), 0.1),
          ocadLine(QStringLiteral("6.2"), legOf({32, 40, 50}), 0.1)},
         QStringLiteral("Eine Strecke passt zu keiner Variante: keine Bahn erzeugt")},
        {4, {ocadLine(QStringLiteral("7.1"), a, 0.1), ocadLine(QStringLiteral("7.2"), b, 0.1), ocadLine(QStringLiteral("8.1"), b, 0.1),
          ocadLine(QStringLiteral("8.2"), a, 0.1)},
         QStringLiteral("Mehr als 10 gemeinsame Posten: keine Bahn erzeugt")},
    };
    addKat(kat, 1, 2, NoTime);
    addTeamWithRunners(1, 1, 1, 2);
    addCourse(50, QStringLiteral("Alt"), 1, 1);
    // Category 1 is the sound one and has no course yet. It shows that refusing the others does
    // not stop the import.
    QStringList lines{ocadLine(QStringLiteral("1.1"), legOf({31, 40, 50}), 0.1), ocadLine(QStringLiteral("1.2"), legOf({32, 40, 50}), 0.1)};
    for (const Case &c : cases) {
        addKat(kat, c.kat, 2, NoTime);
        addTeamWithRunners(2 * c.kat - 1, 2 * c.kat - 1, c.kat, 2);
        addTeamWithRunners(2 * c.kat, 2 * c.kat, c.kat, 2);
        kat.Locate(QStringLiteral("KatNr"), c.kat);
        kat.Edit();
        kat.FieldByName(QStringLiteral("BahnNr1")).SetAsInteger(50);
        kat.FieldByName(QStringLiteral("BahnNr2")).SetAsInteger(50);
        kat.Post();
        lines += c.lines;
    }
    auto run = import(writeLines(QStringLiteral("ocad.txt"), lines), TCourseFileKind::Ocad, 3);
    const QString log = logText(*run);
    EXPECT_FALSE(run->RolledBack()) << qPrintable(log);
    // The name tells the old course from a new one that took over its number. It has to stay, as
    // the three refused categories still run it.
    EXPECT_EQ(valueOf(QStringLiteral("Bahnen"), QStringLiteral("BahnNr"), 50, QStringLiteral("Bez")).toString(), "Alt");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kat);
        EXPECT_TRUE(log.contains(QStringLiteral("K%1 => ").arg(c.kat) + c.reason)) << qPrintable(log);
        EXPECT_EQ(valueOf(QStringLiteral("Kat"), QStringLiteral("KatNr"), c.kat, QStringLiteral("BahnNr2")).toInt(), 50);
        // The first leg of the first team and the last leg of the second stand for the whole
        // category.
        EXPECT_EQ(varOf(2 * c.kat - 1, 1), QStringLiteral("ZZ"));
        EXPECT_EQ(varOf(2 * c.kat, 2), QStringLiteral("ZZ"));
    }
    // category 1 imported
    EXPECT_EQ(valueOf(QStringLiteral("Kat"), QStringLiteral("KatNr"), 1, QStringLiteral("BahnNr1")).toInt(), 9001);
    // Leg 1.2 goes by 32 where 1.1 goes by 31, so part 1 is B; part 2 is control 50 for both and
    // stays A.
    EXPECT_EQ(varOf(1, 2), QStringLiteral("BA"));
    EXPECT_EQ(run->Counts().CoursesInserted, 1);
    EXPECT_EQ(run->Counts().CoursesFailed, 3);
}

// A category is replaced only when every line of it reads; a course another
// category still runs stays; runners of a replaced category the file does
// not name lose the variant string of the old course; the protocol says
// what happened to each.
TEST_F(OcadImportTest, OnlySoundCategoriesAreReplacedAndCoursesInUseStay)
{
    const QStringList lines = relayWithUnreadableLines();
    auto run = import(writeLines(QStringLiteral("ocad.txt"), lines), TCourseFileKind::Ocad, 3);
    const QString log = logText(*run);
    EXPECT_FALSE(run->RolledBack()) << qPrintable(log);

    // Categories 1 and 3 replaced, 2 and 4 (with an unreadable line) as they were.
    for (const auto &[katNr, course] : {std::pair{1, 9001}, {2, 50}, {3, 9002}, {4, 60}}) {
        // Category 1 shares course 50 with the refused category 2, and 3 shares 60 with 4. The old
        // numbers are therefore not free, and the replaced categories get 9001 and 9002.
        SCOPED_TRACE(katNr);
        EXPECT_EQ(valueOf(QStringLiteral("Kat"), QStringLiteral("KatNr"), katNr, QStringLiteral("BahnNr2")).toInt(), course);
        // A course number above 9000 marks a replaced category here, whose first runner must have
        // a new variant string.
        EXPECT_EQ(varOf(2 * katNr - 1, 1), course > 9000 ? QStringLiteral("AA") : QStringLiteral("ZZ"));
    }
    // The search text spans two lines, so the reason and the outcome must follow each other
    // directly in the protocol.
    for (int k : {2, 4}) {
        EXPECT_TRUE(log.contains(QStringLiteral("K%1 => Zeile nicht lesbar\nK%1 => Kategorie bleibt unveraendert").arg(k)))
            << qPrintable(log);
    }
    EXPECT_TRUE(log.contains(lines.at(3) + QStringLiteral(" => Zeile nicht lesbar"))) << qPrintable(log);
    EXPECT_TRUE(log.contains(lines.at(7) + QStringLiteral(" => Zeile nicht lesbar"))) << qPrintable(log);
    EXPECT_TRUE(log.contains(lines.at(3) + QStringLiteral(" => Kategorie bleibt unveraendert"))) << qPrintable(log);

    // The old courses are still run by categories 2 and 4.
    EXPECT_EQ(valueOf(QStringLiteral("Bahnen"), QStringLiteral("BahnNr"), 50, QStringLiteral("Bez")).toString(), "Alt");
    // The part as addCourse made it, without controls or climb, shows that course 60 was not
    // rewritten.
    EXPECT_EQ(part(60, 1, QStringLiteral("A")), QStringLiteral("60/1A 0 km -1 m: "));
    EXPECT_TRUE(log.contains(QStringLiteral("50 Alt => Bahn wird noch verwendet: nicht geloescht"))) << qPrintable(log);
    EXPECT_TRUE(log.contains(QStringLiteral("60 Alt 2 => Bahn wird noch verwendet: nicht geloescht")));

    // Team 2 of category 1 is not in the file: its variant strings of the
    // old course go.
    EXPECT_EQ(varOf(2, 1), QString());
    EXPECT_EQ(varOf(2, 2), QString());
    EXPECT_TRUE(log.contains(QStringLiteral("2.2 => Keine Zeile in der Datei: Variante geloescht"))) << qPrintable(log);
    EXPECT_EQ(varOf(4, 1), QStringLiteral("ZZ")); // category 2 stays
    EXPECT_EQ(run->Counts().CoursesInserted, 2);
    EXPECT_EQ(run->Counts().CoursesFailed, 2);
}

// With every course deleted first, a category whose lines are refused is left
// without a course, and the protocol says so; a course no category runs any
// more goes.
TEST_F(OcadImportTest, ARefusedCategoryIsReportedAsItIs)
{
    const QStringList lines = relayWithUnreadableLines();
    // Mode 0 deletes the courses before the lines are judged, where mode 3 lets go of a course
    // when its category is replaced.
    auto run = import(writeLines(QStringLiteral("ocad.txt"), lines), TCourseFileKind::Ocad, 0);
    const QString log = logText(*run);
    // Category 2 has lost its course by now, so the wording used in mode 3 would be untrue.
    EXPECT_FALSE(log.contains(QStringLiteral("bleibt unveraendert"))) << qPrintable(log);
    EXPECT_TRUE(log.contains(QStringLiteral("K2 => Zeile nicht lesbar\nK2 => Kategorie bleibt ohne Bahn"))) << qPrintable(log);
    EXPECT_TRUE(log.contains(lines.at(3) + QStringLiteral(" => Kategorie bleibt ohne Bahn"))) << qPrintable(log);
    EXPECT_EQ(valueOf(QStringLiteral("Kat"), QStringLiteral("KatNr"), 2, QStringLiteral("BahnNr1")).toInt(), -1);
    // The variant string belonged to the deleted course and goes with it, although the category
    // was refused.
    EXPECT_EQ(varOf(3, 1), QString());
    // A null name means there is no course 50 any more.
    EXPECT_TRUE(valueOf(QStringLiteral("Bahnen"), QStringLiteral("BahnNr"), 50, QStringLiteral("Bez")).isNull());

    // Mode 3 with the unreadable lines mended: categories 1 and 2 leave
    // course 50, which then goes; the first of them keeps its number.
    QStringList mended = lines;
    // Positions 3 and 7 are the two unreadable lines of relayWithUnreadableLines().
    mended[3] = ocadLine(QStringLiteral("3.2"), legOf({32, 40, 50}), 0.1);
    mended[7] = ocadLine(QStringLiteral("7.2"), legOf({32, 40, 50}), 0.1);
    // Puts categories and courses back as they were before the first import, which deleted courses
    // 50 and 60, so that the second run starts from the same state in mode 3.
    for (int k = 1; k <= 4; ++k)
        setCourse(k, k <= 2 ? 50 : 60);
    addCourse(50, QStringLiteral("Alt"), 1, 1);
    addCourse(60, QStringLiteral("Alt 2"), 1, 1);
    run = import(writeLines(QStringLiteral("ocad2.txt"), mended), TCourseFileKind::Ocad, 3);
    // A protocol of its own, so that the texts of the first run cannot satisfy the checks below.
    const QString log2 = logText(*run);
    // With all lines readable no category holds on to 50 or 60. Category 1 takes 50 and category 3
    // takes 60, while 2 and 4 must get other numbers.
    EXPECT_EQ(valueOf(QStringLiteral("Bahnen"), QStringLiteral("BahnNr"), 50, QStringLiteral("Bez")).toString(),
              QStringLiteral("K1 OCAD Bahn"));
    EXPECT_EQ(valueOf(QStringLiteral("Bahnen"), QStringLiteral("BahnNr"), 60, QStringLiteral("Bez")).toString(),
              QStringLiteral("K3 OCAD Bahn"));
    EXPECT_TRUE(log2.contains(QStringLiteral("50 Alt => Bahn geloescht"))) << qPrintable(log2);
    EXPECT_TRUE(log2.contains(QStringLiteral("60 Alt 2 => Bahn geloescht"))) << qPrintable(log2);
    EXPECT_EQ(run->Counts().CoursesInserted, 4);
}
