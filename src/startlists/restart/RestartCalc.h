#pragma once
// The pursuit restart of a later leg: the leading team after the leg before
// the restart leg starts its runner at RestartZ, every other team later by
// exactly its gap behind the leader, teams more than RestartL behind and
// teams without a valid standing together at RestartZM; teams without a
// complete standing get no restart start.
//
// The rules are value functions; TRestartCalc applies them to the event's
// team table in one transaction.

#include "data/WKZeit.h"

#include <QString>

#include <functional>
#include <vector>

namespace rdesk {

class TRlyWKDaten;

namespace db {
class Table;
} // namespace db

// The restart settings of a category.
struct TRestartSettings
{
    int restartStr = -1;         // restart leg; 0: no restart; below 0: not set
    WKZeit restartZ = NoTime;    // start of the leader
    WKZeit restartL = NoTime;    // largest gap carried into the pursuit
    WKZeit restartZM = NoTime;   // restart mass start
};

// Order key of a team's standing: its time when the status is OK, else
// NoTime plus the status's place in the result order.
WKZeit RestartKey(WKZeit time, int status);

// True when a team with this standing takes part in the restart: it has a
// complete result or a status, and its first runner started.
inline bool HasRestartStanding(WKZeit time, int status)
{
    return !((time == NoTime && status == 0) || status == 1);
}

struct TRestartTeam
{
    int IdNr = 0;
    WKZeit time = NoTime;   // team time after the leg before the restart leg
    int status = 0;         // run status after that leg
};

struct TRestartStart
{
    int IdNr = 0;
    WKZeit start = NoTime;
};

// The restart start of every team, in standing order (teams without a
// standing last, with NoTime). `ranked` tells whether any team had a standing.
std::vector<TRestartStart> PursuitStarts(const std::vector<TRestartTeam> &teams, const TRestartSettings &s,
                                         bool &ranked);

// The check of a category's restart settings before it is stored: empty when
// they may be stored, else the message and the field to focus ("" none).
// Without a restart (leg 0) no times are needed; a restart of leg 1 has no
// standing to start from and is refused.
struct TRestartCheck
{
    QString message;
    QString field;
    bool ok() const { return message.isEmpty(); }
};
TRestartCheck CheckRestartSettings(const TRestartSettings &s, int anzL, WKZeit startZ1);

// One line of the computation's log.
struct TRestartLogLine
{
    QString katLang;
    QString message;
};

// The computation on the tables: `kat` the categories (primary order), `teiln`
// the team table (opened exclusively by the caller).
class TRestartCalc
{
public:
    TRestartCalc(TRlyWKDaten &daten, db::Table &kat, db::Table &teiln) : m_daten(daten), m_kat(kat), m_teiln(teiln) {}

    // A team of a restart category (leg 2 or later) without a complete
    // standing before its restart leg.
    bool HasIncompleteStanding();
    // A runner of a restart leg with a finish time.
    bool HasRestartFinish();
    // Writes the restart start of every team of every restart category, all
    // in one transaction (an error passes on after the rollback); one log
    // line per category. `step` runs before each category.
    std::vector<TRestartLogLine> Compute(const std::function<void(const QString &katLang)> &step = {});

private:
    template <typename F> void forRestartTeams(int minLeg, F visit);

    TRlyWKDaten &m_daten;
    db::Table &m_kat;
    db::Table &m_teiln;
};

} // namespace rdesk
