// A finish typed by start number and leg: the checks with their messages and
// fields, the delete question, what is written into the team (finish,
// status, changeover, "N Ang" for later legs) and the protocol rows.

#include "ManualFixture.h"

#include "finish/readout/FinishRule.h"
#include "report/RptGrids.h"

#include <optional>

namespace rdesk::test {
namespace {

// T1 lies later than Old, so a check can tell whether a field holds the newly typed finish or the
// stored one.
constexpr WKZeit T1 = 55 * Minute;   // a finish typed
constexpr WKZeit Old = 50 * Minute;  // a finish stored before

// Plays one manual entry through the check and the write, against teams that each stand for one
// situation: team 1 has four legs, team 2 has ten for the two-digit field names, and teams 3 and 4
// have gaps in their data.
class ZielEingabeTest : public ManualFixture
{
protected:
    ZielEingabeTest()
    {
        // The arguments are team, category and number of runners. Team 4 below is in the four-leg
        // category but gets one runner, so leg 2 passes the leg range and fails at the missing
        // runner.
        addLegTeam(1, 4, 4);
        addLegTeam(2, 10, 10);
        // Team 3: its category is missing.
        addLegTeam(3, 77, 2);
        // Team 4: runner of leg 2 missing.
        addLegTeam(4, 4, 1);
    }

    // Leave answer empty when no delete question may come up. The result is returned after the
    // write, so it still carries what the check found before, such as the old finish.
    TZielEingabeResult enter(const QString &startNr, const QString &leg, WKZeit time, int status,
                             std::optional<bool> answer = std::nullopt)
    {
        openTables();
        // Tests change rows between entries, so the tables are refreshed before the check reads
        // them.
        for (db::Table *t : {&teiln, &teilnSt, &kat})
            t->Refresh();
        // Counts per entry, so a table test can compare it with 0 or 1 in each pass.
        asked = 0;
        TZielEingabeInput in{startNr, leg, time, status};
        TZielEingabeResult r = CheckZielEingabe(tables(), in, [&] {
            ++asked;
            // An unexpected question fails the test and is then answered with no, so that nothing
            // is deleted on the strength of it.
            if (!answer)
                ADD_FAILURE() << "delete question not expected";
            return answer.value_or(false);
        });
        // The write depends on a passed check; a refused entry, or a delete question answered with
        // no, leaves the team as it was.
        if (r.Ok)
            WriteZielEingabe(tables(), in, r);
        return r;
    }
    int asked = 0;
};

// ---- Checks ----------------------------------------------------------------------

struct CheckCase
{
    const char *name;
    QString startNr, leg;
    WKZeit time;
    TZielFeld field;
    QString message;
};

// Several rows contain two errors to pin the order of the checks: start number 99 with leg 0 must
// report the start number, and two empty fields must point to the start number first.
TEST_F(ZielEingabeTest, RefusedEntriesNameTheFieldAndWriteNothing)
{
    const CheckCase cases[] = {
        {"empty start number first", "", "", T1, TZielFeld::StartNr, "unvollstaendige Eingabe"},
        {"empty leg", "1", "", T1, TZielFeld::Leg, "unvollstaendige Eingabe"},
        {"start number not a number", "x1", "0", T1, TZielFeld::StartNr, "Startnummer unbekannt"},
        {"negative start number", "-1", "1", T1, TZielFeld::StartNr, "Startnummer unbekannt"},
        {"unknown start number before the leg", "99", "0", T1, TZielFeld::StartNr, "Startnummer unbekannt"},
        {"leg 0", "1", "0", T1, TZielFeld::Leg, "Anzahl Laeufer dieser Kategorie: 4"},
        {"leg above the category", "1", "5", T1, TZielFeld::Leg, "Anzahl Laeufer dieser Kategorie: 4"},
        {"leg not a number", "1", "a", T1, TZielFeld::Leg, "Anzahl Laeufer dieser Kategorie: 4"},
        {"category missing", "3", "1", T1, TZielFeld::Leg, "Anzahl Laeufer dieser Kategorie: 0"},
        {"negative time", "1", "2", -5, TZielFeld::Ziel, "Unzulaessiges Zeitformat. Siehe Kontext-Hilfe."},
        {"runner missing", "4", "2", T1, TZielFeld::Leg, "Datenbank inkonsistent"},
    };
    for (const CheckCase &c : cases) {
        SCOPED_TRACE(c.name);
        const TZielEingabeResult r = enter(c.startNr, c.leg, c.time, 0);
        EXPECT_FALSE(r.Ok);
        EXPECT_EQ(r.Field, c.field);
        EXPECT_EQ(r.Message, c.message);
        // The missing runner is the one row here that counts as a database error; the others are
        // input errors, including the missing category, which is reported as 0 runners.
        EXPECT_EQ(r.DatabaseError, c.message == QLatin1String("Datenbank inkonsistent"));
    }
    // Leg 2 is the target of the negative time for team 1 and of the missing runner for team 4, so
    // these are the finishes a wrongly executed write would have touched.
    EXPECT_EQ(teamInt(1, QStringLiteral("Ziel2")), NoTime);
    EXPECT_EQ(teamInt(4, QStringLiteral("Ziel2")), NoTime);
}

// ---- The write rule ------------------------------------------------------------------

struct WriteCase
{
    const char *name;
    int team, leg;
    // Fields set on top of the emptied team; those not named start as NoTime or status 0.
    std::map<QString, int> before;
    WKZeit time;
    int status;
    std::optional<bool> answer;        // the delete question is asked (and answered so)
    // Compared with Ok, which is false in this table when the delete question is answered with no.
    bool written;
    std::map<QString, int> after;      // fields checked afterwards
};

// Status 0 is OK, 1 is N Ang, 2 is Aufg and 4 is Disqu. An empty time deletes the finish under OK
// but keeps it under Aufg: with Ziel2 at 50 minutes and Start3 empty, Ziel2 stays and Start3
// becomes 50 minutes again. N Ang passes on to later legs without a finish, so with Ziel4 set,
// NcKen3 becomes 1 and NcKen4 stays 0.
TEST_F(ZielEingabeTest, WriteRuleTable)
{
    const QString z2 = QStringLiteral("Ziel2"), s3 = QStringLiteral("Start3"), n2 = QStringLiteral("NcKen2");
    const WriteCase cases[] = {
        {"time on an empty leg, changeover", 1, 2, {}, T1, 0, std::nullopt, true, {{z2, T1}, {s3, T1}, {n2, 0}}},
        {"new time over an old one asks nothing", 1, 2, {{z2, Old}, {s3, Old}}, T1, 0, std::nullopt, true,
         {{z2, T1}, {s3, T1}}},
        {"OK with empty time asks, yes clears finish and next start", 1, 2, {{z2, Old}, {s3, Old}}, NoTime, 0, true,
         true, {{z2, NoTime}, {s3, NoTime}, {n2, 0}}},
        {"OK with empty time, no keeps everything", 1, 2, {{z2, Old}, {s3, Old}}, NoTime, 0, false, false,
         {{z2, Old}, {s3, Old}}},
        {"OK with empty time on an empty leg asks nothing", 1, 2, {}, NoTime, 0, std::nullopt, true,
         {{z2, NoTime}, {s3, NoTime}}},
        {"Aufg with empty time keeps the finish, changeover again", 1, 2, {{z2, Old}, {s3, NoTime}}, NoTime, 2,
         std::nullopt, true, {{z2, Old}, {s3, Old}, {n2, 2}}},
        {"Aufg with a time writes the time", 1, 2, {{z2, Old}}, T1, 2, std::nullopt, true,
         {{z2, T1}, {s3, T1}, {n2, 2}}},
        {"N Ang on a leg with a result asks", 1, 2, {{z2, Old}}, NoTime, 1, true, true,
         {{z2, Old}, {n2, 1}, {QStringLiteral("NcKen3"), 1}, {QStringLiteral("NcKen4"), 1}}},
        {"N Ang on an empty leg: later legs without finish", 1, 2, {{QStringLiteral("Ziel4"), T1}}, NoTime, 1,
         std::nullopt, true,
         {{n2, 1}, {QStringLiteral("NcKen3"), 1}, {QStringLiteral("NcKen4"), 0}, {QStringLiteral("Ziel4"), T1}}},
        {"N Ang again asks nothing", 1, 2, {{n2, 1}}, NoTime, 1, std::nullopt, true, {{n2, 1}}},
        {"last leg writes no start", 1, 4, {}, T1, 0, std::nullopt, true,
         {{QStringLiteral("Ziel4"), T1}, {QStringLiteral("Start5"), NoTime}}},
        {"leg 9 of ten writes start 10", 2, 9, {}, T1, 0, std::nullopt, true,
         {{QStringLiteral("Ziel9"), T1}, {QStringLiteral("Start10"), T1}}},
        {"mass start marker stays", 1, 2, {{s3, MassStartMarker}}, T1, 0, std::nullopt, true,
         {{z2, T1}, {s3, MassStartMarker}}},
        {"Disqu with empty time and no finish", 1, 2, {}, NoTime, 4, std::nullopt, true,
         {{z2, NoTime}, {s3, NoTime}, {n2, 4}}},
    };
    for (const WriteCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh team each time.
        std::map<QString, int> reset;
        // Runs to 10 because team 2 has ten legs. Start1 is left alone, as it does not come from a
        // changeover.
        for (int i = 1; i <= 10; ++i) {
            reset[QStringLiteral("Ziel%1").arg(i)] = NoTime;
            reset[QStringLiteral("NcKen%1").arg(i)] = 0;
            if (i > 1)
                reset[QStringLiteral("Start%1").arg(i)] = NoTime;
        }
        setTeam(c.team, reset);
        // Must follow the reset, which would otherwise wipe the prepared values.
        setTeam(c.team, c.before);
        const TZielEingabeResult r = enter(QString::number(c.team), QString::number(c.leg), c.time, c.status, c.answer);
        EXPECT_EQ(r.Ok, c.written);
        // Also catches a question that was expected but never asked, which the callback in enter
        // cannot notice.
        EXPECT_EQ(asked, c.answer ? 1 : 0);
        for (const auto &[field, v] : c.after)
            EXPECT_EQ(teamInt(c.team, field), v) << field.toStdString();
    }
}

// ---- Protocol ----------------------------------------------------------------------------

TEST_F(ZielEingabeTest, ProtocolShowsTheOldFinishAndTheNotices)
{
    // A start at 30:00 gives both leg times checked below, and the marker in Start3 leads to the
    // notice about the following runner.
    setTeam(1, {{QStringLiteral("Ziel2"), Old}, {QStringLiteral("Start2"), 30 * Minute},
                {QStringLiteral("Start3"), MassStartMarker}});
    TReportGrid grid;
    // The order of this list is the column order of the expected rows.
    for (int id : {zfStartNr, zfLeg, zfChip, zfName, zfStart, zfFinish, zfLegTime, zfTeam, zfKatKurz, zfKatLang}) {
        TRptLabel l;
        l.FieldId = id;
        grid.Line(1).Add(QString::number(id), l);
    }
    const TZielEingabeResult r = enter(QStringLiteral("1"), QStringLiteral("2"), T1, 0);
    ASSERT_TRUE(r.Ok);
    // By now Ziel2 holds the new time, so the old finish has to come from the result.
    EXPECT_EQ(r.OldZiel, Old);
    TProtocolSettings s;
    s.TimeFormat = MMMSS;
    ASSERT_TRUE(teilnSt.Locate(QStringLiteral("StIdNr;LNr"), QVariantList{1, 2}));
    const TZielEingabeLog log = BuildZielEingabeLog(grid, tables(), r, s);
    // The leg time is the new finish minus the start: 55:00 - 30:00 = 25:00.
    EXPECT_EQ(RowCells(log.Line, 10),
              (QStringList{"1", "2", "1012", "Laeufer12", "30:00", "55:00", "25:00", "???", "D4", "Damen vier"}));
    // The old line fills just the caption, in the name column, and the two times; its leg time is
    // 50:00 - 30:00 = 20:00.
    EXPECT_EQ(RowCells(log.OldLine, 10),
              (QStringList{"", "", "", "*** alte Zielzeit:", "", "50:00", "20:00", "", "", ""}));
    EXPECT_TRUE(log.Beep);
    EXPECT_EQ(log.Notices, QStringList{QStringLiteral("     +++ Der nachfolgende Laeufer wurde manuell in den "
                                                      "Notstart gesetzt.")});

    // Leg 1 of a category without a start: the predecessor warning.
    setTeam(2, {});
    const TZielEingabeResult first = enter(QStringLiteral("1"), QStringLiteral("1"), T1, 0);
    ASSERT_TRUE(first.Ok);
    // Category 5 is created without a start time, and team 5 is its two-leg team. enter opens and
    // refreshes the tables again before it checks the new rows.
    addRow(QStringLiteral("Kat"), {{"KatNr", 5}, {"KatKurz", "X"}, {"AnzL", 2}}, true);
    addLegTeam(5, 5, 2);
    // The missing start does not refuse the entry; it shows up as a notice in the protocol.
    const TZielEingabeResult unstarted = enter(QStringLiteral("5"), QStringLiteral("1"), T1, 0);
    ASSERT_TRUE(unstarted.Ok);
    const TZielEingabeLog warn = BuildZielEingabeLog(grid, tables(), unstarted, s);
    // Team 5 had no finish on leg 1, so there is no old time to show.
    EXPECT_TRUE(warn.OldLine.isEmpty());
    // Stops the test on a wrong count, because the next line reads the first notice.
    ASSERT_EQ(warn.Notices.size(), 1);
    EXPECT_TRUE(warn.Notices[0].contains(QStringLiteral("+++ Vorlaeufer hat keine oder implausible Zeit")));
    EXPECT_TRUE(warn.Beep);
}

} // namespace
} // namespace rdesk::test
