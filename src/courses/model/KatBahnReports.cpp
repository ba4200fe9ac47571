/*
 * Builds the figures for the course reports from the event's tables. LoadKatLegs and
 * CountTeamsPerKat each read a table once into plain lists and hashes, and CountBahnUse then works
 * on those alone, so it can be called for one course after another without further reading.
 * CountControlPassings takes the same category list but goes through the runners, loading the
 * course variant of each runner's leg and raising the counter of each requested control on it. The
 * table readers start at the first row and leave their table at its end.
 */
#include "courses/model/KatBahnReports.h"

#include "data/PmDBComp.h"
#include "devices/cards/SIKartenDB.h"
#include "platform/db/DataSet.h"

#include <algorithm>

namespace rdesk {

void TKatAnzList::Add(const QString &text, int teams, int runners)
{
    // The search needs m_items sorted already, which holds because Add is the one place that
    // inserts. With "D21" and "H21" in the list, another "D21" goes in at index 1.
    const auto at = std::upper_bound(m_items.begin(), m_items.end(), text,
                                     [](const QString &t, const TKatAnz &item) { return t < item.Text; });
    m_items.insert(at, TKatAnz{text, teams, runners});
}

QList<TKatLegs> LoadKatLegs(db::DataSet &kat)
{
    QList<TKatLegs> kats;
    for (kat.First(); !kat.Eof(); kat.Next()) {
        TKatLegs k;
        k.KatNr = FieldAsIntDef(kat.FieldByName(QStringLiteral("KatNr")));
        k.KatLang = kat.FieldByName(QStringLiteral("KatLang")).AsString();
        k.AnzL = FieldAsIntDef(kat.FieldByName(QStringLiteral("AnzL")));
        for (int leg = 1; leg <= MaxLegs; ++leg) {
            const db::Field &f = kat.FieldByName(QStringLiteral("BahnNr%1").arg(leg));
            // A leg without a course becomes -1; the counting functions treat 0 and below alike as
            // no course.
            k.BahnNr[std::size_t(leg - 1)] = f.IsNull() ? -1 : f.AsInteger();
        }
        kats << k;
    }
    return kats;
}

QHash<int, int> CountTeamsPerKat(db::DataSet &teiln)
{
    QHash<int, int> teams;
    for (teiln.First(); !teiln.Eof(); teiln.Next())
        ++teams[FieldAsIntDef(teiln.FieldByName(QStringLiteral("KatNr")))];
    return teams;
}

TBahnUse CountBahnUse(const QList<TKatLegs> &kats, const QHash<int, int> &teamsPerKat, int bahnNr, bool perKat,
                      TKatAnzList &lines)
{
    TBahnUse use;
    lines.Clear();
    for (const TKatLegs &k : kats) {
        // A category without teams gives 0 here, yet it still gets its line when one of its legs
        // runs the course.
        const int m = teamsPerKat.value(k.KatNr);
        int teams = 0;
        int runners = 0;
        bool runs = false;
        // AnzL comes from the table, so it is capped at MaxLegs to keep the index inside BahnNr.
        // With 3 teams, AnzL 4 and legs 5, 5, none, 5, course 5 gets 6 runners and 3 teams: the
        // gap at leg 3 ends the search.
        for (int leg = 1; leg <= std::min(k.AnzL, MaxLegs); ++leg) {
            const int nr = k.BahnNr[std::size_t(leg - 1)];
            if (nr <= 0)
                break;
            if (nr != bahnNr)
                continue;
            runners += m;
            if (!runs)
                teams = m;
            runs = true;
        }
        if (perKat && runs)
            lines.Add(k.KatLang, teams, runners);
        use.Teams += teams;
        use.Runners += runners;
    }
    return use;
}

QHash<int, int> CountControlPassings(const QList<int> &codes, db::DataSet &teilnSt, db::DataSet &teiln,
                                     db::DataSet &bahnen, db::DataSet &bahnTeil, const QList<TKatLegs> &kats,
                                     double eventDate, int zeroTime)
{
    QHash<int, int> counts;
    for (int code : codes)
        counts.insert(code, 0);
    QHash<int, int> katOfTeam;
    for (teiln.First(); !teiln.Eof(); teiln.Next())
        katOfTeam.insert(FieldAsIntDef(teiln.FieldByName(QStringLiteral("IdNr"))),
                         FieldAsIntDef(teiln.FieldByName(QStringLiteral("KatNr"))));
    QHash<int, const TKatLegs *> katByNr;
    // The hash points into `kats`, which must not change while it is in use.
    for (const TKatLegs &k : kats)
        katByNr.insert(k.KatNr, &k);
    QHash<int, int> startCode;
    for (bahnen.First(); !bahnen.Eof(); bahnen.Next())
        startCode.insert(FieldAsIntDef(bahnen.FieldByName(QStringLiteral("BahnNr"))),
                         FieldAsIntDef(bahnen.FieldByName(QStringLiteral("StartCodeNr"))));

    TDBSITeilnSatz card(-1, 0, eventDate, WKZeit(zeroTime), false);
    for (teilnSt.First(); !teilnSt.Eof(); teilnSt.Next()) {
        const auto team = katOfTeam.constFind(FieldAsIntDef(teilnSt.FieldByName(QStringLiteral("StIdNr"))));
        if (team == katOfTeam.constEnd())
            continue;
        const TKatLegs *kat = katByNr.value(team.value());
        const int leg = FieldAsIntDef(teilnSt.FieldByName(QStringLiteral("LNr")));
        // A category number that is not in the hash yields a null pointer, so that test comes
        // before the pointer is used.
        if (!kat || leg < 1 || leg > MaxLegs)
            continue;
        const int bahnNr = kat->BahnNr[std::size_t(leg - 1)];
        if (bahnNr <= 0)
            continue;
        card.LoadLegCourse(bahnNr, teilnSt.FieldByName(QStringLiteral("Var")).AsString(), bahnTeil);
        QList<int> passed;
        const auto start = startCode.constFind(bahnNr);
        if (start != startCode.constEnd() && start.value() > 0)
            passed << start.value();
        // toInt gives 0 for a text that is not a number, which counts only if 0 is among the codes
        // asked for.
        for (int i = 0; i < card.CourseCodes.Count(); ++i)
            passed << card.CourseCodes.Text(i).toInt();
        for (int code : passed) {
            // find instead of the index operator, which would add controls to the result that
            // nobody asked for.
            const auto it = counts.find(code);
            if (it != counts.end())
                ++it.value();
        }
    }
    return counts;
}

} // namespace rdesk
