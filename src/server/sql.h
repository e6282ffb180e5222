// The storage's SQL behind one interface, whichever database holds it: a
// connection runs schema scripts, prepares statements and takes
// transactions; a statement takes its parameters through Bind and reads its
// rows column by column. sql_sqlite and sql_postgres are the two backends,
// sql_dialect what their SQL texts differ in. Outside text only ever reaches
// SQL through Bind.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

namespace strelvane::server {

// The database server went away (or never answered): the connection is
// useless, and the same call may succeed on a new one. SQLite never fails so.
extern const ErrorKind kDatabaseAway;
// The database ended a transaction because it could not be ordered with
// another (a deadlock, say); the same call may succeed at once.
extern const ErrorKind kTransactionConflict;

enum class SqlBackend { kSqlite, kPostgres };

// One statement of a backend. Errors are kept: after the first, every call
// does nothing and error() tells it.
class SqlStatement {
 public:
  virtual ~SqlStatement() = default;
  // Parameters count from 1, in the order of their "?N" in the text.
  virtual void Bind(int i, int64_t v) = 0;
  virtual void Bind(int i, double v) = 0;
  virtual void Bind(int i, std::string_view v) = 0;
  // True while a row is available; false at the end or on error.
  virtual bool Step() = 0;
  virtual int64_t Int(int col) = 0;
  virtual double Real(int col) = 0;
  virtual std::string Text(int col) = 0;
  virtual Error error() const = 0;
};

// One open connection; used by one thread at a time.
class SqlConnection {
 public:
  virtual ~SqlConnection() = default;
  virtual SqlBackend backend() const = 0;
  // A statement of `sql`, whose parameters are written "?1", "?2", ...
  virtual std::unique_ptr<SqlStatement> Prepare(std::string_view sql) = 0;
  // Runs every statement of a script (schema text only; never player data).
  virtual Error ExecScript(std::string_view sql) = 0;
  // A transaction that writes: SQLite takes its one writer's lock at once.
  virtual Error Begin() = 0;
  // True once the connection was lost; it is closed and opened anew.
  virtual bool Lost() const = 0;
};

// A prepared statement with chained binds, for the storage code.
class Stmt {
 public:
  Stmt(SqlConnection& db, std::string_view sql) : st_(db.Prepare(sql)) {}

  Error error() const { return st_->error(); }
  Stmt& Bind(int i, int64_t v) {
    st_->Bind(i, v);
    return *this;
  }
  Stmt& Bind(int i, double v) {
    st_->Bind(i, v);
    return *this;
  }
  Stmt& Bind(int i, std::string_view v) {
    st_->Bind(i, v);
    return *this;
  }
  bool Step() { return st_->Step(); }
  // Runs a statement to its end (one that returns no rows, or whose rows are
  // not needed).
  Error Exec();
  int64_t Int(int col) { return st_->Int(col); }
  double Real(int col) { return st_->Real(col); }
  std::string Text(int col) { return st_->Text(col); }

 private:
  std::unique_ptr<SqlStatement> st_;
};

// Runs one statement without parameters.
Error Exec(SqlConnection& db, std::string_view sql);

// A transaction rolled back unless committed.
class Tx {
 public:
  explicit Tx(SqlConnection& db) : db_(db), err_(db.Begin()) {}
  ~Tx() {
    if (!done_ && !err_ && !db_.Lost()) Exec(db_, "ROLLBACK");
  }
  Tx(const Tx&) = delete;
  Tx& operator=(const Tx&) = delete;
  Error error() const { return err_; }
  Error Commit() {
    Error e = Exec(db_, "COMMIT");
    if (!e) done_ = true;
    return e;
  }

 private:
  SqlConnection& db_;
  Error err_;
  bool done_ = false;
};

}  // namespace strelvane::server
