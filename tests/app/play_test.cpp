// One match through the play flow against a scripted server, with the
// output piped: the agent's lines, the result box, the rank line, and the
// files a match leaves (history, match log, recording, connection log).
#include "app/play.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>

#include "app/config_file.h"
#include "app/identity_secret.h"
#include "proto/codec.h"
#include "replay/loader.h"
#include "support/client_env.h"
#include "support/script_server.h"
#include "support/temp_dir.h"

namespace strelvane::app {
namespace {

using namespace std::chrono_literals;
using agent::testing::ScriptServer;
using agent::testing::ServerConn;
using ::testing::HasSubstr;

proto::Msg decoded(ServerConn& conn) {
  auto payload = conn.Read();
  if (!payload) return proto::Msg{};
  auto msg = proto::Decode(*payload);
  return msg ? *msg : proto::Msg{};
}

class Play : public ::testing::Test {
 protected:
  void SetUp() override {
    io_.screen = false;
    io_.out = &out_;
    io_.hooks.Prepare = [](const std::stop_token&) { return Error(); };
    io_.hooks.NewSampler = [] { return std::unique_ptr<sys::Sampler>(); };
    io_.rank = [](const session&, std::stop_token) { return std::optional<proto::Rank>(); };
  }

  session testSession(const std::string& url) {
    session s;
    s.server = url;
    s.cfg.Name = "tester";
    s.cfg.Machine = "box";
    s.threads = 3;
    s.dur = 200ms;
    return s;
  }

  support::ClientEnv env_{"play"};
  support::TempDir& dir_ = env_.dir();
  std::ostringstream out_;
  playIO io_;
};

// The server's side of a match with no events: match 28, `flood` messages of
// the opponent's progress, then a draw.
void drawScript(ServerConn& conn, proto::Hello* hello, proto::SearchReq* search, int flood = 0) {
  proto::Msg h = decoded(conn);
  proto::Msg s = decoded(conn);
  if (hello != nullptr && h.Hello) *hello = *h.Hello;
  if (search != nullptr && s.Search) *search = *s.Search;
  proto::Msg match;
  match.Type = "match";
  match.Match.emplace();
  match.Match->ID = 28;
  match.Match->You = 0;
  match.Match->Players[0] = h.Hello.value_or(proto::Hello{});
  match.Match->Players[1].Name = "rival";
  match.Match->Players[1].CPU = "Rival CPU";
  match.Match->Players[1].Threads = 4;
  match.Match->Duration = 200ms;
  match.Match->Runs = 1;
  ASSERT_FALSE(conn.Write(proto::Encode(match)));
  for (int i = 0; i < flood; ++i) {
    proto::Msg peer;
    peer.Type = "peer";
    peer.Progress = proto::Progress{.Event = "hash-single", .Run = 0, .Chunks = 1, .Elapsed = 1s, .Tele = {}};
    ASSERT_FALSE(conn.Write(proto::Encode(peer)));
  }
  proto::Msg verdict;
  verdict.Type = "verdict";
  verdict.Verdict.emplace();
  verdict.Verdict->ID = 28;
  verdict.Verdict->Winner = -1;
  verdict.Verdict->By = "draw";
  ASSERT_FALSE(conn.Write(proto::Encode(verdict)));
  (void)conn.Read();
}

TEST_F(Play, ACompletedMatchWritesEveryFileOnce) {
  proto::Hello hello;
  proto::SearchReq search;
  ScriptServer server([&](ServerConn& conn) { drawScript(conn, &hello, &search); });
  session s = testSession(server.URL());
  s.record = dir_ / "match.jsonl";
  s.logPath = dir_ / "matches.log";
  Error err = playMatch(s, "casual", std::stop_token{}, io_);
  server.Wait();
  ASSERT_FALSE(err) << err.text();

  EXPECT_EQ(hello.Threads, 3);
  EXPECT_EQ(hello.Machine, "box");
  EXPECT_EQ(search, (proto::SearchReq{200ms, 0, "casual"}));

  const std::string text = out_.str();
  EXPECT_THAT(text, HasSubstr("\n対戦28: 相手 rival"));  // the agent's lines, piped
  EXPECT_THAT(text, HasSubstr("MATCH  #00028"));         // the result box
  EXPECT_THAT(text, HasSubstr("\n not a ranked match: RP unchanged\n"));
  EXPECT_THAT(text, ::testing::EndsWith(" > match logged to " + s.logPath + "\n"));
  EXPECT_EQ(text.find('\x1b'), std::string::npos);

  const std::string history = dir_.read(historyPath());
  EXPECT_EQ(std::count(history.begin(), history.end(), '\n'), 1);
  EXPECT_THAT(history, HasSubstr("\"match\":28,\"me\":\"tester\",\"opp\":\"rival\""));
  EXPECT_THAT(history, HasSubstr("\"result\":\"DRAW\"}\n"));
  const std::string log = dir_.read(s.logPath);
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
  EXPECT_THAT(log, HasSubstr("\t#00028\tA tester "));
  EXPECT_THAT(log, HasSubstr("\tB rival Rival CPU 4T\t0-0\tDRAW\n"));
  EXPECT_FALSE(std::filesystem::exists(configDir() / "connection.log"));

  auto rec = replay::Load(s.record);
  ASSERT_TRUE(rec) << rec.error().text();
  ASSERT_GE(rec->size(), 3u);
  EXPECT_EQ((*rec)[0].Kind, "connected");
  EXPECT_EQ((*rec)[1].Msg->Type, "match");
  EXPECT_EQ(rec->back().Msg->Type, "verdict");
}

TEST_F(Play, CancelTouchesNoFileButTheRecording) {
  ScriptServer server([](ServerConn& conn) {
    (void)conn.Read();
    (void)conn.Read();
    proto::Msg match;
    match.Type = "match";
    match.Match.emplace();
    match.Match->ID = 3;
    ASSERT_FALSE(conn.Write(proto::Encode(match)));
    while (conn.Read()) {
    }
  });
  session s = testSession(server.URL());
  s.record = dir_ / "match.jsonl";
  s.logPath = dir_ / "matches.log";
  // Ctrl-C once the match is announced: the meter starting for it is the
  // sign, after the connection and the announcement were recorded.
  std::stop_source stop;
  io_.hooks.NewSampler = [&stop] {
    stop.request_stop();
    return std::unique_ptr<sys::Sampler>();
  };
  Error err = playMatch(s, "ranked", stop.get_token(), io_);
  ASSERT_TRUE(err);
  EXPECT_TRUE(err.Is(kMatchCanceled));
  EXPECT_EQ(err.text(), "match canceled");
  // Ranked play made the identity secret on connecting; nothing else.
  ASSERT_TRUE(std::filesystem::exists(identityPath()));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(configDir()), {}), 1);
  EXPECT_FALSE(std::filesystem::exists(s.logPath));
  auto rec = replay::Load(s.record);
  ASSERT_TRUE(rec) << rec.error().text();
  ASSERT_EQ(rec->size(), 2u);
  EXPECT_EQ((*rec)[0].Kind, "connected");
  EXPECT_EQ((*rec)[1].Msg->Type, "match");
}

TEST_F(Play, StopDuringThePreparationCancelsTheMatch) {
  // A preparation that goes on until it is stopped, as the real one checks
  // for the stop between blocks of its work.
  std::promise<void> preparing;
  io_.hooks.Prepare = [&preparing](const std::stop_token& stop) {
    preparing.set_value();
    SleepFor(stop, 1h);
    return ContextError(stop);
  };
  session s = testSession("ws://127.0.0.1:1/agent");  // never dialled
  s.record = dir_ / "match.jsonl";
  std::stop_source ctrlC;
  std::jthread presser([&] {
    preparing.get_future().wait();
    ctrlC.request_stop();
  });
  Error err = playMatch(s, "ranked", ctrlC.get_token(), io_);
  EXPECT_TRUE(err.Is(kMatchCanceled)) << err.text();
  EXPECT_EQ(err.text(), "match canceled");
  auto rec = replay::Load(s.record);
  ASSERT_TRUE(rec) << rec.error().text();
  EXPECT_TRUE(rec->empty());  // no connection was made
  EXPECT_FALSE(std::filesystem::exists(configDir()));
}

TEST_F(Play, ARecordingThatCannotBeFinishedIsReported) {
  ScriptServer server([](ServerConn& conn) { drawScript(conn, nullptr, nullptr); });
  session s = testSession(server.URL());
  s.record = "/dev/full";  // every write fails, as on a full disk
  Error err = playMatch(s, "casual", std::stop_token{}, io_);
  server.Wait();
  ASSERT_TRUE(err);
  EXPECT_EQ(err.text(), "cannot finish recording: write /dev/full: No space left on device");
  // The match itself was played to its end and kept.
  EXPECT_THAT(out_.str(), HasSubstr("MATCH  #00028"));
  EXPECT_THAT(dir_.read(historyPath()), HasSubstr("\"match\":28,"));
}

TEST_F(Play, AFloodStopsTheRecordingAtItsCapWithOneLineAndTheMatchGoesOn) {
  ScriptServer server([](ServerConn& conn) { drawScript(conn, nullptr, nullptr, 2000); });
  session s = testSession(server.URL());
  s.record = dir_ / "match.jsonl";
  std::ostringstream errors;
  io_.err = &errors;
  io_.recordingCap = 16 << 10;
  Error err = playMatch(s, "casual", std::stop_token{}, io_);
  server.Wait();
  ASSERT_FALSE(err) << err.text();
  EXPECT_EQ(errors.str(), "recording stopped at 16.0 KiB: the rest of the match is not recorded\n");
  // The match was played to its end and kept.
  EXPECT_THAT(out_.str(), HasSubstr("MATCH  #00028"));
  EXPECT_THAT(dir_.read(historyPath()), HasSubstr("\"match\":28,"));

  // The recording holds what came before the cap, and loads.
  EXPECT_LE(std::filesystem::file_size(s.record), size_t{16} << 10);
  auto rec = replay::Load(s.record);
  ASSERT_TRUE(rec) << rec.error().text();
  // It is in the order the messages came: the match, then the peers.
  ASSERT_GE(rec->size(), 3u);
  EXPECT_EQ((*rec)[0].Kind, "connected");
  EXPECT_EQ((*rec)[1].Msg->Type, "match");
  EXPECT_TRUE(std::all_of(rec->begin() + 2, rec->end(), [](const auto& e) { return e.Msg && e.Msg->Type == "peer"; }));
}

TEST_F(Play, FailuresNameTheConnectionLogOrTheRecording) {
  // The server drops the connection after the match announcement.
  ScriptServer server([](ServerConn& conn) {
    proto::Msg h = decoded(conn);
    (void)decoded(conn);
    proto::Msg match;
    match.Type = "match";
    match.Match.emplace();
    match.Match->ID = 5;
    match.Match->Duration = 200ms;
    match.Match->Runs = 1;
    ASSERT_FALSE(conn.Write(proto::Encode(match)));
    conn.Drop();
  });
  session s = testSession(server.URL());
  Error err = playMatch(s, "casual", std::stop_token{}, io_);
  server.Wait();
  ASSERT_TRUE(err);
  EXPECT_FALSE(err.Is(kMatchCanceled));
  const std::string logPath = (configDir() / "connection.log").string();
  EXPECT_THAT(err.text(), ::testing::EndsWith("\n (recorded in " + logPath + ")"));
  const std::string log = dir_.read(logPath);
  EXPECT_THAT(log, HasSubstr("\t" + s.server + "\t#5\t"));
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
  EXPECT_FALSE(std::filesystem::exists(historyPath()));

  session bad = testSession("ws://127.0.0.1:1/agent");
  bad.record = (dir_ / "no/such/folder/m.jsonl").string();
  err = playMatch(bad, "casual", std::stop_token{}, io_);
  ASSERT_TRUE(err);
  EXPECT_THAT(err.text(), ::testing::StartsWith("cannot start recording: open "));
}

}  // namespace
}  // namespace strelvane::app
