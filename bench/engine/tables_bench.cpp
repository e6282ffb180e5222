// Time to build each shared table from nothing (allocation, first touch and
// fill), as the one-time preparation pays it. "Plain" is the reference the
// big table's build is measured against: one thread, one block at a time, on
// ordinary 4 KiB pages. Beside the wall time, cpu_ms is the process's CPU
// time per build summed over its threads, kernel time (page faults) included.
// Last, how long Ctrl-C takes to end a preparation under way.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <stop_token>
#include <thread>

#include "engine/big_table.h"
#include "engine/latency_permutation.h"
#include "engine/splitmix64.h"
#include "engine/web_tables.h"
#include "engine/word_list.h"
#include "support/cpu_time.h"

namespace strelvane::engine {
namespace {

using benchsupport::processCpuSeconds;

// Reports the process CPU time per iteration spent since `start`.
void reportCpu(benchmark::State& state, double start) {
  state.counters["cpu_ms"] = (processCpuSeconds() - start) * 1e3 / static_cast<double>(state.iterations());
}

void BM_BuildBigTable(benchmark::State& state) {
  const double cpu0 = processCpuSeconds();
  for (auto _ : state) {
    const bigTables t = buildBigTables(nullptr);
    if (t.err) state.SkipWithError(t.err.text().c_str());
    benchmark::DoNotOptimize(t.local());
  }
  reportCpu(state, cpu0);
}
BENCHMARK(BM_BuildBigTable)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_BuildBigTablePlain(benchmark::State& state) {
  const double cpu0 = processCpuSeconds();
  for (auto _ : state) {
    const std::unique_ptr<uint64_t[]> t(new uint64_t[kBigTableEntries]);
    for (uint64_t b = 0; b < kBigTableEntries / 256; ++b) {
      uint64_t x = SplitMix64(b ^ kSeedBigmem).Next();
      for (uint64_t j = 0; j < 256; ++j) t[b * 256 + j] = x = bigStep(x);
    }
    benchmark::DoNotOptimize(t.get());
  }
  reportCpu(state, cpu0);
}
BENCHMARK(BM_BuildBigTablePlain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_BuildPermutation(benchmark::State& state) {
  const double cpu0 = processCpuSeconds();
  for (auto _ : state) benchmark::DoNotOptimize(buildPermutation());
  reportCpu(state, cpu0);
}
BENCHMARK(BM_BuildPermutation)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_BuildWordList(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(buildWordList());
}
BENCHMARK(BM_BuildWordList)->Unit(benchmark::kMillisecond);

void BM_BuildWebTables(benchmark::State& state) {
  const WordList words = buildWordList();
  for (auto _ : state) benchmark::DoNotOptimize(buildWebTables(words));
}
BENCHMARK(BM_BuildWebTables)->Unit(benchmark::kMillisecond);

// From a stop request to the end of the shared tables' preparation it cuts
// short: the big table's fill and the permutation's shuffle side by side, as
// the agent runs them, stopped 400 ms in. The time reported is the stop's
// alone. A cut build leaves the tables unbuilt, so every round starts anew.
void BM_StopPreparation(benchmark::State& state) {
  for (auto _ : state) {
    std::stop_source stop;
    bool bigDone = false, permutationDone = false;
    std::chrono::steady_clock::time_point asked;
    {
      std::jthread big([&] { bigDone = PrepareBigTables(stop.get_token()); });
      std::jthread permutation([&] { permutationDone = PreparePermutation(stop.get_token()); });
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      asked = std::chrono::steady_clock::now();
      stop.request_stop();
    }  // both builders have returned here
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count());
    if (bigDone || permutationDone) state.SkipWithError("a table was built before the stop");
  }
}
BENCHMARK(BM_StopPreparation)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

}  // namespace
}  // namespace strelvane::engine

BENCHMARK_MAIN();
