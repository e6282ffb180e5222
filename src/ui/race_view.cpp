#include "ui/race_view.h"

#include <algorithm>

#include "base/format.h"
#include "ui/color.h"
#include "ui/layout.h"
#include "ui/numbers.h"
#include "ui/side_panel.h"
#include "ui/theme.h"

namespace strelvane::ui {
namespace {

// Per lane: the tag and player label, then the pooled chunks and rate.
std::vector<std::string> laneSummary(const UI& u, int width) REQUIRES(u.mu) {
  std::vector<std::string> lines;
  for (const lane& l : u.lanes) {
    const lane::totals t = l.stats();
    const std::string right = t.rate > 0 ? c(bold, rate(t.rate)) + c(dim, " /s") : "";
    lines.push_back(
        lr(Sprintf(" %s  %s", c(revBold, " " + l.tag + " ").c_str(), u.handle2(l).c_str()), right, width));
    lines.push_back("     " + c(dim, commas(t.chunks) + " chunks"));
    lines.emplace_back();
  }
  return lines;
}

}  // namespace

std::vector<std::string> raceLines(const UI& u) {
  const theme& g = glyphs();
  const int W = u.w;
  const int H = u.h;
  std::vector<std::string> lines;
  lines.push_back(
      lr(Sprintf(" %s   #%05lld", c(bold, "STRELVANE").c_str(), u.m ? static_cast<long long>(u.m->ID) : 0LL),
         c(bold, "T+" + fmtT(u.now())), W - 1));
  lines.push_back(c(dim, " " + repeat(g.dbl, W - 2)));
  lines.emplace_back();
  lines.emplace_back();
  const bool panel = W - 1 >= 100;
  const int L = panel ? W - 38 : W - 1;
  lines.push_back(panel ? c(dim, " " + repeat(g.h, L) + std::string(g.td) + repeat(g.h, 35))
                        : c(dim, " " + repeat(g.h, W - 2)));
  const int B = std::max(H - 5, 9);
  const std::vector<std::string> left = u.m ? laneSummary(u, L) : std::vector<std::string>{};
  const std::vector<std::string> right = panel ? sidePanel(u, 34) : std::vector<std::string>{};
  for (size_t j = 0; j < static_cast<size_t>(B); ++j) {
    const std::string l = j < left.size() ? left[j] : "";
    if (!panel) {
      lines.push_back(l);
      continue;
    }
    lines.push_back(padR(l, L + 1) + c(dim, g.v) + " " + (j < right.size() ? right[j] : ""));
  }
  return lines;
}

}  // namespace strelvane::ui
