// Rate limiting for log lines that a client can cause at will (accept errors,
// refused connections, messages out of turn): one line per interval, and the
// line tells how many events it stands for.
#pragma once

#include <chrono>
#include <cstdint>

#include "base/duration.h"

namespace strelvane::server {

class LogLimiter {
 public:
  explicit LogLimiter(Duration every = std::chrono::seconds(1)) : every_(every) {}

  // Counts one event at `now`. Returns how many events the line to write now
  // stands for (this one and those held back since the last line), or 0 when
  // no line is due.
  uint64_t Count(std::chrono::steady_clock::time_point now) {
    ++held_;
    if (logged_ && now - last_ < every_) return 0;
    logged_ = true;
    last_ = now;
    const uint64_t n = held_;
    held_ = 0;
    return n;
  }

 private:
  Duration every_;
  std::chrono::steady_clock::time_point last_{};
  bool logged_ = false;
  uint64_t held_ = 0;
};

}  // namespace strelvane::server
