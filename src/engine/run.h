// The run driver: one timed run of one workload on a set number of worker
// threads, producing a RunResult that another machine can check chunk by
// chunk through the SHA-256 hash chain.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/duration.h"
#include "base/error.h"
#include "engine/workload.h"
#include "sys/telemetry.h"

namespace strelvane::engine {

// The settings of one run.
struct Options {
  uint64_t Seed = 0;      // the server's seed for the event
  int Run = 0;            // index of this run within the event, from 0
  int Threads = 1;        // worker threads; below 1 means 1
  strelvane::Duration Duration{};  // how long new chunks may be started
  sys::Sampler* Sampler = nullptr;  // optional telemetry source
  strelvane::Duration SampleEvery{};  // 0 or negative: 500 ms
  // Optional live report (chunks done, time since start), called from the
  // driver's progress task every 100 ms and once more at the end.
  std::function<void(uint64_t chunks, strelvane::Duration elapsed)> OnProgress;
};

// The outcome of one run.
struct RunResult {
  std::string Workload;
  uint64_t Seed = 0;
  int Run = 0;
  int Threads = 0;
  strelvane::Duration Duration{};
  strelvane::Duration Elapsed{};
  uint64_t Chunks = 0;
  double Rate = 0;
  std::string FinalHash;
  std::vector<uint64_t> Values;
  std::vector<sys::Reading> Telemetry;
};

// Runs one timed run. Never fails; a stop request ends it early and the result
// covers the chunks done so far.
RunResult Run(std::stop_token stop, const Workload& workload, const Options& options);

}  // namespace strelvane::engine
