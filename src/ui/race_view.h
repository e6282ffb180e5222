// The race view: the screen of the race and, outside standby, of the
// verdict. A header with the score and the clock, the event title and strip,
// then the title card or both lanes, beside the side panel on consoles of
// 101 columns and more.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "proto/records.h"
#include "ui/model.h"

namespace strelvane::ui {

// Exactly h lines for every size setSize allows.
std::vector<std::string> raceLines(const UI& u) REQUIRES(u.mu);

struct matchPoints {
  int ours = 0;
  int theirs = 0;
};
// The match score: the verdict's points once it is in, else one point per
// scored event for its winner.
matchPoints points(const UI& u) REQUIRES(u.mu);

struct runPoint {
  int run = -1;     // -1 while neither lane has reported
  double secs = 0;  // elapsed in that run, at most the run length
};
// The run furthest along over both lanes.
runPoint runNow(const UI& u) REQUIRES(u.mu);

// The lane's worker threads in the running event: the player's threads (at
// least 1) in an all-core event, else 1.
int threadsOf(const UI& u, const lane& l) REQUIRES(u.mu);

// The running event; nullptr before the first start.
const proto::Event* runningEvent(const UI& u) REQUIRES(u.mu);
// The score of event `name`; nullptr until it arrives.
const proto::EventScore* scoreFor(const UI& u, std::string_view name) REQUIRES(u.mu);
// The length of one run in seconds (0 before the match is known).
double runSeconds(const UI& u) REQUIRES(u.mu);

}  // namespace strelvane::ui
