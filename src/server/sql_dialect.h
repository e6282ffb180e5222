// What the storage's SQL says differently on SQLite and on PostgreSQL; the
// rest of its text is the subset both read alike.
#pragma once

#include <string>
#include <string_view>

#include "server/sql.h"

namespace strelvane::server {

// The rows of a JSON list of texts given as parameter `param`, one column
// named "value": "SELECT value FROM " + JsonTexts(...).
std::string JsonTexts(SqlBackend backend, int param);

// The seconds since the epoch of an RFC 3339 time written as `expr` (a
// column or a parameter), as a real number.
std::string EpochSeconds(SqlBackend backend, std::string_view expr);

// The end of a SELECT whose rows the transaction goes on to change: where
// several connections write at once (PostgreSQL), it locks them until the
// commit; SQLite's single writer needs nothing.
std::string_view ForUpdate(SqlBackend backend);

}  // namespace strelvane::server
