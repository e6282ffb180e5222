// Verification of one player's "result" for one event. Every run is checked
// against what the server ordered and against our own engine:
// - workload name, seed, run index, thread count and duration as ordered;
// - `chunks` equal to the number of values;
// - elapsed time not below the duration and at most twice the duration plus
//   10 s (a chunk started just before the end may still run);
// - rate equal to chunks / elapsed (relative difference up to 1e-9);
// - final hash equal to the chain of the values;
// - SamplesPerRun(sample, runs) chunks per run chosen at random re-computed
//   with the workload (its tables are built on the first need); skipped when
//   the workload cannot run here.
// Cheap checks come first, so a forged result costs the server little.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/duration.h"
#include "engine/workload.h"
#include "proto/records.h"

namespace strelvane::server {

// How surely an event's sampled chunks catch fake values. A result whose rate
// is inflated 5 % by fake values (a share kFakeShare of them) escapes n
// sampled chunks with probability (1 - kFakeShare)^n; an event is sampled
// enough to catch it with kCatchChance, whatever its run count. The promise
// is 95 %; the rule aims higher so that the promise holds with room.
inline constexpr double kFakeShare = 5.0 / 105;
inline constexpr double kCatchChance = 0.975;

// The chunks one event's runs need together: the smallest n with
// (1 - kFakeShare)^n <= 1 - kCatchChance (76).
int EventSamples();
// Chunks re-computed per run: the configured count (--verify-sample), raised
// so that the event's runs reach EventSamples() together; 0 (sampling off)
// stays 0.
int SamplesPerRun(int configured, int runs);

struct Expected {
  std::string event;
  uint64_t seed = 0;
  int runs = 0;
  Duration duration{};
  int threads = 1;  // the player's announced threads for a multi event, else 1
  int sample = 0;   // chunks to re-compute per run, before SamplesPerRun
};

// Empty when the result is accepted; otherwise a short reason for the
// "errors" of the score ("run 1: chunk 1234 value differs"). `random` gives
// unpredictable 64-bit numbers for choosing the sampled chunks.
std::string Verify(const proto::Result& result, const engine::Workload& workload, const Expected& want,
                   const std::function<uint64_t()>& random);

}  // namespace strelvane::server
