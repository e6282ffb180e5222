// The match screen's record: everything the views draw, fed by the match's
// messages through `handle` and read by the render task through `lines`.
// One lock guards it all; the views run under it and take none of their own.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/mutex.h"
#include "base/thread_annotations.h"
#include "proto/agent_event.h"
#include "proto/records.h"

namespace strelvane::ui {

// The smallest console the screens are laid out for: the race view's
// header, event strip and two lanes with pictures of five lines take 24 rows,
// and every screen, the result box included, keeps within 76 columns. A
// smaller console is laid out at this size all the same; the render task then
// shows a notice instead of a frame that the console would wrap.
inline constexpr int kMinWidth = 76;
inline constexpr int kMinHeight = 24;

// Wall-clock times of the screen; the zero value (the epoch) means "not set".
using Time = std::chrono::system_clock::time_point;

// Seconds from `from` to `to` (nanoseconds / 1e9).
double secondsBetween(Time from, Time to);

// The latest progress of one run.
struct sample {
  uint64_t c = 0;  // chunks completed so far
  double e = 0;    // seconds elapsed in the run
  bool operator==(const sample&) const = default;
};

// One line of the connection and preparation checklist.
struct step {
  std::string label;
  std::string result;  // empty while the step is still running
  bool operator==(const step&) const = default;
};

// One player's side of the screen.
struct lane {
  std::string tag;  // "A" for this player, "B" for the opponent
  proto::Hello hello;
  bool ghost = false;               // a recorded opponent
  std::map<int, sample> prog;       // by run number; emptied at every event start
  std::optional<proto::Tele> tele;  // latest reading; kept across events

  struct totals {
    uint64_t chunks = 0;
    double seconds = 0;
    double rate = 0;  // chunks / seconds; 0 without elapsed time
  };
  // All runs of the event so far pooled (summed in run order).
  totals stats() const;
};

class UI {
 public:
  mutable Mutex mu;

  int w GUARDED_BY(mu) = 100;    // layout width in columns
  int h GUARDED_BY(mu) = 30;     // height in rows: the most lines drawn
  int phase GUARDED_BY(mu) = 0;  // 0 search, 1 countdown, 2 race, 3 verdict
  std::vector<step> steps GUARDED_BY(mu);
  Time searchSince GUARDED_BY(mu){};      // zero: not waiting for an opponent
  bool liveOnly GUARDED_BY(mu) = false;   // standby mode
  std::string searchMode GUARDED_BY(mu);  // "ranked", "casual", "live"; empty for a replay
  Time verdictAt GUARDED_BY(mu){};
  std::optional<proto::Match> m GUARDED_BY(mu);
  int you GUARDED_BY(mu) = 0;  // this player's index in m
  // Lane 0 is this player, lane 1 the opponent; made when the match arrives.
  std::array<lane, 2> lanes GUARDED_BY(mu);
  int cur GUARDED_BY(mu) = -1;  // index of the running event in m->Events; -1 none
  Time matchStart GUARDED_BY(mu){};
  Time evStart GUARDED_BY(mu){};
  Time cdEnd GUARDED_BY(mu){};
  std::map<std::string, proto::EventScore> scores GUARDED_BY(mu);  // by event name
  std::optional<proto::Verdict> verdict GUARDED_BY(mu);
  int leader GUARDED_BY(mu) = -1;   // lane ahead: -1 none, 0 or 1
  Time leadFlash GUARDED_BY(mu){};  // the lead-change flash shows until then
  std::string site GUARDED_BY(mu);  // public site address; empty for a replay
  // The screen's now: the system clock live, recorded time in a replay.
  // Called under the lock; it must not take it.
  std::function<Time()> clock GUARDED_BY(mu) = [] { return std::chrono::system_clock::now(); };

  // Stores the layout size, raised to at least kMinWidth x kMinHeight; true
  // when it changed.
  bool setSize(int width, int height) EXCLUDES(mu);
  // Appends a checklist step without a result; returns its index.
  int addStep(const std::string& label) EXCLUDES(mu);
  // Sets the result of step `index` (ignored when there is no such step).
  void setStep(int index, const std::string& result) EXCLUDES(mu);

  // Seconds since the first event started (0 before); since the running
  // event started (0 before the first).
  double now() const REQUIRES(mu);
  double evT() const REQUIRES(mu);

  // Applies one message of the match.
  void handle(const proto::AgentEvent& ev) EXCLUDES(mu);

  // The current screen: the view of the phase, at most h lines. Not const:
  // in standby the result view turns the record back to searching once its
  // 30 seconds are over.
  std::vector<std::string> lines() EXCLUDES(mu);

  // The result box of a finished match as one text (lines joined by "\n");
  // empty without a match and its verdict.
  std::string result() const EXCLUDES(mu);

  // A player label: the name in bold, "@machine" dim, a "[GHOST]" badge.
  std::string handle2(const lane& l) const;
  // The lane that shows `player`: 0 for this player, 1 for the opponent.
  int laneOf(int player) const REQUIRES(mu);
  // The player shown in lane `laneIndex`: lane 0 is this player.
  int si(int laneIndex) const REQUIRES(mu);
};

// A record with the starting values: 100 x 30, search phase, no event, the
// system clock.
std::unique_ptr<UI> newUI();

}  // namespace strelvane::ui
