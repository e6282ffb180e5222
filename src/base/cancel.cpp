/*
 * Defines the cancellation errors and the interruptible waits. SleepFor turns its length into a
 * steady-clock deadline, which changes to the system clock do not move, and leaves the waiting to
 * SleepUntil.
 */
#include "base/cancel.h"

#include <condition_variable>
#include <mutex>

namespace strelvane {

const ErrorKind kCanceled{"canceled"};
const ErrorKind kDeadlineExceeded{"deadline exceeded"};

Error CanceledError() { return Error(kCanceled, "context canceled"); }
Error DeadlineExceededError() { return Error(kDeadlineExceeded, "context deadline exceeded"); }

const ErrorKind kMatchCanceled{"match canceled"};
Error errMatchCanceled() { return Error(kMatchCanceled, "match canceled"); }

Error ContextError(const std::stop_token& stop) {
  return stop.stop_requested() ? CanceledError() : Error();
}

bool SleepFor(const std::stop_token& stop, std::chrono::nanoseconds d) {
  return SleepUntil(stop, std::chrono::steady_clock::now() + d);
}

bool SleepUntil(const std::stop_token& stop, std::chrono::steady_clock::time_point until) {
  std::mutex mu;
  std::condition_variable_any cv;
  std::unique_lock lock(mu);
  // Nothing notifies cv and the predicate stays false, so a spurious wake-up goes back to waiting;
  // only the deadline or a stop request ends it.
  cv.wait_until(lock, stop, until, [] { return false; });
  return !stop.stop_requested();
}

}  // namespace strelvane
