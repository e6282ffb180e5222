// The server's storage: players and finished matches in one SQLite file (WAL
// journal). The schema is created and migrated on open. A match is written in
// one transaction when its verdict is known, so a crash or kill never leaves a
// half-written match behind; chunk values are never stored.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

struct sqlite3;

namespace strelvane::server {

// A player's identity: the same name on the same machine model is the same
// player.
struct PlayerIdentity {
  std::string name;
  std::string machine;
  std::string cpu;
  int numCPU = 0;
};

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
};

// One line of the recent matches: what a list of results shows.
struct MatchSummary {
  int64_t id = 0;
  std::string startedAt;  // RFC 3339
  std::string mode;
  bool ranked = false;
  std::array<std::string, 2> names;
  std::array<int, 2> points{};
  int winner = -1;
};

class Storage {
 public:
  // Opens (creating when missing) the database and its parent directory, and
  // brings the schema to the current version.
  static Result<std::unique_ptr<Storage>> Open(const std::string& path);
  ~Storage();
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;

  // A new match number, never handed out before (also across restarts).
  Result<int64_t> NextMatchNumber();
  // Writes a finished match with its players in one transaction.
  Error SaveMatch(const MatchRecord& match);
  // A stored match, or nullopt when there is none with this number.
  Result<std::optional<MatchRecord>> LoadMatch(int64_t id);
  // The `limit` most recent matches, newest (highest number) first.
  Result<std::vector<MatchSummary>> RecentMatches(int limit);

  // The schema version this program writes.
  static constexpr int kSchemaVersion = 1;

 private:
  explicit Storage(sqlite3* db) : db_(db) {}
  Error Migrate();
  Result<int64_t> PlayerId(const PlayerIdentity& player, const std::string& now);

  std::mutex mu_;  // one statement sequence at a time on the connection
  sqlite3* db_;
};

}  // namespace strelvane::server
