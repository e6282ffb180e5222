// How large a "result" may be, derived from the match: its runs, and what an
// honest run can hold. A run may last up to twice its duration plus 10 s (the
// elapsed-time check); within that an honest machine produces far fewer than
// kHonestValuesPerSecond chunks a second (a fast machine about 20,000), and
// its client samples telemetry twice a second.
#pragma once

#include <cstddef>

#include "base/duration.h"
#include "proto/result_reader.h"

namespace strelvane::server {

inline constexpr size_t kMaxResultBytes = size_t{64} << 20;
inline constexpr double kHonestValuesPerSecond = 100'000;
inline constexpr double kReadingsPerSecond = 4;
// Bytes per value in the text (20 digits and a comma), per reading, and for
// the rest of a run and of the message.
inline constexpr size_t kValueBytes = 21;
inline constexpr size_t kReadingBytes = 100;
inline constexpr size_t kRunOverheadBytes = 1 << 10;
inline constexpr size_t kMessageOverheadBytes = 64 << 10;

// The bounds of a result for `runs` runs of `duration` each; the bytes never
// exceed kMaxResultBytes.
proto::ResultBounds ResultBoundsFor(int runs, Duration duration);

}  // namespace strelvane::server
