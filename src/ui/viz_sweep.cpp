#include <algorithm>
#include <cmath>

#include "ui/color.h"
#include "ui/layout.h"
#include "ui/pictures.h"
#include "ui/theme.h"
#include "ui/viz_common.h"

namespace strelvane::ui {

std::vector<std::string> vizSweep(const vizInputs& in) {
  const theme& g = glyphs();
  const int rows = in.height == 1 ? 0 : std::max(1, std::min(in.threads, in.height - 1));
  std::vector<std::string> lines;
  for (int r = 0; r < rows; ++r) {
    // Each row starts at its own place and moves with the bytes read (8 MiB
    // per chunk, a 4 GiB lap shared by the rows).
    const double offset = in.t * in.rate * 8388608 / 4294967296.0 / rows;
    const uint64_t z = mix(static_cast<uint64_t>(in.socket + r));
    const double h = static_cast<double>(z % 1000) / 1000 + offset;
    const int p = in.frac >= 1 ? in.width : static_cast<int>(std::floor((h - std::floor(h)) * in.width));
    std::string line = repeat(g.cells[2], p);
    if (p < in.width) {
      line += c(bold, g.cells[4]);
      line += c(dim, repeat(g.cells[0], in.width - p - 1));
    }
    lines.push_back(std::move(line));
  }
  lines.push_back(bar(in.width, in.frac));
  return lines;
}

}  // namespace strelvane::ui
