/*
 * Moves the variant strings of relay runners between the event tables and the shared forking
 * rules. The functions that work on a whole event read the categories into a hash first, then join
 * runner to team to category to course in memory. The writers change TeilnSt rows inside one
 * transaction, cancel an open edit on an exception and pass it on. DistributeKombis and
 * CheckEventKombis get their strings through LoadTeamRunners; FillSingleVariants and
 * BuildKombiList walk the runner rows themselves. The tables belong to the caller, whose cursors
 * are moved and whose range and filter may be dropped.
 */
#include "courses/forking/KombiDb.h"

#include "data/PmDBComp.h"
#include "data/PostenCode.h"

#include "platform/db/Database.h"
#include "platform/db/Table.h"

#include <QHash>
#include <QSet>

#include <exception>
#include <map>

namespace rdesk {

namespace {

int fieldInt(const db::DataSet &ds, const QString &name)
{
    return FieldAsIntDef(ds.FieldByName(name));
}

// The parts of a Bahnen row that a leg needs; the course number itself is the key of the hash
// holding these.
struct CourseInfo
{
    QString bez;
    int anzTb = 0;
    int anzVar = 0;
};

// Walks the rows as the cursor presents them, since plain() is not applied here; a range or filter
// set by the caller limits the result. If a BahnNr occurs twice, the later row wins.
QHash<int, CourseInfo> loadCourses(db::Table &bahnen)
{
    QHash<int, CourseInfo> courses;
    for (bahnen.First(); !bahnen.Eof(); bahnen.Next())
        courses.insert(fieldInt(bahnen, QStringLiteral("BahnNr")),
                       {bahnen.FieldByName(QStringLiteral("Bez")).AsString(), fieldInt(bahnen, QStringLiteral("AnzTb")),
                        fieldInt(bahnen, QStringLiteral("AnzVar"))});
    return courses;
}

// The numbers are kept for all MaxLegs columns, also for those past anzL; legCoursesOf does the
// cutting.
struct KatInfo
{
    int anzL = 0;
    TLegCourseNumbers numbers{};
};

QHash<int, KatInfo> loadKats(db::Table &kat)
{
    QHash<int, KatInfo> kats;
    for (kat.First(); !kat.Eof(); kat.Next()) {
        KatInfo info;
        info.anzL = fieldInt(kat, QStringLiteral("AnzL"));
        for (int i = 0; i < MaxLegs; ++i)
            info.numbers[std::size_t(i)] = fieldInt(kat, QStringLiteral("BahnNr%1").arg(i + 1));
        kats.insert(fieldInt(kat, QStringLiteral("KatNr")), info);
    }
    return kats;
}

// In-memory counterpart of LoadLegCourses. A leg keeps its default entry when its number is not
// positive or the course is unknown: with anzL 3 and the numbers 5, 0, 7, leg 2 stays default, and
// leg 3 too if there is no course 7.
TLegCourses legCoursesOf(const KatInfo &kat, const QHash<int, CourseInfo> &courses)
{
    TLegCourses legs{};
    for (int i = 0; i < MaxLegs && i < kat.anzL; ++i) {
        const int nr = kat.numbers[std::size_t(i)];
        const auto it = courses.constFind(nr);
        if (nr > 0 && it != courses.constEnd())
            legs[std::size_t(i)] = {nr, it->bez, it->anzTb, it->anzVar};
    }
    return legs;
}

// Positions every cursor in plain table order without range or filter.
void plain(db::Table &t)
{
    t.CancelRange();
    if (t.Filtered())
        t.SetFiltered(false);
}

// Reads the rows again when another cursor wrote the table meanwhile.
void current(db::Table &t)
{
    // A table in an edit or insert state is passed over, so that no refresh runs in the middle of
    // a change.
    if (t.State() == db::dsBrowse && t.Stale())
        t.Refresh();
}

} // namespace

// Resets the three outputs first, so a missing category leaves default legs, numbers of -1 and
// anzL 0. anzL is handed back as stored and may exceed MaxLegs; callers bound it before they index
// with it. The cursors of both tables move.
bool LoadLegCourses(db::DataSet &kat, db::DataSet &bahnen, int katNr, TLegCourses &legs,
                    TLegCourseNumbers &numbers, int &anzL)
{
    legs = {};
    numbers.fill(-1);
    anzL = 0;
    if (!kat.Locate(QStringLiteral("KatNr"), katNr))
        return false;
    anzL = fieldInt(kat, QStringLiteral("AnzL"));
    for (int i = 1; i <= MaxLegs; ++i) {
        const int nr = fieldInt(kat, QStringLiteral("BahnNr%1").arg(i));
        numbers[std::size_t(i - 1)] = nr;
        // The search comes last in the condition: legs past anzL and numbers of 0 or less never
        // move the cursor of bahnen.
        if (i <= anzL && nr > 0 && bahnen.Locate(QStringLiteral("BahnNr"), nr))
            legs[std::size_t(i - 1)] = {nr, bahnen.FieldByName(QStringLiteral("Bez")).AsString(),
                                        fieldInt(bahnen, QStringLiteral("AnzTb")),
                                        fieldInt(bahnen, QStringLiteral("AnzVar"))};
    }
    return true;
}

void WriteTeamVariants(db::Table &teilnSt, int teamId, int anzL, const QStringList &vars)
{
    db::Transaction tx(*teilnSt.GetDatabase());
    try {
        for (int n = 1; n <= anzL && n <= MaxLegs; ++n) {
            if (!teilnSt.Locate(QStringLiteral("StIdNr;LNr"), QVariantList{teamId, n}))
                continue;
            teilnSt.Edit();
            // Legs count from 1 and vars from 0, so leg 3 takes vars[2]. When vars holds only two
            // strings, leg 3 is emptied and does not keep its old string.
            teilnSt.FieldByName(QStringLiteral("Var")).SetAsString(n - 1 < vars.size() ? vars.at(n - 1).toUpper()
                                                                                       : QString());
            teilnSt.Post();
        }
        tx.commit();
    } catch (...) {
        // A failed write can leave the row open for editing; cancelling brings the cursor back to
        // browsing before the caller sees the exception.
        if (teilnSt.State() == db::dsEdit)
            teilnSt.Cancel();
        throw;
    }
}

// One pass over TeilnSt, with a map from team id to slot, so the result follows teamIds and not
// the table order. A team without runner rows keeps an empty legs map. The ids have to be
// distinct: for a repeated id only its last slot would be filled.
std::vector<TTeamRunners> LoadTeamRunners(db::Table &teilnSt, const std::vector<int> &teamIds)
{
    std::vector<TTeamRunners> teams(teamIds.size());
    QHash<int, int> position;
    for (std::size_t i = 0; i < teamIds.size(); ++i) {
        teams[i].IdNr = teamIds[i];
        position.insert(teamIds[i], int(i));
    }
    plain(teilnSt);
    // The fields are looked up by name once here and read by index in the loop, which goes over
    // the runners of the whole event.
    const int fId = teilnSt.FieldByName(QStringLiteral("IdNr")).Index();
    const int fTeam = teilnSt.FieldByName(QStringLiteral("StIdNr")).Index();
    const int fLeg = teilnSt.FieldByName(QStringLiteral("LNr")).Index();
    const int fVar = teilnSt.FieldByName(QStringLiteral("Var")).Index();
    for (teilnSt.First(); !teilnSt.Eof(); teilnSt.Next()) {
        const auto it = position.constFind(FieldAsIntDef(teilnSt.Fields(fTeam)));
        if (it == position.constEnd())
            continue;
        teams[std::size_t(*it)].legs[FieldAsIntDef(teilnSt.Fields(fLeg))] = {FieldAsIntDef(teilnSt.Fields(fId)),
                                                                             teilnSt.Fields(fVar).AsString()};
    }
    return teams;
}

// All new strings are computed before the first write, so a template is never read after it was
// changed. LoadTeamRunners has already dropped range and filter, so the walk below meets every
// runner row and picks out those in byRunner.
int DistributeKombis(db::Table &teilnSt, const std::vector<int> &teamIds, int n, const std::function<void()> &step)
{
    const std::vector<TTeamRunners> teams = LoadTeamRunners(teilnSt, teamIds);
    const std::vector<TRunnerVar> updates = DistributeStrings(teams, n);
    QHash<int, QString> byRunner;
    byRunner.reserve(int(updates.size()));
    for (const TRunnerVar &u : updates)
        byRunner.insert(u.runnerId, u.var);
    const int fId = teilnSt.FieldByName(QStringLiteral("IdNr")).Index();
    const int fVar = teilnSt.FieldByName(QStringLiteral("Var")).Index();
    int written = 0;
    db::Transaction tx(*teilnSt.GetDatabase());
    try {
        for (teilnSt.First(); !teilnSt.Eof(); teilnSt.Next()) {
            const auto it = byRunner.constFind(FieldAsIntDef(teilnSt.Fields(fId)));
            if (it == byRunner.constEnd())
                continue;
            teilnSt.Edit();
            teilnSt.Fields(fVar).SetAsString(*it);
            teilnSt.Post();
            ++written;
            // Runs after the Post but before the commit: an exception thrown by the callback
            // therefore undoes the whole distribution.
            if (step)
                step();
        }
        tx.commit();
    } catch (...) {
        if (teilnSt.State() == db::dsEdit)
            teilnSt.Cancel();
        throw;
    }
    teilnSt.Refresh();
    return written;
}

// Works in three stages: the single string per category and leg, then the teams of those
// categories, then one pass over the runner rows. If no category has such a leg, it returns before
// a transaction is opened.
int FillSingleVariants(db::Table &kat, db::Table &bahnen, db::Table &teiln, db::Table &teilnSt,
                       const QList<int> &katNrs)
{
    for (db::Table *t : {&kat, &bahnen, &teiln, &teilnSt})
        current(*t);
    const QHash<int, CourseInfo> courses = loadCourses(bahnen);
    const QHash<int, KatInfo> kats = loadKats(kat);
    // The single variant string of each leg of each category, where it has one.
    QHash<int, std::array<QString, MaxLegs>> singles;
    for (auto it = kats.constBegin(); it != kats.constEnd(); ++it) {
        if (!katNrs.isEmpty() && !katNrs.contains(it.key()))
            continue;
        const TLegCourses legs = legCoursesOf(*it, courses);
        std::array<QString, MaxLegs> strings;
        bool any = false;
        for (int i = 0; i < MaxLegs; ++i) {
            strings[std::size_t(i)] = SingleVariantString(legs[std::size_t(i)].AnzTb, legs[std::size_t(i)].AnzVar);
            any = any || !strings[std::size_t(i)].isEmpty();
        }
        // Categories without such a leg are left out, which lets singles.contains() serve as the
        // team filter further down.
        if (any)
            singles.insert(it.key(), strings);
    }
    if (singles.isEmpty())
        return 0;
    QHash<int, int> teamKat;
    plain(teiln);
    for (teiln.First(); !teiln.Eof(); teiln.Next()) {
        const int katNr = fieldInt(teiln, QStringLiteral("KatNr"));
        if (singles.contains(katNr))
            teamKat.insert(fieldInt(teiln, QStringLiteral("IdNr")), katNr);
    }
    plain(teilnSt);
    const int fTeam = teilnSt.FieldByName(QStringLiteral("StIdNr")).Index();
    const int fLeg = teilnSt.FieldByName(QStringLiteral("LNr")).Index();
    const int fVar = teilnSt.FieldByName(QStringLiteral("Var")).Index();
    int written = 0;
    db::Transaction tx(*teilnSt.GetDatabase());
    try {
        for (teilnSt.First(); !teilnSt.Eof(); teilnSt.Next()) {
            const auto team = teamKat.constFind(FieldAsIntDef(teilnSt.Fields(fTeam)));
            const int leg = FieldAsIntDef(teilnSt.Fields(fLeg));
            // The leg has to be tested before it is used as index leg - 1 below. Runners past the
            // category's AnzL are left alone: with AnzL 3, a row with LNr 4 is passed over.
            if (team == teamKat.constEnd() || leg < 1 || leg > MaxLegs || leg > kats.value(*team).anzL)
                continue;
            const QString single = singles.value(*team)[std::size_t(leg - 1)]; // a copy: value() gives a temporary
            if (!TakesSingleVariant(teilnSt.Fields(fVar).AsString(), single))
                continue;
            teilnSt.Edit();
            teilnSt.Fields(fVar).SetAsString(single);
            teilnSt.Post();
            ++written;
        }
        tx.commit();
    } catch (...) {
        if (teilnSt.State() == db::dsEdit)
            teilnSt.Cancel();
        throw;
    }
    if (written > 0)
        teilnSt.Refresh();
    return written;
}

// teamIds and teamKats run in parallel, and LoadTeamRunners returns its teams in the order of
// teamIds, so one index i serves all three vectors.
std::vector<TTeamCheck> CheckEventKombis(db::Table &kat, db::Table &bahnen, db::Table &teiln, db::Table &teilnSt)
{
    const QHash<int, CourseInfo> courses = loadCourses(bahnen);
    const QHash<int, KatInfo> kats = loadKats(kat);
    std::vector<int> teamIds;
    std::vector<int> teamKats;
    plain(teiln);
    for (teiln.First(); !teiln.Eof(); teiln.Next()) {
        teamIds.push_back(fieldInt(teiln, QStringLiteral("IdNr")));
        teamKats.push_back(fieldInt(teiln, QStringLiteral("KatNr")));
    }
    const std::vector<TTeamRunners> runners = LoadTeamRunners(teilnSt, teamIds);
    // Teams of one category share their leg courses, so these are resolved once per category and
    // then reused.
    QHash<int, TLegCourses> legCache;
    std::vector<TTeamCheck> failures;
    for (std::size_t i = 0; i < teamIds.size(); ++i) {
        const auto katIt = kats.constFind(teamKats[i]);
        if (katIt == kats.constEnd())
            continue;
        auto legsIt = legCache.find(teamKats[i]);
        if (legsIt == legCache.end())
            legsIt = legCache.insert(teamKats[i], legCoursesOf(*katIt, courses));
        QStringList vars;
        for (int leg = 1; leg <= katIt->anzL && leg <= MaxLegs; ++leg) {
            // A leg without a runner row counts as an empty string, which keeps vars aligned with
            // the legs: with AnzL 4 and no row for leg 2, vars[1] is empty and vars[2] still
            // belongs to leg 3.
            const auto r = runners[i].legs.find(leg);
            vars << (r == runners[i].legs.end() ? QString() : r->second.second);
        }
        const TVariantCheck check = CheckTeamVariants(katIt->anzL, vars, *legsIt, katIt->numbers);
        // A team with no string at all is passed over like one that is in order; only partly or
        // wrongly filled teams are listed.
        if (check.kind != TVariantCheck::Ok && check.kind != TVariantCheck::AllEmpty)
            failures.push_back({teamIds[i], check});
    }
    return failures;
}

// Collects the strings in use per course number first, across legs and categories, then expands
// each course against that set. "ab" on leg 1 and "AB" on leg 3 of the same course count as one
// combination in use.
std::vector<TKombiRow> BuildKombiList(db::Table &bahnen, db::Table &kat, db::Table &teiln, db::Table &teilnSt,
                                      QStringList *bounded)
{
    // Used combinations per course, from the runners' strings.
    const QHash<int, KatInfo> kats = loadKats(kat);
    QHash<int, int> teamKat;
    plain(teiln);
    for (teiln.First(); !teiln.Eof(); teiln.Next())
        teamKat.insert(fieldInt(teiln, QStringLiteral("IdNr")), fieldInt(teiln, QStringLiteral("KatNr")));
    QHash<int, QSet<QString>> used;
    plain(teilnSt);
    for (teilnSt.First(); !teilnSt.Eof(); teilnSt.Next()) {
        const auto team = teamKat.constFind(fieldInt(teilnSt, QStringLiteral("StIdNr")));
        if (team == teamKat.constEnd())
            continue;
        const auto k = kats.constFind(*team);
        const int leg = fieldInt(teilnSt, QStringLiteral("LNr"));
        if (k == kats.constEnd() || leg < 1 || leg > MaxLegs)
            continue;
        const int course = k->numbers[std::size_t(leg - 1)];
        const QString var = teilnSt.FieldByName(QStringLiteral("Var")).AsString().toUpper();
        if (course > 0 && !var.isEmpty())
            used[course].insert(var);
    }
    std::vector<TKombiRow> rows;
    plain(bahnen);
    for (bahnen.First(); !bahnen.Eof(); bahnen.Next()) {
        const int nr = fieldInt(bahnen, QStringLiteral("BahnNr"));
        const QString bez = bahnen.FieldByName(QStringLiteral("Bez")).AsString();
        const int anzTb = fieldInt(bahnen, QStringLiteral("AnzTb"));
        const int anzVar = fieldInt(bahnen, QStringLiteral("AnzVar"));
        // The lookup adds an empty set for a course without runners, so the reference is valid in
        // both cases; nothing is inserted into the hash while it is held.
        const QSet<QString> &courseUse = used[nr];
        // Such a course is not expanded. Its rows come from the strings in use, without those that
        // do not fit its AnzTb and AnzVar, and they need sorting because a QSet has no defined
        // order.
        if (KombiCountExceedsLimit(anzTb, anzVar)) {
            if (bounded)
                *bounded << QStringLiteral("%1 %2").arg(nr).arg(bez);
            QStringList list;
            for (const QString &var : courseUse) {
                if (IsCombinationOf(var, anzTb, anzVar))
                    list << var;
            }
            list.sort();
            for (const QString &var : list)
                rows.push_back({nr, var, bez, 1});
            continue;
        }
        // The rows come from the course, so a runner's string that is no combination of it gets no
        // row here.
        for (const QString &var : Combinations(anzTb, anzVar))
            rows.push_back({nr, var, bez, courseUse.contains(var) ? 1 : 0});
    }
    return rows;
}

} // namespace rdesk
