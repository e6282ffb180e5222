// The files of the settings directory: what loads from config.json, what is
// saved, and the history, match-log and connection-log lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "app/config_file.h"
#include "app/history.h"
#include "app/identity_secret.h"
#include "app/match_log.h"
#include "match_fixture.h"
#include "support/client_env.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "ui/display.h"

namespace strelvane::app {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;
namespace fx = ui::testing;

// The settings directory in a fresh folder, in UTC.
class Files : public ::testing::Test {
 protected:
  support::ClientEnv env_{"files"};
  support::TempDir& dir_ = env_.dir();
};

TEST_F(Files, SettingsDirectoryFollowsTheEnvironment) {
  setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
  EXPECT_EQ(configDir(), dir_.path() / "kolvimet");
  EXPECT_EQ(configPath(), dir_.path() / "kolvimet/config.json");
  EXPECT_EQ(historyPath(), dir_.path() / "kolvimet/wyl.log");
  setenv("XDG_CONFIG_HOME", "relative/not/used", 1);
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(configDir(), std::filesystem::path("/home/someone/.config/kolvimet"));
}

// The identity secret is made once, readable by its owner alone, and then
// only read: a file that does not hold one is an error, never replaced (that
// would give the player's ranked identity away).
TEST_F(Files, TheIdentitySecretIsMadeOnceForItsOwnerOnly) {
  auto first = identitySecret();
  ASSERT_TRUE(first.has_value()) << first.error().text();
  EXPECT_THAT(*first, MatchesRegex("[0-9a-f]{64}"));
  struct stat st{};
  ASSERT_EQ(stat(identityPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto again = identitySecret();
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, *first);

  { std::ofstream(identityPath()) << "not a secret\n"; }
  auto damaged = identitySecret();
  ASSERT_FALSE(damaged.has_value());
  EXPECT_THAT(damaged.error().text(), HasSubstr("does not hold a secret"));
  EXPECT_THAT(damaged.error().text(), Not(HasSubstr(*first)));
  std::ifstream in(identityPath());
  std::string kept((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(kept, "not a secret\n");
}

TEST_F(Files, WhatLoadsFromTheSettingsFile) {
  struct Case {
    const char* name;
    std::optional<std::string> text;  // none: no file
    bool loaded;
    config want;
  } cases[] = {
      {"missing", std::nullopt, false, {}},
      {"malformed", "{\"name\":\"ann\",", false, {}},
      {"not an object", "[\"ann\"]", false, {}},
      {"a field of the wrong type", "{\"name\":\"ann\",\"threads\":\"4\"}", false, {}},
      {"empty name ignores the rest",
       "{\"name\":\"\",\"machine\":\"pc\",\"threads\":4,\"lang\":\"ja\"}",
       false,
       {}},
      {"no name", "{\"machine\":\"pc\"}", false, {}},
      {"machine absent",
       "{\"name\":\"ann\",\"threads\":-2}",
       true,
       {.Name = "ann", .Machine = std::nullopt, .Preset = "", .Threads = -2, .ASCII = false, .Lang = ""}},
      {"machine empty",
       "{\"name\":\"ann\",\"machine\":\"\"}",
       true,
       {.Name = "ann", .Machine = "", .Preset = "", .Threads = 0, .ASCII = false, .Lang = ""}},
      {"every key, unknown keys ignored",
       "{\"name\":\"ann\",\"machine\":\"pc\",\"preset\":\"p\",\"threads\":3,\"ascii\":true,\"lang\":\"ja\","
       "\"x\":{}}",
       true,
       {.Name = "ann", .Machine = "pc", .Preset = "p", .Threads = 3, .ASCII = true, .Lang = "ja"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(configDir());
    if (c.text) dir_.write(configPath(), *c.text);
    const loadedConfig got = loadConfig();
    EXPECT_EQ(got.loaded, c.loaded);
    EXPECT_EQ(got.cfg.Name, c.want.Name);
    EXPECT_EQ(got.cfg.Machine, c.want.Machine);
    EXPECT_EQ(got.cfg.Preset, c.want.Preset);
    EXPECT_EQ(got.cfg.Threads, c.want.Threads);
    EXPECT_EQ(got.cfg.ASCII, c.want.ASCII);
    EXPECT_EQ(got.cfg.Lang, c.want.Lang);
  }
  // A file that cannot be read.
  std::filesystem::remove_all(configDir());
  std::filesystem::create_directories(configPath());  // a folder where the file should be
  EXPECT_FALSE(loadConfig().loaded);
}

TEST_F(Files, SaveWritesIndentedJsonAndReadsBack) {
  config cfg{.Name = "ann \"a\"", .Machine = "", .Preset = "", .Threads = -1, .ASCII = true, .Lang = "ja"};
  ASSERT_FALSE(saveConfig(cfg));
  EXPECT_EQ(
      dir_.read(configPath()),
      "{\n  \"name\": \"ann \\\"a\\\"\",\n  \"machine\": \"\",\n  \"threads\": -1,\n  \"ascii\": true,\n"
      "  \"lang\": \"ja\"\n}");
  struct stat st {};
  ASSERT_EQ(stat(configPath().c_str(), &st), 0);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0644u & ~mask);
  const loadedConfig back = loadConfig();
  ASSERT_TRUE(back.loaded);
  EXPECT_EQ(back.cfg.Machine, std::optional<std::string>(""));

  // Never asked for a machine: no machine key; a preset is written back.
  cfg.Machine.reset();
  cfg.Preset = "quick";
  ASSERT_FALSE(saveConfig(cfg));
  const std::string text = dir_.read(configPath());
  EXPECT_THAT(text, Not(HasSubstr("machine")));
  EXPECT_THAT(text, HasSubstr("\"preset\": \"quick\""));
  // No temporary file stays beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(configDir()), {}), 1);
}

TEST_F(Files, AFailedSaveLeavesTheOldFileWhole) {
  const config old{.Name = "ann", .Machine = "pc", .Preset = "", .Threads = 0, .ASCII = false, .Lang = ""};
  ASSERT_FALSE(saveConfig(old));
  const std::string before = dir_.read(configPath());
  config next = old;
  next.Name = "bob";
  {
    const support::FileSizeLimit full(16);  // the disk fills during the write
    EXPECT_TRUE(saveConfig(next));
  }
  EXPECT_EQ(dir_.read(configPath()), before);
  EXPECT_EQ(loadConfig().cfg.Name, "ann");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(configDir()), {}), 1);
}

TEST_F(Files, TheSettingsFolderAndItsParentsAreMadeWith0755) {
  setenv("XDG_CONFIG_HOME", (dir_ / "made/here").c_str(), 1);
  const mode_t old = umask(0);  // the bits as asked for, not as the umask leaves them
  const Error err =
      saveConfig({.Name = "ann", .Machine = "", .Preset = "", .Threads = 0, .ASCII = false, .Lang = ""});
  umask(old);
  ASSERT_FALSE(err) << err.text();
  for (const char* folder : {"made", "made/here", "made/here/kolvimet"}) {
    struct stat st {};
    ASSERT_EQ(stat((dir_ / folder).c_str(), &st), 0) << folder;
    EXPECT_EQ(st.st_mode & 0777, 0755u) << folder;
  }
}

// The settings file is read no further than the size a settings file can
// have: a pipe that never ends (or a huge file) cannot hold up the start.
TEST_F(Files, TheSettingsFileIsReadWithABound) {
  std::filesystem::create_directories(configDir());
  ASSERT_EQ(mkfifo(configPath().c_str(), 0600), 0);
  std::promise<void> done;
  std::jthread writer([&done, path = configPath()] {
    std::ofstream out(path, std::ios::binary);
    out << std::string((1 << 20) + 1, ' ') << std::flush;  // one byte past the bound
    done.get_future().wait();                              // and the pipe held open
  });
  auto loaded = std::async(std::launch::async, [] { return loadConfig(); });
  EXPECT_TRUE(support::Eventually(
      [&loaded] { return loaded.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  done.set_value();
  EXPECT_FALSE(loaded.get().loaded);
}

// A finished match on a record: this client (alice) is player 1.
std::unique_ptr<ui::UI> finished(int64_t id, int winner, std::array<int, 2> points, bool ghost) {
  proto::Match m = fx::sampleMatch();
  m.ID = id;
  if (ghost) m.Ghost = proto::GhostInfo{.Player = 0, .MatchID = 3, .RecordedAt = {}};
  auto u = ui::newUI();
  u->handle(fx::matchMsg(m));
  proto::Verdict v;
  v.ID = id;
  v.Points = points;
  v.Winner = winner;
  u->handle(fx::verdictMsg(v));
  return u;
}

TEST_F(Files, HistoryAndMatchLogLines) {
  struct Case {
    int64_t id;
    int winner;
    bool ghost;
    std::string result;   // history
    std::string logTail;  // match log, from the number on
  } cases[] = {
      {28, -1, false, "DRAW",
       "#00028\tA alice AMD Ryzen 9 7950X 16-Core Processor 16T\tB bob Intel(R) Xeon(R) Platinum 8480+ "
       "Sapphire "
       "Rapids Engineering Sample CPU @ 2.00GHz 8T\t3-2\tDRAW\n"},
      {123456, 1, false, "WIN",
       "#123456\tA alice AMD Ryzen 9 7950X 16-Core Processor 16T\tB bob Intel(R) "
       "Xeon(R) Platinum 8480+ Sapphire Rapids Engineering Sample CPU @ 2.00GHz 8T\t3-2\tWIN A\n"},
      {7, 0, true, "LOSE",
       "#00007\tA alice AMD Ryzen 9 7950X 16-Core Processor 16T\tB bob (ghost) Intel(R) Xeon(R) "
       "Platinum 8480+ Sapphire Rapids Engineering Sample CPU @ 2.00GHz 8T\t3-2\tWIN B\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    std::filesystem::remove_all(configDir());
    auto u = finished(c.id, c.winner, {2, 3}, c.ghost);
    ASSERT_FALSE(addHistory(*u, historyPath()));
    ASSERT_FALSE(addHistory(*u, historyPath()));
    // Two entries, two whole lines, each as the record gives it.
    std::istringstream history(dir_.read(historyPath()));
    std::vector<std::string> lines;
    for (std::string line; std::getline(history, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& line : lines) {
      EXPECT_THAT(line, MatchesRegex(R"(\{"at":"[0-9-]+T[0-9:.]+Z",.*\})"));
      EXPECT_EQ(
          line.substr(line.find(",\"match\"")),
          ",\"match\":" + std::to_string(c.id) +
              ",\"me\":\"alice\",\"opp\":\"bob\",\"opp_cpu\":\"Intel(R) Xeon(R) Platinum 8480+ Sapphire "
              "Rapids Engineering Sample CPU @ 2.00GHz\",\"ghost\":" +
              (c.ghost ? "true" : "false") + ",\"points\":[3,2],\"result\":\"" + c.result + "\"}");
    }

    const auto log = dir_ / "logs.txt";
    ASSERT_FALSE(writeLog(*u, log));
    const std::string text = dir_.read(log);
    std::filesystem::remove(log);
    EXPECT_THAT(text, MatchesRegex(R"([0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z	.*)"));
    EXPECT_EQ(text.substr(text.find('\t') + 1), c.logTail);
  }
  // The match log's folder is never made.
  auto u = finished(1, 1, {1, 0}, false);
  EXPECT_TRUE(writeLog(*u, dir_ / "missing" / "log.txt"));
}

// A history line of ours is a few hundred bytes: one longer than 64 KiB is
// skipped without being read whole, and the lines after it still count.
TEST_F(Files, HistoryLinesAreCappedAt64KiB) {
  auto line = [](int64_t match, size_t size) {
    historyEntry e{.At = {},
                   .Match = match,
                   .Me = "",
                   .Opp = "bob",
                   .OppCPU = "",
                   .Ghost = false,
                   .Points = {3, 2},
                   .Result = "WIN"};
    e.Me = std::string(size - encodeHistory(e).size(), 'm');
    return encodeHistory(e);
  };
  const size_t kCap = 64 << 10;
  dir_.write(historyPath(), line(1, 200) + "\n" + line(2, kCap) + "\n" + line(3, kCap + 1) + "\n" +
                                std::string(3 * kCap, 'x') + "\n" +
                                line(4, 200));  // the last without its end
  std::vector<int64_t> read;
  for (const historyEntry& e : readHistory(historyPath())) read.push_back(e.Match);
  EXPECT_EQ(read, (std::vector<int64_t>{1, 2, 4}));
}

TEST_F(Files, ConnectionLogWhereAndSuffix) {
  session s;
  s.server = "ws://127.0.0.1:8470/agent";
  auto u = ui::newUI();
  EXPECT_EQ(disconnectWhere(*u), "before the match");
  u->handle(fx::matchMsg(fx::sampleMatch()));
  EXPECT_EQ(disconnectWhere(*u), "#42");
  u->handle(fx::startMsg("memlat-single"));
  EXPECT_EQ(disconnectWhere(*u), "#42 memlat-single run 0 0.0s");
  u->handle(fx::progressMsg(true, "memlat-single", 0, 10, 3s));
  u->handle(fx::progressMsg(false, "memlat-single", 1, 10, 2500ms));
  u->handle(fx::progressMsg(true, "memlat-single", 1, 10, 2400ms));
  EXPECT_EQ(disconnectWhere(*u), "#42 memlat-single run 2 2.5s");

  const std::string suffix = logDisconnect(s, *u, Error("サーバーとの接続が切れた: eof\nsecond\tline"));
  EXPECT_EQ(suffix, "\n (recorded in " + (configDir() / "connection.log").string() + ")");
  const std::string line = dir_.read(configDir() / "connection.log");
  EXPECT_THAT(
      line,
      MatchesRegex(R"([0-9T:-]+Z	ws://127.0.0.1:8470/agent	#42 memlat-single run 2 2.5s	)"
                   R"(サーバーとの接続が切れた: eofsecondline
)"));

  u->handle(fx::verdictMsg(proto::Verdict{}));
  EXPECT_EQ(disconnectWhere(*u), "#42 memlat-single run 2 2.5s finished");

  ui::Display().lang = "ja";
  EXPECT_THAT(logDisconnect(s, *u, Error("x")), ::testing::StartsWith("\n (記録: "));
  // The log cannot be written: no suffix.
  std::filesystem::remove(configDir() / "connection.log");
  std::filesystem::create_directories(configDir() / "connection.log");
  EXPECT_EQ(logDisconnect(s, *u, Error("x")), "");
}

}  // namespace
}  // namespace strelvane::app
