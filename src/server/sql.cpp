#include "server/sql.h"

namespace strelvane::server {

Error SqlError(sqlite3* db, std::string_view what) {
  return Error("storage: " + std::string(what) + ": " + sqlite3_errmsg(db));
}

Stmt::Stmt(sqlite3* db, std::string_view sql) : db_(db) {
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &st_, nullptr) != SQLITE_OK) {
    err_ = SqlError(db, "prepare");
  }
}

Stmt& Stmt::Bind(int i, int64_t v) {
  if (!err_ && sqlite3_bind_int64(st_, i, v) != SQLITE_OK) err_ = SqlError(db_, "bind");
  return *this;
}

Stmt& Stmt::Bind(int i, double v) {
  if (!err_ && sqlite3_bind_double(st_, i, v) != SQLITE_OK) err_ = SqlError(db_, "bind");
  return *this;
}

Stmt& Stmt::Bind(int i, std::string_view v) {
  if (!err_ &&
      sqlite3_bind_text(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT) != SQLITE_OK) {
    err_ = SqlError(db_, "bind");
  }
  return *this;
}

bool Stmt::Step() {
  if (err_) return false;
  int rc = sqlite3_step(st_);
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) err_ = SqlError(db_, "step");
  return false;
}

Error Stmt::Exec() {
  while (Step()) {
  }
  return err_;
}

std::string Stmt::Text(int col) {
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
  return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(st_, col))) : std::string();
}

Error Exec(sqlite3* db, std::string_view sql) {
  Stmt st(db, sql);
  return st.Exec();
}

Error ExecScript(sqlite3* db, std::string_view sql) {
  std::string text(sql);
  const char* rest = text.c_str();
  while (*rest != '\0') {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, rest, -1, &st, &rest) != SQLITE_OK) return SqlError(db, "schema");
    if (st == nullptr) break;  // trailing white space
    int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) return SqlError(db, "schema");
  }
  return {};
}

}  // namespace strelvane::server
