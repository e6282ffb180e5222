// A cheap workload for tests whose values are easy to state (3 * param + 1),
// and honest results built by hand from that definition.
#pragma once

#include <chrono>
#include <memory>

#include "bench/run.h"
#include "proto/records.h"

namespace strelvane::server::testing {

class Triple : public bench::Workload {
 public:
  uint64_t ChunkParam(const bench::Hash& seed, uint64_t index) const override {
    return bench::chunkHashWord(seed, index) % 1000;
  }
  std::string Name() const override { return "triple/v1"; }
  std::unique_ptr<bench::Worker> NewWorker() const override {
    struct W : bench::Worker {
      uint64_t Compute(uint64_t p) override { return 3 * p + 1; }
    };
    return std::make_unique<W>();
  }
};

// `runs` honest runs of `chunks` chunks, each 25 ms long for a 20 ms duration.
inline proto::Result Honest(const bench::Workload& w, const std::string& event, uint64_t seed, int runs,
                            uint64_t chunks, int threads = 1,
                            std::chrono::nanoseconds duration = std::chrono::milliseconds(20),
                            std::chrono::nanoseconds elapsed = std::chrono::milliseconds(25)) {
  proto::Result r;
  r.Event = event;
  auto worker = w.NewWorker();
  for (int i = 0; i < runs; ++i) {
    bench::RunResult run;
    run.Workload = w.Name();
    run.Seed = seed;
    run.Run = i;
    run.Threads = threads;
    run.Duration = duration;
    run.Elapsed = elapsed;
    run.Chunks = chunks;
    bench::Hash h = bench::RunSeed(w.Name(), seed, i);
    for (uint64_t c = 0; c < chunks; ++c) run.Values.push_back(worker->Compute(w.ChunkParam(h, c)));
    run.Rate = static_cast<double>(chunks) / std::chrono::duration<double>(elapsed).count();
    run.FinalHash = bench::String(bench::Chain(w, run.Values, h));
    r.Runs.push_back(run);
  }
  return r;
}

}  // namespace strelvane::server::testing
