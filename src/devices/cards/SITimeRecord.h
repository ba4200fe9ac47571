#pragma once
// The packed time record of a timing card: control code, day of the week of a
// 24-hour card (-1 = none) and time in tenths of a second. Card images, card
// records, the read-card table (three columns each) and the chip log (10 bytes
// per entry: code at 0, day at 2, time at 6, little-endian) all use it.

#include "data/WKZeit.h"

#include <cstdint>

namespace rdesk {

struct TSITimeRecord
{
    quint16 Code = 0;
    qint32 Day = -1;
    qint32 Time = NoTime;

    bool operator==(const TSITimeRecord &) const = default;
};

// The empty record: code 0, no day, no time.
inline TSITimeRecord EmptyTimeRecord() { return {}; }

} // namespace rdesk
