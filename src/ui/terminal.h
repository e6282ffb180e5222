// The console as the screens see it: its size and the one way text reaches it.
#pragma once

#include <string_view>

namespace strelvane::ui {

struct termDims {
  int width = 0;
  int height = 0;
  bool operator==(const termDims&) const = default;
};

// The visible window of the console on standard output in character cells;
// (0, 0) when it cannot be read (output redirected, no terminal).
termDims termSize();

// Writes `text` to standard output at once, unbuffered and unchanged; write
// errors are ignored.
void out(std::string_view text);

}  // namespace strelvane::ui
