/*
 * Admits decodes first come, first served, calling each start outside the lock so that it may call
 * back in.
 */
#include "server/decode_budget.h"

#include <vector>

namespace strelvane::server {

void DecodeBudget::Acquire(size_t bytes, std::function<void()> start) {
  {
    MutexLock lock(mu_);
    // A waiter holds back even a message that would fit, so small ones cannot starve a large one.
    if (!waiting_.empty() || !Fits(bytes)) {
      waiting_.push_back({bytes, std::move(start)});
      return;
    }
    used_ += bytes;
  }
  start();
}

void DecodeBudget::Release(size_t bytes) {
  std::vector<std::function<void()>> ready;
  {
    MutexLock lock(mu_);
    used_ -= bytes;
    while (!waiting_.empty() && Fits(waiting_.front().bytes)) {
      used_ += waiting_.front().bytes;
      ready.push_back(std::move(waiting_.front().start));
      waiting_.pop_front();
    }
  }
  for (auto& start : ready) start();
}

}  // namespace strelvane::server
