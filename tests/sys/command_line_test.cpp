#include "sys/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace strelvane::sys {
namespace {

// Each word must come back from the C runtime's splitting unchanged.
TEST(CommandLine, QuotesByTheRuntimesSplittingRules) {
  struct quoteCase {
    std::string word, want;
  };
  const quoteCase cases[] = {
      {"--play", "--play"},
      {R"(C:\Program Files\strelvane.exe)", R"("C:\Program Files\strelvane.exe")"},
      {"", R"("")"},
      {"two words", R"("two words")"},
      {"tab\there", "\"tab\there\""},
      {R"(say "hi")", R"("say \"hi\"")"},
      // Backslashes stay single unless a quote follows them.
      {R"(C:\dir\)", R"(C:\dir\)"},
      {R"(C:\my dir\)", R"("C:\my dir\\")"},
      {R"(a\"b)", R"("a\\\"b")"},
      {R"(a\\b c)", R"("a\\b c")"},
      {"名前 です", "\"名前 です\""},
  };
  for (const quoteCase& c : cases) EXPECT_EQ(QuoteArgument(c.word), c.want) << c.word;
}

TEST(CommandLine, JoinsQuotedWordsWithBlanks) {
  const std::vector<std::string> words{R"(C:\a b\p.exe)", "--name", "x y", ""};
  EXPECT_EQ(JoinCommandLine(words), R"("C:\a b\p.exe" --name "x y" "")");
  EXPECT_EQ(JoinCommandLine({}), "");
}

}  // namespace
}  // namespace strelvane::sys
