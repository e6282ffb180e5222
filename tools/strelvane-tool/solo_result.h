// What a solo run produced for each event, and the figures of its runs that
// the results table shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/run.h"
#include "match/catalogue.h"

namespace strelvane::tool {

// One event of a solo run.
struct EventOutcome {
  match::Event event;
  uint64_t seed = 0;  // the event's seed, the same for all its runs
  int threads = 1;    // worker threads of its runs
  std::vector<engine::RunResult> runs;  // the finished runs, in run order
  std::string unavailable;  // why the workload cannot run here; empty when it can
};

// The event's rate as the server scores it: the median of the run rates (the
// mean of the two middle ones for an even count); 0 without runs.
double MedianRate(const std::vector<engine::RunResult>& runs);

// How far the run rates lie apart: (highest - lowest) / median x 100; 0 with
// fewer than two runs or a median of 0.
double SpreadPercent(const std::vector<engine::RunResult>& runs);

}  // namespace strelvane::tool
