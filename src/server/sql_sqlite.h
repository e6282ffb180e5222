// The SQLite backend of sql.h: one file, opened for writing (made when
// missing, WAL journal, foreign keys on) or read-only.
#pragma once

#include <memory>
#include <string>

#include "base/error.h"
#include "server/sql.h"

namespace strelvane::server {

enum class SqliteMode { kWrite, kReadOnly };

Result<std::unique_ptr<SqlConnection>> OpenSqlite(const std::string& path, SqliteMode mode);

}  // namespace strelvane::server
