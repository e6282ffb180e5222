/*
 * Lends out at most size_ connections: Take reuses an idle one, opens another or waits, and what
 * it lent must come back through Give to free its place.
 */
#include "server/sql_pool.h"

#include <algorithm>
#include <thread>

namespace strelvane::server {

SqlPool::SqlPool(Opener open, int size, std::chrono::milliseconds pause)
    : open_(std::move(open)), size_(std::max(1, size)), pause_(pause) {}

Result<std::unique_ptr<SqlConnection>> SqlPool::Take() {
  {
    std::unique_lock lock(mu_);
    freed_.wait(lock, [&] { return !idle_.empty() || opened_ < size_; });
    if (!idle_.empty()) {
      auto c = std::move(idle_.back());
      idle_.pop_back();
      return c;
    }
    // Counted before the lock is released, so that the limit holds while open_ runs unlocked; a
    // failed open gives the place back.
    ++opened_;
  }
  auto c = open_();
  if (!c) {
    std::lock_guard lock(mu_);
    --opened_;
    freed_.notify_one();
  }
  return c;
}

void SqlPool::Give(std::unique_ptr<SqlConnection> c, bool away) {
  std::lock_guard lock(mu_);
  if (away || c->Lost()) {
    --opened_;
  } else {
    idle_.push_back(std::move(c));
  }
  freed_.notify_one();
}

void SqlPool::Pause() const { std::this_thread::sleep_for(pause_); }

}  // namespace strelvane::server
