// The whole menu in this process against a site on loopback that answers
// every request: the screen as text with the rank, the online count, the
// recent matches and an offered update, the requests it made (presence on
// arrival, the leave notice at the end), and the language rule.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "app/menu.h"
#include "dialog_test.h"
#include "site/instance.h"
#include "site/update_check.h"
#include "support/fake_site.h"
#include "support/live_console.h"
#include "support/tcp.h"
#include "support/wait.h"

namespace strelvane::app {
namespace {

using ::testing::HasSubstr;

// The site's answers: an update on offer, one recent match, a rank, three
// players online.
std::vector<support::FakeSite::Route> siteAnswers() {
  return {
      {"/api/version",
       {200, R"j({"version":"0.7.0","id":"0.7.0+abcdef1","text":"v0.7.0 (abcdef1)","files":{")j" +
                 site::platformKey() + R"j(":{"url":"https://127.0.0.1:1/f","size":1,"sha256":"00"}}})j"}},
      {"/api/matches",
       {200, R"([{"id":7,"at":"2026-02-03T04:05:06Z","names":["ann","bob"],"points":[5,3],"winner":0}])"}},
      {"/api/rank?", {200, R"({"tier":"gold","league":"light","score":57.2,"rp":1234,"ranked_matches":9})"}},
      {"/api/online?", {200, R"({"online":3})"}},
  };
}

class MenuScreen : public DialogTest {
 protected:
  void SetUp() override {
    setenv("COLUMNS", "160", 1);
    s_.server = site_.server();
    s_.cfg.Name = "ann";
    s_.cfg.Machine = "box";
  }

  // Runs the menu on a live console and returns all it wrote. First it
  // waits until a drawing shows each of `wanted`: the menu draws once the
  // site has answered or its first wait is over, so after each drawing that
  // lacks one it types "r", which draws again with what has arrived since.
  // Then it types `typed`, and the input ends.
  std::string run(const std::vector<std::string>& wanted, const std::string& typed) {
    std::string out;
    bool shown = false;
    {
      support::LiveConsole console(dir_ / "console");
      std::jthread task([this] { menu(s_, [] { return std::stop_token{}; }); });
      size_t answered = 0;  // drawings answered with "r"
      shown = support::Eventually([&] {
        const std::string screen = console.screen();
        const size_t at = screen.rfind(kClear);
        if (at == std::string::npos || !screen.ends_with("> ")) return false;  // not at a prompt yet
        const std::string drawing = screen.substr(at);
        if (std::all_of(wanted.begin(), wanted.end(),
                        [&](const std::string& w) { return drawing.find(w) != std::string::npos; })) {
          return true;
        }
        const size_t drawings = count(screen, kClear);
        if (drawings > answered) {
          console.type("r\n");
          answered = drawings;
        }
        return false;
      });
      console.type(typed);
      console.endInput();
      task.join();
      out = console.screen();
    }
    EXPECT_TRUE(shown) << out;
    return out;
  }

  static constexpr const char* kClear = "\x1b[2J\x1b[H";
  static size_t count(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
  }

  support::FakeSite site_{siteAnswers()};
  session s_;
};

TEST_F(MenuScreen, EverythingTheSiteKnows) {
  const std::string out = run({"online 3\n", "UPDATE v0.7.0", " rank      GOLD", "│ #7 "}, "u\n0\n");
  EXPECT_THAT(out, HasSubstr("online 3\n"));
  EXPECT_THAT(out, HasSubstr("\n  UPDATE v0.7.0 (abcdef1)   press U to update\n\n"));
  EXPECT_THAT(out, HasSubstr(" name      ann  @ box"));
  EXPECT_THAT(out, HasSubstr(" rank      GOLD  1234 RP  (light league)   score 57 · 9 ranked"));
  EXPECT_THAT(out, HasSubstr(" match     8 events x 2 runs x 10s, about 3m"));
  EXPECT_THAT(out, HasSubstr("│ RECENT MATCHES\n"));
  EXPECT_THAT(out, HasSubstr("│ #7   02/03 ann 5-3 bob\n"));
  EXPECT_THAT(out,
              HasSubstr("  U  update                            switch to v0.7.0 (abcdef1) and restart"));
  // The manifest is unsigned (and nothing answers where the file is): the
  // update fails and says where else to get it.
  EXPECT_THAT(out, HasSubstr("\n could not update: "));
  EXPECT_THAT(out, HasSubstr("\n you can also get the new one at http://127.0.0.1:"));
  EXPECT_TRUE(out.ends_with("\x1b[2J\x1b[H"));

  const std::vector<std::string> requests = site_.requests();
  const std::string home = "GET /api/online?home=" + site::instanceID().value() + " HTTP/1.1";
  EXPECT_THAT(requests, ::testing::Contains("GET /api/version HTTP/1.1"));
  EXPECT_THAT(requests, ::testing::Contains("GET /api/matches HTTP/1.1"));
  EXPECT_THAT(requests, ::testing::Contains(home));
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back(), "GET /api/online?home=" + site::instanceID().value() + "&leave=1 HTTP/1.1");
}

// "U" when the site cannot be reached says that the check failed and why,
// never that this is the latest version; a site that publishes no build
// (404) does mean that.
TEST_F(MenuScreen, UpdateCheckFailureToldApartFromNoNewerBuild) {
  int port = 0;
  const int probe = support::ListenLoopback(port);
  ASSERT_GE(probe, 0);
  close(probe);  // a stopped site: nothing listens there any more
  s_.server = "ws://127.0.0.1:" + std::to_string(port) + "/agent";
  std::string out = run({}, "u\n0\n");
  EXPECT_THAT(out, ::testing::ContainsRegex("\n update check failed: [^\n]*connect"));
  EXPECT_THAT(out, ::testing::Not(HasSubstr("latest version")));
  ui::Display().lang = "ja";
  out = run({}, "u\n0\n");
  EXPECT_THAT(out, ::testing::ContainsRegex("\n 更新の確認に失敗しました: [^\n]*connect"));
  ui::Display().lang = "";

  support::FakeSite noBuild({{"/api/online?", {200, R"({"online":3})"}}});
  s_.server = noBuild.server();
  EXPECT_THAT(run({}, "u\n0\n"), HasSubstr("\n you have the latest version\n"));
}

TEST_F(MenuScreen, CommandLineOverridesAndJapanese) {
  s_.dur = std::chrono::seconds(90);
  s_.runs = 1;
  ui::Display().lang = "ja";
  const std::string out = run({"オンライン 3"}, "x\n");
  EXPECT_THAT(out, HasSubstr(" 対戦条件  コマンドで指定: 1回 × 1m30s"));
  EXPECT_THAT(out, HasSubstr("オンライン 3"));
  EXPECT_THAT(out, HasSubstr("\n 1〜7(常設は 1H / 3H)か 0 を入力してください\n"));
  EXPECT_THAT(out, HasSubstr("番号を入力して Enter (Enter だけなら 1、R で更新) > "));
}

}  // namespace
}  // namespace strelvane::app
