/*
 * Runs the menu: a loop that takes what the site feeds have delivered, draws the page, reads one
 * line and carries out the choice. The session, the known data and the pending message are the
 * state kept between rounds; many actions answer by setting message, which the next draw prints
 * once. A match or standby runs between feeds.leave and feeds.back, with quit emptied for its
 * length, and the feeds are refreshed afterwards.
 */
#include "app/menu.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

#include "app/dialog_text.h"
#include "app/header.h"
#include "app/history_view.h"
#include "app/menu_feeds.h"
#include "app/online_badge.h"
#include "app/play.h"
#include "app/quit_on_interrupt.h"
#include "app/read_line.h"
#include "app/recent_column.h"
#include "app/rename.h"
#include "app/settings.h"
#include "app/standby.h"
#include "app/two_columns.h"
#include "app/update.h"
#include "base/cancel.h"
#include "base/format.h"
#include "base/text.h"
#include "site/site.h"
#include "site/update_check.h"
#include "sys/console.h"
#include "sys/sysinfo.h"
#include "sys/url_handler.h"
#include "ui/color.h"
#include "ui/display.h"
#include "ui/lang.h"
#include "ui/layout.h"
#include "ui/numbers.h"
#include "ui/rank_text.h"
#include "ui/theme.h"

namespace strelvane::app {
namespace {

// The rank line's overall score and count of ranked matches.
constexpr int kScoreWidth = 7;
constexpr int kRankedWidth = 6;

using namespace std::chrono_literals;

// Given to the feeds before the first draw, so that the first page can already show data from the
// site.
constexpr auto kFirstWait = 1500ms;
// The pause after R before the page is drawn again, time for fresh answers to arrive; later ones
// are picked up in a later round.
constexpr auto kRefreshPause = 700ms;
// Labels are padded to this after one space, so that the values of the four top lines start in the
// same column.
constexpr int kLabelWidth = 10;
constexpr int kItemWidth = 32;
constexpr int kNoteBelow = 5;        // an item's note under its text on a narrow terminal
// This and kGhostAfter only fill in the wording of item 2; changing them here does not change the
// search.
constexpr int kGhostHostAfter = 10;  // seconds before a casual search also pairs with standby hosts
constexpr int kGhostAfter = 25;      // seconds before it pairs with a ghost

// What the menu knows from the site.
struct known {
  // True until the update feed has given its first answer; takeWaiting then stops asking it.
  bool listeningUpdate = true;
  std::optional<proto::remoteVersion> update;
  std::optional<std::vector<proto::recentMatch>> recent;
  // Set with the first list taken, so that recentLines can tell a list still awaited from one that
  // came.
  bool recentLoaded = false;
  status now;
};

// Moves over what has arrived. A feed with nothing new leaves the earlier value in place, so the
// page keeps showing the last known data.
void takeWaiting(menuFeeds& feeds, known& k) {
  if (k.listeningUpdate) {
    if (auto m = feeds.takeUpdate()) {
      k.update = std::move(*m);
      k.listeningUpdate = false;
    }
  }
  if (auto list = feeds.takeRecent()) {
    k.recent = std::move(*list);
    k.recentLoaded = true;
  }
  if (auto st = feeds.takeStatus()) k.now = std::move(*st);
}

std::string label(std::string_view en, std::string_view ja) { return ui::padR(ui::tx(en, ja), kLabelWidth); }

// The head is two spaces, the key and two spaces: 5 columns for a one-character key, which matches
// kNoteBelow. The text is padded to kItemWidth, so that the notes line up.
std::string item(std::string_view key, const std::string& text, const std::string& note) {
  return hanging(Sprintf("  %s  %s  ", ui::c(ui::bold, key).c_str(), ui::padR(text, kItemWidth).c_str()),
                 note, kNoteBelow);
}

std::string noteLine(std::string_view en, std::string_view ja) {
  return hanging("     ", ui::tx(en, ja), kNoteBelow);
}

// The column's entries split into screen lines (a wrapped note is one entry).
std::vector<std::string> rows(const std::vector<std::string>& entries) {
  std::vector<std::string> lines;
  for (const std::string& entry : entries) {
    // The test is <= so that an empty entry, the blank line above the items, still gives one line.
    // For the last piece find returns npos, min turns it into the size, and pos then passes the
    // end.
    for (size_t pos = 0; pos <= entry.size();) {
      const size_t end = std::min(entry.find('\n', pos), entry.size());
      lines.push_back(entry.substr(pos, end - pos));
      pos = end + 1;
    }
  }
  return lines;
}

// The menu's own column: who plays, how, and the items.
std::vector<std::string> leftColumn(const session& s, const known& k) {
  std::vector<std::string> lines;
  const std::string machine = s.cfg.Machine.value_or("");
  lines.push_back(Sprintf(
      " %s%s  %s", label("name", "名前").c_str(), ui::c(ui::bold, s.cfg.Name).c_str(),
      (ui::c(ui::dim, "@ ") + (machine.empty() ? ui::c(ui::dim, ui::tx("(none)", "(なし)")) : machine))
          .c_str()));

  // Three cases: no rank from the site yet shows a dim placeholder, a rank with a Score above 0
  // adds the score and the count of ranked matches, and any other rank adds the hint to play.
  std::string rank;
  if (k.now.rank) {
    const proto::Rank& r = *k.now.rank;
    rank = ui::rankText(r);
    if (r.Score > 0) {
      rank += ui::c(ui::dim, ui::txf("   score %s · %s ranked", "   総合点 %s · ランク戦 %s",
                                     ui::fixed(r.Score, 0, kScoreWidth).c_str(),
                                     ui::whole(r.Ranked, kRankedWidth).c_str()));
    } else {
      rank += ui::c(ui::dim, ui::tx("   (play one match to get a tier)", "   (1戦すると階級が決まります)"));
    }
  } else {
    rank = ui::c(ui::dim, ui::glyphs().ell);
  }
  lines.push_back(Sprintf(" %s%s", label("rank", "ランク").c_str(), rank.c_str()));

  std::string match = ui::tx("8 events x 2 runs x 10s, about 3m", "8種目 × 2回 × 10秒、約3分");
  if (s.dur > Duration::zero() || s.runs > 0) {
    match = ui::c(ui::dim, ui::txf("from command line: %d runs x %s", "コマンドで指定: %d回 × %s", s.runs,
                                   FormatDuration(s.dur).c_str()));
  }
  lines.push_back(Sprintf(" %s%s", label("match", "対戦条件").c_str(), match.c_str()));

  lines.push_back(Sprintf(
      " %s%s %s", label("threads", "スレッド").c_str(),
      ui::txf("%d on all-core events", "全コア種目 %d", s.threadCount()).c_str(),
      ui::c(ui::dim, ui::txf("(this PC has %d logical CPUs)", "(このPCは %d 論理コア)", sys::LogicalCPUs()))
          .c_str()));
  lines.push_back("");

  lines.push_back(item("1", ui::tx("Ranked (real opponents only)", "ランク戦(リアル対戦のみ)"),
                       ui::tx("RP moves; after 2 min, unranked real opponents too",
                              "RP が動く。2分いなければアンランクの相手も")));
  lines.push_back(item("2", ui::tx("Unranked (ghosts allowed)", "アンランク戦(過去データ戦あり)"),
                       ui::txf("standby hosts after %ds, a ghost after %ds",
                               "%d秒で常設機とも、%d秒で過去データと", kGhostHostAfter, kGhostAfter)));
  lines.push_back(item("3", ui::tx("Unranked (real opponents only)", "アンランク戦(リアル対戦のみ)"),
                       ui::tx("no ghosts; waits for a real opponent", "ゴーストなし。リアルの相手を待つ")));
  lines.push_back(noteLine("to stay on standby, type H after 1 or 3 (1H / 3H)",
                           "常設にしたい場合は、選んだ数字の後に H を入れてください(1H / 3H)"));
  lines.push_back(noteLine("standby shows each result for 30s, then looks for the next opponent",
                           "常設は結果を30秒出して、自動で次の相手を探します"));
  lines.push_back(item("4", ui::tx("name / machine", "名前・マシン名"), ""));
  lines.push_back(
      item("5", ui::tx("settings", "設定"), ui::tx("threads, display, language", "スレッド数・表示・言語")));
  lines.push_back(item("6", ui::tx("match history", "これまでの対戦"),
                       ui::tx("pick a match to see its full result", "試合を選ぶと詳しい結果")));
  lines.push_back(item("7", ui::tx("open watch page", "観戦ページを開く"), site::siteURL(s.server)));
  if (k.update) {
    lines.push_back(item(
        "U", ui::tx("update", "アップデート"),
        ui::txf("switch to %s and restart", "%s に入れ替えて起動し直す", sanitize(k.update->Text).c_str())));
  }
  lines.push_back(item("0", ui::tx("quit", "終わる"), ""));
  return rows(lines);
}

// Redraws the whole page. message is taken by reference and emptied once printed, so that it shows
// for one round only.
void draw(const session& s, const known& k, std::string& message) {
  const std::vector<std::string> left = leftColumn(s, k);
  // Keys typed before the page is up are dropped, so that they are not taken for a choice on it.
  discardTypedAhead();
  sys::out(sys::kClearPage);
  const besideWidths w = besideLayout(left);
  // With a second column the badge is set at the right end of both: left 60 and side 40 give a
  // width of 104. Without one it ends with the left column.
  headerRight(s, onlineBadge(k.now.count), w.side > 0 ? w.left + w.side + 4 : w.left);
  if (k.update) {
    sys::out(" " +
             ui::c(ui::revBold,
                   " " + ui::txf("UPDATE %s", "アップデート %s", sanitize(k.update->Text).c_str()) + " ") +
             "  " + ui::tx("press U to update", "U で更新します") + "\n\n");
  }
  printBeside(left,
              [&k](int width, int maxRows) { return recentLines(k.recent, k.recentLoaded, width, maxRows); });
  if (!message.empty()) {
    // Wrapped at words; an address longer than a line is kept whole.
    sys::out("\n" + paragraph(message));
    message.clear();
  }
  sys::out("\n " + ui::tx("number + Enter", "番号を入力して Enter") + " " +
           ui::c(ui::dim, ui::tx("(Enter alone = 1, R = refresh)", "(Enter だけなら 1、R で更新)")) + " > ");
}

// The next choice: one line, upper case.
std::string readChoice() {
  std::string line = readLine();
  for (char& ch : line) {
    // Only ASCII letters change, so 1h becomes 1H and the bytes of other characters stay as they
    // are.
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  return line;
}

// One match from the menu: the message to show afterwards, or none after a
// completed match.
std::optional<std::string> play(session& s, std::string_view mode, std::stop_token ctx) {
  playIO io;
  io.screen = sys::isTerminal(sys::stream::output);
  const Error e = playMatch(s, mode, std::move(ctx), io);
  // Tested before the general case, as a cancel also comes back as an error and should not read as
  // a failure.
  if (e.Is(kMatchCanceled)) return ui::tx("match canceled", "対戦をやめました");
  if (e) return ui::tx("could not play: ", "対戦できませんでした: ") + sanitize(e.text());
  return std::nullopt;
}

// Standby from the menu, until Ctrl-C: the message to show afterwards.
std::string standby(session& s, std::string_view mode, std::stop_token ctx) {
  matchIO io;
  io.screen = sys::isTerminal(sys::stream::output);
  const Error e = playStandby(s, mode, std::move(ctx), io);
  if (e && !e.Is(kMatchCanceled))
    return ui::tx("could not play: ", "対戦できませんでした: ") + sanitize(e.text());
  return ui::tx("left standby", "常設を終了しました");
}

std::string openWatchPage(const session& s) {
  const std::string address = site::siteURL(s.server);
  // A true result is a failure. Both messages carry the address, so the player has it even when no
  // browser comes up.
  if (sys::openURL(address)) {
    return ui::tx("could not open a browser. open this address: ",
                  "ブラウザを開けませんでした。このアドレスを開いてください: ") +
           address;
  }
  return ui::tx("opened in your browser: ", "ブラウザで開きました: ") + address;
}

}  // namespace

void menu(session& s, const newContext& context) {
  // An optional, so that it can be taken down during a match and set up again. Declared before
  // feeds, so that at return feeds is destroyed first, with quit still in place.
  std::optional<quitOnInterrupt> quit(std::in_place, context());
  menuFeeds feeds(s);  // its end is the exit steps: leave notice, presence stopped
  known k;
  feeds.waitFirst(kFirstWait);
  std::string message;
  while (true) {
    takeWaiting(feeds, k);
    draw(s, k, message);
    const std::string choice = readChoice();
    if (choice.empty() || choice == "1" || choice == "2" || choice == "3") {
      // Enter alone and 1 both fall through to ranked.
      const char* mode = choice == "2" ? "casual" : choice == "3" ? "live" : "ranked";
      // Taken down first, so that Ctrl-C cancels the match and the menu goes on. The match and the
      // new quit each call context() for their own token, because a stop token that has been
      // triggered cannot be reset.
      quit.reset();
      feeds.leave();
      const std::optional<std::string> failed = play(s, mode, context());
      quit.emplace(context());
      feeds.back();
      // Asked again because a match can change the rank and the recent list; the answers are taken
      // at the top of a later round.
      feeds.refresh(s);
      if (failed) {
        message = *failed;
      } else {
        // The result stays on screen until the player is done with it: keys
        // typed during the match are not taken for that Enter.
        discardTypedAhead();
        sys::out("\n " + ui::tx("Enter = back to menu", "Enter でメニューに戻る") + " ");
        readLine();
      }
    } else if (choice == "1H" || choice == "3H") {
      quit.reset();
      feeds.leave();
      message = standby(s, choice == "1H" ? "ranked" : "live", context());
      quit.emplace(context());
      feeds.back();
      feeds.refresh(s);
    } else if (choice == "2H") {
      message = ui::tx("2 includes ghost matches, so it cannot be a standby. Use 1H or 3H.",
                       "2 は過去データ戦があるので常設にできません。1H か 3H を選んでください。");
    } else if (choice == "4") {
      message = rename(s);
      feeds.refresh(s);
    } else if (choice == "5") {
      message = settings(s);
    } else if (choice == "6") {
      showHistory(s);
    } else if (choice == "7") {
      message = openWatchPage(s);
    } else if (choice == "R") {
      feeds.refresh(s);
      std::this_thread::sleep_for(kRefreshPause);
    } else if (choice == "U") {
      // Kept apart from message so that three outcomes stay distinct: an update is known, the
      // check failed, or the check found nothing newer.
      Error checkFailed;
      // An update already known is used without asking the site again.
      if (!k.update) {
        auto checked = site::checkUpdate(s.server);
        if (checked) {
          k.update = std::move(*checked);
        } else {
          checkFailed = checked.error();
        }
      }
      if (k.update) {
        // Ctrl-C stops the download (its file removed) and the menu goes on;
        // before the new build starts, the menu leaves as at its exit.
        quit.reset();
        message = doUpdate(s, *k.update, context(), [&feeds] { feeds.end(); });
        quit.emplace(context());
      } else if (checkFailed) {
        message = ui::txf("update check failed: %s", "更新の確認に失敗しました: %s",
                          sanitize(checkFailed.text()).c_str());
      } else {
        message = ui::tx("you have the latest version", "最新の版です");
      }
    } else if (choice == "0" || choice == "Q" || choice == "EXIT" || choice == "QUIT") {
      break;
    } else {
      message = ui::tx("enter 1-7 (1H / 3H for standby) or 0", "1〜7(常設は 1H / 3H)か 0 を入力してください");
    }
  }
  // Comes before feeds and quit are destroyed at return, so the page is already clear when their
  // exit steps run.
  sys::out(sys::kClearPage);
}

}  // namespace strelvane::app
