// A whole match played by two real clients against the real server, one of
// them recording it; then the recording played back and cut into snapshots,
// and the files the match left behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <sstream>

#include "support/client_home.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace strelvane::e2e {
namespace {

using namespace std::chrono_literals;
using support::Process;
using support::ServerProcess;
using ::testing::HasSubstr;
using ::testing::Not;

size_t lines(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The t_ms of the first recorded line that holds `needle`.
long long timeOf(const std::string& recording, const std::string& needle) {
  std::istringstream in(recording);
  for (std::string line; std::getline(in, line);) {
    if (line.find(needle) == std::string::npos) continue;
    return std::stoll(line.substr(line.find(':') + 1));
  }
  return -1;
}

class PlayReplay : public ::testing::Test {
 protected:
  void TearDown() override {
    if (HasFailure()) dir_.keep();
  }
  // The client's output of `args` (in a folder of its own), run to its end.
  struct Run {
    int status;
    std::string out, err;
  };
  Run client(const std::string& label, std::vector<std::string> args,
             std::chrono::milliseconds timeout = 60s) {
    Process p(dir_ / label, label, "strelvane", args);
    const auto status = p.Wait(timeout);
    return {status.value_or(-1), p.Out(), p.Err()};
  }

  support::TempDir dir_{"e2e-replay"};
};

TEST_F(PlayReplay, RecordedMatchPlaysBackAndSnapshotsEachPhase) {
  ServerProcess srv(dir_.path(), {"--events", "hash-single,prime-single", "--duration", "1s", "--runs", "1",
                                  "--lead-in", "2s"});
  ASSERT_FALSE(srv.address().empty()) << srv.process().Err();
  const std::string rec = (dir_ / "match.jsonl").string();
  const std::string log = (dir_ / "matches.log").string();
  Process alice(dir_ / "alice", "alice", "strelvane",
                {"--play", "--casual", "--name", "alice", "--machine", "-", "--server", srv.url(), "--record",
                 rec, "--log", log});
  Process bob(dir_ / "bob", "bob", "strelvane",
              {"--play", "--casual", "--name", "bob", "--machine", "-", "--server", srv.url()});
  ASSERT_EQ(alice.Wait(300s), 0) << alice.Err();
  ASSERT_EQ(bob.Wait(60s), 0) << bob.Err();

  // Piped: the agent's lines and the result, never an escape.
  EXPECT_THAT(alice.Out(), HasSubstr("MATCH  #00001"));
  EXPECT_THAT(alice.Out(), HasSubstr(" not a ranked match: RP unchanged\n"));
  EXPECT_EQ(alice.Out().find('\x1b'), std::string::npos);
  const std::string history = dir_.read(support::ClientSettingsDir(dir_ / "alice") / "wyl.log");
  EXPECT_EQ(lines(history), 1u) << history;
  EXPECT_THAT(history, HasSubstr("\"match\":1,\"me\":\"alice\",\"opp\":\"bob\""));
  EXPECT_EQ(lines(dir_.read(log)), 1u);
  EXPECT_THAT(dir_.read(log), HasSubstr("\t#00001\tA alice "));

  const std::string recording = dir_.read(rec);
  const long long matchAt = timeOf(recording, "\"type\":\"match\"");
  const long long startAt = timeOf(recording, "\"type\":\"start\"");
  const long long verdictAt = timeOf(recording, "\"type\":\"verdict\"");
  ASSERT_EQ(recording.rfind("{\"t_ms\":", 0), 0u);
  ASSERT_THAT(recording, HasSubstr("\"kind\":\"connected\"}\n"));
  ASSERT_TRUE(matchAt >= 0 && startAt > matchAt && verdictAt > startAt) << recording;

  struct Case {
    const char* phase;
    long long atMs;
    std::vector<std::string> shows;
    std::vector<std::string> hides;
  } cases[] = {
      {"search", matchAt - 1, {"relay match.jsonl", "waiting for peer"}, {"TALE OF THE TAPE"}},
      {"countdown", matchAt + 500, {"TALE OF THE TAPE", "STARTS IN", "alice", "bob"}, {"T+"}},
      {"title card", startAt + 500, {"STRELVANE", "#00001", "T+"}, {"TALE OF THE TAPE", "by points"}},
      {"race", startAt + 2500, {"STRELVANE", "#00001", "alice", "bob"}, {"STARTS IN"}},
      {"final with the result",
       verdictAt + 5000,
       {"#00001", "MATCH  #00001", "margin sum", "2026-01-01 00:"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phase);
    Run r = client(std::string("snap-") + c.phase,
                   {"--replay", rec, "--snapshot", std::to_string(c.atMs) + "ms", "--no-color"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (const std::string& s : c.shows) EXPECT_THAT(r.out, HasSubstr(s)) << r.out;
    for (const std::string& s : c.hides) EXPECT_THAT(r.out, Not(HasSubstr(s))) << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  }

  // At four times the speed the playback takes a quarter of the match.
  const auto t0 = std::chrono::steady_clock::now();
  Run r = client("fast", {"--replay", rec, "--speed", "4", "--no-color"});
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  ASSERT_EQ(r.status, 0) << r.err;
  const double quarter = static_cast<double>(timeOf(recording, "\"type\":\"verdict\"")) / 4000;
  // Never faster than the recorded times allow, and well below real time
  // (four quarters) even on a loaded machine.
  EXPECT_GT(took, quarter);
  EXPECT_LT(took, 3 * quarter);
  EXPECT_THAT(r.out, HasSubstr("MATCH  #00001"));  // the result after the last frame
  EXPECT_THAT(r.out, HasSubstr("\x1b[?25l"));
}

TEST_F(PlayReplay, CtrlCStopsAReplayQuietlyAndRestoresTheTerminal) {
  dir_.write("slow.jsonl", "{\"t_ms\":0,\"kind\":\"connected\"}\n{\"t_ms\":60000,\"kind\":\"connected\"}\n");
  Process p(dir_ / "slow", "slow", "strelvane", {"--replay", (dir_ / "slow.jsonl").string()});
  // Ctrl-C once the playback has taken the screen (the cursor hidden).
  ASSERT_TRUE(support::Eventually([&] { return p.Out().find("\x1b[?25l") != std::string::npos; })) << p.Err();
  p.Signal(SIGINT);
  ASSERT_EQ(p.Wait(support::kPatience), 0);
  EXPECT_EQ(p.Err(), "");
  EXPECT_THAT(p.Out(), ::testing::EndsWith("\x1b[0m\x1b[?25h\n"));
}

TEST_F(PlayReplay, CtrlCWhileSearchingWritesNoHistory) {
  ServerProcess srv(dir_.path(), {"--events", "hash-single"});
  ASSERT_FALSE(srv.address().empty()) << srv.process().Err();
  Process p(dir_ / "solo", "solo", "strelvane",
            {"--play", "--casual", "--name", "solo", "--machine", "-", "--server", srv.url()});
  ASSERT_TRUE(
      support::Eventually([&] { return p.Out().find("相手を探しています") != std::string::npos; }, 120s))
      << p.Out() << p.Err();
  p.Signal(SIGINT);
  ASSERT_EQ(p.Wait(support::kPatience), 1);
  EXPECT_EQ(p.Err(), " match canceled\n");
  EXPECT_FALSE(std::filesystem::exists(support::ClientSettingsDir(dir_ / "solo")));
}

}  // namespace
}  // namespace strelvane::e2e
