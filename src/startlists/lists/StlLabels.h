#pragma once
// Labels of the start lists: one label per runner, filled with the event's
// name, the team, its category with the start time, the course of the
// runner's leg and the runner. Works on cursors its window owns and writes
// into any label job, so a test can record what a label gets.

#include "startlists/lists/StlListRows.h"

namespace rdesk {

class ILabelJob;

// Label field ids the start lists fill beside those of the record fills.
enum TStlLabelField : int {
    slfStartZeit = 4,    // start time of the team's category
    slfEventName = 12,   // the event's name
};

class TStlLabelFill
{
public:
    TStlLabelFill(ILabelJob &job, TRlyWKDaten &daten, db::Table &teiln, db::Table &teilnSt, db::Table &kat,
                  db::Table &club, db::Table &bahnen);

    TStlFormat Format;
    QString EventName;

    // The labels of one listed team, whose first label the caller has
    // begun: every runner of leg `leg` (0: of every leg) in leg order, a new
    // label for each runner after the first. Nothing when the team is gone.
    void FillTeam(int idNr, int leg);
    // The label of one listed team of a restart list: its runner of the
    // category's restart leg. Nothing when the team, its category or that
    // runner is missing or the category has no restart.
    void FillRestartTeam(int idNr);
    // Fills the current label from the current team and runner.
    void FillRunnerLabel();

private:
    ILabelJob &m_job;
    TRlyWKDaten &m_daten;
    db::Table &m_teiln;
    db::Table &m_teilnSt;
    db::Table &m_kat;
    db::Table &m_club;
    db::Table &m_bahnen;
};

} // namespace rdesk
