// What the console shows: the last frame written, and the output that turns
// it into the next one, rewriting only the lines that changed.
#pragma once

#include <string>
#include <vector>

namespace strelvane::ui {

class screen {
 public:
  // The console output from the last frame to `lines`: the whole frame the
  // first time (cursor home, every line with erase-to-end, erase below);
  // afterwards a cursor move, the line and an erase for each changed line,
  // and an erase below when the frame got shorter. Empty when nothing
  // changed. `lines` becomes the last frame.
  std::string frame(const std::vector<std::string>& lines);

  // Drops the last frame so that the next one is written whole.
  void forget() { last_.clear(); }

  // The number of lines of the last frame.
  size_t rows() const { return last_.size(); }

 private:
  std::vector<std::string> last_;
};

}  // namespace strelvane::ui
