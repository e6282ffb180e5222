/*
 * Turns match records into log lines seen from this client's side. The own index, 0 or 1, picks
 * this player's entry in the two-player arrays, and 1 minus it picks the opponent's. Names and
 * other texts from the records pass through sanitize before they are logged.
 */
#include "agent/report.h"

#include "base/duration.h"
#include "base/format.h"
#include "base/local_time.h"
#include "base/text.h"

namespace strelvane::agent {

std::string matchLine(const proto::Match& match) {
  const proto::Hello& peer = match.Players[1 - match.You];
  std::string ghost;
  if (match.Ghost) {
    // A ghost without a recording time is shown with the clock's epoch instead of failing.
    const auto recorded = match.Ghost->RecordedAt.value_or(std::chrono::system_clock::time_point{});
    ghost = Sprintf("(ゴースト: %s の記録)", LocalTime(recorded, LocalForm::kMonthDayTime).c_str());
  }
  return Sprintf("対戦%lld: 相手 %s%s (%s, %s/%s %d論理コア multi=%dスレッド)  %d種目 × %d回 × %s",
                 static_cast<long long>(match.ID), sanitize(peer.Name).c_str(), ghost.c_str(),
                 sanitize(peer.CPU).c_str(), sanitize(peer.OS).c_str(), sanitize(peer.Arch).c_str(), peer.NumCPU,
                 peer.Threads, static_cast<int>(match.Events.size()), match.Runs,
                 FormatDuration(match.Duration).c_str());
}

void report(int you, const Config& cfg, const proto::Verdict& verdict) {
  const int them = 1 - you;
  for (const proto::EventScore& score : verdict.Events) {
    // The own index is tested first, then a negative winner means nobody won: with you = 1, winner
    // 1 is a win, -1 has no winner and 0 is a loss.
    const char* outcome = score.Winner == you ? "勝ち" : score.Winner < 0 ? "勝者なし" : "負け";
    cfg.Logf(Sprintf("  %s %s  自分 %.2f/s  相手 %.2f/s  差 %.2f%%", PadRight(sanitize(score.Event), 14).c_str(), outcome,
                     score.Rate[you], score.Rate[them], score.Margin));
    if (!score.Errors[you].empty()) {
      cfg.Logf(Sprintf("    自分の結果は不受理: %s", sanitize(score.Errors[you]).c_str()));
    }
  }
  // Only -1 is a draw here, and no points are logged for it.
  if (verdict.Winner == -1) {
    cfg.Logf("結果: 引き分け");
  } else {
    cfg.Logf(Sprintf("結果: %s (勝ち点 %d-%d, %s)", verdict.Winner == you ? "勝ち" : "負け", verdict.Points[you],
                     verdict.Points[them], sanitize(verdict.By).c_str()));
  }
}

}  // namespace strelvane::agent
