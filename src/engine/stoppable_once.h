// A build done once per process unless a stop request cuts it short. The
// shared tables are built this way so that Ctrl-C during the preparation of a
// match leaves nothing half-built behind: a cut build counts as never done,
// and the next caller builds again from the start.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>

namespace strelvane::engine {

class stoppableOnce {
 public:
  // Runs `build` unless a run of it has completed; `build` returns true when
  // it completed, false when a stop request cut it short. Callers that come
  // while a run is in progress wait for it, and build in turn when it was cut;
  // a waiting caller's own stop request ends its wait. True once a run has
  // completed (this one or an earlier one).
  bool run(const std::stop_token& stop, const std::function<bool()>& build);

  // True once a run has completed.
  bool done() const { return done_.load(std::memory_order_acquire); }

 private:
  std::mutex mu_;
  std::condition_variable_any idle_;
  bool busy_ = false;  // a run is in progress; guarded by mu_
  std::atomic<bool> done_{false};
};

}  // namespace strelvane::engine
