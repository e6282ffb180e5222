/*
 * Relays between a connected player and a match run by another process. The player's messages and
 * disconnect are wrapped and published to the runner's channel; Deliver unwraps what comes back
 * and acts on the client. On the way Keep notes the match, its scores and the verdict, from which
 * RunnerLost can finish the match by itself. However it ends, Finish reports it through ended_
 * once. mu_ guards the kept state and is released before client_ or ended_ is called.
 */
#include "server/match_forwarder.h"

#include <charconv>

#include "proto/codec.h"
#include "server/log.h"
#include "server/match_runner.h"
#include "server/scoring.h"

namespace strelvane::server {

MatchForwarder::MatchForwarder(std::shared_ptr<Client> client, std::string runner, std::string pair,
                               std::shared_ptr<RedisClient> redis, std::function<void(End, bool)> ended)
    : client_(std::move(client)),
      runner_(std::move(runner)),
      pair_(std::move(pair)),
      redis_(std::move(redis)),
      ended_(std::move(ended)) {}

void MatchForwarder::Publish(std::string payload) {
  redis_->Command({"PUBLISH", ToRunner(pair_), std::move(payload)}, IgnoreReply);
}

void MatchForwarder::Ready() { Publish(Wrap("ready")); }

void MatchForwarder::OnMessage(const std::shared_ptr<Client>& client, proto::Msg msg) {
  // Steady clock readings mean nothing on another machine, so the message carries its age in
  // microseconds, or 0 without a receive time: received 1.5 ms ago gives "1500".
  const auto at = client->ReceivedAt();
  const auto age =
      at ? std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - *at)
         : std::chrono::microseconds(0);
  Publish(Wrap("msg", std::to_string(age.count()), proto::Encode(msg)));
}

void MatchForwarder::OnClosed(const std::shared_ptr<Client>&) {
  {
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  Publish(Wrap("closed"));
}

void MatchForwarder::Keep(const proto::Msg& msg) {
  std::lock_guard lock(mu_);
  if (msg.Type == proto::kTypeMatch && msg.Match) match_ = *msg.Match;
  if (msg.Type == proto::kTypeScore && msg.Score) scores_.push_back(*msg.Score);
  if (msg.Type == proto::kTypeVerdict) verdict_ = true;
}

void MatchForwarder::Deliver(const Envelope& e) {
  if (e.kind == "send" || e.kind == "peer") {
    auto msg = proto::Decode(e.body, std::max(e.body.size(), proto::kReadLimit));
    if (!msg) {
      Logf("match %s: a message from the runner unreadable: %s", pair_.c_str(), msg.error().text().c_str());
      return;
    }
    Keep(*msg);
    if (e.kind == "peer") {
      client_->SendPeer(*msg);
    } else {
      client_->Send(*msg);
    }
    // The verdict ends the match here even if the runner's "over" is lost.
    if (msg->Type == proto::kTypeVerdict) Finish(End::kOver);
  } else if (e.kind == "expect") {
    proto::ResultBounds b;
    std::string_view s = e.argument;
    size_t* fields[] = {&b.maxBytes, &b.maxRuns, &b.maxValues, &b.maxReadings};
    // Up to four numbers split by spaces, in the order of fields. Where one is missing or is no
    // number, from_chars moves nothing and that field keeps its default.
    for (size_t* f : fields) {
      while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
      auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), *f);
      s.remove_prefix(static_cast<size_t>(p - s.data()));
    }
    client_->ExpectResult(b);
  } else if (e.kind == "close") {
    client_->Close();
  } else if (e.kind == "sync") {
    // Redis does not keep a published message for later subscribers, so a "ready" sent too early
    // is lost; this sends it again.
    Ready();
  } else if (e.kind == "over") {
    Finish(End::kOver);
  } else if (e.kind == "gone") {
    Finish(End::kNotStarted);
  }
}

void MatchForwarder::RunnerLost() {
  std::vector<proto::Msg> ending;
  bool started = false;
  {
    std::lock_guard lock(mu_);
    if (finished_) return;
    started = match_.has_value();
    if (started && !verdict_ && !closed_) {
      Logf("match %lld: the runner's process is gone; the player on this process wins the rest",
           static_cast<long long>(match_->ID));
      const int me = match_->You;
      ending.push_back(TypedMsg(proto::kTypeNotice, kOpponentLeft));
      // scores_ has one entry per scored event, so its size is the index of the first open one:
      // with 3 events and 1 score, events 1 and 2 go to this player.
      for (size_t i = scores_.size(); i < match_->Events.size(); ++i) {
        std::array<PlayerOutcome, 2> outcomes;
        outcomes[me].accepted = true;
        outcomes[1 - me].error = "disconnected";
        proto::Msg m = TypedMsg(proto::kTypeScore);
        m.Score = ScoreEvent(match_->Events[i].Name, outcomes);
        scores_.push_back(*m.Score);
        ending.push_back(std::move(m));
      }
      proto::Msg v = TypedMsg(proto::kTypeVerdict);
      v.Verdict.emplace();
      static_cast<proto::MatchVerdict&>(*v.Verdict) = Decide(scores_);
      v.Verdict->ID = match_->ID;
      v.Verdict->Players = {match_->Players[0].Name, match_->Players[1].Name};
      ending.push_back(std::move(v));
    }
  }
  if (!ending.empty()) client_->ExpectResult({});
  for (const auto& m : ending) client_->Send(m);
  Finish(started ? End::kOver : End::kNotStarted);
}

void MatchForwarder::Finish(End how) {
  bool connected = false;
  {
    std::lock_guard lock(mu_);
    // A verdict, "over", "gone" and RunnerLost can each lead here; the first to set the flag wins,
    // and the others return without a second call of ended_.
    if (finished_) return;
    finished_ = true;
    connected = !closed_;
  }
  ended_(how, connected);
}

}  // namespace strelvane::server
