#pragma once
// The stations read out of SportIdent control stations in the event: one row
// per station in `SIStation`, one row per stored punch in `SIPunch`, with the
// punch's event time computed from the event's zero weekday and zero time.

#include "data/WKZeit.h"

namespace rdesk {

namespace db {
class Table;
} // namespace db

struct TPostenDaten;
class TOnlineStempelList;

// What the event time of a stored punch depends on.
struct TStationTimes
{
    int ZeroWeekday = 6;     // weekday of Event/ZTDate, 0 = Sunday
    WKZeit ZeroTime = 0;     // Event/ZT
    bool UseWeekday = false; // SPORTident/SC6UseWeekday: the event lasts more than a day

    // The settings of the open event.
    static TStationTimes Current();
};

// The event time of a punch of day `day` (weekday or day counter) at clock
// time `time`; NoTime when it would be negative (a station time error too).
WKZeit StationPunchTime(const TStationTimes &times, int day, WKZeit time);

// Deletes the punches of station `boardNumber` (SIPunch) and its row
// (SIStation). Both tables open; runs inside the caller's transaction.
void DeleteStationRows(int boardNumber, db::Table &siStation, db::Table &siPunch);

// Stores a station's read-out in one transaction: the station's earlier rows
// are deleted, a new SIStation row is written from `station` and mode entry 1,
// and the punches from the last to the first (so the punch the station read
// last, listed first, gets the lowest IdNr). Either everything is stored or,
// on an error, nothing (the error is raised again). Returns the number of
// punches stored.
int StoreStationReadOut(const TPostenDaten &station, const TOnlineStempelList &punches, const TStationTimes &times,
                        db::Table &siStation, db::Table &siPunch);

// Writes WKZeit of every SIPunch row again from SITag and SIZeit (rows whose
// time is already right are left alone), in one transaction; the number of
// rows changed.
int RecalcPunchTimes(const TStationTimes &times, db::Table &siPunch);

} // namespace rdesk
