// A stored match read back into the wire records the site shows: both hellos
// and the verdict.
#pragma once

#include <array>
#include <optional>

#include "base/error.h"
#include "proto/records.h"
#include "server/storage.h"

namespace strelvane::server {

struct PastMatch {
  MatchRecord record;  // as stored (its hellos and verdict as JSON text)
  std::array<proto::Hello, 2> hellos;
  proto::MatchVerdict verdict;
};

// Match `id`, nullopt when there is none; an error when it cannot be read
// (the database fails, or its stored JSON does not parse).
Result<std::optional<PastMatch>> LoadPastMatch(Storage& storage, int64_t id);

}  // namespace strelvane::server
