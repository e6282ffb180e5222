// The ghosts in the database: recorded from stored matches by the ghost
// rules, verified or dropped by the ghost verifier, pruned, imported from
// ghost files, drawn for a lone searcher.
#include <nlohmann/json.hpp>

#include "base/json.h"
#include "proto/json_form.h"
#include "server/sql.h"
#include "server/sql_dialect.h"
#include "server/sql_pool.h"
#include "server/storage.h"
#include "server/timeline_json.h"

namespace strelvane::server {
namespace {

using json = nlohmann::json;

// The events of a player that its ghost can replay: accepted, with every run
// and a progress timeline to pace them.
std::vector<GhostEvent> Replayable(const MatchRecord& m, int player) {
  std::vector<GhostEvent> out;
  for (const EventRecord& ev : m.events) {
    const PlayerEventRecord& r = ev.players[player];
    // Rates and chunks must hold one entry per run: with m.runs at 3, an event with two rates is
    // passed over. Testing m.runs first keeps a zero or negative count away from the cast to
    // size_t.
    if (!r.error.empty() || m.runs <= 0 || r.runRates.size() != static_cast<size_t>(m.runs) ||
        r.runChunks.size() != r.runRates.size() || r.timeline.empty()) {
      continue;
    }
    out.push_back({ev.name, r.runRates, r.runChunks, r.finalHashes, r.timeline});
  }
  return out;
}

}  // namespace

// Opens no transaction of its own. Too few runs, a full queue, nothing replayable or an unseasoned
// player mean no ghost and no error. An error can come after seat 0's ghost was inserted, so
// undoing that is up to the caller.
Error Storage::RecordGhosts(SqlConnection& db, const MatchRecord& m, const std::array<int64_t, 2>& ids) {
  if (m.runs < kGhostMinRuns) return {};
  // The inner LIMIT stops the count at kGhostsWaiting, so a full queue is recognised without
  // counting beyond it.
  Stmt waiting(db, "SELECT count(*) FROM (SELECT 1 FROM ghosts WHERE verified = 0 LIMIT ?1) AS w");
  waiting.Bind(1, int64_t{kGhostsWaiting});
  if (!waiting.Step()) return waiting.error() ? waiting.error() : Error("storage: no count of waiting ghosts");
  if (waiting.Int(0) >= kGhostsWaiting) return {};
  for (int p = 0; p < 2; ++p) {
    // A seat that a ghost played is passed over, so a replay is not recorded as a new ghost.
    if (m.ghost && m.ghost->Player == p) continue;
    GhostRecord g;
    g.events = Replayable(m, p);
    if (g.events.empty()) continue;
    auto seasoned = Seasoned(db, ids[p]);
    if (!seasoned) return seasoned.error();
    if (!*seasoned) continue;
    g.matchId = m.id;
    g.player = p;
    g.recordedAt = m.startedAt;
    g.durationNs = m.durationNs;
    g.runs = m.runs;
    try {
      // Text that is not JSON throws and is reported below with the player's number; JSON that
      // does not fit a hello comes back from ReadJson as an Error.
      if (Error e = proto::ReadJson(json::parse(m.hellos[p]), g.hello)) return e;
    } catch (const json::exception& e) {
      return Error(std::string("storage: hello of player ") + std::to_string(p) + ": " + e.what());
    }
    g.hello.Host.reset();  // a standby host's session is not the ghost's
    if (Error e = InsertGhost(db, g, false)) return e;
  }
  return {};
}

Result<bool> Storage::Seasoned(SqlConnection& db, int64_t player) {
  // A match counts when both sides had an accepted event and neither side
  // was a ghost: a player who leaves at once, or a recording, is nobody's
  // opponent. The limits end the scan early for a player of many matches.
  Stmt st(db,
          "WITH counted AS (SELECT CASE WHEN m.player0 = ?1 THEN m.player1 ELSE m.player0 END AS opponent "
          "  FROM matches m WHERE (m.player0 = ?1 OR m.player1 = ?1) AND m.player0 != m.player1 "
          "  AND m.ghost = '' "
          "  AND EXISTS (SELECT 1 FROM match_events e "
          "              WHERE e.match_id = m.id AND e.player = 0 AND e.error = '') "
          "  AND EXISTS (SELECT 1 FROM match_events e "
          "              WHERE e.match_id = m.id AND e.player = 1 AND e.error = '')) "
          "SELECT (SELECT count(*) FROM (SELECT 1 FROM counted LIMIT ?2) AS c), "
          "       (SELECT count(*) FROM (SELECT DISTINCT opponent FROM counted LIMIT ?3) AS o)");
  // The LIMITs are the thresholds themselves: if kGhostMinMatches were 5, a player of 200 matches
  // would count 5, which still passes the test below.
  st.Bind(1, player).Bind(2, int64_t{kGhostMinMatches}).Bind(3, int64_t{kGhostMinOpponents});
  if (!st.Step()) return Fail(st.error() ? st.error() : Error("storage: no match count"));
  return st.Int(0) >= kGhostMinMatches && st.Int(1) >= kGhostMinOpponents;
}

// Writes the ghost's row, then one row per event under the id the database returns. It opens no
// transaction, so a failure between the inserts leaves part of a ghost unless the caller's
// transaction covers them. ?12 fills both imported and verified: an imported ghost starts
// verified, a recorded one waits with 0.
Error Storage::InsertGhost(SqlConnection& db, const GhostRecord& g, bool imported) {
  std::string hello;
  proto::AppendJson(hello, g.hello);
  Stmt st(
      db,
      "INSERT INTO ghosts (match_id, player, recorded_at, bench, duration_ns, runs, name, machine, cpu, "
      "num_cpu, hello, imported, verified) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?12) "
      "RETURNING id");
  st.Bind(1, g.matchId).Bind(2, int64_t{g.player}).Bind(3, g.recordedAt).Bind(4, g.hello.Bench);
  st.Bind(5, g.durationNs).Bind(6, int64_t{g.runs}).Bind(7, g.hello.Name).Bind(8, g.hello.Machine);
  st.Bind(9, g.hello.CPU).Bind(10, int64_t{g.hello.NumCPU}).Bind(11, hello).Bind(12, int64_t{imported});
  if (!st.Step()) return st.error() ? st.error() : Error("storage: ghost not inserted");
  const int64_t id = st.Int(0);
  if (Error e = st.Exec()) return e;
  for (size_t seq = 0; seq < g.events.size(); ++seq) {
    const GhostEvent& ev = g.events[seq];
    Stmt e(db,
           "INSERT INTO ghost_events (ghost_id, seq, event, run_rates, run_chunks, final_hashes, timeline) "
           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    e.Bind(1, id).Bind(2, static_cast<int64_t>(seq)).Bind(3, ev.event).Bind(4, json(ev.runRates).dump());
    e.Bind(5, json(ev.runChunks).dump()).Bind(6, json(ev.finalHashes).dump()).Bind(7, TimelineJson(ev.timeline).dump());
    if (Error err = e.Exec()) return err;
  }
  return {};
}

// Loads verified and waiting ghosts alike, so callers that care must filter first. Name, machine,
// processor and bench are not read from their columns but come back inside the hello JSON; the
// columns serve the queries. An unknown id is an error.
Result<GhostRecord> Storage::LoadGhost(SqlConnection& db, int64_t ghostId) {
  Stmt st(db, "SELECT match_id, player, recorded_at, duration_ns, runs, hello FROM ghosts WHERE id = ?1");
  st.Bind(1, ghostId);
  if (!st.Step())
    return Fail(st.error() ? st.error() : Error("storage: no ghost " + std::to_string(ghostId)));
  GhostRecord g;
  g.matchId = st.Int(0);
  g.player = static_cast<int>(st.Int(1));
  g.recordedAt = st.Text(2);
  g.durationNs = st.Int(3);
  g.runs = static_cast<int>(st.Int(4));
  const std::string what = "storage: ghost " + std::to_string(ghostId) + ": ";
  Stmt ev(db,
          "SELECT event, run_rates, run_chunks, final_hashes, timeline FROM ghost_events WHERE ghost_id = ?1 "
          "ORDER BY seq");
  ev.Bind(1, ghostId);
  try {
    if (Error e = proto::ReadJson(json::parse(st.Text(5)), g.hello)) return Fail(Error::Wrap(what, e));
    while (ev.Step()) {
      GhostEvent& e = g.events.emplace_back();
      e.event = ev.Text(0);
      e.runRates = json::parse(ev.Text(1)).get<std::vector<double>>();
      e.runChunks = json::parse(ev.Text(2)).get<std::vector<uint64_t>>();
      e.finalHashes = json::parse(ev.Text(3)).get<std::vector<std::string>>();
      e.timeline = TimelineOf(json::parse(ev.Text(4)));
    }
  } catch (const json::exception& e) {
    return Fail(what + e.what());
  }
  // Step returns false at the end and on failure alike; without this check a read that broke off
  // would pass as a ghost with fewer events.
  if (ev.error()) return Fail(ev.error());
  return g;
}

// Draws only among verified ghosts of the same bench, duration and run count. The searcher's own
// identity is left out only where all four fields match, so the same name on another machine can
// still be an opponent. No fitting ghost gives an empty optional, not an error.
Result<std::optional<GhostRecord>> Storage::FindGhost(const GhostQuery& q, uint64_t pick) {
  return writers_->Run([&](SqlConnection& db) -> Result<std::optional<GhostRecord>> {
    // One ghost per identity, its newest that fits; many ghosts of a few
    // identities take no more of the draw than one each. The events travel
    // as one JSON list parameter, never as SQL text.
    const PlayerIdentity& me = q.searcher;
    // The fragment reads parameter 8 and goes into the query twice: to count the wanted events a
    // ghost has, and the wanted events themselves. For the list a, b, a DISTINCT leaves 2, so a
    // ghost with a, b and c fits and one with only a does not.
    const std::string events = "SELECT DISTINCT value FROM " + JsonTexts(db.backend(), 8);
    Stmt st(db,
            "SELECT max(g.id) AS newest FROM ghosts g WHERE g.verified = 1 AND g.bench = ?1 "
            "AND g.duration_ns = ?2 AND g.runs = ?3 "
            "AND NOT (g.name = ?4 AND g.machine = ?5 AND g.cpu = ?6 AND g.num_cpu = ?7) "
            "AND (SELECT count(*) FROM ghost_events e WHERE e.ghost_id = g.id AND e.event IN (" +
                events + ")) = (SELECT count(*) FROM (" + events + ") AS wanted) " +
                "GROUP BY g.name, g.machine, g.cpu, g.num_cpu ORDER BY newest DESC LIMIT ?9");
    st.Bind(1, q.bench).Bind(2, q.durationNs).Bind(3, int64_t{q.runs}).Bind(4, me.name).Bind(5, me.machine);
    st.Bind(6, me.cpu).Bind(7, int64_t{me.numCPU});
    st.Bind(8, json(q.events).dump()).Bind(9, int64_t{kGhostChoices});
    std::vector<int64_t> ids;
    while (st.Step()) ids.push_back(st.Int(0));
    if (st.error()) return Fail(st.error());
    if (ids.empty()) return std::optional<GhostRecord>();
    // pick may be any number: 7 with three candidates gives index 1, the second newest. The modulo
    // needs the check above that ids is not empty.
    auto g = LoadGhost(db, ids[pick % ids.size()]);
    if (!g) return Fail(g.error());
    return std::optional<GhostRecord>(std::move(*g));
  });
}

Result<std::vector<GhostRecord>> Storage::GhostsOfMatch(int64_t matchId) {
  return writers_->Run([&](SqlConnection& db) -> Result<std::vector<GhostRecord>> {
    // An imported ghost also carries a match_id, taken from its record, which could equal that of
    // a match stored here; imported = 0 keeps it out.
    Stmt st(db, "SELECT id FROM ghosts WHERE match_id = ?1 AND imported = 0 AND verified = 1 ORDER BY player");
    st.Bind(1, matchId);
    std::vector<int64_t> ids;
    while (st.Step()) ids.push_back(st.Int(0));
    if (st.error()) return Fail(st.error());
    std::vector<GhostRecord> out;
    for (int64_t id : ids) {
      auto g = LoadGhost(db, id);
      if (!g) return Fail(g.error());
      out.push_back(std::move(*g));
    }
    return out;
  });
}

// Takes the lowest id among the waiting ghosts; an empty optional means that none waits. Imported
// ghosts do not show up, being inserted as verified.
Result<std::optional<int64_t>> Storage::OldestUnverifiedGhost() {
  return writers_->Run([](SqlConnection& db) -> Result<std::optional<int64_t>> {
    Stmt st(db, "SELECT id FROM ghosts WHERE verified = 0 ORDER BY id LIMIT 1");
    if (st.Step()) return std::optional<int64_t>(st.Int(0));
    if (st.error()) return Fail(st.error());
    return std::optional<int64_t>();
  });
}

// Pairs each event with its seed from the match, so seeds[i] belongs to events[i]. One missing
// seed fails the whole load.
Result<UnverifiedGhost> Storage::LoadUnverifiedGhost(int64_t ghostId) {
  return writers_->Run([&](SqlConnection& db) -> Result<UnverifiedGhost> {
    auto g = LoadGhost(db, ghostId);
    if (!g) return Fail(g.error());
    UnverifiedGhost out{ghostId, std::move(*g), {}};
    // The seeds were the match's: the ghost keeps none of its own.
    for (const GhostEvent& ev : out.ghost.events) {
      Stmt st(db, "SELECT seed FROM match_events WHERE match_id = ?1 AND player = ?2 AND event = ?3");
      st.Bind(1, out.ghost.matchId).Bind(2, int64_t{out.ghost.player}).Bind(3, ev.event);
      if (!st.Step()) {
        return Fail(st.error() ? st.error()
                               : Error("storage: ghost " + std::to_string(ghostId) + ": no stored seed for " +
                                       ev.event));
      }
      // The database hands the seed back as a signed number and the cast restores the upper half
      // of the range: -1 becomes 18446744073709551615.
      out.seeds.push_back(static_cast<uint64_t>(st.Int(0)));
    }
    return out;
  });
}

// Marks the ghost and prunes its group, the recorded ghosts of the same bench, duration and runs,
// in one transaction that commits only after every step succeeded. Imported ghosts neither count
// nor go. The ghost just marked can itself be pruned when kGhostsKept newer ones are already
// verified.
Error Storage::GhostVerified(int64_t ghostId) {
  return writers_->Run([&](SqlConnection& db) -> Error {
    Tx tx(db);
    if (tx.error()) return tx.error();
    Stmt mark(db, "UPDATE ghosts SET verified = 1 WHERE id = ?1 RETURNING bench, duration_ns, runs");
    mark.Bind(1, ghostId);
    if (!mark.Step()) return mark.error() ? mark.error() : Error("storage: no ghost " + std::to_string(ghostId));
    const std::string bench = mark.Text(0);
    const int64_t durationNs = mark.Int(1);
    const int64_t runs = mark.Int(2);
    if (Error e = mark.Exec()) return e;
    // Newest first; those after the first kGhostsKept go.
    Stmt kept(db,
              "SELECT id FROM ghosts WHERE imported = 0 AND verified = 1 AND bench = ?1 AND duration_ns = ?2 "
              "AND runs = ?3 ORDER BY id DESC");
    kept.Bind(1, bench).Bind(2, durationNs).Bind(3, runs);
    std::vector<int64_t> pruned;
    // n counts from 0: with a kGhostsKept of 2 and ids 9, 7, 4, only 4 goes. The ids are gathered
    // first, so no row is deleted while the query still reads.
    for (int64_t n = 0; kept.Step(); ++n) {
      if (n >= kGhostsKept) pruned.push_back(kept.Int(0));
    }
    if (kept.error()) return kept.error();
    for (int64_t id : pruned) {
      if (Error e = DeleteGhost(db, id)) return e;
    }
    return tx.Commit();
  });
}

Error Storage::DropGhost(int64_t ghostId) {
  return writers_->Run([&](SqlConnection& db) -> Error {
    Tx tx(db);
    if (tx.error()) return tx.error();
    if (Error e = DeleteGhost(db, ghostId)) return e;
    return tx.Commit();
  });
}

// Event rows go before the ghost they point to. The caller's transaction must cover both deletes,
// or a failure between them leaves a ghost without events.
Error Storage::DeleteGhost(SqlConnection& db, int64_t ghostId) {
  Stmt events(db, "DELETE FROM ghost_events WHERE ghost_id = ?1");
  events.Bind(1, ghostId);
  if (Error e = events.Exec()) return e;
  Stmt ghost(db, "DELETE FROM ghosts WHERE id = ?1");
  ghost.Bind(1, ghostId);
  return ghost.Exec();
}

// All or nothing: one failed insert returns before Commit. The ghosts go in as verified, so they
// skip the verifier's queue, and nothing is pruned here.
Error Storage::ImportGhosts(const std::vector<GhostRecord>& ghosts) {
  return writers_->Run([&](SqlConnection& db) -> Error {
    Tx tx(db);
    if (tx.error()) return tx.error();
    for (const GhostRecord& g : ghosts) {
      if (Error e = InsertGhost(db, g, true)) return e;
    }
    return tx.Commit();
  });
}

Result<int64_t> Storage::GhostCount() {
  return writers_->Run([](SqlConnection& db) -> Result<int64_t> {
    Stmt st(db, "SELECT count(*) FROM ghosts");
    if (!st.Step()) return Fail(st.error() ? st.error() : Error("storage: no ghost count"));
    return st.Int(0);
  });
}

}  // namespace strelvane::server
