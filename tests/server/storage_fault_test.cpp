// The whole server on PostgreSQL, with the database stopped while a match is
// played: the site says it cannot answer, the verdict still reaches the
// player, and the match is stored once the database is back.
#include <gtest/gtest.h>

#include "server/server.h"
#include "server/storage.h"
#include "support/postgres_server.h"
#include "support/test_client.h"
#include "support/wait.h"

namespace strelvane::server {
namespace {

using namespace std::chrono_literals;
using testing::HelloMsg;
using testing::SearchMsg;
using testing::TestClient;
using testing::TestHello;

TEST(StorageFault, MatchEndingWhileTheDatabaseIsAwayIsStoredWhenItReturns) {
  support::PostgresServer& pg = support::SharedPostgres();
  ASSERT_EQ(pg.error(), "");
  const std::string url = pg.CreateDatabase();
  ASSERT_NE(url, "");
  Options o;
  o.listen = "127.0.0.1:0";
  o.db = url;
  o.leadIn = 0s;
  o.duration = 30s;
  o.runs = 1;
  o.events = {"hash-single"};
  auto server = Server::Start(o);
  ASSERT_TRUE(server.has_value()) << server.error().text();

  std::array<std::unique_ptr<TestClient>, 2> clients;
  for (int i = 0; i < 2; ++i) {
    auto c = TestClient::Dial((*server)->Address());
    ASSERT_TRUE(c.has_value()) << c.error().text();
    clients[i] = std::move(*c);
    ASSERT_FALSE(clients[i]->Send(HelloMsg(TestHello(i == 0 ? "stays" : "leaves"))));
    ASSERT_FALSE(clients[i]->Send(SearchMsg("casual")));
  }
  auto matched = clients[0]->ReadUntil("start");
  ASSERT_TRUE(matched.has_value()) << matched.error().text();

  ASSERT_TRUE(pg.Stop());
  auto away = testing::HttpGet((*server)->Address(), "/api/matches");  // the site cannot answer now
  ASSERT_TRUE(away.has_value()) << away.error().text();
  EXPECT_EQ(*away, 500);
  clients[1].reset();
  proto::Msg err;  // and the other gives up its run: the event is scored, and the match ends
  err.Type = "error";
  err.Error = "gave up";
  ASSERT_FALSE(clients[0]->Send(err));
  auto verdict = clients[0]->ReadUntil("verdict", 60s);
  ASSERT_TRUE(verdict.has_value()) << verdict.error().text();
  const int64_t id = verdict->Verdict->ID;
  ASSERT_TRUE(pg.Start());

  auto reader = Storage::Open(url);
  ASSERT_TRUE(reader.has_value()) << reader.error().text();
  EXPECT_TRUE(support::Eventually([&] {
    auto m = (*reader)->LoadMatch(id);
    return m.has_value() && m->has_value();
  })) << "match " << id << " not stored";
  auto back = testing::HttpGet((*server)->Address(), "/api/matches");
  ASSERT_TRUE(back.has_value()) << back.error().text();
  EXPECT_EQ(*back, 200);
  (*server)->Stop();
}

}  // namespace
}  // namespace strelvane::server
