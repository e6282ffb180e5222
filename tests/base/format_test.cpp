#include "base/format.h"

#include <gtest/gtest.h>

namespace strelvane {
namespace {

TEST(Sprintf, FormatsLikePrintfWithoutALengthLimit) {
  EXPECT_EQ(Sprintf("%s %d/%d %.2f", "run", 1, 2, 3.14159), "run 1/2 3.14");
  EXPECT_EQ(Sprintf("%s", std::string(5000, 'x').c_str()).size(), 5000u);
  EXPECT_EQ(Sprintf("%s", ""), "");
}

// Log lines line event names up in columns: the width counts characters, so
// a name outside ASCII lines up like the others.
TEST(PadRight, PadsByCharactersNotBytes) {
  struct Case {
    std::string_view text;
    size_t width;
    std::string want;
  } cases[] = {
      {"hash-single", 14, "hash-single   "},
      {"ハッシュ", 6, "ハッシュ  "},
      {"é", 3, "é  "},
      {"prime-multi-long", 14, "prime-multi-long"},
      {"", 2, "  "},
  };
  for (const Case& c : cases) EXPECT_EQ(PadRight(c.text, c.width), c.want) << c.text;
}

}  // namespace
}  // namespace strelvane
