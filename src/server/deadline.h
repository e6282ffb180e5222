// Deadline arithmetic over durations that come from options and clients:
// sums and products saturate at kFarAway instead of overflowing, and
// kFarAway is small enough to add to any clock reading of this century.
#pragma once

#include <chrono>
#include <cstdint>

#include "base/duration.h"

namespace strelvane::server {

inline constexpr Duration kFarAway = std::chrono::hours(24 * 365 * 100);

// a + b, at most kFarAway; negative terms count as zero.
Duration SaturatingAdd(Duration a, Duration b);
// n x d, at most kFarAway; a negative factor counts as zero.
Duration SaturatingMul(int64_t n, Duration d);

}  // namespace strelvane::server
