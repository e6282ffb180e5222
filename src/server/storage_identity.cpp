// Identity claims: the first ranked match under a name, machine and
// processor binds that identity to the key its player showed; from then on
// only that key plays ranked under it.
#include <chrono>

#include "base/json.h"
#include "server/sql.h"
#include "server/sql_pool.h"
#include "server/storage.h"

namespace strelvane::server {

Result<bool> Storage::ClaimIdentities(SqlConnection& db, const MatchRecord& m, const std::array<int64_t, 2>& ids) {
  const std::string now = FormatRFC3339(std::chrono::system_clock::now());
  bool owned = true;
  for (int p = 0; p < 2; ++p) {
    const std::string& key = m.keyHashes[p];
    if (!key.empty()) {
      Stmt claim(db,
                 "INSERT INTO identity_keys (player, key_hash, claimed_at) VALUES (?1, ?2, ?3) "
                 "ON CONFLICT (player) DO NOTHING");
      claim.Bind(1, ids[p]).Bind(2, key).Bind(3, now);
      if (Error e = claim.Exec()) return Fail(e);
    }
    Stmt get(db, "SELECT key_hash FROM identity_keys WHERE player = ?1");
    get.Bind(1, ids[p]);
    if (get.Step() && get.Text(0) != key) owned = false;
    if (get.error()) return Fail(get.error());
  }
  return owned;
}

Result<bool> Storage::MayPlayRanked(const PlayerIdentity& player, std::string_view keyHash) {
  return readers_->Run([&](SqlConnection& db) -> Result<bool> {
    Stmt get(db,
             "SELECT k.key_hash FROM players p JOIN identity_keys k ON k.player = p.id "
             "WHERE p.name = ?1 AND p.machine = ?2 AND p.cpu = ?3 AND p.num_cpu = ?4");
    get.Bind(1, player.name).Bind(2, player.machine).Bind(3, player.cpu).Bind(4, int64_t{player.numCPU});
    if (get.Step()) return get.Text(0) == keyHash;
    if (get.error()) return Fail(get.error());
    return true;
  });
}

}  // namespace strelvane::server
