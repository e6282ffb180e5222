// --play before the screens exist: the agent's lines on the output after a
// header, and Ctrl-C as "match canceled".
#include "app/play.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "base/cancel.h"
#include "proto/codec.h"
#include "test_server.h"

namespace strelvane::app {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using agent::testing::ScriptServer;
using agent::testing::ServerConn;

agent::Hooks cheapHooks() {
  agent::Hooks h;
  h.Prepare = [] {};
  h.NewSampler = [] { return std::unique_ptr<sys::Sampler>(); };
  return h;
}

session testSession(const std::string& url) {
  session s;
  s.server = url;
  s.cfg.Name = "tester";
  s.cfg.Machine = "box";
  s.cfg.Threads = 5;
  s.threads = 3;
  s.dur = 200ms;
  return s;
}

proto::Msg decoded(ServerConn& conn) {
  auto payload = conn.Read();
  if (!payload) return proto::Msg{};
  auto msg = proto::Decode(*payload);
  return msg ? *msg : proto::Msg{};
}

TEST(PlayMatch, PrintsHeaderAndAgentLinesAndSearchesWithTheSession) {
  proto::Msg hello;
  proto::Msg search;
  ScriptServer server([&](ServerConn& conn) {
    hello = decoded(conn);
    search = decoded(conn);
    proto::Msg match;
    match.Type = "match";
    match.Match.emplace();
    match.Match->ID = 7;
    match.Match->Players[1].Name = "rival";
    match.Match->Duration = 200ms;
    match.Match->Runs = 2;
    ASSERT_FALSE(conn.Write(proto::Encode(match)));
    proto::Msg verdict;
    verdict.Type = "verdict";
    verdict.Verdict.emplace();
    verdict.Verdict->Winner = -1;
    ASSERT_FALSE(conn.Write(proto::Encode(verdict)));
    (void)conn.Read();
  });
  session s = testSession(server.URL());
  std::ostringstream out;
  Error err = playMatch(s, "casual", std::stop_token{}, out, cheapHooks());
  server.Wait();
  ASSERT_FALSE(err) << err.text();
  const std::string text = out.str();
  EXPECT_THAT(text, ::testing::StartsWith("player   tester (box)\nthreads  3\nmode     casual\nduration 200ms\n"
                                          "runs     server default\n下ごしらえ中"));
  EXPECT_THAT(text, HasSubstr("\n接続しました: " + server.URL() + "  相手を探しています\n"));
  EXPECT_THAT(text, HasSubstr("\n対戦7: 相手 rival"));
  EXPECT_THAT(text, ::testing::EndsWith("\n結果: 引き分け\n"));
  ASSERT_TRUE(hello.Hello);
  EXPECT_EQ(hello.Hello->Threads, 3);
  EXPECT_EQ(hello.Hello->Machine, "box");
  EXPECT_EQ(search.Search, (proto::SearchReq{200ms, 0, "casual"}));
}

TEST(PlayMatch, StopIsMatchCanceledAndOtherErrorsPassThrough) {
  ScriptServer server([](ServerConn& conn) {
    while (conn.Read()) {
    }
  });
  session s = testSession(server.URL());
  std::ostringstream out;
  std::stop_source stop;
  std::jthread stopper([&] {
    std::this_thread::sleep_for(200ms);
    stop.request_stop();
  });
  Error err = playMatch(s, "ranked", stop.get_token(), out, cheapHooks());
  ASSERT_TRUE(err);
  EXPECT_TRUE(err.Is(kMatchCanceled));
  EXPECT_EQ(err.text(), "match canceled");

  session nowhere = testSession("ws://127.0.0.1:1/agent");
  err = playMatch(nowhere, "ranked", std::stop_token{}, out, cheapHooks());
  ASSERT_TRUE(err);
  EXPECT_THAT(err.text(), ::testing::StartsWith("接続できない: "));
  EXPECT_FALSE(err.Is(kMatchCanceled));
}

}  // namespace
}  // namespace strelvane::app
