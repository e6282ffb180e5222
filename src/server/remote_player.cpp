/*
 * Carries a match's calls to a player on another process, and that player's messages back.
 * Outgoing calls are wrapped in an envelope and published on the pair's channel; Deliver decodes
 * incoming messages and passes them to the handler. The handler is copied under mu_ and called
 * after the lock is released, so it may call SetHandler or ExpectResult without deadlock. The
 * object must be owned by a shared_ptr, because handlers receive shared_from_this().
 */
#include "server/remote_player.h"

#include <charconv>

#include "proto/codec.h"
#include "proto/result_reader.h"
#include "server/log.h"

namespace strelvane::server {

RemotePlayer::RemotePlayer(uint64_t id, std::string process, std::string pair,
                           std::shared_ptr<RedisClient> redis)
    : id_(id), process_(std::move(process)), pair_(std::move(pair)), redis_(std::move(redis)) {}

void RemotePlayer::Publish(std::string payload) {
  redis_->Command({"PUBLISH", ToPlayer1(pair_), std::move(payload)}, IgnoreReply);
}

void RemotePlayer::Send(const proto::Msg& msg) { Publish(Wrap("send", {}, proto::Encode(msg))); }

void RemotePlayer::SendPeer(const proto::Msg& msg) { Publish(Wrap("peer", {}, proto::Encode(msg))); }

void RemotePlayer::ExpectResult(const proto::ResultBounds& bounds) {
  {
    // Stored before the publish, so that a result sent in answer meets the new bounds in Deliver.
    std::lock_guard lock(mu_);
    bounds_ = bounds;
  }
  Publish(Wrap("expect", std::to_string(bounds.maxBytes) + " " + std::to_string(bounds.maxRuns) + " " +
                             std::to_string(bounds.maxValues) + " " + std::to_string(bounds.maxReadings)));
}

void RemotePlayer::Close() { Publish(Wrap("close")); }

void RemotePlayer::SetHandler(std::shared_ptr<Handler> handler) {
  std::lock_guard lock(mu_);
  handler_ = std::move(handler);
}

void RemotePlayer::Deliver(const Envelope& e) {
  if (e.kind == "closed") return Lost();
  if (e.kind != "msg") return;
  std::shared_ptr<Handler> handler;
  proto::ResultBounds bounds;
  {
    std::lock_guard lock(mu_);
    if (lost_) return;
    handler = handler_;
    bounds = bounds_;
  }
  if (!handler) return;
  // The forwarder checked the message against the same bounds already.
  auto msg = std::string_view(e.body).starts_with(proto::kResultPrefix) && bounds.maxBytes > 0
                 ? proto::DecodeResult(e.body, bounds)
                 : proto::Decode(e.body, std::max(bounds.maxBytes, proto::kReadLimit));
  if (!msg) {
    Logf("match %s: a forwarded message unreadable: %s", pair_.c_str(), msg.error().text().c_str());
    return;
  }
  int64_t age = 0;
  std::from_chars(e.argument.data(), e.argument.data() + e.argument.size(), age);
  // The age is in microseconds: 2500 puts the receipt 2.5 ms before now. Text that does not parse
  // leaves 0, and a negative age counts as 0.
  receivedAt_ = std::chrono::steady_clock::now() - std::chrono::microseconds(std::max<int64_t>(age, 0));
  handler->OnMessage(shared_from_this(), std::move(*msg));
  receivedAt_.reset();
}

void RemotePlayer::Lost() {
  std::shared_ptr<Handler> handler;
  {
    std::lock_guard lock(mu_);
    // Testing and setting lost_ under one lock lets a single caller through to OnClosed, even when
    // a "closed" envelope and a direct call meet.
    if (lost_) return;
    lost_ = true;
    handler = handler_;
  }
  if (handler) handler->OnClosed(shared_from_this());
}

}  // namespace strelvane::server
