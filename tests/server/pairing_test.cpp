/*
 * Runs Pair on hand-made waiting lists and compares the pairs, the timed-out searchers and those
 * ready for a ghost with what the rules call for. Waits are written as seconds before a fixed
 * "now", so nothing sleeps and limits can be hit to the second. The main table covers who may meet
 * whom and when; the later tests cover the mode of the resulting match, searchers who ask for
 * different durations or runs, and a crowd sharing one identity.
 */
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

// One waiting list and everything Pair should report for it. In the expected pairs the first id is
// the one who has waited longer, or the one listed first on a tie. Rows that leave out ghostReady
// expect it to be empty.
struct Scenario {
  const char* what;
  std::vector<Entry> waiting;
  // Expected pairs as (player 0, player 1, ranked), timed-out searchers and
  // searchers ready for a ghost.
  std::vector<std::tuple<uint64_t, uint64_t, bool>> pairs;
  std::vector<uint64_t> timedOut;
  std::vector<uint64_t> ghostReady = {};
};

constexpr Mode R = Mode::kRanked, C = Mode::kCasual, L = Mode::kLive;

// Limits count as reached at the exact second: a ranked searcher stays closed to live ones at 119
// s and opens at 120, a casual one refuses a host at 9 s and takes it at 10, is ready for a ghost
// at 25 s but not 24, and times out at 600 s but not 599. Several rows reuse the name "a" on
// purpose: one identity never meets itself, so those entries stay unpaired and the limit under
// test decides the outcome.
TEST(Pairing, Scenarios) {
  const std::vector<Scenario> scenarios = {
      {"two ranked searchers: ranked", {{1, R, false, 3, "a"}, {2, R, false, 1, "b"}}, {{1, 2, true}}, {}},
      {"ranked searcher and ranked host: ranked",
       {{1, R, true, 50, "h"}, {2, R, false, 0, "b"}},
       {{1, 2, true}},
       {}},
      {"ranked waits for a ranked rival, not a live searcher",
       {{1, R, false, 119, "a"}, {2, L, false, 5, "b"}},
       {},
       {}},
      {"ranked opens to a live searcher after 120s, unranked",
       {{1, R, false, 120, "a"}, {2, L, false, 5, "b"}},
       {{1, 2, false}},
       {}},
      {"ranked opens to a live host after 120s",
       {{1, L, true, 500, "h"}, {2, R, false, 121, "b"}},
       {{1, 2, false}},
       {}},
      {"ranked never meets casual", {{1, R, false, 300, "a"}, {2, C, false, 300, "b"}}, {}, {}, {2}},
      {"a casual searcher alone for 25s may meet a ghost; live and ranked never",
       {{1, C, false, 24, "a"}, {2, C, false, 25, "a"}, {3, L, false, 500, "b"}, {4, R, false, 100, "c"}},
       {},
       {},
       {2}},
      {"a casual searcher paired is not ready for a ghost",
       {{1, C, false, 30, "a"}, {2, C, false, 26, "b"}},
       {{1, 2, false}},
       {},
       {}},
      {"live meets any host at once", {{1, R, true, 9, "h"}, {2, L, false, 0, "b"}}, {{1, 2, false}}, {}},
      {"two live searchers", {{1, L, false, 2, "a"}, {2, L, false, 1, "b"}}, {{1, 2, false}}, {}},
      {"casual meets casual at once", {{1, C, false, 0, "a"}, {2, C, false, 0, "b"}}, {{1, 2, false}}, {}},
      {"casual waits 10s before a host", {{1, L, true, 90, "h"}, {2, C, false, 9, "b"}}, {}, {}},
      {"casual takes a host after 10s", {{1, L, true, 90, "h"}, {2, C, false, 10, "b"}}, {{1, 2, false}}, {}},
      {"two hosts never pair", {{1, L, true, 90, "h"}, {2, R, true, 90, "g"}}, {}, {}},
      {"longest waiting searcher first, with the longest waiting partner",
       {{1, C, false, 5, "a"}, {2, C, false, 7, "b"}, {3, C, false, 6, "c"}},
       {{2, 3, false}},
       {}},
      {"ranked rival preferred over nothing, three ranked",
       {{1, R, false, 1, "a"}, {2, R, false, 3, "b"}, {3, R, false, 2, "c"}},
       {{2, 3, true}},
       {}},
      {"never a connection of its own (same name and machine)",
       {{1, C, false, 5, "a"}, {2, C, false, 4, "a"}, {3, C, false, 1, "b"}},
       {{1, 3, false}},
       {}},
      {"search timeout at 10m; hosts never time out",
       {{1, C, false, 600, "a"}, {2, L, true, 900, "a"}, {3, R, false, 100, "b"}, {4, L, false, 599, "a"}},
       {},
       {1}},
  };
  // Far enough from the clock's zero that even the longest wait in the table, 900 s, starts after
  // it.
  const Clock::time_point now = Clock::time_point{} + 10000s;
  for (const auto& sc : scenarios) {
    std::vector<Waiting> waiting;
    for (const auto& e : sc.waiting) {
      // The name doubles as the machine, so entries with equal names share one identity. Duration
      // and runs keep their defaults, which makes them equal for all entries and keeps that rule
      // out of this table.
      waiting.push_back({e.id, e.mode, e.host, now - std::chrono::seconds(e.waitedS), e.name, e.name});
    }
    PairingOutcome out = Pair(waiting, now, PairingRules{});
    std::vector<std::tuple<uint64_t, uint64_t, bool>> got;
    for (const auto& p : out.pairs) got.emplace_back(p.first, p.second, p.ranked);
    EXPECT_EQ(got, sc.pairs) << sc.what;
    EXPECT_EQ(out.timedOut, sc.timedOut) << sc.what;
    EXPECT_EQ(out.ghostReady, sc.ghostReady) << sc.what;
  }
}

// A match is ranked only when both sides are. Otherwise a host's mode gives way to the searcher's,
// and a ranked searcher who has opened up after 200 s plays in the live searcher's mode.
TEST(Pairing, MatchModeIsTheSearchersUnlessRanked) {
  const Clock::time_point now = Clock::time_point{} + 1000s;
  auto pair = [&](Waiting a, Waiting b) {
    auto out = Pair({a, b}, now, PairingRules{});
    // "none" makes a missing pair show up as a plain mismatch instead of reading past the end of
    // an empty list.
    return out.pairs.size() == 1 ? ModeName(out.pairs[0].mode) : "none";
  };
  EXPECT_STREQ(pair({1, C, false, now - 20s, "a", ""}, {2, R, true, now - 30s, "h", ""}), "casual");
  EXPECT_STREQ(pair({1, R, false, now - 200s, "a", ""}, {2, L, false, now - 1s, "b", ""}), "live");
  EXPECT_STREQ(pair({1, R, false, now - 2s, "a", ""}, {2, R, true, now - 1s, "h", ""}), "ranked");
}

TEST(Pairing, SearchersMeetOnlyOnTheSameValues) {
  const Clock::time_point now = Clock::time_point{} + 1000s;
  auto searcher = [&](uint64_t id, Mode m, Duration d, int runs, int waitedS) {
    // The id goes into the name because the machine is empty for everyone; with equal names they
    // would count as one identity and never pair.
    return Waiting{id, m, false, now - std::chrono::seconds(waitedS), "p" + std::to_string(id), "", d, runs};
  };
  // Duration and runs are left at their defaults, yet the host is expected to take a searcher who
  // wants 7s and 9 runs.
  const Waiting host{9, L, true, now - 900s, "h", ""};
  struct Case {
    const char* what;
    std::vector<Waiting> waiting;
    std::vector<std::pair<uint64_t, uint64_t>> pairs;
  } cases[] = {
      {"same values", {searcher(1, C, 3s, 4, 5), searcher(2, C, 3s, 4, 1)}, {{1, 2}}},
      {"runs differ", {searcher(1, C, 3s, 4, 5), searcher(2, C, 3s, 5, 1)}, {}},
      {"durations differ", {searcher(1, L, 3s, 4, 5), searcher(2, L, 2s, 4, 1)}, {}},
      {"the longest waiting partner with the same values",
       {searcher(1, C, 1s, 1, 9), searcher(2, C, 2s, 1, 8), searcher(3, C, 2s, 1, 7), searcher(4, C, 1s, 1, 1)},
       {{1, 4}, {2, 3}}},
      {"a host plays any values", {host, searcher(2, L, 7s, 9, 1)}, {{9, 2}}},
      {"an opened ranked searcher and a live one on other values", {searcher(1, R, 10s, 2, 200), searcher(2, L, 5s, 2, 1)}, {}},
  };
  // In the four-searcher row, 1 has waited longest but passes over 2 and 3, whose duration
  // differs, and takes 4 after only 1 s; 2 and 3 then meet. In the last row 200 s is past the
  // ranked limit, so only the differing durations keep the two apart.
  for (const auto& c : cases) {
    std::vector<std::pair<uint64_t, uint64_t>> got;
    for (const auto& p : Pair(c.waiting, now, PairingRules{}).pairs) got.emplace_back(p.first, p.second);
    EXPECT_EQ(got, c.pairs) << c.what;
  }
}

// A flood of one identity neither pairs with itself nor hides a partner who
// waits behind it.
TEST(Pairing, FloodOfOneIdentity) {
  const Clock::time_point now = Clock::time_point{} + 1000s;
  std::vector<Waiting> waiting;
  // 500 s is below the 600 s search timeout, so the whole flood is still searching when alice
  // arrives at the end of the list.
  for (uint64_t id = 1; id <= 1000; ++id) waiting.push_back({id, C, false, now - 500s, "mallory", "m"});
  waiting.push_back({5000, C, false, now - 1s, "alice", "a"});
  const auto out = Pair(waiting, now, PairingRules{});
  // Once alice is taken, the 999 left over have only each other, so there can be no second pair.
  // Which of the flood she meets is left open.
  ASSERT_EQ(out.pairs.size(), 1u);
  EXPECT_EQ(out.pairs[0].second, 5000u);
}

}  // namespace
}  // namespace strelvane::server
