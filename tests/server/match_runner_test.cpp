#include "server/match_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "server/ghost_player.h"
#include "support/fake_client.h"
#include "support/manual_scheduler.h"
#include "support/temp_dir.h"
#include "support/triple.h"

namespace strelvane::server {
namespace {

using namespace std::chrono_literals;
using testing::FakeClient;
using testing::Honest;
using testing::ManualScheduler;
using testing::Triple;

class MatchRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    storage_ = std::move(*Storage::Open((dir_ / "runner.db").string()));
    svc_.scheduler = &sched_;
    svc_.storage = storage_.get();
    svc_.workload = [this](std::string_view) -> strelvane::Result<const engine::Workload*> { return &triple_; };
    svc_.random = [this] { return ++counter_ * 0x9E3779B97F4A7C15ULL; };
    svc_.finished = [this](const std::array<std::shared_ptr<Client>, 2>&, std::array<bool, 2> connected) {
      finished_ = connected;
    };
    Start(Settings());
  }
  // Match 42: two events of 2 runs x 20 ms, casual.
  static MatchSettings Settings() {
    MatchSettings s;
    s.id = 42;
    s.events = {{"a-single", "single", "triple"}, {"b-multi", "multi", "triple"}};
    s.duration = 20ms;
    s.runs = 2;
    s.leadIn = 5s;
    s.verifySample = 2;
    return s;
  }
  // Seats alice (a_) and bob (b_) in a match with these settings.
  void Start(const MatchSettings& s) {
    proto::Hello h0, h1;
    h0.Name = "alice";
    h0.Threads = 4;
    h1.Name = "bob";
    h1.Threads = 2;
    runner_ = std::make_shared<MatchRunner>(svc_, s, std::array<Seat, 2>{Seat{a_, h0, {}}, Seat{b_, h1, {}}});
    runner_->Begin();
  }
  // Drops the fixture's match unplayed and seats a fresh alice and bob in
  // one with these settings.
  void Restart(const MatchSettings& s) {
    a_->handler.reset();
    b_->handler.reset();
    a_ = std::make_shared<FakeClient>(1);
    b_ = std::make_shared<FakeClient>(2);
    Start(s);
  }
  void TearDown() override {
    // A connection lets go of its handler when it closes; the fakes never
    // close, so break the client <-> runner cycle here.
    a_->handler.reset();
    b_->handler.reset();
    storage_.reset();
  }

  void Feed(const std::shared_ptr<FakeClient>& c, proto::Msg m) { c->handler->OnMessage(c, std::move(m)); }
  void SendResult(const std::shared_ptr<FakeClient>& c, proto::Result r) {
    proto::Msg m;
    m.Type = "result";
    m.Result = std::move(r);
    Feed(c, std::move(m));
  }
  void LateAnswerIsDropped(bool error);
  // The start of the current event as player `c` received it.
  proto::Start LastStart(const FakeClient& c) { return *c.Of("start").back().Start; }

  support::TempDir dir_{"match-runner"};
  std::unique_ptr<Storage> storage_;
  ManualScheduler sched_;
  Triple triple_;
  uint64_t counter_ = 0;
  MatchServices svc_;
  std::optional<std::array<bool, 2>> finished_;
  std::shared_ptr<FakeClient> a_ = std::make_shared<FakeClient>(1), b_ = std::make_shared<FakeClient>(2);
  std::shared_ptr<MatchRunner> runner_;
};

TEST_F(MatchRunnerTest, FullMatchWithRelayForgeryVerdictAndStorage) {
  ASSERT_EQ(a_->Of("match").size(), 1u);
  EXPECT_EQ(a_->Of("match")[0].Match->You, 0);
  EXPECT_EQ(b_->Of("match")[0].Match->You, 1);
  EXPECT_EQ(b_->Of("match")[0].Match->Players[0].Name, "alice");
  EXPECT_EQ(b_->Of("match")[0].Match->LeadIn, 5s);

  // Nothing starts before the lead-in, and a result out of turn changes nothing.
  SendResult(a_, Honest(triple_, "a-single", 0, 2, 10));
  sched_.Advance(4s);
  EXPECT_TRUE(a_->Of("start").empty());
  sched_.Advance(1s);
  const proto::Start s1 = LastStart(*a_);
  EXPECT_EQ(s1.Event.Name, "a-single");
  EXPECT_EQ(LastStart(*b_).Seed, s1.Seed);
  EXPECT_EQ(s1.Runs, 2);

  // Progress of the current event is relayed as "peer"; another event's is not.
  proto::Msg p;
  p.Type = "progress";
  p.Progress = proto::Progress{"a-single", 0, 7, 30ms, std::nullopt};
  Feed(a_, p);
  p.Progress->Event = "b-multi";
  Feed(a_, p);
  ASSERT_EQ(b_->peers.size(), 1u);
  EXPECT_EQ(b_->peers[0].Type, "peer");
  EXPECT_EQ(b_->peers[0].Progress->Chunks, 7u);
  EXPECT_TRUE(a_->peers.empty());

  // Event 1: alice twice as fast as bob.
  SendResult(a_, Honest(triple_, "a-single", s1.Seed, 2, 50));
  SendResult(b_, Honest(triple_, "a-single", s1.Seed, 2, 25));
  sched_.RunSpawned();
  ASSERT_EQ(a_->Of("score").size(), 1u);
  const proto::EventScore sc1 = *a_->Of("score")[0].Score;
  EXPECT_EQ(sc1.Winner, 0);
  EXPECT_DOUBLE_EQ(sc1.Margin, 100);
  EXPECT_EQ(sc1.Rate[0], 2000);

  // Event 2 (multi: the announced thread counts): bob's value is forged.
  const proto::Start s2 = LastStart(*b_);
  EXPECT_EQ(s2.Event.Name, "b-multi");
  EXPECT_NE(s2.Seed, s1.Seed);
  SendResult(a_, Honest(triple_, "b-multi", s2.Seed, 2, 10, 4));
  proto::Result forged = Honest(triple_, "b-multi", s2.Seed, 2, 40, 2);
  forged.Runs[1].Values[3] += 1;
  SendResult(b_, forged);
  sched_.RunSpawned();
  ASSERT_EQ(b_->Of("score").size(), 2u);
  const proto::EventScore sc2 = *b_->Of("score")[1].Score;
  EXPECT_EQ(sc2.Winner, 0);
  EXPECT_EQ(sc2.Errors[1], "run 1: final hash differs");
  EXPECT_EQ(sc2.Errors[0], "");

  ASSERT_EQ(a_->Of("verdict").size(), 1u);
  const proto::Verdict v = *a_->Of("verdict")[0].Verdict;
  EXPECT_EQ(v.ID, 42);
  EXPECT_EQ(v.Winner, 0);
  EXPECT_EQ(v.By, "points");
  EXPECT_EQ(v.Points, (std::array<int, 2>{2, 0}));
  EXPECT_EQ(v.Players, (std::array<std::string, 2>{"alice", "bob"}));
  EXPECT_EQ(b_->Of("verdict").size(), 1u);
  sched_.RunSpawned();
  EXPECT_EQ(finished_, (std::array<bool, 2>{true, true}));

  auto stored = storage_->LoadMatch(42);
  ASSERT_TRUE(stored.has_value() && stored->has_value());
  const MatchRecord& m = **stored;
  EXPECT_EQ(m.winner, 0);
  EXPECT_EQ(m.by, "points");
  EXPECT_EQ(nlohmann::json::parse(m.verdict)["points"], nlohmann::json::parse("[2,0]"));
  ASSERT_EQ(m.events.size(), 2u);
  EXPECT_EQ(m.events[0].seed, s1.Seed);
  EXPECT_EQ(m.events[0].players[0].runChunks, (std::vector<uint64_t>{50, 50}));
  ASSERT_EQ(m.events[0].players[0].timeline.size(), 1u);
  EXPECT_EQ(m.events[0].players[0].timeline[0].chunks, 7u);
  EXPECT_EQ(m.events[1].players[1].error, "run 1: final hash differs");
}

TEST_F(MatchRunnerTest, PlayerLeftAloneIsToldAndWinsTheRestAtOnce) {
  sched_.Advance(5s);
  b_->handler->OnClosed(b_);
  ASSERT_EQ(a_->Of("notice").size(), 1u);
  EXPECT_EQ(a_->Of("notice")[0].Error, kOpponentLeft);
  // Alice finishes the event she is playing; the next one never starts.
  EXPECT_TRUE(a_->Of("score").empty());
  SendResult(a_, Honest(triple_, "a-single", LastStart(*a_).Seed, 2, 5));
  sched_.RunSpawned();
  EXPECT_EQ(a_->Of("start").size(), 1u);
  auto scores = a_->Of("score");
  ASSERT_EQ(scores.size(), 2u);
  for (const auto& s : scores) {
    EXPECT_EQ(s.Score->Winner, 0);
    EXPECT_EQ(s.Score->Errors, (std::array<std::string, 2>{"", "disconnected"}));
  }
  EXPECT_GT(scores[0].Score->Rate[0], 0);
  EXPECT_EQ(scores[1].Score->Rate[0], 0);  // won without runs
  ASSERT_EQ(a_->Of("verdict").size(), 1u);
  EXPECT_EQ(a_->Of("verdict")[0].Verdict->Points, (std::array<int, 2>{2, 0}));
  EXPECT_TRUE(b_->Of("verdict").empty());
  sched_.RunSpawned();
  EXPECT_EQ(finished_, (std::array<bool, 2>{true, false}));
  auto stored = storage_->LoadMatch(42);
  ASSERT_TRUE(stored.has_value() && stored->has_value());
  EXPECT_EQ((*stored)->events[1].seed, 0u);
  EXPECT_TRUE((*stored)->events[1].players[0].runRates.empty());
}

TEST_F(MatchRunnerTest, LeavingInTheLeadInEndsTheMatchAtOnce) {
  a_->handler->OnClosed(a_);
  EXPECT_EQ(b_->Of("notice").size(), 1u);
  ASSERT_EQ(b_->Of("verdict").size(), 1u);
  EXPECT_EQ(b_->Of("verdict")[0].Verdict->Winner, 1);
  EXPECT_EQ(b_->Of("score").size(), 2u);
  sched_.Advance(10s);
  EXPECT_TRUE(b_->Of("start").empty());
}

// One identity leaving 30 ranked matches in the lead-in moves nobody's RP:
// the matches are stored, unranked. Leaving once an event has been played
// is a ranked forfeit.
TEST_F(MatchRunnerTest, LeadInForfeitsAreStoredUnranked) {
  MatchSettings s = Settings();
  s.ranked = true;
  s.mode = Mode::kRanked;
  for (int i = 0; i < 30; ++i) {
    s.id = 100 + i;
    Restart(s);
    b_->handler->OnClosed(b_);
    ASSERT_EQ(a_->Of("verdict").size(), 1u);
    EXPECT_EQ(a_->Of("verdict")[0].Verdict->Winner, 0);
  }
  auto stored = storage_->LoadMatch(129);
  ASSERT_TRUE(stored.has_value() && stored->has_value());
  EXPECT_FALSE((*stored)->ranked);
  for (const char* name : {"alice", "bob"}) {
    auto st = storage_->Standing({name, "", "", 0});
    ASSERT_TRUE(st.has_value());
    EXPECT_EQ(st->rp, kStartRP) << name;
    EXPECT_EQ(st->rankedMatches, 0) << name;
  }

  s.id = 200;
  Restart(s);
  sched_.Advance(5s);
  SendResult(a_, Honest(triple_, "a-single", LastStart(*a_).Seed, 2, 5));
  b_->handler->OnClosed(b_);
  sched_.RunSpawned();
  ASSERT_EQ(a_->Of("verdict").size(), 1u);
  auto alice = storage_->Standing({"alice", "", "", 0});
  ASSERT_TRUE(alice.has_value());
  EXPECT_GT(alice->rp, kStartRP);
  EXPECT_EQ(alice->rankedMatches, 1);
}

TEST_F(MatchRunnerTest, DeadlineAndClientErrors) {
  sched_.Advance(5s);
  proto::Msg err;
  err.Type = "error";
  err.Error = "知らない種目: a-single\x07";
  Feed(a_, err);
  // bob never answers: the deadline is lead-in + runs x duration + 60 s.
  sched_.Advance(65s);
  EXPECT_TRUE(a_->Of("score").empty());
  sched_.Advance(40ms);
  ASSERT_EQ(a_->Of("score").size(), 1u);
  const proto::EventScore s = *a_->Of("score")[0].Score;
  EXPECT_EQ(s.Winner, -1);
  EXPECT_EQ(s.Errors[0], "could not run: 知らない種目: a-single");
  EXPECT_EQ(s.Errors[1], "no result before the deadline");
  EXPECT_EQ(a_->Of("start").size(), 2u);
}

TEST_F(MatchRunnerTest, BothGoneEndsTheMatchAtOnce) {
  sched_.Advance(5s);
  a_->handler->OnClosed(a_);
  b_->handler->OnClosed(b_);
  sched_.RunSpawned();
  EXPECT_EQ(finished_, (std::array<bool, 2>{false, false}));
  auto stored = storage_->LoadMatch(42);
  ASSERT_TRUE(stored.has_value() && stored->has_value());
  EXPECT_EQ((*stored)->by, "draw");
  EXPECT_EQ((*stored)->events.size(), 2u);
  EXPECT_EQ((*stored)->events[1].players[0].error, "disconnected");
}

TEST_F(MatchRunnerTest, ResultBeingCheckedWhenBothLeaveStillEndsInAStoredMatch) {
  sched_.Advance(5s);
  SendResult(a_, Honest(triple_, "a-single", LastStart(*a_).Seed, 2, 5));
  // Both connections end and let go of the match, as closed connections do.
  for (auto& c : {a_, b_}) {
    auto h = std::move(c->handler);
    h->OnClosed(c);
  }
  runner_.reset();
  sched_.RunSpawned();
  auto stored = storage_->LoadMatch(42);
  ASSERT_TRUE(stored.has_value() && stored->has_value());
  EXPECT_EQ((*stored)->events[0].players[0].error, "");
  EXPECT_EQ((*stored)->winner, 0);
}

// A player's answer to the first event comes after its deadline: it is
// dropped, never charged to the second event, and the player's answer to the
// second event counts. The late answer is "done" then "result", or "error",
// which names no event and is placed by the order of the starts.
void MatchRunnerTest::LateAnswerIsDropped(bool error) {
  sched_.Advance(5s);
  const proto::Start s1 = LastStart(*a_);
  SendResult(b_, Honest(triple_, "a-single", s1.Seed, 2, 5));
  sched_.RunSpawned();
  sched_.Advance(66s);  // past the deadline of the first event (lead-in + runs x duration + 60 s)
  ASSERT_EQ(a_->Of("score").size(), 1u);
  EXPECT_EQ(a_->Of("score")[0].Score->Errors[0], "no result before the deadline");
  const proto::Start s2 = LastStart(*a_);
  ASSERT_EQ(s2.Event.Name, "b-multi");

  proto::Msg done;
  done.Type = "done";
  done.Event = "a-single";
  Feed(a_, done);
  if (error) {
    proto::Msg e;
    e.Type = "error";
    e.Error = "late";
    Feed(a_, e);
  } else {
    SendResult(a_, Honest(triple_, "a-single", s1.Seed, 2, 5));
  }
  sched_.RunSpawned();
  SendResult(b_, Honest(triple_, "b-multi", s2.Seed, 2, 5, 2));
  sched_.RunSpawned();
  EXPECT_EQ(a_->Of("score").size(), 1u) << "the late answer must not answer the second event";
  SendResult(a_, Honest(triple_, "b-multi", s2.Seed, 2, 10, 4));
  sched_.RunSpawned();
  ASSERT_EQ(a_->Of("score").size(), 2u);
  const proto::EventScore sc = *a_->Of("score")[1].Score;
  EXPECT_EQ(sc.Errors[0], "");
  EXPECT_EQ(sc.Winner, 0);
}

// A player announces "done" when its claimed runs end and sends its result
// 30 s later: the result is what the clock times, so 30 s of work cannot
// pass as 50 ms, in a casual match or a ranked one.
TEST_F(MatchRunnerTest, EarlyDoneDoesNotCoverALateResult) {
  for (const bool ranked : {false, true}) {
    MatchSettings s = Settings();
    s.ranked = ranked;
    s.mode = ranked ? Mode::kRanked : Mode::kCasual;
    Restart(s);
    sched_.Advance(5s);
    const proto::Start start = LastStart(*a_);
    SendResult(b_, Honest(triple_, "a-single", start.Seed, 2, 5));
    sched_.Advance(50ms);
    proto::Msg done;
    done.Type = "done";
    done.Event = "a-single";
    Feed(a_, done);
    sched_.Advance(30s);
    SendResult(a_, Honest(triple_, "a-single", start.Seed, 2, 600));
    sched_.RunSpawned();
    ASSERT_EQ(a_->Of("score").size(), 1u) << "ranked " << ranked;
    const proto::EventScore sc = *a_->Of("score")[0].Score;
    EXPECT_EQ(sc.Errors[0], "server clock: the runs claim 0.1s, the server saw 30.1s") << "ranked " << ranked;
    EXPECT_EQ(sc.Winner, 1) << "ranked " << ranked;
  }
}

// A large result whose last byte arrived in time but whose decoding waited
// 30 s on a backed-up work pool is timed by its arrival: it passes.
TEST_F(MatchRunnerTest, ResultIsTimedByItsLastByteNotItsDecoding) {
  sched_.Advance(5s);
  const proto::Start start = LastStart(*a_);
  SendResult(b_, Honest(triple_, "a-single", start.Seed, 2, 5));
  sched_.Advance(150ms);
  a_->receivedAt = sched_.Now();
  sched_.Advance(30s);
  SendResult(a_, Honest(triple_, "a-single", start.Seed, 2, 5));
  sched_.RunSpawned();
  ASSERT_EQ(a_->Of("score").size(), 1u);
  EXPECT_EQ(a_->Of("score")[0].Score->Errors[0], "");
}

TEST_F(MatchRunnerTest, LateResultIsDroppedNotChargedToTheNextEvent) { LateAnswerIsDropped(false); }
TEST_F(MatchRunnerTest, LateErrorIsDroppedNotChargedToTheNextEvent) { LateAnswerIsDropped(true); }

// Messages out of turn are logged at most once a second per player, with
// their count.
TEST_F(MatchRunnerTest, OutOfTurnLogIsRateLimited) {
  support::TempDir logDir("turn-log");
  const std::string path = (logDir / "stderr").string();
  fflush(stderr);
  const int saved = dup(2);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  dup2(fd, 2);
  close(fd);
  for (int i = 0; i < 5000; ++i) SendResult(a_, Honest(triple_, "a-single", 0, 2, 1));
  sched_.Advance(1s);
  SendResult(a_, Honest(triple_, "a-single", 0, 2, 1));
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::ifstream f(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(f, line);) {
    if (line.find("out of turn") != std::string::npos) lines.push_back(line);
  }
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("alice: 1 message(s) out of turn dropped"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("alice: 5000 message(s) out of turn dropped"), std::string::npos) << lines[1];
}

TEST_F(MatchRunnerTest, GhostPlaysItsRecordAtThePaceItWasRecorded) {
  GhostRecord rec;
  rec.matchId = 7;
  rec.player = 0;
  rec.hello.Name = "wren";
  rec.durationNs = 20'000'000;
  rec.runs = 2;
  rec.events = {{"a-single",
                 {250, 450},
                 {5, 9},
                 {"x", "y"},
                 {{0, 5, 10'000'000, 100'000'000}, {1, 9, 20'000'000, 300'000'000}}},
                {"b-multi", {80, 80}, {2, 2}, {"z", "z"}, {{0, 2, 20'000'000, 50'000'000}}}};
  auto ghost = std::make_shared<GhostPlayer>(uint64_t{1} << 63, &sched_, rec);
  auto carol = std::make_shared<FakeClient>(3);
  MatchServices svc;
  svc.scheduler = &sched_;
  svc.storage = storage_.get();
  svc.workload = [this](std::string_view) -> strelvane::Result<const engine::Workload*> { return &triple_; };
  svc.random = [this] { return ++counter_; };
  MatchSettings set;
  set.id = 43;
  set.events = {{"a-single", "single", "triple"}, {"b-multi", "multi", "triple"}};
  set.duration = 20ms;
  set.runs = 2;
  set.leadIn = 5s;
  set.verifySample = 2;
  set.ghost = proto::GhostInfo{1, 7, std::chrono::system_clock::time_point{} + 1000h};
  proto::Hello h;
  h.Name = "carol";
  auto runner =
      std::make_shared<MatchRunner>(svc, set, std::array<Seat, 2>{Seat{carol, h, {}}, Seat{ghost, rec.hello, {}}});
  runner->Begin();
  ASSERT_EQ(carol->Of("match").size(), 1u);
  EXPECT_EQ(carol->Of("match")[0].Match->Ghost, set.ghost);
  EXPECT_EQ(carol->Of("match")[0].Match->Players[1].Name, "wren");

  sched_.Advance(5s);
  const uint64_t seed = LastStart(*carol).Seed;
  sched_.Advance(99ms);
  EXPECT_TRUE(carol->peers.empty());
  sched_.Advance(1ms);
  ASSERT_EQ(carol->peers.size(), 1u);
  EXPECT_EQ(carol->peers[0].Progress->Chunks, 5u);
  sched_.Advance(199ms);
  EXPECT_EQ(carol->peers.size(), 1u);
  // The last point at 300 ms, and the ghost's answer with it.
  sched_.Advance(1ms);
  ASSERT_EQ(carol->peers.size(), 2u);
  EXPECT_EQ(carol->peers[1].Progress->Run, 1);
  SendResult(carol, Honest(triple_, "a-single", seed, 2, 8));
  sched_.RunSpawned();
  ASSERT_EQ(carol->Of("score").size(), 1u);
  const proto::EventScore sc = *carol->Of("score")[0].Score;
  EXPECT_EQ(sc.Errors, (std::array<std::string, 2>{"", ""}));
  EXPECT_EQ(sc.Rate[1], 350);  // the median of the recorded runs, taken as they are

  proto::Msg err;
  err.Type = "error";
  err.Error = "no";
  Feed(carol, err);
  sched_.Advance(50ms);
  ASSERT_EQ(carol->Of("verdict").size(), 1u);
  EXPECT_EQ(carol->Of("verdict")[0].Verdict->Points, (std::array<int, 2>{0, 2}));
  auto stored = storage_->LoadMatch(43);
  ASSERT_TRUE(stored.has_value() && stored->has_value());
  EXPECT_EQ((*stored)->ghost, set.ghost);
  const auto& timeline = (*stored)->events[0].players[1].timeline;
  ASSERT_EQ(timeline.size(), 2u);
  EXPECT_EQ(timeline[0].atNs, 100'000'000);
  EXPECT_EQ(timeline[1].atNs, 300'000'000);
  // A ghost is never recorded as a ghost again.
  EXPECT_TRUE(storage_->GhostsOfMatch(43)->empty());
  ghost->SetHandler(nullptr);
  carol->handler.reset();
}

}  // namespace
}  // namespace strelvane::server
