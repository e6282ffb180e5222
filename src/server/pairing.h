// Pairing: who plays whom. Pure logic over the waiting list and the clock, so
// that every rule can be checked without a network.
//
// Rules, by the mode of the searcher:
// - ranked: another ranked searcher or a ranked standby host gives a ranked
//   match; after `rankedOpenAfter` without one, also a live searcher or any
//   standby host, as an unranked match;
// - live: another live searcher or any standby host (unranked);
// - casual: another casual searcher at once; after `hostsAfter` also any
//   standby host.
// Two entries pair when the rules of either one accept the other (a standby
// host never searches, so only its searcher's rules count). Searchers are
// served longest waiting first, each with the longest waiting acceptable
// partner, and the longer waiting of the two becomes player 0. An entry never
// meets one with the same name and machine, and two searchers meet only when
// they play the same duration and runs. A casual searcher still alone after
// `ghostAfter` is reported as ready for a ghost (the lobby looks one up). A
// searcher that found no one within `searchTimeout` is reported as timed
// out; hosts never time out.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "base/duration.h"

namespace strelvane::server {

enum class Mode { kRanked, kCasual, kLive };

// "ranked", "casual", "live".
const char* ModeName(Mode m);

struct Waiting {
  uint64_t id = 0;  // the connection
  Mode mode = Mode::kCasual;
  bool host = false;  // a standby host: waits without a search
  std::chrono::steady_clock::time_point since;
  std::string name;
  std::string machine;
  // The run length and runs the searcher plays (its request, else the
  // server's defaults); two searchers pair only when these agree. A standby
  // host plays its searcher's values and leaves them zero.
  Duration duration{};
  int runs = 0;
};

struct PairingRules {
  Duration hostsAfter = std::chrono::seconds(10);
  Duration ghostAfter = std::chrono::seconds(25);
  Duration rankedOpenAfter = std::chrono::seconds(120);
  Duration searchTimeout = std::chrono::minutes(10);
};

struct Pairing {
  uint64_t first = 0;   // player 0
  uint64_t second = 0;  // player 1
  bool ranked = false;
  Mode mode = Mode::kCasual;  // ranked when ranked, else the mode of the searcher served
};

struct PairingOutcome {
  std::vector<Pairing> pairs;
  std::vector<uint64_t> timedOut;  // searchers to end with the "no opponent" notice
  std::vector<uint64_t> ghostReady;  // casual searchers, still alone, that may meet a ghost
};

// One pass over the waiting list at time `now`.
PairingOutcome Pair(const std::vector<Waiting>& waiting, std::chrono::steady_clock::time_point now,
                    const PairingRules& rules);

}  // namespace strelvane::server
