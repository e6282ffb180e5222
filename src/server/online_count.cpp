#include "server/online_count.h"

#include <algorithm>

#include "base/hex.h"

namespace strelvane::server {

bool ValidInstanceID(std::string_view id) { return IsHexAnyCase(id, 32); }

namespace {

// One instance whatever the case of its digits.
std::string Key(std::string_view id) {
  std::string key(id);
  for (char& c : key) c = static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
  return key;
}

}  // namespace

OnlineCount::OnlineCount(SteadyNow now, size_t capacity) : now_(std::move(now)), capacity_(capacity) {}

void OnlineCount::Expire(std::chrono::steady_clock::time_point now) {
  while (!order_.empty() && now - order_.front().at >= kOnlineWindow) {
    byId_.erase(order_.front().id);
    order_.pop_front();
  }
}

void OnlineCount::Home(std::string_view id) {
  const auto now = now_();
  std::string key = Key(id);
  MutexLock lock(mu_);
  Expire(now);
  if (auto it = byId_.find(key); it != byId_.end()) {
    it->second->at = now;
    order_.splice(order_.end(), order_, it->second);
    return;
  }
  if (order_.size() >= capacity_) {
    byId_.erase(order_.front().id);
    order_.pop_front();
  }
  order_.push_back({key, now});
  byId_[std::move(key)] = std::prev(order_.end());
}

void OnlineCount::Leave(std::string_view id) {
  const std::string key = Key(id);
  MutexLock lock(mu_);
  auto it = byId_.find(key);
  if (it == byId_.end()) return;
  order_.erase(it->second);
  byId_.erase(it);
}

int64_t OnlineCount::Count() { return Local() + elsewhere_.load(); }

int64_t OnlineCount::Local() {
  const auto now = now_();
  MutexLock lock(mu_);
  Expire(now);
  return static_cast<int64_t>(order_.size()) + std::max<int64_t>(0, agents_.load());
}

}  // namespace strelvane::server
