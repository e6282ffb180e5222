// A stop request while the shared tables are built (Ctrl-C during the
// preparation of a match): the build ends, nothing half-built is ever handed
// out, and the next call builds from the start. In a program of its own, so
// that the tables are not built yet when it begins.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "engine/big_table.h"
#include "engine/latency_permutation.h"
#include "engine/stoppable_once.h"

namespace strelvane::engine {
namespace {

std::stop_token stopped() {
  static std::stop_source source = [] {
    std::stop_source s;
    s.request_stop();
    return s;
  }();
  return source.get_token();
}

TEST(StoppableOnce, ACutRunCountsAsNeverDone) {
  stoppableOnce once;
  int runs = 0;
  const auto cut = [&] {
    ++runs;
    return false;
  };
  const auto completed = [&] {
    ++runs;
    return true;
  };
  EXPECT_FALSE(once.run(stopped(), cut));
  EXPECT_FALSE(once.done());
  EXPECT_TRUE(once.run({}, completed));
  EXPECT_TRUE(once.done());
  // Done: never run again, stop or no stop.
  EXPECT_TRUE(once.run({}, completed));
  EXPECT_TRUE(once.run(stopped(), cut));
  EXPECT_EQ(runs, 2);
}

TEST(StoppableOnce, CallersDuringARunWaitForIt) {
  stoppableOnce once;
  std::stop_source first;
  std::mutex mu;
  std::condition_variable_any cv;
  bool running = false;
  // The first run holds on until its stop comes, then reports itself cut.
  std::jthread firstCaller([&] {
    once.run(first.get_token(), [&] {
      std::unique_lock lock(mu);
      running = true;
      cv.notify_all();
      cv.wait(lock, first.get_token(), [] { return false; });
      return false;
    });
  });
  {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return running; });
  }
  // A caller whose own stop is requested does not wait for it, nor build.
  bool built = false;
  EXPECT_FALSE(once.run(stopped(), [&] {
    built = true;
    return true;
  }));
  EXPECT_FALSE(built);
  // One without a stop builds once the first run is cut.
  bool second = false;
  std::jthread secondCaller([&] {
    second = once.run({}, [&] {
      built = true;
      return true;
    });
  });
  first.request_stop();
  secondCaller.join();
  EXPECT_TRUE(second);
  EXPECT_TRUE(built);
  EXPECT_TRUE(once.done());
}

TEST(SharedTables, AStopLeavesNothingHalfBuilt) {
  // The permutation: the identity written, then a shuffle cut after its first
  // slice of swaps; the next build must start again from the identity, and
  // so give the permutation of a build in one go, entry for entry.
  ASSERT_TRUE(ReservePermutation({}));
  EXPECT_FALSE(PreparePermutation(stopped()));
  const uint32_t* P = SharedPermutation();
  EXPECT_EQ(P[0], 0x2BB46B9u);
  const std::shared_ptr<uint32_t[]> whole = buildPermutation();
  EXPECT_EQ(std::memcmp(P, whole.get(), kPermutationEntries * sizeof(uint32_t)), 0);

  // The big table: reserved, its fill cut at the first look at the stop; the
  // table handed out afterwards is filled to its last entry.
  EXPECT_FALSE(PrepareBigTables(stopped()));
  const bigTables& t = SharedBigTables();
  ASSERT_FALSE(t.err) << t.err.text();
  const uint64_t* T = t.local();
  ASSERT_NE(T, nullptr);
  EXPECT_EQ(T[0], 0x6DEABC09F9CF077Bu);
  EXPECT_EQ(T[kBigTableEntries - 1], 0xBA7197C78EB40520u);
  EXPECT_TRUE(PrepareBigTables(stopped()));  // built: a stop changes nothing now
}

}  // namespace
}  // namespace strelvane::engine
