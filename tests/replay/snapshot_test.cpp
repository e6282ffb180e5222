// Snapshots of a recorded match at chosen moments, and the feed that drives
// the screen record in a replay.
#include "replay/snapshot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "match_fixture.h"
#include "replay/playback.h"
#include "ui/display.h"

namespace strelvane::replay {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;
namespace fx = ui::testing;

Event entry(int64_t t, const proto::AgentEvent& ev) { return Event{t, "msg", ev.Self, ev.Msg}; }

// A short recorded match: connected at 0.1 s, the match at 2 s (5 s
// lead-in), the first event at 7 s, progress, its score, the verdict at 30 s.
std::vector<Event> recording() {
  proto::Match m = fx::sampleMatch();
  m.Events.resize(1);
  proto::Verdict v;
  v.ID = m.ID;
  v.Players = {"bob", "alice"};
  v.Events = {fx::scoreOf("prime-multi", 900, 1000, 1, 11.1)};
  v.Points = {0, 1};
  v.Margins = {0, 11.1};
  v.Winner = 1;
  v.By = "points";
  return {
      Event{100, "connected", false, std::nullopt},
      entry(2000, fx::matchMsg(m)),
      entry(7000, fx::startMsg("prime-multi")),
      entry(12000, fx::progressMsg(true, "prime-multi", 0, 5000, 5s)),
      entry(12050, fx::progressMsg(false, "prime-multi", 0, 4500, 5s)),
      entry(29000, fx::scoreMsg(v.Events[0])),
      entry(30000, fx::verdictMsg(v)),
  };
}

int lineCount(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
}

class Snapshot : public ::testing::Test {
 protected:
  void SetUp() override { ui::Display() = ui::DisplayState{.color = false, .lang = "", .ascii = false}; }
  void TearDown() override { ui::Display() = ui::DisplayState{}; }
};

TEST_F(Snapshot, EachPhaseAtItsMoment) {
  const auto events = recording();
  struct Case {
    Duration at;
    std::vector<std::string> shows;
    std::vector<std::string> hides;
  } cases[] = {
      {50ms, {"prepare tables  256MiB", "replay", "relay match.jsonl"}, {"waiting for peer"}},
      {1s, {"waiting for peer"}, {"#00042"}},
      {4s, {"alice", "bob", "TALE OF THE TAPE"}, {"T+"}},
      {13s, {"#00042", "T+"}, {"margin sum"}},
      {29s, {"#00042", "T+"}, {"margin sum"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(FormatDuration(c.at));
    const std::string text = snapshotText(events, "/some/dir/match.jsonl", c.at, 120, 36);
    EXPECT_LE(lineCount(text), 36) << text;
    if (c.at > 7s) {
      EXPECT_EQ(lineCount(text), 36) << text;  // the race fills the screen
    }
    for (const std::string& s : c.shows) EXPECT_THAT(text, HasSubstr(s)) << text;
    for (const std::string& s : c.hides) EXPECT_THAT(text, Not(HasSubstr(s))) << text;
  }
  // Past the end: the final screen, then the result box.
  const std::string end = snapshotText(events, "match.jsonl", 31s, 120, 36);
  EXPECT_GT(lineCount(end), 36);
  EXPECT_THAT(end, HasSubstr("by points"));
  EXPECT_THAT(end, HasSubstr("MATCH  #00042"));
  EXPECT_THAT(end, HasSubstr("2026-01-01 00:00"));  // the box's clock: base + 31 s
  // Exactly at the last entry counts as past the end.
  EXPECT_THAT(snapshotText(events, "match.jsonl", 30s, 120, 36), HasSubstr("by points"));
}

TEST_F(Snapshot, SizeAndEmptyRecording) {
  const auto events = recording();
  // No height: the prepared 100 x 30. Too small: the record's own minimum.
  EXPECT_EQ(lineCount(snapshotText(events, "m", 13s, 150, 0)), 30);
  EXPECT_EQ(lineCount(snapshotText(events, "m", 13s, 60, 10)), 24);
  const std::string empty = snapshotText({}, "dir\\m.jsonl", 10s, 120, 36);
  EXPECT_THAT(empty, HasSubstr("relay m.jsonl"));
}

TEST_F(Snapshot, ConnectedMarksTheRelayStepOnlyWhenRecorded) {
  auto u = replayUI("a/b/rec.jsonl");
  {
    MutexLock lock(u->mu);
    ASSERT_EQ(u->steps.size(), 2u);
    EXPECT_EQ(u->steps[1], (ui::step{"relay rec.jsonl", ""}));
  }
  feed(*u, 0, "connected", false, nullptr);
  feed(*u, 0, "msg", false, nullptr);  // a message entry without a message
  feed(*u, 0, "other", false, nullptr);
  MutexLock lock(u->mu);
  ASSERT_EQ(u->steps.size(), 3u);
  EXPECT_EQ(u->steps[1].result, "ok");
  EXPECT_EQ(u->steps[2], (ui::step{"waiting for peer", ""}));
  EXPECT_NE(u->searchSince, ui::Time{});
}

TEST_F(Snapshot, MatchWritesTheTextAndPassesLoadErrorsOn) {
  std::ostringstream out;
  Error e = snapshotMatch("/nonexistent/rec.jsonl", 1s, 120, 36, out);
  ASSERT_TRUE(e);
  EXPECT_THAT(e.text(), HasSubstr("/nonexistent/rec.jsonl"));
  EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace strelvane::replay
