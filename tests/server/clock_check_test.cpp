/*
 * Gives CheckClock a claimed result, the time it arrived and a timeline of progress reports, and
 * checks which combinations it accepts. The answer is a text: empty when the claimed run times fit
 * what the server saw, otherwise the reason. Arrival times count from a common start, and Runs and
 * At build the inputs.
 */
#include "server/clock_check.h"

#include <gtest/gtest.h>

namespace strelvane::server {
namespace {

using namespace std::chrono_literals;

// `n` runs claiming `each` apiece.
proto::Result Runs(int n, Duration each) {
  proto::Result r;
  for (int i = 0; i < n; ++i) {
    engine::RunResult run;
    run.Run = i;
    run.Elapsed = each;
    // The row with 1001 chunks is one over this claim; exactly 1000 is accepted in the first row.
    run.Chunks = 1000;
    r.Runs.push_back(run);
  }
  return r;
}

// `elapsed` is what the run claims, `at` is when the server saw the report.
ProgressPoint At(int run, uint64_t chunks, Duration elapsed, Duration at) {
  return {run, chunks, elapsed.count(), at.count()};
}

// Two runs of 10 s: allowance 0.8 s + 10 % of 20 s = 2.8 s. One run of 1 s:
// 0.9 s, so a result may arrive up to 1.9 s after the "start".
TEST(CheckClock, ResultAndProgressMustFitTheClaimedRuns) {
  struct Case {
    const char* what;
    proto::Result result;
    Duration arrivedAt;
    std::vector<ProgressPoint> timeline;
    bool fits;
  };
  // Two runs of 10 s may end at 22.8 s, so 22.801 s is refused. Run 1 cannot show 9 s of work
  // before 10 + 9 = 19 s, yet one row reports it at 10 s.
  const Case cases[] = {
      {"on time", Runs(2, 10s), 20s + 300ms, {At(0, 500, 5s, 5s + 200ms), At(1, 1000, 10s, 20s + 250ms)}, true},
      {"over a slow link", Runs(2, 10s), 22s + 500ms, {At(0, 500, 5s, 7s), At(1, 900, 9s, 21s + 500ms)}, true},
      {"no progress at all", Runs(2, 10s), 21s, {}, true},
      {"dilated: 4 x the claimed time", Runs(2, 10s), 80s, {}, false},
      {"result just past the allowance", Runs(2, 10s), 22s + 801ms, {}, false},
      {"result before the runs could end", Runs(2, 10s), 16s, {}, false},
      {"dilated progress", Runs(2, 10s), 20s, {At(0, 400, 4s, 16s)}, false},
      {"progress ahead of the server", Runs(2, 10s), 20s, {At(1, 100, 9s, 10s)}, false},
      {"progress of a run the result lacks", Runs(2, 10s), 20s, {At(2, 1, 1s, 19s)}, false},
      {"progress with more chunks than the run", Runs(2, 10s), 20s, {At(0, 1001, 9s, 9s)}, false},
      {"short run, 150 ms each way and a busy machine", Runs(1, 1s), 1s + 600ms, {}, true},
      {"short run hiding 2.9 x its work", Runs(1, 1s), 2s + 900ms, {}, false},
      {"short run just past the allowance", Runs(1, 1s), 1s + 901ms, {}, false},
  };
  for (const auto& c : cases) {
    const std::string why = CheckClock(c.result, c.arrivedAt, c.timeline);
    EXPECT_EQ(why.empty(), c.fits) << c.what << ": " << why;
  }
  EXPECT_EQ(CheckClock(Runs(2, 10s), 80s, {}), "the runs claim 20.0s, the server saw 80.0s");
}

}  // namespace
}  // namespace strelvane::server
