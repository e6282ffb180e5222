// Two servers in one test program on one Redis and one PostgreSQL, with
// scripted agents: a pair across the two servers plays to its verdict, the
// online count is shared, searching resumes after a restart of Redis, and a
// server that goes away mid-match (without a word to the other) ends the
// match for the player on the other server by the opponent-left rule.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include "server/cluster_presence.h"
#include "server/match_runner.h"
#include "server/server.h"
#include "support/postgres_server.h"
#include "support/redis_server.h"
#include "support/test_client.h"
#include "support/wait.h"

namespace strelvane::server {
namespace {

using namespace std::chrono_literals;
using testing::HelloMsg;
using testing::SearchMsg;
using testing::TestClient;
using testing::TestHello;

// The body of a GET, empty when it failed.
std::string Body(const std::string& address, const std::string& target) {
  auto r = testing::HttpRaw(address, "GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  if (!r) return {};
  const size_t at = r->find("\r\n\r\n");
  return at == std::string::npos ? std::string() : r->substr(at + 4);
}

class ClusterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(redis_.error(), "");
    ASSERT_EQ(support::SharedPostgres().error(), "");
    const std::string db = support::SharedPostgres().CreateDatabase();
    ASSERT_NE(db, "");
    for (auto& s : servers_) {
      Options o;
      o.listen = "127.0.0.1:0";
      o.db = db;
      o.cluster = redis_.url();
      o.leadIn = 0s;
      o.duration = 30s;
      o.runs = 1;
      o.events = {"hash-single", "prime-single"};
      auto started = Server::Start(o);
      ASSERT_TRUE(started.has_value()) << started.error().text();
      s = std::move(*started);
    }
  }
  void TearDown() override {
    for (auto& s : servers_) {
      if (s) s->Stop();
    }
  }

  // One agent on each server, searching casual (`between` runs after the
  // first one searched); both told of their match.
  void Pair(const std::function<void()>& between = {}) {
    for (int i = 0; i < 2; ++i) {
      auto c = TestClient::Dial(servers_[i]->Address());
      ASSERT_TRUE(c.has_value()) << c.error().text();
      clients_[i] = std::move(*c);
      ASSERT_FALSE(clients_[i]->Send(HelloMsg(TestHello("agent" + std::to_string(i)))));
      ASSERT_FALSE(clients_[i]->Send(SearchMsg("casual")));
      if (i == 0 && between) between();
    }
    for (int i = 0; i < 2; ++i) {
      auto m = clients_[i]->ReadUntil("match", support::kPatience);
      ASSERT_TRUE(m.has_value()) << m.error().text();
      seat_[i] = m->Match->You;
      EXPECT_EQ(m->Match->Players[1 - seat_[i]].Name, "agent" + std::to_string(1 - i));
    }
    ASSERT_NE(seat_[0], seat_[1]);
  }

  support::RedisServer redis_;
  std::array<std::unique_ptr<Server>, 2> servers_;
  std::array<std::unique_ptr<TestClient>, 2> clients_;
  std::array<int, 2> seat_{};
};

TEST_F(ClusterTest, PairAcrossServersPlaysToOneVerdict) {
  Pair();
  proto::Msg gaveUp = TypedMsg(proto::kTypeError, "gave up");
  std::array<int64_t, 2> verdicts{};
  for (int event = 0; event < 2; ++event) {
    for (int i = 0; i < 2; ++i) {
      auto start = clients_[i]->ReadUntil("start", support::kPatience);
      ASSERT_TRUE(start.has_value()) << start.error().text();
      ASSERT_FALSE(clients_[i]->Send(gaveUp));
    }
  }
  for (int i = 0; i < 2; ++i) {
    auto v = clients_[i]->ReadUntil("verdict", support::kPatience);
    ASSERT_TRUE(v.has_value()) << v.error().text();
    EXPECT_EQ(v->Verdict->Events.size(), 2u);
    verdicts[i] = v->Verdict->ID;
  }
  EXPECT_EQ(verdicts[0], verdicts[1]);
  // Both sites list the stored match and count both agents.
  for (const auto& s : servers_) {
    EXPECT_TRUE(support::Eventually([&] {
      return Body(s->Address(), "/api/matches").find("\"id\":" + std::to_string(verdicts[0])) !=
             std::string::npos;
    })) << Body(s->Address(), "/api/matches");
    EXPECT_TRUE(support::Eventually([&] {
      auto j = nlohmann::json::parse(Body(s->Address(), "/api/online"), nullptr, false);
      return j.is_object() && j.value("online", 0) == 2;
    })) << Body(s->Address(), "/api/online");
  }
}

TEST_F(ClusterTest, EverySearcherIsPairedOnceWhicheverServerItIsOn) {
  constexpr int kAgents = 8;
  std::vector<std::unique_ptr<TestClient>> agents;
  for (int i = 0; i < kAgents; ++i) {
    auto c = TestClient::Dial(servers_[i % 2]->Address());
    ASSERT_TRUE(c.has_value()) << c.error().text();
    ASSERT_FALSE((*c)->Send(HelloMsg(TestHello("agent" + std::to_string(i)))));
    ASSERT_FALSE((*c)->Send(SearchMsg("casual")));
    agents.push_back(std::move(*c));
  }
  // Each agent's opponent names it back: one match each, no one in two.
  std::map<std::string, std::string> opponent;
  for (int i = 0; i < kAgents; ++i) {
    auto m = agents[i]->ReadUntil("match", support::kPatience);
    ASSERT_TRUE(m.has_value()) << m.error().text();
    opponent["agent" + std::to_string(i)] = m->Match->Players[1 - m->Match->You].Name;
  }
  for (const auto& [me, other] : opponent) EXPECT_EQ(opponent[other], me) << me << " meets " << other;
}

TEST_F(ClusterTest, SearchingResumesAfterARedisRestart) {
  // The first searcher's pool entry is lost with Redis's data; its server
  // writes it again once it has reconnected.
  Pair([&] {
    ASSERT_TRUE(redis_.Stop());
    ASSERT_TRUE(redis_.Start());
  });
}

TEST_F(ClusterTest, ServerGoneMidMatchEndsItForTheOtherPlayer) {
  // Either process may go: the runner's (seat 0's) or the forwarder's.
  for (int gone : {0, 1}) {
    SCOPED_TRACE(gone == 0 ? "runner gone" : "forwarder gone");
    if (gone == 1) {
      TearDown();
      SetUp();
    }
    Pair();
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(clients_[i]->ReadUntil("start", support::kPatience).has_value());
    const int goneServer = seat_[0] == gone ? 0 : 1;
    const int stays = 1 - goneServer;
    const auto at = std::chrono::steady_clock::now();
    servers_[goneServer]->Stop();
    auto notice = clients_[stays]->ReadUntil("notice", support::kPatience);
    ASSERT_TRUE(notice.has_value()) << notice.error().text();
    EXPECT_EQ(notice->Error, kOpponentLeft);
    EXPECT_LE(std::chrono::steady_clock::now() - at, kNoticeDeath + 5s);
    if (gone == 1) {
      // The runner finishes the event being played with the one who stayed.
      ASSERT_FALSE(clients_[stays]->Send(TypedMsg(proto::kTypeError, "gave up")));
    }
    auto v = clients_[stays]->ReadUntil("verdict", support::kPatience);
    ASSERT_TRUE(v.has_value()) << v.error().text();
    EXPECT_EQ(v->Verdict->Winner, seat_[stays]);
  }
}

}  // namespace
}  // namespace strelvane::server
