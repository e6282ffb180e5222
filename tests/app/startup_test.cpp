/*
 * Calls Start inside the test process and compares its exit status and both captured streams with
 * the expected text. Status 0 means the run finished, 1 that it failed while running, and 2 that
 * its arguments were refused. The display settings and the instance ID belong to the process and
 * outlive each call, so tests read them after Start has returned.
 */
#include "app/startup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "app/config_file.h"
#include "app/read_line.h"
#include "app/session.h"
#include "base/hex.h"
#include "site/instance.h"
#include "support/client_env.h"
#include "support/temp_dir.h"
#include "sys/sysinfo.h"
#include "sys/version.h"
#include "ui/display.h"

namespace strelvane::app {
namespace {

struct Outcome {
  int status;
  std::string out, err;
};

// The environment lookup answers only NO_COLOR and gives null for other names, so the variables of
// the shell running the tests cannot reach Start through it. Nothing requests a stop on the token:
// each run has to end by itself.
Outcome start(std::vector<std::string> args, const char* no_color = nullptr) {
  std::ostringstream out, err;
  std::stop_source stop;
  const int status = Start(
      args, [no_color](const char* name) { return std::string(name) == "NO_COLOR" ? no_color : nullptr; },
      out, err, stop.get_token());
  return {status, out.str(), err.str()};
}

TEST(Startup, VersionPrintsOnlyTheVersionLine) {
  // The second list shows that --version wins from any position: the run still succeeds, although
  // --replay names a file x.
  for (auto args : {std::vector<std::string>{"--version"}, {"--play", "--version", "--replay", "x"}}) {
    Outcome o = start(args);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "strelvane " + sys::String() + "\n");
    const std::string rev = sys::Rev();
    // A size of 13 is a 7-character revision plus the 6 characters of "+dirty".
    EXPECT_TRUE(rev == "dev" || rev.size() == 7 || (rev.size() == 13 && rev.ends_with("+dirty"))) << rev;
    EXPECT_EQ(o.err, "");
  }
}

TEST(Startup, StandbyModeCheck) {
  // Both spellings of casual must be refused alike. The names are given so that missing ones
  // cannot be what ends the run.
  for (auto args :
       {std::vector<std::string>{"--live-only", "--mode", "casual", "--name", "a", "--machine", "-"},
        {"--live-only", "--casual", "--name", "a", "--machine", "-"}}) {
    Outcome o = start(args);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, " standby works with --mode ranked or live (casual matches include ghosts)\n");
  }
}

TEST(Startup, ColourAndLanguageSwitches) {
  // A recording that is not there ends the run right after the display is set up.
  const std::vector<std::string> base = {"--replay", "/nonexistent/recording.jsonl"};
  // An empty NO_COLOR counts as unset and keeps colour; "1" turns it off. With --ascii the
  // language stays "ja" but Japanese() turns false, so the two are checked separately.
  struct Case {
    std::vector<std::string> extra;
    const char* no_color;
    bool color;
    const char* lang;
    bool japanese;
  } cases[] = {
      {{}, nullptr, true, "", false},
      {{}, "", true, "", false},
      {{}, "1", false, "", false},
      {{"--no-color"}, nullptr, false, "", false},
      {{"--lang", "ja"}, nullptr, true, "ja", true},
      {{"--lang", "ja", "--ascii"}, nullptr, true, "ja", false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = base;
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    Outcome o = start(args, c.no_color);
    EXPECT_EQ(o.status, 1);
    // The cases share one process, so each Start must set the display afresh: colour left off by
    // the --no-color case would fail the "ja" case after it.
    EXPECT_EQ(ui::Display().color, c.color);
    EXPECT_EQ(ui::Display().lang, c.lang);
    EXPECT_EQ(ui::Japanese(), c.japanese);
  }
}

TEST(Startup, ParseErrorsExitTwo) {
  Outcome o = start({"--nope"});
  EXPECT_EQ(o.status, 2);
  // Only the first line is compared, so more text may follow it. The message shows the flag with
  // one dash even though two were given.
  EXPECT_EQ(o.err.substr(0, o.err.find('\n')), "flag provided but not defined: -nope");
}

TEST(Startup, MissingNamesWithTheInputClosedEndTheFirstRun) {
  support::ClientEnv env("startup");
  env.type("");
  // Each list leaves something to ask for: both names, then the machine, then the public name. The
  // "-" already answers for the machine.
  for (auto args :
       {std::vector<std::string>{"--play"}, {"--play", "--name", "a"}, {"--play", "--machine", "-"}}) {
    Outcome o = start(args);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err,
              " setup canceled: enter public names, or use --name and --machine (- means no device name)\n");
  }
  // Saved names count.
  env.dir().write(configPath(), R"({"name":"saved","machine":""})");
  // An empty saved machine name counts as an answer too. The run therefore gets past the setup and
  // fails at connecting to port 1 on loopback; only the message's prefix is compared, as the cause
  // after it can vary.
  Outcome o = start({"--play", "--server", "ws://127.0.0.1:1/agent"});
  EXPECT_EQ(o.status, 1);
  EXPECT_THAT(o.err, ::testing::StartsWith(" 接続できない: "));
}

TEST(Startup, ReplayPathErrorsAndSnapshot) {
  support::TempDir dir;
  Outcome o = start({"--replay", (dir / "none.jsonl").string()});
  EXPECT_EQ(o.status, 1);
  EXPECT_THAT(o.err, ::testing::StartsWith(" open "));
  // A lone newline makes a file that opens but holds no event, which must give a different error
  // from a missing file.
  dir.write("empty.jsonl", "\n");
  o = start({"--replay", (dir / "empty.jsonl").string()});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, " the recording is empty\n");
  dir.write("rec.jsonl", "{\"t_ms\":0,\"kind\":\"connected\"}\n");
  // The only event is at 0 ms, so a snapshot at 1s comes after it. Without colour, no escape codes
  // can split the text searched for below.
  o = start({"--replay", (dir / "rec.jsonl").string(), "--snapshot", "1s", "--size", "80x24", "--no-color"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_THAT(o.out, ::testing::HasSubstr("relay rec.jsonl"));
  EXPECT_THAT(o.out, ::testing::HasSubstr("waiting for peer"));
}

TEST(Startup, InstanceIDIsDrawnOnce) {
  start({"--version"});
  const std::string id = site::instanceID().value();
  EXPECT_TRUE(IsHex(id, 32)) << id;
  EXPECT_NE(id, std::string(32, '0'));
  start({"--version"});
  EXPECT_EQ(site::instanceID().value(), id);
}

TEST(Session, ThreadCountFallsBackToAllCPUs) {
  const int cpus = sys::LogicalCPUs();
  session s;
  EXPECT_EQ(s.threadCount(), cpus);
  // The saved setting counts only while s.threads is unset.
  s.cfg.Threads = 3;
  EXPECT_EQ(s.threadCount(), 3);
  s.threads = 0;  // given on the command line: overrides the saved setting
  EXPECT_EQ(s.threadCount(), cpus);
  s.threads = -cpus;  // would be below one
  EXPECT_EQ(s.threadCount(), cpus);
  // A count above the number of CPUs is kept, not cut down to it.
  s.threads = 64;
  EXPECT_EQ(s.threadCount(), 64);
}

}  // namespace
}  // namespace strelvane::app
