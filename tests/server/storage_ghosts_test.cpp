// The ghost rules in the database, on both backends: who becomes a ghost,
// what a lone searcher draws, what pruning keeps, and the schema step that
// brought them.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <set>

#include "server/ghost_history.h"
#include "server/storage_backends.h"
#include "server/storage.h"

namespace strelvane::server {
namespace {

using testing::History;
using testing::kBench;
using testing::kRunNs;
using testing::Who;

// Drives the ghost rules through stored matches: History saves matches, which may leave unverified
// ghosts, VerifyAll settles the waiting ones, and FindGhost draws from those verified. Tests that
// need exact ghosts rely on History numbering its matches from 1 and on Season taking five of them
// without leaving a ghost.
class StorageGhostsTest : public testing::StorageBackendTest {
 protected:
  // A query for both events of History's matches.
  static GhostQuery Searching(const PlayerIdentity& searcher, int runs = 2) {
    // The default of two runs matches what History plays when no run count is given, so a test
    // changes `runs` only to miss on purpose.
    return {std::string(kBench), kRunNs, runs, {"hash-single", "prime-single"}, searcher};
  }

  // "name/cpu#match" of every ghost that picks 0..n-1 draw.
  static std::set<std::string> Drawn(Storage& st, const GhostQuery& q, int n = 10) {
    std::set<std::string> out;
    // The tests expect consecutive picks to reach each candidate in turn, so n must be at least
    // the number of candidates. Further picks draw the same ghosts again, and the set folds them
    // together.
    for (int pick = 0; pick < n; ++pick) {
      auto g = st.FindGhost(q, pick);
      EXPECT_TRUE(g.has_value()) << g.error().text();
      // A query without candidates succeeds with an empty optional, which adds nothing: an empty
      // set means that nobody could be drawn.
      if (g && *g) out.insert((*g)->hello.Name + "/" + (*g)->hello.CPU + "#" + std::to_string((*g)->matchId));
    }
    return out;
  }

};
STORAGE_ON_BOTH_BACKENDS(StorageGhostsTest);

TEST_P(StorageGhostsTest, OnlySeasonedPlayersOfSeveralRunsBecomeGhosts) {
  const auto alice = Who("alice"), bob = Who("bob");
  const auto o1 = Who("o1"), o2 = Who("o2"), o3 = Who("o3");
  struct Case {
    const char* what;
    std::function<void(History&)> history;
    std::string ghosts;  // the names of the ghosts kept, oldest first
  };
  // The cases close in on two thresholds, five matches and three different opponents, by missing
  // one at a time: o1, o2, o3, o1 has the opponents but only four matches, and o1, o2, o1, o2, o1
  // has the matches but only two opponents. The match that reaches both already counts itself, so
  // the fifth one leaves a ghost. The opponents stay below the thresholds, which is why only alice
  // is ever expected.
  const std::vector<Case> cases = {
      {"two identities playing each other, 32 times",
       [&](History& h) {
         for (int i = 0; i < 32; ++i) h.Play(alice, bob);
       },
       ""},
      {"four matches against three opponents",
       [&](History& h) {
         for (const auto& o : {o1, o2, o3, o1}) h.Play(alice, o);
       },
       ""},
      {"the fifth match is kept",
       [&](History& h) {
         for (const auto& o : {o1, o2, o3, o1, o2}) h.Play(alice, o);
       },
       "alice"},
      {"five matches against two opponents",
       [&](History& h) {
         for (const auto& o : {o1, o2, o1, o2, o1}) h.Play(alice, o);
       },
       ""},
      {"a seasoned player's one-run match", [&](History& h) { h.Season(alice), h.Play(alice, o1, 1); }, ""},
      {"a seasoned player's match of two runs", [&](History& h) { h.Season(alice), h.Play(alice, o1); },
       "alice"},
      {"an opponent who left at once is nobody's opponent",
       [&](History& h) {
         for (const auto& o : {o1, o2, o3, o1}) h.Play(alice, o);
         MatchRecord left = h.Match(alice, o2);
         // Only this last match differs from the case where the fifth is kept: o2 has no result in
         // any event, so alice stays at four matches that count.
         for (auto& ev : left.events) ev.players[1] = {{}, {}, {}, 0, "disconnected", {}};
         h.Save(left);
       },
       ""},
      {"a ghost is nobody's opponent",
       [&](History& h) {
         for (const auto& o : {o1, o2, o3, o1}) h.Play(alice, o);
         MatchRecord recorded = h.Match(alice, o2);
         // The first value is the side the ghost plays, here o2 on side 1. In the last case it is
         // 0, because o2 comes first there.
         recorded.ghost = proto::GhostInfo{1, 7, std::nullopt};
         h.Save(recorded);
       },
       ""},
      {"a seasoned player against a ghost is kept, the ghost's side never",
       [&](History& h) {
         h.Season(alice);
         MatchRecord recorded = h.Match(o2, alice);
         recorded.ghost = proto::GhostInfo{0, 7, std::nullopt};
         h.Save(recorded);
       },
       "alice"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const std::string file = "case" + std::to_string(i);
    {
      // The block closes the storage before the queries below open their own connection to the
      // same database.
      auto st = Open(file);
      ASSERT_TRUE(st);
      History h(*st);
      c.history(h);
    }
    // One "alice" also means exactly one ghost, since two would read "alice alice".
    EXPECT_EQ(Query("SELECT name FROM ghosts ORDER BY id", file), c.ghosts) << c.what;
    EXPECT_EQ(Query("SELECT count(*) FROM ghosts WHERE verified = 1", file), "0")
        << c.what << ": verified at once";
  }
}

TEST_P(StorageGhostsTest, FloodOfTwoIdentitiesBarelyMeetsALoneSearcher) {
  auto st = Open();
  ASSERT_TRUE(st);
  History h(*st);
  // A few honest seasoned players and two shipped ghosts, then the flood.
  for (const std::string name : {"hana", "ivo", "jun"}) {
    // Season alone leaves no ghost, so the two-run match after it is what puts each honest player
    // in the pool.
    h.Season(Who(name));
    h.Play(Who(name), Who("o1"));
  }
  std::vector<GhostRecord> shipped(2);
  for (int i = 0; i < 2; ++i) {
    shipped[i].matchId = 100 + i;
    shipped[i].hello.Name = "shipped-" + std::to_string(i);
    shipped[i].hello.Bench = kBench;
    shipped[i].durationNs = kRunNs;
    shipped[i].runs = 2;
    // Both events are needed, because Searching asks for both and a ghost that lacks one is not
    // drawn.
    shipped[i].events = {{"hash-single", {1, 1}, {1, 1}, {"h", "h"}, {{0, 1, 1, 1}}},
                         {"prime-single", {1, 1}, {1, 1}, {"h", "h"}, {{0, 1, 1, 1}}}};
  }
  ASSERT_FALSE(st->ImportGhosts(shipped));
  // However often they meet, each of the two has a single opponent, which is short of the three
  // that the case table above asks for.
  for (int i = 0; i < 32; ++i) h.Play(Who("flood-a"), Who("flood-b"));
  h.VerifyAll();

  // A fixed seed makes the ten picks the same in every run, so the outcome does not vary. The
  // picks span 64 bits, far beyond the number of candidates, and each must still find a ghost.
  std::mt19937_64 random(23);
  int met = 0;
  for (int draw = 0; draw < 10; ++draw) {
    auto g = st->FindGhost(Searching(Who("lone")), random());
    ASSERT_TRUE(g.has_value() && g->has_value());
    if ((*g)->hello.Name.starts_with("flood-")) ++met;
  }
  EXPECT_LE(met, 1);
}

TEST_P(StorageGhostsTest, DrawTakesOneVerifiedGhostPerIdentityNeverTheSearchersOwn) {
  auto st = Open();
  ASSERT_TRUE(st);
  History h(*st);
  const auto alice = Who("alice"), aliceB = Who("alice", "CPU B"), bob = Who("bob"), dave = Who("dave");
  // Four seasons of five matches take ids 1 to 20, which is why the next match is 21. The ids
  // matter, as the expected strings below name them.
  for (const auto& p : {alice, aliceB, bob, dave}) h.Season(p);
  h.Play(aliceB, Who("o1"));                        // match 21
  for (int i = 0; i < 10; ++i) h.Play(alice, bob);  // 22..31: alice's and bob's newest are 31
  MatchRecord partly = h.Match(dave, Who("o1"));    // 32: dave's prime-single rejected
  // Side 0 is dave, so his ghost of match 32 holds hash-single only. He is missing from queries
  // for both events and appears once hash-single alone is asked for.
  partly.events[1].players[0].error = "run 0: seed differs";
  h.Save(partly);
  EXPECT_TRUE(Drawn(*st, Searching(Who("carol"))).empty()) << "unverified ghosts are drawn";
  h.VerifyAll();

  struct Case {
    const char* what;
    GhostQuery query;
    std::set<std::string> want;
  };
  // Newest is judged within an identity, not over the pool: alice on CPU B is drawn from match 21
  // although the others have ghosts from match 31. Alice has ten ghosts, from 22 to 31, and only
  // the last may appear. The final three cases each change one setting, catalogue, run length or
  // run count, and must find nobody.
  const std::vector<Case> cases = {
      {"someone else: the newest of each identity",
       Searching(Who("carol")),
       {"alice/CPU A#31", "alice/CPU B#21", "bob/CPU A#31"}},
      {"never the searcher's own identity", Searching(alice), {"alice/CPU B#21", "bob/CPU A#31"}},
      {"the same name on another processor is another identity",
       Searching(aliceB),
       {"alice/CPU A#31", "bob/CPU A#31"}},
      {"an event that only some hold",
       {std::string(kBench), kRunNs, 2, {"hash-single"}, Who("carol")},
       {"alice/CPU A#31", "alice/CPU B#21", "bob/CPU A#31", "dave/CPU A#32"}},
      {"other catalogue", {"cat-2", kRunNs, 2, {"hash-single"}, Who("carol")}, {}},
      {"other run length", {std::string(kBench), 2 * kRunNs, 2, {"hash-single"}, Who("carol")}, {}},
      {"other run count", Searching(Who("carol"), 3), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Drawn(*st, c.query), c.want) << c.what;

  // Checks that a drawn ghost comes back whole, with its date, its events in order and their
  // timelines. Which identity pick 0 gives is left open.
  auto g = st->FindGhost(Searching(Who("carol")), 0);
  ASSERT_TRUE(g.has_value() && g->has_value());
  EXPECT_EQ((*g)->recordedAt, "2026-12-15T04:00:00Z");
  EXPECT_EQ((*g)->events.size(), 2u);
  EXPECT_EQ((*g)->events[1].event, "prime-single");
  EXPECT_EQ((*g)->events[1].timeline.at(0).atNs, 450'000'000);
}

// A server that stores matches faster than the verifier keeps up records
// no more ghosts while kGhostsWaiting wait, and records again once they are
// settled.
TEST_P(StorageGhostsTest, GhostsWaitingForTheVerifierAreBounded) {
  auto st = Open();
  ASSERT_TRUE(st);
  History h(*st);
  h.Season(Who("alice"));
  h.Season(Who("bob"));
  h.VerifyAll();
  // Both players are seasoned, so each match offers two ghosts, and the last three matches go past
  // the limit. With a limit of 100, 53 matches would offer 106 and 100 would be waiting.
  for (int i = 0; i < kGhostsWaiting / 2 + 3; ++i) h.Play(Who("alice"), Who("bob"));
  EXPECT_EQ(Query("SELECT count(*) FROM ghosts WHERE verified = 0"), std::to_string(kGhostsWaiting));
  h.VerifyAll();
  h.Play(Who("alice"), Who("bob"));
  // The two ghosts of the one new match: the count shows both that recording resumed and that
  // VerifyAll left nothing waiting.
  EXPECT_EQ(Query("SELECT count(*) FROM ghosts WHERE verified = 0"), "2");
}

TEST_P(StorageGhostsTest, PruningKeepsTheNewestVerifiedPerCatalogueAndRunSettings) {
  auto st = Open();
  ASSERT_TRUE(st);
  History h(*st);
  h.Season(Who("alice"));
  h.Season(Who("bob"));
  h.Save([&] {
    MatchRecord other = h.Match(Who("alice"), Who("bob"));
    other.durationNs = 2 * kRunNs;  // another run length: a pool of its own
    return other;
  }());
  // Shares catalogue, run length and run count with the pool that overflows below, so only its
  // being imported can spare it from pruning.
  GhostRecord shipped;
  shipped.hello.Bench = kBench;
  shipped.durationNs = kRunNs;
  shipped.runs = 2;
  shipped.events = {{"hash-single", {1, 1}, {1, 1}, {"h", "h"}, {{0, 1, 1, 1}}}};
  ASSERT_FALSE(st->ImportGhosts({shipped}));
  const int matches = kGhostsKept / 2 + 3;  // two ghosts a match
  for (int i = 0; i < matches; ++i) {
    h.Play(Who("alice"), Who("bob"));
    // At most 128 ghosts wait between two calls. If the waiting limit were reached, matches would
    // stop leaving ghosts and the counts below would fall short.
    if (i % 64 == 63) h.VerifyAll();  // the verifier keeps up
  }
  h.VerifyAll();
  const std::string pool = "imported = 0 AND duration_ns = " + std::to_string(kRunNs);
  // The seasons took ids 1 to 10 and the double-length match 11, so the loop starts at 12. With
  // 12, 13 and 14 pruned, the lowest id left is 15.
  EXPECT_EQ(Query("SELECT count(*) FROM ghosts WHERE " + pool), std::to_string(kGhostsKept));
  // The oldest went: the first three matches' six ghosts.
  EXPECT_EQ(Query("SELECT min(match_id) FROM ghosts WHERE " + pool), std::to_string(10 + 1 + 3 + 1));
  EXPECT_EQ(Query("SELECT count(*) FROM ghosts WHERE imported = 1"), "1");
  // These two are older than everything pruned above, and stay because their run length puts them
  // in another pool.
  EXPECT_EQ(Query("SELECT count(*) FROM ghosts WHERE duration_ns = " + std::to_string(2 * kRunNs)), "2");
  // Pruning a ghost must take its event rows along, or they would pile up without an owner.
  EXPECT_EQ(Query("SELECT count(*) FROM ghost_events WHERE ghost_id NOT IN (SELECT id FROM ghosts)"), "0");
}

// A step of SQLite files from before ghost verification.
class SqliteGhostsTest : public testing::StorageBackendTest {};
INSTANTIATE_TEST_SUITE_P(Sqlite, SqliteGhostsTest, ::testing::Values(SqlBackend::kSqlite), testing::BackendName);

// Builds the old file backwards: the first Open makes the current schema, the script takes the
// newer tables and columns away and sets the version to 3, and the second Open has to bring it
// forward again.
TEST_P(SqliteGhostsTest, SchemaStepKeepsIdentitiesAndSendsRecordedGhostsToTheVerifier) {
  { ASSERT_TRUE(Open()); }
  // The ghosts table as the schema before ghost verification had it, with
  // three ghosts.
  Exec(R"sql(
DROP TABLE schema_migrations;
DROP TABLE identity_keys;
ALTER TABLE ghost_events DROP COLUMN seq;
DROP INDEX ghosts_unverified;
ALTER TABLE ghosts DROP COLUMN verified;
ALTER TABLE ghosts DROP COLUMN cpu;
ALTER TABLE ghosts DROP COLUMN num_cpu;
INSERT INTO ghosts (id, match_id, player, recorded_at, bench, duration_ns, runs, name, machine, hello, imported)
VALUES (1, 5, 0, 't', 'cat-1', 1, 2, 'a', '', '{"name":"a","cpu":"CPU X","num_cpu":16}', 0),
       (2, 6, 0, 't', 'cat-1', 1, 1, 'b', '', '{"name":"b","cpu":"CPU Y","num_cpu":4}', 0),
       (3, 0, 0, 't', 'cat-1', 1, 1, 'c', '', '{"name":"c"}', 1);
INSERT INTO ghost_events (ghost_id, event, run_rates, run_chunks, final_hashes, timeline)
VALUES (1, 'e', '[]', '[]', '[]', '[]'), (2, 'e', '[]', '[]', '[]', '[]'), (3, 'e', '[]', '[]', '[]', '[]');
PRAGMA user_version = 3;
)sql");
  { ASSERT_TRUE(Open()); }
  // Ghost 1 gets its processor from the hello JSON and waits for the verifier. Ghost 2 has a
  // single run and is gone. Ghost 3 is imported, so it counts as verified, and its hello names no
  // processor, which gives "" and 0. Those must not be NULL, since || would then make the whole
  // row NULL.
  EXPECT_EQ(Query("SELECT id || ':' || cpu || ':' || num_cpu || ':' || verified FROM ghosts ORDER BY id"),
            "1:CPU X:16:0 3::0:1");
  // The script dropped seq, so the step has to number the events anew, here in the order of their
  // ghosts, and remove those of ghost 2.
  EXPECT_EQ(Query("SELECT ghost_id FROM ghost_events ORDER BY seq"), "1 3");
}

}  // namespace
}  // namespace strelvane::server
