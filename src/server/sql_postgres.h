// The PostgreSQL backend of sql.h, over libpq: a connection from a
// postgres:// (or postgresql://) URL, statements sent with their parameters
// apart from the text (the protocol's unnamed prepared statement: one round
// trip, the values never parsed as SQL), every value as text.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "server/sql.h"

namespace strelvane::server {

// Whether a --db value names a PostgreSQL database rather than a file.
bool IsPostgresUrl(std::string_view db);

// The URL with its password, if any, replaced by "***": what logs show.
std::string RedactedUrl(std::string_view url);

// `sql` with its "?N" parameters written "$N" (and a bare "?" as the next
// number) outside quoted text and names.
std::string PostgresPlaceholders(std::string_view sql);

// A connection, or an error of kind kDatabaseAway when the server does not
// answer.
Result<std::unique_ptr<SqlConnection>> OpenPostgres(const std::string& url);

}  // namespace strelvane::server
