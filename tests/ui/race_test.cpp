// The race view: whole screens of a race in progress (with and without the
// side panel, in the ASCII set, in Japanese), the title card, the lead line
// and the leader rule, the event title and strip, and the view's size.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "display_guard.h"
#include "match_fixture.h"
#include "screen_text.h"
#include "ui/card.h"
#include "ui/color.h"
#include "ui/event_title.h"
#include "ui/lane_block.h"
#include "ui/layout.h"
#include "ui/lead_line.h"
#include "ui/race_view.h"

namespace strelvane::ui {
namespace {

using namespace testing;

// left and right with the spaces between that make `width` columns.
std::string row(const std::string& left, const std::string& right, int width) {
  // At least one space separates the two parts even when they do not fit, so such a row comes out
  // wider than `width` rather than running together. Widths are display columns from vis, not
  // bytes.
  return left + sp(std::max(1, width - vis(left) - vis(right))) + right;
}

// An odd remainder goes to the right, and nothing is padded there: empty text in 99 columns gives
// (99 - 0) / 2 = 49 spaces, which is why blank card rows and an empty lead line are expected as
// sp(49).
std::string centred(const std::string& text, int width) { return sp((width - vis(text)) / 2) + text; }

// Tiles of the prime picture: `full` full tiles, then shaded ones, then
// empty ones, `cols` in all, as one picture row.
std::string tiles(int full, const std::vector<std::string>& shaded, int cols) {
  // Each tile is two columns wide and one space joins neighbours, so a row of n tiles takes 3n - 1
  // columns: 92 for 31 tiles, 44 for 15.
  std::vector<std::string> t(static_cast<size_t>(full), "██");
  // A shade is passed as one character and doubled here to fill its two-column tile.
  for (const std::string& s : shaded) t.push_back(s + s);
  while (static_cast<int>(t.size()) < cols) t.emplace_back("· ");
  std::string line;
  // An empty tile ends in a space of its own, so a row that ends in empty tiles keeps a trailing
  // space after the last dot.
  for (size_t i = 0; i < t.size(); ++i) line += (i > 0 ? " " : "") + t[i];
  return line;
}

// The messages put the opponent (bob) at index 0 and this player (alice) at index 1, while the
// screen draws this player as lane A and the opponent as B. A winner of 0 in a score therefore
// shows as a point for B.
class Race : public ::testing::Test {
 protected:
  // Declared before `u`, which is built with its address: the clock must exist first and outlive
  // the UI. Assigning to it is how a test moves time for everything drawn afterwards.
  Time now = kT0;
  std::unique_ptr<UI> u = uiAt(&now);

  Race() {
    // The zone is set for the whole process and is not put back when the test ends.
    setenv("TZ", "UTC", 1);
    tzset();
  }

  // The first event 5 s in: this player at 100 chunks/s with a reading,
  // the opponent at 80.
  void firstEventRunning(int w, int h) {
    u->setSize(w, h);
    u->handle(matchMsg(sampleMatch()));
    // The event starts 5 s after the match arrives. The header's T+ clock counts from this first
    // start, so at kT0 + 10s it reads 00:05.00.
    now = kT0 + 5s;
    u->handle(startMsg("prime-multi"));
    // The reports are handled while the clock still stands at the start of the event. The rates
    // come from the time each report carries: 500 chunks in 5 s is 100 /s, 400 in 5 s is 80 /s, a
    // lead of 25 %.
    u->handle(progressMsg(true, "prime-multi", 0, 500, 5s, proto::Tele{.CPU = 87, .MHz = 4350, .TempC = 71}));
    u->handle(progressMsg(false, "prime-multi", 0, 400, 5s));
    now = kT0 + 10s;
  }

  // The second event started at 30 s, the first won by the opponent; no
  // report yet. `since` is the time into the second event.
  void secondEventStarted(int w, int h, std::chrono::milliseconds since) {
    u->setSize(w, h);
    u->handle(matchMsg(sampleMatch()));
    now = kT0 + 5s;
    u->handle(startMsg("prime-multi"));
    // Winner 0 is the opponent, so the header then reads A 0 - 1 B. The margin of 21.5 appears as
    // +21.5% on the title card and rounded to B+22% in the event strip.
    u->handle(scoreMsg(scoreOf("prime-multi", 1500.25, 1234.56, 0, 21.5)));
    now = kT0 + 30s;
    u->handle(startMsg("memlat-single"));
    now += since;
  }
};

// 100 columns is still too narrow for the side panel. Rows are built to 99 because the last column
// of the terminal stays free, and 5 heading rows plus 25 body rows make the height of 30.
TEST_F(Race, InProgressWithoutTheSidePanel) {
  DisplayGuard display(false, "en", false);
  firstEventRunning(100, 30);
  // 31 tiles a row; alice: 62 of 248 filled, a front of 16 threads.
  const std::string full = sp(5) + tiles(31, {}, 31);
  const std::string empty = sp(5) + tiles(0, {}, 31);
  const std::string front =
      sp(5) + tiles(0, {"▓", "▓", "▓", "▓", "▓", "▒", "▒", "▒", "▒", "▒", "░", "░", "░", "░", "░"}, 31);
  // bob: two packages of 45 columns, 15 tiles a row, a front of 4 threads.
  const std::string pkgFull = padR(tiles(15, {}, 15), 45);
  // A package has 7 rows of 15 tiles, one full row and 6 tiles of the next filled: 21 of 105, or
  // 20 %. Against alice's 62 of 248, or 25 %, that is the same 4 to 5 as their chunk counts, 400
  // and 500.
  const std::string pkgFront = padR(tiles(6, {"▓", "▒", "░"}, 15), 45);
  const std::string pkgEmpty = padR(tiles(0, {}, 15), 45);
  std::vector<std::string> want = {
      row(" STRELVANE   MATCH #00042    RANKED ", "SCORE  A 0 - 0 B    T+00:05.00", 99),
      " " + times("═", 98),
      row(" EVENT 1/3   PRIME SIEVE · ALL CORES ", "RUN 1/2   5.0 / 10s", 99),
      "  ▶ 1 PRIME ALL │ 2 LATENCY 1C │ 3 SHA-256 1C ",
      " " + times("─", 98),
      row("  A   alice @desk  AMD Ryzen 9 7950X 16-Core  16 logical cores", "100.00 /s", 99),
      "",
      full,
      full,
      front,
      empty,
      empty,
      empty,
      empty,
      empty,
      row("     4.2G numbers sieved", "CPU  87%  4.35GHz  71°C", 99),
      "",
      sp(34) + "──────  A LEADS  +25.0%  ──────",
      "",
      row("  B   bob  2× Intel Xeon Platinum 8480+ Sapphire Rapids Engineering Sam…  8 logical cores",
          "80.00 /s", 99),
      "",
      sp(5) + "CPU 1" + sp(40) + "   CPU 2" + sp(40),
      sp(5) + pkgFull + " │ " + pkgFull,
      sp(5) + pkgFront + " │ " + pkgFront,
  };
  // With the full row and the front these make 7 picture rows for bob against 8 for alice; the
  // line naming the packages takes the eighth.
  for (int i = 0; i < 5; ++i) want.push_back(sp(5) + pkgEmpty + " │ " + pkgEmpty);
  // Bob's report carries no reading, so the right half of his row stays blank where alice's shows
  // load, clock and temperature.
  want.push_back(padR("     3.4G numbers sieved", 99));
  expectScreen(u->lines(), want);
}

TEST_F(Race, InProgressWithTheSidePanel) {
  DisplayGuard display(false, "en", false);
  // One column more than the test above, and the side panel appears. The lanes then lose the
  // processor text from their titles, since the panel shows it.
  firstEventRunning(101, 30);
  // The body is 63 columns: alice's picture 57 (19 tiles a row), bob's two
  // packages 27 each (9 tiles a row).
  const std::string full = sp(5) + tiles(19, {}, 19);
  const std::string empty = sp(5) + tiles(0, {}, 19);
  const std::string front =
      sp(5) + tiles(0, {"▓", "▓", "▓", "▓", "▓", "▒", "▒", "▒", "▒", "▒", "░", "░", "░", "░", "░"}, 19);
  const std::string pkgFull = padR(tiles(9, {}, 9), 27);
  // 9 full tiles and 3 more make 12 of the 63 in a package; 20 % would be 12.6, and the part of a
  // tile is not drawn as filled.
  const std::string pkgFront = padR(tiles(3, {"▓", "▒", "▒", "░"}, 9), 27);
  const std::string pkgEmpty = padR(tiles(0, {}, 9), 27);
  std::vector<std::string> left = {
      row("  A   alice @desk", "100.00 /s", 63),
      "",
      full,
      full,
      front,
      empty,
      empty,
      empty,
      empty,
      empty,
      "     4.2G numbers sieved",
      "",
      sp(16) + "──────  A LEADS  +25.0%  ──────",
      "",
      row("  B   bob", "80.00 /s", 63),
      "",
      sp(5) + "CPU 1" + sp(22) + "   CPU 2" + sp(22),
      sp(5) + pkgFull + " │ " + pkgFull,
      sp(5) + pkgFront + " │ " + pkgFront,
  };
  for (int i = 0; i < 5; ++i) left.push_back(sp(5) + pkgEmpty + " │ " + pkgEmpty);
  left.push_back("     3.4G numbers sieved");
  // The panel has 19 rows, fewer than the body. A load of 87 % fills nine of the ten bar cells;
  // bob, without a reading, gets dots and dashes instead of zeros.
  const std::vector<std::string> panel = {
      " A  alice @desk",
      "    AMD Ryzen 9 7950X 16-Core",
      "    16 logical cores  linux/amd64",
      "",
      " B  bob",
      "    2× Intel Xeon Platinum 8480+",
      "    Sapphire Rapids Engineering",
      "    Sample @ 2.00GHz",
      "    8 logical cores  linux/amd64",
      "",
      sp(14) + "A      B      ",
      "1 PRIME ALL   100.0  80.0   live",
      "2 LATENCY 1C  ─      ─      ",
      "3 SHA-256 1C  ─      ─      ",
      "",
      "PC  CPU  " + times("─", 25),
      " A  █████████░  87% 4.35GHz 71°C",
      "",
      " B  ·········· ─ ─       ",
  };
  // The rule under the heading carries the joint at column 64 counted from zero, the same column
  // where the body rows put their vertical bar.
  std::vector<std::string> want = {
      row(" STRELVANE   MATCH #00042    RANKED ", "SCORE  A 0 - 0 B    T+00:05.00", 100),
      " " + times("═", 99),
      row(" EVENT 1/3   PRIME SIEVE · ALL CORES ", "RUN 1/2   5.0 / 10s", 100),
      "  ▶ 1 PRIME ALL │ 2 LATENCY 1C │ 3 SHA-256 1C ",
      " " + times("─", 63) + "┬" + times("─", 35),
  };
  // 30 rows less 5 of heading. Checked as an assertion because the loop below indexes `left` up to
  // 24.
  ASSERT_EQ(left.size(), 25u);
  // Rows below the panel's last line still carry the bar, so the divider runs down to the bottom
  // of the screen.
  for (size_t j = 0; j < 25; ++j)
    want.push_back(padR(left[j], 64) + "│ " + (j < panel.size() ? panel[j] : ""));
  expectScreen(u->lines(), want);
}

TEST_F(Race, InTheAsciiSetBeforeTheFirstReport) {
  DisplayGuard display(false, "ja", true);  // ASCII: English whatever the language
  // 2.5 s is past the two seconds of the title card, so the lanes are drawn although neither
  // player has reported.
  secondEventStarted(100, 24, 2500ms);
  // The walk has not started: every cell empty, no rate, no lead line.
  const std::string walk = sp(5) + std::string(93, '.');
  // The ASCII set changes what the view draws itself: dots, bars, rules and an ellipsis of three
  // full stops. The × inside the processor name is text from the match and stays.
  std::vector<std::string> want = {
      row(" STRELVANE   MATCH #00042    RANKED ", "SCORE  A 0 - 1 B    T+00:27.50", 99),
      " " + std::string(98, '='),
      padR(" EVENT 2/3   MEMORY LATENCY . 1 CORE ", 99),
      "  1 PRIME ALL B+22% | > 2 LATENCY 1C | 3 SHA-256 1C ",
      " " + std::string(98, '-'),
      padR("  A   alice @desk  AMD Ryzen 9 7950X 16-Core  16 logical cores", 99),
      "",
      walk,
      walk,
      walk,
      walk,
      walk,
      padR("     -", 99),
      "",
      sp(49),
      "",
      padR("  B   bob  2× Intel Xeon Platinum 8480+ Sapphire Rapids Engineering Sample @ 2...  8 logical "
           "cores",
           99),
      "",
      walk,
      walk,
      walk,
      walk,
      walk,
      padR("     -", 99),
  };
  expectScreen(u->lines(), want);
}

TEST_F(Race, TheTitleCardInJapanese) {
  DisplayGuard display(false, "ja", false);
  secondEventStarted(100, 24, 1000ms);
  // Widths count display columns, and a Japanese character takes two: the spaced title is 8 × 2 +
  // 7 spaces between + 6 around = 29, hence the sp(29) rows above and below it. The 11 card rows
  // sit in the 19 of the body with 4 blank rows on each side.
  std::vector<std::string> want = {
      row(" STRELVANE   対戦 #00042    ランク戦 ", "勝ち点  A 0 - 1 B    T+00:26.00", 99),
      " " + times("═", 98),
      padR(" 種目 2/3   メモリレイテンシ · 1コア ", 99),
      "  1 素数 全 B+22% │ ▶ 2 遅延 1C │ 3 SHA 1C ",
      " " + times("─", 98),
      "",
      "",
      "",
      "",
      centred("種目 1  素数ふるい · 全コア   B の勝ち  +21.5%", 99),
      sp(49),
      sp(49),
      centred("次  2 / 3 種目", 99),
      sp(49),
      centred(sp(29), 99),
      centred("   メ モ リ レ イ テ ン シ   ", 99),
      centred(sp(29), 99),
      sp(49),
      centred("1コア  256MiB の表を、前の答えを待ちながらランダムに飛ぶ", 99),
      centred("2回 × 10s  ·  回の中央値(チャンク/秒)で比べる", 99),
      "",
      "",
      "",
      "",
  };
  expectScreen(u->lines(), want);
}

TEST_F(Race, CardForTwoSecondsThenTheLanes) {
  DisplayGuard display(false, "en", false);
  secondEventStarted(100, 30, 0ms);
  const Time start = now;
  const struct {
    std::chrono::milliseconds at;
    bool verdict;
    bool card;
  } cases[] = {{0ms, false, true}, {1999ms, false, true}, {2000ms, false, false}, {500ms, true, false}};
  // The order matters: the verdict stays in the UI, so its case has to come last. That case also
  // sets the clock back to 500 ms, when the card would still be up, which shows that the verdict
  // alone ends it.
  for (const auto& tc : cases) {
    now = start + tc.at;
    if (tc.verdict) {
      proto::Verdict v;
      v.Winner = 0;
      v.By = "points";
      u->handle(verdictMsg(v));
    }
    const std::vector<std::string> lines = u->lines();
    // Stops the test before lines[5] is read from a screen that is too short.
    ASSERT_EQ(lines.size(), 30u);
    const bool card = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
      return l.find("NEXT  EVENT 2 OF 3") != std::string::npos;
    });
    EXPECT_EQ(card, tc.card) << tc.at.count();
    // Row 5 is the first below the heading: the title row of lane A when the lanes are drawn,
    // something else while the card is.
    EXPECT_EQ(lines[5].starts_with("  A   alice"), !tc.card) << tc.at.count();
  }
}

TEST_F(Race, ExactlyHLinesAtEverySize) {
  DisplayGuard display(true, "en", false);
  firstEventRunning(76, 24);
  // 76 x 24 is the smallest layout, and 100 and 101 are the widths on either side of the side
  // panel's appearance. The messages are sent once; setSize alone has to lay everything out again.
  for (int w : {76, 99, 100, 101, 137, 200, 300}) {
    for (int h : {24, 25, 30, 41, 60, 80}) {
      u->setSize(w, h);
      for (auto at : {kT0 + 6s, kT0 + 10s}) {  // the card, then the lanes
        now = at;
        const std::vector<std::string> lines = u->lines();
        ASSERT_EQ(lines.size(), static_cast<size_t>(h)) << w << "x" << h;
        for (const std::string& line : lines) EXPECT_LE(vis(line), w - 1) << w << "x" << h << ": " << line;
      }
    }
  }
}

TEST_F(Race, CardCutsADescriptionWiderThanTheBody) {
  DisplayGuard display(false, "en", false);
  proto::Match m = sampleMatch();
  // A single event replaces those of the sample match, picked for its long description.
  m.Events = {{"web-multi", "multi", "web"}};
  u->setSize(101, 30);
  u->handle(matchMsg(m));
  u->handle(startMsg("web-multi"));
  // The view functions called directly, such as card, leadText and eventStrip, read the UI's state
  // and are called with `mu` held. handle() and lines() are called without it, so a lock has to go
  // out of scope before the next message.
  MutexLock lock(u->mu);
  // "ALL CORES  parse, route, render and compress HTTP requests, every
  // thread" is 73 columns; the body beside the panel has 63.
  const std::vector<std::string> lines = card(*u, 63, 25);
  // The text must match without leading spaces, since the cut line fills the body and centring
  // adds none: 61 columns of text, and the ellipsis counted as two, make 63.
  EXPECT_NE(
      std::find(lines.begin(), lines.end(), "ALL CORES  parse, route, render and compress HTTP requests, e…"),
      lines.end());
  for (const std::string& line : lines) EXPECT_LE(vis(line), 63) << line;
}

// The lead line for the rates of both lanes and where the race stands.
TEST_F(Race, LeadLine) {
  DisplayGuard display(false, "en", false);
  const std::string frame = "──────";
  // Runs count from zero, so run 1 at 10 s is the end of the second and last run. The margin is
  // rounded to a tenth of a percent before it is judged: 0.04 gives 0.0 and reads EVEN, 0.06 gives
  // +0.1%.
  const struct {
    const char* name;
    int runA;
    uint64_t chunksA;
    std::chrono::milliseconds secsA;
    int runB;
    uint64_t chunksB;
    std::chrono::milliseconds secsB;
    std::string want;
  } cases[] = {
      {"0.04 % apart", 0, 10000, 10s, 0, 10004, 10s, frame + "  EVEN  " + frame},
      {"0.06 % apart", 0, 10006, 10s, 0, 10000, 10s, frame + "  A LEADS  +0.1%  " + frame},
      {"B ahead", 1, 10000, 5s, 1, 12000, 5s, frame + "  B LEADS  +20.0%  " + frame},
      {"a lane without rate", 0, 0, 1s, 0, 100, 1s, ""},
      {"A finished", 1, 100, 10s, 1, 90, 9s, frame + "  waiting for opponent  " + frame},
      {"B finished", 1, 100, 9s, 1, 90, 10s, frame + "  waiting for opponent  " + frame},
      {"both finished", 1, 100, 10s, 1, 90, 10s, frame + "  verifying…  " + frame},
  };
  for (const auto& tc : cases) {
    // A fresh UI for each case, so that no leader or report carries over from the one before.
    u = uiAt(&now);
    u->handle(matchMsg(sampleMatch()));
    u->handle(startMsg("hash-single"));
    u->handle(progressMsg(true, "hash-single", tc.runA, tc.chunksA, tc.secsA));
    u->handle(progressMsg(false, "hash-single", tc.runB, tc.chunksB, tc.secsB));
    MutexLock lock(u->mu);
    EXPECT_EQ(leadText(*u), tc.want) << tc.name;
  }
  // Goes on with the UI of the last case, where both lanes are finished: the score moves the line
  // from verifying to the next event, and the verdict then replaces that.
  u->handle(scoreMsg(scoreOf("hash-single", 1, 2, 0, 50)));
  {
    MutexLock lock(u->mu);
    EXPECT_EQ(leadText(*u), frame + "  next event…  " + frame);
  }
  u->handle(verdictMsg(proto::Verdict{}));
  MutexLock lock(u->mu);
  EXPECT_EQ(leadText(*u), frame + "  match finished  " + frame);
}

// The leader after each pair of reports, and the flash a change starts.
TEST_F(Race, LeaderChangeFlashes) {
  u->handle(matchMsg(sampleMatch()));
  u->handle(startMsg("hash-single"));
  now += 2s;
  const std::string frame = "──────";
  // `leader` is -1 for none, 0 for lane A and 1 for lane B, the reverse of the player indices in
  // the messages. The line names whoever is ahead now, so it can say B LEADS while `leader` is
  // still A.
  const struct {
    uint64_t a, b;
    std::chrono::milliseconds later;  // how long after the reports the line is drawn
    int leader;
    std::string line;
    bool flashBold;  // the flash is bold (not reverse) with the colour switch on
  } cases[] = {
      {1000, 1004, 0ms, -1, frame + "  B LEADS  +0.4%  " + frame, false},  // 0.4 %: no leader yet
      {1006, 1000, 0ms, 0, frame + "  A LEADS  +0.6%  " + frame, false},   // first decision: no flash
      {1000, 1004, 0ms, 0, frame + "  B LEADS  +0.4%  " + frame, false},   // within half a percent: A stays
      {1000, 1006, 0ms, 1, frame + "   LEAD CHANGE   B LEADS  +0.6%  " + frame,
       true},  // 1.5 s left: int(9) odd
      {1000, 1006, 1400ms, 1, frame + "   LEAD CHANGE   B LEADS  +0.6%  " + frame, false},
      {1000, 1006, 1500ms, 1, frame + "  B LEADS  +0.6%  " + frame, false},  // the flash is over
  };
  Time reported = now;
  for (const auto& tc : cases) {
    // Rows with a delay redraw the reports of the row before. Sending them again would blur what
    // is tested, the age of a flash that has already begun.
    if (tc.later == 0ms) {
      // Between the two reports the new count of A meets the old one of B. The rows are chosen so
      // that this passing state stays under half a percent: 1006 against 1004 before B drops to
      // 1000, for example.
      u->handle(progressMsg(true, "hash-single", 0, tc.a, 1s));
      u->handle(progressMsg(false, "hash-single", 0, tc.b, 1s));
      reported = now;
    }
    now = reported + tc.later;
    MutexLock lock(u->mu);
    EXPECT_EQ(u->leader, tc.leader) << tc.a << " " << tc.b;
    {
      DisplayGuard display(false, "en", false);
      EXPECT_EQ(leadText(*u), tc.line) << tc.a << " " << tc.b << " +" << tc.later.count();
    }
    // The text is the same in both phases of the flash; styling has to be on to tell bold from
    // reverse.
    if (tc.flashBold) {
      DisplayGuard display(true, "en", false);
      EXPECT_NE(leadText(*u).find(c(bold, " LEAD CHANGE ")), std::string::npos);
    }
  }
  // 0.1 s into the flash: int(8.4) is even, reverse.
  now = reported + 100ms;
  DisplayGuard display(true, "en", false);
  MutexLock lock(u->mu);
  // The stored value is the moment the flash ends, not when it began. Setting the clock back does
  // not alter it, so the same flash can be drawn again at an earlier age.
  EXPECT_EQ(u->leadFlash, reported + 1500ms);
  EXPECT_NE(leadText(*u).find(c(revBold, " LEAD CHANGE ")), std::string::npos);
}

TEST_F(Race, TitleBadgeBlinksForTwoSeconds) {
  DisplayGuard display(true, "en", false);
  secondEventStarted(100, 30, 0ms);
  const Time start = now;
  const std::string badge = " MEMORY LATENCY · 1 CORE ";
  // With quarter-second steps from the start, 300 ms falls in step 1 and 1800 ms in step 7, both
  // bold, while 500 ms is in step 2, reverse. 2300 ms would be in the odd step 9, so reverse there
  // shows that the blinking has ended.
  const struct {
    std::chrono::milliseconds at;
    std::string_view style;
  } cases[] = {{0ms, revBold}, {300ms, bold}, {500ms, revBold}, {1800ms, bold}, {2300ms, revBold}};
  for (const auto& tc : cases) {
    now = start + tc.at;
    MutexLock lock(u->mu);
    EXPECT_NE(eventTitle(*u, 99).find(c(tc.style, badge)), std::string::npos) << tc.at.count();
  }
}

TEST_F(Race, CardTitleBlockBlinksForOneAndAHalfSeconds) {
  DisplayGuard display(true, "en", false);
  secondEventStarted(100, 30, 0ms);
  const Time start = now;
  const std::string middle = "   M E M O R Y   L A T E N C Y   ";
  // As wide as the title with its margins, so that the three rows form one solid block in reverse.
  const std::string blank = sp(vis(middle));
  // The same steps as the badge, but over sooner: 1300 ms is still in a bold step, while 1800 ms,
  // bold for the badge, is reverse here.
  const struct {
    std::chrono::milliseconds at;
    bool blinking;
  } cases[] = {{0ms, false}, {300ms, true}, {500ms, false}, {1300ms, true}, {1800ms, false}};
  for (const auto& tc : cases) {
    now = start + tc.at;
    MutexLock lock(u->mu);
    const std::vector<std::string> lines = card(*u, 99, 25);
    const auto at =
        std::find(lines.begin(), lines.end(), centred(c(tc.blinking ? bold : revBold, middle), 99));
    // The rows before and after the match are read next, so the search must have succeeded.
    ASSERT_NE(at, lines.end()) << tc.at.count();
    EXPECT_EQ(*(at - 1), centred(tc.blinking ? blank : c(revBold, blank), 99)) << tc.at.count();
    EXPECT_EQ(*(at + 1), centred(tc.blinking ? blank : c(revBold, blank), 99)) << tc.at.count();
  }
}

TEST_F(Race, CardTitleUnspacedWhenNarrow) {
  DisplayGuard display(false, "en", false);
  secondEventStarted(100, 30, 0ms);
  MutexLock lock(u->mu);
  // Spaced out the title is 27 columns: it needs 35.
  const auto has = [&](int width, const std::string& text) {
    const std::vector<std::string> lines = card(*u, width, 19);
    return std::find(lines.begin(), lines.end(), centred(text, width)) != lines.end();
  };
  // The spaced title of 27 columns has 3 blanks on each side, 33 in all, and two more columns must
  // remain. One column less and the letters close up.
  EXPECT_TRUE(has(35, "   M E M O R Y   L A T E N C Y   "));
  EXPECT_TRUE(has(34, "   MEMORY LATENCY   "));
}

TEST_F(Race, EventStripLongShortAndCut) {
  secondEventStarted(100, 30, 0ms);
  {
    DisplayGuard display(true, "en", false);
    MutexLock lock(u->mu);
    const std::string first = " 1 PRIME ALL" + c(bold, " B+22%") + " ";
    const std::string bar = c(dim, "│");
    // The long form is exactly 52 columns: 1 + 19 + 1 + 16 + 1 + 14. At 51 all the cells lose
    // their core suffix together, which brings the strip down to 42; only below that is it cut.
    EXPECT_EQ(eventStrip(*u, 52),
              " " + first + bar + c(revBold, " ▶ 2 LATENCY 1C ") + bar + c(dim, " 3 SHA-256 1C "));
    EXPECT_EQ(eventStrip(*u, 51), " " + std::string(" 1 PRIME") + c(bold, " B+22%") + " " + bar +
                                      c(revBold, " ▶ 2 LATENCY ") + bar + c(dim, " 3 SHA-256 "));
    // Cut inside the dim cell: the cut part is styled again, the ellipsis
    // follows plain.
    EXPECT_EQ(eventStrip(*u, 36), " " + std::string(" 1 PRIME") + c(bold, " B+22%") + " " + bar +
                                      c(revBold, " ▶ 2 LATENCY ") + bar + c(dim, " 3 ") + "…");
  }
  DisplayGuard display(false, "en", false);
  MutexLock lock(u->mu);
  EXPECT_EQ(eventStrip(*u, 36), "  1 PRIME B+22% │ ▶ 2 LATENCY │ 3 …");
  // Marks of a draw and of a refused result.
  u->scores["memlat-single"] = scoreOf("memlat-single", 1, 1, -1, 0);
  u->scores["hash-single"] = scoreOf("hash-single", 1, 1, 1, 3);
  // An error on either side outranks the result: the score names A as winner by 3 %, yet the strip
  // shows an exclamation mark and no margin.
  u->scores["hash-single"].Errors[0] = "bad hash";
  EXPECT_EQ(eventStrip(*u, 99), "  1 PRIME ALL B+22% │ 2 LATENCY 1C = │ 3 SHA-256 1C ! ");
}

TEST_F(Race, RejectedResultInTheLane) {
  DisplayGuard display(false, "en", false);
  firstEventRunning(101, 30);
  // The first value is bob's, the second alice's. Alice wins by these numbers, but her lane must
  // show the refusal in place of 101.50.
  proto::EventScore s = scoreOf("prime-multi", 90, 101.5, 1, 12.8);
  s.Errors[1] = "hash mismatch";  // this player's result
  u->handle(scoreMsg(s));
  MutexLock lock(u->mu);
  const std::vector<std::string> lanes = laneBlock(*u, 63, 25, false);
  // Lane A's title is row 0, the lead line row 12 and lane B's title row 14, as in the 63-column
  // body of the side panel test.
  EXPECT_EQ(lanes[0], row("  A   alice @desk", "REJECTED", 63));
  EXPECT_EQ(lanes[14], row("  B   bob", " 90.00 /s ", 63));
  // The line has 27 characters, but the ellipsis counts as two columns: (63 - 28) / 2 = 17.
  EXPECT_EQ(lanes[12], sp(17) + "──────  next event…  ──────");
}

TEST_F(Race, ScoreAndRunInTheHeader) {
  DisplayGuard display(false, "en", false);
  firstEventRunning(100, 30);
  // The opponent is now in the second run while this player's last report is from the first; the
  // header follows the lane that is further on.
  u->handle(progressMsg(false, "prime-multi", 1, 40, 12s));  // the run is capped at 10 s
  MutexLock lock(u->mu);
  EXPECT_EQ(runNow(*u).run, 1);
  EXPECT_EQ(runNow(*u).secs, 10);
  // These keys are not events of the match: the tally goes through the scores themselves. Two wins
  // for index 1, one for index 0 and a draw that counts for nobody give 2 to 1.
  u->scores["a"] = scoreOf("a", 1, 1, 1, 1);  // won by this player
  u->scores["b"] = scoreOf("b", 1, 1, 0, 1);
  u->scores["c"] = scoreOf("c", 1, 1, 1, 1);
  u->scores["d"] = scoreOf("d", 1, 1, -1, 0);
  EXPECT_EQ(points(*u).ours, 2);
  EXPECT_EQ(points(*u).theirs, 1);
  u->verdict = proto::Verdict{};
  // Once a verdict is there, its points replace the tally. They are in message order, so {7, 3} is
  // 3 for this player and 7 for the opponent.
  u->verdict->Points = {7, 3};
  EXPECT_EQ(points(*u).ours, 3);
  EXPECT_EQ(points(*u).theirs, 7);
}

}  // namespace
}  // namespace strelvane::ui
