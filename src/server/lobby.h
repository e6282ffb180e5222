// The lobby: every connection starts here. It checks the "hello", keeps
// standby hosts and searchers waiting, runs the pairing at once when someone
// arrives and at least once a second, starts a MatchRunner for every pair,
// seats a stored ghost against a casual searcher left alone for
// `--ghost-after`, and takes the players back after the verdict (a standby
// host waits again).
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "proto/records.h"
#include "proto/run_bounds.h"
#include "server/client.h"
#include "server/match_runner.h"
#include "server/options.h"
#include "server/pairing.h"
#include "server/search_pool.h"

namespace strelvane::server {

class GhostPlayer;

// The texts the lobby answers with.
inline constexpr std::string_view kNoOpponent = "no opponent found; try again later";
inline constexpr std::string_view kIdentityTaken = "this player name is taken on this server";
inline constexpr std::string_view kCatalogueDiffers =
    "client benchmark catalogue differs from the server's: update the client";

// What a "search" may ask for; 0 asks for the server's default.
inline constexpr auto kMinSearchDuration = proto::kMinRunDuration;
inline constexpr auto kMaxSearchDuration = proto::kMaxRunDuration;
inline constexpr int kMaxSearchRuns = proto::kMaxRuns;
inline constexpr std::string_view kDurationOutOfRange =
    "requested duration out of range: 100ms to 60s, or 0 for the server's";
inline constexpr std::string_view kRunsOutOfRange = "requested runs out of range: 1 to 10, or 0 for the server's";

// The hello as the server keeps and shows it: names cleaned as the client
// cleans them ("anonymous" for an empty name), other texts freed of control
// characters and cut to 128 characters, but for the catalogue text `bench`;
// without its identity key, which stays with the lobby.
proto::Hello CleanHello(proto::Hello hello);

class Lobby : public Handler, public std::enable_shared_from_this<Lobby> {
 public:
  // `services.finished` is set by the lobby; `benchVersion` is the text a
  // hello must carry.
  Lobby(const Options& options, MatchServices services, std::vector<proto::Event> events, std::string benchVersion);

  // A new connection: its messages come here until it is paired.
  void Add(const std::shared_ptr<Client>& client);
  // One pairing pass; then another one a second later, until Stop.
  void Tick();
  void Stop();
  // After Stop, once no server thread runs: detaches every client from its
  // handler, so that connections, matches and the lobby can all be freed.
  void Release();

  // Cluster mode, set before the first Tick: waiting entries go to the
  // shared pool, whose leader pairs them (this lobby no longer pairs; it
  // still ends searches that time out and seats ghosts).
  void SetPool(std::shared_ptr<SearchPool> pool);
  // A pair from the cluster's leader. Claim takes a waiting entry for its
  // match (nullopt when it no longer waits); Unclaim puts a claimed entry
  // back to waiting when its match could not start.
  std::optional<Seat> Claim(uint64_t id);
  void Unclaim(uint64_t id);
  // What a claimed pair plays: the values of its searcher for an unranked
  // match. `over` (may be empty) is called after the verdict.
  struct PairedMatch {
    bool ranked = false;
    Mode mode = Mode::kCasual;
    Duration duration{};
    int runs = 0;
    std::array<Seat, 2> seats;
    std::function<void()> over;
  };
  // Starts a claimed pair's match on the work pool. A seat may be a client
  // of another process (its forwarded connection).
  void Play(PairedMatch match);
  // A claimed client whose match another process ran is back.
  void Returned(const std::shared_ptr<Client>& client, bool connected);

  void OnMessage(const std::shared_ptr<Client>& client, proto::Msg msg) override;
  void OnClosed(const std::shared_ptr<Client>& client) override;

 private:
  // kChecking: a ranked searcher or standby host whose identity storage is
  // checking on the work pool.
  enum class State { kNew, kIdle, kChecking, kWaiting, kPlaying, kRefused };
  struct Entry {
    std::shared_ptr<Client> client;
    State state = State::kNew;
    proto::Hello hello;
    std::string keyHash;  // SHA-256 of the hello's identity key, hexadecimal; empty: none
    bool host = false;
    Mode mode = Mode::kCasual;
    Duration duration{};  // what a searcher plays: see Waiting
    int runs = 0;
    std::chrono::steady_clock::time_point since;
    // When storage was last asked for a ghost for this search.
    std::optional<std::chrono::steady_clock::time_point> ghostLookedAt;
    bool closed = false;  // the connection ended while claimed by the cluster
  };
  // A searcher the pass found ready for a ghost.
  struct GhostWanted {
    uint64_t id;
    std::chrono::steady_clock::time_point since;  // identifies the search
    GhostQuery query;
  };
  struct Planned {
    MatchSettings settings;
    std::array<Seat, 2> seats;
    std::function<void()> over;  // after the verdict, besides MatchOver
  };

  void Refuse(Entry& e, std::string text);
  // Starts waiting, after storage has checked the identity of a ranked
  // player (on the work pool); or starts at once when unranked.
  // True when a pass should follow.
  bool Wait(Entry& e, std::chrono::steady_clock::time_point now);
  void IdentityChecked(uint64_t id, std::chrono::steady_clock::time_point since, Result<bool> may);
  // Closes a connection that has not said hello in time.
  void HelloTimedOut(uint64_t id);
  // One pairing pass, under the lock; the matches it pairs start on the work pool.
  void Pass();
  // Seats ghosts for `ghostWanted`, then starts every planned match with a
  // match number from storage.
  void Start(const std::vector<GhostWanted>& ghostWanted, std::vector<Planned>& planned);
  // Seats a stored ghost against each searcher that still waits; adds the
  // matches to `planned`.
  void SeatGhosts(const std::vector<GhostWanted>& wanted, std::vector<Planned>& planned);
  // The settings of a pair's match: the server's, or the searcher's
  // duration and runs for an unranked one.
  MatchSettings SettingsFor(bool ranked, Mode mode, Duration duration, int runs) const;
  // Puts a waiting entry into the cluster's pool (when there is one).
  void Pool(const Entry& e);
  void Unpool(uint64_t id);
  void MatchOver(const std::array<std::shared_ptr<Client>, 2>& seats, std::array<bool, 2> connected);
  // One seat back after a match: true when a pass should follow.
  bool Back(const std::shared_ptr<Client>& client, bool connected);

  const Options options_;
  MatchServices services_;
  const std::vector<proto::Event> events_;
  const std::string benchVersion_;

  std::mutex mu_;  // guards the members below
  std::map<uint64_t, Entry> entries_;
  std::shared_ptr<Timer> tick_;
  std::shared_ptr<SearchPool> pool_;  // cluster mode only
  bool stopped_ = false;
  uint64_t ghosts_ = 0;  // ghosts seated so far, for their client numbers
  // The ghosts seated, for Release: a ghost and its match hold each other
  // until the lobby takes the ghost back after the verdict.
  std::vector<std::weak_ptr<GhostPlayer>> seatedGhosts_;
};

}  // namespace strelvane::server
