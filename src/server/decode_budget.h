// The bytes of large messages being decoded at once, over the whole server.
// A connection whose message does not fit waits (and is not read meanwhile)
// until earlier decodes are done, so that many large messages at once queue
// up instead of taking all memory and every thread.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>

#include "base/mutex.h"

namespace strelvane::server {

class DecodeBudget {
 public:
  explicit DecodeBudget(size_t bytes) : capacity_(bytes) {}

  // Calls `start` once `bytes` are taken: at once when they fit, else later,
  // in order of arrival, from the thread of a Release. A message larger than
  // the whole budget starts when nothing else is being decoded.
  void Acquire(size_t bytes, std::function<void()> start);
  void Release(size_t bytes);

  size_t capacity() const { return capacity_; }

 private:
  struct Waiter {
    size_t bytes;
    std::function<void()> start;
  };
  bool Fits(size_t bytes) const REQUIRES(mu_) { return used_ == 0 || used_ + bytes <= capacity_; }

  const size_t capacity_;
  Mutex mu_;  // guards the members below
  size_t used_ GUARDED_BY(mu_) = 0;
  std::deque<Waiter> waiting_ GUARDED_BY(mu_);
};

}  // namespace strelvane::server
