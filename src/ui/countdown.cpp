/*
 * Composes the countdown screen from the bottom up: the comparison table, match terms and big
 * digits are collected first, and the search screen's lines are then put above them if there is
 * room. The terms appear only once a match is present.
 */
#include "ui/countdown.h"

#include <algorithm>
#include <cmath>

#include "base/duration.h"
#include "base/format.h"
#include "ui/color.h"
#include "ui/lang.h"
#include "ui/layout.h"
#include "ui/numbers.h"
#include "ui/search.h"
#include "ui/tape.h"
#include "ui/theme.h"

namespace strelvane::ui {
namespace {

// The count of events on the lead-in screen: up to 999.
constexpr int kEventsWidth = 3;

// Copies the row with each full block swapped for the theme's block. The search resumes after the
// whole multi-byte character, and a row without one comes back unchanged.
std::string replaceBlocks(std::string_view row, std::string_view block) {
  static constexpr std::string_view kFull = "█";
  std::string out;
  size_t pos = 0;
  for (size_t at; (at = row.find(kFull, pos)) != std::string_view::npos; pos = at + kFull.size()) {
    out.append(row.substr(pos, at - pos)).append(block);
  }
  out.append(row.substr(pos));
  return out;
}

}  // namespace

std::vector<std::string> countdownLines(const UI& u) {
  const int W = u.w;
  const int H = u.h;
  std::vector<std::string> tail;
  tail.emplace_back();
  tail.push_back(rule(tx("TALE OF THE TAPE", "スペック比較"), W - 1));
  // The last argument is half of what is left after 21 columns, capped at 40: a width of 80 gives
  // 29, and 101 or more gives 40.
  for (const std::string& line : specTable(u, 18, std::min((W - 21) / 2, 40))) tail.push_back("  " + line);
  tail.emplace_back();
  if (u.m) {
    tail.push_back(
        c(dim, txf(" > match %s  %s events x %d runs x %s  median of runs",
                   " > 対戦 %s  %s種目 × %d回 × %s  回の中央値で比べる", matchNumber(u.m->ID).c_str(),
                   whole(static_cast<int64_t>(u.m->Events.size()), kEventsWidth).c_str(), u.m->Runs,
                   FormatDuration(u.m->Duration).c_str())));
    tail.push_back(
        u.m->Ranked
            ? c(bold, tx(" > RANKED: the winner takes RP", " > ランク戦: 勝つと RP が上がる"))
            : c(dim, tx(" > not ranked: RP does not move", " > ランク戦ではない対戦: RP は動かない")));
  }
  tail.emplace_back();
  tail.push_back(center(c(dim, tx("STARTS IN", "開始まで")), W - 1));
  const double left = secondsBetween(u.clock(), u.cdEnd);
  // Rounds up so that 2.3 seconds left shows 3, and shows 1 for anything from one second down,
  // even past the end. The cap at 1e15 keeps the cast within range.
  const uint64_t n = left > 1 ? static_cast<uint64_t>(std::ceil(std::min(left, 1e15))) : 1;
  for (const std::string& row : bigNum(n)) {
    tail.push_back(center(c(bold, replaceBlocks(row, glyphs().block)), W - 1));
  }

  std::vector<std::string> lines = introLines(u);
  // When both parts exceed the height, only the first intro line is kept, so the countdown itself
  // is not what gets shortened.
  if (lines.size() + tail.size() > static_cast<size_t>(H)) lines.resize(1);
  lines.insert(lines.end(), tail.begin(), tail.end());
  return lines;
}

std::array<std::string, 5> bigNum(uint64_t n) {
  const std::string digits = std::to_string(n);
  std::array<std::string, 5> rows;
  for (size_t i = 0; i < digits.size(); ++i) {
    // The decimal text holds only '0' to '9', so the index stays between 0 and 9.
    const bigDigit& d = kBigDigits[static_cast<size_t>(digits[i] - '0')];
    for (size_t r = 0; r < rows.size(); ++r) {
      if (i > 0) rows[r] += "  ";
      rows[r] += d[r];
    }
  }
  return rows;
}

}  // namespace strelvane::ui
