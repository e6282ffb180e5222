/*
 * Pins the text form of durations in both directions. ParseDuration returns a value or an error,
 * and FormatDuration picks the units itself, so text need not survive a round trip: "3us" is
 * accepted, but microseconds are written with "µs".
 */
#include "base/duration.h"

#include <gtest/gtest.h>

namespace strelvane {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// Zero is the one number here that needs no unit; "10" is rejected below. Duration counts
// nanoseconds, so 3us is 3000.
TEST(Duration, ParsesUnitsAndCombinations) {
  struct Case {
    const char* text;
    Duration want;
  } cases[] = {
      {"0", Duration(0)},
      {"10s", seconds(10)},
      {"1m30s", seconds(90)},
      {"250ms", milliseconds(250)},
      {"1.5s", milliseconds(1500)},
      {"-5s", seconds(-5)},
      {"2h", hours(2)},
      {"3us", Duration(3000)},
      {"7ns", Duration(7)},
      {"1h2m3s4ms", hours(1) + minutes(2) + seconds(3) + milliseconds(4)},
  };
  for (const Case& c : cases) {
    auto got = ParseDuration(c.text);
    ASSERT_TRUE(got.has_value()) << c.text;
    EXPECT_EQ(*got, c.want) << c.text;
  }
}

TEST(Duration, RejectsMalformedText) {
  // The last two are well formed but too large: 3000000h is about 1.08e19 ns, above the signed
  // 64-bit limit of about 9.22e18.
  for (const char* text : {"", "10", "s", "1x", "1.s5", "--1s", "99999999999999999999s", "3000000h"}) {
    auto got = ParseDuration(text);
    EXPECT_FALSE(got.has_value()) << text;
  }
  EXPECT_EQ(ParseDuration("abc").error().text(), "invalid duration \"abc\"");
}

TEST(Duration, FormatsShortest) {
  EXPECT_EQ(FormatDuration(Duration(0)), "0s");
  EXPECT_EQ(FormatDuration(seconds(10)), "10s");
  EXPECT_EQ(FormatDuration(seconds(90)), "1m30s");
  // Zero seconds are still written after minutes.
  EXPECT_EQ(FormatDuration(minutes(10)), "10m0s");
  EXPECT_EQ(FormatDuration(milliseconds(1500)), "1.5s");
  EXPECT_EQ(FormatDuration(milliseconds(250)), "250ms");
  EXPECT_EQ(FormatDuration(nanoseconds(1500)), "1.5µs");
  EXPECT_EQ(FormatDuration(nanoseconds(999)), "999ns");
  EXPECT_EQ(FormatDuration(seconds(-5)), "-5s");
}

}  // namespace
}  // namespace strelvane
