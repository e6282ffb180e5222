/*
 * Shows a walk through memory by comparing each cell's place in the hop order with the number of
 * hops made. Visited cells stay marked, and a head with a short trail shows the latest hops until
 * the walk is complete.
 */
#include <cmath>

#include "ui/color.h"
#include "ui/hop_order.h"
#include "ui/pictures.h"
#include "ui/theme.h"

namespace strelvane::ui {

std::vector<std::string> vizHops(const vizInputs& in) {
  const theme& g = glyphs();
  const auto n = static_cast<uint32_t>(in.width * in.height);
  const std::vector<uint32_t>& order = hopOrder(n);
  const auto done = static_cast<uint32_t>(std::floor(n * in.frac));  // hops so far
  const bool walking = done < n;
  std::vector<std::string> lines;
  for (int row = 0; row < in.height; ++row) {
    std::string line;
    for (int col = 0; col < in.width; ++col) {
      const uint32_t d = order[static_cast<size_t>(row * in.width + col)];
      // Tested first, so with done = 0 the unsigned done - 1 below is not reached.
      if (d >= done) {
        line += c(dim, g.cells[0]);
      } else if (walking && d == done - 1) {
        line += c(bold, g.head);
      } else if (walking && (done - d == 2 || done - d == 3)) {
        // With done = 10 the head is hop 9, hop 8 gets cells[2] and hop 7 gets cells[1].
        line += c(bold, g.cells[4 - (done - d)]);  // the trail fades behind the head
      } else {
        line += g.cells[1];
      }
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace strelvane::ui
