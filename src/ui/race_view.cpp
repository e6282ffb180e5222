/*
 * Composes the race screen and answers the questions about the running match that its parts share.
 * Five head rows come first, then a body with the event card or the lanes on the left and, on a
 * wide console, a side panel on the right. The smaller functions derive score, run position,
 * thread count and current event from the record on each call and store nothing, so the caller
 * must hold the record's lock throughout.
 */
#include "ui/race_view.h"

#include <algorithm>

#include "base/format.h"
#include "ui/card.h"
#include "ui/color.h"
#include "ui/event_title.h"
#include "ui/lane_block.h"
#include "ui/lang.h"
#include "ui/layout.h"
#include "ui/numbers.h"
#include "ui/side_panel.h"
#include "ui/theme.h"

namespace strelvane::ui {
namespace {

constexpr int kPanelWidth = 34;
// Seconds from the start of an event during which its card takes the place of the lanes.
constexpr double kCardSeconds = 2;

std::string header(const UI& u, int width) REQUIRES(u.mu) {
  std::string badges;
  if (u.m && u.m->Ranked) badges += "   " + c(revBold, " " + tx("RANKED", "ランク戦") + " ");
  if (u.m && u.m->Ghost) badges += "   " + c(dim, tx("GHOST MATCH", "ゴースト戦"));
  const std::string left = Sprintf(" %s   %s %s%s", c(bold, "STRELVANE").c_str(), tx("MATCH", "対戦").c_str(),
                                   matchNumber(u.m ? u.m->ID : 0).c_str(), badges.c_str());
  const matchPoints p = points(u);
  const std::string right =
      Sprintf("%s  A %s - %s B    %s", c(dim, tx("SCORE", "勝ち点")).c_str(),
              c(bold, whole(p.ours, kPointsWidth)).c_str(), c(bold, whole(p.theirs, kPointsWidth)).c_str(),
              c(bold, "T+" + fmtT(u.now())).c_str());
  return lr(left, right, width);
}

}  // namespace

std::vector<std::string> raceLines(const UI& u) {
  const theme& g = glyphs();
  const int W = u.w;
  const int H = u.h;
  std::vector<std::string> lines;
  lines.push_back(header(u, W - 1));
  lines.push_back(c(dim, " " + repeat(g.dbl, W - 2)));
  lines.push_back(eventTitle(u, W - 1));
  lines.push_back(eventStrip(u, W - 1));
  const bool panel = W - 1 >= 100;
  // A body row is L + 1 columns of lane text, 2 of divider and 34 of panel, which makes W - 1 and
  // leaves the last column free. At W = 101, L is 63 and the row 64 + 2 + 34 = 100.
  const int L = panel ? W - 38 : W - 1;
  lines.push_back(panel ? c(dim, " " + repeat(g.h, L) + std::string(g.td) + repeat(g.h, 35))
                        : c(dim, " " + repeat(g.h, W - 2)));
  // Five rows are already in place, so H = 30 leaves 25 for the body.
  const int B = std::max(H - 5, 9);
  const bool showCard = u.cur >= 0 && !u.verdict && u.evT() < kCardSeconds;
  const std::vector<std::string> left = showCard ? card(u, L, B) : laneBlock(u, L, B, !panel);
  const std::vector<std::string> right = panel ? sidePanel(u, kPanelWidth) : std::vector<std::string>{};
  const std::string divider = c(dim, g.v) + " ";
  for (size_t j = 0; j < static_cast<size_t>(B); ++j) {
    std::string line = j < left.size() ? left[j] : "";
    // `padR` never cuts, so a left line wider than L + 1 would push the divider out of its column.
    if (panel) line = padR(line, L + 1) + divider + (j < right.size() ? right[j] : "");
    lines.push_back(std::move(line));
  }
  return lines;
}

// The verdict's points replace the running tally once they exist. Until then each scored event
// gives one point to its winner, and a negative winner gives none.
matchPoints points(const UI& u) {
  matchPoints p;
  if (u.verdict) {
    p.ours = u.verdict->Points[static_cast<size_t>(u.you)];
    p.theirs = u.verdict->Points[static_cast<size_t>(1 - u.you)];
    return p;
  }
  for (const auto& [name, s] : u.scores) {
    if (s.Winner < 0) continue;
    (s.Winner == u.you ? p.ours : p.theirs) += 1;
  }
  return p;
}

// Takes the highest run that either lane has reported, and the larger elapsed time when both are
// in it. With A at 3 s of run 1 and B at 0.5 s of run 2, the result is run 2 at 0.5 s. The time is
// capped at the run's length.
runPoint runNow(const UI& u) {
  runPoint at;
  for (const lane& l : u.lanes) {
    if (l.prog.empty()) continue;
    const auto& [run, s] = *l.prog.rbegin();
    if (run > at.run) {
      at = {run, s.e};
    } else if (run == at.run) {
      at.secs = std::max(at.secs, s.e);
    }
  }
  at.secs = std::min(at.secs, runSeconds(u));
  return at;
}

int threadsOf(const UI& u, const lane& l) {
  const proto::Event* ev = runningEvent(u);
  if (ev == nullptr || ev->Mode != "multi") return 1;
  // At least 1, even when the player's greeting reports no threads.
  return std::max(1, l.hello.Threads);
}

// The pointer leads into the match held by the record, so it must not outlive the lock or a
// replacement of the match.
const proto::Event* runningEvent(const UI& u) {
  if (!u.m || u.cur < 0 || static_cast<size_t>(u.cur) >= u.m->Events.size()) return nullptr;
  return &u.m->Events[static_cast<size_t>(u.cur)];
}

// Null means that the event has no score yet, which callers can use to tell a finished event from
// a running one.
const proto::EventScore* scoreFor(const UI& u, std::string_view name) {
  const auto found = u.scores.find(std::string(name));
  return found == u.scores.end() ? nullptr : &found->second;
}

double runSeconds(const UI& u) {
  if (!u.m) return 0;
  // Converting to a double keeps fractions of a second.
  return std::chrono::duration<double>(u.m->Duration).count();
}

}  // namespace strelvane::ui
