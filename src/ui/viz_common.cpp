/*
 * Supplies repeatable noise and fill glyphs to the pictures. The bar uses the shade function for
 * its one partial cell, so both show fractions in the same steps.
 */
#include "ui/viz_common.h"

#include <algorithm>
#include <cmath>

#include "ui/color.h"
#include "ui/layout.h"
#include "ui/theme.h"

namespace strelvane::ui {

uint64_t mix(uint64_t x) {
  uint64_t z = x + 0x9E3779B97F4A7C15ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

std::string_view shade(double f) {
  const theme& g = glyphs();
  if (f <= 0) return g.cells[0];
  if (f >= 1) return g.cells[4];
  // The range between is cut into thirds: 0.5 gives 1 + floor(1.5) = 2.
  return g.cells[static_cast<size_t>(1 + std::min(2, static_cast<int>(std::floor(3 * f))))];
}

std::string bar(int width, double frac) {
  const theme& g = glyphs();
  const int n = static_cast<int>(std::floor(frac * width));
  // Empty pieces keep their escapes, as every styled piece does.
  std::string out = c(bold, repeat(g.cells[4], n));
  if (n < width) {
    // Width 10 at 0.25 gives 2 full cells, a half-filled one and 7 empty. The 0.01 keeps the
    // partial cell from looking empty when the fraction is exactly 0.
    out.append(shade(std::max(frac * width - n, 0.01)));
    out += c(dim, repeat(g.cells[0], width - n - 1));
  }
  return out;
}

}  // namespace strelvane::ui
