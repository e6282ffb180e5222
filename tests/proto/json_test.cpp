/*
 * Checks the JSON helpers of base/json.h in both directions: numbers, strings and times written as
 * exact text, and text read back into typed values. Table rows run through a loop, with the row's
 * text as the failure message. Reading has two stages: ParseJson turns text into a document under
 * a byte limit, then ReadJson fills a typed variable and returns an Error that is true on failure.
 * Written floats and strings are also parsed again, so a test fails when the output changes and
 * when it stops being readable.
 */
#include "base/json.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>

namespace strelvane {
namespace {

using namespace std::chrono;

// The rows pin where the notation switches: 1e20 is written as 21 plain digits but 1e21 with an
// exponent, and 0.000001 stays plain while 1e-7 does not.
TEST(JsonFloat, ShortestTextThatReadsBack) {
  struct Case {
    double value;
    const char* want;
  } cases[] = {
      {100, "100"},
      {0, "0"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {97.25, "97.25"},
      {3750, "3750"},
      {1.0 / 3, "0.3333333333333333"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {0.000001, "0.000001"},
      {1e-7, "1e-7"},
      {1.5e-10, "1.5e-10"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
  };
  for (const Case& c : cases) {
    const std::string got = FormatJsonFloat(c.value);
    EXPECT_EQ(got, c.want) << c.want;
    // No row holds -1, so a from_chars that fails and leaves this untouched shows up as a
    // mismatch.
    double back = -1;
    std::from_chars(got.data(), got.data() + got.size(), back);
    EXPECT_EQ(back, c.value) << c.want;
  }
  // JSON has no NaN or infinity; null keeps the document valid.
  EXPECT_EQ(FormatJsonFloat(std::nan("")), "null");
  EXPECT_EQ(FormatJsonFloat(-std::numeric_limits<double>::infinity()), "null");
}

TEST(JsonString, EscapesAndRepairsUtf8) {
  struct Case {
    // A std::string rather than a char pointer, because one row holds a NUL byte and passes its
    // length, 9, explicitly; a pointer would end the text at "nul".
    std::string text;
    std::string want;
  } cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"tab\tnl\ncr\r", R"("tab\tnl\ncr\r")"},
      {std::string("nul\0bell\x07", 9), R"("nul\u0000bell\u0007")"},
      {"素数 ✓", "\"素数 ✓\""},
      {"bad\xff" "byte", "\"bad\xEF\xBF\xBD" "byte\""},
      {"cut\xE7\xB4", "\"cut\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xEF\xBF\xBD", "\"\xEF\xBF\xBD\""},
  };
  // Each broken byte becomes its own U+FFFD (EF BF BD), so the cut sequence E7 B4 gives two of
  // them. A U+FFFD already in the text passes through unchanged.
  for (const Case& c : cases) {
    std::string out;
    AppendJsonString(out, c.text);
    EXPECT_EQ(out, c.want);
    // Whatever went in, the output must parse as one JSON text.
    EXPECT_TRUE(ParseJson(out, 1 << 20).has_value()) << out;
  }
}

TEST(JsonTime, WritesOnlyNonZeroFractionDigits) {
  const auto base = sys_days(2026y / November / 4) + 15h + 43min + 23s;
  EXPECT_EQ(FormatRFC3339(base), "2026-11-04T15:43:23Z");
  EXPECT_EQ(FormatRFC3339(base + 500ms), "2026-11-04T15:43:23.5Z");
  EXPECT_EQ(FormatRFC3339(base + nanoseconds(120)), "2026-11-04T15:43:23.00000012Z");
  // One nanosecond before 1970 is a negative count, so the split into seconds and fraction must
  // round down; rounding towards zero would name the wrong second.
  EXPECT_EQ(FormatRFC3339(sys_days(1969y / December / 31) + 23h + 59min + 59s + 999999999ns),
            "1969-12-31T23:59:59.999999999Z");
  std::string out;
  // A JsonTime without a value is written as the first moment of year 1, which ParseRFC3339 turns
  // back into no value.
  AppendJsonTime(out, JsonTime{});
  EXPECT_EQ(out, "\"0001-01-01T00:00:00Z\"");
}

TEST(JsonTime, ParsesOffsetsAndTheZeroTime) {
  const auto want = sys_days(2026y / November / 4) + 15h + 43min + 23s + 500ms;
  // The same moment three times: 00:43 on the 5th at +09:00 and 10:13 at -05:30 are both 15:43 UTC
  // on the 4th.
  for (const char* text : {"2026-11-04T15:43:23.5Z", "2026-11-05T00:43:23.500+09:00", "2026-11-04T10:13:23.5-05:30"}) {
    auto got = ParseRFC3339(text);
    ASSERT_TRUE(got.has_value()) << text;
    // The outer optional says that the text was read, the inner one that it names a moment other
    // than the zero time.
    ASSERT_TRUE(got->has_value()) << text;
    EXPECT_EQ(**got, want) << text;
  }
  auto zero = ParseRFC3339("0001-01-01T00:00:00Z");
  ASSERT_TRUE(zero.has_value());
  EXPECT_FALSE(zero->has_value());
}

// The last two texts are well formed, but a 64-bit count of nanoseconds from 1970 only spans about
// 1677 to 2262.
TEST(JsonTime, RejectsMalformedAndUnrepresentable) {
  for (const char* text : {"", "2026-11-04", "2026-11-04 15:43:23Z", "2026-11-04T15:43:23", "2026-13-01T00:00:00Z",
                           "2026-02-29T00:00:00Z", "2026-11-04T24:00:00Z", "2026-11-04T15:60:00Z",
                           "2026-11-04T15:43:23.Z", "2026-11-04T15:43:23.1234567891Z", "2026-11-04T15:43:23+9:00",
                           "2026-11-04T15:43:23Zjunk", "1500-01-01T00:00:00Z", "9999-12-31T23:59:59Z"}) {
    EXPECT_FALSE(ParseRFC3339(text).has_value()) << text;
  }
}

TEST(JsonRead, IntegersStayExactAndInRange) {
  struct Case {
    const char* text;
    bool ok;
    uint64_t want;
  } unsignedCases[] = {
      {"18446744073709551615", true, 18446744073709551615ull},
      {"9007199254740993", true, 9007199254740993ull},  // 2^53 + 1: not a double
      {"0", true, 0},
      {"-1", false, 0},
      {"18446744073709551616", false, 0},
      {"1.0", false, 0},
      {"1e3", false, 0},
      {"\"5\"", false, 0},
  };
  for (const Case& c : unsignedCases) {
    auto doc = ParseJson(c.text, 64);
    // Every text is valid JSON, so a refusal has to come from ReadJson. It takes integer literals
    // only: 1.0 and 1e3 are refused although their values are whole.
    ASSERT_TRUE(doc.has_value()) << c.text;
    uint64_t got = 0;
    Error e = ReadJson(*doc, got);
    EXPECT_EQ(!e, c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(got, c.want) << c.text;
    }
  }
  int small = 0;
  // 2147483648 is one past the largest int and is refused, while the smallest int on the next line
  // still fits.
  EXPECT_TRUE(ReadJson(nlohmann::json::parse("2147483648"), small));
  EXPECT_FALSE(ReadJson(nlohmann::json::parse("-2147483648"), small));
  EXPECT_EQ(small, std::numeric_limits<int>::min());
  int64_t big = 0;
  EXPECT_TRUE(ReadJson(nlohmann::json::parse("9223372036854775808"), big));
  Duration d{};
  EXPECT_FALSE(ReadJson(nlohmann::json::parse("-5"), d));
  EXPECT_EQ(d, Duration(-5));
}

TEST(JsonRead, ParseRefusesOversizeAndTrailingText) {
  // The limit counts all bytes, whitespace included: this text is exactly 3 bytes and passes, the
  // next one is 4 and does not.
  EXPECT_TRUE(ParseJson("{}\n", 3).has_value());
  EXPECT_FALSE(ParseJson("{} \n", 3).has_value());
  EXPECT_FALSE(ParseJson("{}{}", 64).has_value());
  EXPECT_FALSE(ParseJson("", 64).has_value());
  EXPECT_EQ(ParseJson("{}   ", 4).error().text(), "message too big: 5 bytes, limit 4");
}

}  // namespace
}  // namespace strelvane
