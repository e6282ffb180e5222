#include "engine/stoppable_once.h"

namespace strelvane::engine {

bool stoppableOnce::run(const std::stop_token& stop, const std::function<bool()>& build) {
  if (done()) return true;
  {
    std::unique_lock lock(mu_);
    if (!idle_.wait(lock, stop, [this] { return !busy_; })) return false;
    if (done()) return true;
    busy_ = true;
  }
  // The run ends on every way out, a throwing build included, so that the
  // next caller is never left waiting for a run that is gone.
  bool completed = false;
  struct ending {
    stoppableOnce& once;
    const bool& completed;
    ~ending() {
      {
        std::lock_guard lock(once.mu_);
        once.busy_ = false;
        if (completed) once.done_.store(true, std::memory_order_release);
      }
      once.idle_.notify_all();
    }
  } end{*this, completed};
  completed = build();
  return completed;
}

}  // namespace strelvane::engine
