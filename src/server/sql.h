// Small owners of SQLite's handles for the storage files: a prepared
// statement with bound parameters, a transaction, a schema script. Outside
// text only ever reaches SQL through Bind.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace strelvane::server {

Error SqlError(sqlite3* db, std::string_view what);

// A prepared statement, finalized on every way out.
class Stmt {
 public:
  Stmt(sqlite3* db, std::string_view sql);
  ~Stmt() { sqlite3_finalize(st_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  Error error() const { return err_; }
  Stmt& Bind(int i, int64_t v);
  Stmt& Bind(int i, double v);
  Stmt& Bind(int i, std::string_view v);
  // True while a row is available; false at the end or on error (see error()).
  bool Step();
  // Runs a statement that returns no rows.
  Error Exec();
  int64_t Int(int col) { return sqlite3_column_int64(st_, col); }
  double Real(int col) { return sqlite3_column_double(st_, col); }
  std::string Text(int col);

 private:
  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
  Error err_;
};

Error Exec(sqlite3* db, std::string_view sql);

// A transaction rolled back unless committed.
class Tx {
 public:
  explicit Tx(sqlite3* db) : db_(db) { err_ = Exec(db, "BEGIN IMMEDIATE"); }
  ~Tx() {
    if (!done_ && !err_) Exec(db_, "ROLLBACK");
  }
  Error error() const { return err_; }
  Error Commit() {
    Error e = Exec(db_, "COMMIT");
    if (!e) done_ = true;
    return e;
  }

 private:
  sqlite3* db_;
  Error err_;
  bool done_ = false;
};

// Runs every statement of a script (schema text only; never player data).
Error ExecScript(sqlite3* db, std::string_view sql);

}  // namespace strelvane::server
