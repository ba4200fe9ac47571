// The four finish reports over a small event, row by row with a test clock:
// the finish protocol, the missing runners with the summary by category and
// the station punches, the missing chips and the runners without a valid
// result. Teams of the vacant club are left out.

#include "../manual/ManualFixture.h"

#include "finish/reports/ZielReports.h"

#include "report/RptGrids.h"
#include "support/QtTestHelpers.h"

namespace rdesk::test {
namespace {

class ZielReportsTest : public ManualFixture
{
protected:
    ZielReportsTest()
    {
        addRow(QStringLiteral("Club"), {{"ClubNr", 1}, {"Ort", "Bern"}, {"Abk", "OLB"}, {"Nat", "SUI"}});
        // Category 1 (H21): three legs, start 9:10.
        for (int id = 1; id <= 4; ++id) {
            addRow(QStringLiteral("Teiln"), {{"IdNr", id}, {"StartNr", 10 + id}, {"KatNr", 1}, {"ClubNr", id == 4 ? 0 : 1},
                                             {"StBez", QStringLiteral("S%1").arg(id)}, {"Text1", "t"}, {"Num1", 0}},
                   true);
            for (int leg = 1; leg <= 3; ++leg)
                addRow(QStringLiteral("TeilnSt"), {{"IdNr", id * 10 + leg}, {"StIdNr", id}, {"LNr", leg},
                                                   {"Name", QStringLiteral("Lauf%1").arg(id * 10 + leg)},
                                                   {"Jgg", 2005}, {"SIKartenNr", 500 + id * 10 + leg}},
                       true);
        }
        // Team 1: leg 1 in (card read), leg 2 out (start punched at 9:41), leg 3 out.
        setTeam(1, {{"Ziel1", 40 * Minute}, {"Start2", 40 * Minute}});
        storedCard(11, 511, 9.5 / 24);
        addRow(QStringLiteral("SIPunch"), {{"IdNr", 1}, {"SIKartenNr", 512}, {"ModeId", 3}, {"WKZeit", 41 * Minute}});
        // Team 2: leg 1 gave up without time and without card; leg 2 card read
        // but no finish time; leg 3 out, finish station punched at 11:00.
        setTeam(2, {{"NcKen1", 2}});
        storedCard(22, 522, 10.0 / 24);
        addRow(QStringLiteral("SIPunch"), {{"IdNr", 2}, {"SIKartenNr", 523}, {"ModeId", 4}, {"WKZeit", 120 * Minute}});
        // Team 3: first runner did not start: nothing is missing.
        setTeam(3, {{"NcKen1", 1}, {"NcKen2", 1}, {"NcKen3", 1}});
        // Team 4 (vacant club): a finish without card, never reported.
        setTeam(4, {{"Ziel1", 30 * Minute}});

        for (db::Table *t : {&teiln, &teilnSt, &kat, &club, &siTeiln})
            t->Open();
        siPunch.SetTableName(QStringLiteral("SIPunch"));
        RlyWKDaten->AttachTable(siPunch);
        siPunch.Open();
        EXPECT_TRUE(grid.LoadLayout(QStringLiteral(RDESK_RESOURCES_DIR "/Report/Default/005060002.rpf")));
        settings.ZeroTime = ZeroTime;
        settings.TimeFormat = SSMMSS;
        settings.Clock = [this] { return now; };
    }
    ~ZielReportsTest() override { siPunch.Close(); }

    void setTeam(int id, std::initializer_list<std::pair<const char *, int>> values)
    {
        std::map<QString, int> m;
        for (const auto &[f, v] : values)
            m[QLatin1String(f)] = v;
        ManualFixture::setTeam(id, m);
    }
    void storedCard(int runner, int chip, double readDayFraction)
    {
        addRow(QStringLiteral("SITeiln"), {{"IdNr", runner}, {"SICnt", 1}, {"SIKartenNr", chip},
                                           {"SILesezeit", 45822.0 + readDayFraction}});
    }

    // The rows: kind letter and the cells joined by "|" (trailing empties cut).
    QStringList build(int mode, std::vector<TZielProtEntry> entries = {})
    {
        grid.Rows.Clear();
        if (entries.empty())
            entries = AllRunnerEntries(teilnSt);
        BuildZielReport(mode, grid, TZielReportTables{teiln, teilnSt, kat, club, siTeiln, siPunch}, entries, settings);
        QStringList rows;
        for (int i = 0; i < grid.Rows.Count(); ++i) {
            QString text = grid.Rows.Text(i);
            text.replace(QLatin1Char('\t'), QLatin1Char('|'));
            while (text.endsWith(QLatin1Char('|')))
                text.chop(1);
            text.replace(QChar(2), QStringLiteral("<i>"));
            const int kind = grid.Rows.Kind(i);
            const QString k = kind == rkBlank ? QStringLiteral("-") : kind == rkTitle ? QStringLiteral("T") : kind > rkLine ? QString::number(kind - rkLine) : QStringLiteral("D");
            rows << k + QLatin1Char(' ') + text;
        }
        return rows;
    }

    db::Table siPunch;
    TReportGrid grid;
    TZielReportSettings settings;
    QTime now = QTime(11, 0);
};

// Line 1 columns: Stnr, Lnr, Chipnr, Name, Staffel, Kat., Start, Ziel, Zeit, Gelesen.

TEST_F(ZielReportsTest, FinishProtocolListsTheChosenRunnersInTheirOrder)
{
    std::vector<TZielProtEntry> entries = {{22, 2, 2}, {11, 1, 1}, {41, 4, 1}, {12, 1, 2, false}};
    EXPECT_EQ(build(zrProtokoll, entries),
              (QStringList{
                  "1 12|2|522|Lauf22|OLB Bern S2|H21||||10:00:00",
                  "1 11|1|511|Lauf11|OLB Bern S1|H21|10:00|40:00|30:00|09:30:00",
                  "1 |||???",
              }));
}

TEST_F(ZielReportsTest, MissingRunnersWithSummaryAndStationPunches)
{
    EXPECT_EQ(build(zrFehlendeLaeufer),
              (QStringList{
                  "- ", "- ", "T Zusammenfassung nach Kategorien", "- ",
                  "3 <i>Kategorie|<i>Anzahl|<i>Fehlen",
                  "3 Herren|9|3",
                  "3 Damen vier|0|0",
                  "3 Mixed zehn|0|0",
                  "- ", "3 Gesamt|9|3", "- ", "- ",
                  "T Fehlende Laeufer: 12/9", "- ",
                  // Start punched at 9:41, still out at 11:00.
                  "1 11|2|512|Lauf12|OLB Bern S1|H21|41:00#||1:19:00",
                  "1 11|3|513|Lauf13|OLB Bern S1|H21",
                  // The finish station saw the runner at 11:00.
                  "1 12|3|523|Lauf23|OLB Bern S2|H21||2:00:00#",
                  "- ", "- ",
                  "T Laeufer im Ziel ohne Zielzeit: 12/9", "- ",
                  "1 12|2|522|Lauf22|OLB Bern S2|H21||||10:00:00",
                  "- ", "- ",
              }));
}

TEST_F(ZielReportsTest, RunningTimeAfterMidnightCountsTheDay)
{
    // 0:30 the next morning: 15 hours 30 minutes after the zero time of 9:00.
    now = QTime(0, 30);
    const QStringList rows = build(zrFehlendeLaeufer);
    EXPECT_TRUE(rows.contains(QStringLiteral("1 11|2|512|Lauf12|OLB Bern S1|H21|41:00#||14:49:00"))) << rows.join(u'\n').toStdString();
}

TEST_F(ZielReportsTest, MissingChipsAndRunnersWithoutResult)
{
    const QStringList withoutCard = {
        "1 12|1|521|Lauf21|OLB Bern S2|H21|10:00||Aufg",
        "1 13|1|531|Lauf31|OLB Bern S3|H21|10:00||N Ang",
        "1 13|2|532|Lauf32|OLB Bern S3|H21|||N Ang",
        "1 13|3|533|Lauf33|OLB Bern S3|H21|||N Ang",
        "- ", "- ",
    };
    EXPECT_EQ(build(zrFehlendeChips), withoutCard);
    EXPECT_EQ(build(zrOhneWertung), withoutCard);

    const std::vector<TZielProtEntry> onlyIn = {{11, 1, 1}};
    EXPECT_EQ(build(zrFehlendeChips, onlyIn), (QStringList{"- ", "2 +++ keine Fehler", "- ", "- "}));
    EXPECT_EQ(build(zrOhneWertung, onlyIn),
              (QStringList{"- ", "2 +++ keine Laeufer ohne Wertung gefunden", "- ", "- "}));
}

} // namespace
} // namespace rdesk::test
