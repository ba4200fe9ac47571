// The report cells of the card evaluation: the runner row by field id and
// report mode, the punch rows in blocks of the layout's punch columns, and
// the cells of the window's team grid.

#include "EvalFixture.h"

#include "finish/evaluation/EvalReport.h"

#include "report/RptGrids.h"

#include <QFile>

namespace rdesk::test {
namespace {

constexpr WKZeit M = Minute;

// Each test writes a small layout file with loadLayout, lets the report functions fill a row
// string for that grid, and takes the row apart again with cell or cells. A row carries no field
// ids, only tab-separated cells in column order, so the order of `fields` is what ties a cell to
// its field.
class EvalReportTest : public EvalFixture
{
protected:
    // A layout with one column per runner field in line 1 (in this order)
    // and `punchColumns` punch columns in line 2.
    void loadLayout(int punchColumns)
    {
        QByteArray text = "[General]\r\nName=TRlyZielSIKartenAuswertenForm\r\nTitle=Chips\r\nVer=V98\r\n"
                          "DefaultFont=Arial,9,,0,clBlack,1\r\nZoom=100\r\n[Line1]\r\n";
        // Column i stands at position i * 100 and carries fields[i] as its field id. For i = 3
        // that gives "Column3=F5" at 300 with id 5.
        for (int i = 0; i < int(fields.size()); ++i)
            text += QStringLiteral("Column%1=F%2,\"F%2\",\"\",%2,1,%3,90,0,\r\n").arg(i).arg(fields[std::size_t(i)]).arg(i * 100).toLatin1();
        text += "[Line2]\r\n";
        // Every punch column carries the same field id, 23; only the number of these columns
        // decides how many punches fit in one row.
        for (int i = 0; i < punchColumns; ++i)
            text += QStringLiteral("Column%1=P%1,\"P\",\"\",23,1,%2,90,0,\r\n").arg(i).arg(i * 100).toLatin1();
        const QString file = folder.file(QStringLiteral("005070001.rpf"));
        QFile f(file);
        // WriteOnly truncates, so a second call in the same test replaces the layout. A failed
        // ASSERT here leaves only this helper, and the test itself runs on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        ASSERT_TRUE(grid.LoadLayout(file));
    }
    QString cell(const QString &row, int fieldId) const
    {
        // An id that is not in `fields`, or a row with too few cells, also gives an empty string.
        // A check for an empty cell therefore proves something only for a listed id.
        for (int i = 0; i < int(fields.size()); ++i)
            if (fields[std::size_t(i)] == fieldId)
                return row.split(QLatin1Char('\t')).value(i);
        return {};
    }
    // The cells of a row (a row holds one tab after each cell).
    static QStringList cells(const QString &row)
    {
        // The tab after the last cell makes split return one empty part too many: four cells give
        // five parts. Only that part is dropped, so empty cells at the end of the row still count.
        QStringList parts = row.split(QLatin1Char('\t'));
        parts.removeLast();
        return parts;
    }

    const std::vector<int> fields{1, 3, 4, 5, 15, 16, 21, 25, 30, 40, 41, 42, 43, 46, 48, 82, 76, 77, 78, 79, 80};
    TReportGrid grid;
};

TEST_F(EvalReportTest, RunnerRowByFieldAndReportMode)
{
    addRow(QStringLiteral("Club"), {{"ClubNr", 5}, {"Ort", "Bern"}, {"Abk", "OLB"}, {"Nat", "SUI"}}, true);
    addTeam(1, {1001, 1002, 1003});
    begin();
    setTeam(1, QStringLiteral("ClubNr"), 5);
    setTeam(1, QStringLiteral("StBez"), QStringLiteral("Staffel 1"));
    // The pair shows the difference between 0 and -1: field 40 prints "0", while field 41 stays
    // empty for -1.
    setTeam(1, QStringLiteral("Num1"), 0);
    setTeam(1, QStringLiteral("Num2"), -1);
    setTeam(1, QStringLiteral("Text1"), QStringLiteral("T1"));
    setField(teilnSt, "IdNr", 11, QStringLiteral("Jgg"), 1987);
    read(siCard(1001, {31, 32, 33}, 60));
    loadLayout(4);
    auto t = tables();
    ASSERT_TRUE(LoadRunnerCard(t, settings, *record, 11));
    // Set after the load, so that field 76 has a fixed value to compare with; the fraction .5 is
    // half a day.
    record->SILesezeit = 46000.5; // 12:00:00
    record->CheckRec = {3, -1, 5 * M};
    db::Table club;
    RlyWKDaten->AttachTable(club);
    club.SetTableName(QStringLiteral("Club"));
    club.Open();
    TEvalReportSource s{teiln, teilnSt, kat, club};
    s.TimeFormat = MMMSS;
    // checkTime says whether field 77 is filled in that mode, readTimes the same for fields 76, 78
    // and 79. Mode 5 is the one that separates the two.
    struct Case
    {
        int mode;
        bool checkTime, readTimes;
    } modes[] = {{1, true, true}, {2, true, true}, {3, false, false}, {4, false, false}, {5, true, false}};
    for (const Case &c : modes) {
        SCOPED_TRACE(c.mode);
        s.ReportMode = c.mode;
        // AddTeilnFields is given a leg but no team, so the table has to stand on the team's row
        // before the call.
        ASSERT_TRUE(teiln.Locate(QStringLiteral("IdNr"), 1));
        QString row;
        AddTeilnFields(grid, s, *record, 1, row);
        EXPECT_EQ(cell(row, 1), QStringLiteral("Laeufer11"));
        EXPECT_EQ(cell(row, 3), QStringLiteral("Herren"));
        EXPECT_EQ(cell(row, 4), QStringLiteral("10:00"));
        EXPECT_EQ(cell(row, 5), QStringLiteral("1"));
        EXPECT_EQ(cell(row, 15), QStringLiteral("H21"));
        // The finish at 60:00 less the start at 10:00. MMMSS lets the minutes run past 59, hence
        // "60:00" in field 21.
        EXPECT_EQ(cell(row, 16), QStringLiteral("50:00"));
        EXPECT_EQ(cell(row, 21), QStringLiteral("60:00"));
        EXPECT_EQ(cell(row, 25), QStringLiteral("1001"));
        EXPECT_EQ(cell(row, 30), QStringLiteral("1"));
        EXPECT_EQ(cell(row, 40), QStringLiteral("0"));
        EXPECT_EQ(cell(row, 41), QString());
        EXPECT_EQ(cell(row, 43), QStringLiteral("T1"));
        EXPECT_EQ(cell(row, 46), QStringLiteral("SUI"));
        EXPECT_EQ(cell(row, 48), QStringLiteral("87"));
        EXPECT_EQ(cell(row, 82), QStringLiteral("OLB Bern Staffel 1"));
        EXPECT_EQ(cell(row, 76).isEmpty(), !c.readTimes);
        EXPECT_EQ(cell(row, 78).isEmpty(), !c.readTimes);
        EXPECT_EQ(cell(row, 79).isEmpty(), !c.readTimes);
        EXPECT_TRUE(cell(row, 80).isEmpty()); // never edited
        if (c.readTimes) {
            EXPECT_EQ(cell(row, 76), QStringLiteral("12:00:00"));
            EXPECT_EQ(cell(row, 79), QStringLiteral("60:00"));
        }
        EXPECT_EQ(cell(row, 77), c.checkTime ? s.ZeitText(record->CheckRec.Time) : QString());
    }
    // No runner on leg 3 of a team without one: only "???".
    setTeam(1, QStringLiteral("StartNr"), 0);
    ASSERT_TRUE(teiln.Locate(QStringLiteral("IdNr"), 1));
    QString row;
    // The team was set up with three chips, so leg 4 has no runner.
    AddTeilnFields(grid, s, *record, 4, row);
    QStringList expected(int(fields.size()), QString());
    expected[0] = QStringLiteral("???");
    EXPECT_EQ(cells(row), expected);
    // A start number of 0 leaves field 5 empty.
    AddTeilnFields(grid, s, *record, 1, row);
    EXPECT_TRUE(cell(row, 5).isEmpty());
}

TEST_F(EvalReportTest, PunchRowsFillTheLayoutsPunchColumnsBlockByBlock)
{
    TSITeilnSatz card(1, MMMSS, 0, 0, false);
    card.SCVersion = SC24Hour;
    // Five punches, 31 at 11 minutes to 35 at 15 minutes, are one more than the four columns hold
    // and so need a second block.
    for (int i = 0; i < 5; ++i)
        card.Punches.AddStempel(0, 31 + i, (11 + i) * M);
    card.ExtraPunches.AddStempel(0, 77, NoTime);
    loadLayout(4);
    QString row;
    // `first` counts punches from 1 and is moved on by the code row to the next punch not yet
    // printed.
    int first = 1;
    AddPunchCodeRow(grid, card, first, row);
    EXPECT_EQ(cells(row), (QStringList{"1(31)", "2(32)", "3(33)", "4(34)"}));
    EXPECT_EQ(first, 5);
    // The code row has already moved `first` to 5, so the time row of the same block needs the
    // block's own start, 1. That is index 0 for PunchTimeText.
    AddPunchTimeRow(grid, card, 1, row);
    EXPECT_EQ(cells(row).value(0), card.PunchTimeText(0));
    EXPECT_FALSE(cells(row).value(0).isEmpty());
    AddPunchCodeRow(grid, card, first, row);
    EXPECT_EQ(cells(row), (QStringList{"5(35)", "", "", ""}));
    // The second block starts at 5 and prints one punch, so `first` goes to 6 and not to 9: the
    // empty padding cells are not counted.
    EXPECT_EQ(first, 6);
    // Unlike `first`, this counter starts at 0.
    int extra = 0;
    AddMissingCodeRow(grid, card, extra, row);
    EXPECT_EQ(cells(row).value(0), QString(ItalicCellCode) + QStringLiteral("*77"));
    EXPECT_EQ(extra, 1);
    AddMissingTimeRow(grid, card, 0, row);
    EXPECT_TRUE(cells(row).value(0).startsWith(ItalicCellCode));
    // No punch column: nothing written, nothing advanced.
    loadLayout(0);
    // Without punch columns `first` stays where it was, so a loop that waits for it to pass the
    // last punch would not end with such a layout.
    first = 1;
    AddPunchCodeRow(grid, card, first, row);
    EXPECT_EQ(first, 1);
}

TEST(EvalReportCells, TeamResultCellAndLegColours)
{
    const QColor fuchsia(0xFF, 0x00, 0xFF), red(0xFF, 0x00, 0x00), green(0x00, 0x80, 0x00);
    // With status 0 the total and the mass start decide; an invalid QColor() means no colour of
    // its own. The last case has a total and a mass start, yet status 3 turns it red and not
    // green.
    struct Case
    {
        int status;
        WKZeit total;
        bool massStart;
        QColor color;
    } cases[] = {
        {0, NoTime, false, fuchsia}, {0, 90 * M, false, QColor()}, {0, 90 * M, true, green},
        {1, NoTime, false, green},   {2, NoTime, false, red},      {3, 90 * M, true, red},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(TeamResultColor(c.status, c.total, c.massStart), c.color);
    }
    EXPECT_EQ(LegColor(1), QColor(0x80, 0x00, 0x00));  // maroon
    EXPECT_EQ(LegColor(5), QColor(0xFF, 0x00, 0x00));  // red
    EXPECT_EQ(LegColor(10), QColor(0x00, 0xFF, 0xFF)); // aqua
    // 12 gets the same colour as 0, as in a cycle of twelve colours.
    EXPECT_EQ(LegColor(12), LegColor(0));
}

} // namespace
} // namespace rdesk::test
