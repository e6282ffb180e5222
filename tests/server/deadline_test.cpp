#include "server/deadline.h"

#include <gtest/gtest.h>

#include <limits>

namespace strelvane::server {
namespace {

using namespace std::chrono_literals;

// Durations near 2^63 ns (a client's or an option's) must give a far
// deadline, never a wrapped one that has already passed.
TEST(Deadline, SumsAndProductsSaturate) {
  constexpr Duration kHuge(std::numeric_limits<int64_t>::max() - 1);
  struct {
    const char* what;
    Duration got, want;
  } cases[] = {
      {"plain sum", SaturatingAdd(5s, 60s), 65s},
      {"huge sum", SaturatingAdd(kHuge, 60s), kFarAway},
      {"negative term", SaturatingAdd(-5s, 1s), 1s},
      {"plain product", SaturatingMul(2, 10s), 20s},
      {"huge product", SaturatingMul(2, kHuge), kFarAway},
      {"overflowing product", SaturatingMul(1000, Duration(std::numeric_limits<int64_t>::max() / 10)), kFarAway},
      {"zero runs", SaturatingMul(0, kHuge), 0s},
      {"negative factor", SaturatingMul(-3, 1s), 0s},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  // kFarAway can be added to a clock reading.
  EXPECT_GT(std::chrono::steady_clock::now() + kFarAway, std::chrono::steady_clock::now());
}

}  // namespace
}  // namespace strelvane::server
