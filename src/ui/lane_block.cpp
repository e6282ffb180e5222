#include "ui/lane_block.h"

#include <algorithm>

#include "base/format.h"
#include "ui/color.h"
#include "ui/layout.h"
#include "ui/lead_line.h"
#include "ui/meters.h"
#include "ui/numbers.h"
#include "ui/race_view.h"
#include "ui/readout.h"
#include "ui/side_panel.h"
#include "ui/theme.h"
#include "ui/viz.h"

namespace strelvane::ui {
namespace {

constexpr int kIndent = 5;  // pictures and readouts sit under the player label
// The chunk count of a workload without a readout: up to 9,999,999,999.
constexpr int kChunksWidth = 13;

// The rate at the right end of the lane line: the median of the event's
// score once it is in, else the live rate.
std::string rateText(const proto::EventScore* s, int player, double live) {
  if (s != nullptr) {
    if (!s->Errors[static_cast<size_t>(player)].empty()) return c(bold, "REJECTED");
    return c(revBold, " " + rate(s->Rate[static_cast<size_t>(player)]) + " /s ");
  }
  if (live > 0) return c(bold, rate(live)) + c(dim, " /s");
  return "";
}

}  // namespace

std::vector<std::string> laneBlock(const UI& u, int width, int height, bool wide) {
  std::vector<std::string> lines;
  if (!u.m) return lines;
  const int V = std::clamp((height - 3) / 2 - 3, 1, 12);
  const std::array<lane::totals, 2> totals = {u.lanes[0].stats(), u.lanes[1].stats()};
  const double maxRate = std::max(totals[0].rate, totals[1].rate);
  const double maxSecs = std::max(totals[0].seconds, totals[1].seconds);
  const proto::Event none;
  const proto::Event* running = runningEvent(u);
  const proto::Event& ev = running != nullptr ? *running : none;
  const proto::EventScore* score = running != nullptr ? scoreFor(u, ev.Name) : nullptr;
  const double planned = runSeconds(u) * u.m->Runs;
  const std::string indent(kIndent, ' ');

  for (size_t i = 0; i < 2; ++i) {
    const lane& l = u.lanes[i];
    const lane::totals& st = totals[i];
    const std::string right = rateText(score, u.si(static_cast<int>(i)), st.rate);
    std::string left = Sprintf(" %s  %s", c(revBold, " " + l.tag + " ").c_str(), u.handle2(l).c_str());
    if (wide) {
      // The processor is cut so that it, the cores and the rate fit the line
      // (the cores text is not part of the 10 columns kept free).
      const std::string cores = coresText(l.hello.NumCPU);
      const int fit = width - vis(left) - vis(right) - vis(cores) - 5;
      const int room = std::max(10, std::min(width - vis(left) - vis(right) - 10, fit));
      left += "  " + c(dim, trunc(cpuOf(l.hello), room) + "  " + cores);
    }
    lines.push_back(lr(left, right, width));
    lines.emplace_back();

    // The leader advances with elapsed time, the other lane in proportion
    // to its speed.
    double f = 0;
    if (maxRate > 0 && planned > 0) f = std::min(1.0, st.rate * maxSecs / (planned * maxRate));
    const vizInputs in{.kind = ev.Kind,
                       .threads = threadsOf(u, l),
                       .frac = f,
                       .chunks = st.chunks,
                       .t = u.evT(),
                       .rate = st.rate,
                       .socket = 0,
                       .width = width - 6,
                       .height = V};
    for (const std::string& row : vizSockets(l.hello, ev.Mode, in)) lines.push_back(indent + row);

    std::string units = readout(ev.Kind, st.chunks, st.rate);
    if (units.empty()) units = count(st.chunks, kChunksWidth) + " chunks";
    if (st.rate == 0) units = glyphs().h;
    if (wide) {
      lines.push_back(lr(indent + c(dim, units), teleShort(l.tele), width));
    } else {
      lines.push_back(indent + c(dim, units));
    }

    if (i == 0) {
      lines.emplace_back();
      lines.push_back(center(leadText(u), width));
      lines.emplace_back();
    }
  }
  return lines;
}

}  // namespace strelvane::ui
