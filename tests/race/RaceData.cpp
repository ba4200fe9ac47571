/*
 * Builds a reproducible relay race for tests and works out the results it has to lead to.
 * GenerateRace draws clubs, courses, categories and teams from a seed, and EntryListXml and
 * CourseDataXml write that event as two XML documents. ForkingTemplates proposes a course variant
 * for each leg. RunRace takes the event with start numbers and variants assigned, simulates
 * starts, finishes and punches, and returns the cards in reading order beside the expected status,
 * time and place of the teams. Teams, categories and clubs refer to each other by list index, so
 * the lists must keep their order between these calls.
 */
#include "race/RaceData.h"

#include <QHash>
#include <QSet>
#include <QStringEncoder>

#include <algorithm>
#include <map>
#include <random>

namespace rdesk::race {
namespace {

// Clock times are whole seconds since midnight: 11 * Hour + 30 * Minute is 41400, or 11:30.
// Restart starts and result times are kept in tenths of a second instead.
constexpr int Hour = 3600;
constexpr int Minute = 60;

// Names with umlauts, sharp s and apostrophes, as entry lists bring them.
const char *const kFamilies[] = {
    "Müller",   "Schröder", "Weiß",    "O'Brien",  "Jönsson", "Bäcker",  "D'Angelo", "Hämäläinen",
    "Krüger",   "Öhman",    "Fuchs",   "Lindqvist", "Groß",   "N'Diaye", "Åberg",    "Schäfer",
    "Kowalski", "Virtanen", "Dubois",  "Meier",    "Zürcher", "L'Hôte",  "Strauß",   "Nyström"};
const char *const kGivenMale[] = {"Jörg", "Björn", "Lukas", "Seán", "Matti", "Günter", "Pierre", "Jürgen",
                                  "Olaf", "Tomás", "Ville", "Niklas"};
const char *const kGivenFemale[] = {"Jördis", "Anaïs", "Sofie", "Åsa", "Mäggi", "Chloé", "Liisa", "Renée",
                                    "Ursula", "Zoë", "Ingrid", "Käthe"};
// Clubs: a name (at most ten characters, the length the program keeps of
// a club's abbreviation) and a town; two names are shared by clubs of
// different towns.
struct ClubSeed
{
    // Name and town are read as UTF-8 and escaped for the XML. The country goes into the document
    // unescaped, so it has to stay plain ASCII without markup characters.
    const char *name, *town, *country;
};
const ClubSeed kClubs[] = {
    {"Eintracht", "Köln", "GER"},     {"Eintracht", "Hamm", "GER"},   {"OLG", "Bern", "SUI"},
    {"Rasti", "Joensuu", "FIN"},      {"IFK", "Göteborg", "SWE"},     {"O'Ringen", "Linköping", "SWE"},
    {"SV Süd", "München", "GER"},     {"SV Süd", "Graz", "AUT"},      {"Pyrintö", "Tampere", "FIN"},
    {"OK Ärlig", "Örebro", "SWE"},    {"CO d'Arve", "Genève", "SUI"}, {"Halden SK", "Halden", "NOR"}};

// Escapes text for a document declared as ISO-8859-1. Characters up to 0xFF stay as they are,
// because latin1Document can encode them; higher ones become numeric references, for instance
// number 353 for U+0161.
QString xmlText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&apos;"); break;
        default:
            if (c.unicode() > 0xFF)
                out += QStringLiteral("&#%1;").arg(c.unicode());
            else
                out += c;
        }
    }
    return out;
}

// Expects text whose characters above 0xFF were already replaced by xmlText. toLatin1 cannot
// represent such characters and would lose them.
QByteArray latin1Document(const QString &text) { return text.toLatin1(); }

// The courses: legs sharing a course get as many variants as legs share
// it; every forked part gives each variant a control of its own, so a card
// that misses one control never fits another leg's course.
TRaceCourse makeCourse(int bahnNr, const QString &name, int variants, int parts, int firstCode)
{
    // Codes are handed out consecutively from firstCode. With 3 variants, 3 parts and first code
    // 31, part 0 takes 31 to 39 plus the join 40, part 1 takes 41 to 44 plus 45, and part 2 takes
    // 46 to 54 plus 55.
    TRaceCourse c;
    c.BahnNr = bahnNr;
    c.Name = name;
    c.Variants = variants;
    int code = firstCode;
    for (int p = 0; p < parts; ++p) {
        // Only the even parts fork, and only when there is more than one variant; the odd parts
        // are common to all legs on the course.
        const bool forked = variants > 1 && p % 2 == 0;
        QList<QList<int>> part;
        if (forked) {
            for (int v = 0; v < variants; ++v) {
                QList<int> codes;
                for (int i = 0; i < 3; ++i)
                    codes << code++;
                part << codes;
            }
        } else {
            QList<int> codes;
            for (int i = 0; i < 4; ++i)
                codes << code++;
            // A common part still stores one list per variant, all with the same codes. ControlsOf
            // can then index any part by the variant letter without knowing whether it forks.
            for (int v = 0; v < variants; ++v)
                part << codes;
        }
        // a control all variants meet at ends every part
        const int join = code++;
        for (QList<int> &codes : part)
            codes << join;
        c.Parts << part;
    }
    return c;
}

} // namespace

// Reads one letter per part and joins the chosen control lists. On course 1, "BAC" gives 34, 35,
// 36, 40, then 41 to 45, then 52 to 55. Lower case works too; a missing letter or one beyond the
// part's variants falls back to the first variant.
QList<int> TRaceCourse::ControlsOf(const QString &variantString) const
{
    QList<int> codes;
    for (int p = 0; p < Parts.size(); ++p) {
        int v = p < variantString.size() ? variantString.at(p).toUpper().unicode() - 'A' : 0;
        if (v < 0 || v >= Parts.at(p).size())
            v = 0;
        codes += Parts.at(p).at(v);
    }
    return codes;
}

// Club is an index into the list, not the club's Id. Since the club name includes the town, the
// result reads like "Eintracht Hamm 2".
QString TRaceTeam::TeamName(const QList<TRaceClub> &clubs) const
{
    return QStringLiteral("%1 %2").arg(clubs.at(Club).Name).arg(Number);
}

// The pointer refers to an element of Courses and is valid only while that list is unchanged.
// ForkingTemplates and RunRace use it without a null check, so each number in a category's
// CourseOfLeg must have a course.
const TRaceCourse *TRaceEvent::Course(int bahnNr) const
{
    for (const TRaceCourse &c : Courses)
        if (c.BahnNr == bahnNr)
            return &c;
    return nullptr;
}

// Returns, per template, one variant string for each leg of the category. For course 1, run on
// legs 1, 4 and 7, template 0 yields ABC, BCA and CAB, and template 1, which steps by two letters
// per part, yields BAC, CBA and ACB.
QList<QStringList> TRaceEvent::ForkingTemplates(int category, int templates) const
{
    const TRaceCategory &cat = Categories.at(category);
    QList<QStringList> result;
    for (int t = 0; t < templates; ++t) {
        QStringList vars;
        for (int leg = 1; leg <= cat.Legs; ++leg) {
            const int bahnNr = cat.CourseOfLeg.at(leg - 1);
            // position of this leg among the legs on the same course
            int index = 0, members = 0;
            for (int k = 1; k <= cat.Legs; ++k) {
                if (cat.CourseOfLeg.at(k - 1) != bahnNr)
                    continue;
                if (k < leg)
                    ++index;
                ++members;
            }
            // The leg itself was counted, so members is at least 1 and the modulo below is
            // defined. The letters fit the course as long as it has as many variants as legs using
            // it.
            const TRaceCourse *course = Course(bahnNr);
            QString s;
            for (int p = 0; p < course->Parts.size(); ++p) {
                // rotate the legs by template and part: each part uses
                // every variant once over the legs of the course
                const int v = (index + t + p * (t % 2 + 1)) % members;
                s += QChar(u'A' + v);
            }
            vars << s;
        }
        result << vars;
    }
    return result;
}

TRaceEvent GenerateRace(const TRaceSize &size)
{
    // The same seed and sizes give the same event. All draws share one generator, so an added,
    // removed or reordered pick, or a longer name table, changes the data drawn after it.
    std::mt19937 rng(size.Seed);
    // Takes the raw generator output modulo n, for a result from 0 to n - 1; n must not be 0. The
    // standard distributions may give different numbers in different libraries, this does not.
    auto pick = [&rng](int n) { return int(rng() % std::uint32_t(n)); };

    TRaceEvent e;
    e.Name = QStringLiteral("Staffel-Nacht Zürich");
    e.ZeroSecs = 10 * Hour;
    int clubId = 100;
    for (const ClubSeed &s : kClubs)
        // the club as entry lists name it: its name and its town, so that
        // clubs of one name stay apart by their towns
        e.Clubs << TRaceClub{clubId++, QString::fromUtf8(s.name) + u' ' + QString::fromUtf8(s.town),
                             QString::fromUtf8(s.name), QString::fromUtf8(s.town), QString::fromLatin1(s.country)};

    // Courses 1-3 for the 7-leg category (legs 1, 4, 7 / 2, 5 / 3, 6),
    // 4-5 for the 4-leg category (legs 1, 3 / 2, 4), 6-8 single courses of
    // the small categories.
    e.Courses << makeCourse(1, QStringLiteral("Lange Staffel 1-4-7"), 3, 3, 31);
    // The first codes are spaced so that no two courses share a control: course 1 ends at 55,
    // course 2 uses 101 to 119 and course 8 ends at 385. The spare code 401 lies above them all.
    e.Courses << makeCourse(2, QStringLiteral("Lange Staffel 2-5"), 2, 3, 101);
    e.Courses << makeCourse(3, QStringLiteral("Lange Staffel 3-6"), 2, 3, 161);
    e.Courses << makeCourse(4, QStringLiteral("Damen 1-3"), 2, 3, 221);
    e.Courses << makeCourse(5, QStringLiteral("Damen 2-4"), 2, 3, 281);
    e.Courses << makeCourse(6, QStringLiteral("Kurz 1"), 1, 1, 341);
    e.Courses << makeCourse(7, QStringLiteral("Kurz 2"), 1, 1, 361);
    e.Courses << makeCourse(8, QStringLiteral("Kurz 3"), 1, 1, 381);
    // A spare control beside the first common control of course 2.
    e.SpareControls << qMakePair(e.Courses.at(1).Parts.at(1).at(0).at(0), 401);

    const int longStart = 11 * Hour;
    const int shortStart = 11 * Hour + 30 * Minute;
    const int smallStart = 12 * Hour;
    e.Categories << TRaceCategory{1, QStringLiteral("H21"), QStringLiteral("Herren Elite"), 7, {1, 2, 3, 1, 2, 3, 1},
                                  longStart, longStart + 4 * Hour + 10 * Minute};
    e.Categories << TRaceCategory{2, QStringLiteral("D21"), QStringLiteral("Damen Elite"), 4, {4, 5, 4, 5},
                                  shortStart, shortStart + 2 * Hour + 20 * Minute};
    // The two small three-leg categories restart leg 3 at 14:15 as a pursuit. Teams more than 10
    // minutes behind go at 14:30 instead. The -1 before these values switches off the ordinary
    // mass start.
    const int restart = smallStart + 2 * Hour + 15 * Minute;
    e.Categories << TRaceCategory{3, QStringLiteral("H50"), QStringLiteral("Herren Ü50"), 3, {6, 7, 8}, smallStart, -1,
                                  3, restart, 10 * Minute, restart + 15 * Minute};
    e.Categories << TRaceCategory{4, QStringLiteral("D45"), QStringLiteral("Damen Ü45 d'Or"), 3, {6, 7, 8}, smallStart, -1,
                                  3, restart, 10 * Minute, restart + 15 * Minute};
    e.Categories << TRaceCategory{5, QStringLiteral("HD"), QStringLiteral("Offen Mixed"), 2, {6, 7}, smallStart, -1, 2,
                                  smallStart + 1 * Hour + 20 * Minute, 5 * Minute,
                                  smallStart + 1 * Hour + 30 * Minute};

    // Parallel to e.Categories and indexed by the same number, so a new category needs its own
    // entry here.
    const int counts[] = {size.LongTeams, size.ShortTeams, size.SmallTeams, size.SmallTeams, size.SmallTeams};
    qint64 chip = 200001;
    int entryId = 1;
    std::map<std::pair<int, int>, int> numbers; // (club, category) -> teams so far
    for (int cat = 0; cat < e.Categories.size(); ++cat) {
        const TRaceCategory &c = e.Categories.at(cat);
        const bool women = c.Kurz.startsWith(u'D');
        for (int i = 0; i < counts[cat]; ++i) {
            TRaceTeam t;
            t.EntryId = entryId++;
            t.Club = pick(e.Clubs.size());
            t.Category = cat;
            // Counts from 1 within a club and category, which keeps team names distinct inside a
            // category. The same club can have a team 1 in several categories.
            t.Number = ++numbers[{t.Club, cat}];
            for (int leg = 1; leg <= c.Legs; ++leg) {
                TRaceRunner r;
                r.Female = women || (c.Kurz == QLatin1String("HD") && leg == 2);
                r.Family = QString::fromUtf8(kFamilies[pick(int(std::size(kFamilies)))]);
                r.Given = QString::fromUtf8(r.Female ? kGivenFemale[pick(int(std::size(kGivenFemale)))]
                                                     : kGivenMale[pick(int(std::size(kGivenMale)))]);
                // Picks the age group by digits in the short name: H50 and D45 get birth years
                // 1960 to 1974, the other categories 1980 to 2004.
                r.BirthYear = c.Kurz.contains(u'5') || c.Kurz.contains(u'4') ? 1960 + pick(15) : 1980 + pick(25);
                // Chip numbers rise by one per runner across the whole event, so a chip occurs
                // twice only where the block below copies it. The number first given to that leg 4
                // runner then stays unused.
                r.Chip = chip++;
                t.Runners << r;
            }
            // Shared chips on later legs: every 9th team of the long
            // category hands the chip of leg 1 on to leg 4.
            if (c.Legs == 7 && i % 9 == 4)
                t.Runners[3].Chip = t.Runners[0].Chip;
            e.Teams << t;
        }
    }
    return e;
}

// Teams are grouped under their club, as the format nests entries in a club entry. The order
// within a club is that of event.Teams, so entry ids rise there but jump between clubs.
QByteArray EntryListXml(const TRaceEvent &event)
{
    QString x;
    x += QLatin1String("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                       "<!DOCTYPE EntryList SYSTEM \"IOFdata.dtd\">\n<EntryList>\n"
                       "  <IOFVersion version=\"2.0.3\"/>\n");
    for (int club = 0; club < event.Clubs.size(); ++club) {
        const TRaceClub &c = event.Clubs.at(club);
        QString entries;
        for (const TRaceTeam &t : event.Teams) {
            if (t.Club != club)
                continue;
            const TRaceCategory &cat = event.Categories.at(t.Category);
            entries += QStringLiteral("    <Entry>\n      <EntryId>%1</EntryId>\n      <TeamName>%2</TeamName>\n")
                           .arg(t.EntryId)
                           .arg(xmlText(t.TeamName(event.Clubs)));
            // The person id is the entry id times 100 plus the leg, so leg 3 of entry 12 becomes
            // 1203. It stays unique while a team has fewer than 100 legs.
            for (int leg = 1; leg <= t.Runners.size(); ++leg) {
                const TRaceRunner &r = t.Runners.at(leg - 1);
                entries += QStringLiteral("      <Person sex=\"%1\">\n        <PersonName><Family>%2</Family>"
                                          "<Given>%3</Given></PersonName>\n        <PersonId>%4</PersonId>\n"
                                          "        <BirthDate><Date>%5-05-01</Date></BirthDate>\n      </Person>\n"
                                          "      <CCard><CCardId>%6</CCardId><PunchingUnitType value=\"SI\"/></CCard>\n"
                                          "      <TeamSequence>%7</TeamSequence>\n")
                               .arg(r.Female ? QStringLiteral("F") : QStringLiteral("M"))
                               .arg(xmlText(r.Family), xmlText(r.Given))
                               .arg(t.EntryId * 100 + leg)
                               .arg(r.BirthYear)
                               .arg(r.Chip)
                               .arg(leg);
            }
            entries += QStringLiteral("      <EntryClass><ClassShortName>%1</ClassShortName></EntryClass>\n"
                                      "      <EntryDate><Date>2026-05-01</Date></EntryDate>\n    </Entry>\n")
                           .arg(xmlText(cat.Kurz));
        }
        // A club that drew no team is left out, so the document can name fewer clubs than
        // event.Clubs holds.
        if (entries.isEmpty())
            continue;
        x += QStringLiteral("  <ClubEntry>\n    <Club>\n      <ClubId>%1</ClubId>\n      <Name>%2</Name>\n"
                            "      <ShortName>%3</ShortName>\n      <CountryId value=\"%4\"/>\n"
                            "      <Address street=\"Postfach\" city=\"%5\"/>\n    </Club>\n")
                 .arg(c.Id)
                 .arg(xmlText(c.Name), xmlText(c.ShortName), c.Country, xmlText(c.Town));
        x += entries;
        x += QLatin1String("  </ClubEntry>\n");
    }
    x += QLatin1String("</EntryList>\n");
    return latin1Document(x);
}

QByteArray CourseDataXml(const TRaceEvent &event)
{
    QString x;
    x += QLatin1String("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                       "<!DOCTYPE CourseData SYSTEM \"IOFdata.dtd\">\n<CourseData>\n"
                       "  <IOFVersion version=\"2.0.3\"/>\n");
    x += QLatin1String("  <StartPoint><StartPointCode>S1</StartPointCode></StartPoint>\n");
    // Join controls and common parts occur in several variants, so the codes are collected without
    // repeats before they are written. Spares are appended unchecked and must not be codes of a
    // course.
    QList<int> codes;
    for (const TRaceCourse &c : event.Courses)
        for (const auto &part : c.Parts)
            for (const auto &variant : part)
                for (int code : variant)
                    if (!codes.contains(code))
                        codes << code;
    for (const auto &spare : event.SpareControls)
        codes << spare.second;
    std::sort(codes.begin(), codes.end());
    for (int code : codes)
        x += QStringLiteral("  <Control><ControlCode>%1</ControlCode></Control>\n").arg(code);
    x += QLatin1String("  <FinishPoint><FinishPointCode>F1</FinishPointCode></FinishPoint>\n");
    for (const TRaceCourse &c : event.Courses) {
        // course-setting programs number their courses from 0
        x += QStringLiteral("  <Course>\n    <CourseName>%1</CourseName>\n    <CourseId>%2</CourseId>\n")
                 .arg(xmlText(c.Name))
                 .arg(c.BahnNr - 1);
        // A category appears on each course that one of its legs runs. Course 6 therefore lists
        // H50, D45 and HD.
        for (const TRaceCategory &cat : event.Categories)
            if (cat.CourseOfLeg.contains(c.BahnNr))
                x += QStringLiteral("    <ClassShortName>%1</ClassShortName>\n").arg(xmlText(cat.Kurz));
        x += QLatin1String("    <CourseSectionList>\n      <StartPointCode>S1</StartPointCode>\n");
        for (int p = 0; p < c.Parts.size(); ++p) {
            x += QStringLiteral("      <CourseSection>\n        <CourseSectionId>%1</CourseSectionId>\n").arg(p + 1);
            for (int v = 0; v < c.Parts.at(p).size(); ++v) {
                x += QStringLiteral("        <CourseBranch>\n          <CourseBranchId>%1</CourseBranchId>\n")
                         .arg(QChar(u'A' + v));
                // The sequence starts again at 1 in each branch, because a branch is one
                // alternative for the section and not a continuation of the branch before it.
                int seq = 1;
                // The leg length is invented from the code alone and lies between 180 and 579.
                // Code 31 gives 527, whichever branch it is in.
                for (int code : c.Parts.at(p).at(v))
                    x += QStringLiteral("          <CourseControl><Sequence>%1</Sequence><ControlCode>%2</ControlCode>"
                                        "<LegLength>%3</LegLength></CourseControl>\n")
                             .arg(seq++)
                             .arg(code)
                             .arg(180 + (code * 37) % 400);
                x += QLatin1String("        </CourseBranch>\n");
            }
            x += QLatin1String("      </CourseSection>\n");
        }
        x += QLatin1String("      <FinishPointCode>F1</FinishPointCode>\n      <DistanceToFinish>120</DistanceToFinish>\n"
                           "    </CourseSectionList>\n  </Course>\n");
    }
    x += QLatin1String("</CourseData>\n");
    return latin1Document(x);
}

// ---- The race -------------------------------------------------------------------------------

namespace {

// Position of a run status in the result order (mispunch first).
int StatusRank(int status)
{
    // Maps a status code to its position among teams without a valid result. The pursuit standing
    // adds it to RaceNoTime, so such teams sort behind those with a time.
    switch (status) {
    case 3: return 1;
    case 4: return 2;
    case 2: return 3;
    case 5: return 4;
    default: return status;
    }
}

// Turns a clock time into tenths of a second after the event's zero time. With zero at 10:00, a
// start at 14:15 becomes (51300 - 36000) * 10 = 153000.
int tenthsAfterZero(const TRaceEvent &event, int secs) { return (secs - event.ZeroSecs) * 10; }

} // namespace

// Works in phases that need this order: draw special cases and durations, turn these into clock
// times, build the cards, then rank the teams. assignments must have an entry for each team, at
// the team's index. manualTimesEntered tells whether the finish of the lost chip counts as known.
TRaceDay RunRace(const TRaceEvent &event, const QList<TRaceAssignment> &assignments, bool manualTimesEntered)
{
    std::mt19937 rng(0x5eed ^ std::uint32_t(event.Teams.size()));
    // The percentage is scaled to thousandths, so chance(3) holds for draws 0 to 29. Each call
    // consumes a draw, and the conditions before it decide whether it is called at all.
    auto chance = [&rng](int percent) { return int(rng() % 1000) < percent * 10; };
    TRaceDay day;
    day.Legs.resize(event.Teams.size());
    day.Expected.resize(event.Teams.size());

    // Per team a strength, per leg a running time of 20 to 60 minutes.
    // The special cases: the first lost chip in the long category (one
    // runner), mispunches, missing finish punches, spare controls.
    bool lostChipGiven = false;
    // runners whose card reaches the desk; their finish is known to the program
    auto finishKnown = [&](const TRaceLeg &l) {
        // A lost chip has a finish only when manual times are entered, while a missing finish
        // punch leaves the time unknown in either case. Restart standings and expected results
        // both use this test, so they agree on which teams are complete.
        return l.FinishSecs >= 0 && ((!l.LostChip && !l.NoFinishPunch) || (l.LostChip && manualTimesEntered));
    };

    for (int ti = 0; ti < event.Teams.size(); ++ti) {
        const TRaceTeam &team = event.Teams.at(ti);
        const TRaceCategory &cat = event.Categories.at(team.Category);
        const int strength = int(rng() % 900); // seconds added to every leg
        QList<TRaceLeg> &legs = day.Legs[ti];
        legs.resize(cat.Legs);
        for (int leg = 1; leg <= cat.Legs; ++leg) {
            TRaceLeg &l = legs[leg - 1];
            const bool sharedChip = leg > 1 && team.Runners.at(leg - 1).Chip == team.Runners.at(0).Chip;
            // Together with sharedChip this finds both uses of a handed-on chip. Neither of them
            // becomes a mispunch or loses its finish punch.
            const bool sharesLater = [&] {
                for (int k = leg + 1; k <= cat.Legs; ++k)
                    if (team.Runners.at(k - 1).Chip == team.Runners.at(leg - 1).Chip)
                        return true;
                return false;
            }();
            // At most one runner in the race loses a chip: leg 3 of the first seven-leg team whose
            // index leaves 2 when divided by 5. That leg is not one of the two that can share a
            // chip. The else branches keep the special cases exclusive per runner.
            if (!lostChipGiven && cat.Legs == 7 && leg == 3 && ti % 5 == 2) {
                l.LostChip = true;
                lostChipGiven = true;
            } else if (!sharedChip && !sharesLater && chance(3)) {
                l.Mispunch = true;
            } else if (!sharedChip && !sharesLater && chance(1)) {
                l.NoFinishPunch = true;
            }
        }
        // running times are drawn below, leg by leg, so that the restart
        // can use the standings
        for (int leg = 1; leg <= cat.Legs; ++leg)
            legs[leg - 1].FinishSecs = 20 * Minute + strength + int(rng() % (40 * Minute - 900)); // a duration for now
    }

    // Starts and finishes leg by leg; the pursuit restart from the standing
    // the program can know after the leg before it.
    for (int cat = 0; cat < event.Categories.size(); ++cat) {
        const TRaceCategory &c = event.Categories.at(cat);
        QList<int> teams;
        for (int ti = 0; ti < event.Teams.size(); ++ti)
            if (event.Teams.at(ti).Category == cat)
                teams << ti;
        // Legs form the outer loop and teams the inner one, because a restart compares all teams
        // of the category after the leg before it. Those finishes must already be clock times by
        // then.
        for (int leg = 1; leg <= c.Legs; ++leg) {
            if (leg == c.RestartLeg) {
                // standing after leg - 1: first status other than OK, and
                // the sum of the leg times when every finish is known
                struct Standing
                {
                    int team;
                    qint64 key;
                };
                QList<Standing> standing;
                for (int ti : teams) {
                    const QList<TRaceLeg> &legs = day.Legs.at(ti);
                    int status = 0;
                    qint64 time = 0;
                    bool complete = true;
                    for (int k = 1; k < leg; ++k) {
                        const TRaceLeg &l = legs.at(k - 1);
                        // Once a mispunch sets the status it stays, and a missing finish no longer
                        // matters for that team.
                        if (status == 0 && l.Mispunch && !(l.LostChip))
                            status = 3;
                        if (!finishKnown(l))
                            complete = false;
                        else
                            time += qint64(l.FinishSecs - l.StartSecs) * 10;
                    }
                    // A team without a status but with an unknown finish cannot be ranked. It is
                    // kept out of the standing, so its partial sum never becomes the leader's
                    // time, and the marker sends it to the restart mass start later.
                    if (status == 0 && !complete) {
                        day.RestartStarts.insert(ti, RaceNoTime);
                        continue;
                    }
                    standing.push_back({ti, status == 0 ? time : qint64(RaceNoTime) + StatusRank(status)});
                }
                qint64 leader = 0;
                if (!standing.isEmpty())
                    leader = std::min_element(standing.begin(), standing.end(),
                                              [](const Standing &a, const Standing &b) { return a.key < b.key; })
                                 ->key;
                for (const Standing &s : standing) {
                    // A team with a bad status keeps its huge key as gap instead of being measured
                    // against the leader. If all ranked teams had mispunched, the difference would
                    // be 0 and they would start at the front.
                    const qint64 gap = s.key >= RaceNoTime ? s.key : s.key - leader;
                    // A gap equal to the limit still gets a pursuit start. A team 2000 tenths
                    // behind starts 200 seconds after 14:15, at 14:18:20; with a limit of 10
                    // minutes, more than 6000 tenths means the mass start.
                    const int start = gap > qint64(c.RestartMaxGapSecs) * 10 ? c.RestartMassSecs
                                                                             : c.RestartSecs + int(gap / 10);
                    day.RestartStarts.insert(s.team, tenthsAfterZero(event, start));
                }
            }
            for (int ti : teams) {
                QList<TRaceLeg> &legs = day.Legs[ti];
                TRaceLeg &l = legs[leg - 1];
                // Until here FinishSecs holds the drawn duration. It has to be read before the
                // clock time overwrites it at the end of this loop.
                const int duration = l.FinishSecs;
                int start = c.StartSecs;
                if (leg > 1) {
                    const TRaceLeg &before = legs.at(leg - 2);
                    start = before.FinishSecs;
                    // A runner whose predecessor is still out at the mass start leaves then,
                    // without waiting. A changeover at exactly that second counts as a normal one.
                    // After one mass start the team's later legs go at the same time, since the
                    // finish before them is later still.
                    if (c.MassStartSecs >= 0 && start > c.MassStartSecs) {
                        start = c.MassStartSecs;
                        l.MassStart = true;
                    }
                }
                // The restart replaces the changeover time computed above, so the gap to the
                // previous runner's finish is not part of anyone's running time.
                if (leg == c.RestartLeg) {
                    l.Restart = true;
                    const int given = day.RestartStarts.value(ti, RaceNoTime);
                    // without a restart start of its own the runner goes
                    // with the restart mass start
                    start = given == RaceNoTime ? c.RestartMassSecs : event.ZeroSecs + given / 10;
                }
                l.StartSecs = start;
                l.FinishSecs = start + duration;
            }
        }
    }

    // The spare control: a share of the runners on a course with it punch
    // the spare instead.
    // The cards, read at the finish a little after the finish in that order.
    struct Read
    {
        int secs;
        TRaceCard card;
    };
    QList<Read> reads;
    for (int ti = 0; ti < event.Teams.size(); ++ti) {
        const TRaceTeam &team = event.Teams.at(ti);
        const TRaceCategory &cat = event.Categories.at(team.Category);
        for (int leg = 1; leg <= cat.Legs; ++leg) {
            TRaceLeg &l = day.Legs[ti][leg - 1];
            const TRaceCourse *course = event.Course(cat.CourseOfLeg.at(leg - 1));
            // assignments and Variants are matched by position. A leg without a variant string
            // runs the first variant of each part.
            const QString var = assignments.at(ti).Variants.value(leg - 1);
            QList<int> codes = course->ControlsOf(var);
            // Removes one control at random, the joins included. This comes before the spare
            // replacement, so a removed control cannot be replaced by its spare.
            if (l.Mispunch) {
                codes.removeAt(int(rng() % std::uint32_t(codes.size())));
                ++day.Mispunches;
            }
            for (const auto &spare : event.SpareControls) {
                const int at = codes.indexOf(spare.first);
                // About a quarter of the runners who have the control get the spare code in its
                // place. Status and expected time stay untouched, so the spare has to count as a
                // valid punch.
                if (at >= 0 && rng() % 4 == 0) {
                    codes[at] = spare.second;
                    l.Spare = true;
                    ++day.Spares;
                }
            }
            if (l.MassStart)
                ++day.MassStarts;
            if (leg > 1 && team.Runners.at(leg - 1).Chip == team.Runners.at(0).Chip)
                ++day.SharedChips;
            TRaceCard card;
            card.Chip = team.Runners.at(leg - 1).Chip;
            card.StartNo = assignments.at(ti).StartNo;
            card.Leg = leg;
            card.StartSecs = -1;
            // The card loses the finish time, but the leg keeps it, since the next runner's start
            // was derived from it.
            card.FinishSecs = l.NoFinishPunch ? -1 : l.FinishSecs;
            // Spreads the punches evenly and leaves room before the finish. With 5 controls and a
            // span of 1400 seconds they fall 200 seconds apart, the last at 1000.
            const int span = l.FinishSecs - l.StartSecs;
            for (int i = 0; i < codes.size(); ++i)
                card.Punches << qMakePair(codes.at(i), l.StartSecs + span * (i + 1) / (codes.size() + 2));
            if (l.NoFinishPunch)
                ++day.NoFinish;
            // A lost chip produces no card. Its finish is listed for typing whether or not the
            // manual times are entered; only the Manual mark depends on that.
            if (l.LostChip) {
                ++day.LostChips;
                day.ManualTimes << TManualTime{assignments.at(ti).StartNo, leg, l.FinishSecs};
                l.Manual = manualTimesEntered;
                continue;
            }
            // The card is read 20 to 79 seconds after the finish. Sorting uses this reading time,
            // so cards can arrive in another order than the runners finished.
            reads.push_back({l.FinishSecs + 20 + int(rng() % 60), card});
        }
    }
    std::stable_sort(reads.begin(), reads.end(), [](const Read &a, const Read &b) { return a.secs < b.secs; });
    for (const Read &r : reads)
        day.Cards << r.card;

    // The expected results: the team status is the first leg status other
    // than OK; a team with status OK has a time when the program knows
    // every finish: the sum of its runners' times, each from the runner's
    // own start (changeover, mass start or restart), which for a relay
    // without mass start or restart is the last finish after the start.
    for (int ti = 0; ti < event.Teams.size(); ++ti) {
        const QList<TRaceLeg> &legs = day.Legs.at(ti);
        TRaceExpected &x = day.Expected[ti];
        for (const TRaceLeg &l : legs) {
            if (l.Mispunch) {
                x.Status = 3;
                break;
            }
        }
        if (x.Status != 0)
            continue;
        qint64 time = 0;
        bool complete = true;
        for (const TRaceLeg &l : legs) {
            // One unknown finish leaves the whole team without a time, although its status stays
            // OK.
            if (!finishKnown(l)) {
                complete = false;
                break;
            }
            time += qint64(l.FinishSecs - l.StartSecs) * 10;
        }
        if (complete)
            x.Time = int(time);
    }
    // Places per category: equal times share a place, the next place is
    // skipped (1, 2, 2, 4); teams without a time get none.
    for (int cat = 0; cat < event.Categories.size(); ++cat) {
        // Holds team indices, not places. Teams with a status or without a time are left out and
        // so do not push others down.
        QList<int> ranked;
        for (int ti = 0; ti < event.Teams.size(); ++ti)
            if (event.Teams.at(ti).Category == cat && day.Expected.at(ti).Status == 0 && day.Expected.at(ti).Time < RaceNoTime)
                ranked << ti;
        std::stable_sort(ranked.begin(), ranked.end(),
                         [&](int a, int b) { return day.Expected.at(a).Time < day.Expected.at(b).Time; });
        for (int i = 0; i < ranked.size(); ++i) {
            const int ti = ranked.at(i);
            // Places are set in ascending order, so the team before already has its final place
            // and a tie of three or more copies the first one's place along.
            day.Expected[ti].Place = i > 0 && day.Expected.at(ranked.at(i - 1)).Time == day.Expected.at(ti).Time
                                         ? day.Expected.at(ranked.at(i - 1)).Place
                                         : i + 1;
        }
    }
    return day;
}

} // namespace rdesk::race
