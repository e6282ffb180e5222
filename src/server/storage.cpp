/*
 * Opens the match database, writes finished matches to it and reads them back, with every
 * statement run through a SqlPool. SaveMatch has WriteMatch store a match in one transaction and
 * then adds its rates to the table in memory. When the database is away the match goes to pending_
 * instead, and a timer armed by ScheduleRetry runs FlushPending on the scheduler until none is
 * left. retryMu_ guards the timer, its pause and the scheduler pointer. The pools exist only once
 * Open has set them, so a Storage is usable only as Open returns it.
 */
#include "server/storage.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

#include "base/json.h"
#include "proto/json_form.h"
#include "server/log.h"
#include "server/pending_matches.h"
#include "server/scheduler.h"
#include "server/sql.h"
#include "server/sql_pool.h"
#include "server/sql_postgres.h"
#include "server/sql_sqlite.h"
#include "server/timeline_json.h"
#include "sys/file.h"

namespace strelvane::server {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// The pause before a call that found the database away is tried again.
constexpr auto kReconnectPause = 200ms;
// The pauses between retries of the matches that wait for the database:
// doubled after each failed one, up to the longest.
constexpr Duration kFirstRetryPause = 500ms;
// With these values the pauses run 0.5, 1, 2, 4, 8 and then 10 seconds, as 16 is cut to the
// longest.
constexpr Duration kLongestRetryPause = 10s;

}  // namespace

Storage::Storage(const StorageOptions& options)
    : pending_(std::make_unique<PendingMatches>(options.pendingLimit)), retryPause_(kFirstRetryPause) {}

Result<std::unique_ptr<Storage>> Storage::Open(const std::string& db, const StorageOptions& options) {
  std::unique_ptr<Storage> s(new Storage(options));
  if (IsPostgresUrl(db)) {
    s->writers_ = std::make_shared<SqlPool>([db] { return OpenPostgres(db); }, options.poolSize, kReconnectPause);
    s->readers_ = s->writers_;
  } else {
    auto parent = std::filesystem::path(db).parent_path();
    if (!parent.empty()) {
      if (Error e = sys::makeDirs(parent)) return Fail(Error::Wrap("storage: ", e));
    }
    // Opened here, not when first needed: the file must exist and be
    // migrated before the read-only connection opens it.
    auto writer = OpenSqlite(db, SqliteMode::kWrite);
    if (!writer) return Fail(writer.error());
    // std::function needs a copyable callable, which a lambda holding a unique_ptr is not, so the
    // connection sits behind a shared_ptr. The pool's first open moves it out and leaves null; a
    // later one opens the file anew.
    auto first = std::make_shared<std::unique_ptr<SqlConnection>>(std::move(*writer));
    s->writers_ = std::make_shared<SqlPool>(
        [db, first]() -> Result<std::unique_ptr<SqlConnection>> {
          if (*first) return std::move(*first);
          return OpenSqlite(db, SqliteMode::kWrite);
        },
        1, kReconnectPause);
    s->readers_ = std::make_shared<SqlPool>([db] { return OpenSqlite(db, SqliteMode::kReadOnly); }, 1,
                                            kReconnectPause);
  }
  const std::string shown = IsPostgresUrl(db) ? RedactedUrl(db) : db;
  // The schema must be in place before LoadRates, which reads the stored matches.
  if (Error e = s->writers_->Run([](SqlConnection& c) { return Migrate(c); })) {
    return Fail(Error::Wrap("storage: " + shown + ": ", e));
  }
  if (Error e = s->LoadRates()) return Fail(Error::Wrap("storage: " + shown + ": ", e));
  return s;
}

Storage::~Storage() {
  std::lock_guard lock(retryMu_);
  if (retry_) retry_->Cancel();
  // No last attempt is made to write these; a caller that wants one calls FlushPending before the
  // Storage goes.
  if (const size_t left = pending_->size(); left > 0) {
    Logf("warning: %zu finished match(es) not stored: the database did not come back before the server stopped",
         left);
  }
}

Result<int64_t> Storage::NextMatchNumber() {
  return writers_->Run([](SqlConnection& db) -> Result<int64_t> {
    // Adding and reading in one statement keeps two callers from getting the same number: with 41
    // stored, one gets 42 and the next 43. A call that the pool repeats may skip a number.
    Stmt st(db, "UPDATE counters SET value = value + 1 WHERE name = 'match' RETURNING value");
    if (!st.Step()) return Fail(st.error() ? st.error() : Error("storage: match counter missing"));
    int64_t id = st.Int(0);
    if (Error e = st.Exec()) return Fail(e);
    return id;
  });
}

Result<int64_t> Storage::PlayerId(SqlConnection& db, const PlayerIdentity& p, const std::string& now) {
  // An identity already known is left untouched, first_seen included. DO NOTHING returns no row in
  // that case, so the id comes from a second query that serves both cases.
  Stmt ins(db,
           "INSERT INTO players (name, machine, cpu, num_cpu, first_seen) VALUES (?1, ?2, ?3, ?4, ?5) "
           "ON CONFLICT (name, machine, cpu, num_cpu) DO NOTHING");
  ins.Bind(1, p.name).Bind(2, p.machine).Bind(3, p.cpu).Bind(4, int64_t{p.numCPU}).Bind(5, now);
  if (Error e = ins.Exec()) return Fail(e);
  Stmt get(db, "SELECT id FROM players WHERE name = ?1 AND machine = ?2 AND cpu = ?3 AND num_cpu = ?4");
  get.Bind(1, p.name).Bind(2, p.machine).Bind(3, p.cpu).Bind(4, int64_t{p.numCPU});
  if (!get.Step()) return Fail(get.error() ? get.error() : Error("storage: player not found after insert"));
  return get.Int(0);
}

Error Storage::SaveMatch(const MatchRecord& m) {
  // Taken once, before the first attempt, and kept with a waiting match, so ended_at is the time
  // of the save even when the row is written much later.
  const std::string now = FormatRFC3339(std::chrono::system_clock::now());
  Error e = writers_->Run([&](SqlConnection& db) { return WriteMatch(db, m, now); });
  if (!e) {
    AddRates(m);
    return {};
  }
  // Only an absent database puts the match in the queue, after Run's second attempt; any other
  // error goes to the caller.
  if (!e.Is(kDatabaseAway)) return e;
  if (!pending_->Add({m, now})) {
    return Error::Wrap("the database is away and " + std::to_string(pending_->limit()) +
                           " finished matches already wait for it: ",
                       e);
  }
  Logf("match %lld: kept in memory until the database is back (%zu waiting): %s", static_cast<long long>(m.id),
       pending_->size(), e.text().c_str());
  ScheduleRetry();
  return {};
}

size_t Storage::FlushPending() {
  while (auto p = pending_->Take()) {
    const MatchRecord& m = p->match;
    Error e = writers_->Run([&](SqlConnection& db) { return WriteMatch(db, m, p->endedAt); });
    if (e.Is(kDatabaseAway)) {
      pending_->PutBack(std::move(*p));
      return pending_->size();
    }
    // Reached for a match that was stored and for one refused for another reason. The latter is
    // logged and dropped, so that it does not hold up those behind it.
    pending_->Done();
    if (e) {
      Logf("match %lld: not stored: %s", static_cast<long long>(m.id), e.text().c_str());
    } else {
      AddRates(m);
      Logf("match %lld: stored now that the database is back", static_cast<long long>(m.id));
    }
  }
  return 0;
}

size_t Storage::PendingCount() const { return pending_->size(); }

void Storage::RetryOn(Scheduler* scheduler) {
  {
    std::lock_guard lock(retryMu_);
    scheduler_ = scheduler;
  }
  // Called with retryMu_ released, as ScheduleRetry locks it and a std::mutex cannot be locked
  // twice by one thread. This picks up matches that were waiting before there was a scheduler.
  if (pending_->size() > 0) ScheduleRetry();
}

void Storage::ScheduleRetry() {
  std::lock_guard lock(retryMu_);
  // retry_ stays set from arming until the flush has ended, so calls in between add no second
  // timer.
  if (scheduler_ == nullptr || retry_) return;
  retry_ = scheduler_->After(retryPause_, [this] {
    // The timer only hands the work on, since FlushPending may wait long for the database.
    scheduler_->Spawn([this] {
      const size_t left = FlushPending();
      {
        std::lock_guard done(retryMu_);
        // Cleared before the ScheduleRetry below, which would otherwise return at once; the inner
        // block releases the mutex that it takes.
        retry_.reset();
        retryPause_ = left > 0 ? std::min(retryPause_ * 2, kLongestRetryPause) : kFirstRetryPause;
      }
      if (left > 0) ScheduleRetry();
    });
  });
}

void Storage::AddRates(const MatchRecord& m) {
  for (const EventRecord& ev : m.events) {
    for (int p = 0; p < 2; ++p) {
      // A result with an error text was rejected and does not count. SaveMatch and FlushPending
      // come here only after the commit, so a WriteMatch that the pool repeats is still counted
      // once.
      if (ev.players[p].error.empty()) rates_.Add(ev.name, m.players[p].cpu, ev.players[p].rate);
    }
  }
}

Error Storage::WriteMatch(SqlConnection& db, const MatchRecord& m, const std::string& now) {
  // Each return before Commit gives up the whole match. The pool may run this function twice for
  // one match, so it changes nothing in the Storage itself.
  Tx tx(db);
  if (tx.error()) return tx.error();
  std::array<int64_t, 2> ids{};
  for (int i = 0; i < 2; ++i) {
    auto id = PlayerId(db, m.players[i], now);
    if (!id) return id.error();
    ids[i] = *id;
  }
  // A ranked match under an identity that another installation holds
  // moves no one's rank.
  bool ranked = m.ranked;
  if (ranked) {
    auto owned = ClaimIdentities(db, m, ids);
    if (!owned) return owned.error();
    // On false the match is still stored, but as unranked: the insert below writes this value, not
    // m.ranked, and MoveRanks is skipped.
    ranked = *owned;
  }
  Stmt match(db,
             "INSERT INTO matches (id, started_at, ended_at, mode, ranked, player0, player1, hello0, hello1, "
             "duration_ns, runs, verdict, winner, decided_by) "
             "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)");
  match.Bind(1, m.id).Bind(2, m.startedAt).Bind(3, now).Bind(4, m.mode).Bind(5, int64_t{ranked});
  match.Bind(6, ids[0]).Bind(7, ids[1]).Bind(8, m.hellos[0]).Bind(9, m.hellos[1]);
  match.Bind(10, m.durationNs).Bind(11, int64_t{m.runs}).Bind(12, m.verdict);
  match.Bind(13, int64_t{m.winner}).Bind(14, m.by);
  if (Error e = match.Exec()) return e;
  // One row per event and side: three events make six rows, seq 0 to 2 with player 0 and 1 each.
  // LoadMatch puts them together again by these two columns.
  for (size_t seq = 0; seq < m.events.size(); ++seq) {
    const EventRecord& ev = m.events[seq];
    for (int p = 0; p < 2; ++p) {
      const PlayerEventRecord& r = ev.players[p];
      Stmt st(db,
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
    Stmt st(db, "UPDATE matches SET ghost = ?1 WHERE id = ?2");
    st.Bind(1, info).Bind(2, m.id);
    if (Error e = st.Exec()) return e;
  }
  // Follows the match and event rows because the ghost rules count this match among the stored
  // ones.
  if (Error e = RecordGhosts(db, m, ids)) return e;
  if (ranked) {
    if (Error e = MoveRanks(db, m, ids)) return e;
  }
  return tx.Commit();
}

Result<std::optional<MatchRecord>> Storage::LoadMatch(int64_t id) {
  return readers_->Run([&](SqlConnection& db) -> Result<std::optional<MatchRecord>> {
    Stmt st(db,
            "SELECT m.started_at, m.mode, m.ranked, m.hello0, m.hello1, m.duration_ns, m.runs, m.verdict, "
            "m.winner, m.decided_by, a.name, a.machine, a.cpu, a.num_cpu, b.name, b.machine, b.cpu, b.num_cpu "
            "FROM matches m JOIN players a ON a.id = m.player0 JOIN players b ON b.id = m.player1 "
            "WHERE m.id = ?1");
    st.Bind(1, id);
    // False means either no row or a failure, and only error() tells them apart. An unknown number
    // gives an empty optional, not an error.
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
    Stmt ev(db,
            "SELECT seq, player, event, seed, rate, error, run_rates, run_chunks, final_hashes, timeline "
            "FROM match_events WHERE match_id = ?1 ORDER BY seq, player");
    ev.Bind(1, id);
    try {
      while (ev.Step()) {
        auto seq = static_cast<size_t>(ev.Int(0));
        int p = static_cast<int>(ev.Int(1));
        if (p < 0 || p > 1) return Fail("storage: match " + std::to_string(id) + ": bad player index");
        // Both rows of an event share one entry: the row of player 0 grows the vector and that of
        // player 1 finds it there. A gap in seq would leave an empty event.
        if (m.events.size() <= seq) m.events.resize(seq + 1);
        EventRecord& e = m.events[seq];
        e.name = ev.Text(2);
        // Undoes the cast in WriteMatch: a seed of 2^64 - 1 is stored as -1 and comes back whole.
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
    // The loop also ends when a step fails; without this check a partial list would pass for the
    // whole match.
    if (ev.error()) return Fail(ev.error());
    Stmt ghost(db, "SELECT ghost FROM matches WHERE id = ?1 AND ghost != ''");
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
  });
}

}  // namespace strelvane::server
