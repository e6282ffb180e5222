#include "chain_recheck.h"

#include <algorithm>
#include <thread>
#include <vector>

#include "base/text.h"
#include "engine/chain.h"
#include "match/catalogue.h"
#include "sys/sysinfo.h"

namespace strelvane::tool {
namespace {

// Chunks computed again per batch: the values of one batch are held at once,
// whatever the chunk count a file claims.
constexpr uint64_t kBatch = uint64_t{1} << 20;

// The values of chunks [lo, hi), computed again: the indexes are split into
// one contiguous share per thread.
std::vector<uint64_t> computeValues(const engine::Workload& w, const engine::Hash& seed, uint64_t lo, uint64_t hi) {
  const uint64_t n = hi - lo;
  std::vector<uint64_t> values(n);
  const uint64_t threads = std::min<uint64_t>(static_cast<uint64_t>(sys::LogicalCPUs()), std::max<uint64_t>(n, 1));
  const uint64_t per = n / threads;
  {
    std::vector<std::jthread> workers;
    for (uint64_t t = 0; t < threads; ++t) {
      const uint64_t from = t * per;
      const uint64_t to = t + 1 == threads ? n : from + per;
      workers.emplace_back([&w, &seed, &values, lo, from, to] {
        auto worker = w.NewWorker();
        for (uint64_t i = from; i < to; ++i) values[i] = worker->Compute(w.ChunkParam(seed, lo + i));
      });
    }
  }  // every worker joined
  return values;
}

// The chain over `chunks` values computed again, batch by batch.
engine::Hash recomputedChain(const engine::Workload& w, const engine::Hash& seed, uint64_t chunks) {
  engine::Hash h = seed;
  for (uint64_t lo = 0; lo < chunks; lo += std::min(kBatch, chunks - lo)) {
    const uint64_t hi = lo + std::min(kBatch, chunks - lo);
    const std::vector<uint64_t> values = computeValues(w, seed, lo, hi);
    for (uint64_t i = lo; i < hi; ++i) h = engine::ChainStep(h, i, w.ChunkParam(seed, i), values[i - lo]);
  }
  return h;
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
  if (run.Values.size() == run.Chunks) return engine::String(engine::Chain(w, run.Values, seed));
  if (!run.Values.empty()) {
    return Fail(std::to_string(run.Chunks) + " chunks but " + std::to_string(run.Values.size()) + " values");
  }
  if (Error e = w.Unavailable()) return Fail(e);
  return engine::String(recomputedChain(w, seed, run.Chunks));
}

}  // namespace strelvane::tool
