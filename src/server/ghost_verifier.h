// The ghost verifier: a recorded ghost plays only once the server has
// recomputed every chunk of it. The match sampled a few chunks of each run;
// the final hash ties all of them together, so chunks 0..chunks-1 recomputed
// from the event's seed and chained as the client chains them must give each
// run's recorded final hash.
//
// One thread at the lowest priority (nice 19) takes the unverified ghosts
// oldest first and marks each verified or drops it, logging why. Its CPU
// budget: it works at most `share` of one core's time, in slices of `slice`
// with a pause after each in proportion; a ghost whose recomputation takes
// more than `maxWork` of work is dropped there, and one whose runs claim more
// than `maxChunks` chunks in all without starting. With nothing to do it
// looks again every `poll`.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "base/duration.h"
#include "base/error.h"
#include "engine/workload.h"
#include "server/storage.h"

namespace strelvane::server {

struct VerifierBudget {
  double share = 0.5;  // of one core's time
  Duration slice = std::chrono::milliseconds(100);
  // One ghost's recomputation: at most this much work (an honest player
  // of the default 2 x 10 s on 8 threads needs about 12 minutes on a core as
  // fast as its own) ...
  Duration maxWork = std::chrono::minutes(30);
  // ... and at most this many chunks (a sanity bound on what a record claims).
  uint64_t maxChunks = 64'000'000;
  Duration poll = std::chrono::seconds(2);
};

// The workload of an event (match::Workload in the server).
using WorkloadOf = std::function<Result<const engine::Workload*>(std::string_view event)>;

class GhostVerifier {
 public:
  GhostVerifier(Storage& storage, WorkloadOf workload, VerifierBudget budget = {});
  ~GhostVerifier() { Stop(); }
  GhostVerifier(const GhostVerifier&) = delete;
  GhostVerifier& operator=(const GhostVerifier&) = delete;

  // Starts the thread.
  void Start();
  // Ends the thread, between two chunks at the latest; a ghost cut short
  // stays unverified for the next start.
  void Stop();

  // Verifies or drops the oldest unverified ghost on the calling thread;
  // false when none waits or `stop` cut the recomputation short.
  Result<bool> VerifyOldest(const std::stop_token& stop);

 private:
  // Why the ghost's recomputation fails: empty when it holds, nullopt when
  // stop cut it short.
  std::optional<std::string> Recompute(const UnverifiedGhost& g, const std::stop_token& stop);
  // Between two chunks: pauses once a slice of work is done, counting the
  // ghosts before this one; false once stop is requested.
  bool Pace(const std::stop_token& stop);
  void Loop(const std::stop_token& stop);

  Storage& storage_;
  const WorkloadOf workload_;
  const VerifierBudget budget_;
  // The work since the last pause: on the ghosts before the current one, and
  // on it since `resumed_`; and all the work done, which the current ghost's
  // share is measured from. Only the verifying thread touches them.
  Duration worked_{};
  Duration spent_{};
  std::chrono::steady_clock::time_point resumed_;
  std::jthread thread_;
};

}  // namespace strelvane::server
