// Scores and verdicts.
//
// An event: each player's rate is the median of its run rates (the mean of
// the two middle ones for an even count); a rejected or missing result loses
// to an accepted one and shows rate 0; both rejected, or equal rates, give no
// winner (-1). The winner's margin is (higher - lower) / lower x 100, or 100
// when the lower rate is 0; without a winner it is 0.
//
// The match: one point per event won; more points wins ("points"); equal
// points: the larger sum of the margins of the events each player won
// ("margin"); still equal: a draw (winner -1, "draw").
#pragma once

#include <array>
#include <string>
#include <vector>

#include "proto/records.h"

namespace strelvane::server {

// What the verification made of one player's answer to one event.
struct PlayerOutcome {
  bool accepted = false;
  std::vector<double> runRates;  // as reported; used only when accepted
  std::string error;             // the reason when not accepted
};

double Median(std::vector<double> values);

proto::EventScore ScoreEvent(const std::string& event, const std::array<PlayerOutcome, 2>& players);

proto::MatchVerdict Decide(std::vector<proto::EventScore> events);

}  // namespace strelvane::server
