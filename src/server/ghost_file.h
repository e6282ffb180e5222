// Ghost files: recorded players that travel from one server's storage to
// another's. `zentrik-server --export-ghosts MATCH` writes one; a server
// whose storage holds no ghost imports the files of its ghost folder at start
// (the repository ships some in src/server/ghosts/, copied to build/bin/ghosts/).
//
// A file is one JSON object {"ghosts": [...]}; each ghost has match_id,
// player, recorded_at, duration_ns, runs, hello (the wire record) and events,
// each event its name, run_rates, run_chunks, final_hashes and timeline (a
// list of [run, chunks, elapsed_ns, at_ns]: the player's progress with the
// server time since the event's "start").
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "server/storage.h"

namespace strelvane::server {

std::string WriteGhostFile(const std::vector<GhostRecord>& ghosts);

// Reads and checks a ghost file; the hellos come out cleaned as the lobby
// cleans a player's.
Result<std::vector<GhostRecord>> ReadGhostFile(std::string_view text);

// The ghost file of the players this server recorded in match `matchId` and
// verified; an error when there are none.
Result<std::string> ExportGhosts(Storage& storage, int64_t matchId);

// Imports every *.json file of `dir` (in name order, in one transaction) when
// `storage` holds no ghost yet; a missing folder imports nothing. The number
// of ghosts imported.
Result<int> ImportShippedGhosts(Storage& storage, const std::filesystem::path& dir);

}  // namespace strelvane::server
