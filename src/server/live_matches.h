// The matches being played right now: put up when a match starts (each with
// its MatchFeed), taken down after its verdict. In a cluster the list also
// holds the matches the other processes run (SetElsewhere), without feeds. The list is itself a feed
// (/api/live/feed) for the front page:
//
//   state    {"live":[match...]}: the running matches, oldest first
//   started  a match as in "state": it starts
//   ended    {"id","at","mode","ranked","names","points","winner"[,"ghost"]}:
//            a match ends, in the form of /api/matches
//
// A match in those frames: {"id","mode","ranked","started_at","events",
// "ghost","players":[{"name","machine","cpu"},...]}.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/duration.h"
#include "proto/records.h"
#include "server/feed.h"

namespace strelvane::server {

class MatchFeed;

struct LiveMatch {
  int64_t id = 0;
  std::string mode;
  bool ranked = false;
  std::array<proto::Hello, 2> players;  // cleaned
  std::vector<proto::Event> catalogue;  // the events, in playing order
  Duration duration{};                  // of one run
  int runs = 0;
  std::string startedAt;  // RFC 3339
  int ghost = -1;         // the side that is a ghost, -1 for none
};

class LiveMatches : public Feed {
 public:
  explicit LiveMatches(FeedLimits limits = {});

  // Puts the match up; the match publishes on the feed returned.
  std::shared_ptr<MatchFeed> Add(LiveMatch match);
  // Takes the match down, after its feed has its verdict.
  void Remove(int64_t id);
  // The running matches, oldest first (by match number).
  std::vector<LiveMatch> List() const;
  // The feed of a running match; null when none runs under that number.
  std::shared_ptr<MatchFeed> Find(int64_t id) const;
  // Ends every feed, this one and the matches', and lets go of their
  // spectators: for the server's stop.
  void CloseAll();
  // The matches this process runs.
  std::vector<LiveMatch> Local() const;
  // The matches the other processes of a cluster run, as they last said.
  void SetElsewhere(std::vector<LiveMatch> matches);

 private:
  std::string StateLocked() const override REQUIRES(mu_);

  const FeedLimits limits_;
  std::map<int64_t, std::shared_ptr<MatchFeed>> matches_ GUARDED_BY(mu_);
  std::vector<LiveMatch> elsewhere_ GUARDED_BY(mu_);
};

}  // namespace strelvane::server
