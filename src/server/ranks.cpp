/*
 * Stateless arithmetic behind the ranking: a weight per side scales an Elo style change in RP, and
 * separate functions derive the tier, the league and the composite score from plain numbers.
 */
#include "server/ranks.h"

#include <algorithm>
#include <cmath>

namespace strelvane::server {

std::string TierOf(int64_t rp, int64_t rankedMatches) {
  if (rankedMatches <= 0) return "";
  if (rp >= kDiamondRP) return "diamond";
  if (rp >= kPlatinumRP) return "platinum";
  if (rp >= kGoldRP) return "gold";
  if (rp >= kSilverRP) return "silver";
  return "bronze";
}

std::string LeagueOf(int numCPU) { return numCPU <= kLightLeagueMaxCPUs ? "light" : "open"; }

double RankWeight(int64_t repeats, int64_t opponentRanked) {
  const double repeat = std::pow(kRepeatFactor, static_cast<double>(std::max<int64_t>(repeats, 0)));
  // Both dampers multiply: two repeats against a provisional opponent give 0.5 x 0.5 x 0.25 =
  // 0.0625.
  return repeat * (opponentRanked < kProvisionalMatches ? kProvisionalWeight : 1);
}

std::array<int64_t, 2> RankChange(std::array<int64_t, 2> rp, int winner, std::array<double, 2> weight) {
  // Equal RP gives 0.5, so a win moves 16; at 1000 against 1400 it gives 1/11, and a win moves 29.
  const double expected0 = 1 / (1 + std::pow(10.0, static_cast<double>(rp[1] - rp[0]) / kRankScale));
  const double outcome0 = winner == 0 ? 1 : winner == 1 ? 0 : 0.5;
  const double delta = kRankK * (outcome0 - expected0);
  // With equal weights one side's gain is the other's loss, except where
  // 0 RP stops a fall.
  std::array<int64_t, 2> change{std::lround(weight[0] * delta), std::lround(-weight[1] * delta)};
  for (int p = 0; p < 2; ++p) change[p] = std::max(change[p], -rp[p]);
  return change;
}

double CompositeScore(const std::vector<EventBest>& events) {
  double logSum = 0;
  size_t n = 0;
  for (const EventBest& e : events) {
    // A rate of zero or less has no usable logarithm, so the event is left out of the mean instead
    // of making it zero.
    if (e.own <= 0 || e.reference <= 0) continue;
    logSum += std::log(std::min(e.own / e.reference, 1.0));
    ++n;
  }
  if (n == 0) return 0;
  // Ratios of 1 and 0.25 have the mean 0.5 and score 500; dividing by 10 after rounding keeps one
  // decimal.
  return std::round(10000 * std::exp(logSum / static_cast<double>(n))) / 10;
}

}  // namespace strelvane::server
