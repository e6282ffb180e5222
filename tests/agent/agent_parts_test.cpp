// The agent's building blocks on their own: the identity key, the hand-over
// queues, the meter and the match and verdict log lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "agent/identity_key.h"
#include "agent/meter.h"
#include "agent/queue.h"
#include "agent/report.h"
#include "support/wait.h"

namespace strelvane::agent {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

// Each server sees its own key, never the secret: the same server under
// another case of its name gets the same key, another host or port another.
TEST(AgentIdentityKey, OneKeyPerServer) {
  const std::string secret(64, 'a');
  const std::string key = identityKey(secret, "ws://Zentrik.example:8470/agent");
  EXPECT_THAT(key, ::testing::MatchesRegex("[0-9a-f]{64}"));
  EXPECT_NE(key, secret);
  EXPECT_EQ(identityKey(secret, "wss://zentrik.example:8470/other"), key);
  EXPECT_NE(identityKey(secret, "ws://zentrik.example:8471/agent"), key);
  EXPECT_NE(identityKey(secret, "ws://127.0.0.1:8470/agent"), key);
  EXPECT_NE(identityKey(std::string(64, 'b'), "ws://zentrik.example:8470/agent"), key);
  EXPECT_EQ(identityKey("", "ws://zentrik.example:8470/agent"), "");
  EXPECT_EQ(identityKey(secret, "not a url"), "");
}

TEST(AgentQueues, NewestSlotKeepsOnlyTheNewestAndDrainsOnClose) {
  NewestSlot<int> slot;
  slot.Offer(1);
  slot.Offer(2);
  slot.Offer(3);
  EXPECT_EQ(slot.Take(), 3);
  slot.Offer(4);
  slot.Close();
  EXPECT_EQ(slot.Take(), 4);
  EXPECT_EQ(slot.Take(), std::nullopt);
}

TEST(AgentQueues, FullQueueWaitsUntilStopOrRoom) {
  BoundedQueue<int> queue(2);
  std::stop_source stop;
  ASSERT_TRUE(queue.Push(1, stop.get_token()));
  ASSERT_TRUE(queue.Push(2, stop.get_token()));
  // A push into the full queue ends with the stop request, whether it was
  // already waiting or not.
  bool pushed = true;
  std::jthread pusher([&] { pushed = queue.Push(3, stop.get_token()); });
  stop.request_stop();
  pusher.join();
  EXPECT_FALSE(pushed);

  // One that waits for room gets it when an item is taken.
  pusher = std::jthread([&] { pushed = queue.Push(4, std::stop_token{}); });
  EXPECT_EQ(queue.Pop(), 1);
  pusher.join();
  EXPECT_TRUE(pushed);
  queue.Close();
  EXPECT_EQ(queue.Pop(), 2);
  EXPECT_EQ(queue.Pop(), 4);
  EXPECT_EQ(queue.Pop(), std::nullopt);
}

// Reads 1, 2, 3, ... as the load; from read number `failFrom` on (when
// positive) every read fails.
class CountingSampler : public sys::Sampler {
 public:
  CountingSampler(std::atomic<int>& reads, int failFrom) : reads_(reads), failFrom_(failFrom) {}
  std::string Name() const override { return "counting"; }
  strelvane::Result<sys::Reading> Read() override {
    const int n = ++reads_;
    if (failFrom_ > 0 && n >= failFrom_) return Fail("no reading");
    sys::Reading r;
    r.CPUPct = n;
    r.TempC = 50;
    return r;
  }

 private:
  std::atomic<int>& reads_;
  int failFrom_;
};

// Waits for the meter to show `want`.
bool Shows(const meter& m, std::optional<proto::Tele> want) {
  return support::Eventually([&] { return m.get() == want; });
}

TEST(AgentMeter, PublishesReadingsAfterTheFirstAndForgetsThemOnHalt) {
  std::atomic<int> reads{0};
  std::atomic<int> made{0};
  meter m(
      [&] {
        made++;
        // From the third read on (the second to be published) reads fail,
        // which must leave the first published reading in place.
        return std::make_unique<CountingSampler>(reads, 3);
      },
      20ms);
  EXPECT_EQ(m.get(), std::nullopt);
  m.start();
  m.start();  // already running: nothing
  // Read 1 primes the baselines and is dropped; read 2 is the first shown.
  EXPECT_TRUE(Shows(m, proto::Tele{2, std::nullopt, 50}));
  // Two failed reads later the first published reading is still there.
  EXPECT_TRUE(support::Eventually([&] { return reads.load() >= 4; }));
  EXPECT_EQ(m.get(), (proto::Tele{2, std::nullopt, 50}));
  m.halt();
  EXPECT_EQ(m.get(), std::nullopt);
  EXPECT_EQ(made.load(), 1);

  // A new start begins afresh with a new source.
  reads = 0;
  m.start();
  EXPECT_TRUE(Shows(m, proto::Tele{2, std::nullopt, 50}));
  EXPECT_EQ(made.load(), 2);
}

TEST(AgentReport, MatchLineWithGhostNoteInLocalTime) {
  const char* oldTz = std::getenv("TZ");
  const std::string saved = oldTz ? oldTz : "";
  ::setenv("TZ", "JST-9", 1);
  ::tzset();
  proto::Match m;
  m.ID = 12;
  m.You = 0;
  m.Players[1].Name = "ghosty";
  m.Players[1].CPU = "Some CPU";
  m.Players[1].OS = "windows";
  m.Players[1].Arch = "amd64";
  m.Players[1].NumCPU = 8;
  m.Players[1].Threads = 6;
  m.Events.resize(8);
  m.Runs = 2;
  m.Duration = 90s;
  // 2026-11-04T06:43:23.5Z is 15:43 in Japan.
  m.Ghost = proto::GhostInfo{1, 3, std::chrono::system_clock::time_point(1793774603500ms)};
  EXPECT_EQ(matchLine(m),
            "対戦12: 相手 ghosty(ゴースト: 11/04 15:43 の記録) (Some CPU, windows/amd64 8論理コア multi=6スレッド)  "
            "8種目 × 2回 × 1m30s");
  if (oldTz) {
    ::setenv("TZ", saved.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

TEST(AgentReport, VerdictLinesFromEitherSide) {
  proto::Verdict v;
  v.Events = {{"hash-single", {10, 20}, {"", ""}, 1, 100}, {"prime-multi", {30, 15}, {"late result", ""}, 0, 100}};
  v.Points = {1, 3};
  v.By = "margin";
  struct Case {
    int you;
    int winner;
    std::vector<std::string> want;
  };
  for (const Case& c : {
           Case{0, 1,
                {"  hash-single    負け  自分 10.00/s  相手 20.00/s  差 100.00%",
                 "  prime-multi    勝ち  自分 30.00/s  相手 15.00/s  差 100.00%", "    自分の結果は不受理: late result",
                 "結果: 負け (勝ち点 1-3, margin)"}},
           Case{1, -1,
                {"  hash-single    勝ち  自分 20.00/s  相手 10.00/s  差 100.00%",
                 "  prime-multi    負け  自分 15.00/s  相手 30.00/s  差 100.00%", "結果: 引き分け"}},
       }) {
    SCOPED_TRACE(c.you);
    v.Winner = c.winner;
    std::vector<std::string> lines;
    Config cfg;
    cfg.Logf = [&](std::string_view line) { lines.emplace_back(line); };
    report(c.you, cfg, v);
    EXPECT_EQ(lines, c.want);
  }
}

}  // namespace
}  // namespace strelvane::agent
