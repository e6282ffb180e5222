// The server's storage: players and finished matches in one SQLite file (WAL
// journal) or in a PostgreSQL database. On SQLite, writes go through one
// connection and the site's reads through a second, read-only one, so that a
// page never waits for a match being stored and a write never waits for a
// page; on PostgreSQL, every call takes a connection of a pool. The schema is
// created and migrated on open (storage_migrations.cpp). A match is written
// in one transaction when its verdict is known, so a crash or kill never
// leaves a half-written match behind; chunk values are never stored. A match
// finished while the database is away is kept in memory and written when it
// returns (pending_matches.h). A player of a
// match may also be kept as a ghost (its accepted events, replayable from
// their progress timelines) that a lone casual searcher meets later, once the
// ghost verifier has recomputed every chunk of it (ghost_verifier.h).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/duration.h"
#include "base/error.h"
#include "proto/records.h"
#include "server/ranks.h"
#include "server/rate_table.h"

namespace strelvane::server {

class PendingMatches;
class Scheduler;
class SqlConnection;
class SqlPool;
class Timer;

// A player's identity: the same name on the same machine model is the same
// player.
struct PlayerIdentity {
  std::string name;
  std::string machine;
  std::string cpu;
  int numCPU = 0;
};

// The identity a (cleaned) hello claims.
inline PlayerIdentity IdentityOf(const proto::Hello& h) { return {h.Name, h.Machine, h.CPU, h.NumCPU}; }

// One "progress" of a player as the server received it.
struct ProgressPoint {
  int run = 0;
  uint64_t chunks = 0;
  int64_t elapsedNs = 0;  // the player's time since its run started
  int64_t atNs = 0;       // server time since the event's "start"
};

// What one player did in one event.
struct PlayerEventRecord {
  std::vector<double> runRates;
  std::vector<uint64_t> runChunks;
  std::vector<std::string> finalHashes;
  double rate = 0;    // the event's rate (median of the run rates)
  std::string error;  // why the result was rejected; empty when accepted
  std::vector<ProgressPoint> timeline;
};

struct EventRecord {
  std::string name;
  uint64_t seed = 0;
  std::array<PlayerEventRecord, 2> players;
};

struct MatchRecord {
  int64_t id = 0;
  std::string startedAt;  // RFC 3339
  std::string mode;       // "ranked", "casual" or "live"
  bool ranked = false;
  std::array<PlayerIdentity, 2> players;
  std::array<std::string, 2> hellos;  // each player's "hello" as JSON
  int64_t durationNs = 0;
  int runs = 0;
  std::vector<EventRecord> events;
  std::string verdict;  // the wire verdict as JSON
  int winner = -1;
  std::string by;
  // Set when one side was a ghost; that side never becomes a ghost again.
  std::optional<proto::GhostInfo> ghost;
  // Each player's identity key as the lobby keeps it (SHA-256, hexadecimal);
  // empty for none. A ranked match claims an unclaimed identity for its key.
  std::array<std::string, 2> keyHashes;
};

// One accepted event of a recorded player, as its ghost replays it.
struct GhostEvent {
  std::string event;
  std::vector<double> runRates;
  std::vector<uint64_t> runChunks;
  std::vector<std::string> finalHashes;
  std::vector<ProgressPoint> timeline;
};

// A player of an earlier match, replayable event by event.
struct GhostRecord {
  int64_t matchId = 0;     // the match it was recorded in
  int player = 0;          // its side in that match
  std::string recordedAt;  // RFC 3339: when that match started
  proto::Hello hello;      // its hello (name, machine, catalogue version, ...)
  int64_t durationNs = 0;
  int runs = 0;
  std::vector<GhostEvent> events;
};

// What a lone searcher can meet: a verified ghost of the same catalogue
// version and run settings that holds every event of the match, never one of
// its own identity.
struct GhostQuery {
  std::string bench;
  int64_t durationNs = 0;
  int runs = 0;
  std::vector<std::string> events;
  PlayerIdentity searcher;
};

// A recorded ghost waiting for the verifier, with the seed of each event.
struct UnverifiedGhost {
  int64_t id = 0;
  GhostRecord ghost;
  std::vector<uint64_t> seeds;  // one for each of ghost.events
};

// The ghost rules.
// A player is kept as a ghost only from a match of at least this many runs:
// the median of one run is that run alone.
inline constexpr int kGhostMinRuns = 2;
// ... and only once its identity has played this many stored matches against
// this many distinct identities (a match counts when both sides had an
// accepted event and neither was a ghost; this one included), so that two
// identities playing each other never become ghosts.
inline constexpr int kGhostMinMatches = 5;
inline constexpr int kGhostMinOpponents = 3;
// A search draws from the newest ghost of each of this many identities.
inline constexpr int kGhostChoices = 64;
// Verified recorded ghosts kept per catalogue version, run length and run
// count; the oldest beyond go when a new one is verified. Imported ghosts
// are neither counted nor pruned.
inline constexpr int kGhostsKept = 256;
// Ghosts waiting for the verifier at most: while this many wait, a stored
// match records none, so that a server storing matches faster than the
// verifier keeps up with them does not fill its disk with ghosts.
inline constexpr int kGhostsWaiting = 256;

// One line of the recent matches: what a list of results shows.
struct MatchSummary {
  int64_t id = 0;
  std::string startedAt;  // RFC 3339
  std::string mode;
  bool ranked = false;
  std::array<std::string, 2> names;
  std::array<int, 2> points{};
  int winner = -1;
  int ghost = -1;  // the side that was a ghost, -1 for none
};

// A player's standing in the ranks.
struct RankStanding {
  int64_t rp = kStartRP;
  int64_t rankedMatches = 0;
  double score = 0;  // CompositeScore of the player's best rates
};

struct StorageOptions {
  // PostgreSQL connections at most (SQLite has one writer and one reader).
  int poolSize = 4;
  // Finished matches kept in memory while the database is away.
  size_t pendingLimit = 1000;
};

class Storage {
 public:
  // Opens the database `db`: a postgres:// or postgresql:// URL, else an
  // SQLite file (created when missing, with its parent directory), and
  // brings the schema to the current version.
  static Result<std::unique_ptr<Storage>> Open(const std::string& db, const StorageOptions& options = {});
  ~Storage();
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;

  // A new match number, never handed out before (also across restarts).
  Result<int64_t> NextMatchNumber();
  // Writes a finished match with its players in one transaction; a ranked
  // match moves both players' ranks in the same transaction. While the
  // database is away the match waits in memory (no error) unless
  // pendingLimit matches already wait (an error).
  Error SaveMatch(const MatchRecord& match);
  // Writes the matches that wait for the database, oldest first, until the
  // database is away again; how many still wait.
  size_t FlushPending();
  // How many finished matches wait for the database.
  size_t PendingCount() const;
  // From now on, waiting matches are retried on `scheduler`'s pool with a
  // growing pause while the database stays away.
  void RetryOn(Scheduler* scheduler);
  // A stored match, or nullopt when there is none with this number.
  Result<std::optional<MatchRecord>> LoadMatch(int64_t id);
  // The `limit` most recent matches, newest (highest number) first.
  Result<std::vector<MatchSummary>> RecentMatches(int limit);
  // The accepted results of `event` (no error) against `rate`, for all
  // players and for those whose processor model is `cpu`; from memory.
  RateStanding RateStandingOf(std::string_view event, std::string_view cpu, double rate) const;
  // The player's standing; the starting one for a player without ranked
  // matches (or never seen).
  Result<RankStanding> Standing(const PlayerIdentity& player);
  // Whether a player with identity key `keyHash` (SHA-256, hexadecimal; empty
  // for none) may play ranked as `player`: true unless a ranked match claimed
  // the identity for another key.
  Result<bool> MayPlayRanked(const PlayerIdentity& player, std::string_view keyHash);

  // A verified ghost that fits `query`: the newest ghosts of the kGhostChoices
  // identities with the newest fits, one each, the `pick`-th modulo their
  // number; nullopt when none fits.
  Result<std::optional<GhostRecord>> FindGhost(const GhostQuery& query, uint64_t pick);
  // The oldest recorded ghost not yet verified, nullopt when none waits.
  Result<std::optional<int64_t>> OldestUnverifiedGhost();
  // That ghost with its seeds; an error when it cannot be read back or a
  // seed is missing.
  Result<UnverifiedGhost> LoadUnverifiedGhost(int64_t ghostId);
  // Lets FindGhost draw the ghost, and prunes its catalogue version and run
  // settings to kGhostsKept.
  Error GhostVerified(int64_t ghostId);
  // Deletes a ghost.
  Error DropGhost(int64_t ghostId);
  // The verified ghosts this server recorded in one match (not imported ones).
  Result<std::vector<GhostRecord>> GhostsOfMatch(int64_t matchId);
  // Adds ghosts recorded elsewhere, in one transaction.
  Error ImportGhosts(const std::vector<GhostRecord>& ghosts);
  // How many ghosts are stored.
  Result<int64_t> GhostCount();

  // The schema version this program writes.
  static constexpr int kSchemaVersion = 6;

 private:
  explicit Storage(const StorageOptions& options);
  // Applies the schema steps the database lacks, each in a transaction.
  static Error Migrate(SqlConnection& db);
  // Fills the rate table from the stored matches.
  Error LoadRates();
  // SaveMatch's transaction; `endedAt` (RFC 3339) is when the verdict came.
  Error WriteMatch(SqlConnection& db, const MatchRecord& match, const std::string& endedAt);
  // The match's accepted results into the rate table, once it is stored.
  void AddRates(const MatchRecord& match);
  void ScheduleRetry();
  static Result<int64_t> PlayerId(SqlConnection& db, const PlayerIdentity& player, const std::string& now);
  // Inside SaveMatch's transaction: each side's claim on its identity for
  // its key; false when a side plays under an identity claimed by another.
  static Result<bool> ClaimIdentities(SqlConnection& db, const MatchRecord& match, const std::array<int64_t, 2>& ids);
  // Inside SaveMatch's transaction: RP, ranked match counts and best rates.
  static Error MoveRanks(SqlConnection& db, const MatchRecord& match, const std::array<int64_t, 2>& ids);
  // Inside SaveMatch's transaction: the players of the match kept as ghosts
  // by the ghost rules, unverified; `ids` are their player rows.
  static Error RecordGhosts(SqlConnection& db, const MatchRecord& match, const std::array<int64_t, 2>& ids);
  // Whether a player has played enough matches against enough identities.
  static Result<bool> Seasoned(SqlConnection& db, int64_t playerId);
  static Error DeleteGhost(SqlConnection& db, int64_t ghostId);
  static Error InsertGhost(SqlConnection& db, const GhostRecord& ghost, bool imported);
  static Result<GhostRecord> LoadGhost(SqlConnection& db, int64_t ghostId);

  // SQLite: the writing connection alone, and the reading one; PostgreSQL:
  // one pool for both.
  std::shared_ptr<SqlPool> writers_;
  std::shared_ptr<SqlPool> readers_;
  RateTable rates_;
  std::unique_ptr<PendingMatches> pending_;
  std::mutex retryMu_;  // guards what follows
  Scheduler* scheduler_ = nullptr;
  std::shared_ptr<Timer> retry_;  // armed while matches wait
  Duration retryPause_;
};

}  // namespace strelvane::server
