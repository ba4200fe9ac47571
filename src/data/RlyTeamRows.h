#pragma once
// The team and category rows read into the values of RlyResults.h: the leg
// times of a team row through fields found once (reading 30 time fields per
// team by name would dominate the placing of a large event and the split-
// time lists, which read the team row for every runner), the start settings
// of a category row, and the category of a team.

#include "data/RlyResults.h"

#include <QString>

#include <array>

namespace rdesk {

namespace db {
class DataSet;
class Field;
} // namespace db

// The leg time fields (Start<n>, Ziel<n>, NCKen<n>) of a team table, found
// when it is made; valid while the table stays open.
class TTeamRowReader
{
public:
    explicit TTeamRowReader(db::DataSet &teiln);

    // The times and statuses of the team row the table stands on; with
    // `onlyLeg` (1 to MaxLegs) those of that leg alone (the others none).
    TeamTimes read(int onlyLeg = 0) const;
    // The run status of leg `leg` (1 to MaxLegs) of that row, 0 when empty.
    int status(int leg) const;

    // An empty time field holds no time.
    static WKZeit timeOf(const db::Field &f);

    // The field names of leg n (index n - 1), made once.
    struct Names
    {
        std::array<QString, MaxLegs> start, finish, status;
        Names();
    };
    static const Names &names();

private:
    std::array<db::Field *, MaxLegs> m_start{};
    std::array<db::Field *, MaxLegs> m_finish{};
    std::array<db::Field *, MaxLegs> m_status{};
};

// The start settings of the category row the table stands on.
CategoryStart ReadCategoryStart(db::DataSet &kat);

// The legs of one team row with its category, read once: what
// TRlyWKDaten::LegResult and LegStartTime give for each of its legs.
struct TTeamLegs
{
    bool katFound = false;   // the category table has the team's category
    TeamTimes times;
    CategoryStart kat;

    // LegResult: the leg's time, `status` its run status (also without a
    // category).
    WKZeit Result(int leg, int &status) const;
    // LegStartTime.
    WKZeit Start(int leg) const;
};

// The legs of the team row `teiln` stands on (with `onlyLeg` that leg
// alone); the category table moves to its category (LocateTeamCategory). A
// row that cannot be read has no times.
TTeamLegs ReadTeamLegs(const TTeamRowReader &reader, db::DataSet &teiln, db::DataSet &kat, int onlyLeg = 0);

// Puts the category table on the category of the team row `teiln` stands on;
// false when there is none. The table moves only when it stands on another
// category.
bool LocateTeamCategory(db::DataSet &teiln, db::DataSet &kat);

} // namespace rdesk
