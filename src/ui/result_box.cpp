/*
 * Builds the finished match's box in a small row collector and joins its lines at the end.
 * UI::result takes the lock and calls resultLocked, which reads the record under it. Scores and
 * verdict are indexed by player and lanes by position, so laneOf and si translate between them.
 * Margins are formatted to just the columns their row has left.
 */
#include "ui/result_box.h"

#include <algorithm>

#include "base/format.h"
#include "base/local_time.h"
#include "match/verdict.h"
#include "ui/color.h"
#include "ui/display.h"
#include "ui/event_display.h"
#include "ui/lang.h"
#include "ui/layout.h"
#include "ui/numbers.h"
#include "ui/tape.h"
#include "ui/theme.h"

namespace strelvane::ui {
namespace {

std::string byText(const std::string& by) {
  if (by == "points") return tx("by points", "勝ち点で決着");
  if (by == "margin") return tx("tie on points, decided by margin sum", "勝ち点が同じ、差の合計で決着");
  if (by == "draw") return tx("draw", "引き分け");
  return "";
}

// The frame and rows of a box with inner width I.
class box {
 public:
  explicit box(int inner) : I(inner) {}

  void frame(std::string_view left, std::string_view right) {
    lines.push_back(" " + c(dim, std::string(left) + repeat(glyphs().h, I) + std::string(right)));
  }
  // The content gets I - 2 columns because a space stands inside each side bar; the whole line is
  // I + 3 wide with its leading space.
  void row(std::string_view content) {
    const std::string side = c(dim, glyphs().v);
    lines.push_back(" " + side + " " + padR(content, I - 2) + " " + side);
  }
  void row(std::string_view left, std::string_view right) { row(lr(left, right, I - 2)); }

  const int I;
  std::vector<std::string> lines;
};

}  // namespace

std::string resultLocked(const UI& u) {
  if (!u.m || !u.verdict) return "";
  const theme& g = glyphs();
  const proto::Match& m = *u.m;
  const proto::Verdict& v = *u.verdict;
  box b(std::clamp(u.w - 4, 70, 100));
  const int winnerLane = v.Winner < 0 ? -1 : u.laneOf(v.Winner);

  b.frame(g.tl, g.tr);
  const std::string ghost = m.Ghost ? "  " + tx("GHOST MATCH", "ゴースト戦") : "";
  b.row(Sprintf("%s  %s%s", c(bold, tx("MATCH", "対戦")).c_str(), matchNumber(m.ID).c_str(), ghost.c_str()),
        c(dim, LocalTime(u.clock(), LocalForm::kDateTimeZone)));
  b.frame(g.lt, g.rt);
  for (int l = 0; l < 2; ++l) {
    const lane& ln = u.lanes[static_cast<size_t>(l)];
    const std::string mark = l == winnerLane ? c(revBold, "WIN") : "   ";
    b.row(
        Sprintf("%s  %s  %s", c(bold, ln.tag).c_str(), mark.c_str(), u.handle2(ln).c_str()),
        c(bold, txf("%s pts", "%s 点", whole(v.Points[static_cast<size_t>(u.si(l))], kPointsWidth).c_str())));
  }
  b.frame(g.lt, g.rt);
  for (const std::string& line : specTable(u, 16, (b.I - 18) / 2)) b.row(line);
  b.frame(g.lt, g.rt);

  for (const proto::Event& ev : m.Events) {
    const auto found = u.scores.find(ev.Name);
    if (found == u.scores.end()) continue;
    const proto::EventScore& s = found->second;
    const std::string title = padR(
        trunc(evTitle(ev.Name, Japanese()) + " " + std::string(g.cells[0]) + " " + modeText(ev.Mode), 30),
        30);
    // The argument is a player number, not a lane; a rejected result shows the word in place of
    // its rate.
    auto rateOf = [&](int player) {
      return match::Rejected(s, player) ? std::string("REJECTED")
                                        : rate(s.Rate[static_cast<size_t>(player)], kRateWidth);
    };
    const std::string left =
        Sprintf("%s A %12s  B %12s", title.c_str(), rateOf(u.you).c_str(), rateOf(1 - u.you).c_str());
    std::string right = tx("no winner", "勝者なし");
    if (s.Winner >= 0) {
      // The margin takes what the row leaves after the rates and the tag.
      const std::string& tag = u.lanes[static_cast<size_t>(u.laneOf(s.Winner))].tag;
      // With I = 70 the row holds 68 columns and left takes 61 when both rates fit their 12; a
      // one-column tag, the gap before it and the space after it leave 4 for the margin.
      right = tag + " " + gain(s.Margin, 1, b.I - 2 - vis(left) - 1 - vis(tag) - 1);
    }
    b.row(left, c(bold, right));
  }
  b.frame(g.lt, g.rt);

  // The two sums share what the row leaves after its words.
  const std::string sumsLabel = byText(v.By) + "   " + tx("margin sum", "差の合計") + "  A ";
  // The tie wording is the tight case: in English at I = 70 the label takes 53 of 68 columns and
  // the signs 7, so 8 remain and each sum gets 4. An odd remainder gives its extra column to the
  // second sum.
  const int sums = b.I - 2 - vis(sumsLabel) - vis("% / B %");
  b.row(sumsLabel + fixed(v.Margins[static_cast<size_t>(u.you)], 1, sums / 2) + "% / B " +
        fixed(v.Margins[static_cast<size_t>(1 - u.you)], 1, sums - sums / 2) + "%");
  std::vector<std::string> badges;
  if (v.By == "margin") badges.emplace_back("PHOTO FINISH");
  // This looks at every score held, not just at the rows printed above.
  if (std::any_of(u.scores.begin(), u.scores.end(), [](const auto& entry) {
        return !entry.second.Errors[0].empty() || !entry.second.Errors[1].empty();
      })) {
    badges.emplace_back("REJECTED RESULT");
  }
  // Without a winner the badges collected above are dropped.
  if (v.Winner >= 0 && !badges.empty()) {
    std::string joined = badges[0];
    for (size_t i = 1; i < badges.size(); ++i) joined += "  " + badges[i];
    b.row(c(bold, joined));
  }
  if (!u.site.empty()) {
    b.frame(g.lt, g.rt);
    b.row(c(dim, tx("result page  ", "結果のページ  ")) +
          Sprintf("%smatch/%lld", u.site.c_str(), static_cast<long long>(m.ID)));
  }
  b.frame(g.bl, g.br);

  std::string text;
  for (size_t i = 0; i < b.lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += b.lines[i];
  }
  return text;
}

std::string UI::result() const {
  MutexLock lock(mu);
  return resultLocked(*this);
}

}  // namespace strelvane::ui
