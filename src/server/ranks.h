// The ranking rules: ranking points (RP) moved by ranked matches in the
// manner of Elo, damped for repeated pairings and provisional players, tiers
// by RP, the league by the machine's logical CPUs, and the composite score of
// a player's best event rates. docs/server.md gives the numbers; this file is
// where they live.
#pragma once

#include <array>
#include <chrono>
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

// Repeats: each other ranked match of the same two players that started
// less than kRepeatWindow before this one (or after its start) multiplies
// what this one moves by kRepeatFactor, so that a pair playing again and
// again in a day moves at most about twice K in all.
inline constexpr auto kRepeatWindow = std::chrono::hours(24);
inline constexpr double kRepeatFactor = 0.5;
// A player's first kProvisionalMatches ranked matches are provisional: they
// move its opponent kProvisionalWeight of the usual change (fresh identities
// are free to make; beating or losing to one says little).
inline constexpr int64_t kProvisionalMatches = 10;
inline constexpr double kProvisionalWeight = 0.25;

// The share of the usual change that moves one side: `repeats` earlier ranked
// matches of the pair within the window, `opponentRanked` ranked matches the
// opponent had finished before this one.
double RankWeight(int64_t repeats, int64_t opponentRanked);

// "bronze" .. "diamond"; empty (unranked) before the first ranked match.
std::string TierOf(int64_t rp, int64_t rankedMatches);
// "light" or "open".
std::string LeagueOf(int numCPU);

// The RP change of both players after a ranked match with this winner (0 or
// 1; anything else is a draw): K x weight x (outcome - expected outcome),
// rounded, and never below 0 RP. The winner never loses RP and the loser
// never gains.
std::array<int64_t, 2> RankChange(std::array<int64_t, 2> rp, int winner, std::array<double, 2> weight = {1, 1});

// The reference rate of an event for the score: the kReferenceRank-th highest
// of the players' best rates in it (the lowest of them when fewer players
// have one). One player's result, however far out, never sets it, and
// neither do two.
inline constexpr int kReferenceRank = 3;

// A player's best rate in one event beside the event's reference rate.
struct EventBest {
  double own = 0;
  double reference = 0;
};

// 1000 x the geometric mean of own / reference (at most 1) over the events,
// to one decimal; 0 without events.
double CompositeScore(const std::vector<EventBest>& events);

}  // namespace strelvane::server
