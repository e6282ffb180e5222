/*
 * Referees a match between two seats. Begin announces it and arms a timer; StartEvent then opens
 * one event at a time, and messages, the deadline, a finished check or a disconnect fill in each
 * seat's answer. Once both seats have one, MaybeScore records the score and opens the next event,
 * until Finish decides, stores and announces the verdict. Begin, OnMessage, OnDeadline, OnVerified
 * and OnClosed take mu_; the helpers they call expect it held and do not lock. current_ is -1
 * until the first event, and finished_ turns late callbacks away.
 */
#include "server/match_runner.h"

#include <algorithm>
#include <chrono>

#include "base/json.h"
#include "base/text.h"
#include "proto/json_form.h"
#include "server/clock_check.h"
#include "server/deadline.h"
#include "server/log.h"
#include "server/result_bounds.h"
#include "server/verification.h"

namespace strelvane::server {
namespace {

using namespace std::chrono_literals;

// Progress points closer than this (server time) replace each other in the
// stored timeline, which bounds it whatever a client sends.
constexpr auto kTimelineStep = 50ms;
// How much of a player's error text goes into the score.
constexpr size_t kErrorTextMax = 120;

// Counts max in decoded characters, not bytes, so a multi-byte character is not split: 32 of them
// can take up to 128 bytes.
std::string Cut(std::string_view text, size_t max) {
  std::string clean = sanitize(text);
  std::string out;
  size_t pos = 0, n = 0;
  while (pos < clean.size() && n < max) {
    AppendUtf8(out, DecodeUtf8(clean, pos));
    ++n;
  }
  return out;
}

}  // namespace

MatchRunner::MatchRunner(MatchServices services, MatchSettings settings, std::array<Seat, 2> seats)
    : services_(std::move(services)), settings_(std::move(settings)), seats_(std::move(seats)) {}

int MatchRunner::SeatOf(const std::shared_ptr<Client>& client) const {
  if (seats_[0].client == client) return 0;
  if (seats_[1].client == client) return 1;
  return -1;
}

void MatchRunner::SendBoth(const proto::Msg& msg) {
  for (int p = 0; p < 2; ++p) {
    if (connected_[p]) seats_[p].client->Send(msg);
  }
}

void MatchRunner::Begin() {
  // Held to the end of Begin: once SetHandler has run a message may come in, and OnMessage has to
  // wait until the match is announced and the timer set.
  std::lock_guard lock(mu_);
  startedAt_ = FormatRFC3339(std::chrono::system_clock::now());
  const proto::ResultBounds bounds = ResultBoundsFor(settings_.runs, settings_.duration);
  for (const Seat& s : seats_) {
    s.client->SetHandler(shared_from_this());
    s.client->ExpectResult(bounds);
  }
  const std::string ghost = settings_.ghost
                                ? ", player " + std::to_string(settings_.ghost->Player) +
                                      " a ghost of match " + std::to_string(settings_.ghost->MatchID)
                                : "";
  Logf("match %lld: %s (%s) vs %s (%s), %s%s%s, %zu events x %d runs x %s",
       static_cast<long long>(settings_.id), seats_[0].hello.Name.c_str(), seats_[0].hello.CPU.c_str(),
       seats_[1].hello.Name.c_str(), seats_[1].hello.CPU.c_str(), ModeName(settings_.mode),
       settings_.ranked ? " ranked" : "", ghost.c_str(), settings_.events.size(), settings_.runs,
       FormatDuration(settings_.duration).c_str());
  proto::Msg m = TypedMsg(proto::kTypeMatch);
  m.Match.emplace();
  m.Match->ID = settings_.id;
  m.Match->Players = {seats_[0].hello, seats_[1].hello};
  m.Match->Events = settings_.events;
  m.Match->Duration = settings_.duration;
  m.Match->Runs = settings_.runs;
  m.Match->LeadIn = settings_.leadIn;
  m.Match->Ranked = settings_.ranked;
  m.Match->Ghost = settings_.ghost;
  for (int p = 0; p < 2; ++p) {
    m.Match->You = p;
    seats_[p].client->Send(m);
  }
  // A weak reference, so a pending timer does not keep an abandoned match alive.
  std::weak_ptr<MatchRunner> self = weak_from_this();
  timer_ = services_.scheduler->After(settings_.leadIn, [self] {
    if (auto s = self.lock()) {
      std::lock_guard l(s->mu_);
      // A disconnect in the lead-in may have finished the match while this callback waited for the
      // lock.
      if (!s->finished_ && s->current_ < 0) s->StartEvent(0);
    }
  });
}

void MatchRunner::StartEvent(size_t index) {
  if (index >= settings_.events.size()) {
    Finish();
    return;
  }
  // Without both players there is no contest to time, so this event and those after it are scored
  // at once.
  if (!connected_[0] || !connected_[1]) return ScoreRemaining(index);
  current_ = static_cast<int>(index);
  seed_ = services_.random();
  // Taken before the start message goes out: timeline points, the clock check and the feed's times
  // count from here.
  eventStart_ = services_.scheduler->Now();
  // Clears the answers, records and verifying flags of the event before; ScoreCurrent has already
  // moved its records away.
  players_ = {};
  proto::Msg m = TypedMsg(proto::kTypeStart);
  m.Start.emplace();
  m.Start->Event = settings_.events[index];
  m.Start->Seed = seed_;
  m.Start->Duration = settings_.duration;
  m.Start->Runs = settings_.runs;
  SendBoth(m);
  if (services_.feed) services_.feed->EventStarted(index);
  std::weak_ptr<MatchRunner> self = weak_from_this();
  if (timer_) timer_->Cancel();
  // Lead-in plus all runs plus a minute: a lead-in of 3 s and 3 runs of 10 s make 3 + 30 + 60 = 93
  // s. The saturating arithmetic keeps huge settings from wrapping round to a short or negative
  // deadline.
  const Duration deadline =
      SaturatingAdd(SaturatingAdd(settings_.leadIn, SaturatingMul(settings_.runs, settings_.duration)), 60s);
  timer_ = services_.scheduler->After(deadline, [self, index] {
    if (auto s = self.lock()) s->OnDeadline(index);
  });
}

void MatchRunner::ScoreRemaining(size_t index) {
  for (size_t i = index; i < settings_.events.size(); ++i) {
    // ScoreCurrent takes the event's name from current_, so it has to move along with the loop.
    current_ = static_cast<int>(i);
    seed_ = 0;  // never started: no seed drawn
    players_ = {};
    // The one who stayed wins the event without runs: an accepted answer
    // with rate 0 against a forfeit.
    for (int p = 0; p < 2; ++p) Answer(p, connected_[p], connected_[p] ? "" : "disconnected");
    ScoreCurrent();
  }
  Finish();
}

void MatchRunner::OnDeadline(size_t index) {
  std::lock_guard lock(mu_);
  // The timer may have fired just as the event ended; the index tells a stale deadline from the
  // current one.
  if (finished_ || current_ != static_cast<int>(index)) return;
  for (int p = 0; p < 2; ++p) {
    // A seat still being checked is left alone: its result came in, and OnVerified scores the
    // event when the check ends.
    if (!players_[p].answered && !players_[p].verifying) Answer(p, false, "no result before the deadline");
  }
  MaybeScore();
}

void MatchRunner::Answer(int seat, bool accepted, std::string error) {
  PlayerState& ps = players_[seat];
  ps.answered = true;
  ps.verifying = false;
  ps.outcome.accepted = accepted;
  ps.outcome.error = std::move(error);
  ps.record.error = ps.outcome.error;
}

void MatchRunner::Record(int seat, const proto::Progress& p) {
  auto& timeline = players_[seat].record.timeline;
  ProgressPoint pt{p.Run, p.Chunks, p.Elapsed.count(), (services_.scheduler->Now() - eventStart_).count()};
  // Compared with the last stored point, which each replacement moves on: reports of one run at
  // 100, 140 and 180 ms leave one point at 180, and one at 240 is added. A new run always adds a
  // point.
  if (!timeline.empty() && timeline.back().run == pt.run &&
      std::chrono::nanoseconds(pt.atNs - timeline.back().atNs) < kTimelineStep) {
    timeline.back() = pt;
  } else {
    timeline.push_back(pt);
  }
}

void MatchRunner::OnMessage(const std::shared_ptr<Client>& client, proto::Msg msg) {
  std::lock_guard lock(mu_);
  const int seat = SeatOf(client);
  if (seat < 0 || finished_) return;
  const bool playing = current_ >= 0;
  // The conditional makes a copy that lives as long as the reference, so event keeps its value
  // even when MaybeScore moves to the next event.
  const std::string& event = playing ? settings_.events[current_].Name : std::string();
  // Refers to the seat's slot, which MaybeScore may reset for the next event; the branches below
  // do not touch it after that call.
  PlayerState& ps = players_[seat];
  if (msg.Type == proto::kTypeProgress) {
    if (!playing || !msg.Progress || msg.Progress->Event != event || ps.answered || ps.verifying) return;
    Record(seat, *msg.Progress);
    if (services_.feed) services_.feed->Progress(seat, *msg.Progress, services_.scheduler->Now() - eventStart_);
    if (connected_[1 - seat]) {
      proto::Msg peer = TypedMsg(proto::kTypePeer);
      // Moved last, after the timeline and the feed have read it.
      peer.Progress = std::move(msg.Progress);
      seats_[1 - seat].client->SendPeer(peer);
    }
  } else if (msg.Type == proto::kTypeResult) {
    if (!playing || !msg.Result) return Dropped(seat, "a result before the first event");
    // An answer names its event: one for another event (late, after its
    // deadline) is dropped and never charged to the current one.
    const int of = IndexOf(msg.Result->Event);
    if (of != current_) {
      // Notes that this start is answered, so that a later error is not taken for it: a late
      // result for event 0 sets 1. An unknown name gives of = -1 and changes nothing.
      answers_[seat] = std::max(answers_[seat], of + 1);
      return Dropped(seat, "a result for " + Cut(msg.Result->Event, 32) + ", not the current event");
    }
    if (ps.answered || ps.verifying) return Dropped(seat, "a second answer to " + event);
    answers_[seat] = current_ + 1;
    PlayerEventRecord& r = ps.record;
    // The reported runs are recorded even if the result is then rejected; outcome.runRates, which
    // goes into the score, is filled only on acceptance.
    for (const auto& run : msg.Result->Runs) {
      r.runRates.push_back(run.Rate);
      r.runChunks.push_back(run.Chunks);
      r.finalHashes.push_back(Cut(run.FinalHash, 64));
    }
    if (settings_.ghost && settings_.ghost->Player == seat) {
      // A ghost's runs were checked when they were recorded.
      ps.outcome.runRates = r.runRates;
      Answer(seat, true, "");
      return MaybeScore();
    }
    // The result itself is timed: a "done" is only the player's word.
    const Duration arrivedAt = client->ReceivedAt().value_or(services_.scheduler->Now()) - eventStart_;
    if (std::string why = CheckClock(*msg.Result, arrivedAt, r.timeline); !why.empty()) {
      why = "server clock: " + why;
      Logf("match %lld: %s rejected for %s: %s", static_cast<long long>(settings_.id),
           seats_[seat].hello.Name.c_str(), event.c_str(), why.c_str());
      Answer(seat, false, std::move(why));
      return MaybeScore();
    }
    // From here to OnVerified, the deadline, a disconnect or another answer cannot change this
    // seat's answer.
    ps.verifying = true;
    Expected want{event, seed_, settings_.runs, settings_.duration, 1, settings_.verifySample};
    if (settings_.events[current_].Mode == "multi") want.threads = std::max(1, seats_[seat].hello.Threads);
    auto workload = services_.workload(event);
    const size_t index = static_cast<size_t>(current_);
    // A strong reference: when both players leave during the check, the
    // match still needs it to finish and be stored.
    services_.scheduler->Spawn([self = shared_from_this(), index, seat, want, workload,
                                random = services_.random, result = std::move(*msg.Result)] {
      // Without a workload for the event the result is rejected, not let through.
      std::string reason = workload ? Verify(result, **workload, want, random)
                                    : "the server cannot check " + want.event;
      self->OnVerified(index, seat, std::move(reason));
    });
  } else if (msg.Type == proto::kTypeError) {
    if (!playing) return Dropped(seat, "an error before the first event");
    // An "error" names no event: answers come in the order of the starts, so
    // one that answers an earlier start is late.
    if (answers_[seat] < current_) {
      // Example: during event 2 a seat with 1 answer sends an error. It is taken for event 1 and
      // the count rises to 2, so the next error counts for event 2.
      ++answers_[seat];
      return Dropped(seat, "an error for an earlier event");
    }
    if (ps.answered || ps.verifying) return Dropped(seat, "a second answer to " + event);
    answers_[seat] = current_ + 1;
    Answer(seat, false, "could not run: " + Cut(msg.Error, kErrorTextMax));
    MaybeScore();
  } else if (msg.Type == proto::kTypeDone) {
    // "done" announces the result and decides nothing (the clock times the
    // result); one out of turn is logged like any other.
    if (!playing) return Dropped(seat, "a done before the first event");
    if (msg.Event != event) return Dropped(seat, "a done for " + Cut(msg.Event, 32) + ", not the current event");
  }
  // Hello and search mean nothing in a match.
}

int MatchRunner::IndexOf(std::string_view event) const {
  for (size_t i = 0; i < settings_.events.size(); ++i) {
    if (settings_.events[i].Name == event) return static_cast<int>(i);
  }
  return -1;
}

void MatchRunner::Dropped(int seat, const std::string& what) {
  // Count gives 0 while the last line is too recent. The first drop is logged as 1; after four
  // held back, the next one due is logged as 5.
  if (uint64_t n = turnLog_[seat].Count(services_.scheduler->Now())) {
    Logf("match %lld: %s: %llu message(s) out of turn dropped, the last %s", static_cast<long long>(settings_.id),
         seats_[seat].hello.Name.c_str(), static_cast<unsigned long long>(n), what.c_str());
  }
}

void MatchRunner::OnVerified(size_t index, int seat, std::string reason) {
  std::lock_guard lock(mu_);
  // Takes the reason just for the event and seat it was started for, while that seat still waits
  // for it.
  if (finished_ || current_ != static_cast<int>(index) || !players_[seat].verifying) return;
  const bool accepted = reason.empty();
  if (accepted) {
    players_[seat].outcome.runRates = players_[seat].record.runRates;
  } else {
    Logf("match %lld: %s rejected for %s: %s", static_cast<long long>(settings_.id),
         seats_[seat].hello.Name.c_str(), settings_.events[index].Name.c_str(), reason.c_str());
  }
  Answer(seat, accepted, std::move(reason));
  MaybeScore();
}

void MatchRunner::OnClosed(const std::shared_ptr<Client>& client) {
  std::lock_guard lock(mu_);
  const int seat = SeatOf(client);
  if (seat < 0 || !connected_[seat]) return;
  connected_[seat] = false;
  if (finished_) return;
  Logf("match %lld: %s disconnected", static_cast<long long>(settings_.id), seats_[seat].hello.Name.c_str());
  if (connected_[1 - seat]) seats_[1 - seat].client->Send(TypedMsg(proto::kTypeNotice, kOpponentLeft));
  if (current_ < 0) {
    // Still in the lead-in: nothing to wait for.
    if (timer_) timer_->Cancel();
    return ScoreRemaining(0);
  }
  // A result already handed in and under check still counts; leaving forfeits only an event not
  // yet answered.
  if (!players_[seat].answered && !players_[seat].verifying) Answer(seat, false, "disconnected");
  // The event being played ends with the other's answer (or its deadline);
  // the ones after it are scored at once.
  MaybeScore();
}

void MatchRunner::MaybeScore() {
  if (finished_ || current_ < 0 || !players_[0].answered || !players_[1].answered) return;
  // Counts events that ended with both answers in, not those scored by ScoreRemaining; at 0,
  // Finish stores the match as unranked.
  ++played_;
  ScoreCurrent();
  StartEvent(static_cast<size_t>(current_) + 1);
}

void MatchRunner::ScoreCurrent() {
  const proto::EventScore score =
      ScoreEvent(settings_.events[current_].Name, {players_[0].outcome, players_[1].outcome});
  EventRecord rec;
  rec.name = score.Event;
  rec.seed = seed_;
  for (int p = 0; p < 2; ++p) {
    // Moved out, so an event can be scored just once; the rate is set afterwards, on the record in
    // its new place.
    rec.players[p] = std::move(players_[p].record);
    rec.players[p].rate = score.Rate[p];
  }
  records_.push_back(std::move(rec));
  scores_.push_back(score);
  proto::Msg m = TypedMsg(proto::kTypeScore);
  m.Score = score;
  SendBoth(m);
  if (services_.feed) services_.feed->Scored(score);
}

void MatchRunner::Finish() {
  // Set under mu_, so a callback waiting for the lock sees it and stops. records_ is moved away
  // below, so Finish must run once.
  finished_ = true;
  for (const Seat& s : seats_) s.client->ExpectResult({});
  if (timer_) timer_->Cancel();
  proto::Msg m = TypedMsg(proto::kTypeVerdict);
  m.Verdict.emplace();
  static_cast<proto::MatchVerdict&>(*m.Verdict) = Decide(scores_);
  m.Verdict->ID = settings_.id;
  m.Verdict->Players = {seats_[0].hello.Name, seats_[1].hello.Name};
  const proto::Verdict& v = *m.Verdict;

  MatchRecord rec;
  rec.id = settings_.id;
  rec.startedAt = startedAt_;
  rec.mode = ModeName(settings_.mode);
  // A forfeit before any event ended proves nothing about either machine.
  rec.ranked = settings_.ranked && played_ > 0;
  for (int p = 0; p < 2; ++p) {
    const proto::Hello& h = seats_[p].hello;
    rec.players[p] = IdentityOf(h);
    rec.keyHashes[p] = seats_[p].keyHash;
    proto::AppendJson(rec.hellos[p], h);
  }
  rec.durationNs = settings_.duration.count();
  rec.runs = settings_.runs;
  rec.events = std::move(records_);
  proto::AppendJson(rec.verdict, v);
  rec.winner = v.Winner;
  rec.by = v.By;
  rec.ghost = settings_.ghost;
  // Stored before anyone hears the verdict: what a player was told is on disk.
  if (Error e = services_.storage->SaveMatch(rec)) {
    // A failed save is only logged; the verdict still goes out and the match ends as usual.
    Logf("match %lld: not stored: %s", static_cast<long long>(settings_.id), e.text().c_str());
  }
  Logf("verdict %lld: %s %d - %d %s, winner %s by %s%s", static_cast<long long>(settings_.id),
       v.Players[0].c_str(), v.Points[0], v.Points[1], v.Players[1].c_str(),
       v.Winner < 0 ? "none" : v.Players[v.Winner].c_str(), v.By.c_str(),
       settings_.ranked && !rec.ranked ? ", unranked: no event played to its end" : "");
  // Spectators see the verdict once it is stored, as the players do.
  if (services_.feed) services_.feed->Finished(v);
  SendBoth(m);
  if (services_.finished) {
    // Spawned with copies of the clients and of connected_, so the callback needs neither this
    // object nor its lock.
    services_.scheduler->Spawn([done = services_.finished, seats = std::array{seats_[0].client, seats_[1].client},
                                connected = connected_] { done(seats, connected); });
  }
}

}  // namespace strelvane::server
