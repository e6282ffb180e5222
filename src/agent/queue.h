// The two hand-over points of the agent: the bounded queue from the reader
// task to the main loop, and the one-place, newest-wins slot from the run
// driver's progress callback to the progress sender.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

namespace strelvane::agent {

// A first-in, first-out queue with room for `capacity` items that can be
// closed by its producer.
template <typename T>
class BoundedQueue {
 public:
  explicit BoundedQueue(size_t capacity) : capacity_(capacity) {}

  // Adds `item`, waiting while the queue is full. False (item dropped) when
  // `stop` was requested first or the queue is closed.
  bool Push(T item, std::stop_token stop) {
    std::unique_lock lock(mu_);
    if (!cv_.wait(lock, stop, [&] { return closed_ || items_.size() < capacity_; }) || closed_) return false;
    items_.push_back(std::move(item));
    cv_.notify_all();
    return true;
  }

  // The oldest item, waiting for one; nothing once the queue is closed and
  // empty.
  std::optional<T> Pop() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return closed_ || !items_.empty(); });
    if (items_.empty()) return std::nullopt;
    T item = std::move(items_.front());
    items_.pop_front();
    cv_.notify_all();
    return item;
  }

  // No more items will come; those queued can still be taken.
  void Close() {
    std::lock_guard lock(mu_);
    closed_ = true;
    cv_.notify_all();
  }

 private:
  const size_t capacity_;
  std::mutex mu_;
  std::condition_variable_any cv_;
  std::deque<T> items_;
  bool closed_ = false;
};

// One place; an offer never waits and replaces an item not yet taken, so
// only the newest reaches a slow consumer.
template <typename T>
class NewestSlot {
 public:
  void Offer(T item) {
    std::lock_guard lock(mu_);
    item_ = std::move(item);
    cv_.notify_one();
  }

  // The waiting item, waiting for one; nothing once the slot is closed and
  // empty (an item offered before Close is still delivered).
  std::optional<T> Take() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return closed_ || item_.has_value(); });
    return std::exchange(item_, std::nullopt);
  }

  void Close() {
    std::lock_guard lock(mu_);
    closed_ = true;
    cv_.notify_one();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<T> item_;
  bool closed_ = false;
};

}  // namespace strelvane::agent
