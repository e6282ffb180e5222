// Ctrl-C as a stop request, and a new source for each operation of a program
// that runs one after another.
#include "sys/interrupt.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>

#include "support/wait.h"

namespace strelvane::sys {
namespace {

using namespace std::chrono_literals;

bool stopsWithin(const std::stop_token& t) {
  return support::Eventually([&] { return t.stop_requested(); });
}

TEST(Interrupt, EachRenewedSourceTakesTheNextSignal) {
  std::stop_source first;
  InterruptStop interrupts(first);
  kill(getpid(), SIGINT);
  ASSERT_TRUE(stopsWithin(first.get_token()));

  // Without the renewal a second signal would end the process.
  const std::stop_token second = interrupts.Renew();
  EXPECT_FALSE(second.stop_requested());
  kill(getpid(), SIGTERM);
  EXPECT_TRUE(stopsWithin(second));
  EXPECT_FALSE(interrupts.Renew().stop_requested());
}

}  // namespace
}  // namespace strelvane::sys
