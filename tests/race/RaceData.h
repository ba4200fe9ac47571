#pragma once
// The data of a whole relay race, generated from a seed: the clubs, the
// categories with their legs, mass start and restart, the teams with their
// runners and chips (as an IOF XML 2.0.3 entry list), the forked courses
// (as IOF XML 2.0.3 course data), and, once the program has drawn the start
// numbers and distributed the variants, what every runner punched and when
// he finished (the cards the finish reads) and the results the race must
// give. The results are worked out here from what the runners did, by the
// relay rules written down again in this file: no result code of the
// program is used, so the program's results can be checked against them.
//
// Times: the cards carry seconds since midnight; the expected team times
// are in tenths of a second counted as the program counts them (team time
// of the whole relay).

#include "race/RaceCards.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace rdesk::race {

// No time (the program's marker value, tenths).
constexpr int RaceNoTime = 36000001;

struct TRaceSize
{
    int LongTeams = 12;   // the 7-leg category
    int ShortTeams = 10;  // the 4-leg category
    int SmallTeams = 5;   // each of the three small categories
    std::uint32_t Seed = 20260614;

    static TRaceSize Small() { return {}; }
    static TRaceSize Full() { return {1960, 1718, 30, 20260614}; }
};

struct TRaceClub
{
    int Id = 0;
    QString Name, ShortName, Town, Country;
};

struct TRaceCategory
{
    int KatNr = 0;
    QString Kurz, Lang;
    int Legs = 0;
    QList<int> CourseOfLeg;   // course number of legs 1..Legs
    int StartSecs = 0;        // mass start of leg 1
    int MassStartSecs = -1;   // start of the runners still waiting at the changeover; -1 none
    int RestartLeg = 0;       // pursuit restart of this leg; 0 none
    int RestartSecs = -1;     // the leader's start in the restart
    int RestartMaxGapSecs = -1;
    int RestartMassSecs = -1; // restart mass start of the teams further behind
};

// A course: parts of variants, each variant a list of control codes. A part
// that is not forked holds the same controls in every variant.
struct TRaceCourse
{
    int BahnNr = 0;
    QString Name;
    int Variants = 1;
    QList<QList<QList<int>>> Parts; // [part][variant] -> codes
    QList<int> ControlsOf(const QString &variantString) const;
};

struct TRaceRunner
{
    QString Family, Given;
    bool Female = false;
    int BirthYear = 0;
    qint64 Chip = 0;
};

struct TRaceTeam
{
    int EntryId = 0; // the entry's id in the entry list
    int Club = 0;    // index into TRaceEvent::Clubs
    int Category = 0; // index into TRaceEvent::Categories
    int Number = 1;  // the team's number within its club and category
    QList<TRaceRunner> Runners; // legs 1..Legs
    QString TeamName(const QList<TRaceClub> &clubs) const;
};

struct TRaceEvent
{
    QString Name;
    int ZeroSecs = 0;
    QList<TRaceClub> Clubs;
    QList<TRaceCategory> Categories;
    QList<TRaceCourse> Courses;
    QList<TRaceTeam> Teams;
    QList<QPair<int, int>> SpareControls; // (control, its spare control)

    const TRaceCourse *Course(int bahnNr) const;
    // The template strings of the forking: for `templates` teams of a
    // category, the variant string of each leg (index 0 = leg 1). Legs on
    // one course use, part by part, each variant once.
    QList<QStringList> ForkingTemplates(int category, int templates) const;
};

TRaceEvent GenerateRace(const TRaceSize &size);

// IOF XML 2.0.3 entry list (ISO-8859-1) of the event's clubs and teams.
QByteArray EntryListXml(const TRaceEvent &event);
// IOF XML 2.0.3 course data (ISO-8859-1): the controls and every course
// with its sections (parts) and branches (variants).
QByteArray CourseDataXml(const TRaceEvent &event);

// What the program decided before the race: the drawn start number and the
// variant string of each leg, per team (index into TRaceEvent::Teams).
struct TRaceAssignment
{
    int StartNo = 0;
    QStringList Variants; // index 0 = leg 1
};

// How one runner's leg went.
struct TRaceLeg
{
    int StartSecs = -1;     // when the runner set off
    int FinishSecs = -1;    // when he crossed the finish line
    bool Mispunch = false;  // a control of his course missing
    bool NoFinishPunch = false;
    bool LostChip = false;  // his card never reaches the finish desk
    bool Spare = false;     // punched a spare control instead of its control
    bool Manual = false;    // his finish time is entered by hand
    bool MassStart = false; // set off in the mass start
    bool Restart = false;   // set off in the pursuit restart (or its mass start)
};

struct TRaceExpected
{
    int Status = 0;          // first leg status other than OK (3 mispunch)
    int Time = RaceNoTime;   // tenths, team time of the whole relay
    int Place = -1;
};

struct TRaceDay
{
    QList<QList<TRaceLeg>> Legs;      // per team, legs 1..Legs
    QList<TRaceCard> Cards;           // the cards read at the finish, in read order
    QList<TManualTime> ManualTimes;   // finish times typed by hand (the lost chip)
    QList<TRaceExpected> Expected;    // per team
    // Restart start of the restart leg per team (tenths after zero time,
    // RaceNoTime when the team gets none), for teams of restart categories.
    QHash<int, int> RestartStarts;
    int Mispunches = 0, NoFinish = 0, LostChips = 0, SharedChips = 0, Spares = 0, MassStarts = 0;
};

// The race: every runner's leg, the cards, the manual times and the
// expected results (`manualTimesEntered`: whether the hand-typed finish
// times count).
TRaceDay RunRace(const TRaceEvent &event, const QList<TRaceAssignment> &assignments, bool manualTimesEntered = true);

} // namespace rdesk::race
