// The team lists of the results window over a small event, as rows of the
// shipped layouts (golden row dumps): by category (provisional and official),
// single teams, by club, by club extended, press, press by nation, winners,
// statistics and the automatic list; the place texts of every mode; and the
// report memory that labels, interface files and e-mails walk.

#include "finish/results/ErgLists.h"
#include "finish/results/ErgRows.h"
#include "finish/results/ErgTables.h"

#include "data/EventFixture.h"
#include "data/LabelJob.h"

#include "data/NavWKDatenArchiv.h"
#include "data/PmMLComp.h"
#include "platform/Paths.h"
#include "platform/db/MemTable.h"
#include "report/RptGrids.h"
#include "report/RptMetrics.h"
#include "support/TableStatements.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

using namespace rdesk;

namespace {

// WKZeit counts tenths of a second: 36000 is 3600 s. Finish times below are clock times from this
// start, so Start + 30000 is a first leg of 50:00, and a leg time is a finish less the finish
// before it.
constexpr WKZeit Start = 36000;   // 1:00:00

// A small event with two listed categories, plus the means to run one list over it and turn its
// grid and its report memory into text. Helpers and tables are public because the case functions
// below get the fixture as an ErgListsTest reference, and a test body may not reach protected
// members through such a reference.
class ErgListsTest : public test::EventFixture
{
public:
    ErgListsTest()
        : kat(table(QStringLiteral("Kat"))), teiln(table(QStringLiteral("Teiln"))),
          teilnSt(table(QStringLiteral("TeilnSt"), QStringLiteral("StLNr"))), club(table(QStringLiteral("Club"))),
          bahnen(table(QStringLiteral("Bahnen"))), bahnTeil(table(QStringLiteral("BahnTeil")))
    {
        // German texts, as the user sees them.
        paths::setProgramName(QStringLiteral("rdesk3"));
        QFile shipped(QStringLiteral(RDESK_RESOURCES_DIR "/rdesk3.MLF"));
        // A fatal assertion returns from the function, which a constructor does not allow, so this
        // one only records the failure. Set-up then goes on with an empty text file, and later
        // failures about texts follow from this first one.
        EXPECT_TRUE(shipped.open(QIODevice::ReadOnly)) << "resources/rdesk3.MLF is missing";
        // Copied under the same base name as the program name set above, and before the translator
        // is created and given its language.
        folder.write(QStringLiteral("rdesk3.MLF"), shipped.readAll());
        translator = std::make_unique<TMLTranslator>();
        translator->SetLanguage(3);

        addRow(club, {{"ClubNr", 1}, {"Abk", "OLG"}, {"Ort", "Bern"}, {"Nat", "SUI"}});
        addRow(club, {{"ClubNr", 2}, {"Abk", "KTV"}, {"Ort", "Basel"}, {"Nat", "SUI"}});
        // The nation is stored in lower case with a trailing blank on purpose: the press list by
        // nation asks for "GER", so its dump covers how the two spellings are matched.
        addRow(club, {{"ClubNr", 3}, {"Abk", "TuS"}, {"Ort", "Hamburg"}, {"Nat", "ger "}});
        // The arguments are category number, number of legs and start time: three legs for
        // category 1, two for category 2, one for the reserve category.
        addKat(kat, 1, 3, Start);
        addKat(kat, 2, 2, Start);
        addKat(kat, ReserveKatNr, 1, Start);
        // Herren, three legs.
        team(1, 1, 1, {Start + 30000, Start + 60000, Start + 96000});          // 2:40:00
        // The fastest ranked team of category 1. Teams 1 and 3, ten minutes behind, share place 2;
        // the tests below count on these places.
        team(2, 1, 2, {Start + 30000, Start + 60000, Start + 90000});          // 2:30:00
        team(3, 1, 3, {Start + 31000, Start + 61000, Start + 96000});          // 2:40:00, tie with 1
        team(4, 1, 1, {Start + 35000, Start + 70000, Start + 100000});         // 2:46:40
        // The pairs are leg and status, here status 3 on leg 2. The finish times are still
        // complete, so only the status keeps the team from being ranked with 2:45:00.
        team(5, 1, 2, {Start + 30000, Start + 65000, Start + 99000}, {{2, 3}}); // mispunched on leg 2
        team(6, 1, 3, {NoTime, NoTime, NoTime}, {{1, 1}});                  // did not start
        // No status is given here, only a missing last finish. That is what tells a team still
        // running from team 6, which has a status on leg 1.
        team(7, 1, 1, {Start + 29000, Start + 58000, NoTime});                // still out on leg 3
        // With 2:26:40 it beats team 2, so a list that ranked it by time alone would push every
        // place of category 1 down by one.
        team(8, 1, 2, {Start + 28000, Start + 56000, Start + 88000}, {}, true); // out of competition
        // The fastest times of the category with club number 0: should the filter of listedOnly()
        // fail, this team would turn up at the head of the list.
        team(9, 1, 0, {Start + 10000, Start + 20000, Start + 30000});          // vacant club
        team(10, ReserveKatNr, 1, {Start + 10000});                         // reserve place
        // Damen, two legs: two winners.
        team(11, 2, 3, {Start + 25000, Start + 50000});
        // Teams 11 and 12 both need 1:23:20 in all but differ by 1000 on the first leg, so they
        // tie on the total while their leg times differ.
        team(12, 2, 1, {Start + 24000, Start + 50000});
        team(13, 2, 3, {Start + 30000, Start + 60000});
    }

    // A team with a name, a start number and its runners (one per leg).
    void team(int id, int katNr, int clubNr, std::initializer_list<WKZeit> finishes,
              std::initializer_list<std::pair<int, int>> statuses = {}, bool ak = false)
    {
        addTeam(teiln, id, katNr, finishes, statuses, ak);
        // A fatal failure here leaves team() only. The constructor carries on with the next team,
        // which then lacks nothing but this one's club, start number and runners.
        ASSERT_TRUE(teiln.Locate(QStringLiteral("IdNr"), id));
        teiln.Edit();
        teiln.FieldByName(QStringLiteral("ClubNr")).SetAsInteger(clubNr);
        // Start numbers are 100 plus the team's id, so team 9 prints as 109. The row checks below
        // search for "|109|" and the like, a number that cannot be mistaken for an id or a place.
        teiln.FieldByName(QStringLiteral("StartNr")).SetAsInteger(100 + id);
        teiln.FieldByName(QStringLiteral("StBez")).SetAsString(QStringLiteral("%1").arg(id));
        teiln.Post();
        // One runner per entry in the finish list, NoTime included, so team 6 has three runners
        // though nobody started. The runner's id is team times ten plus leg: team 2, leg 3 gives
        // 23, "Laeufer23" and card 5023. This stays unique while a team has fewer than ten legs.
        for (int leg = 1; leg <= int(finishes.size()); ++leg)
            addRow(teilnSt, {{"IdNr", id * 10 + leg}, {"StIdNr", id}, {"LNr", leg},
                             {"Name", QStringLiteral("Laeufer%1").arg(id * 10 + leg)}, {"Vorname", "Max"},
                             {"Jgg", 80 + leg}, {"SIKartenNr", 5000 + id * 10 + leg}});
    }

    // The window's record filter: no team of the vacant club or the reserve category.
    void listedOnly()
    {
        // The callback sees the data set on the record being tested and captures nothing, so it
        // can stay installed after this method returns. Of the event's teams it drops 9 (club 0)
        // and 10 (reserve category).
        teiln.SetOnFilterRecord([](db::DataSet &t) {
            return t.FieldByName(QStringLiteral("ClubNr")).AsInteger() != 0 &&
                   t.FieldByName(QStringLiteral("KatNr")).AsInteger() != ReserveKatNr;
        });
        // The filter text is emptied so that only the callback decides, then filtering is switched
        // on and the rows are read again under it.
        teiln.SetFilter(QString());
        teiln.SetFiltered(true);
        teiln.Refresh();
    }

    // The rows of `mode` built by `build` with the shipped layout of the mode,
    // one text per row: "T " title rows, "Ln " rows of line n, "B" blank,
    // "K" keep-together, "P" page break; cells separated by "|".
    QStringList build(int mode, const std::function<void(TErgRows &, TErgListOptions &)> &run)
    {
        // Grid and row builder live only for this call. What the tests need later must be returned
        // as text, copied to a member, or left in the mem table.
        TReportGrid grid;
        // The mode is padded to three digits: mode 3 loads 005050003.rpf, mode 31 loads
        // 005050031.rpf.
        const QString file = QStringLiteral(RDESK_RESOURCES_DIR "/Report/Default/005050%1.rpf")
                                 .arg(mode, 3, 10, QLatin1Char('0'));
        EXPECT_TRUE(grid.LoadLayout(file)) << file.toStdString();
        // Only lines that have columns in this layout are switched on. The rows are cleared
        // afterwards, so the dump starts with the first row the list itself adds.
        for (int n = 1; n <= 5; ++n)
            if (grid.LineHasColumns(n))
                grid.UseLine(n);
        grid.ClearRows();
        // Set anew for each list, because a list may leave its own filter on the teams, as
        // ReportVereine does with the club.
        listedOnly();
        TErgRows rows(grid, TErgRowTables{daten(), teiln, teilnSt, kat, club, bahnen, bahnTeil});
        rows.Options.mode = mode;
        rows.Options.timeFormat = SSMMSS;
        rows.MemDB = &mem;
        // The memory is reset before the list runs and not after it, so memRows() can still read
        // this list's records once build() has returned.
        mem.Close();
        mem.Open();
        TErgListOptions o;
        // The mode goes into both option sets: the row builder's choice of cells and the list's
        // own options must agree. The print time is a fixed text, since the real time would make
        // every golden dump differ from run to run.
        o.mode = mode;
        o.printTime = QStringLiteral("12:34");
        run(rows, o);
        // Copied out because the row builder, which collects the refused team ids, is gone when
        // this method returns.
        refused = rows.RefusedMemRows();
        return dump(grid);
    }

    // Gives exactly one entry per grid row, in grid order, so an index into the grid is also an
    // index into the result; the split time test uses this to skip earlier rows.
    static QStringList dump(const TReportGrid &grid)
    {
        QStringList out;
        for (int i = 0; i < grid.Rows.Count(); ++i) {
            const int kind = grid.Rows.Kind(i);
            QString text = grid.Rows.Text(i);
            // Empty cells at the end are cut, so trailing columns without content do not show.
            // Empty cells in front stay: four tabs and "50:00" become "||||50:00", which still
            // tells the column.
            while (text.endsWith(QLatin1Char('\t')))
                text.chop(1);
            text.replace(QLatin1Char('\t'), QLatin1Char('|'));
            // Line rows carry their line number in the kind, counted from rkLine, so this test
            // takes in every line at once. What is left after the named kinds is "B" without text,
            // or "R " and the text.
            if (kind >= rkLine)
                out << QStringLiteral("L%1 ").arg(kind - rkLine) + text;
            else if (kind == rkTitle)
                out << QStringLiteral("T ") + text;
            else if (kind == rkKeepTogether)
                out << QStringLiteral("K");
            else if (kind == rkPageBreak)
                out << QStringLiteral("P");
            else if (text.isEmpty())
                out << QStringLiteral("B");
            else
                out << QStringLiteral("R ") + text;
        }
        return out;
    }

    // The memory records: "IdNr Platz LNr Diff".
    QStringList memRows()
    {
        // Records come in the order the table walks them, so a change in the order of printing
        // changes the golden dumps too. The cursor is left at the end.
        QStringList out;
        for (mem.First(); !mem.Eof(); mem.Next())
            out << QStringLiteral("%1 %2 %3 %4")
                       .arg(mem.FieldByName(QStringLiteral("IdNr")).AsInteger())
                       .arg(mem.FieldByName(QStringLiteral("Platz")).AsInteger())
                       .arg(mem.FieldByName(QStringLiteral("LNr")).AsInteger())
                       .arg(mem.FieldByName(QStringLiteral("Diff")).AsInteger());
        return out;
    }

    TErgListTables tables() { return TErgListTables{daten(), teiln, teilnSt, kat, club}; }
    TRlyWKDaten &eventData() { return daten(); }

protected:
    void SetUp() override
    {
        // These columns must be defined before build() opens the table. They are the four that
        // memRows() reads back.
        for (const char *f : {"IdNr", "Platz", "LNr", "Diff"})
            mem.AddField(QLatin1String(f), db::FieldType::Integer);
    }

public:
    std::unique_ptr<TMLTranslator> translator;
    db::Table &kat, &teiln, &teilnSt, &club, &bahnen, &bahnTeil;
    db::MemTable mem;
    std::vector<std::int32_t> refused;
};

#define EXPECT_ROWS(actual, ...)                                                                                       \
    EXPECT_EQ((actual).join(QLatin1Char('\n')).toStdString(), QStringList({__VA_ARGS__}).join(QLatin1Char('\n')).toStdString())

// One list to dump. The name is also the file name of its golden dump, and the mode picks the
// layout as well as the options; `run` fills in the options special to the list and calls it.
struct ListCase
{
    const char *name;
    int mode;
    std::function<void(ErgListsTest &, TErgRows &, TErgListOptions &)> run;
};

TEST_F(ErgListsTest, EveryListKindGivesItsGoldenRows)
{
    const std::vector<int> both = {1, 2};
    const ListCase cases[] = {
        {"kategorien_vorlaeufig", 1,
         [&](ErgListsTest &f, TErgRows &out, TErgListOptions &o) {
             o.selectedLeg = 2;   // the standing after runner 2
             ReportKategorien(f.tables(), o, both, out);
         }},
        {"kategorien_offiziell", 31,
         [&](ErgListsTest &f, TErgRows &out, TErgListOptions &o) {
             o.withRunners = true;
             ReportKategorien(f.tables(), o, both, out);
         }},
        {"staffeln", 3,
         [](ErgListsTest &f, TErgRows &out, TErgListOptions &o) {
             // Team 9 is asked for by its id although the filter hides it. The loop over the rows
             // below checks that being picked by hand does not bring it into the list.
             o.withRunners = true;
             ReportStaffeln(f.tables(), o, {2, 8, 6, 9}, out);
         }},
        {"vereine", 32,
         [](ErgListsTest &f, TErgRows &out, TErgListOptions &o) { ReportVereine(f.tables(), o, {1, 3}, out); }},
        {"vereine_erweitert", 34,
         [](ErgListsTest &f, TErgRows &out, TErgListOptions &o) {
             // The number of places listed in addition to the chosen clubs' teams is kept at one,
             // so leading teams of other clubs come into play with few rows.
             o.clubExtFirst = 1;
             ReportVereineErw(f.tables(), o, {3, 2}, out);
         }},
        {"presse", 35,
         [](ErgListsTest &f, TErgRows &out, TErgListOptions &o) {
             o.clubExtFirst = 1;
             ReportPresse(f.tables(), o, {3}, out);
         }},
        {"presse_nationen", 37,
         [](ErgListsTest &f, TErgRows &out, TErgListOptions &o) {
             o.natFirst = 1;
             ReportPresseNationen(f.tables(), o, {QStringLiteral("GER")}, out);
         }},
        {"sieger", 8,
         [&](ErgListsTest &f, TErgRows &out, TErgListOptions &o) { ReportSieger(f.tables(), o, both, out); }},
        {"statistik", 2,
         [](ErgListsTest &f, TErgRows &out, TErgListOptions &) {
             BuildStatistikList(f.eventData(), f.teiln, f.kat, out);
         }},
        {"automatisch", 5,
         [&](ErgListsTest &f, TErgRows &out, TErgListOptions &o) {
             // This list has its own option type, so the fixed print time is handed over by hand;
             // otherwise it would not reach the dump.
             TErgAutoOptions a;
             a.printTime = o.printTime;
             BuildAutomaticList(f.eventData(), f.kat, f.teiln, both, a, out);
         }},
    };
    const QString golden = QStringLiteral(RDESK_GOLDEN_DIR);
    // Only the presence of the variable counts, so setting it to 0 also turns on updating.
    const bool update = qEnvironmentVariableIsSet("RDESK_UPDATE_GOLDEN");
    for (const ListCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList rows = build(c.mode, [&](TErgRows &out, TErgListOptions &o) { c.run(*this, out, o); });
        // Rows and memory records share one dump, parted by a marker line, so a list that prints
        // the right rows but leaves wrong records for the labels fails as well.
        const QString text = rows.join(QLatin1Char('\n')) + QStringLiteral("\n--- ReportMemDB\n") +
                             memRows().join(QLatin1Char('\n')) + QLatin1Char('\n');
        QFile file(golden + QStringLiteral("/") + QLatin1String(c.name) + QStringLiteral(".txt"));
        if (update) {
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(text.toUtf8());
            // An updating run writes the dump and skips every check below. The rows are compared
            // only in a run without the variable.
            continue;
        }
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "golden dump missing: " << file.fileName().toStdString();
        EXPECT_EQ(text.toStdString(), QString::fromUtf8(file.readAll()).toStdString());
        // The vacant club and the reserve place appear in no list.
        for (const QString &r : rows) {
            // Numbers 109 and 110 are teams 9 and 10. The bars on both sides make this match a
            // whole cell, not part of a longer number.
            EXPECT_FALSE(r.contains(QStringLiteral("|109|"))) << r.toStdString();
            EXPECT_FALSE(r.contains(QStringLiteral("|110|"))) << r.toStdString();
        }
        EXPECT_TRUE(refused.empty());
    }
}

// The runner rows of a list come from a statement per category or team
// selection, not from one (or more) per team.
TEST_F(ErgListsTest, TheRunnersOfAListAreReadInOneStatementNotOnePerTeam)
{
    // Expectations of one list: a lower bound for its runner rows and an upper bound for the
    // statements on the runner table.
    struct Case
    {
        const char *name;
        int mode;
        int teams;        // listed with runner rows
        int statements;   // at most
        std::function<void(ErgListsTest &, TErgRows &, TErgListOptions &)> run;
    };
    const Case cases[] = {
        {"official list of two categories", 31, 9, 2,
         [](ErgListsTest &f, TErgRows &out, TErgListOptions &o) { ReportKategorien(f.tables(), o, {1, 2}, out); }},
        {"single teams", 3, 4, 1,
         [](ErgListsTest &f, TErgRows &out, TErgListOptions &o) { ReportStaffeln(f.tables(), o, {2, 8, 6, 12}, out); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Created anew for each case and before the list is built, so it counts the runner
        // statements of this list alone.
        test::TableStatements runners(*teilnSt.GetDatabase(), {"TeilnSt"});
        const QStringList rows = build(c.mode, [&](TErgRows &out, TErgListOptions &o) {
            o.withRunners = true;
            c.run(*this, out, o);
        });
        EXPECT_GE(rows.filter(QRegularExpression(QStringLiteral("^L3 "))).size(), 2 * c.teams);
        EXPECT_LE(runners.count(), c.statements);
    }
}

TEST_F(ErgListsTest, PressListPrintsATeamOnceEvenWithTiedTeamsBetweenItsEntries)
{
    // Teams 11 and 12 share place 1 of category 2; club 1 (team 12) is
    // marked, and the first place is added again: 12 (club), 11, 12 (leading).
    const QStringList rows = build(35, [&](TErgRows &out, TErgListOptions &o) {
        o.clubExtFirst = 1;
        ReportPresse(tables(), o, {1}, out);
    });
    EXPECT_EQ(rows.filter(QStringLiteral("|112|")).size(), 1) << rows.join('\n').toStdString();
    EXPECT_EQ(rows.filter(QStringLiteral("|111|")).size(), 1);
    QStringList cat2;
    // The blank after the id keeps "11 " from matching another id that merely starts with 11. Only
    // the id, the first part of the record, is kept.
    for (const QString &m : memRows())
        if (m.startsWith(QStringLiteral("11 ")) || m.startsWith(QStringLiteral("12 ")))
            cat2 << m.section(QLatin1Char(' '), 0, 0);
    // Comparing the whole list checks two things: team 12 comes first as the marked club's team,
    // and it has no second record from the leading places.
    EXPECT_EQ(cat2, QStringList({QStringLiteral("12"), QStringLiteral("11")}));
}

TEST_F(ErgListsTest, ATeamTheReportMemoryRefusesIsReportedAndTheListGoesOn)
{
    // The hook throws while a record is being posted, which stands for a memory that cannot take
    // team 3. The other teams' records go through.
    mem.BeforePost.add([](db::DataSet &ds) {
        if (ds.FieldByName(QStringLiteral("IdNr")).AsInteger() == 3)
            throw std::runtime_error("memory full");
    });
    const QStringList rows = build(31, [&](TErgRows &out, TErgListOptions &o) {
        ReportKategorien(tables(), o, {1}, out);
    });
    // The exception must not leave the list: the id is noted instead, and exactly once.
    EXPECT_EQ(refused, std::vector<std::int32_t>{3});
    EXPECT_EQ(rows.filter(QStringLiteral("|103|")).size(), 1);   // the row itself is printed
    EXPECT_EQ(rows.filter(QStringLiteral("|104|")).size(), 1);   // and the list goes on
    // Team 3 would have the record "3 2 3" and its time difference: id 3, shared place 2, leg 3.
    EXPECT_FALSE(memRows().join(' ').contains(QStringLiteral("3 2 3")));
}

TEST_F(ErgListsTest, PlaceTextsOfEveryMode)
{
    const QString ak = Translate(QStringLiteral("AK_notclass"));
    // Inputs and result of one call of ErgPlaceText: whether the mode shows stored places, whether
    // the team is out of competition, the stored place, and the place passed by the list.
    struct Case
    {
        bool stored;
        bool akKen;
        int pl;
        int place;
        QString text;
    };
    const Case cases[] = {
        {true, false, 2, 7, QStringLiteral("2")},   // stored place, whatever the list passes
        {true, false, -1, 7, QString()},            // no stored place
        {true, false, 0, 7, QString()},
        {true, true, 2, 7, ak},                     // out of competition always
        {false, false, 2, 7, QStringLiteral("7")},  // the list's place
        {false, false, 2, 0, QStringLiteral("0")},
        {false, false, 2, -1, QString()},           // no place
        {false, true, 2, -1, ak},                   // out of competition without a place
        {false, true, 2, 4, QStringLiteral("4")},   // ranked by the list
    };
    for (const Case &c : cases)
        EXPECT_EQ(ErgPlaceText(c.stored, c.akKen, c.pl, c.place, ak), c.text)
            << c.stored << c.akKen << c.pl << " " << c.place;

    // Every mode: which place the team row shows, and in which column.
    listedOnly();
    // The stored places must be there before the rows are built, since the modes with stored
    // places read them from the team row.
    CalcPlaces(daten(), kat, teiln, false);   // team 1: place 2, team 8: out of competition
    const int modes[] = {1, 3, 5, 8, 11, 12, 13, 14, 15, 31, 32, 33, 34, 35, 36, 37, 51, 52, 61, 62};
    for (const int mode : modes) {
        SCOPED_TRACE(mode);
        const bool stored = mode == 3 || mode == 32 || mode == 34 || mode == 35 || mode == 37;
        EXPECT_EQ(ErgStoredPlaceMode(mode), stored);
        TReportGrid grid;
        for (const int field : {erfPlace, erfWinners}) {
            TRptLabel label;
            label.FieldId = field;
            label.Visible = true;
            grid.Line(1).Add(QString::number(field), label);
        }
        TErgRows rows(grid, TErgRowTables{daten(), teiln, teilnSt, kat, club, bahnen, bahnTeil});
        rows.Options.mode = mode;
        const auto cells = [&](int id, int place) { return rows.ErgZeile(id, place, 3, 1).split(QLatin1Char('\t')); };
        const int column = mode == 8 ? 1 : 0;
        // The list passes 5 while 2 is stored, so the text shows which source was used: "2" in
        // modes with stored places, "5" in the rest.
        EXPECT_EQ(cells(1, 5).at(column), stored ? QStringLiteral("2") : QStringLiteral("5"));
        EXPECT_EQ(cells(1, -1).at(column), stored ? QStringLiteral("2") : QString());
        EXPECT_EQ(cells(8, 5).at(column), stored ? ak : QStringLiteral("5"));
        // Without a place from the list, both kinds of mode mark team 8 as out of competition;
        // with place 5 only the stored modes do.
        EXPECT_EQ(cells(8, -1).at(column), ak);
        EXPECT_TRUE(cells(1, 5).at(1 - column).isEmpty());
    }
}

TEST_F(ErgListsTest, AMissingTeamGivesQuestionMarks)
{
    TReportGrid grid;
    ASSERT_TRUE(grid.LoadLayout(QStringLiteral(RDESK_RESOURCES_DIR "/Report/Default/005050031.rpf")));
    TErgRows rows(grid, TErgRowTables{daten(), teiln, teilnSt, kat, club, bahnen, bahnTeil});
    rows.Options.mode = 1;
    grid.Line(1).Add(QStringLiteral("Name"), [] {
        TRptLabel l;
        l.FieldId = erfName;
        l.Visible = true;
        return l;
    }());
    EXPECT_TRUE(rows.ErgZeile(999, 1, 3, 1).contains(QStringLiteral("???")));
}

TEST_F(ErgListsTest, AListStoresThePlacesOfEveryTeamWhateverFilterTheListBeforeLeft)
{
    build(32, [&](TErgRows &out, TErgListOptions &o) {
        ReportVereine(tables(), o, {3}, out);   // leaves the teams filtered on club 3
        // Team 2 belongs to club 2 and is hidden by the filter on club 3, so filtering is turned
        // off to find and change it, then turned on again to give the next list the state the
        // first one left.
        teiln.SetFiltered(false);
        ASSERT_TRUE(teiln.Locate(QStringLiteral("IdNr"), 2));
        teiln.Edit();
        teiln.FieldByName(QStringLiteral("Pl")).SetAsInteger(0);
        teiln.Post();
        teiln.SetFiltered(true);
        teiln.Refresh();
        ReportPresse(tables(), o, {3}, out);
    });
    // The place was set to 0 between the lists, so a 1 can only come from the second list, and it
    // must have ranked a team that the filter hid when it began.
    EXPECT_EQ(valueOf(QStringLiteral("Teiln"), QStringLiteral("IdNr"), 2, QStringLiteral("Pl")).toInt(), 1);
}

TEST_F(ErgListsTest, SplitTimeBlockOfARunnerWithoutACardShowsTheFinishAndNeedsSplitColumns)
{
    db::Table &siTeiln = table(QStringLiteral("SITeiln"));
    db::Table &posReserv = table(QStringLiteral("PosReserv"));
    TReportGrid grid;
    ASSERT_TRUE(grid.LoadLayout(QStringLiteral(RDESK_RESOURCES_DIR "/Report/Default/005050004.rpf")));
    grid.UseLine(1);
    grid.ClearRows();
    // The number of split columns comes from the layout and is passed on to the block, which
    // spreads its splits over that many columns.
    const int columns = grid.CountLineFields(1, erfSplitColumn);
    ASSERT_EQ(columns, 8);
    TErgRows rows(grid, TErgRowTables{daten(), teiln, teilnSt, kat, club, bahnen, bahnTeil});
    rows.Options.mode = ermZwZeitenStaffeln;
    rows.Options.timeFormat = SSMMSS;
    rows.SITeiln = &siTeiln;
    rows.PosReserv = &posReserv;
    // Team 2, runner 23, leg 3, then start and finish of the leg: 90000 less 60000 is 30000, which
    // is 50:00.
    const TErgRows::TSplitItem item{2, 23, 3, Start + 60000, Start + 90000};
    EXPECT_EQ(rows.ZwZeitStempel(item, 1, 0), 0);                                     // no split columns
    EXPECT_EQ(rows.ZwZeitStempel({2, 999, 3, Start, Start + 90000}, 1, columns), 0);  // no such runner
    // Taken after the two calls that must return 0 and used to cut the dump down to the rows of
    // the block.
    const int before = grid.Rows.Count();
    // The result counts the three line rows. The keep-together row in front of them is in the dump
    // but not in the count.
    ASSERT_EQ(rows.ZwZeitStempel(item, 1, columns), 3);
    const QStringList dumped = dump(grid).mid(before);
    EXPECT_EQ(dumped, (QStringList{QStringLiteral("K"),
                                   QStringLiteral("L1 |102|Max Laeufer23|50:00|Ziel"),
                                   QStringLiteral("L1 |3|KTV Basel 2||50:00"),      // running time
                                   QStringLiteral("L1 ||||50:00")}))                 // split to the finish
        << dumped.join('\n').toStdString();
}

TEST_F(ErgListsTest, RunnerRowsOfTheExtendedListShowTheLegPlacesOfItsMemoryRow)
{
    db::MemTable ext;
    ext.AddField(QStringLiteral("IdNr"), db::FieldType::Integer);
    // The trailing 3 is the leg: each leg has its own set of columns in this memory, and only leg
    // 3 is needed for the runner chosen here.
    for (const char *f : {"Pl3", "VarPl3", "WPl3"})
        ext.AddField(QLatin1String(f), db::FieldType::Smallint);
    ext.AddField(QStringLiteral("Var3"), db::FieldType::String, 10);
    ext.AddField(QStringLiteral("WZeit3"), db::FieldType::Integer);
    ext.Open();
    ext.Append();
    ext.FieldByName(QStringLiteral("IdNr")).SetAsInteger(2);
    ext.FieldByName(QStringLiteral("Pl3")).SetAsInteger(4);
    ext.FieldByName(QStringLiteral("VarPl3")).SetAsInteger(2);
    ext.FieldByName(QStringLiteral("WPl3")).SetAsInteger(1);
    ext.FieldByName(QStringLiteral("Var3")).SetAsString(QStringLiteral("BA"));
    ext.FieldByName(QStringLiteral("WZeit3")).SetAsInteger(36000);
    ext.Post();
    TReportGrid grid;
    ASSERT_TRUE(grid.LoadLayout(QStringLiteral(RDESK_RESOURCES_DIR "/Report/Default/005050036.rpf")));
    TErgRows rows(grid, TErgRowTables{daten(), teiln, teilnSt, kat, club, bahnen, bahnTeil});
    rows.Options.timeFormat = SSMMSS;
    rows.ExtendedDB = &ext;
    // LaeuferZeile() takes no arguments and works on the current rows, so team 2 and its runner of
    // leg 3 must both be located first.
    ASSERT_TRUE(teiln.Locate(QStringLiteral("IdNr"), 2));
    ASSERT_TRUE(teilnSt.Locate(QStringLiteral("StIdNr;LNr"), QVariantList{2, 3}));
    // The memory is attached in both rounds, so the mode alone decides: the extended list adds
    // place, variant and change-over cells, the official one ends with the running time.
    for (const int mode : {ermKategorienErw, ermKategorienOffiziell}) {
        rows.Options.mode = mode;
        const QString row = rows.LaeuferZeile();
        QString text = row;
        while (text.endsWith(QLatin1Char('\t')))
            text.chop(1);
        text.replace(QLatin1Char('\t'), QLatin1Char('|'));
        // Str. | Läufer | Laufzeit | Pl. | Var. | V.-Pl. | Wechsel | W.-Pl.
        EXPECT_EQ(text, mode == ermKategorienErw ? QStringLiteral("3|Max Laeufer23|50:00|4|BA|2|1:00:00|1")
                                                 : QStringLiteral("3|Max Laeufer23|50:00"));
    }
}

// The legs of a team are read once for its team row and its runner rows; a
// team row changed in between (posted, or being typed) is read again.
TEST_F(ErgListsTest, RunnerRowsShowTheTeamRowAsItIsNow)
{
    TReportGrid grid;
    ASSERT_TRUE(grid.LoadLayout(QStringLiteral(RDESK_RESOURCES_DIR "/Report/Default/005050036.rpf")));
    TErgRows rows(grid, TErgRowTables{daten(), teiln, teilnSt, kat, club, bahnen, bahnTeil});
    rows.Options.timeFormat = SSMMSS;
    rows.Options.mode = ermKategorienOffiziell;
    ASSERT_TRUE(teiln.Locate(QStringLiteral("IdNr"), 2));
    ASSERT_TRUE(teilnSt.Locate(QStringLiteral("StIdNr;LNr"), QVariantList{2, 3}));
    // Cell 2 of a runner row is the running time. value() gives an empty text if the row is
    // shorter, so a missing cell fails the comparison rather than ending the program.
    const auto legTime = [&] { return rows.LaeuferZeile().split(QLatin1Char('\t')).value(2); };
    EXPECT_EQ(legTime(), QStringLiteral("50:00"));
    EXPECT_EQ(legTime(), QStringLiteral("50:00"));
    struct Step
    {
        WKZeit finish;
        bool post;
        const char *shown;
    };
    // Leg 3 starts with the finish of leg 2 at Start + 60000: 96000 leaves 36000 (1:00:00), 99000
    // leaves 39000 (1:05:00), 87000 leaves 27000 (45:00). The second change is not posted, so it
    // covers a row still being edited, and the third goes on from there.
    const Step steps[] = {{Start + 96000, true, "1:00:00"}, {Start + 99000, false, "1:05:00"},
                          {Start + 87000, true, "45:00"}};
    for (const Step &s : steps) {
        teiln.Edit();
        teiln.FieldByName(QStringLiteral("Ziel3")).SetAsInteger(s.finish);
        if (s.post)
            teiln.Post();
        EXPECT_EQ(legTime(), QLatin1String(s.shown)) << s.finish;
    }
}

// Records the label fields as "id/k=text".
class RecordingLabels : public ILabelJob
{
public:
    void SetField(const QString &text, int fieldId, int k) override
    {
        // Empty texts are left out, so a field set to nothing looks the same as one never set.
        if (!text.isEmpty())
            fields << QStringLiteral("%1/%2=%3").arg(fieldId).arg(k).arg(text);
    }
    void NextLabel() override {}
    QStringList fields;
};

TEST_F(ErgListsTest, LabelsCarryPlaceTimeAndInTheSplitTimeListsTheFinishOfTheRunner)
{
    db::Table &siTeiln = table(QStringLiteral("SITeiln"));
    db::Table &posReserv = table(QStringLiteral("PosReserv"));
    TReportGrid grid;
    // The grid has no layout: label fields are set by field id and do not depend on the columns of
    // a list.
    TErgRows rows(grid, TErgRowTables{daten(), teiln, teilnSt, kat, club, bahnen, bahnTeil});
    rows.Options.timeFormat = SSMMSS;
    rows.Options.eventName = QStringLiteral("Stadtstaffel");
    rows.SITeiln = &siTeiln;
    rows.PosReserv = &posReserv;
    struct Case
    {
        int mode;
        int place;
        QStringList has;
        QStringList hasNot;
    };
    // Team 1 ran 50:00, 50:00 and 1:00:00, in all 2:40:00. Field 16 carries leg times: index 0 is
    // the leg passed in, leg 3, and in the official list 1 to 3 are the single legs. Field 122 is
    // the difference passed in, 6000 or 10:00.
    const Case cases[] = {
        {ermKategorien, 3, {"12/0=Stadtstaffel", "26/0=3", "122/0=10:00", "28/0=2:40:00", "16/0=1:00:00"},
         {"22/1=Ziel"}},
        {ermKategorienOffiziell, 3, {"26/0=3", "16/1=50:00", "16/3=1:00:00"}, {"22/1=Ziel"}},
        {ermZwZeitenStaffeln, 3, {"22/1=Ziel", "23/1=1:00:00", "24/1=1:00:00"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        rows.Options.mode = c.mode;
        RecordingLabels job;
        ASSERT_TRUE(rows.ErgLabel(job, 1, c.place, 3, 6000));
        for (const QString &f : c.has)
            EXPECT_TRUE(job.fields.contains(f)) << f.toStdString() << "\n" << job.fields.join('\n').toStdString();
        for (const QString &f : c.hasNot)
            EXPECT_FALSE(job.fields.contains(f)) << f.toStdString();
    }
    RecordingLabels none;
    // An unknown team must return false and leave the job untouched, so that the caller does not
    // print an empty label.
    EXPECT_FALSE(rows.ErgLabel(none, 999, 1, 3, 0));
    EXPECT_TRUE(none.fields.isEmpty());
}

} // namespace

// The column titles of the results window's shipped layouts are printed
// whole: each fits its column, less the gap the printout leaves after every
// column (the font's average letter width), in the layout's font on paper.
TEST(ErgLayouts, EveryColumnTitleFitsItsColumnOnPaper)
{
    constexpr double dpi = 1200;   // the printer's resolution
    const QPaintDevice *paper = ScreenDevice(dpi);
    // An inch is 254 units of 0.1 mm, so at 1200 dpi one unit is about 4.72 pixels. Dividing by
    // this turns measured pixels into the unit of the column widths.
    const double perUnit = dpi / 254.0;   // device pixels per layout unit (0.1 mm)
    const QDir shipped(QStringLiteral(RDESK_RESOURCES_DIR "/Report/Default"));
    const QStringList files = shipped.entryList({QStringLiteral("005050*.rpf")}, QDir::Files);
    // Without this check a wrong folder would give no files, and the test would pass with nothing
    // measured.
    ASSERT_FALSE(files.isEmpty());
    // Titles that do not fit are collected over all layouts, so one run names every one of them.
    QStringList cut;
    for (const QString &file : files) {
        TReportGrid grid;
        ASSERT_TRUE(grid.LoadLayout(shipped.filePath(file))) << file.toStdString();
        const QFont &font = grid.DefaultFont.font;
        const double gap = GetTextMetricsRec(font, paper).avgWidth / perUnit;
        for (int n = 1; n <= kLayoutLines; ++n) {
            const TRptLabelListe &line = grid.Line(n);
            for (int c = 0; c < line.Count(); ++c) {
                const TRptLabel &l = line.Label(c);
                const double width = TextWidthOn(font, paper, line.Caption(c)) / perUnit;
                // Hidden columns are not printed and may be too narrow. With a width of 200 and a
                // gap of 20, a title of exactly 180 still fits.
                if (l.Visible && width > l.Width - gap)
                    cut << QStringLiteral("%1 line %2 \"%3\": %4 > %5 - %6")
                               .arg(file).arg(n).arg(line.Caption(c)).arg(width).arg(l.Width).arg(gap);
            }
        }
    }
    EXPECT_TRUE(cut.isEmpty()) << cut.join(QLatin1Char('\n')).toStdString();
}
