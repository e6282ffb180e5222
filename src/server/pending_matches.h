// Finished matches that could not be written because the database was away,
// kept in memory, oldest first, until it returns. Bounded: when full, a new
// match is refused and the caller says plainly that it was not stored.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "server/storage.h"

namespace strelvane::server {

// A match and when it ended (RFC 3339), which is stored as its end rather
// than the time it is finally written.
struct PendingMatch {
  MatchRecord match;
  std::string endedAt;
};

class PendingMatches {
 public:
  explicit PendingMatches(size_t limit) : limit_(limit) {}

  // Keeps `m`; false (and nothing kept) when `limit` matches already wait.
  bool Add(PendingMatch m);
  // The oldest match, still counted until Done or PutBack.
  std::optional<PendingMatch> Take();
  // A taken match written, or given up.
  void Done();
  // A taken match back at the front, to be tried again later.
  void PutBack(PendingMatch m);
  // Waiting and taken.
  size_t size() const;
  size_t limit() const { return limit_; }

 private:
  const size_t limit_;
  mutable std::mutex mu_;
  std::deque<PendingMatch> waiting_;
  size_t taken_ = 0;
};

}  // namespace strelvane::server
