// Helpers for comparing screens as text.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace strelvane::ui::testing {

inline std::string sp(int n) { return std::string(static_cast<size_t>(n > 0 ? n : 0), ' '); }

inline std::string times(std::string_view glyph, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += glyph;
  return out;
}

// Compares a screen line by line; "{*}" in an expected line stands for any
// text (a value that varies, such as a picture's noise).
inline void expectScreen(const std::vector<std::string>& got, const std::vector<std::string>& want) {
  ASSERT_EQ(got.size(), want.size()) << "line count";
  for (size_t i = 0; i < want.size(); ++i) {
    const size_t star = want[i].find("{*}");
    if (star == std::string::npos) {
      EXPECT_EQ(got[i], want[i]) << "line " << i;
    } else {
      EXPECT_EQ(got[i].substr(0, star), want[i].substr(0, star)) << "line " << i;
      const std::string tail = want[i].substr(star + 3);
      EXPECT_TRUE(got[i].size() >= star + tail.size() && got[i].ends_with(tail))
          << "line " << i << ": " << got[i];
    }
  }
}

// The lines of a text joined by "\n" (a trailing "\n" gives an empty last line).
inline std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t pos = 0; pos <= text.size();) {
    const size_t end = std::min(text.find('\n', pos), text.size());
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return lines;
}

// The text with every attribute escape removed.
inline std::string plain(const std::string& text) {
  static const std::regex escape("\x1b\\[[0-9;]*m");
  return std::regex_replace(text, escape, "");
}

}  // namespace strelvane::ui::testing
