// What the menu learns from the site in the background: the update manifest,
// the recent matches, and the player's rank with the online count, each
// fetched by a short task of its own into a place that holds one value (a
// fetch waits there until the menu has taken the value before); and the
// presence this menu reports while it is on screen.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "app/session.h"
#include "proto/records.h"
#include "site/site.h"
#include "site/update_check.h"

namespace strelvane::app {

// The player's rank and the online count, each absent when its request failed.
struct status {
  std::optional<proto::Rank> rank;
  std::optional<proto::online> count;
};

class menuFeeds {
 public:
  // Starts the update check, the recent list and the status fetch, marks the
  // player present and starts the presence report (every 20 seconds while
  // present).
  explicit menuFeeds(const session& s);
  // Runs the exit steps (see end) unless they ran.
  ~menuFeeds();
  menuFeeds(const menuFeeds&) = delete;
  menuFeeds& operator=(const menuFeeds&) = delete;

  // Waits until the update, recent and status places have each delivered,
  // or `limit` has passed.
  void waitFirst(std::chrono::milliseconds limit);

  // Fetches the recent list and the status again, in the background.
  void refresh(const session& s);

  // The values waiting, taken without waiting; none when a place is empty.
  std::optional<std::optional<proto::remoteVersion>> takeUpdate();
  std::optional<std::optional<std::vector<proto::recentMatch>>> takeRecent();
  std::optional<status> takeStatus();

  // Before a match or standby: no longer present, and the leave notice sent
  // from a task of its own so that the match starts at once.
  void leave();
  // After it: present again.
  void back();

  // The exit steps, once: the presence report stopped; the leave notice, sent
  // and waited for; every fetch still running stopped. Before the program
  // ends, or hands over to another (the update's restart).
  void end();

 private:
  struct task {
    std::atomic<bool> done{false};
    std::jthread thread;
  };
  template <typename F>
  void spawn(F work);
  template <typename T>
  void put(std::optional<T>& place, T value, std::stop_token stop);
  template <typename T>
  std::optional<T> take(std::optional<T>& place);

  const std::string server_;
  std::stop_source stop_;  // ends the fetches still running at the exit
  std::mutex mu_;
  std::condition_variable_any changed_;
  std::optional<std::optional<proto::remoteVersion>> update_;
  std::optional<std::optional<std::vector<proto::recentMatch>>> recent_;
  std::optional<status> status_;
  std::list<task> tasks_;  // touched by the menu's task only
  std::atomic<bool> present_{true};
  bool ended_ = false;  // touched by the menu's task only
  std::jthread presence_;
};

}  // namespace strelvane::app
