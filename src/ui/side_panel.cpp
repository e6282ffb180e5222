/*
 * Builds the column beside the race: a block for each lane, the scoreboard and the meters, or
 * nothing before the match is known. sidePanel derives the rate column width from P and hands both
 * to scoreRow; heading and rows line up only while both keep the same 14-column label. Scores are
 * indexed by player and live rates by lane; the A column takes u.you and lane 0.
 */
#include "ui/side_panel.h"

#include <algorithm>

#include "base/format.h"
#include "match/verdict.h"
#include "ui/color.h"
#include "ui/cpu_name.h"
#include "ui/display.h"
#include "ui/event_display.h"
#include "ui/lang.h"
#include "ui/layout.h"
#include "ui/meters.h"
#include "ui/numbers.h"
#include "ui/theme.h"

namespace strelvane::ui {
namespace {

// One scoreboard row for event i in a panel P columns wide, each rate column
// C wide.
std::string scoreRow(const UI& u, size_t i, int P, int C) REQUIRES(u.mu) {
  const theme& g = glyphs();
  const proto::Event& ev = u.m->Events[i];
  // Cutting to 13 and padding to 14 keeps a space before the rates.
  const std::string label = padR(
      trunc(Sprintf("%zu %s %s", i + 1, evTag(ev.Name, Japanese()).c_str(), modeTag(ev.Mode).c_str()), 13),
      14);
  const auto found = u.scores.find(ev.Name);
  if (found != u.scores.end()) {
    const proto::EventScore& s = found->second;
    auto side = [&](int player) {
      return match::Rejected(s, player) ? std::string("REJ")
                                        : rateShort(s.Rate[static_cast<size_t>(player)], C - 1);
    };
    std::string mark = "=";
    if (s.Winner >= 0) {
      const std::string& tag = u.lanes[static_cast<size_t>(u.laneOf(s.Winner))].tag;
      // The margin gets what both rate columns leave: at P = 40, C is 10, so 40 - 14 - 20 - 1
      // gives 5 columns after a one-column tag.
      mark = tag + gain(s.Margin, 0, P - 14 - 2 * C - vis(tag));
    }
    return label + padR(side(u.you), C) + padR(side(1 - u.you), C) + c(bold, mark);
  }
  // A scored event has returned above, so live rates show just for the current unscored one, and
  // no longer once the verdict is in.
  if (static_cast<int>(i) == u.cur && !u.verdict) {
    auto live = [&](const lane& l) {
      const double r = l.stats().rate;
      return padR(r > 0 ? rateShort(r, C - 1) : std::string(g.h), C);
    };
    return c(bold, label) + live(u.lanes[0]) + live(u.lanes[1]) + c(dim, tx("live", "計測中"));
  }
  return c(dim, label + padR(g.h, C) + padR(g.h, C));
}

// The player label cut to n columns. Cutting the styled label itself could
// end inside an escape and leave the attribute on for the lines below, so
// the plain label is cut and styled again: the name bold, the rest dim.
std::string fittedLabel(const UI& u, const lane& l, int n) {
  std::string label = u.handle2(l);
  if (vis(label) <= n) return label;
  std::string plain = l.hello.Name;
  if (!l.hello.Machine.empty()) plain += " @" + l.hello.Machine;
  if (l.ghost) plain += " [" + tx("GHOST", "ゴースト") + "]";
  const std::string cut = trunc(plain, n);
  // The ellipsis that ends the cut is left out of the name's share, so it is dim even when the cut
  // falls inside the name. The sizes are in bytes, as substr needs.
  const size_t kept = cut.size() - glyphs().ell.size();
  const size_t name = std::min(l.hello.Name.size(), kept);
  return c(bold, cut.substr(0, name)) + c(dim, cut.substr(name));
}

}  // namespace

std::vector<std::string> sidePanel(const UI& u, int P) {
  std::vector<std::string> lines;
  if (!u.m) return lines;
  const int C = (P - 20) / 2;
  for (const lane& l : u.lanes) {
    lines.push_back(c(revBold, " " + l.tag + " ") + " " + fittedLabel(u, l, P - 5));
    for (const std::string& line : wrap(cpuOf(l.hello), P - 4)) lines.push_back("    " + line);
    lines.push_back("    " +
                    c(dim, trunc(coresText(l.hello.NumCPU) + "  " + l.hello.OS + "/" + l.hello.Arch, P - 4)));
    lines.emplace_back();
  }
  lines.push_back(std::string(14, ' ') + padR(c(dim, "A"), C) + padR(c(dim, "B"), C));
  for (size_t i = 0; i < u.m->Events.size(); ++i) lines.push_back(scoreRow(u, i, P, C));
  lines.emplace_back();
  for (std::string& line : meterLines(u, P)) lines.push_back(std::move(line));
  return lines;
}

std::string cpuOf(const proto::Hello& p) {
  const std::string name = shortCPU(p.CPU);
  // A count below 2 shows the name alone.
  if (p.Sockets >= 2) return whole(p.Sockets, 3) + "× " + name;
  return name;
}

}  // namespace strelvane::ui
