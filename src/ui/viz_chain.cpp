/*
 * Draws progress as a chain of hash blocks in reading order: finished ones with fixed digits, one
 * in work with changing digits, the rest waiting. The digits are noise computed from position and
 * time, so nothing is kept between frames.
 */
#include <algorithm>
#include <cmath>

#include "base/format.h"
#include "ui/color.h"
#include "ui/layout.h"
#include "ui/pictures.h"
#include "ui/theme.h"
#include "ui/viz_common.h"

namespace strelvane::ui {

std::vector<std::string> vizChain(const vizInputs& in) {
  const theme& g = glyphs();
  // A block is 6 columns and a link 1, with no link before the first: width 34 gives 5 blocks, 5 *
  // 6 + 4 = 34.
  const int cols = std::max(1, (in.width + 1) / 7);
  const auto done = static_cast<int64_t>(std::floor(in.height * cols * in.frac));
  // The block being hashed changes its digits 24 times a second.
  const auto tick = static_cast<uint64_t>(std::floor(24 * in.t));
  const std::string waiting = c(dim, "[" + repeat(g.cells[0], 4) + "]");
  std::vector<std::string> lines;
  for (int row = 0; row < in.height; ++row) {
    std::string line;
    for (int col = 0; col < cols; ++col) {
      const int64_t d = static_cast<int64_t>(row) * cols + col;
      if (col > 0) line += d - 1 < done ? std::string(g.h) : std::string(" ");
      if (d < done) {
        // Seeded by position alone, so a finished block keeps its digits from frame to frame.
        line += Sprintf("[%04x]", static_cast<unsigned>(mix(static_cast<uint64_t>(d)) & 0xffff));
      } else if (d == done) {
        // At full progress done equals the number of blocks, so no block gets here.
        const uint64_t z = mix(tick | (static_cast<uint64_t>(d) << 20));
        line += c(rev, Sprintf("[%04x]", static_cast<unsigned>(z & 0xffff)));
      } else {
        line += waiting;
      }
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace strelvane::ui
