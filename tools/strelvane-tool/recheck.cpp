/*
 * Computes a run's final hash again from its workload, seed and run number. recheckRun derives the
 * run seed, then chains either the values the run carries or those computeValues makes on several
 * threads. The threads share one vector without a lock, because each writes only its own range of
 * indexes.
 */
#include "recheck.h"

#include <algorithm>
#include <thread>
#include <vector>

#include "base/text.h"
#include "engine/chain.h"
#include "match/catalogue.h"
#include "sys/sysinfo.h"

namespace strelvane::tool {
namespace {

// Every chunk value of a run of `chunks` chunks, computed again: the indexes
// are split into one contiguous share per thread.
std::vector<uint64_t> computeValues(const engine::Workload& w, const engine::Hash& seed, uint64_t chunks) {
  std::vector<uint64_t> values(chunks);
  // At least one thread even for zero chunks, which keeps the division below defined; 3 chunks on
  // 8 CPUs use 3 threads.
  const uint64_t threads = std::min<uint64_t>(static_cast<uint64_t>(sys::LogicalCPUs()), std::max<uint64_t>(chunks, 1));
  const uint64_t per = chunks / threads;
  {
    std::vector<std::jthread> workers;
    for (uint64_t t = 0; t < threads; ++t) {
      const uint64_t lo = t * per;
      // The last share takes the remainder: 10 chunks on 4 threads give 0-2, 2-4, 4-6 and 6-10,
      // upper ends excluded.
      const uint64_t hi = t + 1 == threads ? chunks : lo + per;
      workers.emplace_back([&w, &seed, &values, lo, hi] {
        auto worker = w.NewWorker();
        for (uint64_t i = lo; i < hi; ++i) values[i] = worker->Compute(w.ChunkParam(seed, i));
      });
    }
  }  // every worker joined
  return values;
}

}  // namespace

Result<std::string> recheckRun(const std::string& event, const engine::RunResult& run) {
  auto workload = match::Workload(event);
  if (!workload) return Fail("unknown event " + Quote(event));
  const engine::Workload& w = **workload;
  if (run.Workload != w.Name()) {
    return Fail("workload " + Quote(run.Workload) + " is not this catalogue's " + Quote(w.Name()));
  }
  const engine::Hash seed = engine::RunSeed(w.Name(), run.Seed, run.Run);
  // A run of zero chunks without values also ends here, chained over an empty list.
  if (run.Values.size() == run.Chunks) return engine::String(engine::Chain(w, run.Values, seed));
  if (!run.Values.empty()) {
    return Fail(std::to_string(run.Chunks) + " chunks but " + std::to_string(run.Values.size()) + " values");
  }
  if (Error e = w.Unavailable()) return Fail(e);
  return engine::String(engine::Chain(w, computeValues(w, seed, run.Chunks), seed));
}

}  // namespace strelvane::tool
