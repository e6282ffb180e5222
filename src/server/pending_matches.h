// Finished matches that could not be written because the database was away,
// kept in memory, oldest first, until it returns. Bounded: when full, a new
// match is refused and the caller says plainly that it was not stored.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

#include "server/storage.h"

namespace strelvane::server {

class PendingMatches {
 public:
  explicit PendingMatches(size_t limit) : limit_(limit) {}

  // Keeps `m`; false (and nothing kept) when `limit` matches already wait.
  bool Add(const MatchRecord& m);
  // The oldest match, still counted until Done or PutBack.
  std::optional<MatchRecord> Take();
  // A taken match written, or given up.
  void Done();
  // A taken match back at the front, to be tried again later.
  void PutBack(MatchRecord m);
  // Waiting and taken.
  size_t size() const;
  size_t limit() const { return limit_; }

 private:
  const size_t limit_;
  mutable std::mutex mu_;
  std::deque<MatchRecord> waiting_;
  size_t taken_ = 0;
};

}  // namespace strelvane::server
