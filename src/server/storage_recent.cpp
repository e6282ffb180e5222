// The list of recent matches, read for the site.
#include <nlohmann/json.hpp>

#include "server/sql.h"
#include "server/sql_pool.h"
#include "server/storage.h"

namespace strelvane::server {

// Lists the newest matches first, by id and not by start time.
Result<std::vector<MatchSummary>> Storage::RecentMatches(int limit) {
  return readers_->Run([&](SqlConnection& db) -> Result<std::vector<MatchSummary>> {
    Stmt st(db,
            "SELECT m.id, m.started_at, m.mode, m.ranked, a.name, b.name, m.verdict, m.winner, m.ghost "
            "FROM matches m JOIN players a ON a.id = m.player0 JOIN players b ON b.id = m.player1 "
            "ORDER BY m.id DESC LIMIT ?1");
    st.Bind(1, int64_t{limit});
    std::vector<MatchSummary> out;
    while (st.Step()) {
      MatchSummary m;
      m.id = st.Int(0);
      m.startedAt = st.Text(1);
      m.mode = st.Text(2);
      m.ranked = st.Int(3) != 0;
      m.names = {st.Text(4), st.Text(5)};
      m.winner = static_cast<int>(st.Int(7));
      // The points live in the stored verdict; a verdict that does not read
      // leaves them 0 rather than hiding the match.
      const auto verdict = nlohmann::json::parse(st.Text(6), nullptr, false);
      // Parsing with exceptions turned off yields a discarded value for broken text. That is not
      // an object, so the row passes by here without a throw.
      if (verdict.is_object()) {
        const auto points = verdict.find("points");
        if (points != verdict.end() && points->is_array() && points->size() == 2) {
          for (size_t p = 0; p < 2; ++p) {
            // Each entry is checked alone: [3, null] sets the first to 3 and leaves the second at
            // 0.
            if ((*points)[p].is_number_integer()) m.points[p] = (*points)[p].get<int>();
          }
        }
      }
      // Text that is not a JSON object leaves m.ghost at its initial value.
      const auto ghost = nlohmann::json::parse(st.Text(8), nullptr, false);
      if (ghost.is_object()) {
        const auto player = ghost.find("player");
        // An object without a whole-number player still marks the match as a ghost's, with seat 0.
        m.ghost = player != ghost.end() && player->is_number_integer() ? player->get<int>() : 0;
      }
      out.push_back(std::move(m));
    }
    if (st.error()) return Fail(st.error());
    return out;
  });
}

}  // namespace strelvane::server
