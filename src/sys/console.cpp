/*
 * Finds a layout width from the console, COLUMNS or a fixed default.
 */
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "sys/console.h"

namespace strelvane::sys {

int termWidth() {
  if (const int cols = termSize().width; cols > 0) return cols;
  if (const char* env = std::getenv("COLUMNS"); env != nullptr) {
    int n = 0;
    const char* end = env + std::strlen(env);
    // Requiring p == end turns down trailing text such as "120x".
    if (auto [p, ec] = std::from_chars(env, end, n); ec == std::errc() && p == end && n >= 1) return n;
  }
  return 80;
}

}  // namespace strelvane::sys
