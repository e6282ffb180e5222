// The result box and the standby result screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "display_guard.h"
#include "match_fixture.h"
#include "screen_text.h"
#include "ui/color.h"
#include "ui/layout.h"
#include "ui/standby_result.h"

namespace strelvane::ui {
namespace {

using namespace testing;

// Plays a match into a UI through its messages and reads the result back as text. finished() sends
// the match, the start and three scores but only prepares the verdict; a test may edit that
// verdict before decide() sends it, and until then there is no box to read. The UI takes its time
// from the now field, so assigning to it moves the clock.
class Result : public ::testing::Test {
 protected:
  // Has to be declared before u, whose initializer takes its address. Members are destroyed in
  // reverse order, so the clock also outlives the UI that reads it.
  Time now = kT0;
  std::unique_ptr<UI> u = uiAt(&now);

  Result() {
    // The expected dates are written in UTC, so the zone of the machine must not leak in; tzset()
    // makes the C library pick up the changed variable.
    setenv("TZ", "UTC", 1);
    tzset();
  }

  // All three events scored; this player (alice, player 1) wins on points.
  void finished(int w, const std::string& site, proto::Match m = sampleMatch()) {
    u->setSize(w, 30);
    {
      // The site is written straight into the UI instead of arriving as a message, so the write
      // needs the UI's mutex. The block releases it before handle() is called.
      MutexLock lock(u->mu);
      u->site = site;
    }
    u->handle(matchMsg(m));
    now = kT0 + 5s;
    u->handle(startMsg(m.Events[0].Name));
    // scoreOf takes player 0's value first, while the box puts this player, index 1, in column A.
    // So 1,234.56 appears under A and 1,500.25 under B, with 1500.25 / 1234.56 = 1.215 giving B
    // its +21.5%.
    std::vector<proto::EventScore> scores = {scoreOf(m.Events[0].Name, 1500.25, 1234.56, 0, 21.5),
                                             scoreOf(m.Events[1].Name, 100, 112.5, 1, 12.5),
                                             scoreOf(m.Events[2].Name, 50, 55, 1, 10)};
    for (const proto::EventScore& s : scores) u->handle(scoreMsg(s));
    proto::Verdict v;
    v.Events = scores;
    v.Points = {1, 2};
    // Each sum adds the margins of the events that player won: 21.5 for player 0, and 12.5 + 10 =
    // 22.5 for player 1. The box prints them the other way round, A first.
    v.Margins = {21.5, 22.5};
    v.Winner = 1;
    v.By = "points";
    verdict = v;
    // kT0 is 12:00, so a verdict handled 90 s later puts 12:01 in the title row.
    now = kT0 + 90s;
  }

  // Changes the stored verdict and then sends it, so edits a test made to the field beforehand go
  // out too. A plain function pointer accepts only lambdas without captures.
  void decide(void (*change)(proto::Verdict&)) {
    change(verdict);
    u->handle(verdictMsg(verdict));
  }

  proto::Verdict verdict;
};

// One framed row of 99 columns: 3 for the left edge, 94 for the text and 2 for the right edge.
std::string content(const std::string& text) { return " │ " + padR(text, 94) + " │"; }
// Sets the second text flush right. The gap is measured in screen columns with vis(), since byte
// lengths would be wrong for "·" or Japanese; when nothing is left, sp() gives an empty gap.
std::string content(const std::string& left, const std::string& right) {
  return content(left + sp(94 - vis(left) - vis(right)) + right);
}

TEST_F(Result, TheWholeBox) {
  DisplayGuard display(false, "en", false);
  finished(100, "https://zentrik.example/");
  decide([](proto::Verdict&) {});
  // 16 + 39 leaves 39 columns for B. The opponent's CPU name therefore wraps after "Sapphire", at
  // 37 columns, because " Rapids" would take it to 44.
  const auto tape = [](const std::string& label, const std::string& a, const std::string& b) {
    return content(padR(label, 16) + padR(a, 39) + b);
  };
  const std::string rule = times("─", 96);
  expectScreen(split(u->result()),
               {
                   " ┌" + rule + "┐",
                   content("MATCH  #00042", "2026-01-01 12:01 UTC"),
                   " ├" + rule + "┤",
                   content("A  WIN  alice @desk", "2 pts"),
                   content("B       bob", "1 pts"),
                   " ├" + rule + "┤",
                   tape("", "A", "B"),
                   tape("name", "alice", "bob"),
                   tape("machine", "desk", "─"),
                   tape("CPU", "AMD Ryzen 9 7950X 16-Core", "2× Intel Xeon Platinum 8480+ Sapphire"),
                   tape("", "", "Rapids Engineering Sample @ 2.00GHz"),
                   tape("cores", "16 logical cores", "8 logical cores"),
                   tape("OS / arch", "linux/amd64", "linux/amd64"),
                   tape("toolchain", "gcc 12.2.0", "gcc 12.2.0"),
                   tape("build", "1a2b3c4", "─"),
                   tape("entry", "live", "live"),
                   tape("rank", "GOLD 1234 RP light", "UNRANKED"),
                   " ├" + rule + "┤",
                   content("PRIME SIEVE · ALL CORES        A     1,234.56  B     1,500.25", "B +21.5%"),
                   content("MEMORY LATENCY · 1 CORE        A       112.50  B       100.00", "A +12.5%"),
                   content("SHA-256 · 1 CORE               A        55.00  B        50.00", "A +10.0%"),
                   " ├" + rule + "┤",
                   content("by points   margin sum  A 22.5% / B 21.5%"),
                   " ├" + rule + "┤",
                   content("result page  https://zentrik.example/match/42"),
                   " └" + rule + "┘",
               });
}

TEST_F(Result, WidthFollowsTheScreenWithinLimits) {
  DisplayGuard display(true, "en", false);
  // Pairs of screen width and expected line width, counting the leading space. 100 gives 99, while
  // 60 is held up at 73 and 200 is held down at 103. Colour is on, so vis() also has to skip the
  // escapes.
  for (const auto& [w, columns] : {std::pair{60, 73}, {100, 99}, {200, 103}}) {
    u = uiAt(&now);
    finished(100, "https://zentrik.example/");
    decide([](proto::Verdict&) {});
    {
      MutexLock lock(u->mu);
      u->w = w;  // below what setSize allows, to see the floor of the box
    }
    for (const std::string& line : split(u->result())) {
      // At the floor an event row is wider than the frame (drawn as it is).
      if (w == 60 && line.find(" A ") != std::string::npos && line.find("  B ") != std::string::npos)
        continue;
      EXPECT_EQ(vis(line), columns) << w << ": " << line;
    }
  }
}

// Rows that change with how the match ended (colour off; the box is 99
// columns, contents 94).
TEST_F(Result, HowTheMatchEnded) {
  DisplayGuard display(false, "en", false);
  const std::string rule = " ├" + times("─", 96) + "┤";
  // The decision text is compared as a whole padded row, so leading blanks count: a By value
  // without a text of its own leaves just the three spaces that stand before the margin sum.
  const struct {
    const char* name;
    void (*change)(proto::Verdict&);
    bool rejectOwn;  // this player's first event refused
    bool hasWin;
    std::string decision;
    std::string after;  // the line after the decision row
  } cases[] = {
      {"by points", [](proto::Verdict&) {}, false, true, "by points   margin sum  A 22.5% / B 21.5%", rule},
      {"draw with a refused result",
       [](proto::Verdict& v) {
         v.Winner = -1;
         v.By = "draw";
       },
       true, false, "draw   margin sum  A 22.5% / B 21.5%", rule},
      {"photo finish", [](proto::Verdict& v) { v.By = "margin"; }, false, true,
       "tie on points, decided by margin sum   margin sum  A 22.5% / B 21.5%", content("PHOTO FINISH")},
      {"photo finish with a refused result", [](proto::Verdict& v) { v.By = "margin"; }, true, true,
       "tie on points, decided by margin sum   margin sum  A 22.5% / B 21.5%",
       content("PHOTO FINISH  REJECTED RESULT")},
      {"refused result", [](proto::Verdict&) {}, true, true, "by points   margin sum  A 22.5% / B 21.5%",
       content("REJECTED RESULT")},
      {"unknown decision", [](proto::Verdict& v) { v.By = "coin"; }, false, true,
       "   margin sum  A 22.5% / B 21.5%", rule},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    u = uiAt(&now);
    finished(100, "https://zentrik.example/");
    // The refusal is put into the verdict alone; the scores that finished() sent carried no error.
    // REJECTED can therefore come only from the verdict, and it replaces A's value while B's
    // margin stays.
    if (tc.rejectOwn) verdict.Events[0].Errors[1] = "hash mismatch";
    decide(tc.change);
    const std::vector<std::string> lines = split(u->result());
    EXPECT_EQ(lines[3].find("WIN") != std::string::npos, tc.hasWin);
    EXPECT_EQ(lines[4].find("WIN"), std::string::npos);
    const auto at = std::find(lines.begin(), lines.end(), content(tc.decision));
    // Ends the test when the row is absent, because the next check reads the element after it.
    ASSERT_NE(at, lines.end());
    EXPECT_EQ(*(at + 1), tc.after);
    if (tc.rejectOwn) {
      EXPECT_EQ(lines[18],
                content("PRIME SIEVE · ALL CORES        A     REJECTED  B     1,500.25", "B +21.5%"));
    }
  }
}

TEST_F(Result, LongTitlesAreCutAndNoSiteNoLink) {
  DisplayGuard display(false, "en", false);
  proto::Match m = sampleMatch();
  // finished() takes the event names from the match, so the start and score messages follow these
  // replacements. A name without a title of its own is shown as it is, cut with an ellipsis when
  // too long.
  m.Events[0] = {"an-event-with-a-rather-long-name", "multi", "prime"};
  m.Events[1] = {"draw-event", "single", "prime"};
  finished(100, "", m);
  verdict.Events[1].Winner = -1;
  u->handle(scoreMsg(verdict.Events[1]));
  decide([](proto::Verdict& v) { v.Events[1].Winner = -1; });
  const std::vector<std::string> lines = split(u->result());
  ASSERT_EQ(lines.size(), 24u);  // no separator and link without a site
  EXPECT_EQ(lines[18], content("an-event-with-a-rather-long-… A     1,234.56  B     1,500.25", "B +21.5%"));
  EXPECT_EQ(lines[19], content("draw-event · 1 CORE            A       112.50  B       100.00", "no winner"));
  EXPECT_EQ(lines[22], content("by points   margin sum  A 22.5% / B 21.5%"));
  EXPECT_EQ(lines[23], " └" + times("─", 96) + "┘");
}

TEST_F(Result, InJapaneseAndForAGhostMatch) {
  DisplayGuard display(false, "ja", false);
  proto::Match m = sampleMatch();
  // Player 0 is bob, so both the ghost mark and the recording time belong to column B, and A gets
  // a dash.
  m.Ghost = proto::GhostInfo{.Player = 0, .MatchID = 7, .RecordedAt = kT0};
  finished(100, "https://zentrik.example/", m);
  decide([](proto::Verdict&) {});
  const std::vector<std::string> lines = split(u->result());
  EXPECT_EQ(lines[1], content("対戦  #00042  ゴースト戦", "2026-01-01 12:01 UTC"));
  EXPECT_EQ(lines[4], content("B       bob [ゴースト]", "1 点"));
  ASSERT_EQ(lines.size(), 27u);  // the tape has a "recorded" row
  // The extra row moves everything below it down by one: the first event is at index 19 here and
  // at 18 in the English box.
  EXPECT_EQ(lines[17], content(padR("記録日時", 16) + padR("─", 39) + "2026-01-01 12:00"));
  EXPECT_EQ(lines[19],
            content("素数ふるい · 全コア" + sp(12) + "A     1,234.56  B     1,500.25", "B +21.5%"));
  EXPECT_EQ(lines[23], content("勝ち点で決着   差の合計  A 22.5% / B 21.5%"));
  EXPECT_EQ(lines[25], content("結果のページ  https://zentrik.example/match/42"));
}

TEST_F(Result, NothingWithoutAVerdict) {
  u->handle(matchMsg(sampleMatch()));
  EXPECT_EQ(u->result(), "");
}

TEST_F(Result, StandbyCountsDownThenSearchesAgain) {
  DisplayGuard display(false, "en", false);
  {
    MutexLock lock(u->mu);
    u->liveOnly = true;
    u->searchMode = "ranked";
  }
  finished(100, "");
  decide([](proto::Verdict&) {});
  const Time verdictAt = now;
  // Taken once at the moment of the verdict. Each counting screen must be this same box followed
  // by a blank line and the countdown.
  const std::string box = u->result();
  // The remaining time is rounded up: 29.8 s shows as 30s and 0.5 s as 1s, so the count does not
  // reach 0 before the search starts.
  const struct {
    std::chrono::milliseconds after;
    std::string last;
  } counting[] = {
      {200ms, " next opponent search in 30s  (Ctrl-C: stop)"},
      {29500ms, " next opponent search in 1s  (Ctrl-C: stop)"},
  };
  for (const auto& tc : counting) {
    now = verdictAt + tc.after;
    std::vector<std::string> want = split(box);
    want.emplace_back();
    want.push_back(tc.last);
    expectScreen(u->lines(), want);
  }
  for (auto after : {30s, 45s}) {
    now = verdictAt + after;
    const std::vector<std::string> lines = u->lines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], " STRELVANE  live  8 events");
    EXPECT_EQ(lines[2], " > Ranked (real opponents only) · standby ... ok");
    EXPECT_EQ(lines[3],
              " > waiting for peer ........................ " +
                  std::to_string(std::chrono::duration_cast<std::chrono::seconds>(after - 30s).count()) +
                  "s");
    MutexLock lock(u->mu);
    // The new wait counts from the end of the 30 s pause. The second pass, at 45 s, must find the
    // same start time and still two steps, which shows that drawing again does not restart the
    // search.
    EXPECT_EQ(u->searchSince, verdictAt + 30s);
    EXPECT_EQ(u->steps.size(), 2u);
    EXPECT_EQ(u->phase, 3);
  }
}

TEST(ModeLabel, ByMode) {
  DisplayGuard display(false, "en", false);
  EXPECT_EQ(modeLabel("live"), "Unranked (real opponents only)");
  EXPECT_EQ(modeLabel("ranked"), "Ranked (real opponents only)");
  EXPECT_EQ(modeLabel("casual"), "Unranked (ghosts allowed)");
  // An empty mode reads like "casual".
  EXPECT_EQ(modeLabel(""), "Unranked (ghosts allowed)");
  DisplayGuard ja(false, "ja", false);
  EXPECT_EQ(modeLabel("ranked"), "ランク戦(リアル対戦のみ)");
  EXPECT_EQ(modeLabel("casual"), "アンランク戦(過去データ戦あり)");
}

}  // namespace
}  // namespace strelvane::ui
