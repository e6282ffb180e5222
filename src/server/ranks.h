// The ranking rules: ranking points (RP) moved by ranked matches in the
// manner of Elo, tiers by RP, the league by the machine's logical CPUs, and
// the composite score of a player's best event rates. docs/server.md gives
// the numbers; this file is where they live.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace strelvane::server {

// Every player starts here.
inline constexpr int64_t kStartRP = 1000;
// The most one match can move a player.
inline constexpr double kRankK = 32;
// RP a player at 400 more than the other is expected to win by 10 to 1.
inline constexpr double kRankScale = 400;
// Machines with at most this many logical CPUs play in the light league.
inline constexpr int kLightLeagueMaxCPUs = 4;

// The lowest RP of each tier above bronze.
inline constexpr int64_t kSilverRP = 1100;
inline constexpr int64_t kGoldRP = 1250;
inline constexpr int64_t kPlatinumRP = 1400;
inline constexpr int64_t kDiamondRP = 1600;

// "bronze" .. "diamond"; empty (unranked) before the first ranked match.
std::string TierOf(int64_t rp, int64_t rankedMatches);
// "light" or "open".
std::string LeagueOf(int numCPU);

// The RP change of both players after a ranked match with this winner (0 or
// 1; anything else is a draw): K x (outcome - expected outcome), rounded,
// and never below 0 RP. The winner never loses RP and the loser never gains.
std::array<int64_t, 2> RankChange(std::array<int64_t, 2> rp, int winner);

// A player's rate in one event beside the best rate anyone reached in it.
struct EventBest {
  double own = 0;
  double record = 0;
};

// 1000 x the geometric mean of own / record over the events, to one
// decimal; 0 without events.
double CompositeScore(const std::vector<EventBest>& events);

}  // namespace strelvane::server
