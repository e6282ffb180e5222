// The programs together on loopback: the real zentrik-server, real strelvane
// clients where a test needs a whole client, and scripted clients where a
// test needs to misbehave or to watch the protocol.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <thread>

#include "engine/chain.h"
#include "engine/run.h"
#include "match/catalogue.h"
#include "scripted_player.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/test_client.h"
#include "support/wait.h"

namespace strelvane::e2e {
namespace {

using support::Process;
using support::ServerProcess;

using namespace std::chrono_literals;
using server::testing::HelloMsg;
using server::testing::SearchMsg;
using server::testing::TestClient;
using server::testing::TestHello;

// Each test starts its own server in dir_, which the real clients share, and reads results from
// the messages, the client output or the database file.
class E2eTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (HasFailure()) dir_.keep();
  }

  // A server without an address fails the test but is still returned: ASSERT macros return without
  // a value, so they can't be used in a function that returns one.
  std::unique_ptr<ServerProcess> StartServer(std::vector<std::string> options) {
    auto s = std::make_unique<ServerProcess>(dir_.path(), std::move(options));
    EXPECT_FALSE(s->address().empty()) << s->process().Err();
    return s;
  }

  std::unique_ptr<TestClient> Dial(const ServerProcess& s) {
    auto c = TestClient::Dial(s.address());
    // The streamed text is evaluated only when the check fails, so error() is not called on a
    // successful dial.
    EXPECT_TRUE(c.has_value()) << c.error().text();
    // Null after a failed dial, so a test can stop with ASSERT_TRUE before it uses the client.
    return c ? std::move(*c) : nullptr;
  }

  // A real one-match client.
  std::unique_ptr<Process> Player(const ServerProcess& s, const std::string& name, std::vector<std::string> extra) {
    // The name serves as player name, machine name and process name, so two players in one test
    // need different names.
    std::vector<std::string> args{"--play", "--name", name, "--machine", name, "--server", s.url()};
    args.insert(args.end(), extra.begin(), extra.end());
    return std::make_unique<Process>(dir_.path(), name, "strelvane", args);
  }

  // First column of the first row of a query on the server's database.
  static std::string Query(const std::filesystem::path& db, const std::string& sql) {
    sqlite3* h = nullptr;
    std::string out;
    // Opened read-only because the server is still running on this database; a missing file is an
    // error here and is not created.
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
        auto* t = sqlite3_column_text(st, 0);
        // The text belongs to the statement, so it is copied before the finalize below. A NULL
        // column gives "", as do a failed open, bad SQL and a query without rows.
        out = t ? reinterpret_cast<const char*>(t) : "";
      }
      // The statement goes first, since sqlite3_close refuses a connection with unfinalized
      // statements. Both calls accept null.
      sqlite3_finalize(st);
    }
    sqlite3_close(h);
    return out;
  }

  // Skips a test that needs the real client's --play when this build lacks it.
  static bool PlayMissing(const Process& p) { return p.Err().find("not available in this build yet") != std::string::npos; }

  // A test's local servers and clients are destroyed before this fixture member, so the directory
  // outlasts the processes that work in it.
  support::TempDir dir_{"e2e"};
};

TEST_F(E2eTest, ForgedResultsAreRejectedAndTheHonestPlayerWins) {
  // The order of the events fixes the indexes into v.Events below, and a single run per event
  // makes every expected error begin with "run 0".
  auto srv = StartServer({"--events", "prime-multi,compress-multi,hash-single,prime-single", "--duration", "500ms",
                          "--runs", "1", "--lead-in", "0s"});
  auto honestConn = Dial(*srv);
  auto forgerConn = Dial(*srv);
  ASSERT_TRUE(honestConn && forgerConn);
  const std::map<std::string, Forgery> forgeries = {
      // Every value changed and the chain made to match: only re-computation sees it.
      {"prime-multi",
       [](engine::RunResult& r, const engine::Workload& w) {
         for (auto& v : r.Values) v += 1;
         // The chain is seeded from the event name, the result's seed and the run number, so the
         // new hash agrees with the altered values.
         r.FinalHash = engine::String(engine::Chain(w, r.Values, engine::RunSeed(w.Name(), r.Seed, r.Run)));
       }},
      {"compress-multi", [](engine::RunResult& r, const engine::Workload&) { r.FinalHash[5] = r.FinalHash[5] == 'a' ? 'b' : 'a'; }},
      {"hash-single",
       [](engine::RunResult& r, const engine::Workload&) {
         r.Chunks += 1000;
         // The rate is worked out again from the raised chunk count, so the result agrees with
         // itself and the count is what gets reported.
         r.Rate = static_cast<double>(r.Chunks) / std::chrono::duration<double>(r.Elapsed).count();
       }},
      {"prime-single", [](engine::RunResult& r, const engine::Workload&) { r.Seed ^= 1; }},
  };
  Played honest, forger;
  // Both sides have to play at the same time, so one runs on its own thread. Each thread writes
  // only its own Played, and the join comes before either is read.
  std::thread t([&] { honest = PlayScripted(*honestConn, "honest", {}); });
  forger = PlayScripted(*forgerConn, "forger", forgeries);
  t.join();
  ASSERT_TRUE(honest.verdict.has_value()) << honest.error;
  ASSERT_TRUE(forger.verdict.has_value()) << forger.error;
  const proto::Verdict& v = *honest.verdict;
  // The server assigns the seats, so the per-player arrays in the verdict are indexed by each
  // side's own `you`, not by dial order.
  const int h = honest.you, f = forger.you;
  EXPECT_EQ(v.Winner, h);
  EXPECT_EQ(v.By, "points");
  EXPECT_EQ(v.Points[h], 4);
  ASSERT_EQ(v.Events.size(), 4u);
  for (const auto& e : v.Events) {
    EXPECT_EQ(e.Errors[h], "") << e.Event;
    EXPECT_EQ(e.Winner, h) << e.Event;
    // A rejected result counts as rate 0, which hands the event to the honest player; four such
    // events make the 4 points above.
    EXPECT_EQ(e.Rate[f], 0) << e.Event;
  }
  // The chunk number in the middle of the message is left open; only the text around it is
  // checked.
  EXPECT_TRUE(v.Events[0].Errors[f].starts_with("run 0: chunk ")) << v.Events[0].Errors[f];
  EXPECT_TRUE(v.Events[0].Errors[f].ends_with(" value differs")) << v.Events[0].Errors[f];
  EXPECT_EQ(v.Events[1].Errors[f], "run 0: final hash differs");
  EXPECT_NE(v.Events[2].Errors[f].find("run 0: chunks "), std::string::npos) << v.Events[2].Errors[f];
  EXPECT_NE(v.Events[2].Errors[f].find(" but "), std::string::npos) << v.Events[2].Errors[f];
  EXPECT_EQ(v.Events[3].Errors[f], "run 0: seed differs");
  // The stored rows carry the same errors: one forged row for each of the four events, while the
  // honest rows have an empty error and don't match the pattern.
  EXPECT_EQ(Query(srv->db(), "SELECT count(*) FROM match_events WHERE error LIKE 'run 0:%'"), "4");
}

TEST_F(E2eTest, RankedPairingWaitsForARankedRival) {
  auto srv = StartServer({"--events", "hash-single"});
  auto ranked = Dial(*srv);
  auto live = Dial(*srv);
  ASSERT_TRUE(ranked && live);
  // Send returns something that is true on failure, so ASSERT_FALSE means the message went out.
  ASSERT_FALSE(ranked->Send(HelloMsg(TestHello("rook"))));
  ASSERT_FALSE(ranked->Send(SearchMsg("ranked")));
  ASSERT_FALSE(live->Send(HelloMsg(TestHello("lark"))));
  ASSERT_FALSE(live->Send(SearchMsg("live")));
  // Two pairing passes go by without a match.
  EXPECT_FALSE(ranked->Read(2500ms).has_value());
  auto rival = Dial(*srv);
  ASSERT_FALSE(rival->Send(HelloMsg(TestHello("rival"))));
  ASSERT_FALSE(rival->Send(SearchMsg("ranked", 1s, 1)));  // ignored: ranked plays the defaults
  auto m = ranked->Read(5s);
  ASSERT_TRUE(m.has_value()) << m.error().text();
  ASSERT_EQ(m->Type, "match");
  EXPECT_TRUE(m->Match->Ranked);
  // With two seats, 1 - You is the opponent: seat 0 looks at 1 and seat 1 at 0.
  EXPECT_EQ(m->Match->Players[1 - m->Match->You].Name, "rival");
  // The rival asked for 1 s and one run, so 10 s and two runs show that its request had no effect.
  EXPECT_EQ(m->Match->Duration, 10s);
  EXPECT_EQ(m->Match->Runs, 2);
  EXPECT_EQ(m->Match->LeadIn, 5s);
  // The live searcher is still unmatched after the ranked pair has formed.
  EXPECT_FALSE(live->Read(500ms).has_value());
}

TEST_F(E2eTest, OtherCatalogueGetsTheClearError) {
  auto srv = StartServer({});
  auto c = Dial(*srv);
  ASSERT_TRUE(c);
  proto::Hello h = TestHello("old");
  // The rest of the hello stays as TestHello made it, so the catalogue string alone causes the
  // refusal.
  h.Bench = "prime-multi=prime/v0";
  ASSERT_FALSE(c->Send(HelloMsg(h)));
  auto m = c->Read();
  ASSERT_TRUE(m.has_value()) << m.error().text();
  EXPECT_EQ(m->Type, "error");
  EXPECT_EQ(m->Error, "client benchmark catalogue differs from the server's: update the client");
  // Nothing more can be read after the error, not even a reply to a search.
  EXPECT_FALSE(c->Read().has_value());
}

TEST_F(E2eTest, SearchTimeoutNotice) {
  auto srv = StartServer({"--search-timeout", "1s"});
  auto c = Dial(*srv);
  ASSERT_TRUE(c);
  ASSERT_FALSE(c->Send(HelloMsg(TestHello("alone"))));
  ASSERT_FALSE(c->Send(SearchMsg("casual")));
  auto m = c->Read(5s);
  ASSERT_TRUE(m.has_value()) << m.error().text();
  EXPECT_EQ(m->Type, "notice");
  EXPECT_EQ(m->Error, "no opponent found; try again later");

  // The real client ends its one-match search on it.
  auto p = Player(*srv, "solo", {"--casual"});
  // The wait comes before PlayMissing, which searches the error output and could miss a message
  // not yet written.
  auto status = p->Wait(120s);
  if (PlayMissing(*p)) GTEST_SKIP() << "strelvane --play is not in this build yet";
  // A search that ends without a match exits with 1; a played match exits with 0, as the next test
  // shows.
  EXPECT_EQ(status, 1);
  EXPECT_NE(p->Err().find("no opponent found; try again later"), std::string::npos) << p->Err();
}

TEST_F(E2eTest, TwoClientsPlayAFullMatch) {
  auto srv = StartServer({"--events", "hash-single,prime-single", "--duration", "1s", "--runs", "1", "--lead-in", "1s"});
  auto a = Player(*srv, "alice", {"--casual"});
  auto b = Player(*srv, "bob", {"--casual"});
  // The long limit covers the preparation and the whole match; bob plays the same match, so he
  // needs only a short wait after alice.
  auto sa = a->Wait(300s);
  auto sb = b->Wait(60s);
  if (PlayMissing(*a)) GTEST_SKIP() << "strelvane --play is not in this build yet";
  EXPECT_EQ(sa, 0) << a->Err();
  EXPECT_EQ(sb, 0) << b->Err();
  EXPECT_EQ(Query(srv->db(), "SELECT count(*) FROM matches"), "1");
  EXPECT_NE(Query(srv->db(), "SELECT decided_by FROM matches WHERE id = 1"), "");
  EXPECT_NE(Query(srv->db(), "SELECT verdict FROM matches WHERE id = 1").find("\"points\""), std::string::npos);
  // Two events times two players make four rows, all without an error.
  EXPECT_EQ(Query(srv->db(), "SELECT count(*) FROM match_events WHERE match_id = 1 AND error = ''"), "4");
}

TEST_F(E2eTest, KilledClientForfeitsAndTheOtherGetsItsVerdict) {
  // Two 4 s runs of the first event: bob is killed when alice's first run has
  // ended, so neither can have answered the event yet.
  auto srv = StartServer(
      {"--events", "hash-single,prime-single", "--duration", "4s", "--runs", "2", "--lead-in", "1s"});
  auto a = Player(*srv, "alice", {"--casual"});
  auto b = Player(*srv, "bob", {"--casual"});
  // The clients prepare their tables before they connect; wait for alice's
  // first run (or for a client that ended early).
  const auto firstRunDone = [&] { return a->Out().find("1/2回目") != std::string::npos; };
  // Wait(0ms) polls and counts as true once a client has exited, so an early exit ends the wait at
  // once. The assertion below then tells which case it was.
  support::Eventually([&] { return firstRunDone() || a->Wait(0ms) || b->Wait(0ms); }, 300s);
  if (PlayMissing(*a)) GTEST_SKIP() << "strelvane --play is not in this build yet";
  ASSERT_TRUE(firstRunDone()) << a->Out() << a->Err() << srv->process().Err();
  // SIGKILL can't be caught, so bob sends no farewell and the server has to notice the loss
  // itself.
  b->Signal(SIGKILL);
  EXPECT_EQ(a->Wait(120s), 0) << a->Err();
  // Either client may be player0, so bob's seat is looked up: 0 if player0 is bob, otherwise 1.
  const std::string bobSeat = Query(srv->db(), "SELECT CASE WHEN p.name = 'bob' THEN 0 ELSE 1 END FROM matches m "
                                               "JOIN players p ON p.id = m.player0 WHERE m.id = 1");
  // Without a stored match the seat would be "", and the queries built from it below would be
  // malformed.
  ASSERT_FALSE(bobSeat.empty());
  // Bob loses both events as disconnected: the one under way and the one that never started.
  EXPECT_EQ(Query(srv->db(), "SELECT count(*) FROM match_events WHERE match_id = 1 AND player = " + bobSeat +
                                 " AND error = 'disconnected'"),
            "2");
  EXPECT_EQ(Query(srv->db(), "SELECT winner FROM matches WHERE id = 1"), bobSeat == "0" ? "1" : "0");
  // Alice is told, and the event after the one she played is hers without a run.
  EXPECT_NE(a->Out().find("your opponent left the match"), std::string::npos) << a->Out();
  // seq counts from 0, so 1 is the second event. "[]" is a stored row with no runs, whereas a
  // missing row would give "".
  EXPECT_EQ(
      Query(srv->db(),
            "SELECT run_rates FROM match_events WHERE match_id = 1 AND seq = 1 AND player != " + bobSeat),
      "[]");
}

}  // namespace
}  // namespace strelvane::e2e
