#pragma once
// What the reports of the leg-courses window count: the teams and runners of
// each course (with a line per category), and how many runners pass each
// control on the course variant of their leg.

#include "courses/model/BahnModel.h"

#include <QHash>
#include <QList>
#include <QString>

#include <vector>

namespace rdesk {

namespace db {
class DataSet;
}

// One category's line of the course count report.
struct TKatAnz
{
    QString Text;       // KatLang
    int AnzTeiln = 0;   // teams
    int AnzLaeufer = 0; // runners
};

// The category lines of a course, ordered by Text in plain character-code
// order; a line equal to existing ones goes after them.
class TKatAnzList
{
public:
    void Add(const QString &text, int teams, int runners);
    void Clear() { m_items.clear(); }
    int Count() const { return int(m_items.size()); }
    const TKatAnz &Item(int i) const { return m_items.at(std::size_t(i)); }

private:
    std::vector<TKatAnz> m_items;
};

// A category with the courses of its legs.
struct TKatLegs
{
    int KatNr = 0;
    QString KatLang;
    int AnzL = 0;
    TLegCourseNumbers BahnNr{};
};

// Every category of `kat`, from its first row in the table's order.
QList<TKatLegs> LoadKatLegs(db::DataSet &kat);
// KatNr -> number of its teams (every row of `teiln`, vacant teams too).
QHash<int, int> CountTeamsPerKat(db::DataSet &teiln);

struct TBahnUse
{
    int Teams = 0;
    int Runners = 0;
};

// Teams and runners of course `bahnNr`: a category's legs are looked at from
// leg 1 up to AnzL and no further than the first leg without a course; each
// leg on the course adds the category's teams to its runners, and the
// category's teams count once. With `perKat` each category that runs the
// course gets its line in `lines` (emptied first).
TBahnUse CountBahnUse(const QList<TKatLegs> &kats, const QHash<int, int> &teamsPerKat, int bahnNr, bool perKat,
                      TKatAnzList &lines);

// Runners passing each of `codes` (code -> count, every code present): the
// control list of each runner's leg course variant (the card record's
// loader, from `bahnTeil`, index "TbNrVar"), preceded by the course's start
// code when it has one; a control twice on a course counts twice. Runners
// whose team or category is gone, or whose leg has no course, count for
// nothing.
QHash<int, int> CountControlPassings(const QList<int> &codes, db::DataSet &teilnSt, db::DataSet &teiln,
                                     db::DataSet &bahnen, db::DataSet &bahnTeil, const QList<TKatLegs> &kats,
                                     double eventDate, int zeroTime);

} // namespace rdesk
