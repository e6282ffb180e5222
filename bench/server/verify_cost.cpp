// What the server's re-computation of sampled chunks costs per match at the
// default settings: for every catalogue event, the CPU time of the chunks one
// player's result gets re-computed (--verify-sample per run x --runs), and the
// sum over a match (both players, every event). The hash chain over all
// values, checked before the samples, is measured beside it for 200,000
// values (a fast machine's run).
//
//   verify_cost
//
// The workloads' tables are built first (the memory events take about
// 1.3 GiB) and not counted.
#include <time.h>

#include <cstdio>
#include <random>
#include <vector>

#include "engine/chain.h"
#include "engine/run.h"
#include "match/catalogue.h"
#include "server/options.h"

using namespace strelvane;

namespace {

double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

}  // namespace

int main() {
  const server::Options defaults;
  const int perPlayer = defaults.verifySample * defaults.runs;
  std::printf("--verify-sample %d x --runs %d = %d chunks re-computed per player and event\n\n",
              defaults.verifySample, defaults.runs, perPlayer);
  std::printf("%-16s %12s %16s\n", "event", "ms per chunk", "ms per player");
  std::mt19937_64 rng(1);
  double match = 0;
  for (const auto& event : match::Catalogue()) {
    auto w = match::Workload(event.Name);
    if (!w) {
      std::printf("%-16s %s\n", event.Name.c_str(), w.error().text().c_str());
      continue;
    }
    (*w)->Prepare();
    if (Error e = (*w)->Unavailable()) {
      std::printf("%-16s not here: %s\n", event.Name.c_str(), e.text().c_str());
      continue;
    }
    const engine::Hash seed = engine::RunSeed((*w)->Name(), rng(), 0);
    auto worker = (*w)->NewWorker();
    worker->Compute((*w)->ChunkParam(seed, 0));  // first touch outside the timing
    const double start = ThreadCpuMs();
    for (int i = 0; i < perPlayer; ++i) worker->Compute((*w)->ChunkParam(seed, rng() % 1'000'000));
    const double ms = ThreadCpuMs() - start;
    std::printf("%-16s %12.3f %16.1f\n", event.Name.c_str(), ms / perPlayer, ms);
    match += 2 * ms;
  }
  std::printf("\nper match (two players, every event): %.0f ms of CPU\n", match);

  auto w = match::Workload(match::Catalogue().front().Name);
  if (w) {
    std::vector<uint64_t> values(200'000);
    for (uint64_t& v : values) v = rng();
    const double start = ThreadCpuMs();
    const engine::Hash h = engine::Chain(**w, values, engine::RunSeed((*w)->Name(), 1, 0));
    const double ms = ThreadCpuMs() - start;
    std::printf("hash chain over 200,000 values: %.1f ms of CPU (%s...)\n", ms, engine::String(h).substr(0, 8).c_str());
  }
  return 0;
}
