// Fills a zentrik-server database with made-up finished matches, to measure
// the server against a large history (relay_load --db FILE --standing N):
//
//   fill_matches --db FILE [--matches N] [--players P]
//
// Each match has two of P players (20 processor models among them) and
// every catalogue event with an accepted result of a random rate for both;
// no progress, runs or ghosts. Written in one transaction, so 100,000
// matches take a few seconds. The file must not exist yet.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "match/catalogue.h"
#include "server/storage.h"

using namespace strelvane;

namespace {

bool Ok(sqlite3* db, int rc, const char* what) {
  if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
  fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
  return false;
}

bool Exec(sqlite3* db, const char* sql) { return Ok(db, sqlite3_exec(db, sql, nullptr, nullptr, nullptr), sql); }

// Runs a prepared statement once with its bound values and resets it.
bool Step(sqlite3* db, sqlite3_stmt* st, const char* what) {
  const bool ok = Ok(db, sqlite3_step(st), what);
  sqlite3_reset(st);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::string path;
  long matches = 100000, players = 1000;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!strcmp(argv[i], "--db")) path = argv[i + 1];
    else if (!strcmp(argv[i], "--matches")) matches = std::max(1L, atol(argv[i + 1]));
    else if (!strcmp(argv[i], "--players")) players = std::max(2L, atol(argv[i + 1]));
  }
  if (path.empty() || std::filesystem::exists(path)) {
    fprintf(stderr, "usage: fill_matches --db NEW-FILE [--matches N] [--players P]\n");
    return 2;
  }
  {
    // The schema as the server makes it.
    auto storage = server::Storage::Open(path);
    if (!storage) {
      fprintf(stderr, "%s\n", storage.error().text().c_str());
      return 1;
    }
  }
  const auto began = std::chrono::steady_clock::now();
  sqlite3* db = nullptr;
  if (!Ok(db, sqlite3_open(path.c_str(), &db), "open")) return 1;
  if (!Exec(db, "BEGIN")) return 1;
  sqlite3_stmt* player = nullptr;
  sqlite3_stmt* match = nullptr;
  sqlite3_stmt* event = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO players (id, name, machine, cpu, num_cpu, first_seen) "
                     "VALUES (?1, 'player' || ?1, 'rig', 'CPU model ' || (?1 % 20), 8, '2026-12-01T00:00:00Z')",
                     -1, &player, nullptr);
  sqlite3_prepare_v2(db,
                     "INSERT INTO matches (id, started_at, ended_at, mode, ranked, player0, player1, hello0, hello1, "
                     "duration_ns, runs, verdict, winner, decided_by) VALUES (?1, '2026-12-01T00:00:00Z', "
                     "'2026-12-01T00:03:00Z', 'casual', 0, ?2, ?3, '{}', '{}', 10000000000, 2, '{}', 0, 'points')",
                     -1, &match, nullptr);
  sqlite3_prepare_v2(db,
                     "INSERT INTO match_events (match_id, seq, player, event, seed, rate, error, run_rates, "
                     "run_chunks, final_hashes, timeline) VALUES (?1, ?2, ?3, ?4, 1, ?5, '', '[]', '[]', '[]', '[]')",
                     -1, &event, nullptr);
  for (long p = 1; p <= players; ++p) {
    sqlite3_bind_int64(player, 1, p);
    if (!Step(db, player, "player")) return 1;
  }
  std::mt19937_64 random(1);
  std::uniform_int_distribution<long> pick(1, players);
  std::lognormal_distribution<double> rate(5, 0.5);
  const auto events = match::Catalogue();
  for (long m = 1; m <= matches; ++m) {
    const long a = pick(random);
    long b = pick(random);
    if (b == a) b = a % players + 1;
    sqlite3_bind_int64(match, 1, m);
    sqlite3_bind_int64(match, 2, a);
    sqlite3_bind_int64(match, 3, b);
    if (!Step(db, match, "match")) return 1;
    for (size_t seq = 0; seq < events.size(); ++seq) {
      for (int side = 0; side < 2; ++side) {
        sqlite3_bind_int64(event, 1, m);
        sqlite3_bind_int64(event, 2, static_cast<sqlite3_int64>(seq));
        sqlite3_bind_int64(event, 3, side);
        sqlite3_bind_text(event, 4, events[seq].Name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(event, 5, rate(random));
        if (!Step(db, event, "event")) return 1;
      }
    }
  }
  const std::string counter = "UPDATE counters SET value = " + std::to_string(matches) + " WHERE name = 'match'";
  if (!Exec(db, counter.c_str()) || !Exec(db, "COMMIT")) return 1;
  sqlite3_finalize(player);
  sqlite3_finalize(match);
  sqlite3_finalize(event);
  sqlite3_close(db);
  printf("%ld matches of %zu events, %ld players, in %.1f s\n", matches, events.size(), players,
         std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
  return 0;
}
