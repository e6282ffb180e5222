// How long one run may be and how many runs an event may have. The server
// never asks for more (its options and every search are held to them), and a
// client never runs what lies outside them, whatever a peer sends.
#pragma once

#include <chrono>

#include "base/duration.h"

namespace strelvane::proto {

inline constexpr auto kMinRunDuration = std::chrono::milliseconds(100);
inline constexpr auto kMaxRunDuration = std::chrono::seconds(60);
inline constexpr int kMaxRuns = 10;

// True for 1 to kMaxRuns runs of kMinRunDuration to kMaxRunDuration each;
// no runs at all are within bounds too, whatever their length.
inline bool RunsInBounds(int runs, Duration duration) {
  if (runs == 0) return true;
  return runs > 0 && runs <= kMaxRuns && duration >= kMinRunDuration && duration <= kMaxRunDuration;
}

}  // namespace strelvane::proto
