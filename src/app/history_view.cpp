/*
 * Reads the history file once, prints its totals and newest rows, then answers typed match numbers
 * until the player leaves. The page is drawn once; results and hints are printed below it, and the
 * prompt comes again after each. Lookups go through matchResult with the session, not through the
 * entries read, so a number need not be in the list.
 */
#include "app/history_view.h"

#include "app/config_file.h"
#include "app/dialog_text.h"
#include "app/header.h"
#include "app/history.h"
#include "app/play.h"
#include "app/read_line.h"
#include "base/format.h"
#include "base/local_time.h"
#include "base/text.h"
#include "sys/console.h"
#include "ui/color.h"
#include "ui/lang.h"
#include "ui/layout.h"
#include "ui/numbers.h"

namespace strelvane::app {
namespace {

constexpr size_t kListed = 15;

// An unknown result gives an empty word; its row is still printed, since listEntries pads the word
// to 8.
std::string resultWord(const std::string& result) {
  if (result == "WIN") return ui::c(ui::bold, ui::tx("WIN", "勝ち"));
  if (result == "LOSE") return ui::tx("LOSE", "負け");
  if (result == "DRAW") return ui::tx("DRAW", "引き分け");
  return "";
}

void listEntries(const std::vector<historyEntry>& entries) {
  int won = 0, lost = 0, rest = 0;
  for (const historyEntry& e : entries) {
    if (e.Result == "WIN") {
      ++won;
    } else if (e.Result == "LOSE") {
      ++lost;
    } else {
      // Takes DRAW and every other result text, so that won, lost and rest add up to the number of
      // entries.
      ++rest;
    }
  }
  const std::string wonWord = ui::c(ui::bold, ui::tx("won", "勝ち"));
  // The summary and the rows are cut at the terminal's edge, never wrapped.
  const std::string summary =
      ui::txf(" %d matches  %s %d  lost %d  drawn %d", " これまで %d 戦  %s %d  負け %d  引き分け %d",
              static_cast<int>(entries.size()), wonWord.c_str(), won, lost, rest);
  sys::out(ui::clip(summary, dialogWidth()) + "\n\n");
  const size_t shown = std::min(entries.size(), kListed);
  for (size_t i = 0; i < shown; ++i) {
    // New matches are appended to the file, so the rows are taken from its end: with 20 entries, i
    // = 0 is index 19 and i = 14 is index 5.
    const historyEntry& e = entries[entries.size() - 1 - i];
    std::string opponent = sanitize(e.Opp);
    if (e.Ghost) opponent += ui::c(ui::dim, ui::tx(" (ghost)", " (ゴースト)"));
    const std::string row =
        Sprintf(" %s  %s  %s  %s-%s  vs %s", LocalTime(e.At, LocalForm::kMonthDayTime).c_str(),
                ui::matchNumber(e.Match).c_str(), ui::padR(resultWord(e.Result), 8).c_str(),
                ui::whole(e.Points[0], ui::kPointsWidth).c_str(),
                ui::whole(e.Points[1], ui::kPointsWidth).c_str(), opponent.c_str());
    sys::out(ui::clip(row, dialogWidth()) + "\n");
  }
}

}  // namespace

void showHistory(const session& s) {
  discardTypedAhead();
  sys::out(sys::kClearPage);
  headerRight(s, "", 0);
  const std::filesystem::path path = historyPath();
  const std::vector<historyEntry> entries = readHistory(path);
  if (entries.empty()) {
    sys::out(ui::tx(" no matches yet.\n", " まだ対戦していません。\n"));
  } else {
    listEntries(entries);
  }
  sys::out("\n" + paragraph(ui::tx("log: ", "記録: ") + path.string(), ui::dim));

  for (;;) {
    sys::out("\n" + prompt(ui::tx("match number = full result, Enter = back",
                                  "試合の番号で詳しい結果、Enter で戻る")));
    std::string typed = readLine();
    if (typed.starts_with('#')) typed.erase(0, 1);
    // One leading # is already gone, so # alone counts as Enter and #0 as 0.
    if (typed.empty() || typed == "0") return;
    const std::optional<long long> number = parseDecimal(typed);
    if (!number || *number < 1) {
      discardTypedAhead();
      sys::out(paragraph(ui::tx("enter a match number such as 28", "28 のように試合の番号を入れてください")));
      continue;
    }
    const std::string result = matchResult(s, *number);  // keys typed while it loads are dropped
    discardTypedAhead();
    sys::out(result + "\n");
  }
}

}  // namespace strelvane::app
