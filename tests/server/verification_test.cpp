#include "server/verification.h"

#include <gtest/gtest.h>

#include <random>

#include "engine/chain.h"
#include "engine/run.h"
#include "server/options.h"
#include "support/triple.h"

namespace strelvane::server {
namespace {

using namespace std::chrono_literals;

using testing::Triple;

proto::Result Honest(const Triple& w, uint64_t seed, int runs, uint64_t chunks) {
  return testing::Honest(w, "triple-single", seed, runs, chunks);
}

// Recomputes the chain after a forger changed the values, as a careful cheat would.
void Rechain(const Triple& w, engine::RunResult& run) {
  run.FinalHash = engine::String(engine::Chain(w, run.Values, engine::RunSeed(w.Name(), run.Seed, run.Run)));
}

TEST(Verification, AcceptsHonestAndNamesEachForgery) {
  const Triple w;
  const uint64_t seed = 0xC0FFEE0000000001ULL;
  const Expected want{"triple-single", seed, 2, 20ms, 1, 4};
  uint64_t counter = 0;
  auto random = [&] { return counter++ * 7919; };

  EXPECT_EQ(Verify(Honest(w, seed, 2, 50), w, want, random), "");
  EXPECT_EQ(Verify(Honest(w, seed, 2, 0), w, want, random), "");  // no chunks at all is honest

  struct Case {
    const char* what;
    std::function<void(proto::Result&)> forge;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"changed value, chain left", [](proto::Result& r) { r.Runs[1].Values[7] ^= 1; }, "run 1: final hash differs"},
      {"wrong final hash", [](proto::Result& r) { r.Runs[0].FinalHash[0] ^= 1; }, "run 0: final hash differs"},
      {"inflated chunks",
       [](proto::Result& r) {
         r.Runs[0].Chunks = 60;
         r.Runs[0].Rate = 60 / 0.025;
       },
       "run 0: chunks 60 but 50 values"},
      {"wrong seed", [](proto::Result& r) { r.Runs[0].Seed += 1; }, "run 0: seed differs"},
      {"every value changed, chain recomputed",
       [&](proto::Result& r) {
         for (auto& v : r.Runs[0].Values) v += 3;
         Rechain(w, r.Runs[0]);
       },
       "run 0: chunk 0 value differs"},
      {"another workload", [](proto::Result& r) { r.Runs[0].Workload = "hash/v1"; },
       "run 0: workload hash/v1 is not triple/v1"},
      {"runs swapped", [](proto::Result& r) { std::swap(r.Runs[0], r.Runs[1]); }, "run 0: run index 1 out of order"},
      {"threads", [](proto::Result& r) { r.Runs[1].Threads = 8; }, "run 1: threads 8, announced 1"},
      {"duration", [](proto::Result& r) { r.Runs[0].Duration = 10ms; }, "run 0: duration differs"},
      {"elapsed below the duration",
       [](proto::Result& r) {
         r.Runs[0].Elapsed = 10ms;
         r.Runs[0].Rate = 50 / 0.010;
       },
       "run 0: elapsed time below the duration"},
      {"elapsed absurdly long",
       [](proto::Result& r) {
         r.Runs[0].Elapsed = 11s;
         r.Runs[0].Rate = 50 / 11.0;
       },
       "run 0: elapsed time far above the duration"},
      {"inflated rate", [](proto::Result& r) { r.Runs[0].Rate *= 1.01; }, "run 0: rate is not chunks / elapsed"},
      {"missing run", [](proto::Result& r) { r.Runs.pop_back(); }, "1 runs, ordered 2"},
      {"another event", [](proto::Result& r) { r.Event = "prime\x01-multi"; }, "result for prime-multi, not triple-single"},
  };
  for (const auto& c : cases) {
    proto::Result r = Honest(w, seed, 2, 50);
    c.forge(r);
    counter = 0;
    EXPECT_EQ(Verify(r, w, want, random), c.reason) << c.what;
  }
}

TEST(Verification, SampleFindsTheOneChangedChunk) {
  const Triple w;
  const Expected want{"triple-single", 5, 1, 20ms, 1, 1};
  proto::Result r = Honest(w, 5, 1, 10);
  r.Runs[0].Values[6] += 1;
  Rechain(w, r.Runs[0]);
  // Sampling picks chunk 6 only on the draw that lands on it.
  EXPECT_EQ(Verify(r, w, want, [] { return uint64_t{15}; }), "");
  EXPECT_EQ(Verify(r, w, want, [] { return uint64_t{16}; }), "run 0: chunk 6 value differs");
  // With sampling off, only the chain is checked.
  EXPECT_EQ(Verify(r, w, Expected{"triple-single", 5, 1, 20ms, 1, 0}, [] { return uint64_t{16}; }), "");
}

// A cheat inflates its rate by 5 %: 100 real chunks and 5 fake ones (chain
// recomputed) in every run of an event. At the default sample the server
// must catch it at least 95 times in 100 whatever the run count (expected:
// 97.6 for one run, 98 for two). The generator is seeded, so the count is
// the same on every run.
TEST(Verification, DefaultSampleCatchesFivePercentFakeValues) {
  const Triple w;
  const int sample = Options{}.verifySample;
  for (const int runs : {1, 2}) {
    const Expected want{"triple-single", 5, runs, 20ms, 1, sample};
    proto::Result r = Honest(w, 5, runs, 100);
    for (auto& run : r.Runs) {
      for (int i = 0; i < 5; ++i) run.Values.push_back(12345);
      run.Chunks = run.Values.size();
      run.Rate = static_cast<double>(run.Chunks) / std::chrono::duration<double>(run.Elapsed).count();
      Rechain(w, run);
    }
    std::mt19937_64 rng(20261215);
    int caught = 0;
    constexpr int kTrials = 1000;
    for (int t = 0; t < kTrials; ++t) {
      const std::string why = Verify(r, w, want, [&] { return rng(); });
      if (why.find("value differs") != std::string::npos) ++caught;
      else EXPECT_EQ(why, "");
    }
    EXPECT_GE(caught, kTrials * 95 / 100) << runs << " run(s)";
  }
  // Sampling off stays off, whatever the run count.
  EXPECT_EQ(SamplesPerRun(0, 1), 0);
}

}  // namespace
}  // namespace strelvane::server
