/*
 * Builds the screen shown before a match: one dotted line per step, then, once a search has
 * started and the console is tall enough, an animated scene and a note on the waiting rules.
 * introLines computes the waiting time once for the step value, the scene and the note, so the
 * three agree.
 */
#include "ui/search.h"

#include <algorithm>

#include "base/format.h"
#include "match/catalogue.h"
#include "ui/color.h"
#include "ui/globe.h"
#include "ui/lang.h"
#include "ui/layout.h"
#include "ui/theme.h"

namespace strelvane::ui {

std::vector<std::string> introLines(const UI& u) {
  const int W = u.w;
  const int H = u.h;
  std::vector<std::string> lines;
  lines.push_back(Sprintf(
      " %s  %s", c(bold, "STRELVANE").c_str(),
      c(dim, txf("live  %d events", "ライブ  %d種目", static_cast<int>(match::Catalogue().size()))).c_str()));
  lines.emplace_back();

  // A default searchSince means no search has begun.
  const bool searching = u.searchSince != Time{};
  const double waited = searching ? std::max(0.0, secondsBetween(u.searchSince, u.clock())) : 0;
  const std::string waitingLabel = tx("waiting for peer", "相手を待っています");
  for (const step& s : u.steps) {
    std::string value;
    if (!s.result.empty()) {
      value = c(bold, s.result);
    } else if (searching && s.label == waitingLabel) {
      value = c(dim, Sprintf("%ds", static_cast<int>(waited)));
    } else {
      value = c(dim, glyphs().ell);
    }
    lines.push_back(dots(s.label, value, 44));
  }

  if (!searching) return lines;
  // Five rows surround the scene and one stays spare. With 7 lines above, height 26 gives 13 rows,
  // the fewest drawn; 25 gives 12 and shows the checklist alone; 30 and more stay at 17.
  const int G = std::min(H - static_cast<int>(lines.size()) - 6, 17);
  if (G <= 12) return lines;
  lines.emplace_back();
  lines.push_back(rule(tx("FINDING AN OPPONENT", "対戦相手を探索中"), W - 2));
  const int S = std::min(W - 4, 96);
  const std::string indent(static_cast<size_t>(std::max(0, (W - S) / 2)), ' ');
  for (std::string& row : searchScene(S, G, waited)) lines.push_back(indent + row);
  lines.emplace_back();
  lines.push_back(" " + c(dim, trunc(searchNote(u, waited), W - 2)));
  lines.push_back(" " + c(dim, tx("Ctrl-C: cancel", "Ctrl-C: 中止")));
  return lines;
}

std::string dots(std::string_view label, std::string_view value, int width) {
  // The value is not counted in width: at 44 a 10-column label gets 30 dots, ending in column 44,
  // and a label of over 37 columns pushes them further right.
  const int run = std::max(3, width - vis(label) - 4);
  return Sprintf(" %s %.*s %s %.*s", c(dim, ">").c_str(), static_cast<int>(label.size()), label.data(),
                 c(dim, std::string(static_cast<size_t>(run), '.')).c_str(), static_cast<int>(value.size()),
                 value.data());
}

std::string searchNote(const UI& u, double t) {
  const std::string suffix = u.liveOnly ? tx(" Standby: after each result, the next search starts by itself.",
                                             " 常設: 結果のあと自動で次の相手を探します。")
                                        : "";
  if (u.searchMode == "live") {
    return tx("UNRANKED, real opponents only: no ghosts. Waiting for someone to join.",
              "アンランク戦(リアル対戦のみ): ゴーストとは戦わず、相手が来るまで待ちます。") +
           suffix;
  }
  if (u.searchMode == "ranked") {
    // Whole seconds are taken off 120: at 45.7 the text says 75, and the last value before the
    // switch is 1.
    if (t < 120) {
      return txf("RANKED: real opponents only. After %ds without a ranked rival, unranked real opponents may "
                 "join.",
                 "ランク戦: リアル対戦のみ。あと %d "
                 "秒ランク戦の相手がいなければ、アンランクのリアル対戦の相手も"
                 "受けます。",
                 120 - static_cast<int>(t)) +
             suffix;
    }
    return tx("No ranked rival yet: also accepting unranked real opponents (no RP).",
              "ランク戦の相手がいないので、アンランクのリアル対戦の相手も受けています(RP は動きません)。") +
           suffix;
  }
  // Any other mode lands here, without the standby suffix.
  return txf(
      "UNRANKED: other players first; standby hosts may join after %ds, a recorded ghost after %ds.",
      "アンランク戦: まず人を待ち、%d 秒たつと常設の実機とも、%d 秒だれもいなければ過去データ(ゴースト)と"
      "対戦します。",
      10, 25);
}

}  // namespace strelvane::ui
