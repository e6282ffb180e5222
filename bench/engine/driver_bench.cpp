// The run driver's own cost per chunk, with workloads whose Compute returns
// at once. "Hashed" derives each parameter from the 40-byte chunk hash as
// every real workload does; "Bare" takes the index itself, leaving only the
// loop: stop check, clock read, index claim, the one indirect call, append
// and count. Reported as ns per chunk on one thread (Elapsed x threads /
// Chunks) and chunks per second of the whole run.
#include <benchmark/benchmark.h>

#include "engine/chain.h"
#include "engine/run.h"

namespace strelvane::engine {
namespace {

template <bool kHashed>
class EmptyWorkload : public Workload {
 public:
  uint64_t ChunkParam(const Hash& runSeed, uint64_t index) const override {
    if constexpr (kHashed) {
      return chunkHashWord(runSeed, index);
    } else {
      return index;
    }
  }
  std::string Name() const override { return "empty/v1"; }
  std::unique_ptr<Worker> NewWorker() const override;
};

template <bool kHashed>
class EmptyWorker : public ChunkWorker<EmptyWorkload<kHashed>, EmptyWorker<kHashed>> {
 public:
  uint64_t Compute(uint64_t param) override { return param; }
};

template <bool kHashed>
std::unique_ptr<Worker> EmptyWorkload<kHashed>::NewWorker() const {
  return std::make_unique<EmptyWorker<kHashed>>();
}

template <bool kHashed>
void BM_DriverOverhead(benchmark::State& state) {
  EmptyWorkload<kHashed> workload;
  Options options;
  options.Seed = 1;
  options.Threads = static_cast<int>(state.range(0));
  options.Duration = std::chrono::milliseconds(200);
  uint64_t chunks = 0;
  double seconds = 0;
  double threadSeconds = 0;
  for (auto _ : state) {
    const RunResult r = Run({}, workload, options);
    const double elapsed = std::chrono::duration<double>(r.Elapsed).count();
    state.SetIterationTime(elapsed);
    chunks += r.Chunks;
    seconds += elapsed;
    threadSeconds += elapsed * r.Threads;
  }
  state.counters["ns_per_chunk"] = threadSeconds * 1e9 / static_cast<double>(chunks);
  state.counters["chunks_per_s"] = static_cast<double>(chunks) / seconds;
}

BENCHMARK(BM_DriverOverhead<true>)
    ->Name("DriverOverhead/Hashed")
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DriverOverhead<false>)
    ->Name("DriverOverhead/Bare")
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace strelvane::engine

BENCHMARK_MAIN();
