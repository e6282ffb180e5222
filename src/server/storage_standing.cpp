// Where a rate stands among the stored results, read for the site from the
// rate table, which is filled here when storage opens.
#include "server/sql.h"
#include "server/sql_pool.h"
#include "server/storage.h"

namespace strelvane::server {

Error Storage::LoadRates() {
  return readers_->Run([&](SqlConnection& db) -> Error {
    // Each row is one player's accepted result of an event; the player's
    // processor comes from the players table through the match's seat.
    Stmt st(db,
            "SELECT e.event, p.cpu, e.rate "
            "FROM match_events e JOIN matches m ON m.id = e.match_id "
            "JOIN players p ON p.id = CASE e.player WHEN 0 THEN m.player0 ELSE m.player1 END "
            "WHERE e.error = ''");
    std::vector<RateTable::Result> results;
    while (st.Step()) results.push_back({st.Text(0), st.Text(1), st.Real(2)});
    if (st.error()) return st.error();
    rates_.AddAll(results);
    return {};
  });
}

RateStanding Storage::RateStandingOf(std::string_view event, std::string_view cpu, double rate) const {
  return rates_.Of(event, cpu, rate);
}

}  // namespace strelvane::server
