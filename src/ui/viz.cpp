/*
 * Turns a lane's figures into a block of text lines by handing them to the picture for the
 * workload kind. Inputs are brought into range first and the line count is fixed afterwards, so
 * the pictures can rely on the former and need not care about the latter. The split view calls the
 * same path once per package with a share of the figures, then joins the results line by line.
 */
#include "ui/viz.h"

#include <algorithm>

#include "base/format.h"
#include "ui/color.h"
#include "ui/layout.h"
#include "ui/pictures.h"
#include "ui/theme.h"
#include "ui/viz_common.h"

namespace strelvane::ui {

std::vector<std::string> viz(vizInputs in) {
  // The pictures compute cell counts and indexes from these values, so the limits must be set
  // before the dispatch.
  in.frac = std::clamp(in.frac, 0.0, 1.0);
  in.height = std::max(in.height, 1);
  in.width = std::max(in.width, 8);
  std::vector<std::string> lines;
  if (in.kind == "prime") {
    lines = vizTiles(in);
  } else if (in.kind == "compress") {
    lines = vizPress(in);
  } else if (in.kind == "memlat") {
    lines = vizHops(in);
  } else if (in.kind == "hash") {
    lines = vizChain(in);
  } else if (in.kind == "membw") {
    lines = vizSweep(in);
  } else if (in.kind == "web") {
    lines = vizLog(in);
  } else if (in.kind == "bigmem") {
    lines = vizScatter(in);
  } else {
    lines.push_back(bar(in.width, in.frac));
  }
  // Pads with empty lines or cuts: vizPress with 2 threads in 6 lines returns two, and four blank
  // ones follow.
  lines.resize(static_cast<size_t>(in.height));
  return lines;
}

std::vector<std::string> vizSockets(const proto::Hello& player, std::string_view mode, const vizInputs& in) {
  const int s = std::min(player.Sockets, 4);
  if (s <= 1 || mode != "multi" || in.height <= 2) return viz(in);
  // Takes the s - 1 dividers of 3 columns off the width before sharing it. Width 51 with s = 2
  // gives 24, and 24 + 3 + 24 = 51.
  const int cw = (in.width - 3 * s + 3) / s;
  if (cw < 12) return viz(in);

  std::vector<std::vector<std::string>> parts;
  std::string heading;
  for (int k = 1; k <= s; ++k) {
    vizInputs part = in;
    part.threads = std::max(1, in.threads / s);
    part.chunks = in.chunks / static_cast<uint64_t>(s);
    part.rate = in.rate / s;
    part.socket = k;
    part.width = cw;
    // One line goes to the heading. viz returns exactly this many lines, which the index
    // parts[k][j] below depends on.
    part.height = in.height - 1;
    parts.push_back(viz(part));
    if (k > 1) heading += "   ";
    heading += padR(c(dim, Sprintf("CPU %d", k)), cw);
  }
  std::vector<std::string> lines{heading};
  const std::string divider = " " + c(dim, glyphs().v) + " ";
  for (size_t j = 0; j < static_cast<size_t>(in.height - 1); ++j) {
    std::string line;
    for (size_t k = 0; k < parts.size(); ++k) {
      if (k > 0) line += divider;
      line += padR(parts[k][j], cw);
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace strelvane::ui
