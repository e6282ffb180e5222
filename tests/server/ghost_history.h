// Match histories for the ghost tests, stored through Storage: players by
// identity, casual matches in which both sides' events were accepted, and the
// seasoning that lets a player become a ghost.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "proto/json_form.h"
#include "server/storage.h"

namespace strelvane::server::testing {

// The catalogue text of every ghost these tests store.
inline constexpr std::string_view kBench = "cat-1";
inline constexpr int64_t kRunNs = 1'000'000'000;

inline PlayerIdentity Who(const std::string& name, const std::string& cpu = "CPU A") {
  return {name, "rig", cpu, 8};
}

// An accepted event of `runs` runs with one progress point.
inline PlayerEventRecord Accepted(int runs) {
  return {std::vector<double>(runs, 100),
          std::vector<uint64_t>(runs, 100),
          std::vector<std::string>(runs, "h"),
          100,
          "",
          {{0, 40, 400'000'000, 450'000'000}}};
}

class History {
 public:
  explicit History(Storage& storage) : storage_(storage) {}

  // A casual match of `runs` runs at `runNs` between `a` and `b`, both sides'
  // hash-single and prime-single accepted, their hellos announcing `bench`;
  // not stored yet.
  MatchRecord Match(const PlayerIdentity& a, const PlayerIdentity& b, int runs = 2) {
    MatchRecord m;
    auto id = storage_.NextMatchNumber();
    EXPECT_TRUE(id.has_value()) << id.error().text();
    m.id = id.value_or(0);
    m.startedAt = "2026-12-15T04:00:00Z";
    m.mode = "casual";
    m.players = {a, b};
    for (int p = 0; p < 2; ++p) {
      proto::Hello h;
      h.Name = m.players[p].name;
      h.Machine = m.players[p].machine;
      h.CPU = m.players[p].cpu;
      h.NumCPU = m.players[p].numCPU;
      h.Bench = bench;
      proto::AppendJson(m.hellos[p], h);
    }
    m.durationNs = runNs;
    m.runs = runs;
    m.events = {EventRecord{"hash-single", 1, {Accepted(runs), Accepted(runs)}},
                EventRecord{"prime-single", 2, {Accepted(runs), Accepted(runs)}}};
    m.verdict = "{}";
    m.by = "points";
    return m;
  }

  std::string bench = std::string(kBench);
  int64_t runNs = kRunNs;

  void Save(const MatchRecord& m) { ASSERT_FALSE(storage_.SaveMatch(m)); }
  void Play(const PlayerIdentity& a, const PlayerIdentity& b, int runs = 2) { Save(Match(a, b, runs)); }

  // Five one-run matches against three opponents: enough for `p` to become a
  // ghost from its next match of several runs, none made by these.
  void Season(const PlayerIdentity& p) {
    for (int i = 0; i < kGhostMinMatches; ++i)
      Play(p, Who("sparring-" + std::to_string(i % kGhostMinOpponents)), 1);
  }

  // Marks every waiting ghost verified, as the verifier does honest ones.
  void VerifyAll() {
    for (;;) {
      auto id = storage_.OldestUnverifiedGhost();
      ASSERT_TRUE(id.has_value()) << id.error().text();
      if (!*id) return;
      ASSERT_FALSE(storage_.GhostVerified(**id));
    }
  }

 private:
  Storage& storage_;
};

}  // namespace strelvane::server::testing
