// Ranks in the database: RP and the count of ranked matches per player, and
// each player's best accepted rate per event (for the composite score).
#include "server/ranks.h"
#include "server/sql.h"
#include "server/storage.h"

namespace strelvane::server {

Error Storage::MoveRanks(const MatchRecord& m, const std::array<int64_t, 2>& ids) {
  // One player on both sides (the pairing never does it) moves nothing.
  if (ids[0] == ids[1]) return {};
  std::array<int64_t, 2> rp{kStartRP, kStartRP};
  for (int p = 0; p < 2; ++p) {
    Stmt get(db_, "SELECT rp FROM ranks WHERE player = ?1");
    get.Bind(1, ids[p]);
    if (get.Step()) rp[p] = get.Int(0);
    if (get.error()) return get.error();
  }
  const auto change = RankChange(rp, m.winner);
  for (int p = 0; p < 2; ++p) {
    Stmt put(db_,
             "INSERT INTO ranks (player, rp, ranked_matches) VALUES (?1, ?2, 1) "
             "ON CONFLICT (player) DO UPDATE SET rp = ?2, ranked_matches = ranked_matches + 1");
    put.Bind(1, ids[p]).Bind(2, rp[p] + change[p]);
    if (Error e = put.Exec()) return e;
  }
  for (const EventRecord& ev : m.events) {
    for (int p = 0; p < 2; ++p) {
      const PlayerEventRecord& r = ev.players[p];
      if (!r.error.empty() || !(r.rate > 0)) continue;
      Stmt best(db_,
                "INSERT INTO best_rates (player, event, rate) VALUES (?1, ?2, ?3) "
                "ON CONFLICT (player, event) DO UPDATE SET rate = max(rate, excluded.rate)");
      best.Bind(1, ids[p]).Bind(2, ev.name).Bind(3, r.rate);
      if (Error e = best.Exec()) return e;
    }
  }
  return {};
}

Result<RankStanding> Storage::Standing(const PlayerIdentity& player) {
  std::lock_guard lock(mu_);
  RankStanding out;
  Stmt get(db_,
           "SELECT r.rp, r.ranked_matches FROM players p JOIN ranks r ON r.player = p.id "
           "WHERE p.name = ?1 AND p.machine = ?2 AND p.cpu = ?3 AND p.num_cpu = ?4");
  get.Bind(1, player.name).Bind(2, player.machine).Bind(3, player.cpu).Bind(4, int64_t{player.numCPU});
  if (get.Step()) {
    out.rp = get.Int(0);
    out.rankedMatches = get.Int(1);
  }
  if (get.error()) return Fail(get.error());
  Stmt rates(db_,
             "SELECT b.rate, (SELECT max(rate) FROM best_rates WHERE event = b.event) "
             "FROM players p JOIN best_rates b ON b.player = p.id "
             "WHERE p.name = ?1 AND p.machine = ?2 AND p.cpu = ?3 AND p.num_cpu = ?4");
  rates.Bind(1, player.name).Bind(2, player.machine).Bind(3, player.cpu).Bind(4, int64_t{player.numCPU});
  std::vector<EventBest> best;
  while (rates.Step()) best.push_back({rates.Real(0), rates.Real(1)});
  if (rates.error()) return Fail(rates.error());
  out.score = CompositeScore(best);
  return out;
}

}  // namespace strelvane::server
