// Timers and background work for the lobby and the matches, behind a small
// interface so that their logic runs in tests on a clock the test drives.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "base/duration.h"

namespace strelvane::server {

// A pending call; Cancel makes sure it does not run (when it has not started).
class Timer {
 public:
  virtual ~Timer() = default;
  virtual void Cancel() = 0;
};

class Scheduler {
 public:
  virtual ~Scheduler() = default;
  virtual std::chrono::steady_clock::time_point Now() const = 0;
  // Calls `fn` once after `d`, on a pool thread.
  virtual std::shared_ptr<Timer> After(Duration d, std::function<void()> fn) = 0;
  // Runs `fn` on a pool thread (verification, storage, anything that may take a while).
  virtual void Spawn(std::function<void()> fn) = 0;
};

}  // namespace strelvane::server
