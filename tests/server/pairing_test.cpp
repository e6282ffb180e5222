#include "server/pairing.h"

#include <gtest/gtest.h>

namespace strelvane::server {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// An entry: id, mode, host, seconds waited so far, name (machine = name).
struct Entry {
  uint64_t id;
  Mode mode;
  bool host;
  int waitedS;
  std::string name;
};

struct Scenario {
  const char* what;
  std::vector<Entry> waiting;
  // Expected pairs as (player 0, player 1, ranked), and timed-out searchers.
  std::vector<std::tuple<uint64_t, uint64_t, bool>> pairs;
  std::vector<uint64_t> timedOut;
};

constexpr Mode R = Mode::kRanked, C = Mode::kCasual, L = Mode::kLive;

TEST(Pairing, Scenarios) {
  const std::vector<Scenario> scenarios = {
      {"two ranked searchers: ranked", {{1, R, false, 3, "a"}, {2, R, false, 1, "b"}}, {{1, 2, true}}, {}},
      {"ranked searcher and ranked host: ranked", {{1, R, true, 50, "h"}, {2, R, false, 0, "b"}}, {{1, 2, true}}, {}},
      {"ranked waits for a ranked rival, not a live searcher",
       {{1, R, false, 119, "a"}, {2, L, false, 5, "b"}}, {}, {}},
      {"ranked opens to a live searcher after 120s, unranked",
       {{1, R, false, 120, "a"}, {2, L, false, 5, "b"}}, {{1, 2, false}}, {}},
      {"ranked opens to a live host after 120s",
       {{1, L, true, 500, "h"}, {2, R, false, 121, "b"}}, {{1, 2, false}}, {}},
      {"ranked never meets casual", {{1, R, false, 300, "a"}, {2, C, false, 300, "b"}}, {}, {}},
      {"live meets any host at once", {{1, R, true, 9, "h"}, {2, L, false, 0, "b"}}, {{1, 2, false}}, {}},
      {"two live searchers", {{1, L, false, 2, "a"}, {2, L, false, 1, "b"}}, {{1, 2, false}}, {}},
      {"casual meets casual at once", {{1, C, false, 0, "a"}, {2, C, false, 0, "b"}}, {{1, 2, false}}, {}},
      {"casual waits 10s before a host", {{1, L, true, 90, "h"}, {2, C, false, 9, "b"}}, {}, {}},
      {"casual takes a host after 10s", {{1, L, true, 90, "h"}, {2, C, false, 10, "b"}}, {{1, 2, false}}, {}},
      {"two hosts never pair", {{1, L, true, 90, "h"}, {2, R, true, 90, "g"}}, {}, {}},
      {"longest waiting searcher first, with the longest waiting partner",
       {{1, C, false, 5, "a"}, {2, C, false, 7, "b"}, {3, C, false, 6, "c"}}, {{2, 3, false}}, {}},
      {"ranked rival preferred over nothing, three ranked",
       {{1, R, false, 1, "a"}, {2, R, false, 3, "b"}, {3, R, false, 2, "c"}}, {{2, 3, true}}, {}},
      {"never a connection of its own (same name and machine)",
       {{1, C, false, 5, "a"}, {2, C, false, 4, "a"}, {3, C, false, 1, "b"}}, {{1, 3, false}}, {}},
      {"search timeout at 10m; hosts never time out",
       {{1, C, false, 600, "a"}, {2, L, true, 900, "a"}, {3, R, false, 100, "b"}, {4, L, false, 599, "a"}},
       {},
       {1}},
  };
  const Clock::time_point now = Clock::time_point{} + 10000s;
  for (const auto& sc : scenarios) {
    std::vector<Waiting> waiting;
    for (const auto& e : sc.waiting) {
      waiting.push_back({e.id, e.mode, e.host, now - std::chrono::seconds(e.waitedS), e.name, e.name});
    }
    PairingOutcome out = Pair(waiting, now, PairingRules{});
    std::vector<std::tuple<uint64_t, uint64_t, bool>> got;
    for (const auto& p : out.pairs) got.emplace_back(p.first, p.second, p.ranked);
    EXPECT_EQ(got, sc.pairs) << sc.what;
    EXPECT_EQ(out.timedOut, sc.timedOut) << sc.what;
  }
}

TEST(Pairing, MatchModeIsTheSearchersUnlessRanked) {
  const Clock::time_point now = Clock::time_point{} + 1000s;
  auto pair = [&](Waiting a, Waiting b) {
    auto out = Pair({a, b}, now, PairingRules{});
    return out.pairs.size() == 1 ? ModeName(out.pairs[0].mode) : "none";
  };
  EXPECT_STREQ(pair({1, C, false, now - 20s, "a", ""}, {2, R, true, now - 30s, "h", ""}), "casual");
  EXPECT_STREQ(pair({1, R, false, now - 200s, "a", ""}, {2, L, false, now - 1s, "b", ""}), "live");
  EXPECT_STREQ(pair({1, R, false, now - 2s, "a", ""}, {2, R, true, now - 1s, "h", ""}), "ranked");
}

}  // namespace
}  // namespace strelvane::server
