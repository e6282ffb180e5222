/*
 * Checks how a match is scored, from single runs up to the verdict. ScoreEvent turns two players'
 * outcomes into a rate each, a winner and a margin, where the rate is the median that the first
 * test covers alone. Decide then adds such scores up into points and margins for the whole match.
 * At both levels the sides are 0 and 1, and -1 means that nobody won.
 */
#include "server/scoring.h"

#include <gtest/gtest.h>

namespace strelvane::server {
namespace {

// Accepted outcomes carry no error and rejected ones no rates; the event cases expect the error
// text back unchanged.
PlayerOutcome Ok(std::vector<double> rates) { return {true, std::move(rates), ""}; }
PlayerOutcome Rejected(std::string why) { return {false, {}, std::move(why)}; }

TEST(Scoring, Median) {
  EXPECT_EQ(Median({}), 0);
  EXPECT_EQ(Median({5}), 5);
  EXPECT_EQ(Median({9, 1, 5}), 5);
  // An even count takes the mean of the middle two after sorting: 1, 2, 3, 4 gives (2 + 3) / 2.
  EXPECT_EQ(Median({4, 1, 3, 2}), 2.5);
}

TEST(Scoring, Events) {
  struct Case {
    const char* what;
    PlayerOutcome a, b;
    int winner;
    double margin;
    std::array<double, 2> rate;
  };
  // The margin is the winner's lead in percent of the loser's rate: 125 against 100 gives 25. A
  // loser who was rejected or has rate 0 offers nothing to divide by, so the margin is a flat 100.
  const Case cases[] = {
      {"faster median wins", Ok({100, 300}), Ok({150, 150}), 0, (200.0 - 150) / 150 * 100, {200, 150}},
      {"player 1 wins", Ok({100, 100}), Ok({125, 125}), 1, 25, {100, 125}},
      {"equal rates: no winner", Ok({80, 120}), Ok({100}), -1, 0, {100, 100}},
      {"rejected loses to accepted", Rejected("final hash differs"), Ok({10}), 1, 100, {0, 10}},
      {"accepted zero rate still beats rejected", Ok({0}), Rejected("x"), 0, 100, {0, 0}},
      {"lower rate 0: margin 100", Ok({50}), Ok({0, 0}), 0, 100, {50, 0}},
      {"both rejected: no winner", Rejected("a"), Rejected("b"), -1, 0, {0, 0}},
  };
  for (const auto& c : cases) {
    proto::EventScore s = ScoreEvent("hash-single", {c.a, c.b});
    EXPECT_EQ(s.Event, "hash-single");
    EXPECT_EQ(s.Winner, c.winner) << c.what;
    EXPECT_DOUBLE_EQ(s.Margin, c.margin) << c.what;
    EXPECT_EQ(s.Rate, c.rate) << c.what;
    EXPECT_EQ(s.Errors[0], c.a.error) << c.what;
    EXPECT_EQ(s.Errors[1], c.b.error) << c.what;
  }
  // A missing result carries a reason even when none was given.
  EXPECT_EQ(ScoreEvent("x", {Ok({1}), PlayerOutcome{}}).Errors[1], "no result");
}

TEST(Scoring, Verdicts) {
  // Sets only the winner and margin, which are all the expected verdicts depend on.
  auto ev = [](int winner, double margin) {
    proto::EventScore s;
    s.Winner = winner;
    s.Margin = margin;
    return s;
  };
  struct Case {
    const char* what;
    std::vector<proto::EventScore> events;
    std::array<int, 2> points;
    std::array<double, 2> margins;
    int winner;
    const char* by;
  };
  // Each event gives its winner one point and adds its margin to that side's sum; an event without
  // a winner adds nothing. In the first case side 0 has 1 + 2 = 3 against 90 but wins 2 to 1, as
  // margins count only when points are level.
  const Case cases[] = {
      {"more points wins despite smaller margins", {ev(0, 1), ev(0, 2), ev(1, 90)}, {2, 1}, {3, 90}, 0, "points"},
      {"equal points: margins decide", {ev(0, 10), ev(1, 30), ev(-1, 0)}, {1, 1}, {10, 30}, 1, "margin"},
      {"equal points and margins: draw", {ev(0, 5), ev(1, 5)}, {1, 1}, {5, 5}, -1, "draw"},
      {"no winner anywhere: draw", {ev(-1, 0), ev(-1, 0)}, {0, 0}, {0, 0}, -1, "draw"},
      {"no events: draw", {}, {0, 0}, {0, 0}, -1, "draw"},
  };
  for (const auto& c : cases) {
    proto::MatchVerdict v = Decide(c.events);
    EXPECT_EQ(v.Points, c.points) << c.what;
    EXPECT_EQ(v.Margins, c.margins) << c.what;
    EXPECT_EQ(v.Winner, c.winner) << c.what;
    EXPECT_EQ(v.By, c.by) << c.what;
    EXPECT_EQ(v.Events.size(), c.events.size()) << c.what;
  }
}

}  // namespace
}  // namespace strelvane::server
