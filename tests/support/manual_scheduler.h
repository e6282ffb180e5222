// The server's scheduler on a clock the test (or the fuzz input) moves:
// timers fire and spawned work runs only when asked.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "server/scheduler.h"

namespace strelvane::server::testing {

class ManualScheduler : public Scheduler {
 public:
  struct Pending : Timer {
    std::chrono::steady_clock::time_point at;
    std::function<void()> fn;
    bool canceled = false;
    void Cancel() override { canceled = true; }
  };
  std::chrono::steady_clock::time_point Now() const override { return now_; }
  std::shared_ptr<Timer> After(Duration d, std::function<void()> fn) override {
    auto t = std::make_shared<Pending>();
    // A delay taken from a message may be huge: capped, it cannot overflow the clock.
    t->at = now_ + std::min(d, Duration(std::chrono::hours(24 * 365)));
    t->fn = std::move(fn);
    timers_.push_back(t);
    return t;
  }
  void Spawn(std::function<void()> fn) override { spawned_.push_back(std::move(fn)); }

  // Moves the clock by `d` and fires every timer that is due, in the order
  // they were set.
  void Advance(Duration d) {
    now_ += d;
    for (size_t i = 0; i < timers_.size(); ++i) {
      auto t = timers_[i];
      if (!t->canceled && t->at <= now_) {
        t->canceled = true;
        t->fn();
      }
    }
  }
  // Runs the spawned work, and the work that work spawns, until none is left.
  void RunSpawned() {
    while (!spawned_.empty()) {
      auto fn = std::move(spawned_.front());
      spawned_.erase(spawned_.begin());
      fn();
    }
  }
  // Forgets every timer and spawned work (they may hold what they were set
  // up by).
  void Clear() {
    timers_.clear();
    spawned_.clear();
  }

 private:
  std::chrono::steady_clock::time_point now_{};
  std::vector<std::shared_ptr<Pending>> timers_;
  std::vector<std::function<void()>> spawned_;
};

}  // namespace strelvane::server::testing
