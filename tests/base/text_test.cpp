#include "base/text.h"

#include <gtest/gtest.h>

namespace strelvane {
namespace {

TEST(Sanitize, RemovesControlsKeepsTheRest) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"plain", "plain"},
      {"a\tb\nc\x7f" "d", "abcd"},
      {"\xc2\x85x\xc2\x9f", "x"},          // C1 controls U+0085, U+009F
      {"\xc2\xa0" "ok", "\xc2\xa0" "ok"},  // U+00A0 is not a control
      {"名前\x1b[31m", "名前[31m"},
      {"bad\xff" "byte", "bad\xef\xbf\xbd" "byte"},
      {"cut\xe3\x81", "cut\xef\xbf\xbd\xef\xbf\xbd"},
      // Bidirectional controls and zero-width characters, which disguise a
      // name ("\u202Egnp.exe" shows as "exe.png"), go too.
      {"\u202Egnp.exe", "gnp.exe"},
      {"a\u200Bl\u200Ci\u200Dc\u2060e\uFEFF", "alice"},
      {"\u2066x\u2069\u200E\u200F\u061C\u180E\u202A\u202C", "x"},
      // The line and paragraph separators break a line as a newline does.
      {"one\u2028two\u2029three", "onetwothree"},
      // Other format characters stay: the soft hyphen, Arabic number sign.
      {"a\u00ADb\u0600", "a\u00ADb\u0600"},
  };
  for (const Case& c : cases) EXPECT_EQ(sanitize(c.in), c.want) << c.in;
}

TEST(CleanName, CollapsesSpaceAndKeeps24CodePoints) {
  EXPECT_EQ(cleanName("  Alice \t  Smith  "), "Alice Smith");
  EXPECT_EQ(cleanName("a\u3000b"), "a b");
  EXPECT_EQ(cleanName(std::string(24, 'x')), std::string(24, 'x'));
  EXPECT_EQ(cleanName(std::string(30, 'x')), std::string(24, 'x'));
  std::string kana;
  for (int i = 0; i < 30; ++i) kana += "あ";
  std::string want;
  for (int i = 0; i < 24; ++i) want += "あ";
  EXPECT_EQ(cleanName(kana), want);
  EXPECT_EQ(cleanName("\x01\x02 "), "");
}

TEST(Quote, EscapesLikeFormatQ) {
  EXPECT_EQ(Quote("casual"), "\"casual\"");
  EXPECT_EQ(Quote("a\"b\\c\n"), "\"a\\\"b\\\\c\\n\"");
  EXPECT_EQ(Quote("\x01"), "\"\\x01\"");
  EXPECT_EQ(Quote("日本"), "\"日本\"");
}

}  // namespace
}  // namespace strelvane
