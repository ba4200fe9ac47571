#pragma once
// What the race day's parent and its two desk processes share: the card
// image a simulated SportIdent station hands out for a runner's punches, the
// race clock of a run at a multiple of real time, and the lines the finish
// desk writes into its log file.

#include "RaceCards.h"

#include <QByteArray>
#include <QDateTime>

#include <array>
#include <cstdint>

namespace rdesk::race {

// The eight 128-byte blocks of an SI-card 6 holding `card`: card number,
// start and finish records, up to 64 punches with their clock times (12-hour
// words with the afternoon bit, as the station writes them).
std::array<QByteArray, 8> SI6Blocks(const TRaceCard &card);

// The clock of a race run at `speed` times real time: `raceSecs` (seconds
// since midnight) was the race's time at `wallMs` (milliseconds since the
// epoch).
struct TRaceClock
{
    int RaceSecs = 0;
    qint64 WallMs = 0;
    double Speed = 1.0;

    // Race seconds since midnight now (fractional).
    double Now() const;
    // Wall time (ms since the epoch) when the race reaches `raceSecs`.
    qint64 WallAt(double raceSecs) const;
    // The race time now as a date and time of `day`.
    QDateTime NowOn(const QDate &day) const;
};

// The peak resident memory of this process (VmHWM), in kB; 0 when unknown.
qint64 PeakRssKb();

} // namespace rdesk::race
