// The live feed of one running match (/api/watch/N/feed): built once by the
// match and shared by all its spectators (see Feed). Frames, as server-sent
// events, each one JSON object:
//
//   state      everything so far: the match (players' hellos, catalogue,
//              mode, runs, run length), the event being played, the scores
//              of the finished events, each side's latest progress and the
//              rate history of the current event (for the chart), the
//              verdict once known, the spectator count
//   start      {"index","event"}: an event starts
//   progress   {"side","run","chunks","elapsed_ns","rate","at_ms"}: one
//              progress report of a side as it arrives; rate in chunks a
//              second of the run, at_ms since the event's start
//   score      an event's score as the players get it
//   verdict    the verdict; the feed ends after it
//   spectators {"count"}: when it changed, at most once a second
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "base/duration.h"
#include "proto/records.h"
#include "server/feed.h"
#include "server/live_matches.h"

namespace strelvane::server {

// Points of each side's rate history kept for a late joiner's chart: when
// full, every other point goes and points come half as often.
inline constexpr size_t kRateHistory = 256;

class MatchFeed : public Feed {
 public:
  MatchFeed(LiveMatch match, const FeedLimits& limits);

  void EventStarted(size_t index);
  // One progress report of `side`, `at` after its event started.
  void Progress(int side, const proto::Progress& p, Duration at);
  void Scored(const proto::EventScore& score);
  // Publishes the verdict and ends the feed.
  void Finished(const proto::MatchVerdict& verdict);

  const LiveMatch& Match() const { return match_; }
  std::optional<proto::MatchVerdict> Verdict() const;

 private:
  struct Point {
    int64_t atMs = 0;
    double rate = 0;
  };
  struct Side {
    std::string progress;  // the latest "progress" frame's JSON; empty: none yet
    std::vector<Point> history;
    int64_t stepMs = 0;  // points closer than this are skipped
  };

  std::string StateLocked() const override REQUIRES(mu_);

  const LiveMatch match_;
  int current_ GUARDED_BY(mu_) = -1;
  std::vector<proto::EventScore> scores_ GUARDED_BY(mu_);
  std::array<Side, 2> sides_ GUARDED_BY(mu_);
  std::optional<proto::MatchVerdict> verdict_ GUARDED_BY(mu_);
};

}  // namespace strelvane::server
