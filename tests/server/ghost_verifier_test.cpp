// The ghost verifier on a real SQLite file with a cheap workload: honest
// ghosts verified, forged ones dropped and never drawn, the budget's bound,
// the background thread and its prompt stop.
#include "server/ghost_verifier.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "server/ghost_history.h"
#include "support/temp_dir.h"
#include "support/triple.h"
#include "support/wait.h"

namespace strelvane::server {
namespace {

using testing::History;
using testing::Triple;
using testing::Who;

// Triple's values, each taking a millisecond, counted.
class SlowTriple : public Triple {
 public:
  // The worker counts into this workload's own counter by reference, so the workload must outlive
  // the workers it hands out.
  std::unique_ptr<engine::Worker> NewWorker() const override {
    struct W : engine::Worker {
      explicit W(std::atomic<uint64_t>& n) : computed(n) {}
      uint64_t Compute(uint64_t p) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++computed;
        return 3 * p + 1;
      }
      std::atomic<uint64_t>& computed;
    };
    return std::make_unique<W>(computed);
  }
  mutable std::atomic<uint64_t> computed{0};
};

// A workload this server cannot run.
class Missing : public Triple {
 public:
  Error Unavailable() const override { return Error("needs more memory than this machine has"); }
};

// Gives each test its own database file. A player is seasoned through History, then a match from
// Played is saved and leaves a ghost; a GhostVerifier settles it, and Drawn shows whether a
// searcher can meet it.
class GhostVerifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = Storage::Open((dir_ / "zentrik.db").string());
    ASSERT_TRUE(s.has_value()) << s.error().text();
    st_ = std::move(*s);
  }

  // The returned function keeps a reference to `triple`, so that object must outlive the verifier
  // using it. It has three outcomes: a workload to run, one that reports itself unavailable, and
  // an error for an unknown name.
  WorkloadOf Workloads(const engine::Workload& triple) {
    return [this, &triple](std::string_view event) -> Result<const engine::Workload*> {
      if (event == "triple-single") return &triple;
      if (event == "missing-single") return &missing_;
      return Fail("unknown event " + std::string(event));
    };
  }

  // A match of `p` against an unseasoned opponent, its one event played
  // honestly with `chunks` chunks a run, then changed by `forge`.
  MatchRecord Played(History& h, const PlayerIdentity& p, uint64_t chunks,
                     const std::function<void(EventRecord&)>& forge = {}) {
    MatchRecord m = h.Match(p, Who("opponent"));
    EventRecord ev{"triple-single", 0xC0FFEE0000000001ULL, {}};
    // Computed with the fast triple_ in every test; SlowTriple yields the same values, so
    // recomputing with it agrees with these hashes.
    const proto::Result honest = testing::Honest(triple_, ev.name, ev.seed, m.runs, chunks);
    PlayerEventRecord& r = ev.players[0];
    for (const auto& run : honest.Runs) {
      r.runRates.push_back(run.Rate);
      r.runChunks.push_back(run.Chunks);
      r.finalHashes.push_back(run.FinalHash);
    }
    r.rate = r.runRates[0];
    r.timeline = {{0, chunks, 25'000'000, 30'000'000}};
    // The opponent's side has no runs and a failure reason, so the match leaves a ghost for `p`
    // alone.
    ev.players[1] = {{}, {}, {}, 0, "disconnected", {}};
    if (forge) forge(ev);
    m.events = {ev};
    return m;
  }

  // Whether a lone searcher can meet `name`'s ghost.
  bool Drawn(const std::string& name) {
    // One draw may return another player's ghost, so ten picks are tried before the answer is no.
    for (uint64_t pick = 0; pick < 10; ++pick) {
      auto g = st_->FindGhost(
          {std::string(testing::kBench), testing::kRunNs, 2, {"triple-single"}, Who("lone")}, pick);
      EXPECT_TRUE(g.has_value()) << g.error().text();
      if (g && *g && (*g)->hello.Name == name) return true;
    }
    return false;
  }

  support::TempDir dir_{"server-ghost-verifier"};
  std::unique_ptr<Storage> st_;
  const Triple triple_;
  const Missing missing_;
};

TEST_F(GhostVerifierTest, HonestGhostsAreVerifiedForgedOnesDroppedAndNeverDrawn) {
  History h(*st_);
  struct Case {
    const char* what;
    uint64_t chunks;
    std::function<void(EventRecord&)> forge;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"honest", 50, {}, true},
      {"honest, no chunk at all", 0, {}, true},
      {"a run's final hash changed", 50,
       [](EventRecord& e) { e.players[0].finalHashes[1] = std::string(64, '0'); }, false},
      {"a chunk more claimed than chained", 50, [](EventRecord& e) { ++e.players[0].runChunks[0]; }, false},
      {"recorded with another seed", 50, [](EventRecord& e) { e.seed ^= 1; }, false},
      {"more chunks than a ghost's budget", 101, {}, false},
      {"an event this server cannot run", 50, [](EventRecord& e) { e.name = "missing-single"; }, false},
      {"an event this server does not know", 50, [](EventRecord& e) { e.name = "unknown-single"; }, false},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto p = Who("player-" + std::to_string(i));
    h.Season(p);
    h.Save(Played(h, p, cases[i].chunks, cases[i].forge));
  }
  // One ghost for each case: the seasoning matches have a single run and leave none, and
  // unverified ghosts are counted too.
  EXPECT_EQ(*st_->GhostCount(), static_cast<int64_t>(cases.size()));
  EXPECT_FALSE(Drawn("player-0")) << "drawn before it was verified";

  VerifierBudget budget;
  budget.share = 1;
  // Cases with 50 chunks a run fit, while the one with 101 is dropped although its hashes are
  // honest.
  budget.maxChunks = 200;  // two runs of 100
  GhostVerifier verifier(*st_, Workloads(triple_), budget);
  // Each call settles the oldest waiting ghost, by keeping or dropping it, and gives false once
  // none waits: with 8 cases the ninth call ends the loop with settled at 8.
  for (size_t settled = 0;; ++settled) {
    auto more = verifier.VerifyOldest({});
    ASSERT_TRUE(more.has_value()) << more.error().text();
    if (!*more) {
      EXPECT_EQ(settled, cases.size());
      break;
    }
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(Drawn("player-" + std::to_string(i)), cases[i].kept) << cases[i].what;
  }
  EXPECT_EQ(*st_->GhostCount(), 2);
  EXPECT_FALSE(st_->OldestUnverifiedGhost()->has_value());
}

// A ghost whose recomputation outgrows its share of work is dropped there,
// not recomputed to its end.
TEST_F(GhostVerifierTest, AGhostOverItsWorkIsDropped) {
  History h(*st_);
  h.Season(Who("long"));
  h.Save(Played(h, Who("long"), 10'000));  // 20 s of work at the least
  const SlowTriple slow;
  VerifierBudget budget;
  budget.share = 1;
  budget.maxWork = std::chrono::milliseconds(50);
  GhostVerifier verifier(*st_, Workloads(slow), budget);
  auto settled = verifier.VerifyOldest({});
  ASSERT_TRUE(settled.has_value()) << settled.error().text();
  EXPECT_TRUE(*settled);
  // At 1 ms or more a computation, 50 ms allows about 50 of them. The limit of 5,000 leaves room
  // for a slow machine, yet is far below the 20,000 of a full recomputation.
  EXPECT_LT(slow.computed, 5'000u);
  EXPECT_EQ(*st_->GhostCount(), 0);
}

TEST_F(GhostVerifierTest, ThreadVerifiesInTheBackgroundAndStopsBetweenChunks) {
  History h(*st_);
  h.Season(Who("small"));
  h.Season(Who("large"));
  // Saved first, so it is the older ghost and is settled before the large one occupies the thread.
  h.Save(Played(h, Who("small"), 10));
  h.Save(Played(h, Who("large"), 10'000));  // 20 s of work at the least
  const SlowTriple slow;
  // The default budget has to admit the large ghost's 20,000 chunks; otherwise it would be dropped
  // instead of interrupted.
  GhostVerifier verifier(*st_, Workloads(slow));
  verifier.Start();
  EXPECT_TRUE(support::Eventually([&] { return Drawn("small"); }));
  // The small ghost needs 20 computations (2 runs of 10), so a count above 40 cannot come from it
  // alone.
  EXPECT_TRUE(support::Eventually([&] { return slow.computed > 40; }));  // inside the large one
  verifier.Stop();
  // The bound is 20 for the small ghost plus 20,000 for the large: staying below it shows that
  // Stop cut the work short.
  EXPECT_LT(slow.computed, 20'020u);
  auto waiting = st_->OldestUnverifiedGhost();
  // An interrupted ghost is neither verified nor dropped; it stays waiting, so a later pass can
  // take it up from the storage.
  ASSERT_TRUE(waiting.has_value() && waiting->has_value());
  EXPECT_EQ(st_->LoadUnverifiedGhost(**waiting)->ghost.hello.Name, "large");
}

}  // namespace
}  // namespace strelvane::server
