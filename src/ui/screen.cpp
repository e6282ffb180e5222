/*
 * Keeps a copy of the last frame and compares line by line, so unchanged rows cost no output.
 */
#include "ui/screen.h"

#include "base/format.h"

namespace strelvane::ui {

std::string screen::frame(const std::vector<std::string>& lines) {
  std::string out;
  if (last_.empty()) {
    out = "\x1b[H";
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) out += "\x1b[K\n";
      out += lines[i];
    }
    out += "\x1b[K\x1b[J";
  } else {
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i < last_.size() && lines[i] == last_[i]) continue;
      // Console rows count from 1, so index i is row i + 1.
      out += Sprintf("\x1b[%zu;1H", i + 1);
      out += lines[i];
      out += "\x1b[K";
    }
    // Going from 10 lines to 8 erases from row 9 down.
    if (lines.size() < last_.size()) out += Sprintf("\x1b[%zu;1H\x1b[J", lines.size() + 1);
  }
  last_ = lines;
  return out;
}

}  // namespace strelvane::ui
