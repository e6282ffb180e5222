// The history view: what it counts and lists from the history file, and
// which typed numbers it fetches. The fetch from a real server is in the
// whole-program tests.
#include "app/history_view.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/config_file.h"
#include "base/format.h"
#include "dialog_test.h"
#include "support/fake_site.h"

namespace strelvane::app {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class HistoryView : public DialogTest {
 protected:
  void SetUp() override {
    s_.server = "ws://127.0.0.1:1/agent";  // nothing answers there
  }
  session s_;
};

TEST_F(HistoryView, CountsAllAndListsTheNewest15) {
  const char* results[] = {"WIN", "LOSE", "DRAW", "WIN", "odd"};
  std::string file;
  for (int i = 1; i <= 20; ++i) {
    file += Sprintf(
        R"({"at":"2026-03-%02dT0%d:05:00+09:00","match":%d,"me":"me","opp":"op%d\u0007","opp_cpu":"X",)"
        R"("ghost":%s,"points":[%d,%d],"result":"%s"})"
        "\n",
        i, i % 10, 100 + i, i, i == 20 ? "true" : "false", i, 8 - i % 8, results[i % 5]);
    if (i == 3) file += "not json\n\n{\"match\":0,\"result\":\"WIN\"}\n[1,2]\n{\"match\":\"7\"}\n";
  }
  dir_.write(historyPath(), file);
  type("");
  const std::string shown = screen([&] { showHistory(s_); });
  // Results by i % 5: WIN, LOSE, DRAW, WIN, and one the view does not know
  // (drawn in the count, blank in the list). Times are UTC here.
  EXPECT_THAT(shown, HasSubstr(" 20 matches  won 8  lost 4  drawn 8\n\n"));
  EXPECT_THAT(shown, HasSubstr(" 03/19 15:05  #00120  WIN       20-4  vs op20 (ghost)\n"
                               " 03/19 00:05  #00119            19-5  vs op19\n"
                               " 03/17 23:05  #00118  WIN       18-6  vs op18\n"
                               " 03/16 22:05  #00117  DRAW      17-7  vs op17\n"));
  EXPECT_THAT(shown, HasSubstr("#00106"));
  EXPECT_THAT(shown, Not(HasSubstr("#00105")));
  EXPECT_THAT(shown, HasSubstr("\n log: " + historyPath().string() + "\n"));
}

TEST_F(HistoryView, ExtremeFiguresInTheFileKeepTheRowsShape) {
  dir_.write(historyPath(),
             R"({"at":"2026-03-01T00:05:00Z","match":9223372036854775807,"me":"me","opp":"op",)"
             R"("ghost":false,"points":[2147483647,-2147483648],"result":"WIN"})"
             "\n");
  type("");
  const std::string shown = screen([&] { showHistory(s_); });
  EXPECT_THAT(shown, HasSubstr(" 03/01 00:05  #>9999999  WIN       >99-0  vs op\n"));
}

TEST_F(HistoryView, TypedNumbers) {
  const std::string loadFailed =
      " could not load match #28 (it may be from an older version, or the server is unreachable)\n";
  const std::string hint = " enter a match number such as 28\n";
  const std::string prompt = "\n match number = full result, Enter = back > ";
  struct Case {
    const char* typed;
    std::vector<std::string> after;  // what follows each prompt, in order
  } cases[] = {
      {"#28\n28\n\n", {loadFailed, loadFailed, ""}},
      {"-3\nabc\n# 28\n+28\n0\n", {hint, hint, hint, loadFailed, ""}},
      {"#\n28\n", {""}},
      {"28\n", {loadFailed, ""}},  // then the end of input
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    type(c.typed);
    const std::string shown = screen([&] { showHistory(s_); });
    std::string want;
    for (const std::string& a : c.after) want += prompt + a;
    EXPECT_EQ(shown.substr(shown.find(prompt)), want);
  }
}

// A site whose record of match 28 carries terminal escapes (a title change
// and a colour) in every text: the result box shows the texts without them.
TEST_F(HistoryView, EscapesInASitesRecordNeverReachTheTerminal) {
  const std::string evil = R"(\u001b]0;owned\u0007\u001b[31m)";
  const std::string hello = R"("os":"linux)" + evil + R"(","arch":"amd64)" + evil + R"(","cpu":"X)" + evil +
                            R"(","bench":"b)" + evil + R"(","go":"gcc)" + evil + R"(","rev":"r)" + evil +
                            R"(")";
  const std::string record =
      R"({"id":28,"started_at":"2026-02-03T04:05:06Z","duration_ns":10000000000,"runs":2,"mode":"ranked)" +
      evil + R"(","players":[{"hello":{"name":"ann)" + evil + R"(","machine":"pc)" + evil + R"(",)" + hello +
      R"(}},{"hello":{"name":"bob)" + evil + R"(",)" + hello + R"(}}],)" +
      R"("verdict":{"events":[{"event":"hash-single)" + evil + R"(","rate":[10,20],"errors":["",")" + evil +
      R"("],"winner":1,"margin_percent":100}],"points":[0,1],"winner":1,"by":"points)" + evil + R"("}})";
  support::FakeSite site(support::EveryRequest(200, record));
  s_.server = site.server();
  type("28\n");
  const std::string shown = screen([&] { showHistory(s_); });
  EXPECT_EQ(site.requests().at(0), "GET /api/match/28 HTTP/1.1");
  const std::string box = shown.substr(shown.find("\n match number = "));
  EXPECT_THAT(box, HasSubstr("MATCH  #00028"));
  EXPECT_THAT(box, HasSubstr("ann]0;owned[31m"));
  EXPECT_EQ(box.find('\x1b'), std::string::npos) << box;
  EXPECT_EQ(box.find('\x07'), std::string::npos) << box;
}

TEST_F(HistoryView, NoFileNoMatches) {
  type("\n");
  const std::string shown = screen([&] { showHistory(s_); });
  EXPECT_THAT(shown, HasSubstr(" no matches yet.\n\n log: " + historyPath().string() + "\n"));
  ui::Display().lang = "ja";
  type("\n");
  EXPECT_THAT(screen([&] { showHistory(s_); }), HasSubstr(" まだ対戦していません。\n\n 記録: "));
}

}  // namespace
}  // namespace strelvane::app
