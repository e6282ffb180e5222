// The menu's screen pieces as the terminal shows them: the header with the
// online count, the two columns and when the side column is left out, and
// the recent-matches column; and the whole menu on an 80-column terminal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "app/header.h"
#include "app/menu.h"
#include "app/online_badge.h"
#include "app/recent_column.h"
#include "app/two_columns.h"
#include "base/json.h"
#include "dialog_test.h"
#include "sys/version.h"
#include "ui/display.h"
#include "ui/layout.h"

namespace strelvane::app {
namespace {

using ::testing::ElementsAre;

// What `draw` writes to standard output, with the terminal `columns` wide
// (standard output is captured into a file, so the width comes from COLUMNS).
template <typename F>
std::string onScreen(int columns, F draw) {
  setenv("COLUMNS", std::to_string(columns).c_str(), 1);
  ::testing::internal::CaptureStdout();
  draw();
  return ::testing::internal::GetCapturedStdout();
}

class MenuLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::Display() = ui::DisplayState{.color = false, .lang = "", .ascii = false};
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override { ui::Display() = ui::DisplayState{}; }
};

std::vector<std::string> linesOfWidth(std::initializer_list<int> widths) {
  std::vector<std::string> lines;
  for (int w : widths) lines.push_back(std::string(static_cast<size_t>(w), 'x'));
  return lines;
}

TEST_F(MenuLayout, SideColumnWidthFromTheTerminal) {
  struct Case {
    int columns, left, side;
  } cases[] = {
      {100, 60, 35},  // 100 - 60 - 5
      {100, 70, 0},   // 25 would be below 28: no side column
      {100, 67, 28},  // just room
      {100, 20, 46},  // capped
  };
  for (const Case& c : cases) {
    besideWidths w;
    onScreen(c.columns, [&] { w = besideLayout(linesOfWidth({3, c.left, 1})); });
    EXPECT_EQ(w.left, c.left);
    EXPECT_EQ(w.side, c.side) << c.columns << " columns, left " << c.left;
  }
}

TEST_F(MenuLayout, TwoColumnsSideBySide) {
  int askedWidth = 0, askedRows = 0;
  const std::string screen = onScreen(40, [&] {
    printBeside({"ab", "abcd", "a"}, [&](int width, int rows) {
      askedWidth = width;
      askedRows = rows;
      return std::vector<std::string>{"R1", "R2", "R3", "R4"};
    });
  });
  EXPECT_EQ(askedWidth, 31);  // 40 - 4 - 5
  EXPECT_EQ(askedRows, 8);    // 3 lines - 2, but at least 8
  EXPECT_EQ(screen,
            "ab    │ R1\n"
            "abcd  │ R2\n"
            "a     │ R3\n"
            "      │ R4\n");

  std::vector<std::string> tall(12, "x");
  onScreen(60, [&] {
    printBeside(tall, [&](int, int rows) {
      askedRows = rows;
      return std::vector<std::string>{};
    });
  });
  EXPECT_EQ(askedRows, 10);
}

TEST_F(MenuLayout, NarrowTerminalShowsTheLeftColumnAlone) {
  bool asked = false;
  const std::string screen = onScreen(42, [&] {  // 42 - 10 - 5 leaves 27 columns: too few
    printBeside({" name  ann", " rank  …"}, [&](int, int) {
      asked = true;
      return std::vector<std::string>{"RECENT MATCHES"};
    });
  });
  EXPECT_FALSE(asked);
  EXPECT_EQ(screen, " name  ann\n rank  …\n");
}

TEST_F(MenuLayout, SideLinesCutAtTheSideWidth) {
  // A match number too long for the column would reach past the edge.
  const std::string screen = onScreen(40, [&] {
    printBeside({"ab"}, [&](int, int) { return std::vector<std::string>{std::string(40, '9')}; });
  });
  EXPECT_EQ(screen, "ab  │ " + std::string(33, '9') + "\n");  // 40 - 2 - 5 columns
}

// The whole menu on an 80-column terminal, the site out of reach: no line
// reaches the last column, so the terminal splits no word; a note too long
// for its row goes on in the rows below, under its own start.
class MenuAt80Columns : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    setenv("COLUMNS", "80", 1);
    s_.server = "ws://127.0.0.1:1/agent";  // refused at once
    s_.cfg.Name = "ann";
    s_.cfg.Machine = "box";
  }
  // The menu's screen for `typed`, one entry per line, the clear codes gone.
  std::vector<std::string> lines(const std::string& typed) {
    type(typed);
    return screenLines(screen([this] { menu(s_, [] { return std::stop_token{}; }); }));
  }
  session s_;
};

TEST_F(MenuAt80Columns, KeepsWordsWhole) {
  for (const char* lang : {"en", "ja"}) {
    ui::Display().lang = lang;
    // "2h" leaves a message under the menu.
    const std::vector<std::string> rows = lines("2h\n0\n");
    for (const std::string& row : rows) EXPECT_LT(ui::vis(row), 80) << lang << ": " << row;
    if (std::string(lang) == "en") {
      const std::string item1 = "  1  Ranked (real opponents only)      RP moves; after 2 min, unranked real";
      const auto at = std::find(rows.begin(), rows.end(), item1);
      ASSERT_NE(at, rows.end());
      ASSERT_NE(at + 1, rows.end());
      EXPECT_EQ(*(at + 1), std::string(39, ' ') + "opponents too");
      EXPECT_NE(std::find(rows.begin(), rows.end(),
                          " 2 includes ghost matches, so it cannot be a standby. Use 1H or 3H."),
                rows.end());
    }
  }
}

TEST_F(MenuLayout, HeaderWithTheOnlineCount) {
  session s;
  s.server = "ws://127.0.0.1:8470/agent";
  const std::string brand = " STRELVANE  " + sys::String() + "  127.0.0.1:8470";
  std::string line60;
  for (int i = 0; i < 60; ++i) line60 += "─";

  const std::string badge = onlineBadge(proto::online{12});
  EXPECT_EQ(badge, "online 12");
  const std::string header = onScreen(100, [&] { headerRight(s, badge, 60); });
  EXPECT_EQ(header,
            "\n" + brand + std::string(60 - brand.size() - 9, ' ') + "online 12\n " + line60 + "\n\n");

  // No right-hand text: the brand alone; a server text that is no URL shown whole.
  s.server = "not a url";
  EXPECT_EQ(onScreen(100, [&] { headerRight(s, "", 0); }),
            "\n STRELVANE  " + sys::String() + "  not a url\n " + line60 + "\n\n");

  EXPECT_EQ(onlineBadge(std::nullopt), "online ─");
  ui::Display().lang = "ja";
  EXPECT_EQ(onlineBadge(std::nullopt), "オンライン ─");
  ui::Display().color = true;
  EXPECT_EQ(onlineBadge(proto::online{3}), "\x1b[2mオンライン \x1b[0m\x1b[1m3\x1b[0m");
}

proto::recentMatch played(int64_t id, const char* at, std::string a, std::string b, int64_t pa, int64_t pb,
                          int winner, bool ghost = false) {
  proto::recentMatch m;
  m.ID = id;
  m.At = ParseRFC3339(at).value();
  m.Names = {std::move(a), std::move(b)};
  m.Points = {pa, pb};
  m.Winner = winner;
  if (ghost) m.Ghost = proto::recentGhost{1};
  return m;
}

TEST_F(MenuLayout, RecentMatchesColumn) {
  const std::string rule = [] {
    std::string r;
    for (int i = 0; i < 30; ++i) r += "─";
    return r;
  }();
  EXPECT_THAT(recentLines(std::nullopt, false, 30, 8), ElementsAre("RECENT MATCHES", rule, "…"));
  EXPECT_THAT(recentLines(std::nullopt, true, 30, 8), ElementsAre("RECENT MATCHES", rule, "could not load"));
  EXPECT_THAT(recentLines(std::vector<proto::recentMatch>{}, true, 30, 8),
              ElementsAre("RECENT MATCHES", rule, "no matches yet"));

  const std::vector<proto::recentMatch> list = {
      played(7, "2026-02-03T04:05:06Z", "ann", "bob", 5, 3, 0),
      // Control characters removed; names cut to (30 - 12 - 7) / 2 = 5 columns.
      played(1234, "2026-12-31T23:59:59Z", "very\x1b long name", "b\x07ob", 10, 12, 1),
      // The ghost tag leaves (30 - 11 - 5 - 6) / 2 = 4 columns for each name.
      played(9, "2026-01-01T00:00:00Z", "someone", "ghostly", 1, 0, 0, true),
      played(10, "2026-01-01T00:00:00Z", "cut", "off", 0, 0, -1),
  };
  EXPECT_THAT(recentLines(list, true, 30, 3),
              ElementsAre("RECENT MATCHES", rule, "#7   02/03 ann 5-3 bob", "#1234 12/31 ver… 10-12 bob",
                          "#9   01/01 so… 1-0 gh… ghost"));
}

TEST_F(MenuLayout, FiguresFromTheSiteKeepToTheirColumns) {
  EXPECT_EQ(onlineBadge(proto::online{INT64_MAX}), "online >99999");
  EXPECT_EQ(onlineBadge(proto::online{-5}), "online 0");
  const std::vector<proto::recentMatch> list = {
      played(INT64_MAX, "2026-02-03T04:05:06Z", "ann", "bob", INT64_MAX, INT64_MIN, 0)};
  EXPECT_EQ(recentLines(list, true, 30, 8).at(2), "#>9999999 02/03 ann >99-0 bob");
}

TEST_F(MenuLayout, RecentMatchWinnerInBold) {
  ui::Display().color = true;
  const auto lines = recentLines(
      std::vector<proto::recentMatch>{played(3, "2026-02-03T04:05:06Z", "ann", "bob", 1, 2, 1)}, true, 40, 8);
  EXPECT_EQ(lines.at(2), "\x1b[2m#3   02/03 \x1b[0mann 1-2 \x1b[1mbob\x1b[0m");
}

}  // namespace
}  // namespace strelvane::app
