/*
 * Builds the column as finished strings: two heading lines, then either one status line or the
 * matches. The state is read from two values together, so an absent list means a failed fetch only
 * once `loaded` is true.
 */
#include "app/recent_column.h"

#include <algorithm>

#include "base/format.h"
#include "base/local_time.h"
#include "base/text.h"
#include "ui/color.h"
#include "ui/lang.h"
#include "ui/layout.h"
#include "ui/numbers.h"
#include "ui/theme.h"

namespace strelvane::app {
namespace {

constexpr int kMinName = 4;

std::string matchLine(const proto::recentMatch& m, int width) {
  const std::string day =
      LocalTime(m.At.value_or(std::chrono::system_clock::time_point{}), LocalForm::kMonthDay);
  const std::string prefix = "#" + ui::padR(ui::whole(m.ID, ui::kMatchNumberWidth), 3) + " " + day + " ";
  const std::string score =
      " " + ui::whole(m.Points[0], ui::kPointsWidth) + "-" + ui::whole(m.Points[1], ui::kPointsWidth) + " ";
  const std::string ghost = m.Ghost ? ui::tx(" ghost", " ゴースト") : "";
  // The names share what the fixed parts leave. At width 40, an 11-column prefix and a 5-column
  // score leave 24, so 12 for each name; a 6-column ghost tag lowers that to 9. On a very narrow
  // column the minimum wins and the line runs past `width`.
  const int nameWidth = std::max((width - ui::vis(prefix) - ui::vis(score) - ui::vis(ghost)) / 2, kMinName);
  std::string names[2];
  for (int side = 0; side < 2; ++side) {
    names[side] = ui::trunc(sanitize(m.Names[static_cast<size_t>(side)]), nameWidth);
    // Styled only after the cut, so the cut works on the bare name.
    if (m.Winner == side) names[side] = ui::c(ui::bold, names[side]);
  }
  return ui::c(ui::dim, prefix) + names[0] + score + names[1] + (ghost.empty() ? "" : ui::c(ui::dim, ghost));
}

}  // namespace

std::vector<std::string> recentLines(const std::optional<std::vector<proto::recentMatch>>& list, bool loaded,
                                     int width, int maxRows) {
  std::vector<std::string> lines = {ui::c(ui::bold, ui::tx("RECENT MATCHES", "最近の試合")),
                                    ui::c(ui::dim, ui::repeat(ui::glyphs().h, width))};
  if (!loaded) {
    lines.push_back(ui::c(ui::dim, ui::glyphs().ell));
  } else if (!list) {
    lines.push_back(ui::c(ui::dim, ui::tx("could not load", "読めませんでした")));
  } else if (list->empty()) {
    lines.push_back(ui::c(ui::dim, ui::tx("no matches yet", "まだありません")));
  } else {
    // A `maxRows` of 0 or less leaves just the heading.
    for (size_t i = 0; i < list->size() && static_cast<int>(i) < maxRows; ++i) {
      lines.push_back(matchLine((*list)[i], width));
    }
  }
  return lines;
}

}  // namespace strelvane::app
