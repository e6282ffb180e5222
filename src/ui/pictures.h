// One picture per workload kind, for an area already normalised by `viz`
// (width at least 8, height at least 1, frac within 0 to 1). Each returns at
// most `height` lines; `viz` pads the rest.
#pragma once

#include <string>
#include <vector>

#include "ui/viz.h"

namespace strelvane::ui {

// prime: a grid of two-glyph tiles filling up, about one partly filled tile
// per thread at the front.
std::vector<std::string> vizTiles(const vizInputs& in);
// compress: per thread, scrolling noise squeezed through the press into
// solid output.
std::vector<std::string> vizPress(const vizInputs& in);
// memlat: a walk visiting every cell once in a fixed shuffled order.
std::vector<std::string> vizHops(const vizInputs& in);
// hash: a chain of hexadecimal blocks, the one being hashed flickering.
std::vector<std::string> vizChain(const vizInputs& in);
// membw: per thread a scan front sweeping across a row, and a progress bar.
std::vector<std::string> vizSweep(const vizInputs& in);
// web: the latest requests as log lines, and a progress bar.
std::vector<std::string> vizLog(const vizInputs& in);
// bigmem: cells lit at random ten times a second and fading, and a
// progress bar.
std::vector<std::string> vizScatter(const vizInputs& in);

}  // namespace strelvane::ui
