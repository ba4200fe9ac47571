// The split-time, single-runner, course and extended category lists over a
// small event with stored cards: every list's rows are recorded (team and
// runner ids, places, time behind, headings, runner places, split-time
// blocks with their best-time marks) and compared with the expected dump.

#include "finish/results/ErgExtList.h"
#include "finish/results/ErgRunnerLists.h"
#include "finish/results/ErgSplitLists.h"
#include "finish/results/ErgSplitRows.h"
#include "finish/results/ErgTables.h"

#include "report/RptGrids.h"

#include "data/EventFixture.h"
#include "support/TableStatements.h"
#include "data/PmMLComp.h"
#include "devices/cards/SIKartenDB.h"

#include <QRegularExpression>
#include <QStringList>

using namespace rdesk;

namespace {

// Times are in tenths of a second, so 36000 is one hour and a leg of 3000 is 5:00. The expected
// dumps hold raw tenths in the mem rows and behind "key", and formatted times in the split-time
// blocks.
constexpr WKZeit S = 36000;   // 1:00:00, the mass start
constexpr WKZeit M = 600;

// Style codes of the split-time cells, readable.
QString readable(QString text)
{
    // The style codes are control characters that would be invisible in a failure message. The
    // finish label comes from the translation table, so a fixed mark replaces it and the expected
    // rows do not depend on the language.
    text.replace(QChar(1), QStringLiteral("<b>"));
    text.replace(QChar(2), QStringLiteral("<i>"));
    text.replace(Translate(QStringLiteral("Z_Finishpunch")), QStringLiteral("<Z>"));
    return text;
}

QString placeText(int p)
{
    return QString::number(p);
}

// Records every call of the list builders, one line per row; the headings
// name the category, club or course the window's tables stand on.
class RecordingRows : public IErgRowOutput
{
public:
    // Keeps a reference to the tables but a copy of the card setup. The tables must outlive the
    // recorder, and a later change to the fixture's options does not reach it.
    RecordingRows(const TErgRowListTables &t, const TErgCardSetup &setup) : m_t(t), m_setup(setup) {}

    // The number comes from the record the category table stands on at the call, not from an
    // argument. A builder that asked for the heading before moving the table would show the wrong
    // category in the dump. The club and course headings work the same way.
    QString KatHeader(const QString &printTime, int listed, int total, int leg) override
    {
        return QStringLiteral("kat %1 %2 %3/%4 leg %5")
            .arg(m_t.kat.FieldByName(QStringLiteral("KatNr")).AsInteger())
            .arg(printTime)
            .arg(listed)
            .arg(total)
            .arg(leg);
    }
    QString KatTx() override { return {}; }
    QString ErgZeile(std::int32_t teamId, int place, int leg, int line) override
    {
        return QStringLiteral("team %1 pl %2 leg %3 line %4").arg(teamId).arg(placeText(place)).arg(leg).arg(line);
    }
    QString StatistikZeile(const QString &label, int count) override
    {
        return label + QLatin1Char('=') + QString::number(count);
    }
    // Goes into the same dump as the printed rows, so the expected lists also fix the order of the
    // two: a mem row stands before the printed rows of its team or runner.
    void ReportMemRow(std::int32_t teamId, int place, int leg, WKZeit behind) override
    {
        rows << QStringLiteral("mem %1 %2 %3 %4").arg(teamId).arg(place).arg(leg).arg(behind);
    }
    // Claims columns for whatever line is asked about, so a second line or a runner line cannot be
    // missing merely because a layout has no fields for it.
    bool LineHasColumns(int) const override { return true; }
    void AddKeepTogether(int n) override { rows << QStringLiteral("keep %1").arg(n); }
    void AddTitleRow(const QString &row) override { rows << QStringLiteral("title ") + row; }
    void AddLineRow(int line, const QString &row) override { rows << QStringLiteral("L%1 ").arg(line) + row; }
    void AddBlankRow() override { rows << QStringLiteral("-"); }
    void AddRow(const QString &text) override { rows << QStringLiteral("row ") + text; }

    QString AddClubHeader() override
    {
        return QStringLiteral("club %1").arg(m_t.club.FieldByName(QStringLiteral("ClubNr")).AsInteger());
    }
    QString AddBahnHeader(const QString &printTime, int listed, int total, const QString &kombi, int leg) override
    {
        return QStringLiteral("course %1 '%2' %3/%4 '%5' leg %6")
            .arg(m_t.bahnen.FieldByName(QStringLiteral("BahnNr")).AsInteger())
            .arg(printTime)
            .arg(listed)
            .arg(total)
            .arg(kombi)
            .arg(leg);
    }
    QString AddLaeuferZeile(std::int32_t teamId, const TErgRunner &runner, const TErgExtRow *ext) override
    {
        // The values of the runner's row: name/first name/year/chip.
        const int leg = runner.LNr;
        // Values the fixture does not set show as an empty first name and as -1 for year and chip:
        // a plain runner reads 'Runner 221//-1/-1'.
        QString text = QStringLiteral("runner %1/%2 '%3/%4/%5/%6' leg %7")
                           .arg(teamId)
                           .arg(runner.IdNr)
                           .arg(runner.Name, runner.Vorname)
                           .arg(runner.Jgg)
                           .arg(runner.SIKartenNr)
                           .arg(leg);
        // The places are stored by leg - 1, so legs 1 to 10 become indexes 0 to 9. Without
        // extended values, or for a leg outside that range, the text stays as it is.
        if (ext && leg >= 1 && leg <= 10) {
            const auto i = std::size_t(leg - 1);
            text += QStringLiteral(" Pl%1 Var %2 VarPl%3 W %4 WPl%5")
                        .arg(ext->PlN[i])
                        .arg(ext->VarN[i])
                        .arg(ext->VarPlN[i])
                        .arg(ext->WZeitN[i])
                        .arg(ext->WPlN[i]);
        }
        return text;
    }
    // Writes one line that identifies the runner and, once splitColumns is set, the blocks a
    // report would print. The best times themselves are not dumped: the line says whether they
    // were passed, and their effect shows in the marks inside the blocks.
    void AddZwZeitStempel(const TLNrKombi &item, int place, const TSITeilnSatz *best) override
    {
        rows << QStringLiteral("split team %1 runner %2 leg %3 pl %4 '%5' key %6%7")
                    .arg(item.TeamIdNr)
                    .arg(item.RunnerIdNr)
                    .arg(item.LNr)
                    .arg(place)
                    .arg(item.Kombi)
                    .arg(item.Key)
                    .arg(best ? QStringLiteral(" best") : QString());
        if (splitColumns < 0)
            return;
        // The card starts without a runner, as number -1, and LoadZwZeitCard() fills it for the
        // item. If that fails, "no card" is recorded in place of the blocks, so a builder that
        // lists a runner without a card can be seen.
        TDBSITeilnSatz card(-1, m_setup.timeFormat, m_setup.zeroDate, m_setup.zeroTime, false);
        if (!LoadZwZeitCard(card, item, m_setup, CardTables(m_t))) {
            rows << QStringLiteral("  no card");
            return;
        }
        const TZwZeitLayout layout = ZwZeitBlocks(card, best, splitColumns, place);
        rows << QStringLiteral("  keep %1").arg(layout.keepTogether);
        // A block becomes three rows: controls, running times, splits. Joining with a bar keeps
        // empty cells visible, also those at the end of a row.
        for (const TZwZeitBlock &b : layout.blocks) {
            rows << QStringLiteral("  C ") + readable(b.controls.join(QLatin1Char('|')));
            rows << QStringLiteral("  R ") + readable(b.running.join(QLatin1Char('|')));
            rows << QStringLiteral("  S ") + readable(b.splits.join(QLatin1Char('|')));
        }
    }

    QStringList rows;
    int splitColumns = -1;   // below 0: the split-time blocks are not recorded

private:
    const TErgRowListTables &m_t;
    TErgCardSetup m_setup;
};

struct Punch
{
    int code;
    WKZeit time;
};

// A test fills the tables with the helpers below, sets the mode and switches in options, lets a
// builder write to recorder() and compares the rows. Apart from options the builders get just the
// tables and the numbers of the teams, clubs, categories or courses wanted.
class ErgListBuildersTest : public test::EventFixture
{
protected:
    // Members are initialised in the order of their declaration, whatever the order here. The
    // aggregate tables takes the table references, so it has to stay declared after them.
    ErgListBuildersTest()
        : kat(table(QStringLiteral("Kat"))), teiln(table(QStringLiteral("Teiln"))),
          teilnSt(table(QStringLiteral("TeilnSt"), QStringLiteral("StLNr"))), club(table(QStringLiteral("Club"))),
          bahnen(table(QStringLiteral("Bahnen"))), bahnTeil(table(QStringLiteral("BahnTeil"))),
          siTeiln(table(QStringLiteral("SITeiln"))), posReserv(table(QStringLiteral("PosReserv"))),
          tables{daten(), teiln, teilnSt, kat, club, bahnen, bahnTeil, siTeiln, posReserv}
    {
        // The results window's record filters.
        teiln.SetOnFilterRecord([](db::DataSet &ds) {
            // Hides teams of club 0 and of category 11000. Team 5 of splitEvent() depends on it:
            // it has club 0 and a stored card, so with the filter off it could turn up in the
            // split-time lists.
            return ds.FieldByName(QStringLiteral("ClubNr")).AsInteger() != 0 &&
                   ds.FieldByName(QStringLiteral("KatNr")).AsInteger() != 11000;
        });
        teiln.SetFiltered(true);
        // A fixed print time keeps the headings the same from run to run.
        options.printTime = QStringLiteral("12:34");
        options.card.timeFormat = MMMSS;
        options.card.zeroTime = 0;
    }

    // Writes a course with one section and a row of controls for each variant given. The codes
    // fill CodeNr1 upwards and the rest up to CodeNr64 becomes -1: {31, 32, 33} gives three codes
    // and 61 times -1. The number of variants is stored as passed, not counted from the parts.
    void course(int bahnNr, int variants, std::initializer_list<std::pair<const char *, std::vector<int>>> parts)
    {
        addRow(bahnen, {{"BahnNr", bahnNr}, {"Bez", QStringLiteral("Bahn %1").arg(bahnNr)}, {"AnzTb", 1},
                        {"AnzVar", variants}});
        for (const auto &[var, codes] : parts) {
            bahnTeil.Append();
            // The counter runs on from call to call, so the sections of different courses get
            // different numbers.
            bahnTeil.FieldByName(QStringLiteral("IdNr")).SetAsInteger(++m_partId);
            bahnTeil.FieldByName(QStringLiteral("BahnNr")).SetAsInteger(bahnNr);
            bahnTeil.FieldByName(QStringLiteral("TbNr")).SetAsInteger(1);
            bahnTeil.FieldByName(QStringLiteral("Var")).SetAsString(QLatin1String(var));
            bahnTeil.FieldByName(QStringLiteral("BahnKm")).SetAsFloat(4.2);
            bahnTeil.FieldByName(QStringLiteral("BahnHm")).SetAsInteger(80);
            for (int k = 1; k <= 64; ++k)
                bahnTeil.FieldByName(QStringLiteral("CodeNr%1").arg(k))
                    .SetAsInteger(k <= int(codes.size()) ? codes[std::size_t(k - 1)] : -1);
            bahnTeil.Post();
        }
    }

    // Creates the category with mass start S and then enters the courses, the first into BahnNr1,
    // the second into BahnNr2 and so on. An ASSERT in a helper ends the helper and not the test,
    // so a failed Locate is reported while the test goes on.
    void category(int katNr, int legs, std::initializer_list<int> courses)
    {
        addKat(kat, katNr, legs, S);
        ASSERT_TRUE(kat.Locate(QStringLiteral("KatNr"), katNr));
        kat.Edit();
        int leg = 1;
        for (int c : courses)
            kat.FieldByName(QStringLiteral("BahnNr%1").arg(leg++)).SetAsInteger(c);
        kat.Post();
    }

    void clubRow(int clubNr) { addRow(club, {{"ClubNr", clubNr}, {"Ort", QStringLiteral("Club %1").arg(clubNr)}}); }

    // A team whose runners changed over at the finishes of the legs before.
    void team(int id, int katNr, std::initializer_list<WKZeit> finishes,
              std::initializer_list<std::pair<int, int>> statuses = {}, bool ak = false, int clubNr = 1)
    {
        // A builder may have left a filter text on the table that would hide the new row from the
        // Locate below, so it is cleared first. In statuses a pair is leg and status code: {2, 3}
        // is the mispunch on leg 2, {1, 1} the team that did not start.
        teiln.SetFilter(QString());
        addTeam(teiln, id, katNr, finishes, statuses, ak);
        ASSERT_TRUE(teiln.Locate(QStringLiteral("IdNr"), id));
        teiln.Edit();
        teiln.FieldByName(QStringLiteral("ClubNr")).SetAsInteger(clubNr);
        teiln.Post();
    }

    // The runner's number is ten times the team plus the leg: team 2, leg 3 is runner 23. Cards
    // and expected rows use the same numbers, so a dump can be read without looking anything up.
    // It works while team legs have one digit.
    void runner(int team, int leg, const QString &var)
    {
        addRow(teilnSt, {{"IdNr", team * 10 + leg}, {"StIdNr", team}, {"LNr", leg}, {"Var", var},
                         {"Name", QStringLiteral("Runner %1").arg(team * 10 + leg)}});
    }

    // Stores a read card with punches at event times.
    void card(int runnerId, std::initializer_list<Punch> punches)
    {
        // Punches are stored at event times like the finishes, not as times since the start.
        // Start, finish and course are not set here, so a list has to take them from the other
        // tables when it evaluates the card.
        TDBSITeilnSatz c(runnerId, MMMSS, 0, 0, false);
        c.Options = TCardOptions{};
        c.SCVersion = SC24Hour;
        c.SIKartenNr = 5000 + runnerId;
        c.SICnt = 1;
        for (const Punch &p : punches)
            c.Punches.AddStempel(0, p.code, p.time);
        ASSERT_TRUE(c.SaveToDataset(siTeiln));
    }

    // Category 1: three legs, courses 1 (variants A 31-32-33 and B 31-34-33),
    // 2 (variant A 41-42) and 1 again. Team 3 mispunches leg 2, team 4's
    // first runner has no card and his team is still out; team 5 belongs to
    // the vacant club.
    void splitEvent()
    {
        course(1, 2, {{"A", {31, 32, 33}}, {"B", {31, 34, 33}}});
        course(2, 1, {{"A", {41, 42}}});
        category(1, 3, {1, 2, 1});
        for (int c = 1; c <= 3; ++c)
            clubRow(c);
        // Finishes are running totals, so leg times are differences: 3000, 3000, 3000 for team 1,
        // then 2800, 3100, 3000 for team 2, and 3000, a mispunch, 2900 for team 3. The repeated
        // 3000 produces the ties on which the place numbering is checked.
        team(1, 1, {S + 3000, S + 6000, S + 9000});
        team(2, 1, {S + 2800, S + 5900, S + 8900});
        team(3, 1, {S + 3000, S + 6500, S + 9400}, {{2, 3}});
        team(4, 1, {S + 2900, NoTime, NoTime}, {}, false, 2);
        team(5, 1, {S + 1000, NoTime, NoTime}, {}, false, 0);
        // Letter n of the string is the variant of leg n: "AAB" gives runners 11 and 12 variant A
        // and runner 13 variant B. Legs 1 and 3 share course 1, so a combination collects runners
        // of both legs.
        for (auto [t, vars] : std::initializer_list<std::pair<int, const char *>>{
                 {1, "AAB"}, {2, "BAA"}, {3, "AAB"}, {4, "BAA"}, {5, "AAA"}})
            for (int leg = 1; leg <= 3; ++leg)
                runner(t, leg, QString(QLatin1Char(vars[leg - 1])));
        // Runner 31 has the extra punch 55, and runner 32 lacks control 42, which fits his team's
        // mispunch. Runner 51 has a complete card, so his absence from the lists shows the club
        // filter at work and not a missing card.
        card(11, {{31, S + 800}, {32, S + 1700}, {33, S + 2500}});
        card(21, {{31, S + 700}, {34, S + 1500}, {33, S + 2400}});
        card(31, {{31, S + 900}, {32, S + 1600}, {33, S + 2600}, {55, S + 2700}});
        card(12, {{41, S + 4000}, {42, S + 5000}});
        card(22, {{41, S + 3800}, {42, S + 5000}});
        card(32, {{41, S + 4200}});
        card(13, {{31, S + 6700}, {34, S + 7600}, {33, S + 8400}});
        card(23, {{31, S + 6500}, {32, S + 7300}, {33, S + 8100}});
        card(33, {{31, S + 7200}, {34, S + 8000}, {33, S + 8800}});
        card(51, {{31, S + 300}, {32, S + 600}, {33, S + 900}});
    }

    // A recorder collects rows and does not clear them, so a second list in the same test needs a
    // new one.
    RecordingRows recorder() { return RecordingRows(tables, options.card); }

    db::Table &kat;
    db::Table &teiln;
    db::Table &teilnSt;
    db::Table &club;
    db::Table &bahnen;
    db::Table &bahnTeil;
    db::Table &siTeiln;
    db::Table &posReserv;
    TErgRowListTables tables;
    TErgRowListOptions options;

private:
    int m_partId = 0;
};

void expectRows(const QStringList &actual, const QStringList &expected)
{
    // Joined into one string because googletest prints a line by line difference for strings of
    // several lines, which makes a single wrong row in a long dump easy to find.
    EXPECT_EQ(actual.join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString());
}

// ---- Pure parts ---------------------------------------------------------------------------

TEST(TLNrKombiListTest, OrdersByCombinationThenKeyAndKeepsInsertionOrderOfTies)
{
    // Sorted, "A" gives 2000, 3000, 3000 for teams 4, 2, 5, then "B" gives 2999 and 3000 for teams
    // 6 and 1. The lower-case "a" of team 3 comes last although its key 1000 is the smallest: the
    // combination counts before the key.
    TLNrKombiList list;
    list.Add(1, 11, 1, QStringLiteral("B"), 0, 0, 3000);
    list.Add(2, 21, 1, QStringLiteral("A"), 0, 0, 3000);
    list.Add(3, 31, 1, QStringLiteral("a"), 0, 0, 1000);   // lower case after upper case
    list.Add(4, 41, 1, QStringLiteral("A"), 0, 0, 2000);
    list.Add(5, 51, 1, QStringLiteral("A"), 0, 0, 3000);   // tie: behind team 2
    list.Add(6, 61, 1, QStringLiteral("B"), 0, 0, 2999);
    std::vector<int> order;
    for (int i = 0; i < list.Count(); ++i)
        order.push_back(list[i]->TeamIdNr);
    EXPECT_EQ(order, (std::vector<int>{4, 2, 5, 6, 1, 3}));
}

TEST(ErgExtPlacesTest, TeamPlacesOfTheExampleAndTiesInIdOrder)
{
    // SetTeamPl() also reorders the rows, and the pairs are read in the new order. Team 6 has the
    // smallest key, 3900, yet comes behind the three teams of group 0. The numbers fall with the
    // index, so a tie left in input order, 9 before 7, would be noticed.
    std::vector<TErgExtRow> rows(5);
    const std::int32_t keys[] = {4100, 4000, 36000002, 4000, 3900};
    const int groups[] = {0, 0, 9999, 0, 1};
    for (int i = 0; i < 5; ++i) {
        rows[std::size_t(i)].IdNr = 10 - i;   // 10, 9, 8, 7, 6
        rows[std::size_t(i)].Zeit = keys[i];
        rows[std::size_t(i)].ncKen = groups[i];
    }
    SetTeamPl(rows);
    std::vector<std::pair<int, int>> got;
    for (const TErgExtRow &r : rows)
        got.emplace_back(r.IdNr, r.Pl);
    // 4000/4000/4100 give 1/1/3 (the tie in IdNr order); the mass-start team
    // (group 1) continues the numbering; the team with a status gets none.
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{7, 1}, {9, 1}, {10, 3}, {6, 4}, {8, -1}}));
}

TEST(ErgExtPlacesTest, LegAndChangeoverPlacesStopAtTheFirstKeyWithoutResult)
{
    // Two arrays are numbered on the same rows: leg 2 is ZeitN[1], the changeover after leg 1 is
    // WZeitN[0]. On leg 2, 1400 gives 1, the two 1500 give 2 and the status key gives -1. At the
    // changeover 1100 gives 1, the two 1200 give 2 and NoTime gives -1.
    std::vector<TErgExtRow> rows(4);
    const std::int32_t leg2[] = {1500, 36000002, 1400, 1500};
    const std::int32_t w1[] = {NoTime, 1200, 1200, 1100};
    for (int i = 0; i < 4; ++i) {
        rows[std::size_t(i)].IdNr = i + 1;
        rows[std::size_t(i)].ZeitN[1] = leg2[i];
        rows[std::size_t(i)].WZeitN[0] = w1[i];
    }
    NumberPl(rows, 2);
    NumberWPl(rows, 1);
    NumberPl(rows, 11);   // no such leg: nothing
    // The numbering may leave the rows in another order. Back in IdNr order, the expected vectors
    // read from team 1 to team 4.
    std::sort(rows.begin(), rows.end(), [](auto &a, auto &b) { return a.IdNr < b.IdNr; });
    std::vector<int> pl2, wpl1;
    for (const TErgExtRow &r : rows) {
        pl2.push_back(r.PlN[1]);
        wpl1.push_back(r.WPlN[0]);
    }
    EXPECT_EQ(pl2, (std::vector<int>{2, -1, 1, 2}));
    EXPECT_EQ(wpl1, (std::vector<int>{-1, 2, 2, 1}));
}

TEST(ErgExtPlacesTest, VariantPlacesGroupCourseAndExactLettersAcrossLegs)
{
    std::vector<TErgExtRow> rows(3);
    for (int i = 0; i < 3; ++i)
        rows[std::size_t(i)].IdNr = i + 1;
    // The fields are team, leg, course, variant letters and key. Course 5 with "A" holds 1200,
    // 1300 and 1300, so team 2 gets 1 and both legs of team 1 get 2. The lower-case "a" and course
    // 6 are groups of their own and begin at 1 again. The last three rows are not ranked and leave
    // -1.
    std::vector<TErgKombiRow> kombi = {
        {1, 1, 5, QStringLiteral("A"), 1300}, {2, 3, 5, QStringLiteral("A"), 1200},   // legs 1 and 3 together
        {3, 1, 5, QStringLiteral("a"), 1000},                                          // other letters
        {1, 3, 5, QStringLiteral("A"), 1300}, {2, 1, 6, QStringLiteral("A"), 1500},    // other course
        {3, 3, 5, QStringLiteral("A"), 36000002},                                      // a status: not counted
        {3, 2, 0, QStringLiteral("A"), 900},                                           // no course
        {2, 2, 5, QString(), 800},                                                     // no variant
    };
    NumberVarPl(rows, kombi);
    // Looks up a place by team and leg, both counted from 1. This relies on the rows standing in
    // IdNr order after NumberVarPl().
    auto varPl = [&](int team, int leg) { return rows[std::size_t(team - 1)].VarPlN[std::size_t(leg - 1)]; };
    EXPECT_EQ(varPl(2, 3), 1);
    EXPECT_EQ(varPl(1, 1), 2);
    EXPECT_EQ(varPl(1, 3), 2);
    EXPECT_EQ(varPl(3, 1), 1);
    EXPECT_EQ(varPl(2, 1), 1);
    EXPECT_EQ(varPl(3, 3), -1);
    EXPECT_EQ(varPl(3, 2), -1);
    EXPECT_EQ(varPl(2, 2), -1);
}

// A card of `controls` course controls, `extra` extra punches, evaluated.
std::unique_ptr<TSITeilnSatz> evaluated(int controls, int extra)
{
    // Needs no database. Control i, counted from 0, is punched at i + 1 minutes and the finish
    // follows a minute after the last control, so the splits are 1:00. An extra punch comes 100
    // tenths after its control: code 90 at 1:10. Extra punches are added next to a control, so
    // there are at most as many as controls.
    auto c = std::make_unique<TSITeilnSatz>(1, MMMSS, 0, 0, false);
    c->Options = TCardOptions{};
    c->SCVersion = SC24Hour;
    for (int i = 0; i < controls; ++i) {
        c->CourseCodes.AddCode(31 + i);
        c->Punches.AddStempel(0, 31 + i, S + (i + 1) * M);
        if (i < extra)
            c->Punches.AddStempel(0, 90 + i, S + (i + 1) * M + 100);
    }
    c->SetStartFinish(S, S + (controls + 1) * M);
    // The order matters: course codes, punches, start and finish have to be in place before the
    // punches are checked, and the result list comes after the check. ZwZeitBlocks() is then given
    // the evaluated card.
    c->CheckPunches();
    c->BuildResultList();
    return c;
}

TEST(ZwZeitBlocksTest, ColumnsBlocksAndKeepTogether)
{
    // total counts the controls, the finish and, with extra punches, one empty cell before them:
    // 12 + 1 + 1 + 2 = 16. In five columns that is four blocks of three rows, so keep is 12. With
    // 30 controls in four columns the 31 cells would fill eight blocks: five are delivered, while
    // keep still is 8 x 3 = 24.
    struct Case
    {
        int controls, extra, columns;
        int total, keep, blocks;
        QString lastControls;
    };
    const Case cases[] = {
        // 12 controls, 2 extra punches, 5 columns: T = 16, four blocks.
        {12, 2, 5, 16, 12, 4, QStringLiteral("<i>*91")},
        // Without extra punches: controls and finish only.
        {4, 0, 5, 5, 3, 1, QStringLiteral("1(31)|2(32)|3(33)|4(34)|<Z>")},
        // More columns than five blocks hold: the first 5 x S only.
        {30, 0, 4, 31, 24, 5, QStringLiteral("17(47)|18(48)|19(49)|20(50)")},
    };
    for (const Case &c : cases) {
        const auto card = evaluated(c.controls, c.extra);
        const TZwZeitLayout l = ZwZeitBlocks(*card, nullptr, c.columns, 1);
        EXPECT_EQ(l.columns, c.total) << c.controls;
        EXPECT_EQ(l.keepTogether, c.keep) << c.controls;
        ASSERT_EQ(int(l.blocks.size()), c.blocks) << c.controls;
        EXPECT_EQ(readable(l.blocks.back().controls.join(QLatin1Char('|'))).toStdString(), c.lastControls.toStdString())
            << c.controls;
        // The rows of a block are printed under each other, so a running time or split that does
        // not exist has to be there as an empty cell; otherwise later times would slide under the
        // wrong control.
        for (const TZwZeitBlock &b : l.blocks) {
            EXPECT_EQ(b.running.size(), b.controls.size());
            EXPECT_EQ(b.splits.size(), b.controls.size());
        }
    }
    // No split-time column in the layout: one block without columns.
    const auto card = evaluated(3, 0);
    const TZwZeitLayout none = ZwZeitBlocks(*card, nullptr, 0, 1);
    ASSERT_EQ(none.blocks.size(), 1u);
    EXPECT_TRUE(none.blocks[0].controls.isEmpty());
}

TEST(ZwZeitBlocksTest, TwelveControlsTwoExtraInFiveColumns)
{
    // The third block holds cells 11 to 15: the last two controls, the finish, the empty cell that
    // sets off the extra punches, and the first extra punch. That one shows its running time,
    // 1:10, but no split, since it is not a control of the course. The second one is left alone
    // for block four.
    const auto card = evaluated(12, 2);
    const TZwZeitLayout l = ZwZeitBlocks(*card, nullptr, 5, 1);
    ASSERT_EQ(l.blocks.size(), 4u);
    EXPECT_EQ(readable(l.blocks[2].controls.join(QLatin1Char('|'))).toStdString(),
              "11(41)|12(42)|<Z>||<i>*90");
    EXPECT_EQ(readable(l.blocks[2].running.join(QLatin1Char('|'))).toStdString(), "11:00|12:00|13:00||<i>1:10");
    EXPECT_EQ(readable(l.blocks[2].splits.join(QLatin1Char('|'))).toStdString(), "1:00|1:00|1:00||");
    EXPECT_EQ(readable(l.blocks[3].controls.join(QLatin1Char('|'))).toStdString(), "<i>*91");
}

// ---- The lists over the event ---------------------------------------------------------------

TEST_F(ErgListBuildersTest, SplitTimesOfSelectedTeamsRecordTheStoredPlace)
{
    splitEvent();
    options.mode = 4;
    RecordingRows out = recorder();
    // The teams come in the order asked for, 2 before 1. The mem rows carry the team's place in
    // the race, 8900 before 9000, while the split rows get -1 because the legs are not ranked
    // here. Team 4 has no card and team 5 is hidden by the club filter, so neither leaves a row.
    ReportZwZeitenStaffeln(tables, {2, 4, 1, 5}, options, out);
    expectRows(out.rows, {
        "mem 2 1 1 36000001",
        "split team 2 runner 21 leg 1 pl -1 '' key 2800",
        "mem 2 1 2 36000001",
        "split team 2 runner 22 leg 2 pl -1 '' key 3100",
        "mem 2 1 3 36000001",
        "split team 2 runner 23 leg 3 pl -1 '' key 3000",
        "mem 1 2 1 36000001",
        "split team 1 runner 11 leg 1 pl -1 '' key 3000",
        "mem 1 2 2 36000001",
        "split team 1 runner 12 leg 2 pl -1 '' key 3000",
        "mem 1 2 3 36000001",
        "split team 1 runner 13 leg 3 pl -1 '' key 3000",
    });
}

// Within a club the teams follow in number order and without a place. The mispunched leg is listed
// too, with its status key 36000002. Club 2 has a team but no card and gets a heading with nothing
// under it; club 3 has no team and is left out altogether.
TEST_F(ErgListBuildersTest, SplitTimesOfClubsWithHeadingsAndNoPlace)
{
    splitEvent();
    options.mode = 42;
    RecordingRows out = recorder();
    ReportZwZeitenVerein(tables, {1, 2, 3}, options, out);
    expectRows(out.rows, {
        "keep 12",
        "title club 1",
        "-",
        "mem 1 -1 1 36000001",
        "split team 1 runner 11 leg 1 pl -1 '' key 3000",
        "mem 1 -1 2 36000001",
        "split team 1 runner 12 leg 2 pl -1 '' key 3000",
        "mem 1 -1 3 36000001",
        "split team 1 runner 13 leg 3 pl -1 '' key 3000",
        "mem 2 -1 1 36000001",
        "split team 2 runner 21 leg 1 pl -1 '' key 2800",
        "mem 2 -1 2 36000001",
        "split team 2 runner 22 leg 2 pl -1 '' key 3100",
        "mem 2 -1 3 36000001",
        "split team 2 runner 23 leg 3 pl -1 '' key 3000",
        "mem 3 -1 1 36000001",
        "split team 3 runner 31 leg 1 pl -1 '' key 3000",
        "mem 3 -1 2 36000001",
        "split team 3 runner 32 leg 2 pl -1 '' key 36000002",
        "mem 3 -1 3 36000001",
        "split team 3 runner 33 leg 3 pl -1 '' key 2900",
        "-",
        "-",
        "-",
        "keep 12",
        "title club 2",
        "-",
        "-",
        "-",
        "-",
    });
}

// The nine legs with a card form one ranking: 2800 is 1, 2900 is 2, the five at 3000 are 3, and
// 3100 is 8 because seven are faster. Ties stand in team and then leg order. The heading sets nine
// listed runners against 4, the number of teams that pass the club filter.
TEST_F(ErgListBuildersTest, SplitTimesOfACategoryRankAllLegsTogether)
{
    splitEvent();
    options.mode = 41;
    RecordingRows out = recorder();
    ReportZwZeitenKat(tables, {1}, options, out);
    expectRows(out.rows, {
        "keep 12",
        "title kat 1 12:34 9/4 leg -1",
        "-",
        "mem 2 1 1 36000001",
        "split team 2 runner 21 leg 1 pl 1 '' key 2800",
        "mem 3 2 3 36000001",
        "split team 3 runner 33 leg 3 pl 2 '' key 2900",
        "mem 1 3 1 36000001",
        "split team 1 runner 11 leg 1 pl 3 '' key 3000",
        "mem 1 3 2 36000001",
        "split team 1 runner 12 leg 2 pl 3 '' key 3000",
        "mem 1 3 3 36000001",
        "split team 1 runner 13 leg 3 pl 3 '' key 3000",
        "mem 2 3 3 36000001",
        "split team 2 runner 23 leg 3 pl 3 '' key 3000",
        "mem 3 3 1 36000001",
        "split team 3 runner 31 leg 1 pl 3 '' key 3000",
        "mem 2 8 2 36000001",
        "split team 2 runner 22 leg 2 pl 8 '' key 3100",
        "mem 3 -1 2 36000001",
        "split team 3 runner 32 leg 2 pl -1 '' key 36000002",
        "-",
        "-",
        "-",
    });
}

TEST_F(ErgListBuildersTest, SplitTimesOfACategoryEndAtTheFirstUnrankedOrBeyondThePlaces)
{
    splitEvent();
    options.mode = 41;
    struct Case
    {
        TErgResultType type;
        int num;
        QStringList places;
    };
    const Case cases[] = {
        {TErgResultType::All, 0, {"1", "2", "3", "3", "3", "3", "3", "8", "-1"}},
        // Ends at the first unranked runner.
        {TErgResultType::RankedOnly, 0, {"1", "2", "3", "3", "3", "3", "3", "8"}},
        // Everybody tied on the last place printed is listed.
        {TErgResultType::FirstOnly, 3, {"1", "2", "3", "3", "3", "3", "3"}},
        {TErgResultType::FirstOnly, 2, {"1", "2"}},
    };
    // The walk settings are changed in place and the list is built anew for each case. A limit of
    // 3 lists seven runners, two ahead and five tied on place 3; a limit of 2 falls between
    // different times and lists two.
    for (const Case &c : cases) {
        options.walk.resultType = c.type;
        options.walk.resultNum = c.num;
        RecordingRows out = recorder();
        ReportZwZeitenKat(tables, {1}, options, out);
        QStringList places;
        // A mem row reads "mem team place leg behind", so word 2, counted from 0, is the place.
        for (const QString &r : out.rows.filter(QStringLiteral("mem ")))
            places << r.section(QLatin1Char(' '), 2, 2);
        EXPECT_EQ(places.join(QLatin1Char(' ')).toStdString(), c.places.join(QLatin1Char(' ')).toStdString())
            << int(c.type) << " " << c.num;
    }
}

TEST_F(ErgListBuildersTest, ARunnerWithoutVariantLettersHasNoSplitTimes)
{
    splitEvent();
    // Runner 13 loses his letters but keeps his card, so his absence from the three split-time
    // lists below comes from the missing variant alone.
    ASSERT_TRUE(teilnSt.Locate(QStringLiteral("IdNr"), 13));
    teilnSt.Edit();
    teilnSt.FieldByName(QStringLiteral("Var")).SetAsString(QString());
    teilnSt.Post();
    // Builds one list in the given mode and returns the runner numbers in printed order; they are
    // word 4 of a split row, counted from 0.
    auto runners = [&](int mode, auto build) {
        options.mode = mode;
        RecordingRows out = recorder();
        build(out);
        QStringList ids;
        for (const QString &r : out.rows.filter(QStringLiteral("split ")))
            ids << r.section(QLatin1Char(' '), 4, 4);
        return ids.join(QLatin1Char(' ')).toStdString();
    };
    EXPECT_EQ(runners(41, [&](RecordingRows &out) { ReportZwZeitenKat(tables, {1}, options, out); }),
              "21 33 11 12 23 31 22 32");
    EXPECT_EQ(runners(4, [&](RecordingRows &out) { ReportZwZeitenStaffeln(tables, {1}, options, out); }), "11 12");
    EXPECT_EQ(runners(43, [&](RecordingRows &out) { ReportZwZeitenBahn(tables, {1}, options, out); }),
              "21 33 11 23 31");
    // The list without split times still ranks his leg.
    options.mode = 61;
    // On leg 3 team 3 has 2900 and teams 1 and 2 have 3000, so team 1 is still second: this list
    // takes the leg times from the teams and does not depend on the variant.
    options.selectedLeg = 3;
    RecordingRows out = recorder();
    ReportEinzelKat(tables, {1}, options, out);
    EXPECT_EQ(out.rows.filter(QStringLiteral("L1 team 1 ")).join(QLatin1Char('|')).toStdString(),
              "L1 team 1 pl 2 leg 3 line 1");
}

// The legs are ranked one by one under headings of their own. Leg 1 has 2800, 2900 and twice 3000,
// hence places 1, 2, 3, 3 and 0, 100, 200, 200 behind. A runner with a status keeps his row, with
// place -1 and the status key where the time behind would be. Team 4 is listed on leg 1 although
// it has no card.
TEST_F(ErgListBuildersTest, SingleRunnersOfEachLegOfACategory)
{
    splitEvent();
    options.mode = 61;
    RecordingRows out = recorder();
    ReportEinzelKat(tables, {1}, options, out);
    expectRows(out.rows, {
        "keep 6",
        "title kat 1 12:34 4/4 leg 1",
        "-",
        "mem 2 1 1 0",
        "L1 team 2 pl 1 leg 1 line 1",
        "mem 4 2 1 100",
        "L1 team 4 pl 2 leg 1 line 1",
        "mem 1 3 1 200",
        "L1 team 1 pl 3 leg 1 line 1",
        "mem 3 3 1 200",
        "L1 team 3 pl 3 leg 1 line 1",
        "-",
        "-",
        "-",
        "keep 6",
        "title kat 1 12:34 3/4 leg 2",
        "-",
        "mem 1 1 2 0",
        "L1 team 1 pl 1 leg 2 line 1",
        "mem 2 2 2 100",
        "L1 team 2 pl 2 leg 2 line 1",
        "mem 3 -1 2 36000002",
        "L1 team 3 pl -1 leg 2 line 1",
        "-",
        "-",
        "-",
        "keep 6",
        "title kat 1 12:34 3/4 leg 3",
        "-",
        "mem 3 1 3 0",
        "L1 team 3 pl 1 leg 3 line 1",
        "mem 1 2 3 100",
        "L1 team 1 pl 2 leg 3 line 1",
        "mem 2 2 3 100",
        "L1 team 2 pl 2 leg 3 line 1",
        "-",
        "-",
        "-",
    });
}

// The block of leg 2 is the same as in the list over the three legs: choosing a leg leaves out the
// other blocks but changes neither places nor counts.
TEST_F(ErgListBuildersTest, SingleRunnersOfTheSelectedLegOnly)
{
    splitEvent();
    options.mode = 61;
    options.selectedLeg = 2;
    RecordingRows out = recorder();
    ReportEinzelKat(tables, {1}, options, out);
    expectRows(out.rows, {
        "keep 6",
        "title kat 1 12:34 3/4 leg 2",
        "-",
        "mem 1 1 2 0",
        "L1 team 1 pl 1 leg 2 line 1",
        "mem 2 2 2 100",
        "L1 team 2 pl 2 leg 2 line 1",
        "mem 3 -1 2 36000002",
        "L1 team 3 pl -1 leg 2 line 1",
        "-",
        "-",
        "-",
    });
}

// Mode 71 leaves out team 4, which has no card, before the places are given: the two runners with
// 3000 are second here and third in mode 61. The times behind stay 0, 200 and 200, since 2800 is
// still the best.
TEST_F(ErgListBuildersTest, SingleRunnersWithSplitTimesNeedACard)
{
    splitEvent();
    options.mode = 71;
    options.selectedLeg = 1;
    RecordingRows out = recorder();
    // Turns on the recording of blocks, three columns wide. Runner 21 has four cells, three
    // controls and the finish, so he takes two blocks and six rows to keep together. His last
    // split is 4:40 - 4:00 = 0:40.
    out.splitColumns = 3;
    ReportEinzelKat(tables, {1}, options, out);
    expectRows(out.rows, {
        "keep 12",
        "title kat 1 12:34 3/4 leg 1",
        "-",
        "mem 2 1 1 0",
        "split team 2 runner 21 leg 1 pl 1 '' key 2800",
        "  keep 6",
        "  C 1(31)|2(34)|3(33)",
        "  R 1:10|2:30|4:00",
        "  S 1:10|1:20|1:30",
        "  C <Z>",
        "  R 4:40",
        "  S 0:40",
        "mem 1 2 1 200",
        "split team 1 runner 11 leg 1 pl 2 '' key 3000",
        "  keep 6",
        "  C 1(31)|2(32)|3(33)",
        "  R 1:20|2:50|4:10",
        "  S 1:20|1:30|1:20",
        "  C <Z>",
        "  R 5:00",
        "  S 0:50",
        "mem 3 2 1 200",
        "split team 3 runner 31 leg 1 pl 2 '' key 3000",
        "  keep 6",
        "  C 1(31)|2(32)|3(33)",
        "  R 1:30|2:40|4:20",
        "  S 1:30|1:10|1:40",
        "  C <Z>||<i>*55",
        "  R 5:00||<i>4:30",
        "  S 0:40||",
        "-",
        "-",
        "-",
    });
}

// A group is a course with its letters, over the legs. Course 1 is run on legs 1 and 3, so variant
// B sets 2800 from leg 1 against 2900 from either leg and 3000 from leg 3: places 1, 2, 2, 4.
// Times behind start from the best of the group. The headings get -1 for both counts and for the
// leg.
TEST_F(ErgListBuildersTest, SingleRunnersByCourseCombination)
{
    splitEvent();
    options.mode = 62;
    options.walk.resultType = TErgResultType::FirstOnly;   // not applied here
    options.walk.resultNum = 1;
    RecordingRows out = recorder();
    ReportEinzelKombi(tables, {1, 2}, options, out);
    expectRows(out.rows, {
        "-",
        "-",
        "keep 6",
        "title course 1 '' -1/-1 'A' leg -1",
        "-",
        "mem 1 1 1 0",
        "L1 team 1 pl 1 leg 1 line 1",
        "mem 2 1 3 0",
        "L1 team 2 pl 1 leg 3 line 1",
        "mem 3 1 1 0",
        "L1 team 3 pl 1 leg 1 line 1",
        "-",
        "-",
        "keep 6",
        "title course 1 '' -1/-1 'B' leg -1",
        "-",
        "mem 2 1 1 0",
        "L1 team 2 pl 1 leg 1 line 1",
        "mem 3 2 3 100",
        "L1 team 3 pl 2 leg 3 line 1",
        "mem 4 2 1 100",
        "L1 team 4 pl 2 leg 1 line 1",
        "mem 1 4 3 200",
        "L1 team 1 pl 4 leg 3 line 1",
        "-",
        "-",
        "keep 6",
        "title course 2 '' -1/-1 'A' leg -1",
        "-",
        "mem 1 1 2 0",
        "L1 team 1 pl 1 leg 2 line 1",
        "mem 2 2 2 100",
        "L1 team 2 pl 2 leg 2 line 1",
        "mem 3 -1 2 36000002",
        "L1 team 3 pl -1 leg 2 line 1",
    });
}

// The best times are those of the combination. In variant A control 33 is reached at 4:10, 3:40
// and 4:20, so 3:40 is marked; the splits to it are 1:20, 1:20 and 1:40, and both equal ones are
// marked. The extra punch 55 takes no part. Team 4 has no card, so in variant B team 1 is third
// here and fourth in mode 62.
TEST_F(ErgListBuildersTest, SingleRunnersByCombinationMarkTheBestTimes)
{
    splitEvent();
    options.mode = 72;
    RecordingRows out = recorder();
    out.splitColumns = 5;
    ReportEinzelKombi(tables, {1}, options, out);
    expectRows(out.rows, {
        "-",
        "-",
        "keep 12",
        "title course 1 '' -1/-1 'A' leg -1",
        "-",
        "mem 1 1 1 0",
        "split team 1 runner 11 leg 1 pl 1 'A' key 3000 best",
        "  keep 3",
        "  C 1(31)|2(32)|3(33)|<Z>",
        "  R 1:20|2:50|4:10|<b>5:00",
        "  S 1:20|1:30|<b><i>1:20|0:50",
        "mem 2 1 3 0",
        "split team 2 runner 23 leg 3 pl 1 'A' key 3000 best",
        "  keep 3",
        "  C 1(31)|2(32)|3(33)|<Z>",
        "  R <b>1:00|<b>2:20|<b>3:40|<b>5:00",
        "  S <b><i>1:00|1:20|<b><i>1:20|1:20",
        "mem 3 1 1 0",
        "split team 3 runner 31 leg 1 pl 1 'A' key 3000 best",
        "  keep 6",
        "  C 1(31)|2(32)|3(33)|<Z>|",
        "  R 1:30|2:40|4:20|<b>5:00|",
        "  S 1:30|<b><i>1:10|1:40|<b><i>0:40|",
        "  C <i>*55",
        "  R <i>4:30",
        "  S ",
        "-",
        "-",
        "keep 12",
        "title course 1 '' -1/-1 'B' leg -1",
        "-",
        "mem 2 1 1 0",
        "split team 2 runner 21 leg 1 pl 1 'B' key 2800 best",
        "  keep 3",
        "  C 1(31)|2(34)|3(33)|<Z>",
        "  R <b>1:10|<b>2:30|4:00|<b>4:40",
        "  S <b><i>1:10|<b><i>1:20|1:30|<b><i>0:40",
        "mem 3 2 3 100",
        "split team 3 runner 33 leg 3 pl 2 'B' key 2900 best",
        "  keep 3",
        "  C 1(31)|2(34)|3(33)|<Z>",
        "  R <b>1:10|<b>2:30|<b>3:50|4:50",
        "  S <b><i>1:10|<b><i>1:20|<b><i>1:20|1:00",
        "mem 1 3 3 200",
        "split team 1 runner 13 leg 3 pl 3 'B' key 3000 best",
        "  keep 3",
        "  C 1(31)|2(34)|3(33)|<Z>",
        "  R <b>1:10|2:40|4:00|5:00",
        "  S <b><i>1:10|1:30|<b><i>1:20|1:00",
    });
}

// The variants of a course are ranked together here: runner 21 on B leads the runners on A. On
// course 1 the places are 1 for 2800, 2 for 2900 and 3 for the four at 3000. The heading carries
// the number listed, -1 for the total and no letters.
TEST_F(ErgListBuildersTest, SplitTimesByCourseRankAllCombinationsTogether)
{
    splitEvent();
    options.mode = 43;
    RecordingRows out = recorder();
    ReportZwZeitenBahn(tables, {1, 2}, options, out);
    expectRows(out.rows, {
        "keep 12",
        "title course 1 '' 6/-1 '' leg -1",
        "-",
        "mem 2 1 1 36000001",
        "split team 2 runner 21 leg 1 pl 1 '' key 2800",
        "mem 3 2 3 36000001",
        "split team 3 runner 33 leg 3 pl 2 '' key 2900",
        "mem 1 3 1 36000001",
        "split team 1 runner 11 leg 1 pl 3 '' key 3000",
        "mem 1 3 3 36000001",
        "split team 1 runner 13 leg 3 pl 3 '' key 3000",
        "mem 2 3 3 36000001",
        "split team 2 runner 23 leg 3 pl 3 '' key 3000",
        "mem 3 3 1 36000001",
        "split team 3 runner 31 leg 1 pl 3 '' key 3000",
        "-",
        "-",
        "keep 12",
        "title course 2 '' 3/-1 '' leg -1",
        "-",
        "mem 1 1 2 36000001",
        "split team 1 runner 12 leg 2 pl 1 '' key 3000",
        "mem 2 2 2 36000001",
        "split team 2 runner 22 leg 2 pl 2 '' key 3100",
        "mem 3 -1 2 36000001",
        "split team 3 runner 32 leg 2 pl -1 '' key 36000002",
        "-",
        "-",
    });
}

// Adds an event for the lists that rank whole teams by course. A test calls courseEvent() before
// the builder and in place of splitEvent(), since both enter club 1.
class ErgCourseListTest : public ErgListBuildersTest
{
protected:
    // Course 3 is the whole-relay course of categories 2 and 3 (two legs,
    // two variants); category 4 starts on it but has three legs.
    void courseEvent()
    {
        course(3, 2, {{"A", {31}}, {"B", {32}}});
        category(2, 2, {3, 3});
        category(3, 2, {3, 3});
        category(4, 3, {3, 3, 3});
        clubRow(1);
        // The last finish gives the team's time. Teams 21 and 31 both have 6000 but belong to
        // different categories, so their shared place shows that a course ranks its categories
        // together.
        team(21, 2, {S + 3000, S + 6000});
        team(22, 2, {S + 2500, S + 5800});
        team(23, 2, {S + 2000, S + 5000}, {}, true);          // out of competition
        team(31, 3, {S + 2900, S + 6000});
        team(32, 3, {S + 2700, NoTime});                      // still out
        team(33, 3, {NoTime, NoTime}, {{1, 1}});              // did not start
        team(41, 4, {S + 1000, S + 2000, S + 3000});
        // Teams 33 and 41 get no runner rows, so a list with runners also meets a team that has
        // none.
        for (int t : {21, 22, 23, 31, 32})
            for (int leg = 1; leg <= 2; ++leg)
                runner(t, leg, leg == 1 ? QStringLiteral("A") : QStringLiteral("B"));
    }
};

// Six teams of categories 2 and 3 run course 3 and four are listed: team 32 is still out and team
// 33 did not start. Team 23 is fastest with 5000 but out of competition, so it follows after a
// blank row without a place, and the times behind are measured from 5800: 6000 gives 200.
TEST_F(ErgCourseListTest, ProvisionalTeamsOfACourse)
{
    courseEvent();
    options.mode = 11;
    RecordingRows out = recorder();
    ReportBahnen(tables, {3}, options, out);
    expectRows(out.rows, {
        "keep 5",
        "title course 3 '12:34' 4/6 '' leg 2",
        "-",
        "mem 22 1 2 0",
        "L1 team 22 pl 1 leg 2 line 1",
        "mem 21 2 2 200",
        "L1 team 21 pl 2 leg 2 line 1",
        "mem 31 2 2 200",
        "L1 team 31 pl 2 leg 2 line 1",
        "-",
        "mem 23 -1 2 36000001",
        "L1 team 23 pl -1 leg 2 line 1",
        "-",
        "-",
        "-",
    });
}

TEST_F(ErgCourseListTest, ProvisionalStandingAfterLegOneInTwoLines)
{
    courseEvent();
    options.mode = 15;
    options.selectedLeg = 1;
    options.largeFont = true;
    options.veryLargeFont = true;
    options.noNotStarted = true;
    RecordingRows out = recorder();
    ReportBahnen(tables, {3}, options, out);
    expectRows(out.rows, {
        "keep 5",
        "title course 3 '12:34' 5/6 '' leg 1",
        "-",
        "mem 22 1 1 0",
        "keep 2",
        "L1 team 22 pl 1 leg 1 line 1",
        "L2 team 22 pl 1 leg 1 line 2",
        "mem 32 2 1 200",
        "keep 2",
        "L1 team 32 pl 2 leg 1 line 1",
        "L2 team 32 pl 2 leg 1 line 2",
        "mem 31 3 1 400",
        "keep 2",
        "L1 team 31 pl 3 leg 1 line 1",
        "L2 team 31 pl 3 leg 1 line 2",
        "mem 21 4 1 500",
        "keep 2",
        "L1 team 21 pl 4 leg 1 line 1",
        "L2 team 21 pl 4 leg 1 line 2",
        "-",
        "mem 23 -1 1 36000001",
        "keep 2",
        "L1 team 23 pl -1 leg 1 line 1",
        "L2 team 23 pl -1 leg 1 line 2",
        "-",
        "-",
        "-",
    });
}

// The official list puts team 33 at the end with its status, while team 32, still out, is missing.
// The keep number is one line plus the runners found: 3 for two runners, 1 for team 33 without
// any. The mem rows carry leg -1, the printed lines leg 2.
TEST_F(ErgCourseListTest, OfficialCourseListWithRunners)
{
    courseEvent();
    options.mode = 33;
    options.withRunners = true;
    RecordingRows out = recorder();
    ReportBahnen(tables, {3}, options, out);
    expectRows(out.rows, {
        "keep 5",
        "title course 3 '12:34' 5/6 '' leg 2",
        "-",
        "mem 22 1 -1 0",
        "keep 3",
        "L1 team 22 pl 1 leg 2 line 1",
        "L3 runner 22/221 'Runner 221//-1/-1' leg 1",
        "L3 runner 22/222 'Runner 222//-1/-1' leg 2",
        "-",
        "mem 21 2 -1 200",
        "keep 3",
        "L1 team 21 pl 2 leg 2 line 1",
        "L3 runner 21/211 'Runner 211//-1/-1' leg 1",
        "L3 runner 21/212 'Runner 212//-1/-1' leg 2",
        "-",
        "mem 31 2 -1 200",
        "keep 3",
        "L1 team 31 pl 2 leg 2 line 1",
        "L3 runner 31/311 'Runner 311//-1/-1' leg 1",
        "L3 runner 31/312 'Runner 312//-1/-1' leg 2",
        "-",
        "-",
        "mem 23 -1 -1 36000001",
        "keep 3",
        "L1 team 23 pl -1 leg 2 line 1",
        "L3 runner 23/231 'Runner 231//-1/-1' leg 1",
        "L3 runner 23/232 'Runner 232//-1/-1' leg 2",
        "-",
        "mem 33 -1 -1 36000006",
        "keep 1",
        "L1 team 33 pl -1 leg 2 line 1",
        "-",
        "-",
        "-",
    });
}

// largeFont without veryLargeFont must not change the rows, so mode 13 has to give the same dump
// as mode 11. The second check makes sure that equality does not come from both lists having a
// second line.
TEST_F(ErgCourseListTest, LargePrintAloneKeepsOneLinePerTeam)
{
    courseEvent();
    options.mode = 11;
    RecordingRows normal = recorder();
    ReportBahnen(tables, {3}, options, normal);
    options.mode = 13;
    options.largeFont = true;
    RecordingRows large = recorder();
    ReportBahnen(tables, {3}, options, large);
    EXPECT_EQ(large.rows.join(QLatin1Char('\n')).toStdString(), normal.rows.join(QLatin1Char('\n')).toStdString());
    EXPECT_TRUE(large.rows.filter(QStringLiteral("L2 ")).isEmpty());
}

// Course 4 has three variants and category 4 three legs, so they fit. BahnNr1 alone is changed:
// legs 2 and 3 still name course 3, and the team is listed all the same. Course 99 gives no row,
// not even a heading.
TEST_F(ErgCourseListTest, ACategoryCountsOnlyWhereItsLegOneCourseHasAVariantPerLeg)
{
    courseEvent();
    // Category 4 runs course 4 (three variants) on leg 1; course 99 does not exist.
    course(4, 3, {{"A", {31}}, {"B", {32}}, {"C", {33}}});
    ASSERT_TRUE(kat.Locate(QStringLiteral("KatNr"), 4));
    kat.Edit();
    kat.FieldByName(QStringLiteral("BahnNr1")).SetAsInteger(4);
    kat.Post();
    options.mode = 33;
    RecordingRows out = recorder();
    ReportBahnen(tables, {4, 99}, options, out);
    expectRows(out.rows, {"keep 5", "title course 4 '12:34' 1/1 '' leg 3", "-", "mem 41 1 -1 0",
                          "L1 team 41 pl 1 leg 3 line 1", "-", "-", "-"});
}

// StartNr becomes 10 - id, so teams 1, 2 and 3 get 9, 8 and 7, and the order by start number is 3,
// 2, 1. That is the reverse of the order without a chosen index, so the list cannot pass by
// ignoring the option.
TEST_F(ErgListBuildersTest, SplitTimesOfAClubFollowTheChosenTeamOrder)
{
    splitEvent();
    // Start numbers in reverse team order.
    for (int id : {1, 2, 3}) {
        teiln.SetFilter(QString());
        ASSERT_TRUE(teiln.Locate(QStringLiteral("IdNr"), id));
        teiln.Edit();
        teiln.FieldByName(QStringLiteral("StartNr")).SetAsInteger(10 - id);
        teiln.Post();
    }
    options.mode = 42;
    options.teamIndex = QStringLiteral("StartNr");
    RecordingRows out = recorder();
    ReportZwZeitenVerein(tables, {1}, options, out);
    QStringList teams;
    for (const QString &r : out.rows.filter(QStringLiteral("split ")))
        teams << r.section(QLatin1Char(' '), 2, 2);
    // A team has three split rows. Removing the repeats keeps the first of each and with it the
    // order of the teams.
    teams.removeDuplicates();
    EXPECT_EQ(teams.join(QLatin1Char(' ')).toStdString(), "3 2 1");
}

// Adds an event in which leg, variant and changeover places differ for the same runner, so a value
// put into the wrong field is noticed.
class ErgExtListTest : public ErgListBuildersTest
{
protected:
    // Category 6: three legs on courses 5, 6 and 5 again; teams 61 and 62
    // 4000, team 63 4100, team 64 mispunches leg 2, team 65 did not start.
    void extEvent()
    {
        course(5, 2, {{"A", {31}}, {"B", {32}}});
        course(6, 1, {{"A", {41}}});
        category(6, 3, {5, 6, 5});
        clubRow(1);
        // As differences the leg times are 1300, 1400, 1300 for team 61, then 1200, 1500, 1300 for
        // team 62 and 1400, 1300, 1400 for team 63. After leg 2 the three stand at 2700 alike, so
        // they tie at the changeover while their places on leg 2 are 2, 3 and 1.
        team(61, 6, {S + 1300, S + 2700, S + 4000});
        team(62, 6, {S + 1200, S + 2700, S + 4000});
        team(63, 6, {S + 1400, S + 2700, S + 4100});
        team(64, 6, {S + 1250, S + 2700, S + 4000}, {{2, 3}});
        team(65, 6, {NoTime, NoTime, NoTime}, {{1, 1}});
        for (auto [t, vars] : std::initializer_list<std::pair<int, const char *>>{
                 {61, "AAB"}, {62, "BAA"}, {63, "AAB"}, {64, "BAA"}, {65, "AAA"}})
            for (int leg = 1; leg <= 3; ++leg)
                runner(t, leg, QString(QLatin1Char(vars[leg - 1])));
    }
};

// Three rankings meet in a runner's row. Pl ranks the leg: 1200, 1250, 1300, 1400 on leg 1. VarPl
// ranks course and variant over the legs: runner 611 shares first place with 623 and 643 at 1300.
// WPl ranks the running total W at a changeover and is -1 on the last leg. Team 64 has leg places
// before and after its mispunch, but its total carries the status from leg 2 on. Team 65 has
// runner rows in the table, yet none are printed.
TEST_F(ErgExtListTest, ExtendedCategoryListWithItsThreePlaces)
{
    extEvent();
    options.mode = 36;
    RecordingRows out = recorder();
    ReportKategorienErw(tables, {6}, options, out);
    expectRows(out.rows, {
        "keep 5",
        "title kat 6 12:34 5/5 leg 3",
        "-",
        "mem 61 1 3 0",
        "keep 4",
        "L1 team 61 pl 1 leg 3 line 1",
        "L3 runner 61/611 'Runner 611//-1/-1' leg 1 Pl3 Var A VarPl1 W 1300 WPl3",
        "L3 runner 61/612 'Runner 612//-1/-1' leg 2 Pl2 Var A VarPl2 W 2700 WPl1",
        "L3 runner 61/613 'Runner 613//-1/-1' leg 3 Pl1 Var B VarPl3 W 4000 WPl-1",
        "-",
        "mem 62 1 3 0",
        "keep 4",
        "L1 team 62 pl 1 leg 3 line 1",
        "L3 runner 62/621 'Runner 621//-1/-1' leg 1 Pl1 Var B VarPl1 W 1200 WPl1",
        "L3 runner 62/622 'Runner 622//-1/-1' leg 2 Pl3 Var A VarPl3 W 2700 WPl1",
        "L3 runner 62/623 'Runner 623//-1/-1' leg 3 Pl1 Var A VarPl1 W 4000 WPl-1",
        "-",
        "mem 63 3 3 100",
        "keep 4",
        "L1 team 63 pl 3 leg 3 line 1",
        "L3 runner 63/631 'Runner 631//-1/-1' leg 1 Pl4 Var A VarPl4 W 1400 WPl4",
        "L3 runner 63/632 'Runner 632//-1/-1' leg 2 Pl1 Var A VarPl1 W 2700 WPl1",
        "L3 runner 63/633 'Runner 633//-1/-1' leg 3 Pl4 Var B VarPl4 W 4100 WPl-1",
        "-",
        "-",
        "mem 64 -1 3 36000002",
        "keep 4",
        "L1 team 64 pl -1 leg 3 line 1",
        "L3 runner 64/641 'Runner 641//-1/-1' leg 1 Pl2 Var B VarPl2 W 1250 WPl2",
        "L3 runner 64/642 'Runner 642//-1/-1' leg 2 Pl-1 Var A VarPl-1 W 36000002 WPl-1",
        "L3 runner 64/643 'Runner 643//-1/-1' leg 3 Pl1 Var A VarPl1 W 36000002 WPl-1",
        "-",
        "mem 65 -1 3 36000006",
        "keep 4",
        "L1 team 65 pl -1 leg 3 line 1",
        "-",
        "-",
        "-",
    });
}

// The runners of the listed teams come from a few statements for the whole
// category, not from a range for every team and a search for every runner;
// each runner row gets the values of its runner's row, the runners as the
// range of the team gives them (legs 1 to 10, a leg twice in the order of
// the rows).
TEST_F(ErgExtListTest, ExtendedCategoryListReadsTheRunnersOfTheCategoryInAFewStatements)
{
    extEvent();
    addRow(teilnSt, {{"IdNr", 6120}, {"StIdNr", 62}, {"LNr", 2}, {"Var", QStringLiteral("B")},   // leg 2 twice
                     {"Name", QStringLiteral("Berg")}, {"Vorname", QStringLiteral("Eva")}, {"Jgg", 1990},
                     {"SIKartenNr", 777}});
    addRow(teilnSt, {{"IdNr", 6199}, {"StIdNr", 61}, {"LNr", 11}, {"Var", QStringLiteral("A")}});  // no leg of the list
    addRow(teilnSt, {{"IdNr", 6100}, {"StIdNr", 61}, {"LNr", 0}, {"Var", QStringLiteral("A")}});   // no leg either
    // Thirty more teams make access by team show in the count: with 35 teams, one statement for
    // each would far exceed the limit of 4.
    for (int t = 70; t < 100; ++t) {
        team(t, 6, {S + 1500 + t, S + 2800 + t, S + 4200 + t});
        for (int leg = 1; leg <= 3; ++leg)
            runner(t, leg, QStringLiteral("A"));
    }
    options.mode = 36;
    RecordingRows out = recorder();
    // Set up after the event is written and just before the list is built, so that the fixture's
    // own inserts do not count.
    test::TableStatements runners(*teilnSt.GetDatabase(), {"TeilnSt"});
    ReportKategorienErw(tables, {6}, options, out);
    EXPECT_LE(runners.count(), 4);
    const QStringList runnerRows = out.rows.filter(QStringLiteral("L3 "));
    // Teams 61 to 64 give three runners each, the doubled leg 2 of team 62 one more, and the
    // thirty added teams three each: 12 + 1 + 90 = 103. Team 65 did not start and gives none, and
    // the rows with legs 0 and 11 are dropped.
    EXPECT_EQ(runnerRows.size(), 4 * 3 + 1 + 30 * 3);
    // The places are cut off because the test of the three places covers them. What remains is who
    // is listed, in which order and with which values of his own row: runner 6120 must show Berg,
    // Eva, 1990 and 777, not those of runner 622 on the same leg.
    expectRows(out.rows.filter(QRegularExpression(QStringLiteral("^L3 runner 6[12]/"))).replaceInStrings(
                   QRegularExpression(QStringLiteral(" Pl.*")), QString()),
               {
                   "L3 runner 61/611 'Runner 611//-1/-1' leg 1",
                   "L3 runner 61/612 'Runner 612//-1/-1' leg 2",
                   "L3 runner 61/613 'Runner 613//-1/-1' leg 3",
                   "L3 runner 62/621 'Runner 621//-1/-1' leg 1",
                   "L3 runner 62/622 'Runner 622//-1/-1' leg 2",
                   "L3 runner 62/6120 'Berg/Eva/1990/777' leg 2",
                   "L3 runner 62/623 'Runner 623//-1/-1' leg 3",
               });
    // the variant of a leg is its first runner's
    EXPECT_EQ(out.rows.filter(QRegularExpression(QStringLiteral("^L3 runner 62/(622|6120) .* Var A "))).size(), 2);
}

TEST_F(ErgExtListTest, ExtendedCategoryListEndsAtTheFirstUnrankedTeam)
{
    extEvent();
    options.mode = 36;
    options.walk.resultType = TErgResultType::RankedOnly;
    options.noNotStarted = true;
    RecordingRows out = recorder();
    ReportKategorienErw(tables, {6}, options, out);
    expectRows(out.rows.filter(QStringLiteral("L1 ")), {
        "L1 team 61 pl 1 leg 3 line 1",
        "L1 team 62 pl 1 leg 3 line 1",
        "L1 team 63 pl 3 leg 3 line 1",
    });
}

TEST_F(ErgExtListTest, MassStartTeamsFollowAfterABlankRowAndContinueTheNumbering)
{
    // Emergency start of category 7 at 1:05:00; team 72's second runner went off in it.
    addKat(kat, 7, 2, S, S + 3000);
    clubRow(1);
    team(71, 7, {S + 2000, S + 4000});
    // The sum of the leg times counts, not the finish. This team comes in at 5000, but its second
    // leg runs from the emergency start at 3000: 3500 + 2000 = 5500, which is 1500 behind 4000.
    // Its place 3 follows the two teams tied on 1.
    team(72, 7, {S + 3500, S + 5000});
    team(73, 7, {S + 1900, S + 4000});
    teiln.SetFilter(QString());
    ASSERT_TRUE(teiln.Locate(QStringLiteral("IdNr"), 72));
    teiln.Edit();
    teiln.FieldByName(QStringLiteral("Start2")).SetAsInteger(S + 3000 + 1);
    teiln.Post();
    options.mode = 36;
    options.notStartLast = true;
    RecordingRows out = recorder();
    ReportKategorienErw(tables, {7}, options, out);
    // The heading's blank row; each team's runner block ends with a blank row
    // (these teams have no runner rows); the blank row before team 72
    // separates the mass-start teams; three blank rows end the category.
    expectRows(out.rows.filter(QRegularExpression(QStringLiteral("^(mem|-)"))),
               {"-", "mem 71 1 2 0", "-", "mem 73 1 2 0", "-", "-", "mem 72 3 2 1500", "-", "-", "-", "-"});
}

// ---- Split-time rows in the report grid --------------------------------------------------------

TRptLabel column(int fieldId, int pos)
{
    // A layout label for one field. Callers move the position on by 100, which is the width, so
    // the columns lie side by side in the order they are added.
    TRptLabel l;
    l.FieldId = fieldId;
    l.Pos = pos;
    l.Width = 100;
    return l;
}

// The cells of every row with its kind, "|" between the cells.
QStringList gridRows(const TReportGrid &grid)
{
    QStringList rows;
    for (int i = 0; i < grid.Rows.Count(); ++i) {
        const int kind = grid.Rows.Kind(i);
        // A keep-together row holds its number as text and is not divided into cells, so it is
        // dealt with before a layout is asked for.
        if (kind == rkKeepTogether) {
            rows << QStringLiteral("keep ") + grid.Rows.Text(i);
            continue;
        }
        // The layout of the row's kind says how many cells to read, so empty cells at the end of a
        // row appear in the expected text too.
        const int cells = grid.LayoutOfKind(kind).Count();
        rows << readable(RowCells(grid.Rows.Text(i), cells).join(QLatin1Char('|')));
    }
    return rows;
}

// Place, start number, name, leg result, category, then three split-time
// columns: the split-time rows of runner 31 (team 3, leg 1, 5:00) in mode 4.
bool addRunner31(TReportGrid &grid, const TErgRowListTables &tables, const TErgCardSetup &setup)
{
    const int ids[] = {esfPlace, esfStartNr, esfName, esfLegResult, esfKatKurz, ZwZeitFieldId, ZwZeitFieldId,
                       ZwZeitFieldId};
    int pos = 0;
    for (int id : ids)
        grid.Line(1).Add(QString::number(id), column(id, pos += 100));
    TErgSplitRowSettings settings;
    settings.mode = 4;
    settings.timeFormat = MMMSS;
    // Counted from the layout just built, here 3, so the blocks are as wide as the line has
    // split-time columns.
    settings.splitColumns = grid.CountLineFields(1, ZwZeitFieldId);
    settings.card = setup;
    TDBSITeilnSatz card(-1, MMMSS, 0, 0, false);
    // Filled by hand in place of a list builder: start S and finish S + 3000 give the leg result
    // 5:00. The place passed is -1 and there are no best times, so a place in the first cell could
    // come from the team table alone.
    TLNrKombi item;
    item.TeamIdNr = 3;
    item.RunnerIdNr = 31;
    item.LNr = 1;
    item.Start = S;
    item.Finish = S + 3000;
    return AddZwZeitRows(grid, tables, settings, card, item, -1, nullptr);
}

TEST_F(ErgListBuildersTest, SplitTimeRowsOfOneRunnerInTheReportGrid)
{
    splitEvent();
    // Stores the places in the team table, where mode 4 takes them from. Without this step an
    // empty place cell would prove nothing.
    CalcPlaces(daten(), kat, teiln, false);
    TReportGrid grid;
    // Three controls, the finish, an empty cell and the extra punch are 6 cells, so three columns
    // need two blocks of three rows: "keep 6". The texts of runner, club and course stand beside
    // the first block, and the same cells are empty beside the second.
    ASSERT_TRUE(addRunner31(grid, tables, options.card));
    // Team 3 has no stored place (a mispunch on leg 2); the course of runner
    // 31 is 4.2 km, 80 m of climb, variant A; 55 is an extra punch.
    expectRows(gridRows(grid), {
        "keep 6",
        "||Runner 31|5:00|K1|1(31)|2(32)|3(33)",
        "|1|Club 1|||1:30|2:40|4:20",
        "||4.2 80 A|||1:30|1:10|1:40",
        "|||||<Z>||<i>*55",
        "|||||5:00||<i>4:30",
        "|||||0:40||",
    });
    // A runner without a stored card gets no rows.
    TErgSplitRowSettings settings;
    settings.splitColumns = 3;
    TDBSITeilnSatz card(-1, MMMSS, 0, 0, false);
    TLNrKombi item;
    item.TeamIdNr = 4;
    item.RunnerIdNr = 41;
    item.LNr = 1;
    EXPECT_FALSE(AddZwZeitRows(grid, tables, settings, card, item, 1, nullptr));
    // Still the seven rows of runner 31: the refused call added nothing, not even a keep-together
    // row.
    EXPECT_EQ(grid.Rows.Count(), 7);
}

// A TAB in a text moves the cells after it, as the grid fills a row cell by
// cell: the name's TAB pushes the leg result into the category's cell, and
// the split times still land in their columns.
TEST_F(ErgListBuildersTest, SplitTimeRowsOfARunnerWithATabInHisName)
{
    splitEvent();
    ASSERT_TRUE(teilnSt.Locate(QStringLiteral("IdNr"), 31));
    teilnSt.Edit();
    teilnSt.FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("Runner\t31"));
    teilnSt.Post();
    TReportGrid grid;
    ASSERT_TRUE(addRunner31(grid, tables, options.card));
    const QStringList rows = gridRows(grid);
    // The size is checked first because the rows are then read by index. In row 1 the 5:00 is
    // gone: the second half of the name sits in the leg result's cell, and the category was
    // written over the leg result that had moved on.
    ASSERT_EQ(rows.size(), 7);
    EXPECT_EQ(rows[1].toStdString(), "||Runner|31|K1|1(31)|2(32)|3(33)");
    EXPECT_EQ(rows[2].toStdString(), "|1|Club 1|||1:30|2:40|4:20");   // the rows after it as without the TAB
}

// The split-time rows of a list as the results window builds them: its row
// builder with one cache for the list, into a report grid.
class GridRows : public RecordingRows
{
public:
    // Inherits the recording of headings and mem rows and sends the split-time rows alone into the
    // grid. Grid, tables and settings are held by reference, so they must outlive the object.
    GridRows(TReportGrid &grid, const TErgRowListTables &t, const TErgSplitRowSettings &settings)
        : RecordingRows(t, settings.card), m_grid(grid), m_t(t), m_settings(settings)
    {
    }
    void AddZwZeitStempel(const TLNrKombi &item, int place, const TSITeilnSatz *best) override
    {
        AddZwZeitRows(m_grid, m_t, m_settings, m_card, item, place, best, &m_cache);
    }

private:
    TReportGrid &m_grid;
    const TErgRowListTables &m_t;
    const TErgSplitRowSettings &m_settings;
    TDBSITeilnSatz m_card{-1, MMMSS, 0, 0, false};
    // Lives as long as one list. A list built later needs a new object, so that it cannot use what
    // was remembered from an earlier state of the tables.
    TZwZeitCache m_cache;
};

// The split-time list of category 1 (mode 41): a name and four split-time
// columns. Rows() builds it anew from the tables as they are now.
class TCategorySplitList
{
public:
    // Builds the layout and the settings once for several lists. It also switches the caller's
    // options to mode 41, because the settings for the rows and the options for the builder have
    // to name the same mode.
    TCategorySplitList(TErgRowListTables &tables, TErgRowListOptions &options) : m_tables(tables), m_options(options)
    {
        int pos = 0;
        for (int id : {int(esfName), ZwZeitFieldId, ZwZeitFieldId, ZwZeitFieldId, ZwZeitFieldId})
            m_grid.Line(1).Add(QString::number(id), column(id, pos += 100));
        m_settings.mode = 41;
        m_settings.timeFormat = MMMSS;
        m_settings.splitColumns = m_grid.CountLineFields(1, ZwZeitFieldId);
        m_settings.card = options.card;
        options.mode = 41;
    }
    QStringList Rows()
    {
        // Clearing drops the rows and keeps the layout added in the constructor. The new GridRows
        // brings an empty cache, so a difference between two calls comes from the tables and not
        // from this class.
        m_grid.ClearRows();
        GridRows out(m_grid, m_tables, m_settings);
        ReportZwZeitenKat(m_tables, {1}, m_options, out);
        return gridRows(m_grid);
    }

private:
    TErgRowListTables &m_tables;
    TErgRowListOptions &m_options;
    TReportGrid m_grid;
    TErgSplitRowSettings m_settings;
};

// The list finds the cards by where it read them ahead, not by a search: a
// card another window stored after the window's card table read its rows is
// read again all the same, as a search would read it.
TEST_F(ErgListBuildersTest, SplitTimesOfACategoryShowACardStoredMeanwhileByAnotherWindow)
{
    splitEvent();
    TCategorySplitList list(tables, options);
    // Finds the row that begins with the runner's name and returns it with the row below, joined
    // by a slash: controls, then running times. The test of at + 1 covers a name in the last row.
    // A missing runner gives an empty string, which fails the comparison without reading past the
    // end.
    auto runner21 = [&] {
        const QStringList rows = list.Rows();
        const auto at = std::find_if(rows.begin(), rows.end(),
                                     [](const QString &r) { return r.startsWith(QStringLiteral("Runner 21|")); });
        return at != rows.end() && at + 1 != rows.end() ? (*at + QLatin1Char('/') + *(at + 1)).toStdString()
                                                        : std::string();
    };
    EXPECT_EQ(runner21(), "Runner 21|1(31)|2(34)|3(33)|<Z>/Club 1|1:10|2:30|4:00|4:40");
    // The card desk reads runner 21's card again: control 34 a minute later.
    db::Table &other = table(QStringLiteral("SITeiln"));
    // Loaded and saved through the second table object, so the window's own siTeiln takes no part
    // in the change. Punch 1, counted from 0, is control 34: it moves from 2:30 to 3:30 and still
    // lies before control 33 at 4:00, so the course remains correctly punched.
    TDBSITeilnSatz again(21, MMMSS, 0, 0, false);
    ASSERT_TRUE(again.LoadFromDataset(other));
    again.Punches[1]->Time += M;
    ASSERT_TRUE(again.SaveToDataset(other));
    EXPECT_EQ(runner21(), "Runner 21|1(31)|2(34)|3(33)|<Z>/Club 1|1:10|3:30|4:00|4:40");
}

// The runner window left a range on the runner table; another window
// renames runner 21. The list moves the runner table to its own order
// before it looks for such changes: the new name is printed all the same.
TEST_F(ErgListBuildersTest, SplitTimesOfACategoryPrintTheNameAnotherWindowGaveMeanwhile)
{
    splitEvent();
    TCategorySplitList list(tables, options);
    auto printed = [&](const QString &name) {
        const QStringList rows = list.Rows();
        // The bar closes the name cell, so a longer name that merely begins the same does not
        // match.
        return std::any_of(rows.begin(), rows.end(), [&](const QString &r) { return r.startsWith(name + u'|'); });
    };
    EXPECT_TRUE(printed(QStringLiteral("Runner 21")));
    // Set between the two lists, so the second one starts with the runner table in a state it did
    // not leave behind itself.
    teilnSt.SetRange({2}, {2});

    db::Table &other = table(QStringLiteral("TeilnSt"));
    ASSERT_TRUE(other.Locate(QStringLiteral("IdNr"), 21));
    other.Edit();
    other.FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("Renamed 21"));
    other.Post();
    EXPECT_TRUE(printed(QStringLiteral("Renamed 21")));
    // The old name is checked as well, which rules out a list that prints the runner twice, once
    // from remembered rows.
    EXPECT_FALSE(printed(QStringLiteral("Runner 21")));
}

TEST(ErgExtRunnerCellsTest, PlacesOfALegAndEmptyForNone)
{
    TReportGrid grid;
    const int ids[] = {esfLegPlace, esfVar, esfVarPlace, esfChangeover, esfPlace};
    int pos = 0;
    for (int id : ids)
        grid.Line(3).Add(QString::number(id), column(id, pos += 100));
    // Index 0 is leg 1, index 1 is leg 2. For leg 2 a variant and a status key are set but no
    // places, so its row shows that a missing place and a time that is really a status both come
    // out as empty cells.
    TErgExtRow ext;
    ext.PlN[0] = 2;
    ext.VarN[0] = QStringLiteral("AB");
    ext.VarPlN[0] = 1;
    ext.WZeitN[0] = 3000;
    ext.WPlN[0] = 3;
    ext.VarN[1] = QStringLiteral("C");
    ext.WZeitN[1] = 36000002;
    QString row;
    // A fresh row for each leg, so no cell of leg 1 can carry over. In a runner line the place
    // column takes the changeover place, 3 for leg 1, and the changeover time 3000 is printed as
    // 5:00.
    grid.NewLineRow(3, row);
    SetExtRunnerCells(grid, row, ext, 1, MMMSS);
    EXPECT_EQ(RowCells(row, 5).join(QLatin1Char('|')).toStdString(), "2|AB|1|5:00|3");
    grid.NewLineRow(3, row);
    SetExtRunnerCells(grid, row, ext, 2, MMMSS);
    EXPECT_EQ(RowCells(row, 5).join(QLatin1Char('|')).toStdString(), "|C|||");
}

TEST_F(ErgListBuildersTest, PlaceCellOfTheSplitTimeRows)
{
    splitEvent();
    // Team 1 out of competition from here on.
    teiln.SetFilter(QString());
    ASSERT_TRUE(teiln.Locate(QStringLiteral("IdNr"), 1));
    teiln.Edit();
    teiln.FieldByName(QStringLiteral("AKKen")).SetAsBoolean(true);
    teiln.Post();
    // Has to come after the flag is set, so that team 1 drops out of the ranking before the places
    // are stored. Team 2 with 8900 gets place 1.
    CalcPlaces(daten(), kat, teiln, false);
    const QString ak = Translate(QStringLiteral("AK_notclass"));
    struct Case
    {
        int mode, team, place;
        QString text;
    };
    const Case cases[] = {
        {4, 2, -1, QStringLiteral("1")},    // the stored place, whatever the list passes
        {42, 2, 5, QStringLiteral("1")},
        {4, 1, 1, ak},                      // out of competition: always
        {41, 2, 3, QStringLiteral("3")},    // the list's place
        {41, 1, 2, QStringLiteral("2")},    // ... also out of competition when placed
        {41, 1, -1, ak},
        {43, 2, -1, QString()},
    };
    TReportGrid grid;
    grid.Line(1).Add(QStringLiteral("Pl"), column(esfPlace, 100));
    grid.Line(1).Add(QStringLiteral("Split"), column(ZwZeitFieldId, 200));
    TDBSITeilnSatz card(-1, MMMSS, 0, 0, false);
    for (const Case &c : cases) {
        grid.ClearRows();
        TErgSplitRowSettings settings;
        settings.mode = c.mode;
        settings.splitColumns = 1;
        TLNrKombi item;
        item.TeamIdNr = c.team;
        // First runners are used because 11 and 21 both have a card. Without one there would be no
        // rows and the ASSERT below would end the test.
        item.RunnerIdNr = c.team * 10 + 1;
        item.LNr = 1;
        item.Start = S;
        item.Finish = S + 3000;
        ASSERT_TRUE(AddZwZeitRows(grid, tables, settings, card, item, c.place, nullptr));
        int first = 0;
        while (first < grid.Rows.Count() && grid.Rows.Kind(first) != rkLine + 1)
            ++first;
        ASSERT_LT(first, grid.Rows.Count());
        EXPECT_EQ(RowCells(grid.Rows.Text(first), 1).value(0).toStdString(), c.text.toStdString())
            << c.mode << " team " << c.team << " place " << c.place;
    }
}

TEST_F(ErgListBuildersTest, CourseHeadingsOfTheCourseLists)
{
    splitEvent();
    TReportGrid grid;
    const int ids[] = {esfBahnBez, esfLegResult, esfLNr, esfCourse};
    int pos = 0;
    for (int id : ids)
        grid.Header.Add(QString::number(id), column(id, pos += 100));
    // The heading takes the course from the record the table stands on, so it is moved to course 1
    // first.
    ASSERT_TRUE(bahnen.Locate(QStringLiteral("BahnNr"), 1));
    const QString now = QStringLiteral("12:34");
    // The calls below show how numbers become text: 4 and 6 give "(4/6)", a total of -1 leaves
    // "(6)", and with both at -1 the brackets disappear. A leg of -1 leaves the third and second
    // cells without their texts.
    auto heading = [&](int mode, bool large, int listed, int total, const QString &kombi, int leg) {
        return RowCells(BahnHeaderRow(grid, tables, mode, large, now, listed, total, kombi, leg), 4)
            .join(QLatin1Char('|'))
            .toStdString();
    };
    // The words come from the translation table, so the expected heading is put together with the
    // same Translate() calls. The bar at the end opens the fourth cell, which stays empty without
    // a combination.
    const std::string provisional = (Translate(QStringLiteral("Vorlaeufiges Ergebnis")) + QStringLiteral("  12:34|") +
                                     Translate(QStringLiteral("nach Laeufer")) + QStringLiteral("  2|"))
                                        .toStdString();
    EXPECT_EQ(heading(11, false, 4, 6, QString(), 2), "Bahn 1  (4/6)|" + provisional);
    // In large print the words for the provisional result are left out and the time stands alone
    // in its cell.
    EXPECT_EQ(heading(13, true, 4, 6, QString(), 2),
              "Bahn 1  (4/6)|12:34|" + (Translate(QStringLiteral("nach Laeufer")) + QStringLiteral("  2|")).toStdString());
    // With a combination the fourth cell names its letters, length and climb: 4.2 and 80, as
    // course() stored them for the variant.
    EXPECT_EQ(heading(72, false, -1, -1, QStringLiteral("A"), -1),
              ("Bahn 1|||A 4.2 " + Translate(QStringLiteral("km_Kilometer")) + QStringLiteral("  80 ") +
               Translate(QStringLiteral("Hm_Climbmeter")))
                  .toStdString());
    EXPECT_EQ(heading(43, false, 6, -1, QString(), -1), "Bahn 1  (6)|||");
}

} // namespace
