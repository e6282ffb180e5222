/*
 * Runs the agent end to end against a ScriptServer whose lambda plays the server's half of the
 * conversation. The lambda reads with next(), answers with send() and the message builders, and
 * leaves what it saw in variables captured by reference, while Client supplies configuration,
 * hooks and the callbacks that collect the agent's reports. client.run blocks the test thread
 * until Run returns, so the script runs on another thread. That fixes the order: server.Wait()
 * comes before the test reads anything the script wrote.
 */
#include "agent/agent.h"

#include <sched.h>
#include <sys/utsname.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <cstdio>

#include "base/cancel.h"
#include "base/format.h"
#include "engine/chain.h"
#include "engine/run.h"
#include "match/catalogue.h"
#include "proto/codec.h"
#include "support/script_server.h"

namespace strelvane::agent {
namespace {

using namespace std::chrono_literals;
using ::testing::AnyOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using testing::ScriptServer;
using testing::ServerConn;
using Clock = std::chrono::steady_clock;

// The catalogue version text the hello must carry.
constexpr const char* kBenchText =
    "prime-multi=prime/v1,memlat-single=memlat/v2,compress-multi=compress/v1,hash-single=hash/v1,"
    "web-multi=web/v1,prime-single=prime/v1,bigmem-multi=bigmem/v1,membw-multi=membw/v3";
// A seed above 2^53, which a double cannot hold.
constexpr uint64_t kSeed = 0xFEDCBA9876543211;

// Gives the same reading each time, so that telemetry in a progress message can be compared for
// equality instead of by range.
class FakeSampler : public sys::Sampler {
 public:
  std::string Name() const override { return "fake"; }
  strelvane::Result<sys::Reading> Read() override {
    // Fields not set here keep the defaults of Reading; the whole-match test expects the third
    // telemetry value to be absent.
    sys::Reading r;
    r.CPUPct = 42.5;
    r.ClockMHz = 3100;
    return r;
  }
};

// Collects what the agent hands to its callbacks, from any of its threads.
class Client {
 public:
  // The callbacks capture `this`, so the Client must outlive the run that uses this configuration.
  // Tests that need other settings change the returned copy before they pass it to run().
  Config config(const std::string& url) {
    Config cfg;
    cfg.URL = url;
    cfg.Name = "tester";
    cfg.Machine = "box";
    // Two threads make the modes distinguishable in a result: a "multi" run reports 2, a "single"
    // run 1.
    cfg.Threads = 2;
    cfg.Search = true;
    cfg.SearchDuration = 200ms;
    cfg.SearchRuns = 2;
    cfg.Mode = "ranked";
    cfg.Logf = [this](std::string_view line) {
      std::lock_guard lock(mu_);
      lines_.emplace_back(line);
    };
    cfg.OnEvent = [this](const proto::AgentEvent& e) {
      std::lock_guard lock(mu_);
      events_.push_back(e);
    };
    cfg.OnVerdict = [this](int you, const proto::Verdict& v) {
      std::lock_guard lock(mu_);
      verdicts_.emplace_back(you, v);
    };
    // No lock here: the counter is atomic, unlike the vectors the other callbacks append to.
    cfg.OnConnected = [this] { connected_++; };
    return cfg;
  }

  // Cheap hooks: no table building (the driver prepares the small workloads
  // it runs) and a fixed telemetry reading.
  Hooks hooks() {
    Hooks h;
    // A default Error is false, which means success, so the agent goes straight on to connecting.
    h.Prepare = [](const std::stop_token&) { return Error(); };
    // The count shows how often the agent sets up telemetry: once for a match, whatever its number
    // of events.
    h.NewSampler = [this] {
      samplers_++;
      return std::make_unique<FakeSampler>();
    };
    return h;
  }

  Error run(std::stop_token stop, Config cfg) { return Run(std::move(stop), std::move(cfg), hooks()); }

  // Returns a copy made under the lock, so the caller can walk it without holding mu_ even if a
  // callback is still appending.
  std::vector<std::string> lines() {
    std::lock_guard lock(mu_);
    return lines_;
  }
  std::vector<proto::AgentEvent> events() {
    std::lock_guard lock(mu_);
    return events_;
  }
  std::vector<std::pair<int, proto::Verdict>> verdicts() {
    std::lock_guard lock(mu_);
    return verdicts_;
  }
  int connected() const { return connected_; }
  int samplers() const { return samplers_; }

 private:
  // Guards the three vectors below. The two counters are atomics and are read without it.
  std::mutex mu_;
  std::vector<std::string> lines_;
  std::vector<proto::AgentEvent> events_;
  std::vector<std::pair<int, proto::Verdict>> verdicts_;
  std::atomic<int> connected_{0};
  std::atomic<int> samplers_{0};
};

proto::Msg msgOf(std::string type) {
  proto::Msg msg;
  msg.Type = std::move(type);
  return msg;
}

// The text of a "notice" travels in the Error field too, not only that of an "error".
proto::Msg textMsg(std::string type, std::string text) {
  proto::Msg msg = msgOf(std::move(type));
  msg.Error = std::move(text);
  return msg;
}

// `points` and `winner` go by seat, 0 or 1; a winner of -1 stands for none, as in the draw below.
// Events stays empty.
proto::MatchVerdict outcome(std::array<int, 2> points, int winner, std::string by) {
  proto::MatchVerdict v;
  v.Points = points;
  v.Winner = winner;
  v.By = std::move(by);
  return v;
}

// The next message from the client; Type "<closed>" once the connection ended.
proto::Msg next(ServerConn& conn) {
  auto payload = conn.Read();
  if (!payload) return msgOf("<closed>");
  auto msg = proto::Decode(*payload);
  // A payload that does not decode fails the test but still yields a message, so the script goes
  // on and can reach the end of the connection.
  EXPECT_TRUE(msg.has_value()) << *payload;
  return msg ? *msg : msgOf("<bad>");
}

// Write returns an Error, so false means it was sent. ASSERT leaves only this helper on failure;
// the script that called it continues.
void send(ServerConn& conn, const proto::Msg& msg) { ASSERT_FALSE(conn.Write(proto::Encode(msg))); }

proto::Hello rival() {
  proto::Hello h;
  h.Version = 8;
  // The name carries the terminal sequence that clears the screen. The whole-match test expects
  // the log to show it without its escape character, as `rival[2J`.
  h.Name = "rival\x1b[2J";
  h.OS = "linux";
  h.Arch = "arm64";
  h.NumCPU = 16;
  h.CPU = "Rival CPU 9000";
  h.Threads = 16;
  return h;
}

// `you` is the agent's seat and must be 0 or 1, because it indexes Players directly. `events` may
// be empty: the starts that follow need not name an event from this list.
proto::Msg matchMsg(int you, std::vector<proto::Event> events, Duration d, int runs) {
  proto::Match m;
  m.ID = 7;
  m.You = you;
  // `1 - you` is the other seat: with you = 1 the rival sits in Players[0] and the agent in
  // Players[1].
  m.Players[1 - you] = rival();
  m.Players[you].Name = "tester";
  m.Events = std::move(events);
  m.Duration = d;
  m.Runs = runs;
  proto::Msg msg = msgOf("match");
  msg.Match = m;
  return msg;
}

proto::Msg startMsg(const std::string& name, const std::string& mode, Duration d, int runs) {
  proto::Msg msg = msgOf("start");
  // The first braces fill the event: name, mode and an empty third field. Duration and run count
  // are given per start, independently of the match message, which lets tests make the two
  // disagree.
  msg.Start = proto::Start{{name, mode, ""}, kSeed, d, runs};
  return msg;
}

proto::Msg verdictMsg(proto::MatchVerdict v) {
  proto::Verdict w;
  // Verdict extends MatchVerdict, so this assignment fills only the inherited part; the identifier
  // and the player names are added after it. The names are fixed, with "tester" in seat 1,
  // whichever seat the agent was given.
  static_cast<proto::MatchVerdict&>(w) = std::move(v);
  w.ID = 7;
  w.Players = {"rival", "tester"};
  proto::Msg msg = msgOf("verdict");
  msg.Verdict = w;
  return msg;
}

// Reads the hello and, unless `host`, the search request.
void introduce(ServerConn& conn, bool host = false) {
  EXPECT_EQ(next(conn).Type, "hello");
  if (!host) {
    EXPECT_EQ(next(conn).Type, "search");
  }
}

// Translates the kernel's machine name into the form the hello uses, for example x86_64 into
// amd64. Other names pass through unchanged.
std::string thisArch() {
  utsname u{};
  uname(&u);
  const std::string m = u.machine;
  if (m == "x86_64") return "amd64";
  if (m == "aarch64") return "arm64";
  return m;
}

// Counts the CPUs the calling thread may run on, not those the machine has: pinned to 4 of 16, it
// returns 4. The hello must report the same number.
int affinityCPUs() {
  cpu_set_t set;
  CPU_ZERO(&set);
  sched_getaffinity(0, sizeof set, &set);
  return CPU_COUNT(&set);
}

// What the server received for one event, split by type. `order` also keeps the sequence, which
// the split loses.
struct EventTraffic {
  std::vector<proto::Msg> progress;
  std::vector<std::string> order;  // types in arrival order
  proto::Msg done;
  proto::Msg result;
};

// The agent sits in seat 1 and plays one single and one multi event, so that seat order and thread
// count both show in what is checked.
TEST(Agent, PlaysWholeMatch) {
  Client client;
  proto::Msg hello;
  proto::Msg search;
  std::vector<EventTraffic> traffic(2);
  // No WebSocket close status is negative, so -1 left in place shows that none was recorded.
  int closeCode = -1;
  const std::vector<proto::Event> events = {{"hash-single", "single", "hash"}, {"prime-multi", "multi", "prime"}};
  proto::MatchVerdict verdict;
  // Seat 1 wins the first event: (200.25 - 100.5) / 100.5 is about 99.25%. In the second its
  // result is rejected with a reason, so there is no winner and the margin is 0.
  verdict.Events = {
      {"hash-single", {100.5, 200.25}, {"", ""}, 1, 99.25},
      {"prime-multi", {50, 10}, {"", "bad hash"}, -1, 0},
  };
  verdict.Points = {0, 2};
  verdict.Winner = 1;
  verdict.By = "points";

  ScriptServer server([&](ServerConn& conn) {
    hello = next(conn);
    search = next(conn);
    send(conn, matchMsg(1, events, 200ms, 2));
    // The next start goes out only after the previous event's result has been read, so each
    // message in the inner loop belongs to event e.
    for (size_t e = 0; e < events.size(); ++e) {
      send(conn, startMsg(events[e].Name, events[e].Mode, 200ms, 2));
      // The opponent's progress must reach the screen while the event runs.
      proto::Msg peer = msgOf("peer");
      peer.Progress = proto::Progress{events[e].Name, 0, 5, 10ms, std::nullopt};
      send(conn, peer);
      EventTraffic& t = traffic[e];
      for (;;) {
        proto::Msg m = next(conn);
        t.order.push_back(m.Type);
        if (m.Type == "progress") {
          t.progress.push_back(m);
        } else if (m.Type == "done") {
          t.done = m;
        } else {
          // Anything other than "progress" or "done" ends the loop, "<closed>" included, so a lost
          // connection cannot leave the script reading for ever.
          t.result = m;
          break;
        }
      }
      proto::Msg score = msgOf("score");
      score.Score = verdict.Events[e];
      send(conn, score);
    }
    send(conn, verdictMsg(verdict));
    EXPECT_EQ(next(conn).Type, "<closed>");
    // Copied after the read that reported the end, when the client's close has been seen, and into
    // a local because the check runs after the script.
    closeCode = conn.closeCode;
  });
  Error err = client.run(std::stop_token{}, client.config(server.URL()));
  server.Wait();
  ASSERT_FALSE(err) << err.text();
  // 1000 is the WebSocket status for a normal closure: the agent ends the connection itself after
  // the verdict.
  EXPECT_EQ(closeCode, 1000);
  EXPECT_EQ(client.connected(), 1);

  // The introduction.
  ASSERT_EQ(hello.Type, "hello");
  ASSERT_TRUE(hello.Hello);
  const proto::Hello& h = *hello.Hello;
  EXPECT_EQ(h.Version, 8);
  EXPECT_EQ(h.Name, "tester");
  EXPECT_EQ(h.OS, "linux");
  EXPECT_EQ(h.Arch, thisArch());
  EXPECT_EQ(h.NumCPU, affinityCPUs());
  EXPECT_GE(h.Sockets, 1);
  EXPECT_EQ(h.Threads, 2);
  EXPECT_EQ(h.Bench, kBenchText);
  EXPECT_FALSE(h.Toolchain.empty());
  EXPECT_FALSE(h.Rev.empty());
  EXPECT_EQ(h.Machine, "box");
  EXPECT_FALSE(h.Host);
  ASSERT_EQ(search.Type, "search");
  EXPECT_EQ(search.Search, (proto::SearchReq{200ms, 2, "ranked"}));

  // Each event: progress, then "done", then "result" with every value.
  bool teleSeen = false;
  for (size_t e = 0; e < events.size(); ++e) {
    SCOPED_TRACE(events[e].Name);
    const EventTraffic& t = traffic[e];
    // At least one progress besides "done" and "result". The check also keeps `end() - 2` on the
    // next line within the vector.
    ASSERT_GE(t.order.size(), 3u);
    EXPECT_THAT(std::vector<std::string>(t.order.end() - 2, t.order.end()), ElementsAre("done", "result"));
    // Compares the encoded text, so that any further field in a "done" message would fail as well.
    EXPECT_EQ(proto::Encode(t.done), "{\"type\":\"done\",\"event\":\"" + events[e].Name + "\"}\n");
    ASSERT_TRUE(t.result.Result);
    const proto::Result& r = *t.result.Result;
    EXPECT_EQ(r.Event, events[e].Name);
    ASSERT_EQ(r.Runs.size(), 2u);
    const engine::Workload* w = *match::Workload(events[e].Name);
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      const engine::RunResult& run = r.Runs[i];
      EXPECT_EQ(run.Workload, w->Name());
      // A round trip through a double would show here: at this size doubles are 2048 apart, so the
      // last digits 3211 (hex) would come back as 3000.
      EXPECT_EQ(run.Seed, kSeed);
      EXPECT_EQ(run.Run, i);
      EXPECT_EQ(run.Threads, events[e].Mode == "multi" ? 2 : 1);
      EXPECT_EQ(run.Duration, 200ms);
      EXPECT_GT(run.Chunks, 0u);
      EXPECT_EQ(run.Values.size(), run.Chunks);
      // Computes the hash again from the reported values and a seed derived from the workload
      // name, the match seed and the run index. Values, seed, run index and hash must therefore
      // all agree.
      EXPECT_EQ(run.FinalHash, engine::String(engine::Chain(*w, run.Values, engine::RunSeed(w->Name(), kSeed, i))));

      // Progress of both runs arrives in one stream; the run index separates it.
      std::vector<proto::Progress> mine;
      for (const proto::Msg& m : t.progress) {
        if (m.Progress->Run == i) {
          mine.push_back(*m.Progress);
        }
      }
      // One report per 100 ms of the run, plus its last report.
      ASSERT_GE(mine.size(), 2u);
      // The division truncates: a run of 205 ms gives 2, so at most 4 reports. The allowance of
      // two covers the last report and some slack.
      EXPECT_LE(mine.size(), static_cast<size_t>(run.Elapsed / 100ms) + 2);
      // The last report must state the final chunk count, so a screen fed by progress alone ends
      // on the same number as the result.
      EXPECT_EQ(mine.back().Chunks, run.Chunks);
      for (size_t k = 0; k < mine.size(); ++k) {
        EXPECT_EQ(mine[k].Event, events[e].Name);
        if (k > 0) {
          EXPECT_GT(mine[k].Elapsed, mine[k - 1].Elapsed);
        }
        if (k + 1 < mine.size()) {
          // Reports before the last may be late but not early: the first comes at 100 ms or after,
          // the second at 200 ms or after. The last is exempt, because it marks the end of the run
          // and not a tick.
          EXPECT_GE(mine[k].Elapsed, (k + 1) * 100ms);
        }
        // Once the meter has a reading, every progress carries it.
        if (mine[k].Tele) {
          teleSeen = true;
          // The values FakeSampler returns; the third is absent because the sampler does not set
          // it.
          EXPECT_EQ(mine[k].Tele, (proto::Tele{42.5, 3100, std::nullopt}));
        } else {
          // teleSeen is declared outside the loops, so it carries over from run to run and from
          // event to event: a gap at the start of a later run fails too.
          EXPECT_FALSE(teleSeen) << "progress without telemetry after one with it";
        }
      }
    }
  }
  EXPECT_TRUE(teleSeen);

  // The callbacks: every received message, the own progress, the verdict.
  std::vector<std::string> received;
  // 0 means not seen yet. That index cannot belong to a "peer", because the "match" comes first; a
  // missing "peer" is caught by the check of the received types below.
  size_t peerAt = 0;
  size_t lastOwnOfFirstEvent = 0;
  const auto seen = client.events();
  for (size_t k = 0; k < seen.size(); ++k) {
    const proto::AgentEvent& ev = seen[k];
    // Self marks the agent's own progress. The rest came from the server and goes into `received`.
    if (ev.Self) {
      EXPECT_EQ(ev.Msg.Type, "progress");
      if (ev.Msg.Progress->Event == "hash-single") lastOwnOfFirstEvent = k;
      continue;
    }
    if (ev.Msg.Type == "peer" && peerAt == 0) peerAt = k;
    received.push_back(ev.Msg.Type);
  }
  // "peer" and "score" skip the queue, so they may overtake a "start".
  ASSERT_EQ(received.size(), 8u);
  EXPECT_EQ(received.front(), "match");
  EXPECT_EQ(received.back(), "verdict");
  EXPECT_THAT(std::vector<std::string>(received.begin() + 1, received.end() - 1),
              ::testing::UnorderedElementsAre("start", "peer", "score", "start", "peer", "score"));
  // Own progress of the first event must still follow the opponent's. Had the message waited for
  // the event to end, its index would be the larger one.
  EXPECT_LT(peerAt, lastOwnOfFirstEvent) << "peer progress waited for the event to end";
  const auto verdicts = client.verdicts();
  ASSERT_EQ(verdicts.size(), 1u);
  // The first value is the agent's seat, which it needs to tell its own side of the verdict.
  EXPECT_EQ(verdicts[0].first, 1);
  EXPECT_EQ(verdicts[0].second, *verdictMsg(verdict).Verdict);

  // The log.
  const auto lines = client.lines();
  // Two lines for the preparation, one for the connection, one for the match, four for the runs
  // and four for the outcome.
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[0], "下ごしらえ中(メモリ種目の 256MiB と 1GiB の表など)…");
  // "下ごしらえ完了 <seconds with one decimal>s"
  const std::string done = "下ごしらえ完了 ";
  ASSERT_THAT(lines[1], StartsWith(done));
  const std::string secs = lines[1].substr(done.size());
  // The shortest form is "0.0s", four characters. With one decimal and the unit, the point is
  // third from the end: index 2 in "12.3s".
  EXPECT_TRUE(secs.size() >= 4 && secs.ends_with("s") && secs[secs.size() - 3] == '.' &&
              secs.find_first_not_of("0123456789.s") == std::string::npos)
      << lines[1];
  EXPECT_EQ(lines[2], "接続しました: " + server.URL() + "  相手を探しています");
  EXPECT_EQ(lines[3], "対戦7: 相手 rival[2J (Rival CPU 9000, linux/arm64 16論理コア multi=16スレッド)  2種目 × 2回 × 200ms");
  // k / 2 is the event and k % 2 the run: k = 3 is the second run of prime-multi, logged as 2/2.
  for (int k = 0; k < 4; ++k) {
    const engine::RunResult& run = traffic[k / 2].result.Result->Runs[k % 2];
    const std::string rate = Sprintf("%.2f", run.Rate);
    EXPECT_EQ(lines[4 + k], std::string(k < 2 ? "  hash-single   " : "  prime-multi   ") + " " +
                                std::to_string(k % 2 + 1) + "/2回目: " + std::to_string(run.Chunks) + " chunks  " +
                                rate + "/s");
  }
  // The log puts the agent's side first although it sits in seat 1: points {0, 2} read 2-0, and
  // rates {100.5, 200.25} show 200.25 as its own. The rejection reason gets a line of its own.
  EXPECT_THAT(std::vector<std::string>(lines.begin() + 8, lines.end()),
              ElementsAre("  hash-single    勝ち  自分 200.25/s  相手 100.50/s  差 99.25%",
                          "  prime-multi    勝者なし  自分 10.00/s  相手 50.00/s  差 0.00%",
                          "    自分の結果は不受理: bad hash", "結果: 勝ち (勝ち点 2-0, points)"));
  // One sampler serves both events of the match.
  EXPECT_EQ(client.samplers(), 1);
}

// The same kind of message has two effects: a notice that arrives before any match ends Run with
// its text as the error, while one during a match is only logged.
TEST(Agent, NoticesAndServerErrors) {
  struct Case {
    const char* what;
    std::vector<proto::Msg> script;  // sent after the introduction
    std::string wantError;           // empty: Run succeeds
    std::string wantLine;            // a log line that must appear
  };
  // A draw without events: the shortest way to let Run finish without an error.
  const proto::Msg verdict = verdictMsg(outcome({0, 0}, -1, "draw"));
  for (const Case& c : {
           Case{"notice while searching ends the search",
                {textMsg("notice", "no opponents right now")},
                "no opponents right now",
                "サーバー: no opponents right now"},
           Case{"notice after the match is only logged",
                {matchMsg(0, {}, 1s, 1), textMsg("notice", "opponent is slow"), verdict},
                "",
                "サーバー: opponent is slow"},
           Case{"error ends the run",
                {textMsg("error", "version too old")},
                "サーバー: version too old",
                ""},
       }) {
    SCOPED_TRACE(c.what);
    Client client;
    ScriptServer server([&](ServerConn& conn) {
      introduce(conn);
      for (const proto::Msg& m : c.script) send(conn, m);
      (void)conn.Read();
    });
    Error err = client.run(std::stop_token{}, client.config(server.URL()));
    server.Wait();
    if (c.wantError.empty()) {
      EXPECT_FALSE(err) << err.text();
    } else {
      ASSERT_TRUE(err);
      // Compares the whole text: a notice is returned as it came, while a server error gets a
      // prefix.
      EXPECT_EQ(err.text(), c.wantError);
    }
    if (!c.wantLine.empty()) {
      EXPECT_THAT(client.lines(), ::testing::Contains(c.wantLine));
    }
  }
}

// Three unusual starts follow one another on the same connection, which shows that none of them
// ends the match; the verdict then lets Run finish without an error.
TEST(Agent, AnswersStartsItCannotRunAndOddOnes) {
  Client client;
  std::vector<std::string> payloads;
  proto::Msg odd;
  ScriptServer server([&](ServerConn& conn) {
    introduce(conn);
    send(conn, matchMsg(0, {}, 200ms, 1));
    // Unknown event: an "error" answer, and the agent waits for more.
    send(conn, startMsg("nope", "single", 200ms, 1));
    // Keeps the raw payload instead of calling next(), because the check below compares the exact
    // bytes.
    payloads.push_back(*conn.Read());
    // No runs: "done" and an empty result at once.
    send(conn, startMsg("prime-single", "single", 200ms, 0));
    payloads.push_back(*conn.Read());
    payloads.push_back(*conn.Read());
    // A mode that is neither single nor multi: one thread.
    send(conn, startMsg("prime-multi", "burst", 200ms, 1));
    // Skips the progress and "done" messages before the result. If the connection ends first, odd
    // has no Result and the assertion below reports it.
    for (odd = next(conn); odd.Type != "result" && odd.Type != "<closed>";) odd = next(conn);
    send(conn, verdictMsg(outcome({1, 0}, 0, "points")));
    (void)conn.Read();
  });
  Config cfg = client.config(server.URL());
  // Must differ from 1, or the thread count checked at the end could not tell the fallback from
  // the configured number.
  cfg.Threads = 2;
  Error err = client.run(std::stop_token{}, cfg);
  server.Wait();
  EXPECT_FALSE(err) << err.text();
  // With no runs the result still carries an empty array, not null and not a missing field.
  EXPECT_THAT(payloads, ElementsAre("{\"type\":\"error\",\"error\":\"知らない種目: nope\"}\n",
                                    "{\"type\":\"done\",\"event\":\"prime-single\"}\n",
                                    "{\"type\":\"result\",\"result\":{\"event\":\"prime-single\",\"runs\":[]}}\n"));
  ASSERT_TRUE(odd.Result);
  ASSERT_EQ(odd.Result->Runs.size(), 1u);
  EXPECT_EQ(odd.Result->Runs[0].Threads, 1);
}

// A server asking for more than any server may (a billion runs, a run of
// 2^63-1 ns) would keep the machine busy for ever: the match ends with the
// reason and nothing runs.
TEST(Agent, EndsTheMatchOnRunsOutOfBounds) {
  struct Case {
    const char* what;
    std::vector<proto::Msg> script;
    const char* says;
  };
  // The first case is refused on the match message itself, the other two on a start that follows
  // an acceptable match, so the limits are exercised at both places.
  for (const Case& c : {
           Case{"a billion runs", {matchMsg(0, {}, 1s, 1'000'000'000)}, "1000000000 runs"},
           Case{"an endless run",
                {matchMsg(0, {}, 1s, 1), startMsg("hash-single", "single", Duration::max(), 1)},
                "1 runs x"},
           Case{"a run too short to measure",
                {matchMsg(0, {}, 1s, 1), startMsg("hash-single", "single", 1ns, 11)},
                "11 runs x"},
       }) {
    SCOPED_TRACE(c.what);
    Client client;
    std::vector<std::string> answers;
    ScriptServer server([&](ServerConn& conn) {
      introduce(conn);
      for (const proto::Msg& m : c.script) send(conn, m);
      // Reads until the agent ends the connection, keeping just the types. Other answers are
      // allowed, but none of the three that would mean an event had started.
      for (proto::Msg m = next(conn); m.Type != "<closed>"; m = next(conn)) answers.push_back(m.Type);
    });
    Error err = client.run(std::stop_token{}, client.config(server.URL()));
    server.Wait();
    EXPECT_THAT(err.text(), HasSubstr("サーバーの対戦情報が不正: " + std::string(c.says)));
    EXPECT_THAT(answers, Not(Contains(AnyOf("progress", "done", "result"))));
  }
}

// The host receives two matches on one connection, the second of them a ghost. The refusal ends
// Run with an error although the first match was completed.
TEST(Agent, HostModeWaitsKeepsTheConnectionAndRefusesGhosts) {
  Client client;
  proto::Msg hello;
  proto::Msg afterVerdict;
  ScriptServer server([&](ServerConn& conn) {
    // The next read comes only after the ghost match was sent, so a search request would turn up
    // in afterVerdict.
    hello = next(conn);
    send(conn, matchMsg(0, {}, 1s, 1));
    send(conn, verdictMsg(outcome({1, 0}, 0, "points")));
    proto::Msg ghost = matchMsg(0, {}, 1s, 1);
    ghost.Match->Ghost = proto::GhostInfo{1, 3, std::nullopt};
    send(conn, ghost);
    afterVerdict = next(conn);
  });
  Config cfg = client.config(server.URL());
  cfg.Host = proto::HostInfo{.Session = "00112233445566778899aabbccddeeff",
                             .StartedAt = std::chrono::system_clock::time_point(std::chrono::seconds(1790000000)),
                             .Mode = "live"};
  Error err = client.run(std::stop_token{}, cfg);
  server.Wait();
  ASSERT_TRUE(err);
  EXPECT_EQ(err.text(), "live-only mode refused a ghost match");
  ASSERT_TRUE(hello.Hello);
  EXPECT_EQ(hello.Hello->Host, cfg.Host);
  // No search, no close after the verdict: the connection just ends.
  EXPECT_EQ(afterVerdict.Type, "<closed>");
  // The verdict of the first match was delivered before the refusal, and the ghost match adds
  // none.
  EXPECT_EQ(client.verdicts().size(), 1u);
  EXPECT_THAT(client.lines(), ::testing::Contains("接続しました: " + server.URL() + "  相手を待っています"));
  // The meter ran for the first match only: the ghost was refused before it.
  EXPECT_EQ(client.samplers(), 1);
}

TEST(Agent, LostOrBrokenConnection) {
  struct Case {
    const char* what;
    std::function<void(ServerConn&)> script;  // after the introduction
    std::string wantPrefix;
    int wantClose;  // the status the client closed with; 0: none
  };
  for (const Case& c : {
           Case{"dropped mid-event",
                [](ServerConn& conn) {
                  send(conn, matchMsg(0, {}, 1s, 1));
                  // 400 ms leaves room for a report after the first 100 ms, so the drop that
                  // follows it falls inside the run.
                  send(conn, startMsg("hash-single", "single", 400ms, 1));
                  EXPECT_EQ(next(conn).Type, "progress");  // the event runs
                  conn.Drop();
                },
                "サーバーとの接続が切れた: ", 0},
           Case{"message over 1 MiB",
                [](ServerConn& conn) {
                  // The text around the padding takes 26 + 3 = 29 bytes, so 2^20 - 28 + 29 is one
                  // byte more than 1 MiB.
                  std::string big = "{\"type\":\"notice\",\"error\":\"" + std::string((1 << 20) - 28, 'x') + "\"}\n";
                  ASSERT_EQ(big.size(), (1u << 20) + 1);
                  ASSERT_FALSE(conn.Write(big));
                  (void)conn.Read();
                },
                "サーバーとの接続が切れた: ", 1009},
           Case{"malformed payload",
                [](ServerConn& conn) {
                  // Well-formed JSON, but "you" holds a string where a seat number belongs, so
                  // decoding fails. The agent closes with 1007, the WebSocket status for invalid
                  // payload data.
                  ASSERT_FALSE(conn.Write("{\"type\":\"match\",\"match\":{\"you\":\"one\"}}"));
                  (void)conn.Read();
                },
                "サーバーとの接続が切れた: ", 1007},
       }) {
    SCOPED_TRACE(c.what);
    Client client;
    int closeCode = -1;
    std::string closeReason;
    ScriptServer server([&](ServerConn& conn) {
      introduce(conn);
      c.script(conn);
      closeCode = conn.closeCode;
      closeReason = conn.closeReason;
    });
    Error err = client.run(std::stop_token{}, client.config(server.URL()));
    server.Wait();
    ASSERT_TRUE(err);
    EXPECT_THAT(err.text(), StartsWith(c.wantPrefix));
    // Callers tell a stop they asked for by kCanceled, so a connection lost for another reason
    // must not carry it.
    EXPECT_FALSE(err.Is(kCanceled));
    if (c.wantClose != 0) {
      EXPECT_EQ(closeCode, c.wantClose);
    }
    if (c.wantClose == 1007) {
      EXPECT_EQ(closeReason, "failed to unmarshal JSON");
    }
  }

  // Nothing listening.
  Client client;
  // The port comes from a server that is destroyed at the end of the inner block, before the agent
  // dials. It is copied out because `gone` does not live longer than that.
  int port = 0;
  { ScriptServer gone([](ServerConn&) {}); port = gone.Port(); }
  Error err = client.run(std::stop_token{}, client.config("ws://127.0.0.1:" + std::to_string(port) + "/agent"));
  ASSERT_TRUE(err);
  EXPECT_THAT(err.text(), StartsWith("接続できない: "));
}

// Run must return kCanceled soon after the stop, both when it is waiting for an opponent and when
// a workload is computing.
TEST(Agent, StopEndsSearchAndEventPromptly) {
  struct Case {
    const char* what;
    std::vector<proto::Msg> script;  // sent after the introduction
    const char* stopAt;              // the stop comes when the server reads this; none: at once
  };
  for (const Case& c : {
           Case{"while searching", {}, nullptr},
           Case{"while an event runs",
                {matchMsg(0, {}, 1s, 1), startMsg("hash-single", "single", 60s, 1)},
                "progress"},
       }) {
    SCOPED_TRACE(c.what);
    Client client;
    std::stop_source stop;
    // Written by the script's thread and read by the test's, hence atomic. It holds a raw tick
    // count, turned back into a time point for the comparison.
    std::atomic<Clock::rep> requestedAt{0};
    const auto request = [&] {
      // Stored before the stop is requested, so that Run cannot return while the time is still
      // missing.
      requestedAt = Clock::now().time_since_epoch().count();
      stop.request_stop();
    };
    ScriptServer server([&](ServerConn& conn) {
      introduce(conn);
      for (const proto::Msg& m : c.script) send(conn, m);
      if (c.stopAt == nullptr) request();
      // Reading goes on until the agent disconnects. The stop_requested() test keeps a later
      // progress message from moving requestedAt forward.
      for (proto::Msg m = next(conn); m.Type != "<closed>"; m = next(conn)) {
        if (c.stopAt != nullptr && m.Type == c.stopAt && !stop.stop_requested()) request();
      }
    });
    Error err = client.run(stop.get_token(), client.config(server.URL()));
    // Taken before server.Wait(), so the time the server needs to finish is not counted.
    const auto returnedAt = Clock::now();
    server.Wait();
    ASSERT_TRUE(err);
    EXPECT_TRUE(err.Is(kCanceled)) << err.text();
    // Far below the rest of the event, even on a loaded machine.
    EXPECT_LT(returnedAt - Clock::time_point(Clock::duration(requestedAt.load())), 10s);
  }
}

}  // namespace
}  // namespace strelvane::agent
