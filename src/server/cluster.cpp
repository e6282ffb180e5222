#include "server/cluster.h"


#include "base/hex.h"
#include "server/log.h"
#include "server/random.h"

namespace strelvane::server {
namespace {

using namespace std::chrono_literals;

// Ids of players of other processes: far from connections' and ghosts'.
constexpr uint64_t kRemoteIds = uint64_t{1} << 62;

}  // namespace

std::string NewProcessId() {
  const uint64_t v = SecureRandom64();
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(v >> (8 * i));
  return HexEncode({bytes, 8});
}

Cluster::Cluster(Parts parts) : parts_(std::move(parts)) {}

// The hooks hold weak pointers, since the Cluster owns the clients that keep them and shared ones
// would form a cycle. The order is fixed by need: presence_ takes redis_, and pool_ takes both.
std::shared_ptr<Cluster> Cluster::Start(boost::asio::io_context& io, const RedisAddress& address,
                                        Parts parts) {
  auto c = std::shared_ptr<Cluster>(new Cluster(std::move(parts)));
  std::weak_ptr<Cluster> weak = c;
  RedisClient::Hooks commands;
  // The hooks may run on a network thread before Start has made every
  // part; the first beat then comes from Tick.
  commands.connected = [weak] {
    if (auto s = weak.lock(); s && s->ready_) s->OnConnected();
  };
  c->redis_ = RedisClient::Start(io, address, std::move(commands));
  c->presence_ = std::make_shared<ClusterPresence>(c->redis_, c->parts_.id, c->parts_.online, c->parts_.live);
  c->pool_ = std::make_shared<ClusterPool>(c->redis_, c->presence_, c->parts_.rules);
  RedisClient::Hooks messages;
  // Assignments published while the subscriber was away are lost: the
  // entries they took go back into the pool.
  messages.connected = [weak] {
    if (auto s = weak.lock(); s && s->ready_) s->pool_->Rewrite();
  };
  messages.message = [weak](const std::string& channel, const std::string& payload) {
    if (auto s = weak.lock()) s->OnChannel(channel, payload);
  };
  c->subscriber_ = RedisClient::Start(io, address, std::move(messages));
  // An assignment that arrives before SetLobby finds no lobby and is dropped by Assigned.
  c->subscriber_->Subscribe(InboxOf(c->Id()), {});
  Logf("cluster: process %s on redis://%s:%s", c->Id().c_str(), address.host.c_str(), address.port.c_str());
  c->ready_ = true;
  c->Tick();
  return c;
}

void Cluster::SetLobby(std::weak_ptr<Lobby> lobby) {
  std::lock_guard lock(mu_);
  lobby_ = std::move(lobby);
}

void Cluster::Stop() {
  {
    std::lock_guard lock(mu_);
    // Tick checks stopped_ and stores its next timer under this same lock, so a pass either sees
    // the stop or leaves a timer that is cancelled here.
    stopped_ = true;
    if (tick_) tick_->Cancel();
  }
  redis_->Stop();
  subscriber_->Stop();
}

void Cluster::OnConnected() {
  Logf("cluster: connected to redis");
  presence_->Reconnected();
  presence_->Beat();
  pool_->Rewrite();
}

// Each pass schedules the next. Lost partners are gathered under mu_ but told after its release,
// because ending a match can lead back here: the forwarder's end callback calls Unroute, which
// takes mu_.
void Cluster::Tick() {
  std::vector<std::shared_ptr<RemotePlayer>> lostPlayers;
  std::vector<std::shared_ptr<MatchForwarder>> lostRunners;
  bool beat = false;
  {
    std::lock_guard lock(mu_);
    if (stopped_) return;
    // Every second pass beats, while Lead runs on both kinds, each just when Redis is connected.
    beat = beats_++ % 2 == 0;
    std::erase_if(remotes_, [](const auto& r) { return r.expired(); });
    std::erase_if(forwarders_, [](const auto& f) { return f.expired(); });
    for (const auto& w : remotes_) {
      if (auto r = w.lock(); r && !presence_->Alive(r->Process())) lostPlayers.push_back(r);
    }
    for (const auto& w : forwarders_) {
      if (auto f = w.lock(); f && !presence_->Alive(f->Runner())) lostRunners.push_back(f);
    }
    tick_ = parts_.scheduler->After(kPairingPass, [weak = weak_from_this()] {
      if (auto s = weak.lock()) s->Tick();
    });
  }
  if (beat && redis_->Connected()) presence_->Beat();
  if (redis_->Connected()) pool_->Lead();
  for (auto& r : lostPlayers) {
    Logf("cluster: process %s is gone; its player leaves the match", r->Process().c_str());
    r->Lost();
  }
  for (auto& f : lostRunners) f->RunnerLost();
}

// Call this before subscribing to the channel: OnChannel drops a message that has no route.
void Cluster::Route(const std::string& channel, std::function<void(const Envelope&)> to) {
  {
    std::lock_guard lock(mu_);
    routes_[channel] = std::move(to);
  }
}

// A handler that OnChannel has already copied can still run once after this returns.
void Cluster::Unroute(const std::string& channel) {
  {
    std::lock_guard lock(mu_);
    routes_.erase(channel);
  }
  subscriber_->Unsubscribe(channel);
}

void Cluster::OnChannel(const std::string& channel, const std::string& payload) {
  if (channel == InboxOf(Id())) {
    auto a = DecodeAssignment(payload);
    if (!a) {
      Logf("cluster: an assignment unreadable: %s", a.error().text().c_str());
      return;
    }
    return Assigned(*a);
  }
  std::function<void(const Envelope&)> to;
  {
    std::lock_guard lock(mu_);
    auto it = routes_.find(channel);
    if (it == routes_.end()) return;
    // Copied so that it runs without mu_ held. The handler may call Unroute, as giveUp does, which
    // takes mu_ and erases the stored function.
    to = it->second;
  }
  to(Unwrap(payload));
}

// Seat 0's process runs the match and seat 1's forwards to it. A player must be claimed from the
// lobby before use; if a claim fails in a match across processes, the other side is told "gone" so
// that it does not wait for the timer.
void Cluster::Assigned(const Assignment& a) {
  std::shared_ptr<Lobby> lobby;
  {
    std::lock_guard lock(mu_);
    lobby = lobby_.lock();
  }
  if (!lobby) return;
  const bool first = a.seats[0].process == Id();
  const bool second = a.seats[1].process == Id();
  if (first && second) {
    auto s0 = lobby->Claim(a.seats[0].entry.id);
    auto s1 = lobby->Claim(a.seats[1].entry.id);
    if (!s0 || !s1) {
      // The one still waiting searches on.
      if (s0) lobby->Unclaim(a.seats[0].entry.id);
      if (s1) lobby->Unclaim(a.seats[1].entry.id);
      return;
    }
    // Duration and runs come from seat 1 when seat 0 is the host, otherwise from seat 0.
    const PoolEntry& searcher = a.seats[0].entry.host ? a.seats[1].entry : a.seats[0].entry;
    lobby->Play({a.ranked, a.mode, searcher.duration, searcher.runs, {std::move(*s0), std::move(*s1)}, {}});
  } else if (first) {
    auto s0 = lobby->Claim(a.seats[0].entry.id);
    if (!s0) {
      redis_->Command({"PUBLISH", ToPlayer1(a.pair), Wrap("gone")}, IgnoreReply);
      return;
    }
    Run(a, std::move(*s0), lobby);
  } else if (second) {
    auto s1 = lobby->Claim(a.seats[1].entry.id);
    if (!s1) {
      redis_->Command({"PUBLISH", ToRunner(a.pair), Wrap("gone")}, IgnoreReply);
      return;
    }
    Forward(a, std::move(*s1), lobby);
  }
}

// Prepares the match but holds it back until the other process reports "ready". Until then the
// first player stays claimed, and giveUp returns that player to the search if "gone" arrives or
// kReadyWithin passes.
void Cluster::Run(const Assignment& a, Seat first, std::shared_ptr<Lobby> lobby) {
  std::shared_ptr<RemotePlayer> remote;
  {
    std::lock_guard lock(mu_);
    remote = std::make_shared<RemotePlayer>(kRemoteIds + ++remoteIds_, a.seats[1].process, a.pair, redis_);
    remotes_.push_back(remote);
  }
  // Started once, by the first "ready"; or given up by "gone" or the timer.
  auto decided = std::make_shared<std::atomic<bool>>(false);
  const uint64_t firstId = a.seats[0].entry.id;
  const std::string channel = ToRunner(a.pair);
  std::weak_ptr<Cluster> weak = weak_from_this();
  std::weak_ptr<Lobby> weakLobby = lobby;
  auto giveUp = [weak, weakLobby, decided, firstId, channel, pair = a.pair] {
    // exchange returns the old value, so whichever of start and giveUp comes first proceeds and
    // the other does nothing. The timer thus fires harmlessly after a match has started.
    if (decided->exchange(true)) return;
    auto s = weak.lock();
    if (!s) return;
    s->Unroute(channel);
    s->redis_->Command({"PUBLISH", ToPlayer1(pair), Wrap("gone")}, IgnoreReply);
    if (auto l = weakLobby.lock()) l->Unclaim(firstId);
  };
  const PoolEntry& searcher = a.seats[0].entry.host ? a.seats[1].entry : a.seats[0].entry;
  Lobby::PairedMatch match{a.ranked,
                           a.mode,
                           searcher.duration,
                           searcher.runs,
                           {std::move(first), Seat{remote, a.seats[1].entry.hello, a.seats[1].entry.keyHash}},
                           {}};
  match.over = [weak, remote, channel, pair = a.pair] {
    if (auto s = weak.lock()) {
      s->redis_->Command({"PUBLISH", ToPlayer1(pair), Wrap("over")}, IgnoreReply);
      s->Unroute(channel);
    }
  };
  auto start = [weakLobby, decided, match = std::move(match)]() mutable {
    if (decided->exchange(true)) return;
    if (auto l = weakLobby.lock()) l->Play(std::move(match));
  };
  // OnChannel copies the handler for each message; through the shared pointer these copies refer
  // to one pending match.
  auto pending = std::make_shared<decltype(start)>(std::move(start));
  Route(channel, [remote, pending, giveUp](const Envelope& e) {
    if (e.kind == "ready") return (*pending)();
    if (e.kind == "gone") return giveUp();
    remote->Deliver(e);
  });
  // Redis keeps no messages for absent subscribers, so a "ready" sent before this subscription
  // stood is lost. "sync" is published from the callback to let the other side know that this one
  // now listens.
  subscriber_->Subscribe(channel, [weak, pair = a.pair] {
    if (auto s = weak.lock()) s->redis_->Command({"PUBLISH", ToPlayer1(pair), Wrap("sync")}, IgnoreReply);
  });
  parts_.scheduler->After(kReadyWithin, giveUp);
}

// The counterpart of Run, for the process that holds the second player.
void Cluster::Forward(const Assignment& a, Seat second, std::shared_ptr<Lobby> lobby) {
  const std::string channel = ToPlayer1(a.pair);
  const uint64_t id = a.seats[1].entry.id;
  std::weak_ptr<Cluster> weak = weak_from_this();
  std::weak_ptr<Lobby> weakLobby = lobby;
  auto client = second.client;
  auto forwarder = std::make_shared<MatchForwarder>(
      client, a.seats[0].process, a.pair, redis_,
      [weak, weakLobby, channel, client, id](MatchForwarder::End how, bool connected) {
        if (auto s = weak.lock()) s->Unroute(channel);
        auto l = weakLobby.lock();
        if (!l) return;
        // A finished match or a lost connection hands the client back through Returned. With
        // another end and the player still connected, the claim is undone and the search goes on.
        if (how == MatchForwarder::End::kOver || !connected) return l->Returned(client, connected);
        l->Unclaim(id);
      });
  {
    std::lock_guard lock(mu_);
    forwarders_.push_back(forwarder);
  }
  client->SetHandler(forwarder);
  Route(channel, [forwarder](const Envelope& e) { forwarder->Deliver(e); });
  // Comes last: by the time Ready is called, the client's messages already go to the forwarder and
  // the runner's have a route.
  subscriber_->Subscribe(channel, [forwarder] { forwarder->Ready(); });
}

}  // namespace strelvane::server
