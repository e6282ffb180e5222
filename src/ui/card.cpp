/*
 * Builds the card as a list of styled lines, then centres them all in one final pass below the
 * blank rows that place the card at mid-height. The recap of the previous event comes first and is
 * left out for the first event. Without a running event the result is empty.
 */
#include "ui/card.h"

#include <cstdint>

#include "base/duration.h"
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

constexpr double kBlinkSeconds = 1.5;
// The previous event's margin: up to +9999.9%.
constexpr int kRecapMarginWidth = 8;

// "M E M O R Y": a space between every two characters.
std::string spaced(std::string_view title) {
  std::string out;
  size_t pos = 0;
  while (pos < title.size()) {
    // DecodeUtf8 serves only to move pos past one character. The bytes from start to pos are then
    // copied as they are, so a multi-byte character is not split by a space.
    const size_t start = pos;
    DecodeUtf8(title, pos);
    if (start > 0) out += ' ';
    out.append(title.substr(start, pos - start));
  }
  return out;
}

// "EVENT 1  PRIME SIEVE · ALL CORES   B wins  +21.5%".
std::string recap(const UI& u, int index) REQUIRES(u.mu) {
  const proto::Event& ev = u.m->Events[static_cast<size_t>(index)];
  std::string line = c(dim, Sprintf("%s %d  %s %s %s   ", tx("EVENT", "種目").c_str(), index + 1,
                                    evTitle(ev.Name, Japanese()).c_str(),
                                    std::string(glyphs().cells[0]).c_str(), modeText(ev.Mode).c_str()));
  // Without a score the line ends after the event's heading. A negative Winner has to be handled
  // before laneOf, whose result is used as an index into the lanes.
  const proto::EventScore* s = scoreFor(u, ev.Name);
  if (s == nullptr) return line;
  if (s->Winner < 0) {
    line += c(bold, tx("no winner", "勝者なし"));
  } else {
    line += c(bold, txf("%s wins  %s", "%s の勝ち  %s",
                        u.lanes[static_cast<size_t>(u.laneOf(s->Winner))].tag.c_str(),
                        gain(s->Margin, 1, kRecapMarginWidth).c_str()));
  }
  return line;
}

}  // namespace

std::vector<std::string> card(const UI& u, int width, int height) {
  std::vector<std::string> body;
  const proto::Event* ev = runningEvent(u);
  if (ev == nullptr) return body;
  if (u.cur >= 1) {
    body.push_back(recap(u, u.cur - 1));
    body.emplace_back();
    body.emplace_back();
  }
  body.push_back(c(
      dim, txf("NEXT  EVENT %d OF %d", "次  %d / %d 種目", u.cur + 1, static_cast<int>(u.m->Events.size()))));
  body.emplace_back();

  const std::string title = evTitle(ev->Name, Japanese());
  std::string T = spaced(title);
  // The bar adds three spaces on each side, and two more columns must remain. A six-letter title
  // takes 11 columns when spaced, so below a width of 19 the plain title is used.
  if (width < vis(T) + 8) T = title;
  const std::string middle = "   " + T + "   ";
  const std::string blank(static_cast<size_t>(vis(middle)), ' ');
  const double t = u.evT();
  // The bar changes every quarter second: at t = 0.3, t * 4 truncates to 1, which is odd, so the
  // title is shown without the bar; at 0.6 it gives 2 and the bar is back. From kBlinkSeconds on
  // it stays solid. Both forms have three lines, so nothing below them moves.
  if (t < kBlinkSeconds && static_cast<int64_t>(t * 4) % 2 != 0) {
    body.push_back(blank);
    body.push_back(c(bold, middle));
    body.push_back(blank);
  } else {
    body.push_back(c(revBold, blank));
    body.push_back(c(revBold, middle));
    body.push_back(c(revBold, blank));
  }

  body.emplace_back();
  // A long description is cut so that the line stays within the width.
  const std::string scope = modeText(ev->Mode);
  body.push_back(c(bold, scope) + "  " +
                 trunc(evWhat(ev->Name, Japanese()), std::max(0, width - vis(scope) - 2)));
  body.push_back(
      c(dim, txf("%d runs x %s  /  score = median chunks/s", "%d回 × %s  ·  回の中央値(チャンク/秒)で比べる",
                 u.m->Runs, FormatDuration(u.m->Duration).c_str())));

  // Half of the spare rows go on top: 11 body lines in a height of 24 give 6. The clamp matters
  // because a negative count cast to size_t would become huge.
  std::vector<std::string> lines(
      static_cast<size_t>(std::max(0, (height - static_cast<int>(body.size())) / 2)));
  for (const std::string& line : body) lines.push_back(center(line, width));
  return lines;
}

}  // namespace strelvane::ui
