#include "server/sql_dialect.h"

namespace strelvane::server {

std::string JsonTexts(SqlBackend backend, int param) {
  const std::string p = "?" + std::to_string(param);
  if (backend == SqlBackend::kSqlite) return "json_each(" + p + ")";
  return "json_array_elements_text(CAST(" + p + " AS json)) AS value";
}

std::string EpochSeconds(SqlBackend backend, std::string_view expr) {
  if (backend == SqlBackend::kSqlite) return "((julianday(" + std::string(expr) + ") - 2440587.5) * 86400.0)";
  return "extract(epoch FROM CAST(" + std::string(expr) + " AS timestamptz))";
}

// Not FOR UPDATE: that one also waits for the key-share locks that the
// foreign keys of a match being stored take on its players' rows, and two
// matches of the same players would each wait for the other.
std::string_view ForUpdate(SqlBackend backend) {
  return backend == SqlBackend::kSqlite ? "" : " FOR NO KEY UPDATE";
}

}  // namespace strelvane::server
