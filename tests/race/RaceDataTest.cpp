// The generated race: its entry list and course data are IOF XML 2.0.3 as
// the DTD has it, its people and clubs carry umlauts, apostrophes and shared
// club names, its cards follow the variants given, and the expected results
// keep the relay rules (shared places, no place without a time, the pursuit
// restart from the standing before it).

#include "race/RaceData.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace rdesk::race {
namespace {

// The path comes from RDESK_REF_DIR, which the build must define as a string literal. Nothing here
// checks that the file exists; the first test asserts that before it runs xmllint, so that a
// missing DTD is not taken for invalid XML.
QString dtdFile() { return QDir(QStringLiteral(RDESK_REF_DIR)).filePath(QStringLiteral("iof/IOFdata.dtd")); }

// xmllint's verdict on `bytes` against the IOF DTD; empty when valid.
QString dtdErrors(const QByteArray &bytes)
{
    // Declared before the process, so it is destroyed after it: xmllint is gone before the folder
    // and the document in it are removed.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("doc.xml"));
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write");
    f.write(bytes);
    // Closing flushes QFile's buffer. xmllint is a separate process and could otherwise read a
    // truncated document.
    f.close();
    QProcess p;
    p.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--dtdvalid"), dtdFile(), file});
    // This also returns false when xmllint could not be started, so a machine without it gets this
    // message too.
    if (!p.waitForFinished(60000))
        return QStringLiteral("xmllint did not finish");
    return p.exitCode() == 0 ? QString() : QString::fromLocal8Bit(p.readAllStandardError()).left(1500);
}

// The variants the program would hand out: the forking templates in turn.
QList<TRaceAssignment> Assignments(const TRaceEvent &e)
{
    QList<TRaceAssignment> list;
    QHash<int, int> seen;
    for (const TRaceTeam &t : e.Teams) {
        // Counted per category, so each category begins with template 0. With six templates the
        // seventh team of a category (k = 6) gets template 0 again.
        const int k = seen[t.Category]++;
        TRaceAssignment a;
        // Derived from the entry id, because the card test finds a card's team by its start number
        // alone.
        a.StartNo = t.EntryId + 100;
        a.Variants = e.ForkingTemplates(t.Category, 6).at(k % 6);
        list << a;
    }
    return list;
}

TEST(RaceData, TheEntryListAndTheCourseDataAreValidIofXml)
{
    ASSERT_TRUE(QFileInfo::exists(dtdFile())) << "the IOF DTD is missing: " << dtdFile().toStdString()
                                              << " (reference data ../shared/ref)";
    const TRaceEvent e = GenerateRace(TRaceSize::Small());
    // Comparing with the empty string instead of testing for emptiness makes a failure print
    // xmllint's messages.
    EXPECT_EQ(dtdErrors(EntryListXml(e)), QString());
    EXPECT_EQ(dtdErrors(CourseDataXml(e)), QString());
    const QByteArray entries = EntryListXml(e);
    // The closing bracket is part of the search text, so end tags and longer element names
    // beginning with Entry are not counted.
    EXPECT_EQ(entries.count("<Entry>"), e.Teams.size());
    // ISO-8859-1 with the umlauts and apostrophes of the names
    EXPECT_TRUE(entries.contains(QStringLiteral("Zürich").toLatin1()) || entries.contains(QStringLiteral("Köln").toLatin1()));
    EXPECT_TRUE(entries.contains("&apos;"));
}

TEST(RaceData, PeopleClubsAndChipsAreAsAFullRaceHasThem)
{
    for (const TRaceSize &size : {TRaceSize::Small(), TRaceSize::Full()}) {
        const TRaceEvent e = GenerateRace(size);
        QHash<int, int> perCategory;
        QSet<qint64> chips;
        int shared = 0;
        for (const TRaceTeam &t : e.Teams) {
            ++perCategory[t.Category];
            EXPECT_EQ(t.Runners.size(), e.Categories.at(t.Category).Legs);
            for (int leg = 1; leg <= t.Runners.size(); ++leg) {
                const qint64 chip = t.Runners.at(leg - 1).Chip;
                // The set spans all teams of the event. A chip already used by another team fails
                // the leg check when it turns up on leg 1, and the comparison with the team's own
                // first chip when it turns up later.
                if (chips.contains(chip)) {
                    // only a later leg of the same team carries a chip again
                    EXPECT_GT(leg, 1);
                    EXPECT_EQ(chip, t.Runners.at(0).Chip);
                    ++shared;
                }
                chips.insert(chip);
            }
        }
        EXPECT_EQ(perCategory.value(0), size.LongTeams);
        EXPECT_EQ(perCategory.value(1), size.ShortTeams);
        EXPECT_GT(shared, 0);
        // clubs of one name in different towns
        QHash<QString, QSet<QString>> towns;
        for (const TRaceClub &c : e.Clubs)
            towns[c.ShortName].insert(c.Town);
        // The towns are held in a set, so two clubs of this name in the same town would count once
        // and fail here.
        EXPECT_EQ(towns.value(QStringLiteral("Eintracht")).size(), 2);
    }
}

TEST(RaceData, TheTemplatesUseEveryVariantOnceOverTheLegsOfACourse)
{
    const TRaceEvent e = GenerateRace(TRaceSize::Small());
    for (int cat = 0; cat < e.Categories.size(); ++cat) {
        const TRaceCategory &c = e.Categories.at(cat);
        for (const QStringList &vars : e.ForkingTemplates(cat, 6)) {
            ASSERT_EQ(vars.size(), c.Legs);
            // Keyed by course and part, because the letters need to differ only among the legs
            // that run the same course.
            std::map<std::pair<int, int>, QSet<QChar>> letters; // (course, part) -> letters
            std::map<int, int> members;
            for (int leg = 1; leg <= c.Legs; ++leg) {
                const int bahn = c.CourseOfLeg.at(leg - 1);
                ++members[bahn];
                ASSERT_EQ(vars.at(leg - 1).size(), e.Course(bahn)->Parts.size());
                for (int p = 0; p < vars.at(leg - 1).size(); ++p)
                    letters[{bahn, p}].insert(vars.at(leg - 1).at(p));
            }
            // As many letters as legs means no letter was used twice: three legs on one course
            // need three different letters in each part. This holds for unforked parts too, whose
            // letters differ although the controls are the same.
            for (const auto &[key, set] : letters)
                EXPECT_EQ(set.size(), members[key.first]) << c.Kurz.toStdString() << " course " << key.first;
        }
    }
}

TEST(RaceData, CardsFollowTheVariantsAndTheResultsKeepTheRelayRules)
{
    // The full size is used because the counts below require each kind of incident to occur at
    // least once.
    const TRaceEvent e = GenerateRace(TRaceSize::Full());
    const QList<TRaceAssignment> given = Assignments(e);
    const TRaceDay day = RunRace(e, given, true);
    EXPECT_GT(day.Mispunches, 0);
    EXPECT_GT(day.NoFinish, 0);
    EXPECT_EQ(day.LostChips, 1);
    EXPECT_EQ(day.ManualTimes.size(), 1);
    EXPECT_GT(day.SharedChips, 0);
    EXPECT_GT(day.Spares, 0);
    EXPECT_GT(day.MassStarts, 0);
    // Each runner yields either a card or a manual time. With one lost chip there is one card
    // fewer than runners; a runner who mispunched or has no finish punch still hands in a card.
    EXPECT_EQ(day.Cards.size() + day.ManualTimes.size(), [&] {
        int runners = 0;
        for (const TRaceTeam &t : e.Teams)
            runners += int(t.Runners.size());
        return runners;
    }());
    // A clean card punches the controls of its variant in order.
    QHash<qint64, int> byStartLeg;
    // The key holds the start number only, scaled by 100 here and in the lookup alike. The leg is
    // taken from the card itself.
    for (int ti = 0; ti < e.Teams.size(); ++ti)
        byStartLeg.insert(qint64(given.at(ti).StartNo) * 100, ti);
    int clean = 0;
    for (const TRaceCard &c : day.Cards) {
        const int ti = byStartLeg.value(qint64(c.StartNo) * 100, -1);
        ASSERT_GE(ti, 0);
        const TRaceTeam &t = e.Teams.at(ti);
        const TRaceLeg &l = day.Legs.at(ti).at(c.Leg - 1);
        EXPECT_EQ(c.Chip, t.Runners.at(c.Leg - 1).Chip);
        // These cards differ from the variant on purpose. A card without a finish punch is still
        // compared, since its controls are complete.
        if (l.Mispunch || l.Spare)
            continue;
        QList<int> codes;
        for (const auto &p : c.Punches)
            codes << p.first;
        const TRaceCourse *course = e.Course(e.Categories.at(t.Category).CourseOfLeg.at(c.Leg - 1));
        EXPECT_EQ(codes, course->ControlsOf(given.at(ti).Variants.at(c.Leg - 1)));
        for (int i = 1; i < c.Punches.size(); ++i)
            EXPECT_LT(c.Punches.at(i - 1).second, c.Punches.at(i).second);
        ++clean;
    }
    // Guards against the skip above hollowing out the test: of 1000 cards more than 900 must have
    // been compared.
    EXPECT_GT(clean, day.Cards.size() * 9 / 10);
    // Places: 1, 2, 2, 4 by time; none without a time or with a status.
    for (int cat = 0; cat < e.Categories.size(); ++cat) {
        QList<TRaceExpected> ranked;
        for (int ti = 0; ti < e.Teams.size(); ++ti) {
            const TRaceExpected &x = day.Expected.at(ti);
            if (e.Teams.at(ti).Category != cat)
                continue;
            if (x.Status != 0 || x.Time >= RaceNoTime) {
                EXPECT_EQ(x.Place, -1);
            } else {
                ranked << x;
            }
        }
        // Teams with equal places may come out in either order, which does no harm because their
        // times must be equal as well.
        std::sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) { return a.Place < b.Place; });
        for (int i = 0; i < ranked.size(); ++i) {
            // For times 100, 200, 200, 300 the third team (i = 2) ties and takes place 2 from its
            // predecessor, and the fourth gets i + 1 = 4.
            const bool tied = i > 0 && ranked.at(i).Time == ranked.at(i - 1).Time;
            EXPECT_EQ(ranked.at(i).Place, tied ? ranked.at(i - 1).Place : i + 1);
            if (i > 0) {
                EXPECT_GE(ranked.at(i).Time, ranked.at(i - 1).Time);
            }
        }
    }
    // The pursuit: the leader starts at the restart time, the others later
    // by their gap or in the restart mass start.
    for (int cat = 0; cat < e.Categories.size(); ++cat) {
        const TRaceCategory &c = e.Categories.at(cat);
        if (c.RestartLeg <= 0)
            continue;
        int leaders = 0;
        for (int ti = 0; ti < e.Teams.size(); ++ti) {
            if (e.Teams.at(ti).Category != cat)
                continue;
            // The default -2 tells a team with no entry at all from one entered with RaceNoTime,
            // which is allowed and skipped below.
            const int start = day.RestartStarts.value(ti, -2);
            ASSERT_NE(start, -2);
            if (start == RaceNoTime)
                continue;
            // From tenths after zero time to seconds since midnight: 6000 tenths with a zero time
            // of 36000 give 36600.
            const int secs = start / 10 + e.ZeroSecs;
            leaders += secs == c.RestartSecs;
            EXPECT_TRUE(secs == c.RestartMassSecs || (secs >= c.RestartSecs && secs <= c.RestartSecs + c.RestartMaxGapSecs))
                << secs;
            EXPECT_EQ(day.Legs.at(ti).at(c.RestartLeg - 1).StartSecs, secs);
        }
        // At least one, not exactly one, since teams level before the restart may start together.
        EXPECT_GE(leaders, 1) << c.Kurz.toStdString();
    }
}

TEST(RaceData, TheSameSeedGivesTheSameRace)
{
    const TRaceEvent a = GenerateRace(TRaceSize::Small());
    const TRaceEvent b = GenerateRace(TRaceSize::Small());
    // Equal bytes cover the clubs, teams, runners and chips. The cards are then compared
    // separately, because RunRace adds its own course of events.
    EXPECT_EQ(EntryListXml(a), EntryListXml(b));
    const TRaceDay da = RunRace(a, Assignments(a));
    const TRaceDay db = RunRace(b, Assignments(b));
    // Fatal on purpose: the loop indexes both lists by the length of the first.
    ASSERT_EQ(da.Cards.size(), db.Cards.size());
    for (int i = 0; i < da.Cards.size(); ++i) {
        EXPECT_EQ(da.Cards.at(i).Chip, db.Cards.at(i).Chip);
        EXPECT_EQ(da.Cards.at(i).Punches, db.Cards.at(i).Punches);
    }
}

} // namespace
} // namespace rdesk::race
