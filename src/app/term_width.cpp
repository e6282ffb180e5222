/*
 * Takes the first source that gives a usable width, so callers get a positive number even without
 * a terminal.
 */
#include "app/term_width.h"

#include <cstdlib>

#include "app/read_line.h"
#include "ui/terminal.h"

namespace strelvane::app {

int termWidth() {
  if (const int width = ui::termSize().width; width > 0) return width;
  if (const char* columns = std::getenv("COLUMNS"); columns != nullptr) {
    const std::optional<long long> n = parseDecimal(columns);
    // The upper bound of 65536 keeps the cast to int lossless.
    if (n && *n >= 1 && *n <= 1 << 16) return static_cast<int>(*n);
  }
  return 80;
}

}  // namespace strelvane::app
