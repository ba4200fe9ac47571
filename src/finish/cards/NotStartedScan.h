#pragma once
// Runners who did not start, found from the punches of the check stations
// (or of the start stations) read out of the controls: a runner with a chip,
// without a stored card and without a finish time whose chip has no such
// punch did not start.
//
// The scan only reads. What it finds is written by ApplyNotStarted in one
// transaction after the user has confirmed the list, so answering No, or an
// error, leaves every team as it was:
// - "set" marks the listed legs 1 ("N Ang") and puts legs marked 1 whose
//   runner did punch back to 0 ("OK");
// - "undo" puts the listed legs (marked 1, no punch) back to 0.
//
// Only legs with status 0 or 1 are considered; teams of the vacant club (0)
// are skipped; a category that is not found counts 10 legs.

#include "platform/db/Table.h"

#include <vector>

namespace rdesk {

// SIPunch mode of the check stations and of the start stations.
constexpr int CheckStationMode = 10;
constexpr int StartStationMode = 3;

struct TNotStartedTables
{
    db::Table &Teiln;
    db::Table &TeilnSt;
    db::Table &Kat;
    db::Table &SITeiln;
    db::Table &Punches;   // SIPunch
};

struct TNotStartedLeg
{
    int TeamId = -1;
    int Leg = -1;
    int RunnerId = -1;
};

struct TNotStartedScan
{
    int Punches = 0;      // punches of the chosen stations (rows, not chips)
    int Cards = 0;        // stored cards (rows of SITeiln)
    // In start-number order: the legs to mark (set) or to put back (undo).
    std::vector<TNotStartedLeg> Listed;
    // Set only: legs marked 1 whose runner punched at the chosen stations.
    std::vector<TNotStartedLeg> Punched;
};

// Counts the punches of the chosen stations and the stored cards.
void CountNotStartedInputs(TNotStartedTables t, bool checkStations, TNotStartedScan &scan);
// The scan over every team (by start number) and leg.
TNotStartedScan ScanNotStarted(TNotStartedTables t, bool checkStations, bool undo);
// Writes what the scan found, all or nothing. Each leg is looked at again as
// it is stored now: one that has a stored card or a finish by now, or whose
// status is no longer the one the scan found, is left alone and returned;
// teams that are gone are skipped.
std::vector<TNotStartedLeg> ApplyNotStarted(TNotStartedTables t, const TNotStartedScan &scan, bool undo);

} // namespace rdesk
