/*
 * Shows random memory access as cells that flash and fade, above a progress bar. The levels are
 * rebuilt from the clock on each call by replaying the newest frame and up to three before it, so
 * the fading needs no stored state. Before the first chunk and after the end the field stays dark.
 */
#include <algorithm>
#include <cmath>

#include "ui/color.h"
#include "ui/pictures.h"
#include "ui/theme.h"
#include "ui/viz_common.h"

namespace strelvane::ui {

std::vector<std::string> vizScatter(const vizInputs& in) {
  const theme& g = glyphs();
  const int rows = in.height == 1 ? 0 : std::max(1, in.height - 1);
  const uint64_t f = static_cast<uint64_t>(in.width) * static_cast<uint64_t>(rows);
  std::vector<int> level(f, 0);
  // Ten frames a second; the newest lights cells at level 4, the three
  // before fade through 3, 2 and 1.
  const auto k = static_cast<int64_t>(std::floor(10 * in.t));
  if (in.chunks > 0 && in.frac < 1 && f > 0) {
    // About one cell in twelve per frame: 34 by 5 is 170 cells, so 14 draws, some of which may hit
    // the same cell.
    const uint64_t lit = std::max<uint64_t>(1, f / 12);
    // The second limit leaves out frames from before the start.
    for (int64_t i = 0; i <= 3 && i <= k; ++i) {
      for (uint64_t j = 0; j < lit; ++j) {
        const uint64_t cell =
            mix(((static_cast<uint64_t>(k - i) << 20) | j) + (static_cast<uint64_t>(in.socket) << 44)) % f;
        // The maximum keeps a cell at its newest flash when an older frame hits it too.
        level[cell] = std::max(level[cell], static_cast<int>(4 - i));
      }
    }
  }
  std::vector<std::string> lines;
  for (int row = 0; row < rows; ++row) {
    std::string line;
    for (int col = 0; col < in.width; ++col) {
      const int lv = level[static_cast<size_t>(row * in.width + col)];
      if (lv == 0) {
        line += c(dim, g.cells[0]);
      } else if (lv == 4) {
        line += c(bold, g.cells[4]);
      } else {
        line += g.cells[static_cast<size_t>(lv)];
      }
    }
    lines.push_back(std::move(line));
  }
  lines.push_back(bar(in.width, in.frac));
  return lines;
}

}  // namespace strelvane::ui
