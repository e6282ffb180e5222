/*
 * Fans frames out to spectators, within a limit per feed and a shared budget. The spectator list
 * is not changed in place: Join and Leave swap in a new copy, so a send still queued on serial_
 * keeps the list it was published to. A budget place taken in Join is given back once, by
 * whichever of Leave, EndLocked or the destructor comes first.
 */
#include "server/feed.h"

#include <algorithm>

namespace strelvane::server {

Frame SseFrame(std::string_view event, std::string_view json) {
  std::string out;
  // 16 is the fixed text: 7 for "event: ", 7 for the line break and "data: ", 2 for the closing
  // line breaks.
  out.reserve(event.size() + json.size() + 16);
  out += "event: ";
  out += event;
  out += "\ndata: ";
  out += json;
  out += "\n\n";
  return std::make_shared<const std::string>(std::move(out));
}

bool SpectatorBudget::Take() {
  int n = count_.load();
  while (n < max_) {
    // A failed exchange reloads n, so the limit is checked again against the current count.
    if (count_.compare_exchange_weak(n, n + 1)) return true;
  }
  return false;
}

Feed::Feed(const FeedLimits& limits)
    : perFeed_(limits.perFeed),
      budget_(limits.budget),
      serial_(limits.serial ? limits.serial() : Serial()),
      spectators_(std::make_shared<const List>()) {}

Feed::~Feed() {
  MutexLock lock(mu_);
  for (size_t i = 0; i < spectators_->size(); ++i) budget_->Give();
}

Feed::Joined Feed::Join(const std::shared_ptr<Spectator>& s) {
  MutexLock lock(mu_);
  if (ended_) return Joined::kEnded;
  // The budget is asked last, so a feed that is itself full takes no place from it.
  if (SpectatorsLocked() >= perFeed_ || !budget_->Take()) return Joined::kFull;
  auto list = std::make_shared<List>(*spectators_);
  list->push_back(s);
  spectators_ = std::move(list);
  // Under the lock: no frame published after this state can reach the
  // spectator before it.
  s->Deliver(SseFrame("state", StateLocked()));
  return Joined::kJoined;
}

void Feed::Leave(const Spectator* s) {
  MutexLock lock(mu_);
  auto it = std::find_if(spectators_->begin(), spectators_->end(), [s](const auto& p) { return p.get() == s; });
  if (it == spectators_->end()) return;
  auto list = std::make_shared<List>(*spectators_);
  list->erase(list->begin() + (it - spectators_->begin()));
  spectators_ = std::move(list);
  budget_->Give();
}

int Feed::Spectators() const {
  MutexLock lock(mu_);
  return SpectatorsLocked();
}

void Feed::HandOut(std::shared_ptr<const List> list, Frame frame) {
  if (list->empty()) return;
  auto send = [list = std::move(list), frame = std::move(frame)] {
    for (const auto& s : *list) s->Deliver(frame);
  };
  if (serial_) {
    serial_(std::move(send));
  } else {
    send();
  }
}

void Feed::PublishLocked(Frame frame) {
  if (ended_) return;
  HandOut(spectators_, std::move(frame));
  const auto now = std::chrono::steady_clock::now();
  const int count = SpectatorsLocked();
  // A changed count held back by the interval goes out with a later publish, if it still differs
  // then.
  if (count != countSent_ && now - countSentAt_ >= kSpectatorCountEvery) {
    countSent_ = count;
    countSentAt_ = now;
    HandOut(spectators_, SseFrame("spectators", "{\"count\":" + std::to_string(count) + "}"));
  }
}

void Feed::EndLocked() {
  if (ended_) return;
  ended_ = true;
  // The null frame must be handed out before the list is replaced, or it would reach nobody.
  HandOut(spectators_, nullptr);
  for (size_t i = 0; i < spectators_->size(); ++i) budget_->Give();
  spectators_ = std::make_shared<const List>();
}

}  // namespace strelvane::server
