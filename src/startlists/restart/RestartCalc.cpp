/*
 * Works out when each team's restart runner starts and writes that time to the team table. Value
 * functions hold the rules: one turns standings into starts, another checks a category's settings.
 * The class walks the categories and their teams with two table cursors it shares with the caller,
 * takes the standings from the event data object and passes them to the rules. Its two yes/no
 * queries only read; Compute writes, inside one transaction. These methods move the cursors and
 * change the index and range of the tables, so a caller cannot rely on its old position
 * afterwards.
 */
#include "startlists/restart/RestartCalc.h"

#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"
#include "devices/cards/LegRejudge.h"
#include "platform/Errors.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"

#include <QHash>

#include <algorithm>

namespace rdesk {

namespace {

const QString KatNrField = QStringLiteral("KatNr");

int intOr(const db::Field &f, int none)
{
    return f.IsNull() ? none : f.AsInteger();
}

// Counts a negative value as missing just like NoTime, so the later comparisons in
// CheckRestartSettings work on real values of the three settings.
bool missingTime(WKZeit t)
{
    return t < 0 || t == NoTime;
}

} // namespace

// The time is ignored once the status is 1 or more, so teams with the same status get the same key
// and rank as equals.
WKZeit RestartKey(WKZeit time, int status)
{
    if (status < 1)
        return time;
    return NoTime + StatusRank(status);
}

// Splits off the teams without a standing, sorts the rest by key and measures each gap from the
// first. With restartZ 36000, restartL 1800 and restartZM 39600, team times 5000, 5300 and 7000
// have gaps 0, 300 and 2000 and start at 36000, 36300 and 39600.
std::vector<TRestartStart> PursuitStarts(const std::vector<TRestartTeam> &teams, const TRestartSettings &s,
                                         bool &ranked)
{
    struct Entry
    {
        int IdNr;
        WKZeit key;
    };
    std::vector<Entry> standing;
    std::vector<TRestartStart> none;
    for (const TRestartTeam &t : teams) {
        if (HasRestartStanding(t.time, t.status))
            standing.push_back({t.IdNr, RestartKey(t.time, t.status)});
        else
            none.push_back({t.IdNr, NoTime});
    }
    // Equal keys are ordered by IdNr, so the result does not depend on the order in which the
    // teams were read.
    std::stable_sort(standing.begin(), standing.end(), [](const Entry &a, const Entry &b) {
        return a.key != b.key ? a.key < b.key : a.IdNr < b.IdNr;
    });
    ranked = !standing.empty();
    std::vector<TRestartStart> starts;
    starts.reserve(teams.size());
    if (ranked) {
        const WKZeit k0 = standing.front().key;
        for (const Entry &e : standing) {
            const WKZeit gap = DiffWKZeit(e.key, k0);
            // The comparison is strict: a gap of exactly restartL still starts in the pursuit.
            starts.push_back({e.IdNr, gap > s.restartL ? s.restartZM : AddWKZeit(s.restartZ, gap)});
        }
    }
    starts.insert(starts.end(), none.begin(), none.end());
    return starts;
}

// The first rule that fails decides the message. The leg is judged before the times because leg 0
// needs none and returns early with an empty, accepting result.
TRestartCheck CheckRestartSettings(const TRestartSettings &s, int anzL, WKZeit startZ1)
{
    const QString incomplete = QStringLiteral("unvollstaendige Eingabe");
    if (s.restartStr < 0)
        return {incomplete, QStringLiteral("RestartStr")};
    if (s.restartStr > anzL)
        return {Translate(QStringLiteral("Anzahl Laeufer dieser Kategorie:")) + QLatin1Char(' ') + QString::number(anzL),
                QString()};
    if (s.restartStr == 0)
        return {};
    if (s.restartStr == 1)
        return {QStringLiteral("Ein Neustart ist erst ab der 2. Strecke moeglich."), QStringLiteral("RestartStr")};
    if (missingTime(s.restartZ))
        return {incomplete, QStringLiteral("RestartZ")};
    if (missingTime(s.restartL))
        return {incomplete, QStringLiteral("RestartL")};
    if (missingTime(s.restartZM))
        return {incomplete, QStringLiteral("RestartZM")};
    // Both order checks are strict, so a restart at the very time of startZ1, or a mass start at
    // the very time of the restart, is refused too.
    if (!(startZ1 < s.restartZ))
        return {QStringLiteral("Neustart frueher als Startzeit"), QStringLiteral("RestartZ")};
    if (!(s.restartZ < s.restartZM))
        return {QStringLiteral("Massenstart frueher als Neustart"), QStringLiteral("RestartZM")};
    return {};
}

// Calls visit with the restart leg while m_kat and m_teiln stand on the category and team
// concerned, so the visitor can read both rows directly. A true result ends the whole walk, not
// just the category; the range is cancelled on that path as well. A category with an empty
// RestartStr counts as -1 and is skipped.
template <typename F> void TRestartCalc::forRestartTeams(int minLeg, F visit)
{
    m_kat.SetIndexName(QString());
    m_kat.CancelRange();
    // SetRange below filters by category number and therefore needs this index.
    m_teiln.SetIndexName(KatNrField);
    for (m_kat.First(); !m_kat.Eof(); m_kat.Next()) {
        const int n = intOr(m_kat.FieldByName(QStringLiteral("RestartStr")), -1);
        if (n < minLeg)
            continue;
        const int kat = m_kat.FieldByName(KatNrField).AsInteger();
        m_teiln.SetRange({kat}, {kat});
        for (m_teiln.First(); !m_teiln.Eof(); m_teiln.Next()) {
            if (visit(n)) {
                m_teiln.CancelRange();
                return;
            }
        }
        m_teiln.CancelRange();
    }
}

// Starts at leg 2 because the standing covers the legs before the restart, n - 1 of them. A team
// with no time but a status other than 0 does not count as incomplete.
bool TRestartCalc::HasIncompleteStanding()
{
    bool found = false;
    forRestartTeams(2, [&](int n) {
        bool flag = false;
        int status = 0;
        const WKZeit t = m_daten.ComputeTeamResult(n - 1, m_teiln, m_kat, flag, status);
        found = t == NoTime && status == 0;
        return found;
    });
    return found;
}

// An empty finish field and a stored NoTime both mean no finish. The walk stops at the first
// finish found, so the flag is not overwritten by a later team.
bool TRestartCalc::HasRestartFinish()
{
    bool found = false;
    forRestartTeams(1, [&](int n) {
        const db::Field &f = m_teiln.FieldByName(QStringLiteral("Ziel") + QString::number(n));
        found = !f.IsNull() && f.AsInteger() != NoTime;
        return found;
    });
    return found;
}

// Handles each category in two passes: first all standings are read, then the starts are written,
// since no start can be computed before the leader is known.
std::vector<TRestartLogLine> TRestartCalc::Compute(const std::function<void(const QString &)> &step)
{
    std::vector<TRestartLogLine> log;
    m_kat.SetIndexName(QString());
    m_kat.CancelRange();
    m_teiln.SetIndexName(KatNrField);
    m_teiln.CancelRange();
    try {
        db::Transaction tx(*m_teiln.GetDatabase());
        const TEventTiming timing = TEventTiming::Current();
        // One card cursor for every team the restart moves (opened inside
        // the transaction: what it reads stays true while it lasts).
        db::Table siTeiln;
        siTeiln.SetDatabaseName(m_teiln.DatabaseName());
        siTeiln.SetTableName(QStringLiteral("SITeiln"));
        siTeiln.Open();
        TDBSITeilnSatz card(-1, 0, timing.ZeroDate, timing.ZeroTime, false);
        const TSettleCards lent{&siTeiln, &card};
        for (m_kat.First(); !m_kat.Eof(); m_kat.Next()) {
            const QString katLang = m_kat.FieldByName(QStringLiteral("KatLang")).AsString();
            if (step)
                step(katLang);
            TRestartSettings s;
            s.restartStr = intOr(m_kat.FieldByName(QStringLiteral("RestartStr")), -1);
            // An unset leg, leg 0 and legs above 10 are logged and leave the category's teams
            // untouched.
            if (s.restartStr <= 0 || s.restartStr > 10) {
                log.push_back({katLang, QStringLiteral("+++ Kein Neustart in dieser Kategorie")});
                continue;
            }
            s.restartZ = intOr(m_kat.FieldByName(QStringLiteral("RestartZ")), NoTime);
            s.restartL = intOr(m_kat.FieldByName(QStringLiteral("RestartL")), NoTime);
            s.restartZM = intOr(m_kat.FieldByName(QStringLiteral("restartZM")), NoTime);
            const int kat = m_kat.FieldByName(KatNrField).AsInteger();
            m_teiln.SetRange({kat}, {kat});
            std::vector<TRestartTeam> teams;
            // Starts come back in standing order, not table order; the bookmarks lead from an IdNr
            // to its row.
            QHash<int, db::Bookmark> rows;
            db::Field &idNr = m_teiln.FieldByName(QStringLiteral("IdNr"));
            db::Field &start = m_teiln.FieldByName(QStringLiteral("Start") + QString::number(s.restartStr));
            for (m_teiln.First(); !m_teiln.Eof(); m_teiln.Next()) {
                TRestartTeam t;
                t.IdNr = idNr.AsInteger();
                bool flag = false;
                t.time = m_daten.ComputeTeamResult(s.restartStr - 1, m_teiln, m_kat, flag, t.status);
                teams.push_back(t);
                if (!rows.contains(t.IdNr))
                    rows.insert(t.IdNr, m_teiln.GetBookmark());
            }
            bool ranked = false;
            for (const TRestartStart &st : PursuitStarts(teams, s, ranked)) {
                m_teiln.GotoBookmark(rows.value(st.IdNr));
                // A start that already matches is not written and its finishes are not judged
                // again. An empty field counts as NoTime, so it stays empty for a team without a
                // standing.
                if (intOr(start, NoTime) == st.start)
                    continue;
                m_teiln.Edit();
                // A team without a standing receives NoTime here, which clears a start left from
                // an earlier computation.
                start.SetAsInteger(st.start);
                // The pursuit start moved: an SI-card 5 finish of the
                // restart leg (and of those after it) is placed against it.
                RejudgeSi5Finishes(m_teiln, timing, lent);
                m_teiln.Post();
            }
            m_teiln.CancelRange();
            // When no team has a standing the line reports an error, yet the loop goes on and the
            // other categories are still committed.
            log.push_back({katLang, ranked ? QStringLiteral("OK")
                                           : QStringLiteral("*** Fehler: Zwischenstand kann nicht berechnet werden")});
        }
        tx.commit();
    } catch (...) {
        // The transaction object is already destroyed when this handler runs. An open edit is
        // dropped first, then the range is lifted and the table reread. A standard exception
        // during this cleanup is only logged, so the original error is the one passed on.
        try {
            if (m_teiln.State() == db::dsEdit)
                m_teiln.Cancel();
            m_teiln.CancelRange();
            m_teiln.Refresh();
        } catch (const std::exception &) {
            logDiscardedError("restart");
        }
        throw;
    }
    return log;
}

} // namespace rdesk
