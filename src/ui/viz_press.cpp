/*
 * Draws one row per thread, as far as the height allows, with input on the left, the press in the
 * middle and output on the right. One progress value per row shrinks the input and grows the
 * output, so both sides agree. The input texture moves with time, while the row's offset stays
 * fixed.
 */
#include <algorithm>
#include <cmath>

#include "ui/color.h"
#include "ui/layout.h"
#include "ui/pictures.h"
#include "ui/theme.h"
#include "ui/viz_common.h"

namespace strelvane::ui {

std::vector<std::string> vizPress(const vizInputs& in) {
  const theme& g = glyphs();
  const int m = vis(g.press);
  // Input gets about three fifths of the space. Width 34 with a press of 3 gives 17 for input and
  // 12 for output; with the two spaces around the press that adds up to 34.
  const int o = (3 * (in.width - m) - 6) / 5;  // input area
  const int out = in.width - m - o - 2;        // output area
  const int rows = std::max(1, std::min(in.threads, in.height));
  // The input scrolls 14 glyphs a second.
  const auto scroll = static_cast<uint64_t>(std::floor(14 * in.t));
  const std::string press = " " + c(bold, g.press) + " ";
  std::vector<std::string> lines;
  for (int r = 0; r < rows; ++r) {
    // Each row squeezes a little ahead of or behind the lane's progress.
    const uint64_t z = mix(static_cast<uint64_t>(in.socket + r));
    // A factor from 0.92 to 1.08 that stays the same for a row.
    const double jitter = (static_cast<double>(z % 17) - 8) / 100 + 1;
    // Full progress bypasses the factor; otherwise a row at 0.92 would end unfinished.
    const double v = in.frac >= 1 ? 1 : std::clamp(jitter * in.frac, 0.0, 1.0);
    const int b = static_cast<int>(std::round((1 - v) * o));
    std::string line(static_cast<size_t>(std::max(0, o - b)), ' ');
    for (int l = 0; l < b; ++l) {
      const uint64_t n =
          mix(static_cast<uint64_t>(r) * 0x9E3779B97F4A7C15ULL + static_cast<uint64_t>(l) - scroll);
      switch (n % 5) {
        case 0:
        case 1:
          line += c(dim, g.cells[1]);
          break;
        case 2:
          line += c(dim, g.cells[2]);
          break;
        case 3:
          line += ' ';
          break;
        default:
          line += c(dim, g.cells[0]);
          break;
      }
    }
    line += press;
    const int i = static_cast<int>(std::round(v * out));
    line += c(bold, repeat(g.cells[4], i));
    line += c(dim, repeat(g.cells[0], in.width - m - o - i - 2));
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace strelvane::ui
