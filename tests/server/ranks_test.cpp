// The ranking rules, with values worked out by hand from the formulas in
// docs/server.md.
#include "server/ranks.h"

#include <gtest/gtest.h>

namespace strelvane::server {
namespace {

TEST(Ranks, RankChange) {
  struct Case {
    const char* what;
    std::array<int64_t, 2> rp;
    int winner;
    std::array<int64_t, 2> change;
  } cases[] = {
      {"equal, side 0 wins", {1000, 1000}, 0, {16, -16}},
      {"equal, side 1 wins", {1000, 1000}, 1, {-16, 16}},
      {"equal draw", {1000, 1000}, -1, {0, 0}},
      // expected 1 / (1 + 10^(-32/400)) = 0.5459: 32 x 0.4541 = 14.5
      {"the favourite wins again", {1016, 984}, 0, {15, -15}},
      // 400 apart: expected 10/11; the favourite gains 32/11 = 2.9, the
      // outsider who wins 32 x 10/11 = 29.1
      {"the favourite wins", {1400, 1000}, 0, {3, -3}},
      {"the outsider wins", {1400, 1000}, 1, {-29, 29}},
      {"a draw helps the outsider", {1400, 1000}, -1, {-13, 13}},
      {"the floor stops the fall", {5, 5}, 1, {-5, 16}},
  };
  for (const Case& c : cases) EXPECT_EQ(RankChange(c.rp, c.winner), c.change) << c.what;
  // Each side moves by its own weight: 14.5 x 0.25 = 3.6 against 14.5.
  EXPECT_EQ(RankChange({1016, 984}, 0, {0.25, 1}), (std::array<int64_t, 2>{4, -15}));
}

TEST(Ranks, RankWeight) {
  struct Case {
    int64_t repeats, opponentRanked;
    double weight;
  } cases[] = {
      {0, 10, 1},        // an established opponent, first meeting of the day
      {1, 10, 0.5},      // each repeat halves
      {3, 50, 0.125},
      {0, 0, 0.25},      // a fresh opponent moves a quarter
      {0, 9, 0.25},      // until its tenth ranked match
      {2, 3, 0.0625},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(RankWeight(c.repeats, c.opponentRanked), c.weight) << c.repeats << " " << c.opponentRanked;
  }
}

TEST(Ranks, TiersLeaguesAndScore) {
  struct Case {
    int64_t rp, ranked;
    const char* tier;
  } tiers[] = {{1000, 0, ""},         {2000, 0, ""},       {0, 1, "bronze"},  {1099, 3, "bronze"},
               {1100, 1, "silver"},   {1249, 1, "silver"}, {1250, 1, "gold"}, {1400, 1, "platinum"},
               {1599, 1, "platinum"}, {1600, 1, "diamond"}};
  for (const Case& c : tiers) EXPECT_EQ(TierOf(c.rp, c.ranked), c.tier) << c.rp << " " << c.ranked;
  EXPECT_EQ(LeagueOf(1), "light");
  EXPECT_EQ(LeagueOf(4), "light");
  EXPECT_EQ(LeagueOf(5), "open");

  EXPECT_EQ(CompositeScore({}), 0);
  EXPECT_EQ(CompositeScore({{100, 100}}), 1000);
  // sqrt(0.5 x 0.5) and sqrt(1 x 0.25): geometric, not arithmetic
  EXPECT_EQ(CompositeScore({{50, 100}, {5, 10}}), 500);
  EXPECT_EQ(CompositeScore({{100, 100}, {25, 100}}), 500);
  EXPECT_EQ(CompositeScore({{1, 3}}), 333.3);
}

}  // namespace
}  // namespace strelvane::server
