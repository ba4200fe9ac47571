#pragma once
// The forking variants in the event tables: loading the leg courses of a
// team, writing a team's strings, the automatic distribution over the teams
// of one category, the team check over a whole event, and the list of the
// combinations of every course with their use.

#include "courses/forking/Varianten.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace rdesk {

namespace db {
class DataSet;
class Table;
} // namespace db

// The courses of the legs 1..10 of category `katNr`, and the category's leg
// course numbers. False when the category is not found (everything empty).
bool LoadLegCourses(db::DataSet &kat, db::DataSet &bahnen, int katNr, TLegCourses &legs,
                    TLegCourseNumbers &numbers, int &anzL);

// Writes the strings `vars` (index 0 = leg 1) into the runner rows of team
// `teamId`, legs 1..anzL; a leg without runner row is skipped. One transaction.
void WriteTeamVariants(db::Table &teilnSt, int teamId, int anzL, const QStringList &vars);

// Loads the runners of the teams `teamIds` (in this order) from TeilnSt.
std::vector<TTeamRunners> LoadTeamRunners(db::Table &teilnSt, const std::vector<int> &teamIds);

// Copies the strings of the first `n` teams of `teamIds` (in that order) to
// the following teams (DistributeStrings), in one transaction: an error
// leaves every string as it was and passes on. `step` runs after each runner
// row written (inside the transaction). Returns the number of rows changed.
int DistributeKombis(db::Table &teilnSt, const std::vector<int> &teamIds, int n,
                     const std::function<void()> &step = {});

// Gives every runner of a leg whose course has one variant the single
// variant string (SingleVariantString of data/PostenCode.h) where he has no
// string, or one of A's only that no longer fits: such a course needs no
// distribution. Only the categories `katNrs` (empty: every category). One
// transaction; an error leaves every string as it was and passes on.
// Returns the number of runners changed.
int FillSingleVariants(db::Table &kat, db::Table &bahnen, db::Table &teiln, db::Table &teilnSt,
                       const QList<int> &katNrs = {});

// A team whose strings fail the check.
struct TTeamCheck
{
    int IdNr = 0;
    TVariantCheck check;
};

// Checks the strings of every team of the event (the check of the forking
// window, completeness included); teams whose category is missing are
// skipped. Lists the teams that fail, in team order.
std::vector<TTeamCheck> CheckEventKombis(db::Table &kat, db::Table &bahnen, db::Table &teiln, db::Table &teilnSt);

// One row of the combination list.
struct TKombiRow
{
    int BahnNr = 0;
    QString Var;
    QString Bez;
    int Anz = 0;   // 1 when a runner runs it
};

// Every combination of every course (in course order, then ascending), with
// its use by the runners. A course with more than 9999 combinations lists
// only those some runner runs; `bounded` then names such courses.
std::vector<TKombiRow> BuildKombiList(db::Table &bahnen, db::Table &kat, db::Table &teiln, db::Table &teilnSt,
                                      QStringList *bounded = nullptr);

} // namespace rdesk
