#include "server/storage.h"

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

#include "base/json.h"
#include "proto/json_form.h"
#include "server/sql.h"
#include "server/timeline_json.h"
#include "sys/file.h"

namespace strelvane::server {
namespace {

using json = nlohmann::json;

// Schema steps; step i brings user_version from i to i + 1. Append, never edit.
constexpr std::string_view kMigrations[] = {
    R"sql(
CREATE TABLE players (
  id         INTEGER PRIMARY KEY,
  name       TEXT NOT NULL,
  machine    TEXT NOT NULL,
  cpu        TEXT NOT NULL,
  num_cpu    INTEGER NOT NULL,
  first_seen TEXT NOT NULL,
  UNIQUE (name, machine, cpu, num_cpu)
);
CREATE TABLE counters (
  name  TEXT PRIMARY KEY,
  value INTEGER NOT NULL
);
INSERT INTO counters (name, value) VALUES ('match', 0);
CREATE TABLE matches (
  id          INTEGER PRIMARY KEY,
  started_at  TEXT NOT NULL,
  ended_at    TEXT NOT NULL,
  mode        TEXT NOT NULL,
  ranked      INTEGER NOT NULL,
  player0     INTEGER NOT NULL REFERENCES players (id),
  player1     INTEGER NOT NULL REFERENCES players (id),
  hello0      TEXT NOT NULL,
  hello1      TEXT NOT NULL,
  duration_ns INTEGER NOT NULL,
  runs        INTEGER NOT NULL,
  verdict     TEXT NOT NULL,
  winner      INTEGER NOT NULL,
  decided_by  TEXT NOT NULL
);
CREATE TABLE match_events (
  match_id     INTEGER NOT NULL REFERENCES matches (id),
  seq          INTEGER NOT NULL,
  player       INTEGER NOT NULL,
  event        TEXT NOT NULL,
  seed         INTEGER NOT NULL,
  rate         REAL NOT NULL,
  error        TEXT NOT NULL,
  run_rates    TEXT NOT NULL,
  run_chunks   TEXT NOT NULL,
  final_hashes TEXT NOT NULL,
  timeline     TEXT NOT NULL,
  PRIMARY KEY (match_id, seq, player)
);
CREATE INDEX matches_player0 ON matches (player0);
CREATE INDEX matches_player1 ON matches (player1);
)sql",
    R"sql(
ALTER TABLE matches ADD COLUMN ghost TEXT NOT NULL DEFAULT '';
CREATE TABLE ghosts (
  id          INTEGER PRIMARY KEY,
  match_id    INTEGER NOT NULL,
  player      INTEGER NOT NULL,
  recorded_at TEXT NOT NULL,
  bench       TEXT NOT NULL,
  duration_ns INTEGER NOT NULL,
  runs        INTEGER NOT NULL,
  name        TEXT NOT NULL,
  machine     TEXT NOT NULL,
  hello       TEXT NOT NULL,
  imported    INTEGER NOT NULL
);
CREATE TABLE ghost_events (
  ghost_id     INTEGER NOT NULL REFERENCES ghosts (id),
  event        TEXT NOT NULL,
  run_rates    TEXT NOT NULL,
  run_chunks   TEXT NOT NULL,
  final_hashes TEXT NOT NULL,
  timeline     TEXT NOT NULL,
  PRIMARY KEY (ghost_id, event)
);
CREATE INDEX ghosts_by_values ON ghosts (bench, duration_ns, runs);
CREATE INDEX ghosts_by_match ON ghosts (match_id);
)sql",
    R"sql(
CREATE TABLE ranks (
  player         INTEGER PRIMARY KEY REFERENCES players (id),
  rp             INTEGER NOT NULL,
  ranked_matches INTEGER NOT NULL
);
CREATE TABLE best_rates (
  player INTEGER NOT NULL REFERENCES players (id),
  event  TEXT NOT NULL,
  rate   REAL NOT NULL,
  PRIMARY KEY (player, event)
);
CREATE INDEX best_rates_event ON best_rates (event, rate);
)sql",
    // Ghosts carry their whole identity and wait for the verifier; imported
    // ones count as verified, and recorded one-run ghosts go.
    R"sql(
ALTER TABLE ghosts ADD COLUMN cpu TEXT NOT NULL DEFAULT '';
ALTER TABLE ghosts ADD COLUMN num_cpu INTEGER NOT NULL DEFAULT 0;
ALTER TABLE ghosts ADD COLUMN verified INTEGER NOT NULL DEFAULT 0;
UPDATE ghosts SET cpu = coalesce(json_extract(hello, '$.cpu'), ''),
                  num_cpu = coalesce(json_extract(hello, '$.num_cpu'), 0), verified = imported;
DELETE FROM ghost_events WHERE ghost_id IN (SELECT id FROM ghosts WHERE imported = 0 AND runs < 2);
DELETE FROM ghosts WHERE imported = 0 AND runs < 2;
CREATE INDEX ghosts_unverified ON ghosts (id) WHERE verified = 0;
)sql",
    R"sql(
CREATE TABLE identity_keys (
  player     INTEGER PRIMARY KEY REFERENCES players (id),
  key_hash   TEXT NOT NULL,
  claimed_at TEXT NOT NULL
);
)sql",
};
static_assert(std::size(kMigrations) == Storage::kSchemaVersion);

}  // namespace

Result<std::unique_ptr<Storage>> Storage::Open(const std::string& path) {
  auto parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) {
    if (Error e = sys::makeDirs(parent)) return Fail(Error::Wrap("storage: ", e));
  }
  std::unique_ptr<Storage> s(new Storage());
  int rc = sqlite3_open_v2(path.c_str(), &s->db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) return Fail(SqlError(s->db_, "open " + path));
  sqlite3_busy_timeout(s->db_, 5000);
  {
    Stmt wal(s->db_, "PRAGMA journal_mode=WAL");
    if (!wal.Step() || wal.Text(0) != "wal") {
      return Fail(wal.error() ? wal.error() : Error("storage: " + path + ": WAL journal not available"));
    }
  }
  if (Error e = Exec(s->db_, "PRAGMA foreign_keys=ON")) return Fail(e);
  if (Error e = s->Migrate()) return Fail(Error::Wrap("storage: " + path + ": ", e));
  // In WAL mode readers see the last commit and never wait for the writer.
  rc = sqlite3_open_v2(path.c_str(), &s->reader_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) return Fail(SqlError(s->reader_, "open " + path + " for reading"));
  sqlite3_busy_timeout(s->reader_, 5000);
  if (Error e = s->LoadRates()) return Fail(Error::Wrap("storage: " + path + ": ", e));
  return s;
}

Storage::~Storage() {
  sqlite3_close_v2(reader_);
  sqlite3_close_v2(db_);
}

Error Storage::Migrate() {
  std::lock_guard lock(mu_);
  Tx tx(db_);
  if (tx.error()) return tx.error();
  Stmt get(db_, "PRAGMA user_version");
  if (!get.Step()) return get.error() ? get.error() : Error("no schema version");
  int64_t version = get.Int(0);
  if (version > kSchemaVersion) {
    return Error("schema version " + std::to_string(version) + " is newer than this server's " +
                 std::to_string(kSchemaVersion));
  }
  for (int64_t v = version; v < kSchemaVersion; ++v) {
    if (Error e = ExecScript(db_, kMigrations[v])) return e;
  }
  if (version != kSchemaVersion) {
    // PRAGMA takes no parameters; the value is our own constant.
    if (Error e = Exec(db_, "PRAGMA user_version=" + std::to_string(kSchemaVersion))) return e;
  }
  return tx.Commit();
}

Result<int64_t> Storage::NextMatchNumber() {
  std::lock_guard lock(mu_);
  Stmt st(db_, "UPDATE counters SET value = value + 1 WHERE name = 'match' RETURNING value");
  if (!st.Step()) return Fail(st.error() ? st.error() : Error("storage: match counter missing"));
  int64_t id = st.Int(0);
  if (Error e = st.Exec()) return Fail(e);
  return id;
}

Result<int64_t> Storage::PlayerId(const PlayerIdentity& p, const std::string& now) {
  Stmt ins(db_,
           "INSERT INTO players (name, machine, cpu, num_cpu, first_seen) VALUES (?1, ?2, ?3, ?4, ?5) "
           "ON CONFLICT (name, machine, cpu, num_cpu) DO NOTHING");
  ins.Bind(1, p.name).Bind(2, p.machine).Bind(3, p.cpu).Bind(4, int64_t{p.numCPU}).Bind(5, now);
  if (Error e = ins.Exec()) return Fail(e);
  Stmt get(db_, "SELECT id FROM players WHERE name = ?1 AND machine = ?2 AND cpu = ?3 AND num_cpu = ?4");
  get.Bind(1, p.name).Bind(2, p.machine).Bind(3, p.cpu).Bind(4, int64_t{p.numCPU});
  if (!get.Step()) return Fail(get.error() ? get.error() : Error("storage: player not found after insert"));
  return get.Int(0);
}

Error Storage::SaveMatch(const MatchRecord& m) {
  std::lock_guard lock(mu_);
  Tx tx(db_);
  if (tx.error()) return tx.error();
  std::string now = FormatRFC3339(std::chrono::system_clock::now());
  std::array<int64_t, 2> ids{};
  for (int i = 0; i < 2; ++i) {
    auto id = PlayerId(m.players[i], now);
    if (!id) return id.error();
    ids[i] = *id;
  }
  // A ranked match under an identity that another installation holds
  // moves no one's rank.
  bool ranked = m.ranked;
  if (ranked) {
    auto owned = ClaimIdentities(m, ids);
    if (!owned) return owned.error();
    ranked = *owned;
  }
  Stmt match(db_,
             "INSERT INTO matches (id, started_at, ended_at, mode, ranked, player0, player1, hello0, hello1, "
             "duration_ns, runs, verdict, winner, decided_by) "
             "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)");
  match.Bind(1, m.id).Bind(2, m.startedAt).Bind(3, now).Bind(4, m.mode).Bind(5, int64_t{ranked});
  match.Bind(6, ids[0]).Bind(7, ids[1]).Bind(8, m.hellos[0]).Bind(9, m.hellos[1]);
  match.Bind(10, m.durationNs).Bind(11, int64_t{m.runs}).Bind(12, m.verdict);
  match.Bind(13, int64_t{m.winner}).Bind(14, m.by);
  if (Error e = match.Exec()) return e;
  for (size_t seq = 0; seq < m.events.size(); ++seq) {
    const EventRecord& ev = m.events[seq];
    for (int p = 0; p < 2; ++p) {
      const PlayerEventRecord& r = ev.players[p];
      Stmt st(db_,
              "INSERT INTO match_events (match_id, seq, player, event, seed, rate, error, run_rates, "
              "run_chunks, final_hashes, timeline) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
      // The seed keeps its 64 bits in SQLite's signed integer.
      st.Bind(1, m.id).Bind(2, static_cast<int64_t>(seq)).Bind(3, int64_t{p}).Bind(4, ev.name);
      st.Bind(5, static_cast<int64_t>(ev.seed)).Bind(6, r.rate).Bind(7, r.error);
      st.Bind(8, json(r.runRates).dump()).Bind(9, json(r.runChunks).dump());
      st.Bind(10, json(r.finalHashes).dump()).Bind(11, TimelineJson(r.timeline).dump());
      if (Error e = st.Exec()) return e;
    }
  }
  if (m.ghost) {
    std::string info;
    proto::AppendJson(info, *m.ghost);
    Stmt st(db_, "UPDATE matches SET ghost = ?1 WHERE id = ?2");
    st.Bind(1, info).Bind(2, m.id);
    if (Error e = st.Exec()) return e;
  }
  if (Error e = RecordGhosts(m, ids)) return e;
  if (ranked) {
    if (Error e = MoveRanks(m, ids)) return e;
  }
  if (Error e = tx.Commit()) return e;
  for (const EventRecord& ev : m.events) {
    for (int p = 0; p < 2; ++p) {
      if (ev.players[p].error.empty()) rates_.Add(ev.name, m.players[p].cpu, ev.players[p].rate);
    }
  }
  return {};
}

Result<std::optional<MatchRecord>> Storage::LoadMatch(int64_t id) {
  std::lock_guard lock(readMu_);
  Stmt st(reader_,
          "SELECT m.started_at, m.mode, m.ranked, m.hello0, m.hello1, m.duration_ns, m.runs, m.verdict, "
          "m.winner, m.decided_by, a.name, a.machine, a.cpu, a.num_cpu, b.name, b.machine, b.cpu, b.num_cpu "
          "FROM matches m JOIN players a ON a.id = m.player0 JOIN players b ON b.id = m.player1 "
          "WHERE m.id = ?1");
  st.Bind(1, id);
  if (!st.Step()) {
    if (st.error()) return Fail(st.error());
    return std::optional<MatchRecord>();
  }
  MatchRecord m;
  m.id = id;
  m.startedAt = st.Text(0);
  m.mode = st.Text(1);
  m.ranked = st.Int(2) != 0;
  m.hellos = {st.Text(3), st.Text(4)};
  m.durationNs = st.Int(5);
  m.runs = static_cast<int>(st.Int(6));
  m.verdict = st.Text(7);
  m.winner = static_cast<int>(st.Int(8));
  m.by = st.Text(9);
  for (int p = 0; p < 2; ++p) {
    m.players[p] = {st.Text(10 + 4 * p), st.Text(11 + 4 * p), st.Text(12 + 4 * p),
                    static_cast<int>(st.Int(13 + 4 * p))};
  }
  Stmt ev(reader_,
          "SELECT seq, player, event, seed, rate, error, run_rates, run_chunks, final_hashes, timeline "
          "FROM match_events WHERE match_id = ?1 ORDER BY seq, player");
  ev.Bind(1, id);
  try {
    while (ev.Step()) {
      auto seq = static_cast<size_t>(ev.Int(0));
      int p = static_cast<int>(ev.Int(1));
      if (p < 0 || p > 1) return Fail("storage: match " + std::to_string(id) + ": bad player index");
      if (m.events.size() <= seq) m.events.resize(seq + 1);
      EventRecord& e = m.events[seq];
      e.name = ev.Text(2);
      e.seed = static_cast<uint64_t>(ev.Int(3));
      PlayerEventRecord& r = e.players[p];
      r.rate = ev.Real(4);
      r.error = ev.Text(5);
      r.runRates = json::parse(ev.Text(6)).get<std::vector<double>>();
      r.runChunks = json::parse(ev.Text(7)).get<std::vector<uint64_t>>();
      r.finalHashes = json::parse(ev.Text(8)).get<std::vector<std::string>>();
      r.timeline = TimelineOf(json::parse(ev.Text(9)));
    }
  } catch (const json::exception& e) {
    return Fail("storage: match " + std::to_string(id) + ": " + e.what());
  }
  if (ev.error()) return Fail(ev.error());
  Stmt ghost(reader_, "SELECT ghost FROM matches WHERE id = ?1 AND ghost != ''");
  ghost.Bind(1, id);
  if (ghost.Step()) {
    try {
      m.ghost.emplace();
      if (Error e = proto::ReadJson(json::parse(ghost.Text(0)), *m.ghost)) return Fail(e);
    } catch (const json::exception& e) {
      return Fail("storage: match " + std::to_string(id) + ": ghost: " + e.what());
    }
  }
  if (ghost.error()) return Fail(ghost.error());
  return std::optional<MatchRecord>(std::move(m));
}

}  // namespace strelvane::server
