// What the workload pictures share: the mixing step behind their noise, the
// shade glyph of a fill level and the progress bar.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace strelvane::ui {

// The SplitMix64 output function (wrapping 64-bit arithmetic).
uint64_t mix(uint64_t x);

// The glyph for fill level f: empty at 0 and below, full at 1 and above,
// otherwise one of the three shades between.
std::string_view shade(double f);

// A bar `width` cells wide filled to `frac`: full cells bold, one partial
// cell (at least the lightest shade), empty cells dim.
std::string bar(int width, double frac);

}  // namespace strelvane::ui
