/*
 * Compares the times a result claims with those the server measured. CheckClock adds up the runs,
 * noting where each begins, then tests the result's arrival and each progress point in turn, and
 * returns the first mismatch as text. The sums saturate, so huge claimed times cannot wrap round
 * into the accepted range.
 */
#include "server/clock_check.h"

#include "base/format.h"
#include "server/deadline.h"

namespace strelvane::server {
namespace {

std::string Seconds(Duration d) { return Sprintf("%.1fs", std::chrono::duration<double>(d).count()); }

}  // namespace

std::string CheckClock(const proto::Result& result, Duration arrivedAt, const std::vector<ProgressPoint>& timeline) {
  // Where each run begins in the claimed time.
  std::vector<Duration> begins;
  Duration claimed{};
  for (const auto& run : result.Runs) {
    begins.push_back(claimed);
    claimed = SaturatingAdd(claimed, run.Elapsed);
  }
  // Two runs of 10 s claim 20 s and get 0.8 + 2 = 2.8 s, so an arrival from 17.2 s to 22.8 s
  // passes.
  const Duration allowance = SaturatingAdd(
      kClockSlack, std::chrono::duration_cast<Duration>(std::chrono::duration<double>(claimed) * kClockSlackShare));
  if (arrivedAt > SaturatingAdd(claimed, allowance) || SaturatingAdd(arrivedAt, allowance) < claimed) {
    return "the runs claim " + Seconds(claimed) + ", the server saw " + Seconds(arrivedAt);
  }
  for (const ProgressPoint& p : timeline) {
    // Must come before `run` indexes Runs and begins.
    if (p.run < 0 || static_cast<size_t>(p.run) >= result.Runs.size()) {
      return "progress of run " + std::to_string(p.run) + ", which the result does not have";
    }
    const auto& run = result.Runs[static_cast<size_t>(p.run)];
    if (p.chunks > run.Chunks) {
      return "progress of run " + std::to_string(p.run) + " shows more chunks than the run claims";
    }
    // With runs of 10 s, a point 3 s into run 1 is expected at 13 s.
    const Duration want = SaturatingAdd(begins[static_cast<size_t>(p.run)], Duration(p.elapsedNs));
    const Duration at(p.atNs);
    if (at > SaturatingAdd(want, allowance) || SaturatingAdd(at, allowance) < want) {
      return "progress of run " + std::to_string(p.run) + " at " + Seconds(Duration(p.elapsedNs)) +
             " of its time reached the server at " + Seconds(at) + ", the claimed runs say " + Seconds(want);
    }
  }
  return {};
}

}  // namespace strelvane::server
