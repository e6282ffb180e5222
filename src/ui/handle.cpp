// How each message of the match moves the screen record.
#include "base/format.h"
#include "base/local_time.h"
#include "proto/clean_texts.h"
#include "ui/lang.h"
#include "ui/lead.h"
#include "ui/model.h"
#include "ui/numbers.h"

namespace strelvane::ui {
namespace {

// A record of the server's message with every text cleaned of control
// characters: names, processors, event names and labels are drawn on the
// terminal, where an escape in them would act as a command.
template <typename T>
T cleaned(T record) {
  // CleanTexts works in place, so the record is taken by value and the caller's message stays as
  // it was.
  proto::CleanTexts(record);
  return record;
}

// Clears what the previous match left behind before filling in the new one. The verdict must go
// first of all in effect: while it is set, handle drops starts and scores.
void onMatch(UI& u, proto::Match m) REQUIRES(u.mu) {
  u.verdict.reset();
  u.cur = -1;
  u.scores.clear();
  u.matchStart = u.evStart = u.leadFlash = Time{};
  u.leader = -1;

  u.m = std::move(m);
  // Any value but 1 becomes 0, so the result can index the two players.
  u.you = u.m->You == 1 ? 1 : 0;

  for (int l = 0; l < 2; ++l) {
    // Lane A is the local player whichever side the server gave them: with you = 1, lane A shows
    // player 1 and lane B player 0.
    const int player = l == 0 ? u.you : 1 - u.you;
    u.lanes[static_cast<size_t>(l)] = lane{.tag = std::string(l == 0 ? "A" : "B"),
                                           .hello = u.m->Players[static_cast<size_t>(player)],
                                           .ghost = u.m->Ghost && u.m->Ghost->Player == player,
                                           .prog = {},
                                           .tele = {}};
  }

  std::string outcome = tx("found", "見つかった");
  if (u.m->Ghost) {
    const proto::GhostInfo& g = *u.m->Ghost;
    const auto recorded = g.RecordedAt.value_or(std::chrono::system_clock::time_point{});
    outcome = txf("none -> ghost (rec #%s %s)", "いない -> ゴースト(記録 #%s %s)",
                  whole(g.MatchID, kMatchNumberWidth).c_str(),
                  LocalTime(recorded, LocalForm::kMonthDayTime).c_str());
  }
  // Only a last step still without a result is completed; a finished one keeps its text.
  if (!u.steps.empty() && u.steps.back().result.empty()) u.steps.back().result = outcome;
  u.steps.push_back({tx("spec exchange", "スペック交換"), "ok"});

  u.cdEnd = u.clock() + std::chrono::duration_cast<Time::duration>(u.m->LeadIn);
  u.phase = 1;
}

void onStart(UI& u, const proto::Start& start) REQUIRES(u.mu) {
  const Time now = u.clock();
  // Time{} means not started, so only the first event of a match sets its start time.
  if (u.matchStart == Time{}) u.matchStart = now;
  u.evStart = now;
  for (size_t i = 0; i < u.m->Events.size(); ++i) {
    // A name the match does not list leaves cur unchanged.
    if (u.m->Events[i].Name == start.Event.Name) u.cur = static_cast<int>(i);
  }
  // Samples are keyed by run number alone, so those of the last event would otherwise count
  // towards this one.
  for (lane& l : u.lanes) l.prog.clear();
  u.leader = -1;
  u.phase = 2;
}

void onVerdict(UI& u, const proto::Verdict& v) REQUIRES(u.mu) {
  // Verdict scores replace earlier ones for the same event; events the verdict omits keep theirs.
  for (const proto::EventScore& s : v.Events) u.scores[s.Event] = s;
  u.verdict = v;
  u.phase = 3;
  u.verdictAt = u.clock();
}

void onProgress(UI& u, int laneIndex, const proto::Progress& p) REQUIRES(u.mu) {
  if (u.verdict || !u.m || u.cur < 0 || static_cast<size_t>(u.cur) >= u.m->Events.size()) return;
  // Progress that arrives late from another event must not enter the current event's samples.
  if (p.Event != u.m->Events[static_cast<size_t>(u.cur)].Name) return;
  if (p.Run < 0 || p.Run >= u.m->Runs) return;  // a run the match does not have
  lane& l = u.lanes[static_cast<size_t>(laneIndex)];
  // The newest sample replaces the run's earlier one. Elapsed is divided from nanoseconds to
  // seconds: 2,500,000,000 becomes 2.5.
  l.prog[p.Run] = sample{p.Chunks, static_cast<double>(p.Elapsed.count()) / 1e9};
  // A message without telemetry leaves the last reading on screen.
  if (p.Tele) l.tele = p.Tele;
  watchLead(u);
}

}  // namespace

// Holds the lock for the whole message, so a drawing task that takes mu never sees a half-applied
// change. A new match is accepted even after a verdict, while starts, scores and progress then
// wait for the next match.
void UI::handle(const proto::AgentEvent& ev) {
  MutexLock lock(mu);
  const proto::Msg& msg = ev.Msg;
  if (msg.Type == proto::kTypeMatch) {
    if (msg.Match) onMatch(*this, cleaned(*msg.Match));
  } else if (msg.Type == proto::kTypeStart) {
    if (!verdict && msg.Start && m) onStart(*this, cleaned(*msg.Start));
  } else if (msg.Type == proto::kTypeScore) {
    if (!verdict && msg.Score) {
      proto::EventScore score = cleaned(*msg.Score);
      scores[score.Event] = std::move(score);
    }
  } else if (msg.Type == proto::kTypeVerdict) {
    if (msg.Verdict) onVerdict(*this, cleaned(*msg.Verdict));
  } else if (msg.Type == proto::kTypeProgress) {
    if (ev.Self && msg.Progress) onProgress(*this, 0, cleaned(*msg.Progress));
  } else if (msg.Type == proto::kTypePeer) {
    if (msg.Progress) onProgress(*this, 1, cleaned(*msg.Progress));
  }
}

}  // namespace strelvane::ui
