#pragma once
// Event times: tenths of a second in a signed 32-bit integer, with marker
// values above the largest valid time.

#include <cstdint>

namespace rdesk {

using WKZeit = std::int32_t;

constexpr WKZeit MaxTime = 36000000;          // largest valid time
constexpr WKZeit NoTime = 36000001;           // no time; default of every time field
constexpr WKZeit NotStartTime = 36000050;     // leg start: runner goes into the mass start
constexpr WKZeit NullTime = 36000100;         // empty punch time, printed "0.00"
constexpr WKZeit MissingPunchTime = 36000101; // missing punch; up to 36000114 station errors

} // namespace rdesk
