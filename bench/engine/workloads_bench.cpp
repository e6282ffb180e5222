// Each registered workload through the run driver, as a match runs it:
// ms per chunk on one thread and chunks per second on every logical CPU.
// The tables are built before the first timed run and not counted. Wall
// time is what a match sees; the process's CPU time per chunk is reported
// beside it, because on a shared machine other programs take the cores.
#include <benchmark/benchmark.h>

#include <chrono>

#include "engine/registry.h"
#include "engine/run.h"
#include "support/cpu_time.h"
#include "sys/sysinfo.h"

namespace strelvane::engine {
namespace {

using benchsupport::processCpuSeconds;

void BM_Workload(benchmark::State& state, const char* key) {
  const Workload* w = Lookup(key).first;
  w->Prepare();
  if (const Error err = w->Unavailable()) {
    state.SkipWithError(err.text().c_str());
    return;
  }
  Options options;
  options.Seed = 1;
  options.Threads = state.range(0) == 0 ? sys::LogicalCPUs() : static_cast<int>(state.range(0));
  options.Duration = std::chrono::seconds(2);
  uint64_t chunks = 0;
  double seconds = 0;
  double threadSeconds = 0;
  double cpuSeconds = 0;
  for (auto _ : state) {
    const double cpu0 = processCpuSeconds();
    const RunResult r = Run({}, *w, options);
    cpuSeconds += processCpuSeconds() - cpu0;
    const double elapsed = std::chrono::duration<double>(r.Elapsed).count();
    state.SetIterationTime(elapsed);
    chunks += r.Chunks;
    seconds += elapsed;
    threadSeconds += elapsed * r.Threads;
    ++options.Run;
  }
  state.counters["threads"] = options.Threads;
  state.counters["ms_per_chunk"] = threadSeconds * 1e3 / static_cast<double>(chunks);
  state.counters["chunks_per_s"] = static_cast<double>(chunks) / seconds;
  state.counters["cpu_ms_per_chunk"] = cpuSeconds * 1e3 / static_cast<double>(chunks);
}

// Argument: worker threads, 0 meaning every logical CPU.
BENCHMARK_CAPTURE(BM_Workload, prime, "prime")->Arg(1)->Arg(0)->UseManualTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_Workload, memlat, "memlat")->Arg(1)->UseManualTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_Workload, hash, "hash")->Arg(1)->UseManualTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_Workload, membw, "membw")->Arg(1)->Arg(0)->UseManualTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_Workload, bigmem, "bigmem")->Arg(1)->Arg(0)->UseManualTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_Workload, compress, "compress")->Arg(1)->Arg(0)->UseManualTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_Workload, web, "web")->Arg(1)->Arg(0)->UseManualTime()->Iterations(3);

}  // namespace
}  // namespace strelvane::engine

BENCHMARK_MAIN();
