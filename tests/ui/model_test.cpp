// The screen record: construction, size, checklist, and how the match's
// messages move it from phase to phase.
#include "ui/model.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "display_guard.h"
#include "match_fixture.h"

namespace strelvane::ui {
namespace {

using namespace testing;

// The parts of the record that messages change.
struct State {
  // cur is the index of the running event in the match's list and leader a lane, both -1 for none;
  // you is the player number from the announcement.
  int phase, cur, leader, you;
  Time matchStart, evStart, cdEnd, verdictAt, leadFlash;
  std::vector<step> steps;
  std::map<std::string, proto::EventScore> scores;
  std::optional<proto::Verdict> verdict;
  std::optional<proto::Match> m;
  // For each lane, the latest sample of every run by run number.
  std::array<std::map<int, sample>, 2> prog;
  std::array<std::optional<proto::Tele>, 2> tele;
  // Compares member by member, so a new field takes part in the "unchanged" checks once stateOf
  // copies it.
  bool operator==(const State&) const = default;
};

// Copies under the lock and releases it on return, so that callers can go on to handle(), which
// these tests call without holding it.
State stateOf(UI& u) {
  MutexLock lock(u.mu);
  return State{u.phase,
               u.cur,
               u.leader,
               u.you,
               u.matchStart,
               u.evStart,
               u.cdEnd,
               u.verdictAt,
               u.leadFlash,
               u.steps,
               u.scores,
               u.verdict,
               u.m,
               {u.lanes[0].prog, u.lanes[1].prog},
               {u.lanes[0].tele, u.lanes[1].tele}};
}

class Handle : public ::testing::Test {
 protected:
  // Declared before u, whose clock reads it through a pointer, and so destroyed after it. Tests
  // move time by assigning to it.
  Time now = kT0;
  std::unique_ptr<UI> u = uiAt(&now);
  DisplayGuard display{false, "en", false};

  // Applies `ev` and expects the record unchanged.
  void ignored(const proto::AgentEvent& ev, const char* what) {
    // Only the fields in State are compared; a change elsewhere in the record would not be
    // noticed.
    const State before = stateOf(*u);
    u->handle(ev);
    EXPECT_TRUE(stateOf(*u) == before) << what;
  }
};

TEST(NewUI, StartingValues) {
  std::unique_ptr<UI> u = newUI();
  // Fields, now() and evT() are read with the lock held, while setSize(), addStep(), lines() and
  // handle() are called without it throughout these tests.
  MutexLock lock(u->mu);
  EXPECT_EQ(u->w, 100);
  EXPECT_EQ(u->h, 30);
  EXPECT_EQ(u->phase, 0);
  EXPECT_EQ(u->cur, -1);
  EXPECT_EQ(u->leader, -1);
  EXPECT_TRUE(u->scores.empty());
  EXPECT_FALSE(u->m);
  // Without a started match or event both clocks stand at 0 instead of counting from the zero
  // time.
  EXPECT_EQ(u->now(), 0);
  EXPECT_EQ(u->evT(), 0);
}

TEST(NewUI, SetSizeHasAFloorAndReportsChanges) {
  std::unique_ptr<UI> u = newUI();
  // 60 by 20 is raised to 76 by 24, which still differs from the initial 100 by 30 and counts as a
  // change.
  EXPECT_TRUE(u->setSize(60, 20));
  {
    MutexLock lock(u->mu);
    EXPECT_EQ(u->w, 76);
    EXPECT_EQ(u->h, 24);
  }
  EXPECT_FALSE(u->setSize(60, 20));
  // The comparison comes after the floor: 76 by 10 becomes 76 by 24, the size already set.
  EXPECT_FALSE(u->setSize(76, 10));
  EXPECT_TRUE(u->setSize(120, 24));
}

TEST(NewUI, LinesAreCutToTheHeight) {
  DisplayGuard display(false, "en", false);
  std::unique_ptr<UI> u = newUI();
  for (int i = 0; i < 40; ++i) u->addStep("step " + std::to_string(i));
  // The full text has 42 lines, of which the starting height of 30 leaves 30.
  EXPECT_EQ(u->lines().size(), 30u);
  u->setSize(80, 50);
  EXPECT_EQ(u->lines().size(), 42u);  // brand, blank, 40 steps
}

TEST(NewUI, Steps) {
  std::unique_ptr<UI> u = newUI();
  EXPECT_EQ(u->addStep("prepare"), 0);
  EXPECT_EQ(u->addStep("relay"), 1);
  u->setStep(1, "ok");
  // An index past the end or below zero is dropped, so neither call adds a step or alters one.
  u->setStep(7, "ignored");
  u->setStep(-1, "ignored");
  MutexLock lock(u->mu);
  EXPECT_EQ(u->steps, (std::vector<step>{{"prepare", ""}, {"relay", "ok"}}));
}

// One long course on a single record, in which each stage relies on the state left by the one
// before. Steps cannot be reordered or taken out without changing the expectations that follow.
TEST_F(Handle, AScriptedMatch) {
  u->addStep("relay 127.0.0.1:8470");
  u->setStep(0, "ok");
  // Left without a result on purpose: the announcement fills it in with "found".
  u->addStep("waiting for peer");
  {
    MutexLock lock(u->mu);
    u->searchSince = now;
  }

  proto::Msg search;
  search.Type = "search";
  search.Search = proto::SearchReq{};
  ignored({search, true}, "search");
  ignored(progressMsg(true, "memlat-single", 0, 5, 1s), "progress before the match");
  ignored(startMsg("memlat-single"), "start before the match");

  // The announcement: lanes, checklist, countdown.
  proto::Match m = sampleMatch();
  m.Players[0].Name = "b\x07o\x1b[2Jb";  // control characters from the outside
  m.Players[0].Bench = "x\x07y";         // every text of the announcement, this one too
  u->handle(matchMsg(m));
  {
    MutexLock lock(u->mu);
    EXPECT_EQ(u->phase, 1);
    EXPECT_EQ(u->you, 1);
    EXPECT_EQ(u->lanes[0].tag, "A");
    EXPECT_EQ(u->lanes[0].hello.Name, "alice");
    EXPECT_EQ(u->lanes[1].tag, "B");
    // The bell and the escape character are removed while the printable rest of the sequence
    // stays, so the text can no longer drive the terminal.
    EXPECT_EQ(u->lanes[1].hello.Name, "bo[2Jb");
    EXPECT_EQ(u->lanes[1].hello.Bench, "xy");
    EXPECT_FALSE(u->lanes[0].ghost || u->lanes[1].ghost);
    EXPECT_EQ(u->steps,
              (std::vector<step>{
                  {"relay 127.0.0.1:8470", "ok"}, {"waiting for peer", "found"}, {"spec exchange", "ok"}}));
    EXPECT_EQ(u->cdEnd, kT0 + 5s);
    EXPECT_EQ(u->cur, -1);
    // Lane 0 is this client's whatever its player number. Here it is player 1, so player numbers
    // from the server have to go through laneOf before they index a lane.
    EXPECT_EQ(u->laneOf(1), 0);
    EXPECT_EQ(u->laneOf(0), 1);
  }
  ignored(progressMsg(true, "memlat-single", 0, 5, 1s), "progress before the first start");

  // The first event.
  now = kT0 + 6s;
  u->handle(startMsg("memlat-single"));
  {
    MutexLock lock(u->mu);
    EXPECT_EQ(u->phase, 2);
    // memlat-single is second in the announced list, hence index 1, although it is the first event
    // to start.
    EXPECT_EQ(u->cur, 1);
    EXPECT_EQ(u->matchStart, now);
    EXPECT_EQ(u->evStart, now);
  }

  // Progress: own to lane 0, the opponent's to lane 1.
  const proto::Tele tele{.CPU = 87, .MHz = 4350, .TempC = 71};
  now += 500ms;
  u->handle(progressMsg(true, "memlat-single", 0, 100, 500ms, tele));
  proto::AgentEvent notOwn = progressMsg(true, "memlat-single", 0, 999, 500ms);
  // The type alone is not enough: a "progress" message counts for lane 0 only when it is marked as
  // this client's own.
  notOwn.Self = false;
  ignored(notOwn, "progress without Self");
  ignored(progressMsg(false, "prime-multi", 0, 999, 500ms), "peer for another event");
  u->handle(progressMsg(false, "memlat-single", 0, 90, 500ms));
  {
    MutexLock lock(u->mu);
    // Elapsed time is kept in seconds, so 500 ms becomes 0.5.
    EXPECT_EQ(u->lanes[0].prog, (std::map<int, sample>{{0, {100, 0.5}}}));
    EXPECT_EQ(u->lanes[0].tele, tele);
    EXPECT_EQ(u->lanes[1].prog, (std::map<int, sample>{{0, {90, 0.5}}}));
    EXPECT_FALSE(u->lanes[1].tele);
    EXPECT_EQ(u->leader, -1);  // no decision in the event's first second
  }

  // A later report of the same run replaces it; a second run is kept beside
  // it and pooled.
  now = kT0 + 8s;
  // Reports carry the run's total so far, so 1000 replaces the earlier 100 and is not added to it.
  // The rates are now 1000 / 2 = 500 and 1200 / 2 = 600, which puts lane 1 ahead.
  u->handle(progressMsg(true, "memlat-single", 0, 1000, 2s));
  u->handle(progressMsg(false, "memlat-single", 0, 1200, 2s));
  {
    MutexLock lock(u->mu);
    EXPECT_EQ(u->lanes[0].prog.size(), 1u);
    EXPECT_EQ(u->lanes[0].tele, tele);  // kept without a new reading
    EXPECT_EQ(u->leader, 1);
  }
  u->handle(progressMsg(false, "memlat-single", 1, 300, 1s));
  // Runs the match does not have (it has two) are not taken.
  for (const int run : {-1, 2, INT32_MAX}) u->handle(progressMsg(false, "memlat-single", run, 7, 1s));
  {
    MutexLock lock(u->mu);
    EXPECT_EQ(u->lanes[1].prog.size(), 2u);
    // Runs are pooled, not averaged: 1200 + 300 chunks in 2 + 1 seconds give 500 per second, where
    // the mean of the rates 600 and 300 would be 450.
    const lane::totals t = u->lanes[1].stats();
    EXPECT_EQ(t.chunks, 1500u);
    EXPECT_DOUBLE_EQ(t.seconds, 3);
    EXPECT_DOUBLE_EQ(t.rate, 500);
  }

  // The event's score, then the next event: progress cleared, telemetry kept.
  const proto::EventScore score = scoreOf("memlat-single", 550, 480, 0, 14.6);
  u->handle(scoreMsg(score));
  now = kT0 + 30s;
  u->handle(startMsg("hash-single"));
  {
    MutexLock lock(u->mu);
    EXPECT_EQ(u->scores.at("memlat-single"), score);
    EXPECT_EQ(u->cur, 2);
    // Only the first start sets matchStart. A later event moves evStart alone, so now() below is
    // 30 - 6 = 24 seconds.
    EXPECT_EQ(u->matchStart, kT0 + 6s);
    EXPECT_EQ(u->evStart, now);
    EXPECT_TRUE(u->lanes[0].prog.empty() && u->lanes[1].prog.empty());
    EXPECT_EQ(u->lanes[0].tele, tele);
    EXPECT_EQ(u->leader, -1);
    EXPECT_DOUBLE_EQ(u->now(), 24);
  }

  // An event the match does not have: cur stays, progress still cleared.
  u->handle(progressMsg(true, "hash-single", 0, 10, 1s));
  u->handle(startMsg("quantum-multi"));
  {
    MutexLock lock(u->mu);
    EXPECT_EQ(u->cur, 2);
    EXPECT_EQ(u->phase, 2);
    EXPECT_TRUE(u->lanes[0].prog.empty());
  }

  // The verdict: its scores replace live ones; then nothing moves the record.
  proto::Verdict v;
  v.ID = 42;
  v.Events = {scoreOf("memlat-single", 551, 481, 0, 14.5), scoreOf("hash-single", 10, 12, 1, 20)};
  v.Points = {1, 1};
  v.Winner = 1;
  v.By = "margin";
  now = kT0 + 60s;
  u->handle(verdictMsg(v));
  {
    MutexLock lock(u->mu);
    EXPECT_EQ(u->phase, 3);
    EXPECT_EQ(u->verdictAt, now);
    EXPECT_EQ(u->verdict, v);
    // The live score said 550 and the verdict says 551; the verdict's figure wins.
    EXPECT_EQ(u->scores.at("memlat-single"), v.Events[0]);
    EXPECT_EQ(u->scores.size(), 2u);
  }
  ignored(startMsg("prime-multi"), "start after the verdict");
  ignored(scoreMsg(score), "score after the verdict");
  ignored(progressMsg(true, "hash-single", 0, 10, 1s), "progress after the verdict");

  // A second match starts over.
  proto::Match second = sampleMatch();
  second.ID = 43;
  // This client is now player 0, so bob moves to lane 0 and the lanes must be filled anew.
  second.You = 0;
  now = kT0 + 100s;
  u->handle(matchMsg(second));
  {
    MutexLock lock(u->mu);
    EXPECT_EQ(u->phase, 1);
    EXPECT_FALSE(u->verdict);
    EXPECT_EQ(u->cur, -1);
    EXPECT_TRUE(u->scores.empty());
    EXPECT_EQ(u->matchStart, Time{});
    EXPECT_EQ(u->evStart, Time{});
    EXPECT_EQ(u->m->ID, 43);
    EXPECT_EQ(u->lanes[0].hello.Name, "bob");
    EXPECT_FALSE(u->lanes[0].tele);
    EXPECT_EQ(u->cdEnd, now + 5s);
    EXPECT_EQ(u->steps.back(), (step{"spec exchange", "ok"}));
    // The checklist is carried over from the first match: its three steps stay, and the
    // announcement appends another "spec exchange".
    EXPECT_EQ(u->steps.size(), 4u);
  }
}

// Runs the types twice, before a match and during an event, because the phase alone already
// rejects some of them in the first pass.
TEST_F(Handle, MessagesWithoutTheirBodyChangeNothing) {
  for (const char* type : {"match", "start", "score", "verdict", "progress", "peer", "notice", "bogus"}) {
    proto::Msg msg;
    msg.Type = type;
    ignored({msg, true}, type);
  }
  u->handle(matchMsg(sampleMatch()));
  u->handle(startMsg("prime-multi"));
  for (const char* type : {"match", "start", "score", "verdict", "progress", "peer"}) {
    proto::Msg msg;
    msg.Type = type;
    ignored({msg, true}, type);
  }
}

TEST_F(Handle, GhostMatch) {
  // The time of the recording is shown in local time, so the zone is fixed before the announcement
  // is handled.
  setenv("TZ", "UTC", 1);
  tzset();
  u->addStep("waiting for peer");
  proto::Match m = sampleMatch();
  // Noon on January 1 less 24 hours plus 3:04 is 15:04 on December 31, the time expected in the
  // step below. The date falls in the previous year as well.
  m.Ghost = proto::GhostInfo{.Player = 0, .MatchID = 1234, .RecordedAt = kT0 - 24h + 3h + 4min};
  u->handle(matchMsg(m));
  MutexLock lock(u->mu);
  EXPECT_FALSE(u->lanes[0].ghost);
  // The ghost is player 0 and this client player 1, so the mark belongs to lane 1.
  EXPECT_TRUE(u->lanes[1].ghost);
  EXPECT_EQ(u->steps[0].result, "none -> ghost (rec #1234 12/31 15:04)");
  EXPECT_EQ(u->handle2(u->lanes[1]), "bob [GHOST]");
  EXPECT_EQ(u->handle2(u->lanes[0]), "alice @desk");
}

TEST_F(Handle, LeaderNeedsHalfAPercentAndFlashesOnAChange) {
  u->handle(matchMsg(sampleMatch()));
  u->handle(startMsg("prime-multi"));
  // Past the event's first second, in which no leader is decided.
  now += 2s;
  // Every report covers one second, so the counts are the rates. The two are handled in turn, and
  // the record passes through a mixed pair: from 1006/1000 to 1000/1004 by way of 1000/1000.
  auto rates = [&](uint64_t a, uint64_t b) {
    u->handle(progressMsg(true, "prime-multi", 0, a, 1s));
    u->handle(progressMsg(false, "prime-multi", 0, b, 1s));
    MutexLock lock(u->mu);
    return std::pair{u->leader, u->leadFlash};
  };
  EXPECT_EQ(rates(1000, 1004), std::pair(-1, Time{}));  // 0.4 %: no decision
  EXPECT_EQ(rates(1006, 1000), std::pair(0, Time{}));   // first decision: no flash
  EXPECT_EQ(rates(1000, 1004), std::pair(0, Time{}));   // within half a percent: stays
  // 0.6 % is enough to take the lead from the other lane, and the flash lasts until 1.5 s after
  // the change.
  EXPECT_EQ(rates(1000, 1006), std::pair(1, now + 1500ms));
  EXPECT_EQ(rates(1000, 0), std::pair(1, now + 1500ms));  // a lane without rate decides nothing
}

}  // namespace
}  // namespace strelvane::ui
