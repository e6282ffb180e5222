/*
 * Runs statements to their end: Exec steps past the rows, then error() tells an end from a
 * failure.
 */
#include "server/sql.h"

namespace strelvane::server {

const ErrorKind kDatabaseAway{"database away"};
const ErrorKind kTransactionConflict{"transaction conflict"};

Error Stmt::Exec() {
  while (Step()) {
  }
  return error();
}

Error Exec(SqlConnection& db, std::string_view sql) { return Stmt(db, sql).Exec(); }

}  // namespace strelvane::server
