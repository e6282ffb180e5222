// The matches being played right now, for the watch page: put up when a
// match starts, taken down after its verdict.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace strelvane::server {

struct LiveMatch {
  int64_t id = 0;
  std::string mode;
  bool ranked = false;
  std::array<std::string, 2> names;
  std::array<std::string, 2> machines;
  std::array<std::string, 2> cpus;
  std::string startedAt;  // RFC 3339
  size_t events = 0;
};

class LiveMatches {
 public:
  void Add(LiveMatch match);
  void Remove(int64_t id);
  // The running matches, oldest first.
  std::vector<LiveMatch> List() const;

 private:
  mutable std::mutex mu_;
  std::map<int64_t, LiveMatch> matches_;
};

}  // namespace strelvane::server
