/*
 * Picks what a finished standby match shows from the time since its verdict. While part of the 30
 * seconds is left, the result box is cut into lines and a countdown is put below it. After that
 * the search start and the checklist in the shared UI record are rewritten, and the search screen
 * is built from them.
 */
#include "ui/standby_result.h"

#include <cmath>

#include "ui/color.h"
#include "ui/lang.h"
#include "ui/result_box.h"
#include "ui/search.h"

namespace strelvane::ui {
namespace {

constexpr std::chrono::seconds kResultPeriod{30};

}  // namespace

std::vector<std::string> standbyResultLines(UI& u) {
  const double left =
      std::chrono::duration<double>(kResultPeriod).count() - secondsBetween(u.verdictAt, u.clock());
  if (left > 0) {
    std::vector<std::string> lines;
    const std::string box = resultLocked(u);
    // The <= also takes the piece after a final newline, so "a\n" gives "a" and an empty line.
    for (size_t pos = 0; pos <= box.size();) {
      const size_t end = std::min(box.find('\n', pos), box.size());
      lines.push_back(box.substr(pos, end - pos));
      pos = end + 1;
    }
    lines.emplace_back();
    // Rounded up, so 0.2 s left still reads 1s and the count does not reach 0.
    lines.push_back(
        " " + c(dim, txf("next opponent search in %ds  (Ctrl-C: stop)",
                         "%d 秒後に次の相手を探します(Ctrl-C: 終了)", static_cast<int>(std::ceil(left)))));
    return lines;
  }
  // Counted from the verdict and not from the current clock, so repeated frames do not restart the
  // wait.
  u.searchSince = u.verdictAt + kResultPeriod;
  // The middle dot is part of the label in every glyph set.
  u.steps = {{modeLabel(u.searchMode) + " · " + tx("standby", "常設"), "ok"},
             {tx("waiting for peer", "相手を待っています"), ""}};
  return introLines(u);
}

std::string modeLabel(std::string_view mode) {
  if (mode == "live") return tx("Unranked (real opponents only)", "アンランク戦(リアル対戦のみ)");
  if (mode == "ranked") return tx("Ranked (real opponents only)", "ランク戦(リアル対戦のみ)");
  return tx("Unranked (ghosts allowed)", "アンランク戦(過去データ戦あり)");
}

}  // namespace strelvane::ui
