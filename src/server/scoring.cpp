/*
 * Scores an event from the outcomes of its two players, then a match from its scored events.
 * ScoreEvent reduces each accepted player's runs to a median and sets winner and margin from the
 * two rates; Decide adds those up per player.
 */
#include "server/scoring.h"

#include <algorithm>

namespace strelvane::server {

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  // For 1, 2, 3, 10 the middle pair is 2 and 3, which gives 2.5.
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

proto::EventScore ScoreEvent(const std::string& event, const std::array<PlayerOutcome, 2>& players) {
  proto::EventScore s;
  s.Event = event;
  for (int p = 0; p < 2; ++p) {
    if (players[p].accepted) {
      s.Rate[p] = Median(players[p].runRates);
    } else {
      s.Errors[p] = players[p].error.empty() ? "no result" : players[p].error;
    }
  }
  s.Winner = -1;
  const bool a = players[0].accepted, b = players[1].accepted;
  if (a && !b) s.Winner = 0;
  else if (b && !a) s.Winner = 1;
  else if (a && b && s.Rate[0] != s.Rate[1]) s.Winner = s.Rate[0] > s.Rate[1] ? 0 : 1;
  if (s.Winner >= 0) {
    double higher = s.Rate[s.Winner], lower = s.Rate[1 - s.Winner];
    // Rates of 120 and 100 give 20; the test keeps a zero rate out of the division.
    s.Margin = lower > 0 ? (higher - lower) / lower * 100 : 100;
  }
  return s;
}

proto::MatchVerdict Decide(std::vector<proto::EventScore> events) {
  proto::MatchVerdict v;
  for (const auto& e : events) {
    if (e.Winner == 0 || e.Winner == 1) {
      v.Points[e.Winner] += 1;
      v.Margins[e.Winner] += e.Margin;
    }
  }
  // Moved only now, because the loop above reads the events.
  v.Events = std::move(events);
  if (v.Points[0] != v.Points[1]) {
    v.Winner = v.Points[0] > v.Points[1] ? 0 : 1;
    v.By = "points";
  } else if (v.Margins[0] != v.Margins[1]) {
    v.Winner = v.Margins[0] > v.Margins[1] ? 0 : 1;
    v.By = "margin";
  } else {
    v.Winner = -1;
    v.By = "draw";
  }
  return v;
}

}  // namespace strelvane::server
