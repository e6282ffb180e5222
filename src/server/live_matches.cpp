#include "server/live_matches.h"

namespace strelvane::server {

void LiveMatches::Add(LiveMatch match) {
  MutexLock lock(mu_);
  const int64_t id = match.id;
  matches_[id] = std::move(match);
}

void LiveMatches::Remove(int64_t id) {
  MutexLock lock(mu_);
  matches_.erase(id);
}

std::vector<LiveMatch> LiveMatches::List() const {
  MutexLock lock(mu_);
  std::vector<LiveMatch> out;
  out.reserve(matches_.size());
  for (const auto& [id, m] : matches_) out.push_back(m);
  return out;
}

}  // namespace strelvane::server
