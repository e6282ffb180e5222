/*
 * Polls a condition against the steady clock, so a change of the system time cannot move the
 * deadline.
 */
#include "support/wait.h"

#include <thread>

namespace strelvane::support {

bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Also covers a zero deadline, which skips the loop.
  return condition();
}

}  // namespace strelvane::support
