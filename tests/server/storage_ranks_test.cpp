// Ranks as ranked matches move them, on both backends: repeated pairings
// and provisional players damped, a score whose reference no single result
// sets, and identities held by the key of their first ranked match.
#include <gtest/gtest.h>

#include <thread>

#include "server/storage.h"
#include "server/storage_backends.h"

namespace strelvane::server {
namespace {

PlayerIdentity Who(const std::string& name) { return {name, "rig", "CPU X", 8}; }

class StorageRanksTest : public testing::StorageBackendTest {
 protected:
  void SetUp() override {
    storage_ = Open();
    ASSERT_TRUE(storage_);
  }

  // Stores a ranked match of one event in which `a` plays at `rateA` and `b`
  // at `rateB`, with identity keys `keys`; the faster one wins.
  void Play(const std::string& a, const std::string& b, double rateA, double rateB, const std::string& at,
            std::array<std::string, 2> keys = {}) {
    const MatchRecord m = Ranked(++id_, a, b, rateA, rateB, at, std::move(keys));
    ASSERT_FALSE(storage_->SaveMatch(m)) << m.id;
  }
  static MatchRecord Ranked(int64_t id, const std::string& a, const std::string& b, double rateA, double rateB,
                            const std::string& at, std::array<std::string, 2> keys = {}) {
    MatchRecord m;
    m.id = id;
    m.startedAt = at;
    m.mode = "ranked";
    m.ranked = true;
    m.players = {Who(a), Who(b)};
    m.hellos = {"{}", "{}"};
    m.runs = 1;
    EventRecord ev;
    ev.name = "hash-single";
    ev.players[0].rate = rateA;
    ev.players[1].rate = rateB;
    m.events = {ev};
    m.verdict = "{}";
    m.winner = rateA > rateB ? 0 : rateB > rateA ? 1 : -1;
    m.by = "points";
    m.keyHashes = std::move(keys);
    return m;
  }
  RankStanding Standing(const std::string& name) {
    auto s = storage_->Standing(Who(name));
    EXPECT_TRUE(s.has_value()) << s.error().text();
    return s ? *s : RankStanding{};
  }
  // `name` plays its first kProvisionalMatches against fresh opponents, one
  // a day, winning each at `rate`.
  void Establish(const std::string& name, double rate) {
    for (int i = 0; i < kProvisionalMatches; ++i) {
      Play(name, name + "-sparring" + std::to_string(i), rate, rate / 2,
           "2026-11-" + std::to_string(10 + i) + "T12:00:00Z");
    }
  }

  std::unique_ptr<Storage> storage_;
  int64_t id_ = 0;
};
STORAGE_ON_BOTH_BACKENDS(StorageRanksTest);

// Someone plays as the victim and loses 40 times in a day to its own second
// identity: the repeats halve each change, so the victim loses at most about
// twice K. A day later the pair moves the full change again.
TEST_P(StorageRanksTest, RepeatedPairingsInADayMoveABoundedTotal) {
  Establish("victim", 100);
  Establish("thrower", 100);
  const int64_t before = Standing("victim").rp;
  for (int i = 0; i < 40; ++i) {
    Play("victim", "thrower", 1, 100, "2026-12-15T10:" + std::to_string(10 + i) + ":00Z");
  }
  const int64_t lost = before - Standing("victim").rp;
  EXPECT_GT(lost, 0);
  EXPECT_LE(lost, 2 * static_cast<int64_t>(kRankK));
  const int64_t rp = Standing("victim").rp;
  Play("victim", "thrower", 1, 100, "2026-12-16T11:00:00Z");
  EXPECT_LE(Standing("victim").rp, rp - 10) << "a new day is not a repeat";
}

// Ranked matches of one player stored at once, each on a connection of its
// own where the backend has several: each moves the player's rank from
// where the one before left it, as when stored one after another. (Each
// against a new opponent, so that no repeat damps the changes to nothing.)
TEST_P(StorageRanksTest, RankedMatchesStoredAtOnceMoveRanksAsOneAfterAnother) {
  constexpr int kThreads = 4;
  constexpr int kEach = 5;
  const std::string at = "2026-12-15T10:00:00Z";
  auto rival = [](int i) { return "rival" + std::to_string(i); };
  for (int i = 0; i < kThreads * kEach; ++i) Play("ann", rival(i), 100, 90, at);
  StorageOptions options;
  options.poolSize = kThreads;
  auto together = Open("together", options);
  ASSERT_TRUE(together);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = t * kEach; i < (t + 1) * kEach; ++i) {
        const Error e = together->SaveMatch(Ranked(1 + i, "ann", rival(i), 100, 90, at));
        EXPECT_FALSE(e) << e.text();
      }
    });
  }
  for (auto& t : threads) t.join();
  auto got = together->Standing(Who("ann"));
  ASSERT_TRUE(got.has_value()) << got.error().text();
  EXPECT_EQ(got->rankedMatches, kThreads * kEach);
  EXPECT_EQ(got->rp, Standing("ann").rp);
}

// A fresh identity's first matches move its opponent a quarter of the usual
// change; the fresh one itself moves in full.
TEST_P(StorageRanksTest, ProvisionalPlayersMoveTheirOpponentsLess) {
  Establish("old", 100);
  const int64_t before = Standing("old").rp;
  Play("old", "fresh", 1, 100, "2026-12-15T10:00:00Z");
  const int64_t lost = before - Standing("old").rp;
  const int64_t won = Standing("fresh").rp - kStartRP;
  EXPECT_GT(won, 16);  // an outsider's win
  EXPECT_NEAR(static_cast<double>(lost), static_cast<double>(won) * kProvisionalWeight, 1);
}

// One result far above everyone else's (one accepted forgery, say) becomes
// its player's best, and the other players' scores barely move: the score
// divides by the third-highest best rate, not by the record.
TEST_P(StorageRanksTest, OneExtremeResultDoesNotCutOtherScores) {
  const char* names[] = {"ann", "ben", "cat", "dan"};
  const double rates[] = {100, 95, 90, 80};
  for (int i = 0; i < 4; ++i) Play(names[i], "sparring", rates[i], 1, "2026-12-1" + std::to_string(i) + "T10:00:00Z");
  double before[4];
  for (int i = 0; i < 4; ++i) before[i] = Standing(names[i]).score;
  EXPECT_EQ(before[0], 1000);
  EXPECT_EQ(before[3], 888.9);  // 80 / 90
  Play("forger", "sparring", 5778, 1, "2026-12-15T10:00:00Z");
  for (int i = 0; i < 4; ++i) {
    const double after = Standing(names[i]).score;
    EXPECT_GE(after, before[i] * 0.9) << names[i];
  }
  EXPECT_EQ(Standing("ann").score, 1000);
  EXPECT_EQ(Standing("forger").score, 1000);
}

// The victim's first ranked match claims its identity for its key. Someone
// else under the same name, machine and processor (another key, or none)
// may no longer search ranked; and the matches that got stored anyway (a
// claim made while they were being played) move no one.
TEST_P(StorageRanksTest, ACopiedIdentityMovesNobody) {
  auto may = [&](const std::string& name, const std::string& key) {
    auto r = storage_->MayPlayRanked(Who(name), key);
    EXPECT_TRUE(r.has_value()) << r.error().text();
    return r && *r;
  };
  EXPECT_TRUE(may("victim", "")) << "an identity no ranked match claimed is free";
  Play("victim", "sparring", 100, 50, "2026-12-14T10:00:00Z", {"aaaa", ""});
  EXPECT_TRUE(may("victim", "aaaa"));
  EXPECT_FALSE(may("victim", "bbbb"));
  EXPECT_FALSE(may("victim", ""));
  EXPECT_TRUE(may("sparring", "")) << "playing without a key claims nothing";
  EXPECT_TRUE(may("sparring", "cccc"));

  const int64_t victim = Standing("victim").rp;
  const int64_t thrower = Standing("thrower").rp;
  for (int i = 0; i < 40; ++i) {
    Play("victim", "thrower", 1, 100, "2026-12-15T10:" + std::to_string(10 + i) + ":00Z", {"bbbb", "dddd"});
  }
  EXPECT_EQ(Standing("victim").rp, victim);
  EXPECT_EQ(Standing("victim").rankedMatches, 1);
  EXPECT_EQ(Standing("thrower").rp, thrower);
  EXPECT_TRUE(may("thrower", "dddd")) << "an unranked match claims nothing";
}

}  // namespace
}  // namespace strelvane::server
