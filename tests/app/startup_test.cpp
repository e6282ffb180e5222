#include "app/startup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>

#include "app/session.h"
#include "sys/sysinfo.h"

namespace strelvane::app {
namespace {

struct Outcome {
  int status;
  std::string out, err;
};

Outcome start(std::vector<std::string> args, const char* no_color = nullptr) {
  std::ostringstream out, err;
  std::stop_source stop;
  const int status = Start(
      args, [no_color](const char* name) { return std::string(name) == "NO_COLOR" ? no_color : nullptr; }, out,
      err, stop.get_token());
  return {status, out.str(), err.str()};
}

TEST(Startup, VersionPrintsOnlyTheVersionLine) {
  for (auto args : {std::vector<std::string>{"--version"}, {"--play", "--version", "--replay", "x"}}) {
    Outcome o = start(args);
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(std::regex_match(o.out, std::regex(R"(strelvane (v0\.6\.5|dev) \(([0-9a-f]{7}(\+dirty)?|dev)\)\n)")))
        << o.out;
    EXPECT_EQ(o.err, "");
  }
}

TEST(Startup, StandbyModeCheck) {
  for (auto args : {std::vector<std::string>{"--live-only", "--mode", "casual", "--name", "a", "--machine", "-"},
                    {"--live-only", "--casual", "--name", "a", "--machine", "-"}}) {
    Outcome o = start(args);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, " standby works with --mode ranked or live (casual matches include ghosts)\n");
  }
}

TEST(Startup, ParseErrorsExitTwo) {
  Outcome o = start({"--nope"});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err.substr(0, o.err.find('\n')), "flag provided but not defined: -nope");
}

TEST(Session, ThreadCountFallsBackToAllCPUs) {
  const int cpus = sys::LogicalCPUs();
  session s;
  EXPECT_EQ(s.threadCount(), cpus);
  s.cfg.Threads = 3;
  EXPECT_EQ(s.threadCount(), 3);
  s.threads = 0;  // given on the command line: overrides the saved setting
  EXPECT_EQ(s.threadCount(), cpus);
  s.threads = -cpus;  // would be below one
  EXPECT_EQ(s.threadCount(), cpus);
  s.threads = 64;
  EXPECT_EQ(s.threadCount(), 64);
}

}  // namespace
}  // namespace strelvane::app
