// Where a rate stands among the stored results, read for the site.
#include "server/sql.h"
#include "server/storage.h"

namespace strelvane::server {

Result<RateStanding> Storage::RateStandingOf(std::string_view event, std::string_view cpu, double rate) {
  std::lock_guard lock(mu_);
  // Each row is one player's accepted result of the event; the player's
  // processor comes from the players table through the match's seat.
  Stmt st(db_,
          "SELECT count(*), "
          "coalesce(sum(e.rate < ?3), 0), "
          "coalesce(sum(p.cpu = ?2), 0), "
          "coalesce(sum(p.cpu = ?2 AND e.rate < ?3), 0) "
          "FROM match_events e JOIN matches m ON m.id = e.match_id "
          "JOIN players p ON p.id = CASE e.player WHEN 0 THEN m.player0 ELSE m.player1 END "
          "WHERE e.event = ?1 AND e.error = ''");
  st.Bind(1, event).Bind(2, cpu).Bind(3, rate);
  if (!st.Step()) return Fail(st.error() ? st.error() : Error("storage: standing: no row"));
  RateStanding out;
  out.allCount = st.Int(0);
  out.allBelow = st.Int(1);
  out.sameCount = st.Int(2);
  out.sameBelow = st.Int(3);
  return out;
}

}  // namespace strelvane::server
