// One pairing pass over 10,000 waiting clients, in the shapes where many
// wait at once: searchers that cannot pair (each on values of its own, or a
// flood of one identity), ranked searchers beside standby hosts they may not
// take yet, and a crowd that pairs off completely. The goal: a pass under
// 5 ms, so that pairing never holds up the lobby.
#include <benchmark/benchmark.h>

#include "server/pairing.h"

namespace strelvane::server {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kWaiting = 10'000;
const Clock::time_point kNow = Clock::time_point{} + 10'000s;

std::vector<Waiting> Crowd(int shape) {
  std::vector<Waiting> w;
  for (int i = 0; i < kWaiting; ++i) {
    Waiting e{static_cast<uint64_t>(i + 1), Mode::kCasual, false, kNow - std::chrono::milliseconds(i * 7 % 5000),
              "p" + std::to_string(i), "m", 10s, 2};
    switch (shape) {
      case 0: e.duration = std::chrono::milliseconds(100 + i); break;  // nobody agrees
      case 1: e.name = "mallory"; break;                               // one identity
      case 2:                                                          // ranked beside hosts
        e.mode = i % 2 == 0 ? Mode::kRanked : Mode::kLive;
        e.host = i % 2 != 0;
        e.name = "r" + std::to_string(i / 2 % 50);
        if (!e.host) e.duration = std::chrono::milliseconds(100 + i);
        break;
      default: break;  // everyone pairs
    }
    w.push_back(std::move(e));
  }
  return w;
}

void BM_PairingPass(benchmark::State& state) {
  const std::vector<Waiting> waiting = Crowd(static_cast<int>(state.range(0)));
  size_t pairs = 0;
  for (auto _ : state) {
    PairingOutcome out = Pair(waiting, kNow, PairingRules{});
    pairs = out.pairs.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["pairs"] = static_cast<double>(pairs);
}
BENCHMARK(BM_PairingPass)
    ->ArgName("shape")  // 0: no agreement, 1: one identity, 2: ranked and hosts, 3: all pair
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace strelvane::server

BENCHMARK_MAIN();
