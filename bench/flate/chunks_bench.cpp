// The compress and web workloads through the run driver, as a match runs
// them: chunks per second on one thread and on every logical CPU. The shared
// tables are built before the first timed run.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/registry.h"
#include "bench/run.h"
#include "sys/sysinfo.h"

namespace strelvane::bench {
namespace {

// Argument: worker threads, 0 meaning every logical CPU.
void BM_Chunks(benchmark::State& state, const char* key) {
  const Workload* w = Lookup(key).first;
  w->Prepare();
  Options options;
  options.Seed = 1;
  options.Threads = state.range(0) == 0 ? sys::LogicalCPUs() : static_cast<int>(state.range(0));
  options.Duration = std::chrono::seconds(3);
  uint64_t chunks = 0;
  double seconds = 0;
  for (auto _ : state) {
    const RunResult r = Run({}, *w, options);
    const double elapsed = std::chrono::duration<double>(r.Elapsed).count();
    state.SetIterationTime(elapsed);
    chunks += r.Chunks;
    seconds += elapsed;
    ++options.Run;
  }
  state.counters["threads"] = options.Threads;
  state.counters["chunks_per_s"] = static_cast<double>(chunks) / seconds;
}

BENCHMARK_CAPTURE(BM_Chunks, compress, "compress")->Arg(1)->Arg(0)->UseManualTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_Chunks, web, "web")->Arg(1)->Arg(0)->UseManualTime()->Iterations(2);

}  // namespace
}  // namespace strelvane::bench

BENCHMARK_MAIN();
