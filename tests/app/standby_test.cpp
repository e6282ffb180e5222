// Standby against the real zentrik-server on loopback: a host that plays one
// searcher after another, shows each result for its 30 seconds (the screen's
// clock is moved on, nothing sleeps through them), survives a server restart
// and ends on Ctrl-C. The screen is read as a terminal shows it.
#include "app/standby.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "agent/host_state.h"
#include "app/config_file.h"
#include "base/cancel.h"
#include "base/json.h"
#include "support/client_env.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/term_screen.h"
#include "support/wait.h"

namespace strelvane::app {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

std::vector<std::string> fileLines(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The screen row that holds `label`, or "".
std::string rowOf(const std::string& screen, const std::string& label) {
  std::istringstream rows(screen);
  for (std::string row; std::getline(rows, row);) {
    if (row.find(label) != std::string::npos) return row;
  }
  return "";
}

int count(const std::string& text, const std::string& needle) {
  int n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

agent::Hooks cheapHooks() {
  agent::Hooks hooks;
  // The run driver prepares the one small workload it runs.
  hooks.Prepare = [](const std::stop_token&) { return Error(); };
  hooks.NewSampler = [] { return std::unique_ptr<sys::Sampler>(); };
  return hooks;
}

// A one-match client searching for a live opponent with short runs.
Error playOnce(const std::string& url, const std::string& name) {
  agent::Config cfg;
  cfg.URL = url;
  cfg.Name = name;
  cfg.Machine = "rig";
  cfg.Threads = 1;
  cfg.Search = true;
  cfg.SearchDuration = 200ms;
  cfg.SearchRuns = 1;
  cfg.Mode = "live";
  return agent::Run(std::stop_token{}, cfg, cheapHooks());
}

class Standby : public ::testing::Test {
 protected:
  void TearDown() override {
    if (HasFailure()) dir_.keep();
  }

  support::ClientEnv env_{"standby"};
  support::TempDir& dir_ = env_.dir();
};

TEST_F(Standby, PlaysMatchAfterMatchReconnectsAndStopsOnCtrlC) {
  const std::vector<std::string> serverOptions{"--events", "hash-single", "--lead-in", "100ms"};
  auto srv = std::make_unique<support::ServerProcess>(dir_.path(), serverOptions);
  ASSERT_FALSE(srv->address().empty()) << srv->process().Err();
  const std::string address = srv->address();

  session s;
  s.server = srv->url();
  s.cfg.Name = "host";
  s.cfg.Machine = "tower";
  s.threads = 1;
  s.dur = 5s;  // not used in standby: the searchers' values are played
  s.runs = 3;
  s.logPath = (dir_ / "matches.log").string();

  support::TermScreen term;
  std::atomic<int> skipped{0};  // seconds the screen's clock is ahead of the wall clock
  std::ostringstream errors;
  matchIO io;
  io.render.write = [&term](std::string_view text) { term.Feed(text); };
  io.render.size = [] { return sys::termDims{140, 40}; };
  io.err = &errors;
  io.hooks = cheapHooks();
  io.clock = [&skipped] { return std::chrono::system_clock::now() + std::chrono::seconds(skipped.load()); };

  std::stop_source ctrlC;
  Error result;
  std::jthread host([&] { result = playStandby(s, "live", ctrlC.get_token(), io); });

  // Connected: the three steps and the search.
  ASSERT_TRUE(term.WaitFor("waiting for peer", support::kPatience)) << term.Text();
  EXPECT_THAT(rowOf(term.Text(), "Unranked (real opponents only) · standby"), ::testing::EndsWith(" ok"));
  EXPECT_THAT(rowOf(term.Text(), "relay " + s.server), ::testing::EndsWith(" ok"));
  EXPECT_THAT(term.Text(), HasSubstr("Standby: after each result, the next search starts by itself."));

  // Two searchers in turn; each match is written once, then the search returns.
  for (const std::string name : {"first", "second"}) {
    SCOPED_TRACE(name);
    Error played = playOnce(s.server, name);
    ASSERT_FALSE(played) << played.text();
    ASSERT_TRUE(term.WaitFor("next opponent search in", support::kPatience)) << term.Text();
    EXPECT_THAT(term.Text(), HasSubstr(name == "first" ? "MATCH  #00001" : "MATCH  #00002")) << term.Text();
    EXPECT_THAT(rowOf(term.Text(), "next opponent search in"), HasSubstr("(Ctrl-C: stop)"));
    skipped += 30;
    ASSERT_TRUE(term.WaitFor("FINDING AN OPPONENT", support::kPatience)) << term.Text();
    EXPECT_THAT(term.Text(), HasSubstr("waiting for peer"));
  }
  const std::vector<std::string> history = fileLines(historyPath());
  ASSERT_EQ(history.size(), 2u);
  EXPECT_THAT(history[0], HasSubstr("\"match\":1,\"me\":\"host\",\"opp\":\"first\""));
  EXPECT_THAT(history[1], HasSubstr("\"match\":2,\"me\":\"host\",\"opp\":\"second\""));
  EXPECT_EQ(fileLines(s.logPath).size(), 2u);
  EXPECT_EQ(errors.str(), "");

  // The server kept the host across both matches, under the session of its
  // state file.
  auto hostSession = agent::HostSession(standbyStatePath(s), s.server, "host", "tower");
  ASSERT_TRUE(hostSession) << hostSession.error().text();
  const std::string serverLog = srv->process().Err();
  EXPECT_THAT(serverLog, HasSubstr("standby host, session " + hostSession->Session + " since " +
                                   FormatRFC3339(*hostSession->StartedAt) + ", mode live\n"));
  EXPECT_EQ(count(serverLog, "host waits for its next match (session " + hostSession->Session + ")"), 2);

  // The server goes away: the reconnect step with the cleaned error, then the
  // same server comes back on the same port and the host finds it.
  srv.reset();
  ASSERT_TRUE(term.WaitFor("reconnecting in 5s", support::kPatience)) << term.Text();
  EXPECT_THAT(rowOf(term.Text(), "reconnecting in 5s"), HasSubstr("サーバーとの接続が切れた"));
  EXPECT_THAT(term.Text(), ::testing::Not(HasSubstr("waiting for peer")));
  std::vector<std::string> again = serverOptions;
  again.insert(again.end(), {"--listen", address});
  srv = std::make_unique<support::ServerProcess>(dir_.path() / "again", again);
  ASSERT_EQ(srv->address(), address) << srv->process().Err();
  ASSERT_TRUE(term.WaitFor("waiting for peer", support::kPatience)) << term.Text();
  EXPECT_THAT(rowOf(term.Text(), "Unranked (real opponents only) · standby"), ::testing::EndsWith(" ok"));
  EXPECT_THAT(term.Text(), ::testing::Not(HasSubstr("reconnecting")));
  const std::vector<std::string> disconnects = fileLines(configDir() / "connection.log");
  ASSERT_GE(disconnects.size(), 1u);
  EXPECT_THAT(disconnects[0], HasSubstr("\t" + s.server + "\t"));

  // Ctrl-C: standby ends as cancelled, with the terminal restored.
  ctrlC.request_stop();
  host.join();
  ASSERT_TRUE(result);
  EXPECT_TRUE(result.Is(kMatchCanceled)) << result.text();
  EXPECT_THAT(term.Raw(), ::testing::StartsWith("\x1b[2J\x1b[?25l"));
  EXPECT_THAT(term.Raw(), ::testing::EndsWith("\x1b[0m\x1b[?25h\n"));
  EXPECT_EQ(fileLines(historyPath()).size(), 2u);
}

TEST_F(Standby, FailuresToStartLeaveTheScreenAlone) {
  session s;
  s.server = "ws://127.0.0.1:1/agent";
  s.cfg.Name = "host";
  s.cfg.Machine = "";
  support::TermScreen term;
  matchIO io;
  io.render.write = [&term](std::string_view text) { term.Feed(text); };
  io.hooks = cheapHooks();

  // A state file of another player at this server, name and machine's path.
  dir_.write(
      standbyStatePath(s),
      agent::encodeHostState({"ws://elsewhere/agent",
                              "host",
                              "",
                              {"0123456789abcdef0123456789abcdef", std::chrono::system_clock::now(), ""}}));
  Error err = playStandby(s, "ranked", std::stop_token{}, io);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.text(), "host state belongs to a different server or public name; remove or move " +
                            standbyStatePath(s).string() + " to start a new session");
  EXPECT_EQ(term.Raw(), "");

  // A recording that cannot be made: its error as it is, the terminal restored.
  s.cfg.Machine = "other";
  s.record = (dir_ / "no/such/folder/standby.jsonl").string();
  err = playStandby(s, "ranked", std::stop_token{}, io);
  ASSERT_TRUE(err);
  EXPECT_THAT(err.text(), ::testing::StartsWith("open "));
  EXPECT_EQ(term.Raw(), "\x1b[2J\x1b[?25l\x1b[0m\x1b[?25h\n");
}

TEST_F(Standby, CtrlCCutsTheReconnectWaitShort) {
  session s;
  s.server = "ws://127.0.0.1:1/agent";  // nothing listens there
  s.cfg.Name = "host";
  s.cfg.Machine = "";
  support::TermScreen term;
  matchIO io;
  io.render.write = [&term](std::string_view text) { term.Feed(text); };
  io.render.size = [] { return sys::termDims{100, 30}; };
  io.hooks = cheapHooks();
  std::stop_source ctrlC;
  Error result;
  std::jthread host([&] { result = playStandby(s, "ranked", ctrlC.get_token(), io); });
  ASSERT_TRUE(term.WaitFor("reconnecting in 5s", support::kPatience)) << term.Text();
  EXPECT_THAT(rowOf(term.Text(), "reconnecting in 5s"), HasSubstr("接続できない: "));

  const auto pressed = std::chrono::steady_clock::now();
  ctrlC.request_stop();
  host.join();
  EXPECT_LT(std::chrono::steady_clock::now() - pressed, 3s);  // not the rest of the 5 seconds
  EXPECT_TRUE(result.Is(kMatchCanceled)) << result.text();
  EXPECT_EQ(fileLines(configDir() / "connection.log").size(), 1u);
  EXPECT_THAT(term.Raw(), ::testing::EndsWith("\x1b[0m\x1b[?25h\n"));
}

TEST(StandbyStatePath, OneFilePerServerNameAndMachine) {
  session a;
  a.server = "ws://127.0.0.1:8470/agent";
  a.cfg.Name = "host";
  a.cfg.Machine = "tower";
  // sha256("ws://127.0.0.1:8470/agent\0host\0tower") begins 5ce6ed8556a19f2d (Python's hashlib).
  EXPECT_EQ(standbyStatePath(a), configDir() / "live-only-5ce6ed8556a19f2d.json");

  session b = a;
  b.cfg.Machine = "laptop";
  session none = a;
  none.cfg.Machine.reset();  // no machine name hashes as an empty one
  session empty = a;
  empty.cfg.Machine = "";
  EXPECT_NE(standbyStatePath(b), standbyStatePath(a));
  EXPECT_EQ(standbyStatePath(none), standbyStatePath(empty));
  EXPECT_NE(standbyStatePath(none), standbyStatePath(a));
}

}  // namespace
}  // namespace strelvane::app
