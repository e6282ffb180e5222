// The matches being played right now, for the watch page: put up when a
// match starts, taken down after its verdict. In a cluster the list also
// holds the matches the other processes run (SetElsewhere).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/mutex.h"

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
  int ghost = -1;  // the side that is a ghost, -1 for none
};

class LiveMatches {
 public:
  void Add(LiveMatch match);
  void Remove(int64_t id);
  // The running matches, oldest first (by match number).
  std::vector<LiveMatch> List() const;
  // The matches this process runs.
  std::vector<LiveMatch> Local() const;
  // The matches the other processes of a cluster run, as they last said.
  void SetElsewhere(std::vector<LiveMatch> matches);

 private:
  mutable Mutex mu_;
  std::map<int64_t, LiveMatch> matches_ GUARDED_BY(mu_);
  std::vector<LiveMatch> elsewhere_ GUARDED_BY(mu_);
};

}  // namespace strelvane::server
