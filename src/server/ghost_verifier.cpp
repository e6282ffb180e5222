/*
 * Recomputes stored ghosts in the background and settles each as verified or dropped. Loop calls
 * VerifyOldest, which loads a ghost, has Recompute redo its hash chains and records the outcome.
 * Pace runs before every chunk; it keeps the work clock, takes the pauses and notices a stop. The
 * clock members have no lock, so VerifyOldest must not be called while the thread runs.
 */
#include "server/ghost_verifier.h"

#include "base/cancel.h"
#include "engine/chain.h"
#include "server/log.h"
#include "sys/thread_priority.h"

namespace strelvane::server {
namespace {

// The niceness of the verifier's thread: the lowest priority.
constexpr int kVerifierNice = 19;

}  // namespace

GhostVerifier::GhostVerifier(Storage& storage, WorkloadOf workload, VerifierBudget budget)
    : storage_(storage), workload_(std::move(workload)), budget_(budget) {}

void GhostVerifier::Start() {
  thread_ = std::jthread([this](std::stop_token stop) { Loop(stop); });
}

// Does nothing when the thread never started or was already joined, so the destructor may follow
// an explicit Stop.
void GhostVerifier::Stop() {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  thread_.join();
}

void GhostVerifier::Loop(const std::stop_token& stop) {
  sys::lowerThreadPriority(kVerifierNice);
  while (!stop.stop_requested()) {
    auto settled = VerifyOldest(stop);
    if (!settled) Logf("ghost verifier: %s", settled.error().text().c_str());
    // Errors wait too, so a failing storage is not asked again at once; after a settled ghost the
    // next one follows without this wait.
    if (!settled || !*settled) {
      SleepFor(stop, budget_.poll);
      worked_ = {};  // a rest as good as any pause
    }
  }
}

Result<bool> GhostVerifier::VerifyOldest(const std::stop_token& stop) {
  auto id = storage_.OldestUnverifiedGhost();
  if (!id) return Fail(id.error());
  if (!*id) return false;
  std::string why;
  auto ghost = storage_.LoadUnverifiedGhost(**id);
  if (!ghost) {
    // A ghost that cannot be loaded is dropped with this reason; left in place, it would be the
    // oldest again on the next call.
    why = ghost.error().text();
  } else {
    resumed_ = std::chrono::steady_clock::now();
    auto recomputed = Recompute(*ghost, stop);
    worked_ += std::chrono::steady_clock::now() - resumed_;
    // Cut short by a stop: neither marked nor dropped, so it is still waiting next time.
    if (!recomputed) return false;
    why = std::move(*recomputed);
  }
  const long long n = **id;
  if (why.empty()) {
    if (Error e = storage_.GhostVerified(n)) return Fail(e);
    Logf("ghost %lld (match %lld, %s): verified", n, static_cast<long long>(ghost->ghost.matchId),
         ghost->ghost.hello.Name.c_str());
    return true;
  }
  if (Error e = storage_.DropGhost(n)) return Fail(e);
  Logf("ghost %lld: dropped: %s", n, why.c_str());
  return true;
}

std::optional<std::string> GhostVerifier::Recompute(const UnverifiedGhost& g, const std::stop_token& stop) {
  const auto runs = static_cast<size_t>(g.ghost.runs);
  uint64_t claimed = 0;
  for (const GhostEvent& ev : g.ghost.events) {
    if (ev.runChunks.size() != runs || ev.finalHashes.size() != runs) {
      return ev.event + ": " + std::to_string(ev.runChunks.size()) + " runs recorded, " +
             std::to_string(runs) + " played";
    }
    for (uint64_t chunks : ev.runChunks) {
      // Each term is capped just above the limit and the sum is tested after each addition, so
      // with a limit of 64,000,000 it never passes 128,000,001.
      claimed += std::min(chunks, budget_.maxChunks + 1);  // no overflow, whatever a result claims
      if (claimed > budget_.maxChunks) {
        return "claims more than the " + std::to_string(budget_.maxChunks) + " chunks recomputed for a ghost";
      }
    }
  }
  // `spent_` runs on across ghosts; the difference from here is this ghost's own work.
  const Duration began = spent_;
  for (size_t e = 0; e < g.ghost.events.size(); ++e) {
    const GhostEvent& ev = g.ghost.events[e];
    auto w = workload_(ev.event);
    if (!w) return ev.event + ": " + w.error().text();
    const engine::Workload& workload = **w;
    workload.Prepare(stop);
    // Must come before the test for availability: a reason returned there drops the ghost, while
    // nullopt keeps it.
    if (stop.stop_requested()) return std::nullopt;
    if (Error why = workload.Unavailable()) return ev.event + " cannot be recomputed here: " + why.text();
    auto worker = workload.NewWorker();
    for (size_t run = 0; run < runs; ++run) {
      const engine::Hash runSeed = engine::RunSeed(workload.Name(), g.seeds[e], static_cast<int64_t>(run));
      // The chain starts at the run's seed, so a run of 0 chunks must have recorded that seed as
      // its final hash.
      engine::Hash h = runSeed;
      for (uint64_t i = 0; i < ev.runChunks[run]; ++i) {
        if (!Pace(stop)) return std::nullopt;
        if (spent_ - began > budget_.maxWork) {
          return "recomputing it takes more than " + FormatDuration(budget_.maxWork) + " of work";
        }
        const uint64_t param = workload.ChunkParam(runSeed, i);
        h = engine::ChainStep(h, i, param, worker->Compute(param));
      }
      if (engine::String(h) != ev.finalHashes[run]) {
        return ev.event + " run " + std::to_string(run) + ": final hash differs";
      }
    }
  }
  return std::string();
}

bool GhostVerifier::Pace(const std::stop_token& stop) {
  if (stop.stop_requested()) return false;
  const auto now = std::chrono::steady_clock::now();
  worked_ += now - resumed_;
  spent_ += now - resumed_;
  resumed_ = now;
  if (budget_.share >= 1 || worked_ < budget_.slice) return true;
  // The pause restores the share: after 100 ms of work, a share of 0.5 rests 100 ms and 0.25 rests
  // 300 ms. Shares of 1 and more returned above.
  const auto rest = std::chrono::duration_cast<Duration>(worked_ * ((1 - budget_.share) / budget_.share));
  if (!SleepFor(stop, rest)) return false;
  worked_ = {};
  // Restarts the clock after the pause, so that sleeping is not counted as work.
  resumed_ = std::chrono::steady_clock::now();
  return true;
}

}  // namespace strelvane::server
