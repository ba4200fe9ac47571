/*
 * Checks the course reports: how codes and runner entries are split over the columns of a layout,
 * and the rows and symbol sheets built for a small forked relay. The splitting functions are
 * tested alone with bare code lists. The report builders then run on ForkedRelay, whose tables
 * they receive together in one TBahnReportTables; they fill a grid with a loaded layout, or a list
 * of sheets, and the result is compared as text or as codes. The expected values depend on the
 * fixture's data, so a change to a course, team or control there shifts rows, counts and
 * keep-together values in several tests.
 */
#include "courses/reports/BahnReports.h"

#include "courses/descriptions/IOFSheets.h"
#include "courses/descriptions/IOFSymbols.h"
#include "data/EventFixture.h"
#include "data/PmMLComp.h"
#include "report/RptGrids.h"

#include <QDir>
#include <QImage>
#include <QWidget>

using namespace rdesk;

namespace {

// Consecutive codes as text, so that a lost, doubled or swapped code shows up when the split rows
// are joined again.
QStringList n(int count, int from = 31)
{
    QStringList codes;
    for (int i = 0; i < count; ++i)
        codes << QString::number(from + i);
    return codes;
}

QList<int> sizes(const QList<QStringList> &rows)
{
    QList<int> s;
    for (const QStringList &r : rows)
        s << int(r.size());
    return s;
}

// Rows as text: kind and the cells joined by "|" (trailing empty cells cut).
QStringList rowsOf(const TReportGrid &g)
{
    QStringList out;
    for (int i = 0; i < g.Rows.Count(); ++i) {
        // Blank lines, page breaks, titles and keep-together marks get a letter; rows of a layout
        // line get the number of that line. "K5" thus means that the next five rows stay on one
        // page.
        const int kind = g.Rows.Kind(i);
        QString cells = g.Rows.Text(i);
        cells.replace(QLatin1Char('\t'), QLatin1Char('|'));
        // Because of this cut, a cell left empty at the end of a row cannot be told from one that
        // is absent.
        while (cells.endsWith(QLatin1Char('|')))
            cells.chop(1);
        switch (kind) {
        case rkBlank: out << "B"; break;
        case rkKeepTogether: out << "K" + cells; break;
        case rkPageBreak: out << "P"; break;
        case rkTitle: out << "T " + cells; break;
        default: out << QString::number(LineOfKind(kind)) + " " + cells;
        }
    }
    return out;
}

} // namespace

TEST(BahnReportRows, PartCodesKeepTheLastTwoTogether)
{
    // A single code is not left alone on the last row if the row before can give one up: 9 codes
    // on 8 columns become 7 and 2, not 8 and 1. For 17 codes the first row is full, and the 9 left
    // over are split the same way. With one column this cannot be done, and each code takes a row.
    struct Case { int codes, columns; QList<int> rows; };
    const Case cases[] = {
        {9, 8, {7, 2}}, {10, 8, {8, 2}}, {8, 8, {8}}, {3, 8, {3}}, {17, 8, {8, 7, 2}}, {1, 8, {1}},
        {3, 2, {1, 2}}, {2, 1, {1, 1}}, {5, 1, {1, 1, 1, 1, 1}},
    };
    for (const Case &c : cases) {
        const QList<QStringList> rows = SplitPartCodes(n(c.codes), c.columns);
        EXPECT_EQ(sizes(rows), c.rows) << c.codes << " codes on " << c.columns;
        QStringList all;
        for (const QStringList &r : rows)
            all += r;
        EXPECT_EQ(all, n(c.codes)) << "every code once, in order";
    }
    // No code column: one row with the part's texts only, no endless loop.
    EXPECT_EQ(sizes(SplitPartCodes(n(5), 0)), QList<int>{0});
    // The count stops at 255, so a larger block is not kept together as a whole.
    EXPECT_EQ(KeepTogetherCount(300), 255);
    EXPECT_EQ(KeepTogetherCount(12), 12);
}

TEST(BahnReportRows, FillRunnerLineExamples)
{
    // The start and the finish take a column like any control: 5 controls make 7 entries.
    auto entries = [](int controls) { return QStringList{"S"} + n(controls) + QStringList{"Z"}; };
    // The first row begins in column 1, later rows in column 2 if there is one. With 6 controls on
    // 4 columns, 8 entries are split: four fill the first row, and of the other four only two go
    // into the next, although three would fit, so that the finish does not stand alone.
    struct Case { int controls, columns; QList<QPair<int, int>> rows; }; // first column, entries
    const Case cases[] = {
        {5, 4, {{1, 4}, {2, 3}}},   // start and 1..3; 4, 5 and the finish in columns 2..4
        {3, 4, {{1, 3}, {2, 2}}},   // column 4 stays empty: exactly two entries remain
        {1, 4, {{1, 3}}},
        {6, 4, {{1, 4}, {2, 2}, {2, 2}}},
        {2, 1, {{1, 1}, {1, 1}, {1, 1}, {1, 1}}}, // a single column: one entry a row
        {3, 2, {{1, 2}, {2, 1}, {2, 1}, {2, 1}}},
    };
    for (const Case &c : cases) {
        const QList<TRunnerRow> rows = SplitRunnerEntries(entries(c.controls), c.columns);
        QList<QPair<int, int>> got;
        QStringList all;
        for (const TRunnerRow &r : rows) {
            got << qMakePair(r.FirstColumn, int(r.Entries.size()));
            // A row that begins in column 2 has one column less: with three entries it ends in
            // column 2 + 3 - 1 = 4.
            EXPECT_LE(r.FirstColumn + r.Entries.size() - 1, c.columns);
            all += r.Entries;
        }
        EXPECT_EQ(got, c.rows) << c.controls << " controls on " << c.columns;
        EXPECT_EQ(all, entries(c.controls));
    }
    EXPECT_TRUE(SplitRunnerEntries({}, 4).isEmpty()) << "no controls, no row";
    // Without code columns the runner still gets one row, like a course part above.
    EXPECT_EQ(SplitRunnerEntries(entries(3), 0).size(), 1);
}

namespace {

// A forked relay: course 1 with two parts of three variants run by the three
// legs of category 1, course 2 (one part, one variant) by category 2.
class ForkedRelay : public test::EventFixture
{
protected:
    db::Table &kat = table(QStringLiteral("Kat"));
    db::Table &bahnen = table(QStringLiteral("Bahnen"));
    db::Table &bahnTeil = table(QStringLiteral("BahnTeil"));
    db::Table &posBes = table(QStringLiteral("PosBes"));
    db::Table &teiln = table(QStringLiteral("Teiln"));
    db::Table &teilnSt = table(QStringLiteral("TeilnSt"), QStringLiteral("StLNr"));
    db::Table &club = table(QStringLiteral("Club"));
    // Points to the tables above and is handed to every report builder, so these members have to
    // be declared before it.
    TBahnReportTables t{&bahnen, &bahnTeil, &posBes, &kat, &teiln, &teilnSt, nullptr};
    // Counters for the record numbers. Runners are numbered over all teams: team 1 has 1 to 3,
    // team 2 has 4 to 6.
    int runnerId = 0;
    int partId = 0;

    ForkedRelay()
    {
        addControl(1, QStringLiteral("Start"), {});
        for (int c = 31; c <= 40; ++c)
            addControl(c, QStringLiteral("Posten %1").arg(c), {0, char(48 + c - 31), 0, 0, char(150 + c - 31), 0});
        addControl(12, QStringLiteral("Pflichtstrecke"), {0, char(232), char(225), char(251), 0, 0}, "120\t");
        addCourse(1, QStringLiteral("Lang"), 2, 3, 1, 150);
        // Each variant has its own codes, so the codes in a row show which variant was taken. A
        // climb of 0 stands for none and is left out of the reports.
        addPart(1, 1, "A", 2.0, 40, {31, 32});
        addPart(1, 1, "B", 2.5, 0, {33, 12, 34});
        addPart(1, 1, "C", 2.2, 30, {35});
        addPart(1, 2, "A", 1.5, 20, {36, 37});
        addPart(1, 2, "B", 1.4, 0, {38});
        addPart(1, 2, "C", 1.6, 10, {39, 99}); // 99 is not a control
        // No start control and a single variant: the opposite of course 1 in both respects.
        addCourse(2, QStringLiteral("Kurz"), 1, 1, 0, 0);
        addPart(2, 1, "A", 3.0, 0, {40});
        addKat(kat, 1, 3, 0);
        addKat(kat, 2, 1, 0);
        setLegs(1, {1, 1, 1});
        setLegs(2, {2});
        // The string of a runner has one letter for each part: "BC" is variant B of part 1, then
        // variant C of part 2. In team 1 each leg has another variant in both parts, so the team
        // covers them all.
        addTeamWith(1, 1, 101, {"AB", "BC", "CA"});
        addTeamWith(2, 1, 102, {"AB", "AB", "CA"}); // leg 2 repeats AB
        addTeamWith(3, 1, 103, {"BA", "", "AC"});   // a runner without string
        addTeamWith(4, 2, 201, {"A"});
    }

    // The six symbols go to the columns C to H in that order.
    void addControl(int code, const QString &text, std::array<char, 6> sym, const char *dim = "")
    {
        posBes.Append();
        posBes.FieldByName(QStringLiteral("CodeNr")).SetAsInteger(code);
        posBes.FieldByName(QStringLiteral("PBes")).SetAsString(text);
        posBes.FieldByName(QStringLiteral("IOFSymWert")).SetAsString(QString::fromLatin1(dim));
        const char columns[] = "CDEFGH";
        // The cast to unsigned char matters: where char is signed, a symbol code such as 232 would
        // otherwise arrive as a negative number.
        for (int k = 0; k < 6; ++k)
            posBes.FieldByName(QStringLiteral("IOFSym") + QLatin1Char(columns[k]))
                .SetAsString(IOFSymText(static_cast<unsigned char>(sym[std::size_t(k)])));
        posBes.Post();
    }
    void addCourse(int nr, const QString &bez, int anzTb, int anzVar, int startCode, int zielStr)
    {
        addRow(bahnen, {{"BahnNr", nr}, {"Bez", bez}, {"AnzTb", anzTb}, {"AnzVar", anzVar}, {"StartCodeNr", startCode},
                        {"ZielStr", zielStr}, {"ZielTyp", 0}});
    }
    void addPart(int nr, int tb, const char *var, double km, int hm, std::initializer_list<int> codes)
    {
        bahnTeil.Append();
        bahnTeil.FieldByName(QStringLiteral("IdNr")).SetAsInteger(++partId);
        bahnTeil.FieldByName(QStringLiteral("BahnNr")).SetAsInteger(nr);
        bahnTeil.FieldByName(QStringLiteral("TbNr")).SetAsInteger(tb);
        bahnTeil.FieldByName(QStringLiteral("Var")).SetAsString(QString::fromLatin1(var));
        bahnTeil.FieldByName(QStringLiteral("BahnKm")).SetAsFloat(km);
        bahnTeil.FieldByName(QStringLiteral("BahnHm")).SetAsInteger(hm);
        // Counts up before use, so the first code goes to CodeNr1. Columns past the last code are
        // not written.
        int k = 0;
        for (int c : codes)
            bahnTeil.FieldByName(QStringLiteral("CodeNr%1").arg(++k)).SetAsInteger(c);
        bahnTeil.Post();
    }
    void setLegs(int katNr, std::initializer_list<int> courses)
    {
        // A failed ASSERT leaves only this helper, and the test runs on with the legs unset.
        ASSERT_TRUE(kat.Locate(QStringLiteral("KatNr"), katNr));
        kat.Edit();
        int leg = 1;
        for (int c : courses)
            kat.FieldByName(QStringLiteral("BahnNr%1").arg(leg++)).SetAsInteger(c);
        kat.Post();
    }
    void addTeamWith(int id, int katNr, int startNr, const QStringList &vars)
    {
        // addTeam creates the record; start number and name are added in a second step, which
        // needs the record to be current.
        addTeam(teiln, id, katNr, {});
        ASSERT_TRUE(teiln.Locate(QStringLiteral("IdNr"), id));
        teiln.Edit();
        teiln.FieldByName(QStringLiteral("StartNr")).SetAsInteger(startNr);
        teiln.FieldByName(QStringLiteral("StBez")).SetAsString(QStringLiteral("Team %1").arg(id));
        teiln.Post();
        // The position in the list is the leg. An empty string still creates the runner, only
        // without a variant.
        for (int leg = 1; leg <= vars.size(); ++leg)
            addRow(teilnSt, {{"IdNr", ++runnerId}, {"StIdNr", id}, {"LNr", leg}, {"Var", vars.at(leg - 1)},
                             {"Name", QStringLiteral("Laeufer%1").arg(runnerId)}, {"Vorname", QStringLiteral("V")}});
    }
    int runnerOf(int team, int leg)
    {
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(teilnSt.Locate(QStringLiteral("StIdNr;LNr"), QVariantList{team, leg}));
        return teilnSt.FieldByName(QStringLiteral("IdNr")).AsInteger();
    }
    static void load(TReportGrid &grid, const char *file)
    {
        // The layouts are those shipped with the program, so the column counts asserted in the
        // tests belong to these files.
        ASSERT_TRUE(grid.LoadLayout(QStringLiteral(RDESK_RESOURCES_DIR "/Report/Default/") + QLatin1String(file)))
            << file;
    }
};

} // namespace

TEST_F(ForkedRelay, CourseListSplitsCodesAndCountsTheCourses)
{
    TReportGrid grid;
    load(grid, "003020001.rpf");
    ASSERT_EQ(grid.CountLineFields(2, bfCode), 8);
    QList<int> listed;
    // Course 7 does not exist: it gets no row, is not reported to the callback and is not counted.
    // The 3 passed in is the total in the closing line, "1/3".
    BuildCourseList(grid, t, {1, 7}, 3, [&listed](int nr) { listed << nr; });
    const QStringList rows = rowsOf(grid);
    const QString km = Translate(QStringLiteral("km_Kilometer")), hmText = Translate(QStringLiteral("Hm_Climbmeter"));
    // The course row ends in 3 variants, 2 parts and 9 combinations, that is 3 * 3. Each part
    // follows with K3 for its three variants. Code 99 is printed although no such control exists,
    // and route 12 is set in brackets.
    const QStringList expected{
        "B",
        "K5", "1 1|Lang|1|150|3|2|9", "B",
        "K3",
        "2 1A|2.0 " + km + "  40 " + hmText + "|31|32",
        "2 1B|2.5 " + km + "|33|<12>|34",
        "2 1C|2.2 " + km + "  30 " + hmText + "|35",
        "K3",
        "2 2A|1.5 " + km + "  20 " + hmText + "|36|37",
        "2 2B|1.4 " + km + "|38",
        "2 2C|1.6 " + km + "  10 " + hmText + "|39|99",
        "B", "B",
        "B", "1 " + Translate(QStringLiteral("Anzahl Bahnen gesamt:")) + "  1/3", "B",
    };
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(listed, QList<int>{1});
}

TEST_F(ForkedRelay, CountReportCountsOnlyCombinationsInUse)
{
    TReportGrid grid;
    load(grid, "003080002.rpf");
    const TCourseCount count = CountCourseKombis(t, 1);
    EXPECT_EQ(count.Legs, 3);
    QStringList kombis;
    int total = 0;
    // Sums over the combinations leg by leg. Leg 1 has AB, AB and BA, leg 2 has BC and AB, leg 3
    // has CA, CA and AC: 3 + 2 + 3 = 8, one less than the nine runners, as one has no string.
    std::array<int, 10> perLeg{};
    for (const TKombiCount &k : count.Kombis) {
        kombis << k.Kombi;
        total += k.Total();
        for (int l = 0; l < 10; ++l)
            perLeg[std::size_t(l)] += k.Legs[std::size_t(l)];
    }
    EXPECT_EQ(kombis, (QStringList{"AB", "AC", "BA", "BC", "CA"})) << "in the order of combinations, only those run";
    EXPECT_EQ(total, 8) << "eight runners with a string on course 1";
    EXPECT_EQ(perLeg[0], 3);
    EXPECT_EQ(perLeg[1], 2);
    EXPECT_EQ(perLeg[2], 3);
    EXPECT_EQ(count.Kombis.at(0).Legs[0], 2) << "AB on leg 1: teams 1 and 2";

    BuildCountReport(grid, t, {1, 2});
    const QStringList rows = rowsOf(grid);
    ASSERT_GE(rows.size(), 6);
    EXPECT_EQ(rows.at(1), "K7");
    EXPECT_EQ(rows.at(2), "T 1|Lang");
    // Length and climb are summed over the parts: AB is 2.0 + 1.4 = 3.4 km and 40 + 0 m. The row
    // has ten leg columns; legs 1 to 3 show 2, 1 and 0, and the seven others stay empty before the
    // total of 3. A leg of the course that nobody ran in this combination shows 0, not an empty
    // cell.
    EXPECT_TRUE(rows.contains("1 AB|3.4 " + Translate(QStringLiteral("km_Kilometer")) + "  40 "
                              + Translate(QStringLiteral("Hm_Climbmeter")) + "|2|1|0" + QString(8, u'|') + "3"))
        << rows.join("\n").toStdString();
    EXPECT_TRUE(rows.contains("T 2|Kurz"));
    EXPECT_TRUE(rows.contains("1 A|3.0 " + Translate(QStringLiteral("km_Kilometer")) + "|1" + QString(10, u'|') + "1"))
        << "course 2 has one leg: the columns above stay empty";
}

TEST_F(ForkedRelay, CheckReportFindsMissingVariants)
{
    EXPECT_EQ(CheckTeamKombis(t, 1), Translate(QStringLiteral("OK")));
    // Team 2 runs AB, AB and CA: variant B is missing in part 1 and C in part 2.
    EXPECT_EQ(CheckTeamKombis(t, 2),
              "*** " + Translate(QStringLiteral("Varianten fehlen oder kommen doppelt vor")));
    // A missing string is reported as incomplete input and not as a wrong distribution.
    EXPECT_EQ(CheckTeamKombis(t, 3), "--- " + Translate(QStringLiteral("unvollstaendige Eingabe")));
    EXPECT_EQ(CheckTeamKombis(t, 4), Translate(QStringLiteral("OK")));

    TReportGrid grid;
    load(grid, "003080003.rpf");
    BuildCheckReport(grid, t, {1, 3}, 0);
    const QStringList rows = rowsOf(grid);
    ASSERT_EQ(rows.size(), 9);
    EXPECT_TRUE(rows.at(2).startsWith("1 101|Team 1|Kategorie 1|"));
    EXPECT_EQ(rows.at(3), "2 AB|BC|CA");
    // The runner without a string gets 20 dots, which keeps the strings of the other legs in their
    // columns.
    EXPECT_EQ(rows.at(7), "2 BA|" + QString(20, u'.') + "|AC");
}

// Two legs of a category on the course of one variant: both run A, and the
// check passes (a course of one variant needs no distribution).
TEST_F(ForkedRelay, CheckReportPassesLegsSharingACourseOfOneVariant)
{
    addKat(kat, 3, 2, 0);
    setLegs(3, {2, 2});
    addTeamWith(5, 3, 301, {"A", "A"});
    EXPECT_EQ(CheckTeamKombis(t, 5), Translate(QStringLiteral("OK")));
}

// A leg that runs a forked course alone takes any one of its variants (the
// variants go round the teams); a letter beyond them is still reported.
TEST_F(ForkedRelay, CheckReportPassesALegAloneOnAForkedCourse)
{
    addKat(kat, 3, 2, 0);
    setLegs(3, {1, 2}); // course 1: 2 parts x 3 variants, on leg 1 only
    const struct
    {
        // "BB" passes because a letter may come again in another part. "CD" fails as the course
        // has only the variants A to C, and "C" as it has one letter for two parts.
        int team;
        QStringList vars;
        bool ok;
    } cases[] = {{5, {"AB", "A"}, true}, {6, {"CB", "A"}, true}, {7, {"BB", "A"}, true},
                 {8, {"CD", "A"}, false}, {9, {"C", "A"}, false}};
    for (const auto &c : cases) {
        addTeamWith(c.team, 3, 300 + c.team, c.vars);
        const QString result = CheckTeamKombis(t, c.team);
        EXPECT_EQ(result == Translate(QStringLiteral("OK")), c.ok) << c.vars.join(u',').toStdString() << ": "
                                                                     << result.toStdString();
    }
}

TEST_F(ForkedRelay, TeamListShowsEachRunnersControls)
{
    TReportGrid grid;
    load(grid, "003080001.rpf");
    const int columns = grid.CountLineFields(2, bfCode);
    // Nine columns hold start, four codes and finish, so each runner here takes a single row.
    ASSERT_EQ(columns, 9);
    BuildTeamList(grid, t, {1}, 0);
    const QStringList rows = rowsOf(grid);
    const QString s = Translate(QStringLiteral("S_StartCourse")), z = Translate(QStringLiteral("Z_FinishCourse"));
    // Leg 2 runs BC: 33, 34 (the marked route 12 is no control), then 39 and 99.
    EXPECT_TRUE(rows.contains("2 2|V Laeufer2|BC|" + s + "|33|34|39|99|" + z)) << rows.join("\n").toStdString();
    EXPECT_EQ(rows.at(1), "K4");
}

TEST_F(ForkedRelay, TextDescriptionsNumberAcrossPartsAndSkipMissingControls)
{
    TReportGrid grid;
    load(grid, "003020003.rpf");
    // Course 5 does not exist and leaves nothing behind. CC gives 35 in part 1, then 39 and 99 in
    // part 2: the numbers run on over the parts, and 99 keeps its number 3 with no code and no
    // text.
    BuildCourseTextDescriptions(grid, t, {{1, "CC"}, {5, "A"}, {1, "BA"}}, true);
    const QStringList rows = rowsOf(grid);
    const QStringList first{
        "T CC", "T 1 Lang", "B", "1 1|(35)|Posten 35", "1 2|(39)|Posten 39", "1 3",
        "1 ||" + Translate(QStringLiteral("Ziel")) + " 150 " + Translate(QStringLiteral("m_Meter")), "B", "B", "B", "P",
    };
    EXPECT_EQ(rows.mid(0, first.size()), first);
    EXPECT_TRUE(rows.contains("1 2|(12)|Pflichtstrecke")) << "marked routes are numbered like controls";
}

TEST_F(ForkedRelay, PerRunnerSheetsFollowEachRunnersVariants)
{
    QWidget box;
    TReportGrid grid;
    load(grid, "003080004.rpf");
    TIOFAusgabeliste list(false);
    // One runner for each case: two full strings, one empty string, a course without start
    // control, and a team that does not exist.
    const QList<TLegRunner> runners{{1, runnerOf(1, 1)}, {1, runnerOf(1, 2)}, {3, runnerOf(3, 2)}, {4, runnerOf(4, 1)},
                                    {9, 999}};
    BuildRunnerSymbolSheets(list, &box, &grid, t, runners);
    ASSERT_EQ(list.Count(), 4) << "the runner of a team that is gone gets no sheet";

    // A row with a control gives its code, a row without one its number as a negative value. The
    // -5 below is therefore the fifth row after the start, the place of code 99.
    auto codesOf = [](const TIOFAusgabe &sheet) {
        QList<int> c;
        for (const TIOFRptZeile &r : sheet.Rows())
            c << (r.Control ? int(r.Code) : -int(r.Number));
        return c;
    };
    // Leg 1 of team 1 runs AB: start, 31, 32, then 38.
    EXPECT_EQ(codesOf(list.Sheet(0)), (QList<int>{1, 31, 32, 38}));
    // Leg 2 runs BC: the marked route 12 keeps its row and number; 99 is no control.
    const TIOFAusgabe &bc = list.Sheet(1);
    EXPECT_EQ(codesOf(bc), (QList<int>{1, 33, 12, 34, 39, -5}));
    EXPECT_TRUE(bc.Rows().at(2).IsRoute());
    EXPECT_EQ(bc.Rows().at(2).Number, 2);
    EXPECT_FALSE(bc.Rows().at(5).IsStart()) << "a code missing in the controls is an empty row";
    // A runner without string: the start control only.
    EXPECT_EQ(codesOf(list.Sheet(2)), QList<int>{1});
    // Course 2 has no start control, so its sheet begins with the first control.
    EXPECT_EQ(codesOf(list.Sheet(3)), QList<int>{40});

    // 96 dots an inch over 25.4 mm an inch gives the scale in pixels per millimetre, about 3.78.
    ASSERT_TRUE(list.BuildSheets(96 / 25.4));
    QDir().mkpath(QStringLiteral(RDESK_SCREENSHOT_DIR));
    // The box has never been shown or laid out; it takes its minimum size so that the picture has
    // a set size.
    box.resize(box.minimumSize());
    EXPECT_TRUE(box.grab().save(QStringLiteral(RDESK_SCREENSHOT_DIR "/courses_runner_sheets.png")));

    // The text list of the same runners.
    TReportGrid text;
    load(text, "003080005.rpf");
    BuildRunnerTextDescriptions(text, t, runners.mid(1, 2));
    const QStringList rows = rowsOf(text);
    // The title shows start number, leg and team. K7 is the title, a blank and five rows; without
    // a string there are no rows, which leaves K2. Unlike the course text list, this one has no
    // finish row.
    const QStringList expected{"K7", "T 101  2  Team 1", "B", "1 1|(33)|Posten 33", "1 2|(12)|Pflichtstrecke",
                               "1 3|(34)|Posten 34", "1 4|(39)|Posten 39", "1 5", "B", "B",
                               "K2", "T 103  2  Team 3", "B", "B", "B"};
    EXPECT_EQ(rows, expected);
}

TEST_F(ForkedRelay, CourseSheetsCarryTheCategoriesAndCombination)
{
    TIOFAusgabeliste list(true);
    BuildCourseSymbolSheets(list, nullptr, nullptr, t, {{1, "BA"}, {3, "A"}});
    // Course 3 does not exist and gets no sheet.
    ASSERT_EQ(list.Count(), 1);
    // Category 1 has course 1 on all three legs but is named once.
    EXPECT_EQ(CourseCategories(kat, 1), QStringLiteral("K1"));
    const QImage img = list.Sheet(0).Render(IOFGeometry(96 / 25.4, 96));
    EXPECT_FALSE(img.isNull());
    // The start, then 33, 12 and 34 of variant B and 36 and 37 of variant A. The finish is not
    // counted as a row.
    EXPECT_EQ(list.Sheet(0).RowCount(), 1 + 3 + 2);
}
