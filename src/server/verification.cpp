/*
 * Decides whether a player's result is accepted. Verify compares the event and the run count, then
 * hands the runs in order to CheckRun, which compares each one with the order, then its figures
 * with one another, and last re-computes some of its chunks. The first mismatch ends the check and
 * its reason travels back up as text; an empty string means that nothing was found.
 */
#include "server/verification.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "base/text.h"
#include "engine/chain.h"
#include "engine/run.h"
#include "server/deadline.h"

namespace strelvane::server {
namespace {

std::string Num(uint64_t v) { return std::to_string(v); }

// Workloads build their shared tables on first use; two verifications must
// not build the same table at once.
std::mutex prepareMu;

std::string CheckRun(const engine::RunResult& r, int index, const engine::Workload& w, const Expected& want,
                     const std::function<uint64_t()>& random) {
  const std::string at = "run " + std::to_string(index) + ": ";
  if (r.Workload != w.Name()) return at + "workload " + cleanName(r.Workload) + " is not " + w.Name();
  if (r.Seed != want.seed) return at + "seed differs";
  if (r.Run != index) return at + "run index " + std::to_string(r.Run) + " out of order";
  if (r.Threads != want.threads) {
    return at + "threads " + std::to_string(r.Threads) + ", announced " + std::to_string(want.threads);
  }
  if (r.Duration != want.duration) return at + "duration differs";
  if (r.Chunks != r.Values.size()) return at + "chunks " + Num(r.Chunks) + " but " + Num(r.Values.size()) + " values";
  if (r.Elapsed < want.duration) return at + "elapsed time below the duration";
  // For a duration of 5 s the ceiling is 2 * 5 + 10 = 20 s.
  if (r.Elapsed > SaturatingAdd(SaturatingMul(2, want.duration), std::chrono::seconds(10))) {
    return at + "elapsed time far above the duration";
  }
  const double seconds = std::chrono::duration<double>(r.Elapsed).count();
  const double rate = seconds > 0 ? static_cast<double>(r.Chunks) / seconds : 0;
  // A NaN rate would pass the comparison, since NaN > x is false, hence the separate finite test.
  // The tolerance is relative from 1 upwards (2e-7 at a rate of 200) and a fixed 1e-9 below.
  if (!std::isfinite(r.Rate) || std::abs(r.Rate - rate) > 1e-9 * std::max(1.0, rate)) {
    return at + "rate is not chunks / elapsed";
  }
  const engine::Hash runSeed = engine::RunSeed(w.Name(), want.seed, index);
  // The chain runs over the values as sent, so a match shows that hash, seed and values agree, not
  // that the values are right; the samples below test that.
  if (r.FinalHash != engine::String(engine::Chain(w, r.Values, runSeed))) return at + "final hash differs";
  if (want.sample <= 0 || r.Values.empty()) return {};
  {
    std::lock_guard lock(prepareMu);
    w.Prepare();
  }
  if (w.Unavailable()) return {};  // the chain above still holds the values together
  auto worker = w.NewWorker();
  const int sample = SamplesPerRun(want.sample, want.runs);
  for (int i = 0; i < sample; ++i) {
    // The early return on empty values keeps this modulo from dividing by zero. Draws are
    // independent, so a chunk may come up twice.
    const uint64_t chunk = random() % r.Values.size();
    if (worker->Compute(w.ChunkParam(runSeed, chunk)) != r.Values[chunk]) {
      return at + "chunk " + Num(chunk) + " value differs";
    }
  }
  return {};
}

}  // namespace

int EventSamples() {
  // ln(0.025) / ln(100/105) is about -3.689 / -0.0488 = 75.6, rounded up to 76.
  static const int n = static_cast<int>(std::ceil(std::log(1 - kCatchChance) / std::log(1 - kFakeShare)));
  return n;
}

int SamplesPerRun(int configured, int runs) {
  if (configured <= 0) return 0;
  // Division rounded up, with fewer than one run counted as one: 3 runs give (76 + 2) / 3 = 26
  // chunks each, so a configured 8 becomes 26 and a configured 40 stays.
  const int perRun = (EventSamples() + std::max(runs, 1) - 1) / std::max(runs, 1);
  return std::max(configured, perRun);
}

std::string Verify(const proto::Result& result, const engine::Workload& workload, const Expected& want,
                   const std::function<uint64_t()>& random) {
  if (result.Event != want.event) return "result for " + cleanName(result.Event) + ", not " + want.event;
  if (static_cast<int64_t>(result.Runs.size()) != want.runs) {
    return std::to_string(result.Runs.size()) + " runs, ordered " + std::to_string(want.runs);
  }
  for (size_t i = 0; i < result.Runs.size(); ++i) {
    // The position in the list is the run index CheckRun expects, so runs in another order are
    // refused.
    if (std::string why = CheckRun(result.Runs[i], static_cast<int>(i), workload, want, random); !why.empty()) {
      return why;
    }
  }
  return {};
}

}  // namespace strelvane::server
