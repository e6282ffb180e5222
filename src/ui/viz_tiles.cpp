/*
 * Fills a grid of tiles in reading order with a soft front whose length follows the thread count.
 * Progress gives the position of the front, and the distance from it gives a tile's shade.
 */
#include <algorithm>

#include "ui/color.h"
#include "ui/pictures.h"
#include "ui/theme.h"
#include "ui/viz_common.h"

namespace strelvane::ui {

std::vector<std::string> vizTiles(const vizInputs& in) {
  const theme& g = glyphs();
  // A tile takes 2 columns and a gap 1: width 34 gives 11 tiles in 32 columns.
  const int cols = std::max(1, (in.width + 1) / 3);
  const int total = in.height * cols;
  const double filled = total * in.frac;
  // The front: about one partly filled tile per thread.
  const double a = std::max(1.0, std::min(static_cast<double>(in.threads), total / 2.0));
  const std::string empty = c(dim, std::string(g.cells[0]) + " ");
  const std::string full = std::string(g.cells[4]) + std::string(g.cells[4]);
  std::vector<std::string> lines;
  for (int row = 0; row < in.height; ++row) {
    std::string line;
    for (int col = 0; col < cols; ++col) {
      if (col > 0) line += ' ';
      const int k = row * cols + col;
      // With a = 4 and filled = 6, tiles 0 to 5 are full, 6 to 8 get 0.75, 0.5 and 0.25, and tile
      // 9 is empty. At full progress the last tile reaches exactly 1.
      const double f = (filled - (k + 1 - a)) / a;
      if (f <= 0) {
        line += empty;
      } else if (f >= 1) {
        line += full;
      } else {
        const std::string_view s = shade(f);
        line += c(bold, std::string(s) + std::string(s));
      }
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace strelvane::ui
