// The search, countdown, tale-of-the-tape and side-panel screens, checked as
// the text a terminal shows (colour off unless a case is about escapes).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "base/text.h"
#include "display_guard.h"
#include "match_fixture.h"
#include "screen_text.h"
#include "ui/color.h"
#include "ui/countdown.h"
#include "ui/globe.h"
#include "ui/lang.h"
#include "ui/layout.h"
#include "ui/meters.h"
#include "ui/rank_text.h"
#include "ui/search.h"
#include "ui/side_panel.h"
#include "ui/tape.h"

namespace strelvane::ui {
namespace {

using namespace testing;

// The code points of a text.
std::vector<std::string> glyphsOf(std::string_view text) {
  // Each DecodeUtf8 call moves pos past one code point, and the bytes it passed become one
  // element. For rows made of single-column glyphs, the index in the result is then the screen
  // column.
  std::vector<std::string> out;
  for (size_t pos = 0; pos < text.size();) {
    const size_t start = pos;
    DecodeUtf8(text, pos);
    out.emplace_back(text.substr(start, pos - start));
  }
  return out;
}

// Drives one UI on a clock the test sets. searching() and racing() bring it to a known state
// through its own calls and messages, and the tests then read whole screens with lines() or one
// part with panel().
class Screens : public ::testing::Test {
 protected:
  // Declared before u because the UI is built on its address; moving it is how a test lets time
  // pass.
  Time now = kT0;
  std::unique_ptr<UI> u = uiAt(&now);

  Screens() {
    setenv("TZ", "UTC", 1);
    tzset();
  }

  // The checklist of a client that has connected and waits 7.4 s for a
  // ranked opponent.
  void searching(int w, int h) {
    u->setSize(w, h);
    u->setStep(u->addStep("preparing benchmark tables"), "ok");
    u->setStep(u->addStep("relay 127.0.0.1:8470"), "ok");
    u->setStep(u->addStep("machine check"), "ok");
    // This step is left without a result, unlike the three above, so its row can show the running
    // wait. The label goes through tx() to match the language in force.
    u->addStep(tx("waiting for peer", "相手を待っています"));
    MutexLock lock(u->mu);
    u->searchMode = "ranked";
    // 7.4 s gives two roundings to check: the elapsed time is cut to 7s in the checklist, while
    // the time left until 120 s, 112.6, is rounded up to 113s in the note.
    u->searchSince = now - std::chrono::milliseconds(7400);
  }

  // Mid-race: event 2 of 3 running, own progress with a reading, event 1
  // scored (won by the opponent).
  void racing(proto::EventScore first) {
    u->handle(matchMsg(sampleMatch()));
    u->handle(startMsg("memlat-single"));
    // The panel shows the amount divided by the time, so 300 in 2 s appears as 150.0. The first
    // argument marks the progress as this player's own.
    u->handle(progressMsg(true, "memlat-single", 0, 300, std::chrono::seconds(2),
                          proto::Tele{.CPU = 87, .MHz = 4350, .TempC = 71}));
    u->handle(scoreMsg(first));
  }

  // Player 0, the opponent, wins this event, so the panel names B as the leader, with 21.5 rounded
  // to 22%.
  static proto::EventScore firstScore() { return scoreOf("prime-multi", 1500.25, 1234.56, 0, 21.5); }

  // sidePanel() reads the UI's fields directly, so the caller holds the mutex. The panel is 34
  // columns wide here.
  std::vector<std::string> panel() {
    MutexLock lock(u->mu);
    return sidePanel(*u, 34);
  }
};

TEST_F(Screens, SearchWithTheGlobe) {
  DisplayGuard display(false, "en", false);
  searching(120, 36);
  // The scene is 96 columns wide and centred on the 120-column screen, which gives an indent of
  // 12. Inside it the 37-column globe starts at (96 - 37) / 2 = 29, rounded down. The glyphs
  // change with time, so only the indent is compared.
  const std::string globeRow = sp(12 + 29) + "{*}";
  std::vector<std::string> want = {
      " STRELVANE  live  8 events",
      "",
      " > preparing benchmark tables .............. ok",
      " > relay 127.0.0.1:8470 .................... ok",
      " > machine check ........................... ok",
      " > waiting for peer ........................ 7s",
      "",
      " ── FINDING AN OPPONENT " + times("─", 94),
  };
  for (int i = 0; i < 17; ++i) want.push_back(globeRow);
  want.push_back(sp(12 + 42) + "WORLD SEARCH" + sp(42));
  want.push_back("");
  want.push_back(
      " RANKED: real opponents only. After 113s without a ranked rival, unranked real opponents may join.");
  want.push_back(" Ctrl-C: cancel");
  const std::vector<std::string> got = u->lines();
  expectScreen(got, want);
  // The wildcard accepts any text, so the width of the 17 globe rows is checked separately.
  for (int i = 8; i < 25; ++i) EXPECT_EQ(vis(got[static_cast<size_t>(i)]), 41 + 37) << "globe row " << i;
}

// At this size the heading, the globe and the note are all left out, and only the checklist
// remains.
TEST_F(Screens, SearchOnASmallConsoleHasNoGlobe) {
  DisplayGuard display(false, "en", false);
  searching(76, 24);
  expectScreen(u->lines(), {
                               " STRELVANE  live  8 events",
                               "",
                               " > preparing benchmark tables .............. ok",
                               " > relay 127.0.0.1:8470 .................... ok",
                               " > machine check ........................... ok",
                               " > waiting for peer ........................ 7s",
                           });
}

TEST_F(Screens, SearchInJapaneseAndBeforeTheWait) {
  DisplayGuard display(false, "ja", false);
  u->addStep("準備");
  // Label and dots together fill 40 columns whatever the language: 4 + 36 for the first step, and
  // 18 + 22 here, since each Japanese glyph takes two columns.
  u->addStep(tx("waiting for peer", "相手を待っています"));
  // Not waiting yet: the step shows the ellipsis, not seconds.
  expectScreen(u->lines(), {
                               " STRELVANE  ライブ  8種目",
                               "",
                               " > 準備 " + std::string(36, '.') + " …",
                               " > 相手を待っています " + std::string(22, '.') + " …",
                           });
}

TEST_F(Screens, SearchNoteByMode) {
  DisplayGuard display(false, "en", false);
  // Held for the whole test, which writes the mode fields directly and passes the UI to
  // searchNote().
  MutexLock lock(u->mu);
  u->searchMode = "ranked";
  EXPECT_EQ(
      searchNote(*u, 0),
      "RANKED: real opponents only. After 120s without a ranked rival, unranked real opponents may join.");
  // The 0.1 s left is rounded up to 1s; from exactly 120 s the text changes to say that unranked
  // opponents are accepted.
  EXPECT_EQ(
      searchNote(*u, 119.9),
      "RANKED: real opponents only. After 1s without a ranked rival, unranked real opponents may join.");
  EXPECT_EQ(searchNote(*u, 120), "No ranked rival yet: also accepting unranked real opponents (no RP).");
  u->liveOnly = true;
  EXPECT_EQ(
      searchNote(*u, 300),
      "No ranked rival yet: also accepting unranked real opponents (no RP). Standby: after each result, the "
      "next search starts by itself.");
  u->searchMode = "live";
  EXPECT_EQ(
      searchNote(*u, 5),
      "UNRANKED, real opponents only: no ghosts. Waiting for someone to join. Standby: after each result, "
      "the next search starts by itself.");
  // liveOnly is still set here, yet the casual note has no standby sentence; only the ranked and
  // live notes add it.
  u->searchMode = "casual";
  EXPECT_EQ(searchNote(*u, 5),
            "UNRANKED: other players first; standby hosts may join after 10s, a recorded ghost after 25s.");
}

TEST(Dots, KeepsThreeDotsForLongLabels) {
  DisplayGuard display(false, "en", false);
  // At width 10 a two-column label leaves four dots. By the same sum a 40-column label at width 44
  // leaves none, and three are drawn all the same.
  EXPECT_EQ(dots(std::string(40, 'x'), "ok", 44), " > " + std::string(40, 'x') + " ... ok");
  EXPECT_EQ(dots("ab", "ok", 10), " > ab .... ok");
}

TEST(Globe, RowsFollowTheDiscTheLandAndTheBeam) {
  DisplayGuard display(false, "en", false);
  // Top row: only the middle column touches the disc (its rim).
  std::vector<std::string> top = glyphsOf(searchGlobeRow(0, 37, 17, 0.5));
  ASSERT_EQ(top.size(), 37u);
  // Column 18 is the middle of 37. At t = 0.5 the beam is near column 3, which lies outside the
  // disc in this row, so it leaves no mark.
  for (size_t i = 0; i < top.size(); ++i) EXPECT_EQ(top[i], i == 18 ? "·" : " ") << i;
  // Equator at t = 0: the beam in column 0 over the Pacific, Africa in the
  // middle (longitude 8.6°).
  std::vector<std::string> equator = glyphsOf(searchGlobeRow(8, 37, 17, 0));
  EXPECT_EQ(equator[0], "|");
  EXPECT_EQ(equator[18], "▒");
  EXPECT_EQ(equator[36], "·");
  // At t = 18/7 the beam is in column 18, over land.
  EXPECT_EQ(glyphsOf(searchGlobeRow(8, 37, 17, 18.0 / 7 + 1e-9))[18], "█");
  {
    // The inner block ends this guard before the colour one is made. Land and sea get ASCII
    // glyphs, but the columns stay the same.
    DisplayGuard ascii(false, "en", true);
    std::vector<std::string> row = glyphsOf(searchGlobeRow(8, 37, 17, 0));
    EXPECT_EQ(row[18], "#");
    EXPECT_EQ(row[36], ".");
  }
  DisplayGuard colour(true, "en", false);
  const std::string row = searchGlobeRow(8, 37, 17, 0);
  // rfind with position 0 tests for a prefix: it can match only at the very start, so the beam in
  // column 0 must come first with its own bold and reset.
  EXPECT_EQ(row.rfind("\x1b[1m|\x1b[0m", 0), 0u);
  EXPECT_EQ(vis(row), 37);
  EXPECT_EQ(searchGlobeRow(0, 37, 17, 0.5).rfind("\x1b[2m \x1b[0m", 0), 0u);  // outside the disc
}

TEST(Globe, SceneSize) {
  DisplayGuard display(false, "en", false);
  // 17 globe rows plus the label line make 18. The globe rows end at the globe's right edge, 29 +
  // 37 columns, while the label line is padded to the full 96.
  const std::vector<std::string> scene = searchScene(96, 17, 3);
  ASSERT_EQ(scene.size(), 18u);
  for (size_t i = 0; i + 1 < scene.size(); ++i) EXPECT_EQ(vis(scene[i]), 29 + 37) << scene[i];
  EXPECT_EQ(vis(scene.back()), 96);
  // Both sizes are raised to their minimum, so 9 globe rows and the label give 10 lines. A
  // negative time must work as well.
  EXPECT_EQ(searchScene(10, 2, -4).size(), 10u);  // at least 9 rows and 60 columns
  EXPECT_EQ(vis(searchScene(10, 2, -4).back()), 60);
}

TEST(Globe, Land) {
  // Longitude counts positive to the east and latitude to the north, so (140, -25) lies in
  // Australia and (-100, 45) in North America.
  const struct {
    double lon, lat;
    bool land;
  } cases[] = {
      {10, 0, true},   {-30, 0, false},   {140, -25, true}, {0, -60, false},  {-100, 45, true},
      {-40, 75, true}, {46.5, -20, true}, {100, 50, true},  {-60, -10, true}, {-150, 20, false},
  };
  for (const auto& tc : cases) EXPECT_EQ(searchLand(tc.lon, tc.lat), tc.land) << tc.lon << "," << tc.lat;
}

TEST_F(Screens, CountdownWithTheTaleOfTheTape) {
  DisplayGuard display(false, "en", false);
  searching(120, 36);
  u->handle(matchMsg(sampleMatch()));
  // The first event starts 5 s after the match message. The 2.2 s left are rounded up, so the
  // large digit drawn below is a 3.
  now = kT0 + std::chrono::milliseconds(2800);  // 2.2 s left
  // The label may be measured in bytes because the labels used here are ASCII. Column a can hold
  // "─", several bytes in one column, so its padding uses vis().
  const auto row = [](const char* label, const std::string& a, const std::string& b) {
    return "  " + std::string(label) + sp(18 - static_cast<int>(std::string(label).size())) + a +
           sp(40 - vis(a)) + b;
  };
  std::vector<std::string> want = {
      " STRELVANE  live  8 events",  // only the brand line is kept above
      "",
      " ── TALE OF THE TAPE " + times("─", 98),
      "  " + sp(18) + "A" + sp(39) + "B",
      row("name", "alice", "bob"),
      row("machine", "desk", "─"),
      row("CPU", "AMD Ryzen 9 7950X 16-Core", "2× Intel Xeon Platinum 8480+ Sapphire"),
      row("", "", "Rapids Engineering Sample @ 2.00GHz"),
      row("cores", "16 logical cores", "8 logical cores"),
      row("OS / arch", "linux/amd64", "linux/amd64"),
      row("toolchain", "gcc 12.2.0", "gcc 12.2.0"),
      row("build", "1a2b3c4", "─"),
      row("entry", "live", "live"),
      row("rank", "GOLD 1234 RP light", "UNRANKED"),
      "",
      " > match #00042  3 events x 2 runs x 10s  median of runs",
      " > RANKED: the winner takes RP",
      "",
      sp(55) + "STARTS IN",
  };
  // Centred on 120 columns: (120 - 5) / 2 = 57 for the digit and (120 - 9) / 2 = 55 for the
  // heading above it.
  for (const char* digit : {"█████", "    █", " ████", "    █", "█████"}) want.push_back(sp(57) + digit);
  expectScreen(u->lines(), want);

  // Never 0: past the end it stays at 1 until the first event starts.
  for (auto at :
       {std::chrono::milliseconds(4000), std::chrono::milliseconds(5000), std::chrono::milliseconds(9000)}) {
    now = kT0 + at;
    EXPECT_EQ(u->lines()[19], sp(57) + "  ██ ") << at.count();
  }
}

TEST_F(Screens, CountdownInAsciiKeepsTheSearchScreenWhenItFits) {
  DisplayGuard display(false, "ja", true);  // ASCII: English whatever the language
  // With 60 rows there is room for both parts, so the checklist stays above the tape. At 36 rows
  // the countdown keeps just the brand line.
  u->setSize(120, 60);
  u->addStep("waiting for peer");
  proto::Match m = sampleMatch();
  m.Ranked = false;
  // Without ranks the tape loses its rank row, which leaves 22 lines below the four of the search
  // screen.
  m.Ranks.reset();
  u->handle(matchMsg(m));
  const std::vector<std::string> got = u->lines();
  ASSERT_EQ(got.size(), 4u + 22);  // no globe before the wait; no rank row
  // The match message closes the open waiting step as "found" and adds the spec exchange step
  // after it.
  EXPECT_EQ(got[2], " > waiting for peer ........................ found");
  EXPECT_EQ(got[3], " > spec exchange ........................... ok");
  EXPECT_EQ(got[5], " -- TALE OF THE TAPE " + times("-", 98));
  EXPECT_EQ(got[8], "  machine" + sp(11) + "desk" + sp(36) + "-");
  EXPECT_EQ(got[18], " > not ranked: RP does not move");
  EXPECT_EQ(got[21], sp(57) + "#####");  // 5 s left: the digit 5 drawn with the ASCII block
  EXPECT_EQ(got[22], sp(57) + "#    ");
}

TEST_F(Screens, TapeBoldsEachDifferingLineAndCutsLongWords) {
  DisplayGuard display(true, "en", false);
  u->handle(matchMsg(sampleMatch()));
  MutexLock lock(u->mu);
  const std::vector<std::string> table = specTable(*u, 18, 40);
  const std::string label = padR(c(dim, "CPU"), 18);
  // The padding is applied outside the bold text, so the blanks are not bold. Both lines of the
  // wrapped CPU name are bold because the two machines differ; the equal OS row further down stays
  // plain.
  EXPECT_EQ(table[3], label + padR(c(bold, "AMD Ryzen 9 7950X 16-Core"), 40) +
                          c(bold, "2× Intel Xeon Platinum 8480+ Sapphire"));
  EXPECT_EQ(table[4], sp(18) + sp(40) + c(bold, "Rapids Engineering Sample @ 2.00GHz"));
  EXPECT_EQ(table[6], padR(c(dim, "OS / arch"), 18) + padR("linux/amd64", 40) + "linux/amd64");

  const std::vector<std::string> narrow = specTable(*u, 8, 12);
  EXPECT_EQ(plain(narrow[3]), "CPU     AMD Ryzen   2× Intel");
  EXPECT_EQ(plain(narrow[5]), "        16-Core     Platinum");
  // "Engineering" has 11 letters and would fit a cell of 12, but is cut to 9 columns with its
  // ellipsis: the text stops short of the cell's full width. Only B still has text here, so the
  // label and A columns are blank, 8 + 12 = 20.
  EXPECT_EQ(plain(narrow[9]), sp(20) + "Engineer…");
}

TEST_F(Screens, TapeOfAGhostMatch) {
  DisplayGuard display(false, "en", false);
  proto::Match m = sampleMatch();
  // Player 0 is the opponent, so the ghost entries land in the third element of each row. 21 hours
  // before 12:00 on 1 January is 15:00 on the last day of the old year.
  m.Ghost = proto::GhostInfo{.Player = 0, .MatchID = 1234, .RecordedAt = kT0 - std::chrono::hours(21)};
  m.Players[1].Name = "";
  u->handle(matchMsg(m));
  MutexLock lock(u->mu);
  const auto rows = specRows(*u);
  // specRows() gives one entry per property, before the CPU name is wrapped, so the tenth row is
  // the recording time that only a ghost match has.
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows[0], (std::array<std::string, 3>{"name", "─", "bob"}));
  EXPECT_EQ(rows[7], (std::array<std::string, 3>{"entry", "live", "ghost of #1234"}));
  EXPECT_EQ(rows[9], (std::array<std::string, 3>{"recorded", "─", "2025-12-31 15:00"}));
}

TEST_F(Screens, SidePanelMidRace) {
  DisplayGuard display(false, "en", false);
  // The finished event shows both scores and the winner's margin, the running one shows this
  // player's current reading and "live", and the third has only dashes. No telemetry came for B,
  // so its meter is dotted instead of an empty bar.
  racing(firstScore());
  const std::vector<std::string> want = {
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
      "1 PRIME ALL   1,235  1,500  B+22%",
      "2 LATENCY 1C  150.0  ─      live",
      "3 SHA-256 1C  ─      ─      ",
      "",
      "PC  CPU  " + times("─", 25),
      " A  █████████░  87% 4.35GHz 71°C",
      "",
      " B  ·········· ─ ─       ",
  };
  expectScreen(panel(), want);
}

TEST_F(Screens, SidePanelWithARejectedScoreAndNoTelemetry) {
  DisplayGuard display(false, "en", false);
  proto::EventScore rejected = firstScore();
  // The refused value becomes REJ, but the opponent's value and margin remain. No progress was
  // sent either, so the live row has dashes on both sides.
  rejected.Errors[1] = "hash mismatch";  // this player's result
  u->handle(matchMsg(sampleMatch()));
  u->handle(startMsg("memlat-single"));
  u->handle(scoreMsg(rejected));
  const std::vector<std::string> got = panel();
  ASSERT_EQ(got.size(), 19u);
  EXPECT_EQ(got[11], "1 PRIME ALL   REJ    1,500  B+22%");
  EXPECT_EQ(got[12], "2 LATENCY 1C  ─      ─      live");
  EXPECT_EQ(got[16], " A  ·········· ─ ─       ");
}

TEST_F(Screens, SidePanelInAscii) {
  DisplayGuard display(false, "ja", true);
  racing(firstScore());
  const std::vector<std::string> got = panel();
  ASSERT_EQ(got.size(), 19u);
  EXPECT_EQ(got[2], "    16 logical cores  linux/amd64");
  EXPECT_EQ(got[12], "2 LATENCY 1C  150.0  -      live");
  EXPECT_EQ(got[13], "3 SHA-256 1C  -      -      ");
  EXPECT_EQ(got[15], "PC  CPU  " + times("-", 25));
  // In ASCII ":" marks an unfilled cell of a real reading and "." a meter without one, so the two
  // remain distinct. The degree sign is dropped.
  EXPECT_EQ(got[16], " A  #########:  87% 4.35GHz 71C");
  EXPECT_EQ(got[18], " B  .......... - -       ");
}

TEST_F(Screens, SidePanelInJapanese) {
  DisplayGuard display(false, "ja", false);
  racing(firstScore());
  const std::vector<std::string> got = panel();
  ASSERT_EQ(got.size(), 19u);
  EXPECT_EQ(got[2], "    16 論理コア  linux/amd64");
  EXPECT_EQ(got[11], "1 素数 全     1,235  1,500  B+22%");
  EXPECT_EQ(got[12], "2 遅延 1C     150.0  ─      計測中");
  // The rule fills the line to 34 columns: the heading takes 15 with its wide glyphs, leaving 19,
  // against 9 and 25 in English.
  EXPECT_EQ(got[15], "PC  CPU使用率  " + times("─", 19));
}

TEST_F(Screens, SidePanelAfterTheVerdictAndADraw) {
  DisplayGuard display(true, "en", false);
  // Equal values without a winner, so the margin column shows "=" in place of a side and a
  // percentage.
  racing(scoreOf("prime-multi", 1, 1, -1, 0));
  proto::Verdict v;
  v.Winner = -1;
  v.By = "draw";
  u->handle(verdictMsg(v));
  const std::vector<std::string> got = panel();
  EXPECT_EQ(got[11], "1 PRIME ALL   1.0    1.0    " + c(bold, "="));
  // The verdict ends the race: the reading of 150.0 disappears and the row is dimmed. The meter
  // below keeps the last telemetry.
  EXPECT_EQ(got[12], c(dim, "2 LATENCY 1C  ─      ─      "));  // no longer live
  EXPECT_EQ(got[16], c(revBold, " A ") + " " + c(bold, "█████████") + c(dim, "░") + " " + c(bold, " 87%") +
                         " 4.35GHz " + tempColor(71) + c(bold, "71°C"));
}

TEST_F(Screens, SidePanelCutsALongLabelWithoutBreakingItsEscapes) {
  proto::Match m = sampleMatch();
  m.Players[1].Name = "alexandria-the-great";
  m.Players[1].Machine = "gaming-rig-2024";
  u->handle(matchMsg(m));
  {
    DisplayGuard display(false, "en", false);
    EXPECT_EQ(panel()[0], " A  alexandria-the-great @gamin…");
  }
  DisplayGuard display(true, "en", false);
  // The cut falls inside the dim machine name. The escapes must not count towards the width, and
  // the one that closes the dim text has to survive, or the style would run on into what follows.
  EXPECT_EQ(panel()[0], c(revBold, " A ") + " " + c(bold, "alexandria-the-great") + c(dim, " @gamin…"));
}

TEST_F(Screens, ColourSwitchRemovesEveryEscapeFromEveryScreen) {
  // Walks one UI through search, countdown or race, verdict, result box and a second match,
  // collecting the lines in a fixed order. Both runs start from the same time with a fresh UI, so
  // line i of one run can be compared with line i of the other.
  const auto screens = [this](bool colour) {
    DisplayGuard display(colour, "en", false);
    now = kT0;
    std::unique_ptr<UI> fresh = uiAt(&now);
    std::swap(u, fresh);
    searching(120, 40);
    std::vector<std::string> all = u->lines();
    racing(firstScore());
    for (std::string& line : u->lines()) all.push_back(line);
    // The lanes, beside the panel and without it, and the verdict.
    u->handle(progressMsg(false, "memlat-single", 0, 250, std::chrono::seconds(2)));
    now += std::chrono::seconds(3);
    for (std::string& line : u->lines()) all.push_back(line);
    u->setSize(100, 40);
    for (std::string& line : u->lines()) all.push_back(line);
    proto::Verdict v;
    v.Events = {firstScore()};
    v.Winner = 0;
    v.By = "margin";
    // A refused result of the opponent brings the rejection texts into the comparison as well.
    v.Events[0].Errors[0] = "late";
    u->handle(verdictMsg(v));
    for (std::string& line : u->lines()) all.push_back(line);
    {
      MutexLock lock(u->mu);
      u->site = "https://zentrik.example/";
    }
    for (std::string& line : split(u->result())) all.push_back(line);
    // A new match after the verdict, so that leaving the result screen is covered too.
    u->handle(matchMsg(sampleMatch()));
    for (std::string& line : u->lines()) all.push_back(line);
    return all;
  };
  const std::vector<std::string> off = screens(false);
  const std::vector<std::string> on = screens(true);
  ASSERT_EQ(on.size(), off.size());
  bool sawEscape = false;
  for (size_t i = 0; i < off.size(); ++i) {
    EXPECT_EQ(off[i].find('\x1b'), std::string::npos) << off[i];
    EXPECT_EQ(plain(on[i]), off[i]);
    // Without this the test would also pass if colour were off in both runs.
    sawEscape = sawEscape || on[i].find('\x1b') != std::string::npos;
  }
  EXPECT_TRUE(sawEscape);
}

TEST(Meters, TelemetryTexts) {
  DisplayGuard display(false, "en", false);
  EXPECT_EQ(teleShort(std::nullopt), "");
  // A reading that is absent gives a dash, or nothing for the temperature, whereas a reading of 0
  // is printed as a value. No telemetry at all gives an empty text.
  EXPECT_EQ(teleShort(proto::Tele{}), "CPU ─  ─");
  EXPECT_EQ(teleShort(proto::Tele{.CPU = 0, .MHz = 0, .TempC = 0}), "CPU   0%  0.00GHz  0°C");
  EXPECT_EQ(teleShort(proto::Tele{.CPU = 87, .MHz = 4350, .TempC = {}}), "CPU  87%  4.35GHz");
  const teleTexts none = teleParts(std::nullopt);
  EXPECT_EQ(none.cpu, "─");
  EXPECT_EQ(none.freq, "─");
  EXPECT_EQ(none.temp, "");
}

TEST(Meters, LoadBarCells) {
  DisplayGuard display(false, "en", false);
  std::unique_ptr<UI> u = newUI();
  u->handle(matchMsg(sampleMatch()));
  u->handle(startMsg("prime-multi"));
  // Ten cells of 10% each, rounded to the nearest: 4 fills none and 5 fills one. Loads outside 0
  // to 100 are clamped, so the bar keeps its length.
  const struct {
    double cpu;
    const char* bar;
  } cases[] = {
      {4, "░░░░░░░░░░"}, {5, "█░░░░░░░░░"}, {100, "██████████"}, {250, "██████████"}, {-20, "░░░░░░░░░░"}};
  for (const auto& tc : cases) {
    u->handle(progressMsg(true, "prime-multi", 0, 1, std::chrono::seconds(1),
                          proto::Tele{.CPU = tc.cpu, .MHz = {}, .TempC = {}}));
    MutexLock lock(u->mu);
    // Row 0 is the heading and row 1 is this player. The prefix is cut in bytes, 4 for " A  " plus
    // the byte length of the expected bar, so it ends on a glyph boundary when the bars agree.
    EXPECT_EQ(meterLines(*u, 34)[1].substr(0, 4 + std::string(tc.bar).size()), std::string(" A  ") + tc.bar)
        << tc.cpu;
  }
}

TEST(Meters, TempColor) {
  {
    DisplayGuard display(false, "en", false);
    EXPECT_EQ(tempColor(70), "");
  }
  DisplayGuard display(true, "en", false);
  // The colour runs linearly from 40 to 90 degrees and is held at the end colours beyond that. 65
  // is the midpoint: (70 + 255) / 2 = 162.5 is cut to 162, and (255 + 40) / 2 = 147.5 to 147.
  const struct {
    double c;
    const char* want;
  } cases[] = {{20, "\x1b[38;2;70;140;255m"},
               {40, "\x1b[38;2;70;140;255m"},
               {65, "\x1b[38;2;162;100;147m"},
               {90, "\x1b[38;2;255;60;40m"},
               {120, "\x1b[38;2;255;60;40m"}};
  for (const auto& tc : cases) EXPECT_EQ(tempColor(tc.c), tc.want) << tc.c;
}

TEST(Ranks, Texts) {
  DisplayGuard display(false, "en", false);
  const proto::Rank gold{.Tier = "gold", .League = "light", .RP = 1234};
  EXPECT_EQ(rankShort(gold), "GOLD 1234 RP light");
  EXPECT_EQ(rankShort(proto::Rank{.Tier = "Gold", .League = "", .RP = 5}), "UNRANKED 5 RP");
  EXPECT_EQ(rankShort(std::nullopt), "UNRANKED");
  // A missing rank reads as a dash in the long form, but as UNRANKED in the short one.
  EXPECT_EQ(rankText(std::nullopt), "─");
  EXPECT_EQ(rankText(gold), "GOLD  1234 RP  (light league)");
  EXPECT_EQ(tierName("diamond"), "DIAMOND");
  EXPECT_EQ(tierName(""), "UNRANKED");
  DisplayGuard ja(false, "ja", false);
  EXPECT_EQ(rankShort(gold), "ゴールド 1234 RP 軽量");
  EXPECT_EQ(tierName("platinum"), "プラチナ");
}

TEST(CpuOf, PackagesInFront) {
  DisplayGuard display(false, "en", false);
  proto::Hello p;
  p.CPU = "AMD EPYC 7763 64-Core Processor";
  p.Sockets = 2;
  // The package count goes in front only when there is more than one, and the trailing word
  // "Processor" is dropped in both cases.
  EXPECT_EQ(cpuOf(p), "2× AMD EPYC 7763 64-Core");
  p.Sockets = 1;
  EXPECT_EQ(cpuOf(p), "AMD EPYC 7763 64-Core");
}

}  // namespace
}  // namespace strelvane::ui
