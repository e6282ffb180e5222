// Verification of one player's "result" for one event. Every run is checked
// against what the server ordered and against our own engine:
// - workload name, seed, run index, thread count and duration as ordered;
// - `chunks` equal to the number of values;
// - elapsed time not below the duration and at most twice the duration plus
//   10 s (a chunk started just before the end may still run);
// - rate equal to chunks / elapsed (relative difference up to 1e-9);
// - final hash equal to the chain of the values;
// - `sample` chunks chosen at random re-computed with the workload (its tables
//   are built on the first need); skipped when the workload cannot run here.
// Cheap checks come first, so a forged result costs the server little.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/duration.h"
#include "engine/workload.h"
#include "proto/records.h"

namespace strelvane::server {

struct Expected {
  std::string event;
  uint64_t seed = 0;
  int runs = 0;
  Duration duration{};
  int threads = 1;  // the player's announced threads for a multi event, else 1
  int sample = 0;   // chunks to re-compute per run
};

// Empty when the result is accepted; otherwise a short reason for the
// "errors" of the score ("run 1: chunk 1234 value differs"). `random` gives
// unpredictable 64-bit numbers for choosing the sampled chunks.
std::string Verify(const proto::Result& result, const engine::Workload& workload, const Expected& want,
                   const std::function<uint64_t()>& random);

}  // namespace strelvane::server
