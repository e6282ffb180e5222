// Ctrl-C handling: while an InterruptStop lives, SIGINT and SIGTERM request
// stop on its stop source instead of ending the process. A second signal ends
// the process at once (status 130), for a program that no longer responds,
// after showing the cursor and resetting the attributes on a terminal.
#pragma once

#include <stop_token>
#include <thread>

namespace strelvane::sys {

class InterruptStop {
 public:
  // Create it before any other thread, so that every thread inherits the
  // blocked signals and only the watcher receives them.
  explicit InterruptStop(std::stop_source source);
  ~InterruptStop();
  InterruptStop(const InterruptStop&) = delete;
  InterruptStop& operator=(const InterruptStop&) = delete;

 private:
  std::stop_source source_;
  std::jthread watcher_;
};

}  // namespace strelvane::sys
