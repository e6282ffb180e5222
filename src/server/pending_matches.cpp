/*
 * A locked queue whose count includes the matches handed out by Take, so each successful Take must
 * be settled by one Done or PutBack.
 */
#include "server/pending_matches.h"

namespace strelvane::server {

bool PendingMatches::Add(PendingMatch m) {
  std::lock_guard lock(mu_);
  // Taken matches hold their slot: with a limit of 3, two waiting and one taken refuse another,
  // leaving PutBack its room.
  if (waiting_.size() + taken_ >= limit_) return false;
  waiting_.push_back(std::move(m));
  return true;
}

std::optional<PendingMatch> PendingMatches::Take() {
  std::lock_guard lock(mu_);
  if (waiting_.empty()) return std::nullopt;
  PendingMatch m = std::move(waiting_.front());
  waiting_.pop_front();
  ++taken_;
  return m;
}

void PendingMatches::Done() {
  std::lock_guard lock(mu_);
  if (taken_ > 0) --taken_;
}

void PendingMatches::PutBack(PendingMatch m) {
  std::lock_guard lock(mu_);
  if (taken_ > 0) --taken_;
  waiting_.push_front(std::move(m));
}

size_t PendingMatches::size() const {
  std::lock_guard lock(mu_);
  return waiting_.size() + taken_;
}

}  // namespace strelvane::server
