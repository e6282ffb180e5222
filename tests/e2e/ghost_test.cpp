// Ghosts and the player left alone, with the real zentrik-server on loopback:
// the shipped ghosts going into a fresh database, a lone casual searcher
// playing a stored ghost, and an opponent who leaves.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <future>
#include <set>

#include "base/json.h"
#include "engine/run.h"
#include "match/catalogue.h"
#include "server/ghost_file.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/test_client.h"

namespace strelvane::e2e {
namespace {

using namespace std::chrono_literals;
using server::testing::HelloMsg;
using server::testing::SearchMsg;
using server::testing::TestClient;
using server::testing::TestHello;
using support::ServerProcess;
using Clock = std::chrono::steady_clock;

class GhostTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (HasFailure()) dir_.keep();
  }

  std::unique_ptr<TestClient> Dial(const ServerProcess& s) {
    auto c = TestClient::Dial(s.address());
    EXPECT_TRUE(c.has_value()) << c.error().text();
    return c ? std::move(*c) : nullptr;
  }

  // Every row of a query on the server's database, its columns joined by "|".
  static std::vector<std::string> Rows(const std::filesystem::path& db, const std::string& sql) {
    sqlite3* h = nullptr;
    std::vector<std::string> out;
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
          std::string row;
          for (int c = 0; c < sqlite3_column_count(st); ++c) {
            auto* t = sqlite3_column_text(st, c);
            row += (c > 0 ? "|" : "") + std::string(t ? reinterpret_cast<const char*>(t) : "");
          }
          out.push_back(row);
        }
      }
      sqlite3_finalize(st);
    }
    sqlite3_close(h);
    return out;
  }

  support::TempDir dir_{"e2e-ghost"};
};

TEST_F(GhostTest, ShippedGhostsFillAFreshDatabaseOnce) {
  size_t imported = 0;
  for (int start = 0; start < 2; ++start) {
    ServerProcess srv(dir_.path(), {});
    ASSERT_FALSE(srv.address().empty()) << srv.process().Err();
    const auto count = Rows(srv.db(), "SELECT count(*), sum(imported) FROM ghosts");
    ASSERT_EQ(count.size(), 1u);
    if (start == 0) {
      imported = std::stoul(count[0].substr(0, count[0].find('|')));
      EXPECT_GE(imported, 2u);
      EXPECT_EQ(count[0], std::to_string(imported) + "|" + std::to_string(imported));
      EXPECT_NE(srv.process().Err().find("imported " + std::to_string(imported) + " ghost(s)"),
                std::string::npos);
    } else {
      EXPECT_EQ(count[0], std::to_string(imported) + "|" + std::to_string(imported)) << "imported twice";
    }
  }
  // The shipped settings each have a ghost of this catalogue with every event.
  const std::string events = std::to_string(match::Catalogue().size());
  for (const std::string values : {"10000000000, 2", "1000000000, 1"}) {
    const auto full =
        Rows(dir_ / "zentrik.db",
             "SELECT g.id FROM ghosts g WHERE g.bench = '" + match::BenchVersion() +
                 "' AND (g.duration_ns, g.runs) = (" + values +
                 ") AND (SELECT count(*) FROM ghost_events e WHERE e.ghost_id = g.id) = " + events);
    EXPECT_FALSE(full.empty()) << values;
  }
}

// A recorded player of hash-single, 500 ms x 1 run, with three progress
// points; `change` makes a decoy of it.
server::GhostRecord Recorded(int64_t match, const std::function<void(server::GhostRecord&)>& change = {}) {
  server::GhostRecord g;
  g.matchId = match;
  g.recordedAt = "2026-12-01T09:30:00Z";
  g.hello = TestHello("wren", 2);
  g.hello.CPU = "Recorded CPU";
  g.durationNs = 500'000'000;
  g.runs = 1;
  g.events.push_back({"hash-single",
                      {41.5},
                      {21},
                      {"00"},
                      {{0, 5, 100'000'000, 300'000'000},
                       {0, 12, 300'000'000, 600'000'000},
                       {0, 21, 505'000'000, 900'000'000}}});
  if (change) change(g);
  return g;
}

TEST_F(GhostTest, LoneCasualSearcherPlaysAStoredGhostAtItsRecordedPace) {
  // The one ghost that fits among decoys of another catalogue, run length,
  // run count and event.
  std::vector<server::GhostRecord> ghosts = {
      Recorded(901, [](auto& g) { g.hello.Bench = "hash-single=hash/v0"; }),
      Recorded(902, [](auto& g) { g.durationNs = 1'000'000'000; }),
      Recorded(903,
               [](auto& g) {
                 g.runs = 2;
                 g.events[0].runRates.push_back(1);
                 g.events[0].runChunks.push_back(1);
               }),
      Recorded(904, [](auto& g) { g.events[0].event = "prime-single"; }),
      Recorded(905),
  };
  dir_.write("ghosts/test.json", server::WriteGhostFile(ghosts));
  ServerProcess srv(dir_.path(), {"--ghosts", (dir_ / "ghosts").string(), "--events", "hash-single",
                                  "--ghost-after", "1s", "--lead-in", "0s"});
  ASSERT_FALSE(srv.address().empty()) << srv.process().Err();
  auto c = Dial(srv);
  ASSERT_TRUE(c);
  ASSERT_FALSE(c->Send(HelloMsg(TestHello("carol", 2))));
  ASSERT_FALSE(c->Send(SearchMsg("casual", 500ms, 1)));

  auto m = c->ReadUntil("match", 10s);
  ASSERT_TRUE(m.has_value()) << m.error().text();
  ASSERT_TRUE(m->Match->Ghost.has_value());
  EXPECT_EQ(m->Match->Ghost->Player, 1);
  EXPECT_EQ(m->Match->Ghost->MatchID, 905);
  EXPECT_EQ(m->Match->Ghost->RecordedAt, ParseRFC3339("2026-12-01T09:30:00Z").value());
  EXPECT_EQ(m->Match->You, 0);
  EXPECT_EQ(m->Match->Players[1].Name, "wren");
  EXPECT_EQ(m->Match->Players[1].CPU, "Recorded CPU");
  EXPECT_FALSE(m->Match->Ranked);

  auto start = c->ReadUntil("start", 5s);
  ASSERT_TRUE(start.has_value()) << start.error().text();
  const auto startedAt = Clock::now();
  // Carol's own run, from the "start" on as a client runs it (the server
  // times her result from the "start"), checked as any.
  auto w = match::Workload("hash-single");
  ASSERT_TRUE(w.has_value());
  engine::Options o;
  o.Seed = start->Start->Seed;
  o.Duration = 500ms;
  std::future<engine::RunResult> run =
      std::async(std::launch::async, [&] { return engine::Run(std::stop_token(), **w, o); });
  // The ghost's progress at the times it was recorded: not all at once, not
  // late (generous bounds: the server and this test share a busy machine, and
  // the "start" itself may reach the test late).
  std::vector<std::pair<uint64_t, double>> peers;
  while (peers.size() < 3) {
    auto p = c->Read(5s);
    ASSERT_TRUE(p.has_value()) << p.error().text();
    if (p->Type != "peer") continue;
    peers.emplace_back(p->Progress->Chunks, std::chrono::duration<double>(Clock::now() - startedAt).count());
  }
  EXPECT_EQ(peers[0].first, 5u);
  EXPECT_EQ(peers[2].first, 21u);
  const double want[] = {0.3, 0.6, 0.9};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_GT(peers[i].second, want[i] / 2) << i;
    EXPECT_LT(peers[i].second, want[i] + 1) << i;
  }

  proto::Msg done;
  done.Type = "done";
  done.Event = "hash-single";
  proto::Msg result;
  result.Type = "result";
  result.Result = proto::Result{"hash-single", {run.get()}};
  ASSERT_FALSE(c->Send(done));
  ASSERT_FALSE(c->Send(result));
  auto score = c->ReadUntil("score", 30s);
  ASSERT_TRUE(score.has_value()) << score.error().text();
  EXPECT_EQ(score->Score->Errors, (std::array<std::string, 2>{"", ""}));
  EXPECT_EQ(score->Score->Rate[1], 41.5);
  auto verdict = c->ReadUntil("verdict", 10s);
  ASSERT_TRUE(verdict.has_value()) << verdict.error().text();
  EXPECT_EQ(verdict->Verdict->Players[1], "wren");

  const auto stored = Rows(srv.db(), "SELECT mode, ranked, ghost FROM matches");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0], R"(casual|0|{"player":1,"match_id":905,"recorded_at":"2026-12-01T09:30:00Z"})");
}

TEST_F(GhostTest, OpponentWhoLeavesEndsTheMatchAtOnce) {
  ServerProcess srv(dir_.path(), {"--events", "hash-single,prime-single", "--duration", "5s", "--runs", "1",
                                  "--lead-in", "0s"});
  ASSERT_FALSE(srv.address().empty()) << srv.process().Err();
  auto stays = Dial(srv);
  auto leaves = Dial(srv);
  ASSERT_TRUE(stays && leaves);
  ASSERT_FALSE(stays->Send(HelloMsg(TestHello("stays"))));
  ASSERT_FALSE(stays->Send(SearchMsg("casual")));
  ASSERT_FALSE(leaves->Send(HelloMsg(TestHello("leaves"))));
  ASSERT_FALSE(leaves->Send(SearchMsg("casual")));
  auto m = stays->ReadUntil("start", 10s);
  ASSERT_TRUE(m.has_value()) << m.error().text();
  ASSERT_TRUE(leaves->ReadUntil("start", 10s).has_value());
  leaves.reset();

  auto notice = stays->ReadUntil("notice", 5s);
  ASSERT_TRUE(notice.has_value()) << notice.error().text();
  EXPECT_EQ(notice->Error, "your opponent left the match; the remaining events are yours");
  // Its answer to the event it plays, and at once the rest and the verdict:
  // no second start, no 5 s run alone.
  proto::Msg err;
  err.Type = "error";
  err.Error = "not today";
  ASSERT_FALSE(stays->Send(err));
  const auto answered = Clock::now();
  std::vector<std::string> types;
  std::optional<proto::Verdict> verdict;
  while (!verdict) {
    auto next = stays->Read(10s);
    ASSERT_TRUE(next.has_value()) << next.error().text();
    types.push_back(next->Type);
    if (next->Verdict) verdict = next->Verdict;
  }
  EXPECT_LT(Clock::now() - answered, 3s);
  EXPECT_EQ(types, (std::vector<std::string>{"score", "score", "verdict"}));
  ASSERT_EQ(verdict->Events.size(), 2u);
  const int leaver = verdict->Players[0] == "leaves" ? 0 : 1;
  for (const auto& e : verdict->Events) EXPECT_EQ(e.Errors[leaver], "disconnected") << e.Event;
  EXPECT_EQ(verdict->Events[0].Winner, -1);  // both without a result
  EXPECT_EQ(verdict->Events[1].Winner, 1 - leaver);
  EXPECT_EQ(verdict->Winner, 1 - leaver);
  EXPECT_EQ(Rows(srv.db(), "SELECT winner FROM matches"),
            (std::vector<std::string>{std::to_string(1 - leaver)}));
}

}  // namespace
}  // namespace strelvane::e2e
