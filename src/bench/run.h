// The run driver: one timed run of one workload on a set number of worker
// threads, producing a RunResult that another machine can check chunk by
// chunk through the SHA-256 hash chain.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/duration.h"
#include "base/error.h"
#include "bench/workload.h"
#include "sys/telemetry.h"

namespace strelvane::bench {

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

// The run's seed hash: SHA-256 of "zentrik/v1/seed/", name, seed, run.
Hash RunSeed(std::string_view name, uint64_t seed, int64_t run);
// The per-chunk hash every ChunkParam starts from: SHA-256 of seed, index.
Hash chunkHash(const Hash& seed, uint64_t index);
// The first 8 bytes of chunkHash as a little-endian number.
uint64_t chunkHashWord(const Hash& seed, uint64_t index);
// One link of the chain: SHA-256 of previous, index, param, value.
Hash ChainStep(const Hash& previous, uint64_t index, uint64_t param, uint64_t value);
// The whole chain over `values`, starting from the seed hash.
Hash Chain(const Workload& workload, const std::vector<uint64_t>& values, const Hash& seed);

// The worker count for an event mode ("single" or "multi").
Result<int> ResolveThreads(std::string_view mode, int requested, int cpus);

}  // namespace strelvane::bench
