/*
 * Measures the left lines, decides whether a second column fits, and builds the rows as one string
 * before printing. The side callback runs only when there is room, so it never gets a width under
 * 28.
 */
#include "app/two_columns.h"

#include <algorithm>

#include "sys/console.h"
#include "ui/color.h"
#include "ui/layout.h"
#include "ui/theme.h"

namespace strelvane::app {
namespace {

constexpr int kGap = 5;
constexpr int kMaxSide = 46;
constexpr int kMinSide = 28;
constexpr int kMinRows = 8;

}  // namespace

besideWidths besideLayout(const std::vector<std::string>& lines) {
  besideWidths w;
  for (const std::string& line : lines) w.left = std::max(w.left, ui::vis(line));
  // With a left width of 40, a terminal of 100 columns leaves 55, capped to 46; one of 70 leaves
  // 25, below the minimum, so the side column is dropped.
  w.side = std::min(sys::termWidth() - w.left - kGap, kMaxSide);
  if (w.side < kMinSide) w.side = 0;
  return w;
}

std::string besideText(const std::vector<std::string>& lines, const sideColumn& side) {
  const besideWidths w = besideLayout(lines);
  std::string text;
  if (w.side == 0) {
    for (const std::string& line : lines) text += line + "\n";
    return text;
  }
  // The cast comes before the subtraction because an unsigned size of 0 or 1 would wrap around.
  const std::vector<std::string> right = side(w.side, std::max(static_cast<int>(lines.size()) - 2, kMinRows));
  const std::string rule = ui::c(ui::dim, ui::glyphs().v);
  // Runs to the longer column; missing left lines become blanks, which keeps the rule aligned.
  for (size_t i = 0; i < std::max(lines.size(), right.size()); ++i) {
    text += ui::padR(i < lines.size() ? lines[i] : "", w.left) + "  " + rule + " ";
    // A side line wider than its column (a long match number) would reach
    // past the terminal's edge and wrap there.
    if (i < right.size()) text += ui::clip(right[i], w.side);
    text += "\n";
  }
  return text;
}

void printBeside(const std::vector<std::string>& lines, const sideColumn& side) {
  sys::out(besideText(lines, side));
}

}  // namespace strelvane::app
