/*
 * Fetches site data on short-lived threads and hands each result over through a slot that holds
 * one value, all slots sharing one mutex and condition variable. A producer's put waits until its
 * slot is empty; take empties it and wakes the producer. Spawned tasks share one stop source,
 * while the presence loop has its own thread and token, so that end can finish it before sending
 * the leave notice.
 */
#include "app/menu_feeds.h"

#include "base/cancel.h"

namespace strelvane::app {
namespace {

constexpr auto kPresenceEvery = std::chrono::seconds(20);

}  // namespace

template <typename F>
void menuFeeds::spawn(F work) {
  std::erase_if(tasks_, [](const task& t) { return t.done.load(); });  // joined as they go
  // The thread keeps a reference to its entry, which works because a std::list never moves its
  // elements when others are added or erased.
  task& t = tasks_.emplace_back();
  t.thread = std::jthread([this, &t, work = std::move(work)] {
    work(stop_.get_token());
    // Set last, so that the join on erasing this entry waits for little more than the thread's
    // return.
    t.done = true;
  });
}

template <typename T>
void menuFeeds::put(std::optional<T>& place, T value, std::stop_token stop) {
  std::unique_lock lock(mu_);
  // False means a stop came while the slot was still full; the new value is then dropped.
  if (!changed_.wait(lock, stop, [&place] { return !place.has_value(); })) return;
  place = std::move(value);
  changed_.notify_all();
}

template <typename T>
std::optional<T> menuFeeds::take(std::optional<T>& place) {
  std::lock_guard lock(mu_);
  std::optional<T> value = std::move(place);
  // A moved-from optional still counts as holding a value, so without the reset the next put would
  // wait until the stop.
  place.reset();
  changed_.notify_all();
  return value;
}

menuFeeds::menuFeeds(const session& s) : server_(s.server) {
  // A failed check offers nothing here; "U" asks again and says why.
  spawn([this](std::stop_token stop) {
    put(update_, site::checkUpdate(server_, stop).value_or(std::nullopt), stop);
  });
  refresh(s);
  presence_ = std::jthread([this](std::stop_token stop) {
    while (SleepFor(stop, kPresenceEvery)) {
      if (present_) site::fetchOnline(server_, true, false, stop);
    }
  });
}

menuFeeds::~menuFeeds() { end(); }

void menuFeeds::end() {
  if (ended_) return;
  ended_ = true;
  // The presence report first: one arriving after the leave notice would
  // undo it.
  present_ = false;
  presence_.request_stop();
  presence_.join();
  site::fetchOnline(server_, false, true);
  stop_.request_stop();
  // Clearing joins the threads, so the stop has to come first: a put waiting on a full slot would
  // otherwise never return.
  tasks_.clear();
}

void menuFeeds::waitFirst(std::chrono::milliseconds limit) {
  std::unique_lock lock(mu_);
  changed_.wait_for(lock, limit, [this] { return update_ && recent_ && status_; });
}

void menuFeeds::refresh(const session& s) {
  spawn([this](std::stop_token stop) { put(recent_, site::fetchRecent(server_, stop), stop); });
  // A copy: the dialogs may change the session while the fetch runs.
  spawn([this, player = s](std::stop_token stop) {
    status st;
    st.rank = site::fetchRank(server_, player.cfg.Name, player.cfg.Machine.value_or(""), stop);
    st.count = site::fetchOnline(server_, true, false, stop);
    put(status_, std::move(st), stop);
  });
}

std::optional<std::optional<proto::remoteVersion>> menuFeeds::takeUpdate() { return take(update_); }
std::optional<std::optional<std::vector<proto::recentMatch>>> menuFeeds::takeRecent() {
  return take(recent_);
}
std::optional<status> menuFeeds::takeStatus() { return take(status_); }

void menuFeeds::leave() {
  present_ = false;
  spawn([this](std::stop_token stop) { site::fetchOnline(server_, false, true, stop); });
}

void menuFeeds::back() { present_ = true; }

}  // namespace strelvane::app
