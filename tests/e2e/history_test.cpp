// The history view against a real zentrik-server: a match the server
// finished is listed among the newest 15 of 20 history entries, and both
// "#28" and "28" show its full result as the site keeps it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <thread>

#include "app/dialog_test.h"
#include "app/history_view.h"
#include "base/format.h"
#include "scripted_player.h"
#include "support/process.h"

namespace strelvane::e2e {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

using HistoryAgainstServer = app::DialogTest;

// Plays one match between two scripted clients on a live server, then writes a local history that
// names it and drives the history view with typed input. The match must be finished before the
// view asks for it, and its number must equal the one in the file. The captured screen is cut at
// its prompts to compare the two answers.
TEST_F(HistoryAgainstServer, APastMatchByNumberWithOrWithoutTheHash) {
  support::ServerProcess srv(
      dir_ / "server", {"--events", "hash-single", "--duration", "300ms", "--runs", "1", "--lead-in", "0s"});
  ASSERT_FALSE(srv.address().empty()) << srv.process().Err();
  // The server numbers matches from its counter: the next one is #28.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(srv.db().c_str(), &db), SQLITE_OK);
  // Must come before the players connect: with the counter at 27 the match takes 28, which the
  // history and expectations below hard-code.
  EXPECT_EQ(
      sqlite3_exec(db, "UPDATE counters SET value = 27 WHERE name = 'match'", nullptr, nullptr, nullptr),
      SQLITE_OK);
  sqlite3_close(db);
  auto me = server::testing::TestClient::Dial(srv.address());
  auto rival = server::testing::TestClient::Dial(srv.address());
  ASSERT_TRUE(me && rival);
  Played mine, theirs;
  // PlayScripted blocks until its verdict and a match needs both sides, so the rival gets its own
  // thread, joined before any assertion can leave the test.
  std::thread t([&] { theirs = PlayScripted(**rival, "rival", {}); });
  mine = PlayScripted(**me, "me", {});
  t.join();
  ASSERT_TRUE(mine.verdict) << mine.error;
  ASSERT_EQ(mine.verdict->ID, 28);

  // 19 older entries, then this match as the newest.
  std::string file;
  for (int i = 1; i <= 20; ++i) {
    const int number = i == 20 ? 28 : 9000 + i;
    file += Sprintf(R"({"at":"2026-03-01T10:%02d:00Z","match":%d,"me":"me","opp":"%s","opp_cpu":"Test CPU",)"
                    R"("ghost":false,"points":[0,0],"result":"DRAW"})"
                    "\n",
                    i, number, i == 20 ? "rival" : "old");
  }
  dir_.write(app::historyPath(), file);

  app::session s;
  s.server = srv.url();
  s.cfg.Name = "me";
  s.cfg.Machine = "";
  type("#28\n28\n\n");
  const std::string shown = screen([&] { app::showHistory(s); });

  EXPECT_THAT(shown, HasSubstr(" 20 matches  won 0  lost 0  drawn 20\n\n"));
  EXPECT_THAT(shown, HasSubstr("  #00028  DRAW      0-0  vs rival\n"));
  // Fifteen rows run from i = 6 (#9006) to i = 20 (#28), so i = 5 is the newest entry left out.
  EXPECT_THAT(shown, HasSubstr("#09006"));
  EXPECT_THAT(shown, Not(HasSubstr("#09005")));

  const std::string prompt = "\n match number = full result, Enter = back > ";
  const size_t first = shown.find(prompt) + prompt.size();
  const size_t second = shown.find(prompt, first) + prompt.size();
  // Unlike first and second, this offset is where its prompt starts, so the last check can require
  // that nothing follows it once the empty line is read.
  const size_t third = shown.find(prompt, second);
  ASSERT_NE(third, std::string::npos) << shown;
  const std::string withHash = shown.substr(first, second - prompt.size() - first);
  const std::string without = shown.substr(second, third - second);
  EXPECT_EQ(withHash, without);
  EXPECT_THAT(withHash, HasSubstr("MATCH  #00028"));
  EXPECT_THAT(withHash, HasSubstr("rival"));
  EXPECT_THAT(withHash, Not(HasSubstr("could not load")));
  EXPECT_EQ(shown.substr(third), prompt);
}

}  // namespace
}  // namespace strelvane::e2e
