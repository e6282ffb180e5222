#include "ui/event_title.h"

#include <cstdint>

#include "base/format.h"
#include "base/text.h"
#include "ui/color.h"
#include "ui/display.h"
#include "ui/event_display.h"
#include "ui/lang.h"
#include "ui/layout.h"
#include "ui/numbers.h"
#include "ui/race_view.h"
#include "ui/theme.h"

namespace strelvane::ui {
namespace {

// An event's margin in the strip: up to +9999%.
constexpr int kStripMarginWidth = 6;

// A piece of a line with one style ("" for plain).
struct piece {
  std::string_view code;
  std::string text;
};

// The longest start of plain `text` at most `budget` columns wide.
std::string_view prefixWithin(std::string_view text, int budget) {
  size_t pos = 0;
  int used = 0;
  while (pos < text.size()) {
    size_t next = pos;
    DecodeUtf8(text, next);
    used += vis(text.substr(pos, next - pos));
    if (used > budget) break;
    pos = next;
  }
  return text.substr(0, pos);
}

// The pieces styled and joined, cut to n columns with the ellipsis like
// `trunc`. The cut is made in the plain text of the piece it falls in, which
// is then styled again, so that no escape is cut in half or left open.
std::string joinCut(const std::vector<piece>& pieces, int n) {
  auto styled = [](std::string_view code, std::string_view text) {
    return code.empty() ? std::string(text) : c(code, text);
  };
  int total = 0;
  for (const piece& p : pieces) total += vis(p.text);
  std::string out;
  if (total <= n) {
    for (const piece& p : pieces) out += styled(p.code, p.text);
    return out;
  }
  const std::string_view ell = glyphs().ell;
  int budget = n - vis(ell);
  for (const piece& p : pieces) {
    const int w = vis(p.text);
    if (w <= budget) {
      out += styled(p.code, p.text);
      budget -= w;
      continue;
    }
    const std::string_view kept = prefixWithin(p.text, budget);
    if (!kept.empty()) out += styled(p.code, kept);
    break;
  }
  out.append(ell);
  return out;
}

std::vector<piece> stripPieces(const UI& u, bool scoped) REQUIRES(u.mu) {
  const theme& g = glyphs();
  std::vector<piece> pieces;
  pieces.push_back({"", " "});
  for (size_t i = 0; i < u.m->Events.size(); ++i) {
    const proto::Event& ev = u.m->Events[i];
    if (i > 0) pieces.push_back({dim, std::string(g.v)});
    const std::string tag = evTag(ev.Name, Japanese());
    const std::string label = scoped ? Sprintf("%zu %s %s", i + 1, tag.c_str(), modeTag(ev.Mode).c_str())
                                     : Sprintf("%zu %s", i + 1, tag.c_str());
    const proto::EventScore* s = scoreFor(u, ev.Name);
    if (s == nullptr) {
      if (static_cast<int>(i) == u.cur && !u.verdict) {
        pieces.push_back({revBold, " " + std::string(g.play) + " " + label + " "});
      } else {
        pieces.push_back({dim, " " + label + " "});
      }
      continue;
    }
    std::string mark;
    if (!s->Errors[0].empty() || !s->Errors[1].empty()) {
      mark = " !";
    } else if (s->Winner < 0) {
      mark = " =";
    } else {
      mark =
          " " + u.lanes[static_cast<size_t>(u.laneOf(s->Winner))].tag + gain(s->Margin, 0, kStripMarginWidth);
    }
    pieces.push_back({"", " " + label});
    pieces.push_back({bold, mark});
    pieces.push_back({"", " "});
  }
  return pieces;
}

}  // namespace

std::string eventTitle(const UI& u, int width) {
  const proto::Event* ev = runningEvent(u);
  if (ev == nullptr) {
    return c(dim,
             " " + tx("waiting for the first event", "最初の種目を待っています") + std::string(glyphs().ell));
  }
  const double t = u.evT();
  const std::string badge = " " + evTitle(ev->Name, Japanese()) + " " + std::string(glyphs().cells[0]) + " " +
                            modeText(ev->Mode) + " ";
  // The badge blinks every quarter second during the event's first two.
  const bool blink = t < 2 && static_cast<int64_t>(t * 4) % 2 != 0;
  const std::string left = Sprintf(" %s %d/%zu  %s", c(dim, tx("EVENT", "種目")).c_str(), u.cur + 1,
                                   u.m->Events.size(), c(blink ? bold : revBold, badge).c_str());
  std::string right;
  const runPoint at = runNow(u);
  if (at.run >= 0) {
    right = c(dim, txf("RUN %d/%d  %4.1f / %.0fs", "%d/%d回目  %4.1f / %.0f秒", at.run + 1, u.m->Runs,
                       at.secs, runSeconds(u)));
  }
  return lr(left, right, width);
}

std::string eventStrip(const UI& u, int width) {
  if (!u.m) return "";
  std::vector<piece> pieces = stripPieces(u, true);
  int total = 0;
  for (const piece& p : pieces) total += vis(p.text);
  if (total > width) pieces = stripPieces(u, false);
  return joinCut(pieces, width);
}

}  // namespace strelvane::ui
