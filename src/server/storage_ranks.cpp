// Ranks in the database: RP and the count of ranked matches per player, and
// each player's best accepted rate per event (for the composite score).
#include <chrono>

#include "server/ranks.h"
#include "server/sql.h"
#include "server/sql_dialect.h"
#include "server/sql_pool.h"
#include "server/storage.h"

namespace strelvane::server {

Error Storage::MoveRanks(SqlConnection& db, const MatchRecord& m, const std::array<int64_t, 2>& ids) {
  // One player on both sides (the pairing never does it) moves nothing.
  if (ids[0] == ids[1]) return {};
  // Where connections write side by side, the two players' rows stay locked
  // until the commit, so that no other match reads their ranks or their
  // meetings before this one has moved them; locked in the order of their
  // numbers, so that two matches never each hold a row the other waits for.
  Stmt lock(db, "SELECT id FROM players WHERE id IN (?1, ?2) ORDER BY id" + std::string(ForUpdate(db.backend())));
  lock.Bind(1, ids[0]).Bind(2, ids[1]);
  if (Error e = lock.Exec()) return e;
  std::array<int64_t, 2> rp{kStartRP, kStartRP};
  std::array<int64_t, 2> ranked{0, 0};
  for (int p = 0; p < 2; ++p) {
    Stmt get(db, "SELECT rp, ranked_matches FROM ranks WHERE player = ?1");
    get.Bind(1, ids[p]);
    if (get.Step()) {
      rp[p] = get.Int(0);
      ranked[p] = get.Int(1);
    }
    if (get.error()) return get.error();
  }
  // The pair's other ranked matches that started within the window before
  // this one's start (or after it: two connections may play at once).
  Stmt met(db,
           "SELECT count(*) FROM matches WHERE ranked = 1 AND id != ?1 "
           "AND ((player0 = ?2 AND player1 = ?3) OR (player0 = ?3 AND player1 = ?2)) "
           "AND " + EpochSeconds(db.backend(), "started_at") + " > " + EpochSeconds(db.backend(), "?4") + " - ?5");
  const double windowS = std::chrono::duration<double>(kRepeatWindow).count();
  met.Bind(1, m.id).Bind(2, ids[0]).Bind(3, ids[1]).Bind(4, m.startedAt).Bind(5, windowS);
  if (!met.Step()) return met.error() ? met.error() : Error("storage: no count of earlier meetings");
  const int64_t repeats = met.Int(0);
  const auto change = RankChange(rp, m.winner, {RankWeight(repeats, ranked[1]), RankWeight(repeats, ranked[0])});
  for (int p = 0; p < 2; ++p) {
    Stmt put(db,
             "INSERT INTO ranks (player, rp, ranked_matches) VALUES (?1, ?2, 1) "
             "ON CONFLICT (player) DO UPDATE SET rp = ?2, ranked_matches = ranks.ranked_matches + 1");
    put.Bind(1, ids[p]).Bind(2, rp[p] + change[p]);
    if (Error e = put.Exec()) return e;
  }
  for (const EventRecord& ev : m.events) {
    for (int p = 0; p < 2; ++p) {
      const PlayerEventRecord& r = ev.players[p];
      if (!r.error.empty() || !(r.rate > 0)) continue;
      Stmt best(db,
                "INSERT INTO best_rates (player, event, rate) VALUES (?1, ?2, ?3) "
                "ON CONFLICT (player, event) DO UPDATE SET rate = CASE WHEN excluded.rate > best_rates.rate "
                "THEN excluded.rate ELSE best_rates.rate END");
      best.Bind(1, ids[p]).Bind(2, ev.name).Bind(3, r.rate);
      if (Error e = best.Exec()) return e;
    }
  }
  return {};
}

Result<RankStanding> Storage::Standing(const PlayerIdentity& player) {
  return readers_->Run([&](SqlConnection& db) -> Result<RankStanding> {
    RankStanding out;
    Stmt get(db,
             "SELECT r.rp, r.ranked_matches FROM players p JOIN ranks r ON r.player = p.id "
             "WHERE p.name = ?1 AND p.machine = ?2 AND p.cpu = ?3 AND p.num_cpu = ?4");
    get.Bind(1, player.name).Bind(2, player.machine).Bind(3, player.cpu).Bind(4, int64_t{player.numCPU});
    if (get.Step()) {
      out.rp = get.Int(0);
      out.rankedMatches = get.Int(1);
    }
    if (get.error()) return Fail(get.error());
    // The reference: the kReferenceRank-th highest best rate of the event, else
    // (fewer players) the lowest; both read from the index on (event, rate).
    Stmt rates(db,
               "SELECT b.rate, coalesce("
               "  (SELECT rate FROM best_rates WHERE event = b.event ORDER BY rate DESC LIMIT 1 OFFSET ?5), "
               "  (SELECT min(rate) FROM best_rates WHERE event = b.event)) "
               "FROM players p JOIN best_rates b ON b.player = p.id "
               "WHERE p.name = ?1 AND p.machine = ?2 AND p.cpu = ?3 AND p.num_cpu = ?4");
    rates.Bind(1, player.name).Bind(2, player.machine).Bind(3, player.cpu).Bind(4, int64_t{player.numCPU});
    rates.Bind(5, int64_t{kReferenceRank - 1});
    std::vector<EventBest> best;
    while (rates.Step()) best.push_back({rates.Real(0), rates.Real(1)});
    if (rates.error()) return Fail(rates.error());
    out.score = CompositeScore(best);
    return out;
  });
}

}  // namespace strelvane::server
