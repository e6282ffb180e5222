// A cheap workload for tests whose values are easy to state (3 * param + 1),
// and honest results built by hand from that definition.
#pragma once

#include <chrono>
#include <memory>

#include "engine/chain.h"
#include "engine/run.h"
#include "proto/records.h"

namespace strelvane::server::testing {

class Triple : public engine::Workload {
 public:
  uint64_t ChunkParam(const engine::Hash& runSeed, uint64_t index) const override {
    return engine::chunkHashWord(runSeed, index) % 1000;
  }
  std::string Name() const override { return "triple/v1"; }
  std::unique_ptr<engine::Worker> NewWorker() const override {
    struct W : engine::Worker {
      uint64_t Compute(uint64_t p) override { return 3 * p + 1; }
    };
    return std::make_unique<W>();
  }
};

// `runs` honest runs of `chunks` chunks, each 25 ms long for a 20 ms duration.
inline proto::Result Honest(const engine::Workload& w, const std::string& event, uint64_t seed, int runs,
                            uint64_t chunks, int threads = 1,
                            std::chrono::nanoseconds duration = std::chrono::milliseconds(20),
                            std::chrono::nanoseconds elapsed = std::chrono::milliseconds(25)) {
  proto::Result r;
  r.Event = event;
  auto worker = w.NewWorker();
  for (int i = 0; i < runs; ++i) {
    engine::RunResult run;
    run.Workload = w.Name();
    run.Seed = seed;
    run.Run = i;
    run.Threads = threads;
    run.Duration = duration;
    run.Elapsed = elapsed;
    run.Chunks = chunks;
    engine::Hash h = engine::RunSeed(w.Name(), seed, i);
    for (uint64_t c = 0; c < chunks; ++c) run.Values.push_back(worker->Compute(w.ChunkParam(h, c)));
    run.Rate = static_cast<double>(chunks) / std::chrono::duration<double>(elapsed).count();
    run.FinalHash = engine::String(engine::Chain(w, run.Values, h));
    r.Runs.push_back(run);
  }
  return r;
}

}  // namespace strelvane::server::testing
