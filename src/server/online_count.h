// Who is online: running clients whose menu said "home" within the last
// minute, plus the agents connected right now.
//
// The table of menu instances is bounded: when it is full, the instance seen
// longest ago makes room, so a flood of made-up IDs costs a fixed amount of
// memory (and at worst pushes real instances out of the count early).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/mutex.h"

namespace strelvane::server {

// A menu counts as online this long after its last "home".
inline constexpr auto kOnlineWindow = std::chrono::seconds(60);
// Instances remembered at once.
inline constexpr size_t kMaxInstances = 10000;

using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;

// An instance ID as the client makes it: exactly 32 hexadecimal digits.
bool ValidInstanceID(std::string_view id);

class OnlineCount {
 public:
  // `now` is the clock (the steady clock in the server; tests move their own).
  explicit OnlineCount(SteadyNow now, size_t capacity = kMaxInstances);

  // The instance's menu is on screen now.
  void Home(std::string_view id);
  // The instance leaves the menu (for a match, or it ends): not counted from now.
  void Leave(std::string_view id);
  // An agent's WebSocket opened or closed.
  void AgentOpened() { agents_.fetch_add(1); }
  void AgentClosed() { agents_.fetch_sub(1); }

  // Instances seen within kOnlineWindow plus connected agents: Local()
  // plus what the other processes of a cluster count (SetElsewhere).
  int64_t Count();
  // This process's part of the count.
  int64_t Local();
  // The other processes' sum (cluster mode; 0 without one).
  void SetElsewhere(int64_t count) { elsewhere_.store(count); }

 private:
  struct Seen {
    std::string id;
    std::chrono::steady_clock::time_point at;
  };
  // Drops the instances not seen within the window.
  void Expire(std::chrono::steady_clock::time_point now) REQUIRES(mu_);

  const SteadyNow now_;
  const size_t capacity_;
  std::atomic<int64_t> agents_{0};
  std::atomic<int64_t> elsewhere_{0};
  Mutex mu_;
  std::list<Seen> order_ GUARDED_BY(mu_);  // least recently seen first
  std::unordered_map<std::string, std::list<Seen>::iterator> byId_ GUARDED_BY(mu_);
};

}  // namespace strelvane::server
