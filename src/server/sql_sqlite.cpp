/*
 * Runs SQL on one SQLite file behind the same interfaces as the PostgreSQL backend. OpenSqlite
 * makes the connection and sets it up. Its statements compile when prepared, keep their first
 * error and ignore binds and steps after it, so a caller can check error() once at the end. A
 * connection is opened without a mutex of its own and serves one thread at a time, which SqlPool
 * provides by lending it to one call.
 */
#include "server/sql_sqlite.h"

#include <sqlite3.h>

namespace strelvane::server {
namespace {

// How long a statement waits for another connection's lock.
constexpr int kBusyTimeoutMs = 5000;

Error SqliteError(sqlite3* db, std::string_view what) {
  // sqlite3_errmsg describes the latest call on db, so this must run before any other. The error
  // is given neither of the kinds for which SqlPool::Run repeats a call.
  return Error("storage: " + std::string(what) + ": " + sqlite3_errmsg(db));
}

class SqliteStatement : public SqlStatement {
 public:
  SqliteStatement(sqlite3* db, std::string_view sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &st_, nullptr) != SQLITE_OK) {
      err_ = SqliteError(db, "prepare");
    }
  }
  ~SqliteStatement() override { sqlite3_finalize(st_); }
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  void Bind(int i, int64_t v) override {
    if (!err_ && sqlite3_bind_int64(st_, i, v) != SQLITE_OK) err_ = SqliteError(db_, "bind");
  }
  void Bind(int i, double v) override {
    if (!err_ && sqlite3_bind_double(st_, i, v) != SQLITE_OK) err_ = SqliteError(db_, "bind");
  }
  void Bind(int i, std::string_view v) override {
    // SQLITE_TRANSIENT makes SQLite copy the text at once, so v need not outlive the call.
    if (!err_ && sqlite3_bind_text(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT) != SQLITE_OK) {
      err_ = SqliteError(db_, "bind");
    }
  }
  bool Step() override {
    if (err_) return false;
    int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) err_ = SqliteError(db_, "step");
    return false;
  }
  int64_t Int(int col) override { return sqlite3_column_int64(st_, col); }
  double Real(int col) override { return sqlite3_column_double(st_, col); }
  std::string Text(int col) override {
    // The text is asked for before its length, since a conversion to UTF-8 may change the byte
    // count. It is copied because the next step invalidates the pointer; NULL gives an empty
    // string.
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(st_, col))) : std::string();
  }
  Error error() const override { return err_; }

 private:
  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
  Error err_;
};

class SqliteConnection : public SqlConnection {
 public:
  SqliteConnection() = default;
  ~SqliteConnection() override { sqlite3_close_v2(db_); }
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  // SQLite writes the handle straight into db_ through this pointer, so the destructor closes it
  // even when opening failed.
  sqlite3** handle() { return &db_; }
  SqlBackend backend() const override { return SqlBackend::kSqlite; }
  std::unique_ptr<SqlStatement> Prepare(std::string_view sql) override {
    return std::make_unique<SqliteStatement>(db_, sql);
  }
  Error ExecScript(std::string_view sql) override {
    std::string text(sql);
    const char* rest = text.c_str();
    while (*rest != '\0') {
      sqlite3_stmt* st = nullptr;
      // Compiles one statement and moves rest past it. Statements run before a failing one stay in
      // effect unless the caller has a transaction open.
      if (sqlite3_prepare_v2(db_, rest, -1, &st, &rest) != SQLITE_OK) return SqliteError(db_, "schema");
      if (st == nullptr) break;  // trailing white space
      int rc = sqlite3_step(st);
      sqlite3_finalize(st);
      if (rc != SQLITE_DONE && rc != SQLITE_ROW) return SqliteError(db_, "schema");
    }
    return {};
  }
  // The write lock at the start: two writers never both read and then
  // wait for each other's lock.
  Error Begin() override { return Exec(*this, "BEGIN IMMEDIATE"); }
  bool Lost() const override { return false; }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace

Result<std::unique_ptr<SqlConnection>> OpenSqlite(const std::string& path, SqliteMode mode) {
  auto c = std::make_unique<SqliteConnection>();
  sqlite3** db = c->handle();
  const int flags = mode == SqliteMode::kWrite ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX
                                               : SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), db, flags, nullptr) != SQLITE_OK) {
    return Fail(SqliteError(*db, mode == SqliteMode::kWrite ? "open " + path : "open " + path + " for reading"));
  }
  sqlite3_busy_timeout(*db, kBusyTimeoutMs);
  if (mode == SqliteMode::kWrite) {
    // In WAL mode readers see the last commit and never wait for the writer.
    Stmt wal(*c, "PRAGMA journal_mode=WAL");
    if (!wal.Step() || wal.Text(0) != "wal") {
      return Fail(wal.error() ? wal.error() : Error("storage: " + path + ": WAL journal not available"));
    }
    // SQLite keeps this setting per connection, so each writing connection sets it; the WAL mode
    // stays with the file.
    if (Error e = Exec(*c, "PRAGMA foreign_keys=ON")) return Fail(e);
  }
  return std::unique_ptr<SqlConnection>(std::move(c));
}

}  // namespace strelvane::server
