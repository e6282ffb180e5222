// The text toolkit: widths, layout, numbers, the language switch and the
// colour switch.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "display_guard.h"
#include "ui/color.h"
#include "ui/countdown.h"
#include "ui/cpu_name.h"
#include "ui/lang.h"
#include "ui/layout.h"
#include "ui/numbers.h"
#include "ui/theme.h"

namespace strelvane::ui {
namespace {

// Checks the text helpers against tables of inputs and exact expected strings, from column
// counting through padding, wrapping and cutting to figures, translations, colour codes and glyph
// sets. Where the result depends on the display, a DisplayGuard comes first; its arguments are
// colour on or off, the language, and ASCII-only output, and inner scopes hold tests that need
// several settings. Column counting is tested first because later tests use vis to measure what
// the other helpers return. The width comments in the tables count display columns, not bytes or
// characters.
TEST(Vis, CountsDisplayColumns) {
  DisplayGuard display(true, "en", false);
  const struct {
    std::string text;
    int want;
  } cases[] = {
      {c(bold, "ab"), 2},  // escapes take no column
      {"日本", 4},         // wide characters
      {"─│█", 3},          // box drawing and blocks are narrow
      {"…", 2},            // the ellipsis is not
      {"▶┃◀", 3},
      {"·°×", 3},                 // below U+1100
      {"ab\x1b[1;2", 2},          // an escape never closed hides the rest
      {"a\x1b[38;2;1;2;3mb", 2},  // 24-bit colour
      {"\xff", 2},                // an invalid byte is U+FFFD
      {"", 0},
  };
  for (const auto& tc : cases) EXPECT_EQ(vis(tc.text), tc.want) << tc.text;
}

// Padding never cuts: text already wider than asked comes back whole. Widths are columns, so "日本"
// fills 4 of 5 and gets one space.
TEST(Layout, PadAlignCenter) {
  DisplayGuard display(false, "en", false);
  EXPECT_EQ(padR("abc", 2), "abc");
  EXPECT_EQ(padR("日本", 5), "日本 ");
  EXPECT_EQ(padR("ab", 4), "ab  ");
  EXPECT_EQ(lr("ab", "cd", 3), "ab cd");  // at least one space
  EXPECT_EQ(lr("a", "b", 5), "a   b");
  // 4 columns on the left and 1 on the right leave 3 of the 8 for the gap.
  EXPECT_EQ(lr("日本", "x", 8), "日本   x");
  EXPECT_EQ(center("abc", 4), "abc");  // half of 1 is 0
  // (9 - 3) / 2 = 3 spaces go on the left and none on the right, so the result is 6 columns wide,
  // not 9.
  EXPECT_EQ(center("abc", 9), "   abc");
  EXPECT_EQ(center("abcdef", 3), "abcdef");
}

TEST(Layout, RuleIsExactlyAsWideAsAsked) {
  {
    DisplayGuard display(false, "en", false);
    // The lead " ── " takes 4 columns, the label 5 and the space after it 1, which leaves 10 line
    // characters to reach 20.
    EXPECT_EQ(rule("HELLO", 20), " ── HELLO ──────────");
    EXPECT_EQ(vis(rule("HELLO", 20)), 20);
    // A label too long for the width is kept whole with no trailing line, so here the result is 4
    // + 12 + 1 = 17 columns although 5 were asked for.
    EXPECT_EQ(rule("A LONG LABEL", 5), " ── A LONG LABEL ");
  }
  {
    DisplayGuard display(false, "en", true);
    EXPECT_EQ(rule("HELLO", 20), " -- HELLO ----------");
  }
  {
    DisplayGuard display(true, "en", false);
    // One dim attribute spans the whole line. The 12 columns are the visible ones, 4 + 5 + 1 + 2,
    // and the escapes add nothing to them.
    EXPECT_EQ(rule("HELLO", 12), "\x1b[2m ── HELLO ──\x1b[0m");
  }
}

TEST(Layout, TruncInBothGlyphSets) {
  {
    DisplayGuard display(false, "en", false);
    // The budget is the width less the ellipsis, which takes 2 columns here and 3 in the ASCII
    // set. With no budget left, the ellipsis still comes out whole, so the result can be wider
    // than n.
    EXPECT_EQ(trunc("abcdef", 4), "ab…");  // budget 2
    EXPECT_EQ(trunc("abcd", 4), "abcd");   // exactly n: unchanged
    EXPECT_EQ(trunc("abcdef", 1), "…");    // wider than asked
    // The budget is 7 - 2 = 5. Two characters use 4 and a third would need 6, so the result is 6
    // columns, one short of the limit.
    EXPECT_EQ(trunc("日本語テキスト", 7), "日本…");
    EXPECT_EQ(trunc("a日本", 4), "a…");
  }
  {
    DisplayGuard display(false, "en", true);
    EXPECT_EQ(trunc("abcdef", 4), "a...");  // budget 1
    EXPECT_EQ(trunc("abcdef", 2), "...");
  }
  {
    // Escape characters count one column each when cutting.
    DisplayGuard display(true, "en", false);
    // The budget of 3 is used up by the "[1m" of the escape, so no letter survives and the bold is
    // left without a reset. Text with colour codes is cut cleanly by clip instead.
    EXPECT_EQ(trunc("\x1b[1mabcdef", 5), "\x1b[1m…");
  }
}

// Runs of white space, line breaks included, collapse to one space, and blank text still gives one
// empty line, so the result is never an empty list. A word wider than the line is cut with an
// ellipsis and not carried over to the next line.
TEST(Layout, Wrap) {
  DisplayGuard display(false, "en", false);
  const struct {
    std::string text;
    int n;
    std::vector<std::string> want;
  } cases[] = {
      {"", 5, {""}},
      {" \t ", 5, {""}},
      {"aa bb cc", 5, {"aa bb", "cc"}},
      {"  aa   bb  ", 10, {"aa bb"}},
      {"abcdefghij", 4, {"ab…"}},
      {"ab abcdefghij cd", 5, {"ab", "abc…", "cd"}},
      {"aa\u3000bb\u00a0cc\ndd", 20, {"aa bb cc dd"}},  // Unicode white space
      {"日本 語", 4, {"日本", "語"}},
  };
  for (const auto& tc : cases) EXPECT_EQ(wrap(tc.text, tc.n), tc.want) << tc.text;
}

// Differs from wrap in two ways: a line break in the text stays a break, so a blank line survives
// as "", and a word that is too wide gets its own line uncut. Lines can therefore be wider than n.
// At width 8 "文章です" would fit exactly, but "。" would then start the next line, so "す" moves down
// with it. At width 3 "あ(" would fit, but the bracket may not end a line.
TEST(Layout, ReflowKeepsLongWordsWhole) {
  DisplayGuard display(false, "en", false);
  const struct {
    std::string text;
    int n;
    std::vector<std::string> want;
  } cases[] = {
      {"", 5, {""}},
      {"aa bb cc", 5, {"aa bb", "cc"}},
      // An address wider than a line is worth more whole than cut.
      {"open http://example.org/a/b now", 10, {"open", "http://example.org/a/b", "now"}},
      // Paragraphs stay apart, their leading blanks dropped.
      {"could not update\n you can also get it", 30, {"could not update", "you can also get it"}},
      {"a\n\nb", 5, {"a", "", "b"}},
      // Japanese breaks between its characters, never before a closing mark
      // nor after an opening one; Latin words stay whole.
      {"日本語の文章です。", 8, {"日本語の", "文章で", "す。"}},
      {"あ(いう)", 3, {"あ", "(い", "う)"}},
      {"RP が動く", 6, {"RP が", "動く"}},
      {"abc defgh", 4, {"abc", "defgh"}},
  };
  for (const auto& tc : cases) EXPECT_EQ(reflow(tc.text, tc.n), tc.want) << tc.text;
}

// Unlike trunc, escapes cost no columns here and no ellipsis is added. A reset is appended only if
// an attribute is still open at the cut; revBold is two escapes, yet a single reset closes both.
TEST(Layout, ClipCutsAtTheEdgeWithEscapesBalanced) {
  DisplayGuard display(true, "en", false);
  const std::string B(bold), R(reset), RB(revBold);
  const struct {
    std::string text;
    int n;
    std::string want;
  } cases[] = {
      {"abc", 3, "abc"},                                // fits: unchanged
      {c(bold, "abc"), 3, c(bold, "abc")},              // escapes take no column
      {"abcdef", 4, "abcd"},                            // no ellipsis
      {c(bold, "abcdef"), 3, B + "abc" + R},            // cut inside an attribute: reset added
      {c(bold, "ab") + "cdef", 3, B + "ab" + R + "c"},  // already reset before the cut
      {RB + " A " + R + " alice", 2, RB + " A" + R},
      {"a\x1b[38;2;1;2;3mbcd", 2, "a\x1b[38;2;1;2;3mb" + R},  // 24-bit colour
      {"日本語", 5, "日本"},                                  // a wide character is never split at the edge
      {"─│█…", 3, "─│█"},
      {"abc", 0, ""},
  };
  for (const auto& tc : cases) {
    EXPECT_EQ(clip(tc.text, tc.n), tc.want) << tc.text << " at " << tc.n;
    // An upper bound, not equality: "日本語" cut at 5 gives 4 columns, since half of a wide character
    // cannot be shown.
    EXPECT_LE(vis(clip(tc.text, tc.n)), tc.n) << tc.text;
  }
}

TEST(Numbers, Commas) {
  const struct {
    uint64_t n;
    const char* want;
  } cases[] = {{0, "0"},
               {100, "100"},
               {999, "999"},
               {1000, "1,000"},
               {12345678, "12,345,678"},
               {UINT64_MAX, "18,446,744,073,709,551,615"}};
  for (const auto& tc : cases) EXPECT_EQ(commas(tc.n), tc.want);
}

// The short form has one decimal below 1000 and none from there on. 1234.5 and 0.125 are exact in
// binary, so they are true ties: half to even would give 1,234 and 0.12.
TEST(Numbers, RatesRoundOnceHalfAwayFromZero) {
  const struct {
    double x;
    const char* rate;
    const char* rateShort;
  } cases[] = {
      {1.996, "2.00", "2.0"},      {1234.5, "1,234.50", "1,235"},  // half away from zero, not to even
      {0.5, "0.50", "0.5"},        {12, "12.00", "12.0"},         {1234567.891, "1,234,567.89", "1,234,568"},
      {999.94, "999.94", "999.9"}, {1000.5, "1,000.50", "1,001"}, {3, "3.00", "3.0"},
      {0, "0.00", "0.0"},          {0.125, "0.13", "0.1"},
  };
  for (const auto& tc : cases) {
    EXPECT_EQ(rate(tc.x), tc.rate) << tc.x;
    EXPECT_EQ(rateShort(tc.x), tc.rateShort) << tc.x;
  }
}

// si divides by 1000 and bytesText by 1024, so 1023 is already "1.0k" but still "1023 B".
// 268435456 is 2^28, which makes 268.4M and exactly 256.0 MiB.
TEST(Numbers, SiAndBytes) {
  const struct {
    double x;
    const char* si;
    const char* bytes;
  } cases[] = {
      {999, "999", "999 B"},
      {1000, "1.0k", "1000 B"},
      {1023, "1.0k", "1023 B"},
      {1024, "1.0k", "1.0 KiB"},
      {12000, "12.0k", "11.7 KiB"},
      {1.5e9, "1.5G", "1.4 GiB"},
      {268435456, "268.4M", "256.0 MiB"},
      {1395864371, "1.4G", "1.3 GiB"},
      {2.5e12, "2.5T", "2.3 TiB"},
      {2.5, "2", "2 B"},  // "%.0f" rounds the exact value half to even
      {512, "512", "512 B"},
  };
  for (const auto& tc : cases) {
    EXPECT_EQ(si(tc.x), tc.si) << tc.x;
    EXPECT_EQ(bytesText(tc.x), tc.bytes) << tc.x;
  }
}

// Values a hostile server can send, through every figure of the screens:
// each prints within its field, a value beyond it as ">" and the largest
// figure that fits, a value that is not a number as "-", a negative as 0.
TEST(Numbers, HostileValuesStayInTheirFields) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* what;
    std::string got;
    const char* want;
    int width;
  } cases[] = {
      {"rate 1e308", rate(1e308), ">999,999.99", kRateWidth},
      {"rate, the widest that fits", rate(9999999.99), "9,999,999.99", kRateWidth},
      {"rate past 2^64 hundredths", rate(2e17), ">999,999.99", kRateWidth},
      {"rate inf", rate(inf), ">999,999.99", kRateWidth},
      {"rate NaN", rate(nan), "-", kRateWidth},
      {"rate negative", rate(-5), "0.00", kRateWidth},
      {"rate -inf", rate(-inf), "0.00", kRateWidth},
      {"rate in 6 columns", rate(1234.5, 6), ">99.99", 6},
      {"rateShort in 6 columns", rateShort(1e308, 6), ">9,999", 6},
      {"rateShort fits 6 columns", rateShort(99999.4, 6), "99,999", 6},
      {"rateShort NaN", rateShort(nan, 6), "-", 6},
      {"rateShort negative", rateShort(-1e308, 6), "0.0", 6},
      {"gain 1e308", gain(1e308, 0, 5), ">999%", 5},
      {"gain, the widest that fits", gain(999.4, 0, 5), "+999%", 5},
      {"gain with a decimal", gain(12.34, 1, 6), "+12.3%", 6},
      {"gain negative", gain(-3, 1, 6), "+0.0%", 6},
      {"gain NaN", gain(nan, 1, 6), "-", 6},
      {"gain inf", gain(inf, 1, 6), ">99.9%", 6},
      {"fixed 1e308", fixed(1e308, 1, 5), ">99.9", 5},
      {"fixed, too narrow for its decimals", fixed(1e308, 2, 3), ">99", 3},
      {"fixed negative", fixed(-40, 0, 3), "0", 3},
      {"fixed inf", fixed(inf, 0, 3), ">99", 3},
      {"whole int64 max", whole(INT64_MAX, 6), ">99999", 6},
      {"whole int64 min", whole(INT64_MIN, 6), "0", 6},
      {"whole zero-padded", whole(42, 8, 5), "00042", 8},
      {"count uint64 max", count(UINT64_MAX, 13), ">999,999,999", 13},
      {"count that fits", count(1234567, 9), "1,234,567", 9},
      {"match number", matchNumber(42), "#00042", 1 + kMatchNumberWidth},
      {"match number int64 max", matchNumber(INT64_MAX), "#>9999999", 1 + kMatchNumberWidth},
      {"match number negative", matchNumber(-7), "#00000", 1 + kMatchNumberWidth},
      {"si 1e308", si(1e308), ">999.9E", 7},
      {"si, the largest unit", si(2.5e18), "2.5E", 7},
      {"si NaN", si(nan), "-", 7},
      {"si inf", si(inf), ">999.9E", 7},
      {"si negative", si(-1e9), "0", 7},
      {"bytes 1e308", bytesText(1e308), ">999.9 EiB", 10},
      {"bytes, the largest unit", bytesText(1152921504606846976.0 * 3), "3.0 EiB", 10},
      {"bytes negative", bytesText(-1), "0 B", 10},
      {"bytes inf", bytesText(inf), ">999.9 EiB", 10},
      {"cores int max", coresText(INT32_MAX), ">999 logical cores", 18},
  };
  for (const auto& tc : cases) {
    EXPECT_EQ(tc.got, tc.want) << tc.what;
    // Checks the field width separately from the text, so an expected string written too wide in
    // the table also fails.
    EXPECT_LE(vis(tc.got), tc.width) << tc.what;
  }
}

// Rounding to hundredths comes before the split into minutes and seconds: 59.999 becomes 60.00 and
// carries to 01:00.00, never 00:60.00.
TEST(Numbers, FmtT) {
  const struct {
    double s;
    const char* want;
  } cases[] = {{0, "00:00.00"},   {7.25, "00:07.25"},   {75.5, "01:15.50"},
               {720, "12:00.00"}, {59.999, "01:00.00"}, {59.994, "00:59.99"}};
  for (const auto& tc : cases) EXPECT_EQ(fmtT(tc.s), tc.want) << tc.s;
}

TEST(Lang, TheLanguageRule) {
  const struct {
    const char* lang;
    bool ascii;
    const char* want;
  } cases[] =
      {
          {"ja", false, "8 論理コア"},      {"en", false, "8 logical cores"},
          {"fr", false, "8 logical cores"}, {"JA", false, "8 logical cores"},
          {"ja", true, "8 logical cores"},  // an ASCII display is always English
      };
  for (const auto& tc : cases) {
    // Made inside the loop so that each row's language and ASCII setting are in force for both
    // calls below. The language code is matched exactly, so "JA" falls back to English.
    DisplayGuard display(false, tc.lang, tc.ascii);
    EXPECT_EQ(txf("%d logical cores", "%d 論理コア", 8), tc.want) << tc.lang << tc.ascii;
    EXPECT_EQ(coresText(8), tc.want) << tc.lang << tc.ascii;
  }
  DisplayGuard display(false, "ja", false);
  // An empty translation falls back to the English text, even with Japanese selected.
  EXPECT_EQ(tx("live", ""), "live");
  EXPECT_EQ(txf("%s wins", "", "A"), "A wins");
  EXPECT_EQ(tx("live", "ライブ"), "ライブ");
}

// The marks (R) and (TM) go in either letter case, "with Radeon Graphics" and a final "Processor"
// are dropped, and white space is trimmed and collapsed. An empty name gives a placeholder, which
// follows the language rule.
TEST(CpuName, Shortens) {
  DisplayGuard display(false, "en", false);
  const struct {
    const char* name;
    const char* want;
  } cases[] = {
      {"Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz", "Intel Core i7-8700 @ 3.20GHz"},
      {"AMD Ryzen 7 5800H with Radeon Graphics", "AMD Ryzen 7 5800H"},
      {"AMD Ryzen 9 7950X 16-Core Processor", "AMD Ryzen 9 7950X 16-Core"},
      {"Some Vendor CPU", "Some Vendor CPU"},  // " CPU " needs a space on both sides
      {"  Intel(tm)\tXeon(r)   Gold  ", "Intel Xeon Gold"},
      {"", "unknown CPU"},
  };
  for (const auto& tc : cases) EXPECT_EQ(shortCPU(tc.name), tc.want) << tc.name;
  {
    DisplayGuard ja(false, "ja", false);
    EXPECT_EQ(shortCPU(""), "CPU 不明");
  }
  DisplayGuard jaAscii(false, "ja", true);
  EXPECT_EQ(shortCPU(""), "unknown CPU");
}

// With colour off, c returns the text alone for every code, reset included, so callers need no
// check of their own. With colour on it writes the code, the text and one reset.
TEST(Color, SwitchRemovesEveryEscape) {
  {
    DisplayGuard display(false, "en", false);
    for (std::string_view code : {bold, dim, rev, revBold, reset}) {
      EXPECT_EQ(c(code, "text"), "text");
      EXPECT_EQ(c(code, ""), "");
    }
    EXPECT_EQ(rule("X", 8).find('\x1b'), std::string::npos);
  }
  DisplayGuard display(true, "en", false);
  EXPECT_EQ(c(bold, "x"), "\x1b[1mx\x1b[0m");
  EXPECT_EQ(c(revBold, "x"), "\x1b[7m\x1b[1mx\x1b[0m");
  EXPECT_EQ(c(bold, ""), "\x1b[1m\x1b[0m");  // no special case for empty text
}

TEST(Theme, CurrentSetFollowsTheAsciiSwitch) {
  {
    DisplayGuard display(false, "en", false);
    EXPECT_FALSE(glyphs().ascii);
    EXPECT_EQ(glyphs().ell, "…");
    // The press takes 3 columns in both sets, so a layout that reserves room for it holds under
    // either. The ellipsis does differ, 2 columns against 3.
    EXPECT_EQ(vis(glyphs().press), 3);
  }
  DisplayGuard display(false, "en", true);
  EXPECT_TRUE(glyphs().ascii);
  EXPECT_EQ(glyphs().ell, "...");
  EXPECT_EQ(vis(glyphs().press), 3);
  // Goes through both themes directly, whichever is current: a cell wider than one column would
  // shift everything drawn after it.
  for (const theme* t : {&kUnicodeTheme, &kASCIITheme}) {
    for (std::string_view cell : t->cells) EXPECT_EQ(vis(cell), 1);
  }
}

// Each digit is five rows of 5 columns with 2 blank columns between digits, so 10 is 5 + 2 + 5 =
// 12 columns wide. Blanks inside a digit's cell are kept, which keeps the rows aligned.
TEST(BigNum, DigitsSideBySide) {
  const std::array<std::string, 5> want = {"  ██   █████", "   █   █   █", "   █   █   █", "   █   █   █",
                                           "  ███  █████"};
  EXPECT_EQ(bigNum(10), want);
  for (const bigDigit& d : kBigDigits) {
    for (std::string_view row : d) EXPECT_EQ(vis(row), 5);
  }
  EXPECT_EQ(bigNum(3)[2], " ████");
}

}  // namespace
}  // namespace strelvane::ui
