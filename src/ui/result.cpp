/*
 * Builds the verdict box row by row and joins the rows into one string. result takes the lock and
 * hands over to resultLocked, which reads the match, verdict, scores and lanes and so must run
 * under it. Two numberings meet here: verdict and scores are indexed by player, lanes by their
 * place in the box, with lane 0 and the letter A standing for u.you.
 */
#include "ui/result.h"

#include <algorithm>
#include <ctime>

#include "base/format.h"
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

// "2026-01-01 12:30 UTC" in local time.
std::string stamp(Time t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&secs, &tm);
  char buf[64];
  // strftime returns 0 when the text does not fit, which makes the string empty instead of reading
  // an unspecified buffer.
  const size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M %Z", &tm);
  return std::string(buf, n);
}

std::string scope(const proto::Event& ev) {
  return ev.Mode == "multi" ? tx("ALL CORES", "全コア") : tx("1 CORE", "1コア");
}

std::string byText(const std::string& by) {
  if (by == "points") return tx("by points", "勝ち点で決着");
  if (by == "margin") return tx("tie on points, decided by margin sum", "勝ち点が同じ、差の合計で決着");
  if (by == "draw") return tx("draw", "引き分け");
  return "";
}

}  // namespace

std::string result(const UI& u) {
  MutexLock lock(u.mu);
  return resultLocked(u);
}

std::string resultLocked(const UI& u) {
  const theme& g = glyphs();
  // The box is inner + 3 columns wide: a leading space and two frame characters. Width 80 gives
  // inner 76, a box of 79 and 74 columns of content.
  const int inner = std::clamp(u.w - 4, 70, 100);
  const int content = inner - 2;
  const proto::Verdict& v = *u.verdict;
  const proto::Match& m = *u.m;
  const size_t me = static_cast<size_t>(u.you);
  const size_t them = 1 - me;
  // From player number to lane: with you = 1, a winner of 1 is lane 0 and a winner of 0 is lane 1;
  // -1 marks no lane.
  const int winnerLane = v.Winner < 0 ? -1 : v.Winner == u.you ? 0 : 1;

  std::vector<std::string> rows;
  const auto frame = [&](std::string_view left, std::string_view right) {
    rows.push_back(" " + c(dim, std::string(left) + repeat(g.h, inner) + std::string(right)));
  };
  const auto row = [&](std::string_view text) {
    rows.push_back(" " + c(dim, g.v) + " " + padR(text, content) + " " + c(dim, g.v));
  };

  frame(g.tl, g.tr);
  std::string title =
      Sprintf("%s  #%05lld", c(bold, tx("MATCH", "対戦")).c_str(), static_cast<long long>(m.ID));
  if (m.Ghost) title += "  " + tx("GHOST MATCH", "ゴースト戦");
  row(lr(title, c(dim, stamp(u.clock())), content));
  frame(g.lt, g.rt);
  for (int l = 0; l < 2; ++l) {
    const lane& ln = u.lanes[static_cast<size_t>(l)];
    const std::string mark = winnerLane == l ? c(revBold, "WIN") : "   ";
    const size_t player = l == 0 ? me : them;
    row(lr(Sprintf("%s  %s  %s", c(bold, ln.tag).c_str(), mark.c_str(), u.handle2(ln).c_str()),
           c(bold, txf("%d pts", "%d 点", v.Points[player])), content));
  }
  frame(g.lt, g.rt);
  // The widths add up to the row: at inner 70 they are 16 + 2 * 26 = 68, the content width.
  for (const std::string& line : specTable(u, 16, (inner - 18) / 2)) row(line);
  frame(g.lt, g.rt);
  bool rejected = false;
  for (const proto::Event& ev : m.Events) {
    const auto it = u.scores.find(ev.Name);
    // An event without a score gets no row.
    if (it == u.scores.end()) continue;
    const proto::EventScore& s = it->second;
    // p is a player number, so the calls below pass me and them to keep A on the viewer's side.
    const auto rateOf = [&](size_t p) {
      if (!s.Errors[p].empty()) return std::string("REJECTED");
      return rate(s.Rate[p]);
    };
    if (!s.Errors[0].empty() || !s.Errors[1].empty()) rejected = true;
    const std::string name =
        padR(trunc(evTitle(ev.Name, Japanese()) + " " + std::string(g.cells[0]) + " " + scope(ev), 30), 30);
    const std::string left =
        Sprintf("%s A %12s  B %12s", name.c_str(), rateOf(me).c_str(), rateOf(them).c_str());
    const std::string right = s.Winner < 0
                                  ? tx("no winner", "勝者なし")
                                  : c(bold, Sprintf("%s +%.1f%%", s.Winner == u.you ? "A" : "B", s.Margin));
    row(lr(left, right, content));
  }
  frame(g.lt, g.rt);
  row(Sprintf("%s   %s  A %.1f%% / B %.1f%%", byText(v.By).c_str(), tx("margin sum", "差の合計").c_str(),
              v.Margins[me], v.Margins[them]));
  // Badges need a winner: a draw shows none, even with a rejected result in it.
  if (v.Winner >= 0) {
    std::vector<std::string> badges;
    if (v.By == "margin") badges.push_back("PHOTO FINISH");
    if (rejected) badges.push_back("REJECTED RESULT");
    if (!badges.empty()) {
      std::string text = badges[0];
      for (size_t i = 1; i < badges.size(); ++i) text += "  " + badges[i];
      row(c(bold, text));
    }
  }
  if (!u.site.empty()) {
    frame(g.lt, g.rt);
    row(c(dim, tx("result page  ", "結果のページ  ")) +
        Sprintf("%smatch/%lld", u.site.c_str(), static_cast<long long>(m.ID)));
  }
  frame(g.bl, g.br);
  std::string out;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) out += "\n";
    out += rows[i];
  }
  return out;
}

}  // namespace strelvane::ui
