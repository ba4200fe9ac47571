#pragma once
// A whole relay race run through the program, offscreen: a fresh program
// folder with the real main window and every area's registration, a new
// event with SportIdent timing, the entry list imported through the team
// import window, the forked courses imported with their variants
// distributed automatically, start numbers drawn and the start list written,
// the race's cards entered at the finish with the mass start and the pursuit
// restart at their times, and the results: stored places, result lists and
// the IOF XML result list. Every team's time, status and place is then
// compared with the results worked out from the generated data.
//
// The scenario needs a QApplication (offscreen); it installs a message
// service of its own for as long as it runs, which answers the program's
// questions as an organiser would and records every box. It is shared by
// the scenario test (small size) and the race benchmark (full size).

#include "race/RaceData.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

namespace rdesk::race {

struct TScenarioOptions
{
    TRaceSize Size;
    QString Folder;       // the program folder (empty, writable)
    QString RefDir;       // the IOF DTD lies in <RefDir>/iof; empty: no validation
    QString ResourcesDir; // the shipped language table and layouts
    bool Printouts = true; // PDF and HTML files of the lists
    QString ScreenshotDir; // pictures of the start and result lists; empty: none
    // Called after each step with its name and wall time (ms).
    std::function<void(const QString &step, double ms)> StepDone;
    // The race day (RunRaceDay of the finish desks): when set, the cards are
    // read at the finish desk processes over the simulated station, and the
    // manual times typed at the manual desk, in phases between the mass
    // starts and restarts; the desk is killed once in the largest phase.
    // Empty: the cards go through the batch card entry in this process.
    std::function<TRaceDayReport(const TRaceDayOptions &)> RaceDay;
    double RaceDaySpeed = 10.0;
    int AutoPrintSecs = 60; // race seconds between two automatic prints (largest phase)
};

struct TScenarioReport
{
    QStringList Problems;               // empty when the race passed
    QList<QPair<QString, double>> Steps; // step name, wall time in ms
    int Teams = 0, Runners = 0, Cards = 0, CardsEntered = 0;
    int Compared = 0, Differences = 0;
    int RestartCompared = 0, RestartDifferences = 0;
    QStringList Messages;               // every message box shown
    QStringList Files;                  // the files written (PDF, HTML, XML)
    // The race day's figures over all its phases (with RaceDay set).
    TRaceDayReport RaceDayFigures;
    int RaceDayPhases = 0;
    qint64 PeakRssKb = 0;
    TRaceDay Day;                       // what the race was
};

TScenarioReport RunScenario(const TScenarioOptions &options);

} // namespace rdesk::race
