#include "server/clock_check.h"

#include <gtest/gtest.h>

namespace strelvane::server {
namespace {

using namespace std::chrono_literals;

// Two runs claiming 10 s each (allowance: 2 s + 5 % of 20 s = 3 s).
proto::Result TwoRuns() {
  proto::Result r;
  for (int i = 0; i < 2; ++i) {
    engine::RunResult run;
    run.Run = i;
    run.Elapsed = 10s;
    run.Chunks = 1000;
    r.Runs.push_back(run);
  }
  return r;
}

ProgressPoint At(int run, uint64_t chunks, Duration elapsed, Duration at) {
  return {run, chunks, elapsed.count(), at.count()};
}

TEST(CheckClock, AnswerAndProgressMustFitTheClaimedRuns) {
  struct Case {
    const char* what;
    Duration answeredAt;
    std::vector<ProgressPoint> timeline;
    bool fits;
  };
  const Case cases[] = {
      {"on time", 20s + 300ms, {At(0, 500, 5s, 5s + 200ms), At(1, 1000, 10s, 20s + 250ms)}, true},
      {"over a slow link", 22s + 900ms, {At(0, 500, 5s, 7s), At(1, 900, 9s, 21s + 800ms)}, true},
      {"no progress at all", 21s, {}, true},
      {"dilated: 4 x the claimed time", 80s, {}, false},
      {"answer just past the allowance", 23s + 1ms, {}, false},
      {"answer before the runs could end", 16s, {}, false},
      {"dilated progress, early done", 20s, {At(0, 400, 4s, 16s)}, false},
      {"progress ahead of the server", 20s, {At(1, 100, 9s, 10s)}, false},
      {"progress of a run the result lacks", 20s, {At(2, 1, 1s, 19s)}, false},
      {"progress with more chunks than the run", 20s, {At(0, 1001, 9s, 9s)}, false},
  };
  for (const auto& c : cases) {
    const std::string why = CheckClock(TwoRuns(), c.answeredAt, c.timeline);
    EXPECT_EQ(why.empty(), c.fits) << c.what << ": " << why;
  }
  EXPECT_EQ(CheckClock(TwoRuns(), 80s, {}), "the runs claim 20.0s, the server saw 80.0s");
}

}  // namespace
}  // namespace strelvane::server
