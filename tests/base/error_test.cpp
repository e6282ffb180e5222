/*
 * Checks that errors keep their kind while wrapping adds text, and that a stop request ends a
 * sleep early with a result the caller can tell from a full wait.
 */
#include "base/error.h"

#include <gtest/gtest.h>

#include <thread>

#include "base/cancel.h"

namespace strelvane {
namespace {

TEST(Error, EmptyMeansSuccess) {
  Error e;
  EXPECT_FALSE(e);
  EXPECT_EQ(e.text(), "");
  EXPECT_FALSE(e.Is(kCanceled));
}

TEST(Error, WrapKeepsCauseKindThroughLayers) {
  const Error inner = CanceledError();
  // Is follows the causes and compares kinds, not text: two steps down from outer lies the
  // canceled error, while a plain error with the same words does not match.
  const Error outer = Error::Wrap("接続できない: ", Error::Wrap("dial: ", inner));
  EXPECT_EQ(outer.text(), "接続できない: dial: context canceled");
  EXPECT_TRUE(outer.Is(kCanceled));
  EXPECT_FALSE(outer.Is(kDeadlineExceeded));
  EXPECT_EQ(outer.cause().cause().text(), "context canceled");
  EXPECT_FALSE(Error("same text: context canceled").Is(kCanceled));
}

TEST(Cancel, SleepEndsEarlyOnStop) {
  std::stop_source src;
  EXPECT_TRUE(SleepFor(src.get_token(), std::chrono::milliseconds(1)));
  src.request_stop();
  // True means the whole time passed, false that a stop cut it short.
  EXPECT_FALSE(SleepFor(src.get_token(), std::chrono::hours(1)));
  EXPECT_TRUE(ContextError(src.get_token()).Is(kCanceled));
}

TEST(Cancel, StopFromAnotherThreadEndsTheSleep) {
  std::stop_source src;
  const auto until = std::chrono::steady_clock::now() + std::chrono::hours(1);
  // The stop may come before or during the sleep; both must give false.
  std::jthread stopper([&src] { src.request_stop(); });
  EXPECT_FALSE(SleepUntil(src.get_token(), until));
  EXPECT_TRUE(SleepUntil(std::stop_token(), std::chrono::steady_clock::now()));  // a past time: no wait
}

}  // namespace
}  // namespace strelvane
