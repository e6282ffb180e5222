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
  std::map<int64_t, LiveMatch> all = matches_;
  for (const auto& m : elsewhere_) all.emplace(m.id, m);
  std::vector<LiveMatch> out;
  out.reserve(all.size());
  for (auto& [id, m] : all) out.push_back(std::move(m));
  return out;
}

std::vector<LiveMatch> LiveMatches::Local() const {
  MutexLock lock(mu_);
  std::vector<LiveMatch> out;
  out.reserve(matches_.size());
  for (const auto& [id, m] : matches_) out.push_back(m);
  return out;
}

void LiveMatches::SetElsewhere(std::vector<LiveMatch> matches) {
  MutexLock lock(mu_);
  elsewhere_ = std::move(matches);
}

}  // namespace strelvane::server
