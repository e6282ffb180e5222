/*
 * Plays a stored record back to the handler as if a client were sending it, driven by scheduler
 * timers. Send chooses the event and arms the first step; each Step delivers one point and arms
 * the next, and the step after the last point sends Answer's messages. A replay number ties every
 * timer to the "start" that armed it. The handler is called without the lock, so it may call back
 * into the player.
 */
#include "server/ghost_player.h"

#include <algorithm>
#include <optional>

namespace strelvane::server {

GhostPlayer::GhostPlayer(uint64_t id, Scheduler* scheduler, GhostRecord record)
    : id_(id), scheduler_(scheduler), record_(std::move(record)) {}

std::string GhostPlayer::Address() const { return "ghost of match " + std::to_string(record_.matchId); }

void GhostPlayer::SetHandler(std::shared_ptr<Handler> handler) {
  MutexLock lock(mu_);
  handler_ = std::move(handler);
}

void GhostPlayer::Send(const proto::Msg& msg) {
  if (msg.Type != proto::kTypeStart || !msg.Start) return;
  MutexLock lock(mu_);
  if (timer_) timer_->Cancel();
  // Cancelling cannot stop a step that is already running; the new number makes such a step return
  // as soon as it compares its own.
  ++replay_;
  start_ = *msg.Start;
  startedAt_ = scheduler_->Now();
  const std::string& name = start_.Event.Name;
  const auto it = std::find_if(record_.events.begin(), record_.events.end(),
                               [&](const GhostEvent& e) { return e.event == name; });
  // Points into `record_`, which is const and lives as long as the player, so the pointer stays
  // valid. Null means the ghost never played this event.
  event_ = it == record_.events.end() ? nullptr : &*it;
  // The first point at its recorded time (an event it lacks is refused at
  // once); never into the handler on the caller's thread.
  const Duration first =
      event_ != nullptr && !event_->timeline.empty() ? Duration(event_->timeline[0].atNs) : Duration::zero();
  // A weak pointer, so that a pending timer does not keep the player alive.
  std::weak_ptr<GhostPlayer> self = weak_from_this();
  timer_ = scheduler_->After(first, [self, replay = replay_] {
    if (auto s = self.lock()) s->Step(replay, 0);
  });
}

// With 3 points, steps 0 to 2 deliver progress and step 3 the answer. An event without a record
// gives one error message and no further step.
void GhostPlayer::Step(uint64_t replay, size_t point) {
  std::vector<proto::Msg> out;
  std::optional<Duration> next;  // server time of the next step, from the start
  {
    MutexLock lock(mu_);
    if (replay != replay_) return;
    if (event_ == nullptr) {
      proto::Msg m;
      m.Type = proto::kTypeError;
      m.Error = "the ghost has no record of " + start_.Event.Name;
      out.push_back(std::move(m));
    } else if (point < event_->timeline.size()) {
      const ProgressPoint& p = event_->timeline[point];
      proto::Msg m;
      m.Type = proto::kTypeProgress;
      m.Progress.emplace();
      m.Progress->Event = start_.Event.Name;
      m.Progress->Run = p.run;
      m.Progress->Chunks = p.chunks;
      m.Progress->Elapsed = Duration(p.elapsedNs);
      out.push_back(std::move(m));
      // The next point at its recorded time; the answer right after the last.
      next = Duration(point + 1 < event_->timeline.size() ? event_->timeline[point + 1].atNs : p.atNs);
    } else {
      out = Answer();
    }
  }
  // Delivered before the next step is armed, so that they arrive in order.
  for (proto::Msg& m : out) Deliver(std::move(m));
  // Empty after an error or the answer, which ends the replay.
  if (!next) return;
  MutexLock lock(mu_);
  // Tested again because the lock was free during delivery, when a new "start" may have come in.
  if (replay != replay_) return;
  // Measured from the start, not from the last step, so delays do not add up: a point due at 300
  // ms gets 180 ms when 120 ms have passed, and 0 when it is late.
  const Duration wait = std::max(Duration::zero(), *next - (scheduler_->Now() - startedAt_));
  std::weak_ptr<GhostPlayer> self = weak_from_this();
  timer_ = scheduler_->After(wait, [self, replay, point] {
    if (auto s = self.lock()) s->Step(replay, point + 1);
  });
}

std::vector<proto::Msg> GhostPlayer::Answer() const {
  proto::Msg done;
  done.Type = proto::kTypeDone;
  done.Event = start_.Event.Name;
  proto::Msg result;
  result.Type = proto::kTypeResult;
  result.Result.emplace();
  result.Result->Event = start_.Event.Name;
  for (size_t i = 0; i < event_->runRates.size(); ++i) {
    engine::RunResult& r = result.Result->Runs.emplace_back();
    r.Seed = start_.Seed;
    r.Run = static_cast<int>(i);
    r.Duration = start_.Duration;
    r.Chunks = event_->runChunks[i];
    r.Rate = event_->runRates[i];
    // Keeps a rate of 0 out of the division; Elapsed then stays as constructed. 600 chunks at 200
    // per second give 3 s.
    if (r.Rate > 0) {
      r.Elapsed = std::chrono::duration_cast<Duration>(
          std::chrono::duration<double>(static_cast<double>(r.Chunks) / r.Rate));
    }
    if (i < event_->finalHashes.size()) r.FinalHash = event_->finalHashes[i];
  }
  std::vector<proto::Msg> out;
  out.push_back(std::move(done));
  out.push_back(std::move(result));
  return out;
}

// Copies the handler under the lock and calls it after release, since a handler that calls Send
// would otherwise deadlock on `mu_`. Without a handler the message is dropped.
void GhostPlayer::Deliver(proto::Msg msg) {
  std::shared_ptr<Handler> handler;
  {
    MutexLock lock(mu_);
    handler = handler_;
  }
  if (handler) handler->OnMessage(shared_from_this(), std::move(msg));
}

}  // namespace strelvane::server
