/*
 * Moves connections through their states: a checked hello makes a player idle and a standby host
 * wait, a search makes the player wait, pairing makes both play, and the verdict brings them back.
 * Pass picks pairs, timeouts and ghost candidates from the entries; Start, on the work pool,
 * fetches ghosts and match numbers and begins the matches. One non-recursive mutex guards the
 * entries. Storage is called with it free, and Pass locks it itself, so callers must let go first.
 * Callbacks that come later check the entry again, since it may have changed or gone.
 */
#include "server/lobby.h"

#include <algorithm>

#include "base/hex.h"
#include "base/json.h"
#include "base/text.h"
#include "engine/sha256.h"
#include "server/ghost_player.h"
#include "server/log.h"

namespace strelvane::server {
namespace {

using namespace std::chrono_literals;

// Counted in characters, not bytes.
constexpr size_t kTextMax = 128;

// A lone casual searcher asks storage for a ghost at most this often.
constexpr auto kGhostRetry = 5s;

// Client numbers of ghosts: far above any connection's.
constexpr uint64_t kGhostIds = uint64_t{1} << 63;

// Cuts by decoded character, so a multi-byte sequence is never split: 200 two-byte letters come
// out as 128 letters in 256 bytes.
std::string Clean(std::string_view text) {
  std::string s = sanitize(text);
  std::string out;
  size_t pos = 0, n = 0;
  while (pos < s.size() && n < kTextMax) {
    AppendUtf8(out, DecodeUtf8(s, pos));
    ++n;
  }
  return out;
}

// How a standby host is logged: its session, so that one host's
// connections can be followed across reconnects and restarts.
std::string HostText(const proto::HostInfo& h) {
  return "standby host, session " + h.Session + " since " +
         (h.StartedAt ? FormatRFC3339(*h.StartedAt) : std::string("?")) + ", mode " +
         (h.Mode.empty() ? std::string("live") : h.Mode);
}

// Matches exactly, and an empty text is no mode. Callers put in their own default first: live for
// a standby host, ranked for a search.
std::optional<Mode> ParseMode(std::string_view text) {
  if (text == "ranked") return Mode::kRanked;
  if (text == "casual") return Mode::kCasual;
  if (text == "live") return Mode::kLive;
  return std::nullopt;
}

// A starting match as the watch page lists it.
LiveMatch Shown(const MatchSettings& settings, const std::array<Seat, 2>& seats) {
  LiveMatch m;
  m.id = settings.id;
  m.mode = ModeName(settings.mode);
  m.ranked = settings.ranked;
  for (int p = 0; p < 2; ++p) m.players[p] = seats[p].hello;
  m.catalogue = settings.events;
  m.duration = settings.duration;
  m.runs = settings.runs;
  // The time of listing, taken just before the runner begins.
  m.startedAt = FormatRFC3339(std::chrono::system_clock::now());
  if (settings.ghost) m.ghost = settings.ghost->Player;
  return m;
}

}  // namespace

// Clears the identity key, so a caller that needs its digest must take it beforehand, as OnMessage
// does.
proto::Hello CleanHello(proto::Hello h) {
  h.Name = cleanName(h.Name);
  if (h.Name.empty()) h.Name = "anonymous";
  h.Machine = cleanName(h.Machine);
  h.OS = Clean(h.OS);
  h.Arch = Clean(h.Arch);
  h.CPU = Clean(h.CPU);
  // Not cut: the catalogue text (longer than 128 characters) is checked
  // against the server's own before a hello is kept, and ghosts are chosen by it.
  h.Bench = sanitize(h.Bench);
  h.Toolchain = Clean(h.Toolchain);
  h.Rev = Clean(h.Rev);
  h.IdentityKey.clear();
  if (h.Host) {
    h.Host->Session = Clean(h.Host->Session);
    h.Host->Mode = Clean(h.Host->Mode);
  }
  return h;
}

Lobby::Lobby(const Options& options, MatchServices services, std::vector<proto::Event> events,
             std::string benchVersion)
    : options_(options),
      services_(std::move(services)),
      events_(std::move(events)),
      benchVersion_(std::move(benchVersion)) {}

void Lobby::Add(const std::shared_ptr<Client>& client) {
  {
    std::lock_guard lock(mu_);
    // The entry must exist before the handler is set: OnMessage drops messages from a client it
    // has no entry for.
    entries_[client->Id()].client = client;
  }
  client->SetHandler(shared_from_this());
  std::weak_ptr<Lobby> self = weak_from_this();
  const uint64_t id = client->Id();
  // The timer is not cancelled when a hello arrives; HelloTimedOut then finds a state other than
  // kNew and does nothing. The weak pointer lets the lobby be freed while timers are pending.
  services_.scheduler->After(options_.helloTimeout, [self, id] {
    if (auto s = self.lock()) s->HelloTimedOut(id);
  });
}

void Lobby::HelloTimedOut(uint64_t id) {
  std::lock_guard lock(mu_);
  auto it = entries_.find(id);
  if (it == entries_.end() || stopped_ || it->second.state != State::kNew) return;
  Refuse(it->second, "no \"hello\" within " + FormatDuration(options_.helloTimeout));
}

// Called with mu_ held. The entry stays in the map as kRefused, a state no branch of OnMessage
// acts on, until OnClosed erases it.
void Lobby::Refuse(Entry& e, std::string text) {
  Logf("connection %llu: refused: %s", static_cast<unsigned long long>(e.client->Id()), text.c_str());
  e.client->Send(TypedMsg(proto::kTypeError, text));
  e.client->Close();
  e.state = State::kRefused;  // nothing more is read from it
}

void Lobby::OnMessage(const std::shared_ptr<Client>& client, proto::Msg msg) {
  bool pass = false;
  {
    std::lock_guard lock(mu_);
    auto it = entries_.find(client->Id());
    if (it == entries_.end() || stopped_) return;
    Entry& e = it->second;
    const auto now = services_.scheduler->Now();
    if (e.state == State::kNew) {
      if (msg.Type != proto::kTypeHello || !msg.Hello) return Refuse(e, "the first message must be \"hello\"");
      if (msg.Hello->Version != proto::kProtocolVersion) {
        return Refuse(e, "client protocol version " + std::to_string(msg.Hello->Version) + " differs from the server's " +
                             std::to_string(proto::kProtocolVersion) + ": update the client");
      }
      // Compared as received, before CleanHello sanitizes the text.
      if (msg.Hello->Bench != benchVersion_) return Refuse(e, std::string(kCatalogueDiffers));
      // Only a digest of the key is kept; the key itself goes nowhere.
      const std::string& key = msg.Hello->IdentityKey;
      // Must come before CleanHello, which clears the key. `key` refers into msg.Hello, so it is
      // not to be read once the hello has been moved.
      if (!key.empty()) {
        e.keyHash = HexEncode(engine::Sha256({reinterpret_cast<const uint8_t*>(key.data()), key.size()}));
      }
      e.hello = CleanHello(std::move(*msg.Hello));
      e.host = e.hello.Host.has_value();
      Logf("connection %llu: %s (%s, %s) %s", static_cast<unsigned long long>(client->Id()), e.hello.Name.c_str(),
           e.hello.Machine.c_str(), e.hello.CPU.c_str(), e.host ? HostText(*e.hello.Host).c_str() : "player");
      if (e.host) {
        auto mode = e.hello.Host->Mode.empty() ? std::optional(Mode::kLive) : ParseMode(e.hello.Host->Mode);
        if (!mode || *mode == Mode::kCasual) return Refuse(e, "standby hosts play ranked or live matches");
        e.mode = *mode;
        // False for a ranked host: its identity is checked first, and IdentityChecked runs the
        // pass itself.
        pass = Wait(e, now);
      } else {
        e.state = State::kIdle;
      }
      // Reached only when none of the refusals above has returned.
      client->HelloAccepted();
    } else if (msg.Type == proto::kTypeSearch && e.state == State::kIdle && !e.host) {
      // A search without a body counts as a default request. One sent while already waiting,
      // checking or playing never gets here, because the state is not kIdle.
      proto::SearchReq req = msg.Search.value_or(proto::SearchReq{});
      auto mode = req.Mode.empty() ? std::optional(Mode::kRanked) : ParseMode(req.Mode);
      if (!mode) return Refuse(e, "unknown match mode " + Quote(Clean(req.Mode)));
      // The ranges hold for ranked searches too, although their values are replaced by the
      // defaults below.
      if (req.Duration != Duration::zero() &&
          (req.Duration < kMinSearchDuration || req.Duration > kMaxSearchDuration)) {
        return Refuse(e, std::string(kDurationOutOfRange));
      }
      if (req.Runs < 0 || req.Runs > kMaxSearchRuns) return Refuse(e, std::string(kRunsOutOfRange));
      e.mode = *mode;
      // Ranked matches always play the defaults.
      const bool ranked = *mode == Mode::kRanked;
      // Zero picks the server's value for each field on its own: a casual request with duration 0
      // and 3 runs plays the server's duration three times.
      e.duration = ranked || req.Duration == Duration::zero() ? options_.duration : req.Duration;
      e.runs = ranked || req.Runs == 0 ? options_.runs : req.Runs;
      // A new search may ask for a ghost without sitting out the retry interval of the previous
      // one.
      e.ghostLookedAt.reset();
      pass = Wait(e, now);
    }
    // Anything else before a match (a second hello, a result before any
    // "start", progress) has nothing to act on and is dropped.
  }
  // Outside the block above because Pass locks mu_ again.
  if (pass) Pass();
}

// Called with mu_ held. `since` is both the start of the wait and the mark of this search:
// IdentityChecked and SeatGhosts compare it to discard answers meant for an earlier one.
bool Lobby::Wait(Entry& e, std::chrono::steady_clock::time_point now) {
  e.since = now;
  if (e.mode != Mode::kRanked) {
    e.state = State::kWaiting;
    Pool(e);
    return true;
  }
  e.state = State::kChecking;
  // The task takes copies of the identity and digest, as the entry may be erased before it runs.
  // It keeps storage alive but not the lobby.
  services_.scheduler->Spawn([self = weak_from_this(), storage = services_.storage, id = e.client->Id(), since = now,
                              who = IdentityOf(e.hello),
                              key = e.keyHash] {
    auto may = storage->MayPlayRanked(who, key);
    if (auto s = self.lock()) s->IdentityChecked(id, since, std::move(may));
  });
  return false;
}

void Lobby::IdentityChecked(uint64_t id, std::chrono::steady_clock::time_point since, Result<bool> may) {
  {
    std::lock_guard lock(mu_);
    auto it = entries_.find(id);
    // The client may have left meanwhile.
    if (stopped_ || it == entries_.end() || it->second.state != State::kChecking || it->second.since != since) return;
    Entry& e = it->second;
    // A failed check and a taken name both end the connection, but with different texts: only the
    // first invites another try.
    if (!may) {
      Logf("connection %llu: identity not checked: %s", static_cast<unsigned long long>(id), may.error().text().c_str());
      return Refuse(e, "the server cannot check player names now; try again later");
    }
    if (!*may) return Refuse(e, std::string(kIdentityTaken));
    e.state = State::kWaiting;
    Pool(e);
  }
  Pass();
}

void Lobby::OnClosed(const std::shared_ptr<Client>& client) {
  std::lock_guard lock(mu_);
  auto it = entries_.find(client->Id());
  if (it == entries_.end()) return;
  // A client in a match is released by its match, after the verdict (or,
  // claimed by the cluster for a match that did not start, by Unclaim).
  if (it->second.state == State::kPlaying) {
    // Kept so that the match can still find the entry; Back or Unclaim sees the flag and erases
    // it.
    it->second.closed = true;
    return;
  }
  // Takes the entry out of the pool as well, so that it is not offered for pairing after the
  // client has gone.
  if (it->second.state == State::kWaiting) Unpool(it->first);
  entries_.erase(it);
}

void Lobby::SetPool(std::shared_ptr<SearchPool> pool) {
  std::lock_guard lock(mu_);
  pool_ = std::move(pool);
}

void Lobby::Pool(const Entry& e) {
  if (!pool_) return;
  PoolEntry p;
  p.id = e.client->Id();
  p.mode = e.mode;
  p.host = e.host;
  // A steady clock's reading means nothing to another process, so the time already waited is
  // subtracted from the wall clock: 4 s of waiting at 12:00:10 gives 12:00:06.
  p.since =
      std::chrono::system_clock::now() -
      std::chrono::duration_cast<std::chrono::system_clock::duration>(services_.scheduler->Now() - e.since);
  p.duration = e.duration;
  p.runs = e.runs;
  p.hello = e.hello;
  p.keyHash = e.keyHash;
  pool_->Put(std::move(p));
}

void Lobby::Unpool(uint64_t id) {
  if (pool_) pool_->Remove(id);
}

// The check and the change to kPlaying share one lock, so of two claims for the same wait only one
// gets the seat, and Pass no longer counts the entry as waiting.
std::optional<Seat> Lobby::Claim(uint64_t id) {
  std::lock_guard lock(mu_);
  auto it = entries_.find(id);
  if (stopped_ || it == entries_.end() || it->second.state != State::kWaiting) return std::nullopt;
  Entry& e = it->second;
  e.state = State::kPlaying;
  Unpool(id);
  return Seat{e.client, e.hello, e.keyHash};
}

void Lobby::Unclaim(uint64_t id) {
  std::shared_ptr<Client> client;
  {
    std::lock_guard lock(mu_);
    auto it = entries_.find(id);
    if (it == entries_.end() || it->second.state != State::kPlaying) return;
    if (it->second.closed) {
      entries_.erase(it);
      return;
    }
    // `since` is left alone, so the time waited before the claim still counts.
    it->second.state = State::kWaiting;
    Pool(it->second);
    client = it->second.client;
  }
  // It may have been handed to a forwarder meanwhile.
  client->SetHandler(shared_from_this());
}

void Lobby::Play(PairedMatch match) {
  std::vector<Planned> planned(1);
  planned[0].settings = SettingsFor(match.ranked, match.mode, match.duration, match.runs);
  planned[0].seats = std::move(match.seats);
  planned[0].over = std::move(match.over);
  // The shared pointer gives Start a plan it may modify, though the lambda's own captures are
  // const.
  auto work = std::make_shared<std::vector<Planned>>(std::move(planned));
  services_.scheduler->Spawn([self = shared_from_this(), work] { self->Start({}, *work); });
}

void Lobby::Returned(const std::shared_ptr<Client>& client, bool connected) {
  bool pass = false;
  {
    std::lock_guard lock(mu_);
    pass = Back(client, connected);
  }
  // Only after Back has reset the state, and with mu_ free, because the handler's methods lock it.
  if (connected) client->SetHandler(shared_from_this());
  if (pass) Pass();
}

// For a ranked match the duration and runs passed in are ignored. The match number and ghost are
// left for Start and SeatGhosts to fill in. It reads only const members and so needs no lock.
MatchSettings Lobby::SettingsFor(bool ranked, Mode mode, Duration duration, int runs) const {
  MatchSettings settings;
  settings.events = events_;
  settings.duration = ranked ? options_.duration : duration;
  settings.runs = ranked ? options_.runs : runs;
  settings.leadIn = options_.leadIn;
  settings.ranked = ranked;
  settings.mode = mode;
  settings.verifySample = options_.verifySample;
  return settings;
}

void Lobby::Tick() {
  Pass();
  std::lock_guard lock(mu_);
  // Tested under the same lock that sets the next timer: Stop either cancels that timer or is seen
  // here, and no tick is left over.
  if (stopped_) return;
  std::weak_ptr<Lobby> self = weak_from_this();
  tick_ = services_.scheduler->After(1s, [self] {
    if (auto s = self.lock()) s->Tick();
  });
}

// From here on messages, claims and passes do nothing, while OnClosed still erases entries.
// Matches already begun are not touched.
void Lobby::Stop() {
  std::lock_guard lock(mu_);
  stopped_ = true;
  if (tick_) tick_->Cancel();
}

void Lobby::Release() {
  std::map<uint64_t, Entry> entries;
  std::vector<std::weak_ptr<GhostPlayer>> ghosts;
  {
    std::lock_guard lock(mu_);
    // Swapped out so that handlers are detached, and the entries destroyed, with mu_ free.
    entries.swap(entries_);
    ghosts.swap(seatedGhosts_);
  }
  for (auto& [id, e] : entries) e.client->SetHandler(nullptr);
  for (auto& g : ghosts) {
    if (auto ghost = g.lock()) ghost->SetHandler(nullptr);
  }
}

void Lobby::Pass() {
  std::vector<Planned> planned;
  std::vector<GhostWanted> ghostWanted;
  {
    std::lock_guard lock(mu_);
    if (stopped_) return;
    std::vector<Waiting> waiting;
    // The lock is held from this snapshot until the results are applied, so the numbers Pair
    // returns are still in the map and at() finds them.
    for (const auto& [id, e] : entries_) {
      if (e.state == State::kWaiting) {
        waiting.push_back({id, e.mode, e.host, e.since, e.hello.Name, e.hello.Machine, e.duration, e.runs});
      }
    }
    if (waiting.empty()) return;
    const auto now = services_.scheduler->Now();
    const auto out =
        Pair(waiting, now,
             {options_.hostsAfter, options_.ghostAfter, options_.rankedOpenAfter, options_.searchTimeout});
    for (uint64_t id : out.timedOut) {
      Entry& e = entries_.at(id);
      // Back to idle rather than removed: the connection stays open and the player may search
      // again.
      e.state = State::kIdle;
      Unpool(id);
      Logf("connection %llu: %s found no opponent", static_cast<unsigned long long>(id), e.hello.Name.c_str());
      e.client->Send(TypedMsg(proto::kTypeNotice, kNoOpponent));
    }
    for (uint64_t id : out.ghostReady) {
      Entry& e = entries_.at(id);
      // Passes come at least once a second, so after a lookup at 20 s those at 21 to 24 s skip
      // this searcher and the one at 25 s asks again. It remains kWaiting meanwhile and can still
      // be paired with a live opponent.
      if (e.ghostLookedAt && now - *e.ghostLookedAt < kGhostRetry) continue;
      e.ghostLookedAt = now;
      GhostQuery q{benchVersion_, e.duration.count(), e.runs, {}, IdentityOf(e.hello)};
      for (const auto& ev : events_) q.events.push_back(ev.Name);
      ghostWanted.push_back({id, e.since, std::move(q)});
    }
    // In a cluster the leader pairs over every process's entries.
    for (const Pairing& p : pool_ ? std::vector<Pairing>() : out.pairs) {
      Entry& a = entries_.at(p.first);
      Entry& b = entries_.at(p.second);
      // Marked under the same lock, so the next pass cannot pair either of them again before the
      // match has started.
      a.state = b.state = State::kPlaying;
      Planned plan;
      // Unranked: the values the searchers agree on (a standby host plays
      // its searcher's).
      const Entry& searcher = a.host ? b : a;
      plan.settings = SettingsFor(p.ranked, p.mode, searcher.duration, searcher.runs);
      plan.seats = {Seat{a.client, a.hello, a.keyHash}, Seat{b.client, b.hello, b.keyHash}};
      planned.push_back(std::move(plan));
    }
  }
  if (planned.empty() && ghostWanted.empty()) return;
  // Storage and the match start run on the work pool: a pass, which the
  // network threads run, never waits for storage.
  auto work = std::make_shared<std::pair<std::vector<GhostWanted>, std::vector<Planned>>>(std::move(ghostWanted),
                                                                                          std::move(planned));
  services_.scheduler->Spawn([self = shared_from_this(), work] { self->Start(work->first, work->second); });
}

void Lobby::Start(const std::vector<GhostWanted>& ghostWanted, std::vector<Planned>& planned) {
  // Adds the ghost matches to `planned` first, so the loop below numbers and starts them like the
  // others.
  SeatGhosts(ghostWanted, planned);
  for (Planned& plan : planned) {
    {
      // Asked again for each match, since Stop may come while storage is handing out a number.
      std::lock_guard lock(mu_);
      if (stopped_) return;
    }
    auto id = services_.storage->NextMatchNumber();
    if (!id) {
      Logf("no match number: %s", id.error().text().c_str());
      for (const Seat& s : plan.seats) {
        s.client->Send(TypedMsg(proto::kTypeError, "the server cannot start a match now; try again later"));
        s.client->Close();
      }
      continue;
    }
    plan.settings.id = *id;
    // A copy for each match, because feed and finished differ from one to the next.
    MatchServices svc = services_;
    std::weak_ptr<Lobby> self = weak_from_this();
    // Needs the number set above, and must read the settings and seats before they are moved into
    // the runner.
    if (svc.live) svc.feed = svc.live->Add(Shown(plan.settings, plan.seats));
    svc.finished = [self, live = svc.live, id = plan.settings.id, over = std::move(plan.over)](
                       const std::array<std::shared_ptr<Client>, 2>& seats, std::array<bool, 2> connected) {
      // Taken off the list first, then the seats go back to the lobby, and `over` comes last. The
      // number is captured by value because the settings move on to the runner.
      if (live) live->Remove(id);
      if (auto s = self.lock()) s->MatchOver(seats, connected);
      if (over) over();
    };
    auto runner = std::make_shared<MatchRunner>(std::move(svc), std::move(plan.settings), std::move(plan.seats));
    runner->Begin();
  }
}

void Lobby::SeatGhosts(const std::vector<GhostWanted>& wanted, std::vector<Planned>& planned) {
  for (const GhostWanted& w : wanted) {
    auto found = services_.storage->FindGhost(w.query, services_.random());
    if (!found) {
      Logf("no ghost for connection %llu: %s", static_cast<unsigned long long>(w.id),
           found.error().text().c_str());
      continue;
    }
    // Storage answered but has no fitting ghost; the searcher just keeps waiting.
    if (!*found) continue;
    GhostRecord ghost = std::move(**found);
    proto::GhostInfo info;
    // The ghost always takes the second seat, matching the order of plan.seats below.
    info.Player = 1;
    info.MatchID = ghost.matchId;
    if (auto at = ParseRFC3339(ghost.recordedAt)) info.RecordedAt = *at;
    // Locked only after storage has answered, and anew for each searcher.
    std::lock_guard lock(mu_);
    auto it = entries_.find(w.id);
    // The searcher may have been paired, left or searched anew meanwhile.
    if (stopped_ || it == entries_.end() || it->second.state != State::kWaiting ||
        it->second.since != w.since)
      continue;
    Entry& e = it->second;
    e.state = State::kPlaying;
    Unpool(w.id);
    Planned plan;
    plan.settings = SettingsFor(false, Mode::kCasual, e.duration, e.runs);
    plan.settings.ghost = info;
    // Copied out before the record is moved into the player, since the seat needs it too.
    proto::Hello hello = ghost.hello;
    auto player = std::make_shared<GhostPlayer>(kGhostIds + ++ghosts_, services_.scheduler, std::move(ghost));
    // Drops ghosts already freed, so the list does not grow with every ghost ever seated.
    std::erase_if(seatedGhosts_, [](const auto& g) { return g.expired(); });
    seatedGhosts_.push_back(player);
    plan.seats = {Seat{e.client, e.hello, e.keyHash}, Seat{std::move(player), std::move(hello), {}}};
    planned.push_back(std::move(plan));
  }
}

bool Lobby::Back(const std::shared_ptr<Client>& client, bool connected) {
  auto it = entries_.find(client->Id());
  // Not ours: a ghost, or a player of another process.
  if (it == entries_.end() || it->second.client != client) return false;
  // Either the match saw the connection end, or OnClosed noted it while the entry was playing.
  if (!connected || it->second.closed) {
    entries_.erase(it);
    return false;
  }
  // A standby host waits for its next match; a player may search again.
  Entry& e = it->second;
  // A ranked host goes straight back to waiting without a second identity check. The new `since`
  // starts its wait afresh.
  e.state = e.host ? State::kWaiting : State::kIdle;
  e.since = services_.scheduler->Now();
  if (e.host) {
    Logf("connection %llu: %s waits for its next match (session %s)",
         static_cast<unsigned long long>(e.client->Id()), e.hello.Name.c_str(),
         e.hello.Host->Session.c_str());
    Pool(e);
  }
  return e.host;
}

void Lobby::MatchOver(const std::array<std::shared_ptr<Client>, 2>& seats, std::array<bool, 2> connected) {
  bool pass = false;
  {
    std::lock_guard lock(mu_);
    // Back stands first so that it runs for both seats; with `pass` first, a returning host in
    // seat 0 would leave seat 1 marked as playing.
    for (int p = 0; p < 2; ++p) pass = Back(seats[p], connected[p]) || pass;
  }
  // A client that closed in the meantime reports it to the lobby from here on.
  for (int p = 0; p < 2; ++p) {
    // Set after Back, so a search sent right after the verdict finds the player idle and is not
    // dropped.
    if (connected[p]) seats[p]->SetHandler(shared_from_this());
  }
  if (pass) Pass();
}

}  // namespace strelvane::server
