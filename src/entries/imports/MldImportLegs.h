#pragma once
// What a team line of the team import is read into beside its team: the
// category it names and its leg groups. The import (MldImportLines.h) holds
// them while it runs; the run's tables and plan (MldImportRows.h) name them.

#include <QString>

namespace rdesk::mldimport {

struct TRunnerPerson;

// A category of the event, read once per run.
struct TImportCategory
{
    int nr = 0, legs = 0;
    double fee = 0;
    QString kurz, lang;
};

// One leg group of a team line.
struct TLegGroup
{
    QString name, vorname, year, sex, chip, dbId;
    QString rented; // the rented flag's column in capitals ("X": rented)
    bool use = false;  // the group names a runner (and comes before an empty one in a file)
    bool idOnly = false; // an entry list's runner given by its id alone (no name)
    int runnerId = 0;  // the runner row it was written to when that row was made
    bool heldBack = false; // its card was held back then (another runner held it)
    // a new team's runner who is a person of the event: her values
    const TRunnerPerson *person = nullptr;
};

// The run's tables, its index of the teams, a team line as read and the
// plan of the run (MldImportRows.h).
struct TImportTables;
struct TTeamIndex;
struct TTeamLine;
struct TImportPlan;

} // namespace rdesk::mldimport
