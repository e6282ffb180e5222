// A live feed for spectators: server-sent events (text/event-stream) that
// every spectator of a feed shares. Each frame is encoded once and handed to
// every spectator as the same shared string; a spectator who joins gets one
// "state" frame with everything so far, then every frame published after it,
// in order.
//
// Publishing never waits for a spectator: under the feed's lock it only
// updates the state and copies one pointer to the (copy-on-write) list of
// spectators; the hand-out to each spectator runs on the feed's serial
// executor (a strand of the network pool), and each spectator queues the
// frame on its own connection, which drops a spectator that falls behind.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/mutex.h"

namespace strelvane::server {

// One encoded frame, shared by every spectator it goes to.
using Frame = std::shared_ptr<const std::string>;

// "event: NAME\ndata: JSON\n\n" (the JSON holds no line break).
Frame SseFrame(std::string_view event, std::string_view json);

// A spectator's connection as a feed sees it.
class Spectator {
 public:
  virtual ~Spectator() = default;
  // Queues `frame`; a null frame closes the connection after the frames
  // before it. Called from any thread; never blocks.
  virtual void Deliver(Frame frame) = 0;
};

// Spectators of every feed together (--spectators).
class SpectatorBudget {
 public:
  explicit SpectatorBudget(int max) : max_(max) {}
  // A place for one more spectator; false when all are taken.
  bool Take();
  void Give() { count_.fetch_sub(1); }
  int Count() const { return count_.load(); }

 private:
  const int max_;
  std::atomic<int> count_{0};
};

// Runs what it is given one after another, in order.
using Serial = std::function<void(std::function<void()>)>;

struct FeedLimits {
  int perFeed = 1000;  // spectators of one feed
  std::shared_ptr<SpectatorBudget> budget = std::make_shared<SpectatorBudget>(10000);
  // Makes the serial executor of a new feed; empty: hand out inline.
  std::function<Serial()> serial;
};

// The spectator count goes out at most this often.
inline constexpr auto kSpectatorCountEvery = std::chrono::seconds(1);

class Feed : public std::enable_shared_from_this<Feed> {
 public:
  enum class Joined { kJoined, kFull, kEnded };

  explicit Feed(const FeedLimits& limits);
  virtual ~Feed();
  Feed(const Feed&) = delete;
  Feed& operator=(const Feed&) = delete;

  // Sends `s` the state so far, then every later frame. kFull: this feed or
  // all feeds together have as many spectators as they may; kEnded: the
  // feed has sent its last frame.
  Joined Join(const std::shared_ptr<Spectator>& s);
  // Takes a spectator out (its connection ended).
  void Leave(const Spectator* s);
  int Spectators() const;
  // Ends the feed where it stands: its spectators are closed after the
  // frames they have, and let go of.
  void Close() {
    MutexLock lock(mu_);
    EndLocked();
  }

 protected:
  // The frame a newcomer gets first.
  virtual std::string StateLocked() const REQUIRES(mu_) = 0;
  // Hands `frame` to every spectator; the spectator count follows it when it
  // changed and was last sent kSpectatorCountEvery ago.
  void PublishLocked(Frame frame) REQUIRES(mu_);
  // After the frames published so far, every spectator is closed and no one
  // joins any more.
  void EndLocked() REQUIRES(mu_);
  int SpectatorsLocked() const REQUIRES(mu_) { return static_cast<int>(spectators_->size()); }

  mutable Mutex mu_;

 private:
  using List = std::vector<std::shared_ptr<Spectator>>;
  // Hands `frame` to each of `list` on the serial executor.
  void HandOut(std::shared_ptr<const List> list, Frame frame) REQUIRES(mu_);

  const int perFeed_;
  const std::shared_ptr<SpectatorBudget> budget_;
  const Serial serial_;
  std::shared_ptr<const List> spectators_ GUARDED_BY(mu_);
  bool ended_ GUARDED_BY(mu_) = false;
  int countSent_ GUARDED_BY(mu_) = 0;
  std::chrono::steady_clock::time_point countSentAt_ GUARDED_BY(mu_){};
};

}  // namespace strelvane::server
