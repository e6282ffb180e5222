/*
 * Plays one match from table preparation to the lines printed after the verdict, and redraws
 * finished matches from their stored records. In playMatch the agent runs on the calling thread
 * while a side task fetches the rank held before the match; rankChange later compares that with a
 * fresh one. Once rendering has started, each return goes through shell.finish. matchResult draws
 * no live screen: it feeds a stored record to a new UI as the messages of a match and takes the
 * result text.
 */
#include "app/play.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "agent/prepare.h"
#include "app/config_file.h"
#include "app/history.h"
#include "app/match_log.h"
#include "app/read_line.h"
#include "base/format.h"
#include "match/catalogue.h"
#include "site/site.h"
#include "sys/console.h"
#include "ui/color.h"
#include "ui/display.h"
#include "ui/lang.h"
#include "ui/numbers.h"
#include "ui/rank_text.h"

namespace strelvane::app {
namespace {

// The most ranking points the rank line shows in ui::kRPWidth digits.
constexpr int64_t kMaxShownRP = 999999;

}  // namespace

Error playMatch(session& s, std::string_view mode, std::stop_token stop, const playIO& io) {
  // This match's context: cancelled by Ctrl-C (the caller's stop) and by
  // nothing else.
  std::stop_source ctx;
  // If the caller's stop was already requested, the callback runs right here and the match starts
  // out cancelled.
  std::stop_callback forward(stop, [&ctx] { ctx.request_stop(); });
  std::ostream& out = *io.out;

  matchShell shell(io, ui::newUI());
  if (Error e = shell.record(s.record)) return Error::Wrap("cannot start recording: ", e);
  ui::UI& u = shell.screen();
  {
    MutexLock lock(u.mu);
    u.searchMode = std::string(mode);
    u.site = site::siteURL(s.server);
  }

  // The rank before the match, fetched beside it; the task ends early when
  // the match ends first.
  std::promise<std::optional<proto::Rank>> rankPromise;
  // Taken before the promise moves into the task, since afterwards this function no longer has it.
  std::future<std::optional<proto::Rank>> rankQueue = rankPromise.get_future();
  // On every return the jthread's destructor requests a stop and joins, so the references to s and
  // io cannot outlive their objects. The lambda is mutable because set_value changes the promise
  // it owns.
  std::jthread rankTask([&s, &io, p = std::move(rankPromise)](std::stop_token own) mutable {
    p.set_value(io.rank ? io.rank(s, own)
                        : site::fetchRank(s.server, s.cfg.Name, s.cfg.Machine.value_or(""), own));
  });

  shell.startRender();

  const int prepareStep = u.addStep(ui::tx("prepare tables  1.3GiB", "表の準備  1.3GiB"));
  const auto prepareStart = std::chrono::steady_clock::now();
  // The preparation fails only when it was stopped.
  const Error unprepared =
      io.hooks.Prepare ? io.hooks.Prepare(ctx.get_token()) : agent::Prepare(ctx.get_token());
  if (unprepared) return shell.finish(errMatchCanceled());
  const double prepared =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - prepareStart).count();
  u.setStep(prepareStep, Sprintf("ok %.1fs", prepared));
  const int relayStep = u.addStep(ui::tx("relay ", "中継 ") + s.server);

  // An empty mode counts as ranked here, although cfg.Mode below still gets the empty string.
  agent::Config cfg = shell.agentConfig(s, mode.empty() || mode == "ranked", [&u, relayStep] {
    u.setStep(relayStep, "ok");
    u.addStep(ui::tx("waiting for peer", "相手を待っています"));
    MutexLock lock(u.mu);
    u.searchSince = u.clock();
  });
  cfg.Search = true;
  cfg.SearchDuration = s.dur;
  cfg.SearchRuns = s.runs;
  cfg.Mode = std::string(mode);

  Error err = agent::Run(ctx.get_token(), std::move(cfg), io.hooks);
  shell.endScreen();

  if (err) {
    // After a stop, whatever error the agent returned is reported as a cancellation, and
    // logDisconnect is not called.
    if (ctx.stop_requested()) return shell.finish(errMatchCanceled());
    const std::string suffix = logDisconnect(s, u, err);
    return shell.finish(Error(err.text() + suffix, err));
  }

  out << u.result() << "\n";
  // Blocks until the rank task has delivered; an absent rank is a valid answer and only shortens
  // the rank line.
  const std::optional<proto::Rank> before = rankQueue.get();
  if (const std::string line = rankChange(s, u, before); !line.empty()) out << line << "\n";
  out << std::flush;
  std::ostream& errors = *io.err;
  // The match has been played by now, so a failure to save the history or the log is only printed
  // and the function still finishes without an error.
  if (Error e = addHistory(u, historyPath())) {
    errors << ui::tx(" could not save history:", " 履歴を保存できませんでした:") << " " << e.text() << "\n";
  }
  if (!s.logPath.empty()) {
    if (Error e = writeLog(u, s.logPath)) {
      errors << "log: " << e.text() << "\n";
    } else {
      out << ui::c(ui::dim, " > match logged to " + s.logPath) << "\n";
    }
  }
  out << std::flush;
  return shell.finish({});
}

// Holds u.mu just long enough to copy the ranked flag, so the lock is free during the network
// request. A UI without a match counts as unranked. When either rank is missing, the line says
// only that the match was ranked.
std::string rankChange(const session& s, const ui::UI& u, const std::optional<proto::Rank>& before) {
  bool ranked = false;
  {
    MutexLock lock(u.mu);
    ranked = u.m && u.m->Ranked;
  }
  if (!ranked) {
    return ui::c(ui::dim,
                 ui::tx(" not a ranked match: RP unchanged", " ランク戦ではない対戦: RP は動きません"));
  }
  const std::optional<proto::Rank> after = site::fetchRank(s.server, s.cfg.Name, s.cfg.Machine.value_or(""));
  if (!before || !after) return ui::c(ui::dim, ui::tx(" ranked match", " ランク戦"));
  const std::string badge = ui::c(ui::revBold, " " + ui::tx("RANKED", "ランク戦") + " ");
  const std::string tier = ui::c(ui::bold, ui::tierName(after->Tier));
  // The change is taken between the points held to what the line shows, so
  // that no difference can overflow or outgrow the line.
  const int64_t change =
      std::clamp<int64_t>(after->RP, 0, kMaxShownRP) - std::clamp<int64_t>(before->RP, 0, kMaxShownRP);
  // For example, 999990 before and 1000050 after give (+9), because the second is held to 999999.
  // An unchanged rank shows (+0).
  const std::string now =
      ui::c(ui::bold, ui::rpText(after->RP) + Sprintf(" (%+lld)", static_cast<long long>(change)));
  return Sprintf(" %s  %s  %s \u2192 %s", badge.c_str(), tier.c_str(),
                 ui::whole(before->RP, ui::kRPWidth).c_str(), now.c_str());
}

std::string matchResult(const session& s, int64_t number) {
  proto::matchRecord rec;
  if (!site::getJSON(s.server, "api/match/" + std::to_string(number), rec)) {
    return " " +
           ui::txf(
               "could not load match #%lld (it may be from an older version, or the server is unreachable)",
               "対戦 #%lld を読めませんでした(古い版の試合か、サーバーにつながりません)",
               static_cast<long long>(number));
  }
  // Name and machine must both match for the second player to be "you"; in all other cases it is
  // the first, even when neither player matches the session.
  const int you =
      rec.Players[1].Name == s.cfg.Name && rec.Players[1].Machine == s.cfg.Machine.value_or("") ? 1 : 0;
  std::vector<proto::Event> events;
  for (const proto::EventScore& score : rec.Verdict.Events) {
    // An event the catalogue does not know keeps its bare name and two empty texts, so the list
    // still has one entry per score.
    proto::Event ev{score.Event, "", ""};
    for (const proto::Event& known : match::Catalogue()) {
      if (known.Name == score.Event) ev = known;
    }
    events.push_back(ev);
  }
  auto u = ui::newUI();
  const ui::Time startedAt = rec.StartedAt.value_or(ui::Time{});
  {
    MutexLock lock(u->mu);
    u->w = 120;
    // The clock stands still at the match's start time, or at the zero time when the record has
    // none, so the result does not depend on when it is viewed.
    u->clock = [startedAt] { return startedAt; };
    u->site = site::siteURL(s.server);
  }
  proto::Msg m;
  m.Type = "match";
  m.Match.emplace();
  m.Match->ID = rec.ID;
  m.Match->You = you;
  m.Match->Players = rec.Players;
  m.Match->Events = std::move(events);
  m.Match->Duration = rec.Duration;
  m.Match->Runs = rec.Runs;
  m.Match->Ghost = rec.Ghost;
  m.Match->Ranked = rec.Ranked;
  u->handle(proto::AgentEvent{m, false});
  proto::Msg v;
  v.Type = "verdict";
  v.Verdict.emplace();
  // Assigns only the MatchVerdict part of the message's verdict; the ID and the player names are
  // filled in separately below.
  static_cast<proto::MatchVerdict&>(*v.Verdict) = rec.Verdict;
  v.Verdict->ID = rec.ID;
  v.Verdict->Players = {rec.Players[0].Name, rec.Players[1].Name};
  u->handle(proto::AgentEvent{v, false});
  return u->result();
}

void waitBeforeClose() {
  if (!sys::ownConsole()) return;
  // Drops keys pressed earlier, so that an Enter typed during the match does not close the window
  // before the result can be read.
  discardTypedAhead();
  sys::out(ui::tx(" press Enter to close ", " Enter で閉じる "));
  stdinReader().next();
}

}  // namespace strelvane::app
