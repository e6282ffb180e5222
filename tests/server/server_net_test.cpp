// The server on loopback, driven by scripted clients: what it answers to
// wrong or hostile input, and that such input never brings it down.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "delay_proxy.h"
#include "engine/run.h"
#include "match/catalogue.h"
#include "proto/result_reader.h"
#include "server/ghost_history.h"
#include "server/lobby.h"
#include "server/server.h"
#include "server/storage.h"
#include "support/process.h"
#include "support/tcp.h"
#include "support/temp_dir.h"
#include "support/test_client.h"
#include "support/wait.h"
#include "sys/open_files.h"

namespace strelvane::server {
namespace {

using namespace std::chrono_literals;
using testing::HelloMsg;
using testing::SearchMsg;
using testing::TestClient;
using testing::TestHello;

class ServerNetTest : public ::testing::Test {
 protected:
  void SetUp() override { Restart([](Options&) {}); }

  // (Re)starts the server with the test defaults as `change` leaves them.
  void Restart(const std::function<void(Options&)>& change) {
    server_.reset();
    Options o;
    o.listen = "127.0.0.1:0";
    o.db = (dir_ / "z.db").string();
    o.leadIn = 0s;
    o.duration = 30s;
    o.runs = 1;
    o.events = {"hash-single"};
    change(o);
    auto s = Server::Start(o);
    ASSERT_TRUE(s.has_value()) << s.error().text();
    server_ = std::move(*s);
  }
  void TearDown() override { server_.reset(); }

  std::unique_ptr<TestClient> Dial(int receiveBuffer = 0) {
    auto c = TestClient::Dial(server_->Address(), receiveBuffer);
    EXPECT_TRUE(c.has_value()) << c.error().text();
    return c ? std::move(*c) : nullptr;
  }

  // A client that said hello and searches casually.
  std::unique_ptr<TestClient> Searching(const std::string& name, int receiveBuffer = 0) {
    auto c = Dial(receiveBuffer);
    EXPECT_FALSE(c->Send(HelloMsg(TestHello(name))));
    EXPECT_FALSE(c->Send(SearchMsg("casual")));
    return c;
  }

  support::TempDir dir_{"server-net"};
  std::unique_ptr<Server> server_;
};

TEST_F(ServerNetTest, UnknownPlainHttpIsNotFound) {
  EXPECT_EQ(testing::HttpGet(server_->Address(), "/nothing"), 404);
  EXPECT_EQ(testing::HttpGet(server_->Address(), "/api/nothing"), 404);
  EXPECT_EQ(testing::HttpGet(server_->Address(), "/agent"), 404);  // no upgrade
  // HEAD: the headers GET would get, no body; every answer names the server.
  auto head = testing::HttpRaw(server_->Address(), "HEAD /nothing HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_TRUE(head.has_value()) << head.error().text();
  EXPECT_TRUE(head->starts_with("HTTP/1.1 404")) << *head;
  EXPECT_TRUE(head->ends_with("\r\n\r\n")) << *head;
  EXPECT_NE(head->find("Content-Length: 10\r\n"), std::string::npos) << *head;
  EXPECT_NE(head->find("Server: zentrik-server "), std::string::npos) << *head;
  auto ws = Dial();
  EXPECT_TRUE(ws->ServerHeader().starts_with("zentrik-server ")) << ws->ServerHeader();
}

TEST_F(ServerNetTest, ConnectionWithoutHelloIsClosed) {
  Restart([](Options& o) {
    o.helloTimeout = 1s;
    o.requestTimeout = 1s;
  });
  const auto begin = std::chrono::steady_clock::now();
  // A WebSocket that answers pings but never says hello.
  auto silent = Dial();
  auto m = silent->Read(5s);
  ASSERT_TRUE(m.has_value()) << m.error().text();
  EXPECT_EQ(m->Error, "no \"hello\" within 1s");
  EXPECT_FALSE(silent->Read(5s).has_value());
  // A TCP connection that never sends a request, closed by --request-timeout.
  auto raw = testing::HttpRaw(server_->Address(), "");
  ASSERT_TRUE(raw.has_value()) << raw.error().text();
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 5s);
  // A client that says hello in time stays.
  auto hello = Dial();
  ASSERT_FALSE(hello->Send(HelloMsg(TestHello("prompt"))));
  EXPECT_FALSE(hello->Read(1500ms).has_value());
  EXPECT_EQ(hello->CloseCode(), 0);
}

TEST_F(ServerNetTest, HelloIsCheckedFirst) {
  proto::Hello oldBench = TestHello("a");
  oldBench.Bench = "prime-multi=prime/v0";
  proto::Hello oldProto = TestHello("a");
  oldProto.Version = 7;
  struct Case {
    const char* what;
    proto::Msg first;
    std::string error;
  };
  const Case cases[] = {
      {"catalogue differs", HelloMsg(oldBench), std::string(kCatalogueDiffers)},
      {"protocol differs", HelloMsg(oldProto),
       "client protocol version 7 differs from the server's 8: update the client"},
      {"search before hello", SearchMsg("casual"), "the first message must be \"hello\""},
  };
  for (const auto& c : cases) {
    auto client = Dial();
    ASSERT_FALSE(client->Send(c.first));
    auto m = client->Read();
    ASSERT_TRUE(m.has_value()) << c.what << ": " << m.error().text();
    EXPECT_EQ(m->Type, "error") << c.what;
    EXPECT_EQ(m->Error, c.error) << c.what;
    EXPECT_FALSE(client->Read().has_value()) << c.what;  // then the connection ends
    EXPECT_EQ(client->CloseCode(), 1000) << c.what;
  }
  // An unknown search mode, and values out of range, are refused after the hello.
  const Case searches[] = {
      {"unknown mode", SearchMsg("blitz"), "unknown match mode \"blitz\""},
      {"an hour", SearchMsg("casual", 3600s, 0), std::string(kDurationOutOfRange)},
      {"near 2^63 ns", SearchMsg("casual", std::chrono::nanoseconds(INT64_MAX - 1), 1), std::string(kDurationOutOfRange)},
      {"too short", SearchMsg("casual", 50ms, 0), std::string(kDurationOutOfRange)},
      {"negative", SearchMsg("live", -1s, 0), std::string(kDurationOutOfRange)},
      {"1000 runs", SearchMsg("casual", 0s, 1000), std::string(kRunsOutOfRange)},
      {"negative runs", SearchMsg("casual", 1s, -2), std::string(kRunsOutOfRange)},
  };
  for (const auto& c : searches) {
    auto client = Dial();
    ASSERT_FALSE(client->Send(HelloMsg(TestHello("a"))));
    ASSERT_FALSE(client->Send(c.first));
    auto m = client->Read();
    ASSERT_TRUE(m.has_value()) << c.what;
    EXPECT_EQ(m->Type, "error") << c.what;
    EXPECT_EQ(m->Error, c.error) << c.what;
  }
}

TEST_F(ServerNetTest, BadInputNeverBringsTheServerDown) {
  {
    auto c = Dial();
    ASSERT_FALSE(c->SendText("{not json"));
    EXPECT_FALSE(c->Read().has_value());
    EXPECT_EQ(c->CloseCode(), 1007);
  }
  {
    auto c = Dial();
    ASSERT_FALSE(c->SendBinary(std::string("\x00\x01\x02", 3)));
    EXPECT_FALSE(c->Read().has_value());
    EXPECT_EQ(c->CloseCode(), 1003);
  }
  // One byte over 1 MiB ends the connection (1009; the client may see the
  // reset of its unread bytes before it), before and after the hello, and
  // for a result outside a match too.
  const std::string over(proto::kReadLimit + 1, ' ');
  const std::string overResult = std::string(proto::kResultPrefix) + "}" + over;
  for (int hello = 0; hello < 2; ++hello) {
    for (const std::string* text : {&over, &overResult}) {
      auto c = Dial();
      if (hello != 0) {
        ASSERT_FALSE(c->Send(HelloMsg(TestHello("big"))));
      }
      (void)c->SendText(*text);
      EXPECT_FALSE(c->Read(10s).has_value());
      EXPECT_NE(c->CloseCode(), 1000);
    }
  }
  // A result before any "start" is ignored, and the client still gets paired.
  auto a = Dial();
  ASSERT_FALSE(a->Send(HelloMsg(TestHello("alice"))));
  proto::Msg result;
  result.Type = "result";
  result.Result = proto::Result{"hash-single", {}};
  ASSERT_FALSE(a->Send(result));
  ASSERT_FALSE(a->Send(SearchMsg("casual")));
  auto b = Searching("\u202Eb\u200Bob\u2066");  // the opponent sees the name without its disguise
  auto ma = a->ReadUntil("match");
  auto mb = b->ReadUntil("match");
  ASSERT_TRUE(ma.has_value()) << ma.error().text();
  ASSERT_TRUE(mb.has_value()) << mb.error().text();
  EXPECT_EQ(ma->Match->You + mb->Match->You, 1);
  EXPECT_EQ(ma->Match->Players[1 - ma->Match->You].Name, "bob");
  EXPECT_EQ(ma->Match->Events.size(), 1u);
  // The early result did not count as the answer to the event.
  proto::Msg err;
  err.Type = "error";
  err.Error = "cannot";
  ASSERT_FALSE(b->Send(err));
  EXPECT_FALSE(a->ReadUntil("score", 500ms).has_value());
  EXPECT_EQ(testing::HttpGet(server_->Address(), "/api/online"), 200);  // still serving
}

TEST_F(ServerNetTest, ClientThatNeverReadsIsDroppedAndForfeits) {
  // The server's log (standard error) tells when the drop happened.
  const std::string logPath = (dir_ / "stderr.log").string();
  fflush(stderr);
  const int savedErr = dup(2);
  const int logFd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(logFd, 0);
  dup2(logFd, 2);
  close(logFd);
  auto dropped = [&] {
    return support::ReadFile(logPath).find("dropped: it does not read") != std::string::npos;
  };

  auto mute = Searching("mute", 4096);
  auto loud = Searching("loud");
  auto matched = loud->ReadUntil("match");
  ASSERT_TRUE(matched.has_value()) << matched.error().text();
  const int l = matched->Match->You;
  auto start = loud->ReadUntil("start");
  ASSERT_TRUE(start.has_value()) << start.error().text();
  // Progress as fast as the socket takes it; the server relays it to the
  // client that never reads until that client's buffers are full, and drops
  // it when a write has not finished within 10 s.
  proto::Msg p;
  p.Type = "progress";
  p.Progress = proto::Progress{"hash-single", 0, 0, 0ns, proto::Tele{50.0, 3000.0, std::nullopt}};
  const auto begin = std::chrono::steady_clock::now();
  bool gone = false;
  while (!gone && std::chrono::steady_clock::now() - begin < 120s) {
    for (int i = 0; i < 1000; ++i) {
      ++p.Progress->Chunks;
      ASSERT_FALSE(loud->Send(p));
    }
    gone = dropped();
  }
  fflush(stderr);
  dup2(savedErr, 2);
  close(savedErr);
  ASSERT_TRUE(gone);
  EXPECT_GE(std::chrono::steady_clock::now() - begin, 10s);
  proto::Msg err;
  err.Type = "error";
  err.Error = "gave up";
  ASSERT_FALSE(loud->Send(err));
  // The server may still have a backlog of the flood to read first.
  auto score = loud->ReadUntil("score", 60s);
  ASSERT_TRUE(score.has_value()) << score.error().text();
  EXPECT_EQ(score->Score->Errors[1 - l], "disconnected");
  EXPECT_EQ(score->Score->Errors[l], "could not run: gave up");
  EXPECT_TRUE(loud->ReadUntil("verdict", 60s).has_value());
}

TEST_F(ServerNetTest, SearchersPairOnlyWhenTheirValuesAgree) {
  struct Case {
    std::chrono::nanoseconds d1;
    int r1;
    std::chrono::nanoseconds d2;
    int r2;
    bool paired;
    std::chrono::nanoseconds duration;
    int runs;
  };
  // The server's defaults here: 30 s, 1 run; asking for nothing asks for
  // them. Each case uses values of its own, so that a searcher left waiting
  // cannot pair with a later case's.
  const Case cases[] = {
      {3s, 4, 3s, 4, true, 3s, 4},
      {0s, 0, 30s, 1, true, 30s, 1},
      {0s, 0, 0s, 0, true, 30s, 1},
      {7s, 3, 7s, 0, false, {}, 0},   // runs differ
      {8s, 5, 0s, 5, false, {}, 0},   // durations differ
      {60s, 10, 0s, 0, false, {}, 0},  // the casual 60 s x 10 is not imposed on a default searcher
  };
  int n = 0;
  for (const auto& c : cases) {
    auto a = Dial();
    auto b = Dial();
    const std::string tag = std::to_string(n++);
    ASSERT_FALSE(a->Send(HelloMsg(TestHello("a" + tag))));
    ASSERT_FALSE(a->Send(SearchMsg("casual", c.d1, c.r1)));
    ASSERT_FALSE(b->Send(HelloMsg(TestHello("b" + tag))));
    ASSERT_FALSE(b->Send(SearchMsg("casual", c.d2, c.r2)));
    auto m = a->ReadUntil("match", c.paired ? 10s : 1500ms);
    ASSERT_EQ(m.has_value(), c.paired) << tag;
    if (!c.paired) continue;
    EXPECT_EQ(m->Match->Duration, c.duration) << tag;
    EXPECT_EQ(m->Match->Runs, c.runs) << tag;
    EXPECT_FALSE(m->Match->Ranked);
  }
}

// Plays the current event's runs with our engine, each `runFor` long, and
// answers with "done" and a "result" that claims `claim` per run (with
// elapsed time and rate made consistent). Sends progress only when the
// claims are the truth.
void PlayEvent(TestClient& c, const proto::Start& start, Duration runFor, Duration claim) {
  auto w = match::Workload(start.Event.Name);
  ASSERT_TRUE(w.has_value());
  (*w)->Prepare();
  proto::Msg result;
  result.Type = "result";
  result.Result = proto::Result{start.Event.Name, {}};
  for (int i = 0; i < start.Runs; ++i) {
    engine::Options o;
    o.Seed = start.Seed;
    o.Run = i;
    o.Duration = runFor;
    if (runFor == claim) {
      o.OnProgress = [&](uint64_t chunks, Duration elapsed) {
        proto::Msg p;
        p.Type = "progress";
        p.Progress = proto::Progress{start.Event.Name, i, chunks, elapsed, std::nullopt};
        (void)c.Send(p);
      };
    }
    engine::RunResult r = engine::Run(std::stop_token(), **w, o);
    if (runFor != claim) {
      r.Duration = claim;
      r.Elapsed = claim + (r.Elapsed - runFor);
      r.Rate = static_cast<double>(r.Chunks) / std::chrono::duration<double>(r.Elapsed).count();
    }
    result.Result->Runs.push_back(std::move(r));
  }
  proto::Msg done;
  done.Type = "done";
  done.Event = start.Event.Name;
  ASSERT_FALSE(c.Send(done));
  ASSERT_FALSE(c.Send(result));
}

// At 1 s x 1 run, a result whose run took 2.9 times what it claims is
// rejected by the server's clock (on loopback, where the network hides
// nothing); an honest one over a link 150 ms slow each way passes.
TEST_F(ServerNetTest, RecordedPlayerMeetsALoneSearcherOnceTheServerRecomputedIt) {
  server_.reset();
  {
    // wren, seasoned, played hash-single honestly: 2 runs of 200 ms.
    auto st = Storage::Open((dir_ / "z.db").string());
    ASSERT_TRUE(st.has_value()) << st.error().text();
    testing::History h(**st);
    h.bench = match::BenchVersion();
    h.runNs = std::chrono::nanoseconds(200ms).count();
    const PlayerIdentity wren = testing::Who("wren");
    h.Season(wren);
    MatchRecord m = h.Match(wren, testing::Who("left"));
    auto w = match::Workload("hash-single");
    ASSERT_TRUE(w.has_value());
    EventRecord ev{"hash-single", 0x5EED, {}};
    for (int run = 0; run < m.runs; ++run) {
      engine::Options o;
      o.Seed = ev.seed;
      o.Run = run;
      o.Duration = 200ms;
      const engine::RunResult r = engine::Run(std::stop_token(), **w, o);
      ev.players[0].runRates.push_back(r.Rate);
      ev.players[0].runChunks.push_back(r.Chunks);
      ev.players[0].finalHashes.push_back(r.FinalHash);
    }
    ev.players[0].timeline = {{1, ev.players[0].runChunks[1], 200'000'000, 450'000'000}};
    ev.players[1].error = "disconnected";
    m.events = {ev};
    h.Save(m);
  }
  Restart([](Options& o) { o.ghostAfter = 1s; });
  auto lone = Dial();
  ASSERT_FALSE(lone->Send(HelloMsg(TestHello("lone"))));
  ASSERT_FALSE(lone->Send(SearchMsg("casual", 200ms, 2)));
  auto m = lone->ReadUntil("match", 60s);
  ASSERT_TRUE(m.has_value()) << m.error().text();
  ASSERT_TRUE(m->Match->Ghost.has_value());
  EXPECT_EQ(m->Match->Players[1].Name, "wren");
}

TEST_F(ServerNetTest, ServerClockChecksTheClaimedRunTimes) {
  Restart([](Options& o) {
    o.duration = 1s;
    o.runs = 1;
  });
  struct Case {
    const char* what;
    Duration runFor;
    bool slowLink;
    bool accepted;
  };
  const Case cases[] = {{"honest over a slow link", 1s, true, true}, {"dilated 2.9 x", 2900ms, false, false}};
  int n = 0;
  for (const auto& c : cases) {
    testing::DelayProxy slow(server_->Address(), 150ms);
    auto player = TestClient::Dial(c.slowLink ? slow.Address() : server_->Address());
    ASSERT_TRUE(player.has_value()) << player.error().text();
    const std::string tag = std::to_string(n++);
    ASSERT_FALSE((*player)->Send(HelloMsg(TestHello("player" + tag))));
    ASSERT_FALSE((*player)->Send(SearchMsg("casual")));
    auto rival = Searching("rival" + tag);
    auto start = (*player)->ReadUntil("start");
    ASSERT_TRUE(start.has_value()) << c.what << ": " << start.error().text();
    proto::Msg err;
    err.Type = "error";
    err.Error = "skip";
    ASSERT_FALSE(rival->Send(err));
    PlayEvent(**player, *start->Start, c.runFor, 1s);
    auto score = (*player)->ReadUntil("score", 30s);
    ASSERT_TRUE(score.has_value()) << c.what << ": " << score.error().text();
    const std::string mine = score->Score->Errors[0] == "could not run: skip" ? score->Score->Errors[1]
                                                                               : score->Score->Errors[0];
    if (c.accepted) {
      EXPECT_EQ(mine, "") << c.what;
    } else {
      EXPECT_TRUE(mine.starts_with("server clock: the runs claim ")) << c.what << ": " << mine;
    }
  }
}

TEST_F(ServerNetTest, StandbyHostStaysForItsNextMatch) {
  auto host = Dial();
  proto::Hello h = TestHello("host");
  h.Host = proto::HostInfo{"session-1", std::nullopt, "live"};
  ASSERT_FALSE(host->Send(HelloMsg(h)));
  proto::Msg err;
  err.Type = "error";
  err.Error = "skip";
  for (int round = 0; round < 2; ++round) {
    auto guest = Dial();
    ASSERT_FALSE(guest->Send(HelloMsg(TestHello("guest" + std::to_string(round)))));
    // The host plays what its searcher asks for.
    ASSERT_FALSE(guest->Send(round == 0 ? SearchMsg("live", 2s, 3) : SearchMsg("live")));
    auto m = host->ReadUntil("match");
    ASSERT_TRUE(m.has_value()) << round << ": " << m.error().text();
    EXPECT_FALSE(m->Match->Ranked);
    EXPECT_EQ(m->Match->Duration, round == 0 ? 2s : 30s);
    EXPECT_EQ(m->Match->Runs, round == 0 ? 3 : 1);
    EXPECT_EQ(m->Match->Players[1 - m->Match->You].Name, "guest" + std::to_string(round));
    ASSERT_TRUE(guest->ReadUntil("start").has_value());
    ASSERT_TRUE(host->ReadUntil("start").has_value());
    ASSERT_FALSE(host->Send(err));
    ASSERT_FALSE(guest->Send(err));
    ASSERT_TRUE(host->ReadUntil("verdict").has_value()) << round;
    ASSERT_TRUE(guest->ReadUntil("verdict").has_value()) << round;
  }
}

// The first ranked match under a name, machine and processor claims them for
// the key its player showed: another key, or none, is refused a ranked
// search with the reason, and may still play casual. No key is passed on.
TEST_F(ServerNetTest, ARankedIdentityBelongsToTheKeyThatClaimedIt) {
  proto::Msg err;
  err.Type = "error";
  err.Error = "skip";
  auto ranked = [&](const std::string& name, const std::string& key) {
    auto c = Dial();
    proto::Hello h = TestHello(name);
    h.IdentityKey = key;
    EXPECT_FALSE(c->Send(HelloMsg(h)));
    EXPECT_FALSE(c->Send(SearchMsg("ranked")));
    return c;
  };
  auto play = [&](std::unique_ptr<TestClient>& a, std::unique_ptr<TestClient>& b) {
    for (auto* c : {&a, &b}) {
      auto m = (*c)->ReadUntil("match");
      ASSERT_TRUE(m.has_value()) << m.error().text();
      EXPECT_TRUE(m->Match->Ranked);
      for (const auto& p : m->Match->Players) EXPECT_EQ(p.IdentityKey, "");
    }
    for (auto* c : {&a, &b}) {
      ASSERT_TRUE((*c)->ReadUntil("start").has_value());
      ASSERT_FALSE((*c)->Send(err));
    }
    for (auto* c : {&a, &b}) ASSERT_TRUE((*c)->ReadUntil("verdict").has_value());
  };
  {
    auto victim = ranked("victim", "victim-key");
    auto other = ranked("other", "other-key");
    play(victim, other);
  }
  for (const char* key : {"copied-key", ""}) {
    auto impostor = ranked("victim", key);
    auto refused = impostor->ReadUntil("error");
    ASSERT_TRUE(refused.has_value()) << refused.error().text();
    EXPECT_EQ(refused->Error, kIdentityTaken);
  }
  auto casual = Searching("victim");
  auto partner = Searching("partner");
  EXPECT_TRUE(casual->ReadUntil("match").has_value());
  auto victim = ranked("victim", "victim-key");
  auto other = ranked("other", "other-key");
  play(victim, other);
}

// The "host:port" of the server's "listening on ws://" line in `log`.
std::string ListeningAddress(const std::string& log) {
  const size_t at = log.find("ws://") + 5;
  return log.substr(at, log.find('/', at) - at);
}

// prlimit's arguments that run the real program under an open-file limit of
// `nofile`, on a free port with its database in `dir`, playing one run of
// hash-single at once, with `options`.
std::vector<std::string> UnderFileLimit(int nofile, const std::filesystem::path& dir,
                                        const std::vector<std::string>& options) {
  std::vector<std::string> args = {"--nofile=" + std::to_string(nofile) + ":" + std::to_string(nofile),
                                   (support::BinDir() / "zentrik-server").string(),
                                   "--listen",
                                   "127.0.0.1:0",
                                   "--db",
                                   (dir / "z.db").string(),
                                   "--lead-in",
                                   "0s",
                                   "--runs",
                                   "1",
                                   "--events",
                                   "hash-single"};
  args.insert(args.end(), options.begin(), options.end());
  return args;
}

// Dials until the server keeps the connection, then says hello and searches.
std::unique_ptr<TestClient> Player(const std::string& address, const std::string& name) {
  const auto end = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < end) {
    auto c = TestClient::Dial(address);
    if (c && !(*c)->Send(HelloMsg(TestHello(name))) && !(*c)->Send(SearchMsg("casual"))) return std::move(*c);
    std::this_thread::sleep_for(100ms);
  }
  return nullptr;
}

// The real program under a small open-file limit, flooded with connections
// that never say hello (bare TCP and WebSockets): it neither locks out a pair
// of players nor spins on failed accepts, and its log stays small. Once with
// the default connection limit (below the open files), once with a limit
// above them, and once more without a limit per address, where accepting
// fails for want of descriptors and must evict to go on.
TEST(ServerFlood, IdleConnectionsNeitherLockOutPlayersNorFloodTheLog) {
  struct Case {
    const char* what;
    std::vector<std::string> limit;
  };
  const Case cases[] = {
      {"default limit", {}},
      {"limit above the open files", {"--max-connections", "1000"}},
      {"out of descriptors", {"--max-connections", "1000", "--max-pending-per-address", "0"}},
  };
  for (const auto& [what, limit] : cases) {
    support::TempDir dir("flood");
    std::vector<std::string> options = {"--hello-timeout", "1s"};
    options.insert(options.end(), limit.begin(), limit.end());
    support::Process server(dir.path(), "server", "/usr/bin/prlimit", UnderFileLimit(160, dir.path(), options));
    ASSERT_TRUE(server.WaitForErr("listening on ws://", 10s)) << what << ": " << server.Err();
    const std::string address = ListeningAddress(server.Err());

    std::vector<int> idle;
    for (int i = 0; i < 300; ++i) {
      if (int fd = support::ConnectLoopback(address); fd >= 0) idle.push_back(fd);
    }
    std::vector<std::unique_ptr<TestClient>> mute;
    for (int i = 0; i < 20; ++i) {
      if (auto c = TestClient::Dial(address)) mute.push_back(std::move(*c));
    }
    auto a = Player(address, "alice");
    auto b = Player(address, "bob");
    ASSERT_TRUE(a && b) << what << ": " << server.Err();
    proto::Msg err;
    err.Type = "error";
    err.Error = "skip";
    for (auto* c : {a.get(), b.get()}) {
      ASSERT_TRUE(c->ReadUntil("start", 30s).has_value()) << what;
      ASSERT_FALSE(c->Send(err));
    }
    for (auto* c : {a.get(), b.get()}) EXPECT_TRUE(c->ReadUntil("verdict", 30s).has_value()) << what;
    for (int fd : idle) close(fd);

    const std::string log = server.Err();
    EXPECT_LT(std::count(log.begin(), log.end(), '\n'), 200) << what;
    EXPECT_LT(log.size(), 32u << 10) << what;
  }
}

// Holds `count` idle TCP connections to the port of `address` from 127.0.0.1,
// on a thread of its own, and opens a new one each time the server closes one.
class IdleFlood {
 public:
  IdleFlood(const std::string& address, int count)
      : thread_([this, address, count](std::stop_token stop) { Run(stop, address, count); }) {}
  // Connections opened so far, the first `count` included.
  uint64_t opened() const { return opened_.load(); }

 private:
  void Run(const std::stop_token& stop, const std::string& address, int count) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(std::stoi(address.substr(address.rfind(':') + 1))));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<pollfd> held(static_cast<size_t>(count), pollfd{-1, POLLIN, 0});
    char sink[512];
    while (!stop.stop_requested()) {
      for (auto& p : held) {
        if (p.fd >= 0) continue;
        p.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (p.fd < 0) break;
        if (connect(p.fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS) {
          close(p.fd);
          p.fd = -1;
          break;
        }
        opened_.fetch_add(1);
      }
      if (poll(held.data(), held.size(), 20) <= 0) continue;
      for (auto& p : held) {
        if (p.fd < 0 || p.revents == 0) continue;
        const ssize_t n = read(p.fd, sink, sizeof sink);
        if (n > 0 || (n < 0 && errno == EAGAIN)) continue;
        close(p.fd);
        p.fd = -1;
      }
    }
    for (auto& p : held) {
      if (p.fd >= 0) close(p.fd);
    }
  }

  std::atomic<uint64_t> opened_{0};
  std::jthread thread_;
};

// The real program under a 1,024 open-file limit while one address holds
// 1,100 idle TCP connections and reopens each one as the server closes it: an
// honest pair from the same address still gets in, pairs and plays. Before,
// the flood held every slot and the pair was closed at once, over and over.
// Once with the limit per address, once without it (a server behind a
// proxy), where the full slots make room by evicting the oldest idle one.
TEST(ServerFlood, HonestPairPlaysBesideAnAddressHoldingEverySlot) {
  // The flood's descriptors are the test's own.
  ASSERT_GE(sys::raiseOpenFileLimit(), 1300) << "the test holds 1,100 connections";
  struct Case {
    const char* what;
    std::vector<std::string> options;
  };
  const Case cases[] = {
      {"limit per address", {}},
      {"no limit per address", {"--max-pending-per-address", "0"}},
  };
  for (const auto& [what, options] : cases) {
    support::TempDir dir("slots");
    // The flood's connections time out later than the players give up: only
    // eviction lets them in.
    std::vector<std::string> args = {"--duration",        "100ms", "--verify-sample", "0",
                                     "--request-timeout", "60s",   "--hello-timeout", "60s"};
    args.insert(args.end(), options.begin(), options.end());
    support::Process server(dir.path(), "server", "/usr/bin/prlimit", UnderFileLimit(1024, dir.path(), args));
    ASSERT_TRUE(server.WaitForErr("listening on ws://", 10s)) << what << ": " << server.Err();
    const std::string address = ListeningAddress(server.Err());

    IdleFlood flood(address, 1100);
    // Every connection held, and as many again reopened after the server
    // closed them.
    ASSERT_TRUE(support::Eventually([&] { return flood.opened() >= 2200; })) << what;

    auto a = Player(address, "alice");
    auto b = Player(address, "bob");
    ASSERT_TRUE(a && b) << what << ": " << server.Err().substr(0, 4096);
    std::optional<proto::Msg> starts[2];
    for (int i : {0, 1}) {
      auto start = (i == 0 ? a : b)->ReadUntil("start", 30s);
      ASSERT_TRUE(start.has_value()) << what << ": " << start.error().text();
      starts[i] = std::move(*start);
    }
    {
      std::jthread other([&] { PlayEvent(*b, *starts[1]->Start, 100ms, 100ms); });
      PlayEvent(*a, *starts[0]->Start, 100ms, 100ms);
    }
    for (auto* c : {a.get(), b.get()}) {
      auto score = c->ReadUntil("score", 30s);
      ASSERT_TRUE(score.has_value()) << what << ": " << score.error().text();
      EXPECT_EQ(score->Score->Errors, (std::array<std::string, 2>{"", ""})) << what;
      EXPECT_TRUE(c->ReadUntil("verdict", 30s).has_value()) << what;
    }
    const std::string log = server.Err();
    EXPECT_LT(std::count(log.begin(), log.end(), '\n'), 200) << what;
  }
}

// The server's peak resident memory (VmHWM) in MiB; -1 when unknown.
long PeakMiB(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(f, line);) {
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6)) / 1024;
  }
  return -1;
}

// Two players stream results as large as their match allows, over and over,
// while another pair plays: the decoding happens off the network threads
// under the server's budget, so the other pair's relay keeps going and the
// server's memory stays bounded. (Before, such a stream froze the relay for
// seconds, median 12 s. The bounds here catch a stall: the test runs on
// machines busy with other work, where scheduling alone can take tens of
// milliseconds now and then. The test prints the figures it measured.)
TEST(ServerLoad, LargeResultsBesideALivePair) {
  support::TempDir dir("bigload");
  support::ServerProcess server(dir.path(), {"--duration", "1s", "--runs", "1", "--lead-in", "0s", "--events",
                                             "hash-single", "--verify-sample", "0"});
  ASSERT_FALSE(server.address().empty()) << server.process().Err();
  const auto join = [&](const std::string& name) {
    auto c = TestClient::Dial(server.address());
    EXPECT_TRUE(c.has_value());
    EXPECT_FALSE((*c)->Send(HelloMsg(TestHello(name))));
    EXPECT_FALSE((*c)->Send(SearchMsg("casual")));
    return std::move(*c);
  };
  std::unique_ptr<TestClient> attackers[] = {join("mallory"), join("trudy")};
  for (auto& a : attackers) ASSERT_TRUE(a->ReadUntil("start").has_value());
  auto sender = join("alice");
  auto receiver = join("bob");
  ASSERT_TRUE(sender->ReadUntil("start").has_value());
  ASSERT_TRUE(receiver->ReadUntil("start").has_value());

  // A result of 1.2 million values (the most a 1 s run may carry) padded with
  // small numbers under an unknown key, about 24 MB: costly to parse.
  std::string big = std::string(proto::kResultPrefix) + R"(,"result":{"event":"hash-single","runs":[{"values":[)";
  for (int i = 0; i < 1'200'000; ++i) big += i == 0 ? "0" : ",0";
  big += R"(]}]},"pad":[)";
  for (int i = 0; i < 10'000'000; ++i) big += i == 0 ? "0" : ",0";
  big += "]}";
  std::vector<std::jthread> streams;
  for (auto& a : attackers) {
    streams.emplace_back([&big, c = a.get()] {
      for (int i = 0; i < 6; ++i) {
        if (c->SendText(big)) return;
      }
    });
  }
  std::vector<double> ms;
  proto::Msg p;
  p.Type = "progress";
  p.Progress = proto::Progress{"hash-single", 0, 0, 0ns, std::nullopt};
  for (int i = 0; i < 200; ++i) {
    ++p.Progress->Chunks;
    p.Progress->Elapsed = std::chrono::steady_clock::now().time_since_epoch();
    ASSERT_FALSE(sender->Send(p));
    auto peer = receiver->ReadUntil("peer", 5s);
    ASSERT_TRUE(peer.has_value()) << peer.error().text();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch() -
                                                           peer->Progress->Elapsed)
                     .count());
    std::this_thread::sleep_for(10ms);
  }
  streams.clear();  // joins: every large message has been taken
  std::sort(ms.begin(), ms.end());
  const double p99 = ms[ms.size() * 99 / 100];
  EXPECT_LT(ms[ms.size() / 2], 50.0) << "median, ms";
  EXPECT_LT(p99, 1000.0) << "p99, ms";
  const long peak = PeakMiB(server.process().pid());
  EXPECT_GT(peak, 0);
  EXPECT_LT(peak, 512) << "MiB";
  std::printf("relay median %.2f ms, p99 %.2f ms, max %.2f ms; server peak %ld MiB\n", ms[ms.size() / 2], p99,
              ms.back(), peak);
}

}  // namespace
}  // namespace strelvane::server
