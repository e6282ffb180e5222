/*
 * Turns optional machine readings into text in two sizes, a panel block with a load bar per lane
 * and a compact single line. Both take their load, clock and temperature texts from `teleParts`,
 * so a missing value looks the same in either. Nothing is kept between calls.
 */
#include "ui/meters.h"

#include <algorithm>
#include <cmath>

#include "base/format.h"
#include "ui/color.h"
#include "ui/display.h"
#include "ui/lang.h"
#include "ui/layout.h"
#include "ui/numbers.h"
#include "ui/theme.h"

namespace strelvane::ui {
namespace {

// Ten cells: the load in tenths (half away from zero) filled. Readings
// outside 0..100 % fill none or all.
std::string loadBar(const std::optional<proto::Tele>& t) {
  const theme& g = glyphs();
  if (!t || !t->CPU) return c(dim, repeat(g.cells[0], 10));
  // The cap comes before the cast because converting a double outside the range of int is
  // undefined; a NaN fails the comparison and fills nothing. A load of 87 gives 8.7, rounded to 9
  // filled cells and 1 empty.
  const double tenths = std::round(*t->CPU / 10);
  const int n = tenths > 0 ? static_cast<int>(std::min(tenths, 10.0)) : 0;
  return c(bold, repeat(g.block, n)) + c(dim, repeat(g.cells[1], 10 - n));
}

}  // namespace

std::vector<std::string> meterLines(const UI& u, int P) {
  const std::string label = tx("PC  CPU", "PC  CPU使用率");
  std::vector<std::string> lines;
  // The rule takes what the label and two spaces leave: with the English label (7 columns) and P =
  // 34 that is 25 glyphs.
  lines.push_back(c(dim, label + "  " + repeat(glyphs().h, P - vis(label) - 2)));
  for (const lane& l : u.lanes) {
    const teleTexts parts = teleParts(l.tele);
    lines.push_back(Sprintf("%s %s %s %s %s", c(revBold, " " + l.tag + " ").c_str(), loadBar(l.tele).c_str(),
                            c(bold, parts.cpu).c_str(), padR(parts.freq, 7).c_str(), parts.temp.c_str()));
    if (l.tag == "A") lines.emplace_back();
  }
  return lines;
}

teleTexts teleParts(const std::optional<proto::Tele>& t) {
  const std::string h(glyphs().h);
  if (!t) return {h, h, ""};
  teleTexts parts{h, h, ""};
  // Padding to three columns keeps the percent signs of both lanes in line; a load of 1000 is held
  // to ">99".
  if (t->CPU) parts.cpu = Sprintf("%3s%%", fixed(*t->CPU, 0, 3).c_str());
  if (t->MHz) parts.freq = fixed(*t->MHz / 1000, 2, 5) + "GHz";
  if (t->TempC) {
    const std::string text = fixed(*t->TempC, 0, 3) + (glyphs().ascii ? "C" : "°C");
    parts.temp = tempColor(*t->TempC) + c(bold, text);
  }
  return parts;
}

std::string teleShort(const std::optional<proto::Tele>& t) {
  if (!t) return "";
  const teleTexts parts = teleParts(t);
  std::string text = c(dim, "CPU ") + parts.cpu + "  " + c(dim, parts.freq);
  if (!parts.temp.empty()) text += "  " + parts.temp;
  return text;
}

std::string tempColor(double celsius) {
  if (!Display().color) return "";
  double k = (celsius - 40) / 50;
  k = k > 0 ? std::min(k, 1.0) : 0;  // also for a reading that is not a number
  // Halfway, at 65 °C, k is 0.5 and the casts cut the fractions off: 162, 100, 147.
  return Sprintf("\x1b[38;2;%d;%d;%dm", static_cast<int>(70 + 185 * k), static_cast<int>(140 - 80 * k),
                 static_cast<int>(255 - 215 * k));
}

}  // namespace strelvane::ui
