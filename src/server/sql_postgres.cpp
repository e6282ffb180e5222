/*
 * Speaks to a PostgreSQL server through libpq for callers that know only SqlConnection and
 * SqlStatement. A statement rewrites its placeholders, gathers its values as text and sends
 * everything in its first Step; later Steps walk the rows that libpq has already buffered. A
 * statement borrows the connection's PGconn, so it must not be used once the connection has
 * closed. Failed statements pass through PostgresError, which tells a lost server and a
 * rolled-back transaction from other errors, the distinction SqlPool::Run needs to decide on a
 * second attempt.
 */
#include "server/sql_postgres.h"

#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace strelvane::server {
namespace {

// Seconds a connection attempt may take before the server counts as away.
constexpr const char* kConnectTimeoutS = "5";

struct ResultFree {
  void operator()(PGresult* r) const { PQclear(r); }
};
using ResultPtr = std::unique_ptr<PGresult, ResultFree>;

// SQLSTATE classes of a connection that is gone: connection exceptions and
// the server shutting down or not yet accepting.
bool AwayState(const char* state) {
  if (state == nullptr) return false;
  std::string_view s(state);
  return s.starts_with("08") || s == "57P01" || s == "57P02" || s == "57P03";
}

// libpq's message on one line: its line breaks and tabs as spaces, none at
// the end.
std::string OneLine(const char* text) {
  std::string s;
  for (const char* p = text != nullptr ? text : ""; *p != '\0'; ++p) {
    if (*p != '\n' && *p != '\t') {
      s += *p;
    } else if (!s.empty() && s.back() != ' ') {
      s += ' ';
    }
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The error of a failed call on `conn` whose result is `r` (null when the
// call itself failed).
Error PostgresError(PGconn* conn, const PGresult* r, std::string_view what) {
  const char* state = r != nullptr ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  std::string text = "storage: " + std::string(what) + ": " +
                     OneLine(r != nullptr ? PQresultErrorMessage(r) : PQerrorMessage(conn));
  // The connection's status is asked as well because one that broke during the call may leave no
  // result, or a result without a SQLSTATE.
  if (PQstatus(conn) == CONNECTION_BAD || AwayState(state)) return Error(kDatabaseAway, text);
  // Class 40: a serialization failure or a deadlock, the transaction rolled back.
  if (state != nullptr && std::string_view(state).starts_with("40")) return Error(kTransactionConflict, text);
  return Error(text);
}

class PostgresStatement : public SqlStatement {
 public:
  PostgresStatement(PGconn* conn, std::string_view sql) : conn_(conn), sql_(PostgresPlaceholders(sql)) {}

  void Bind(int i, int64_t v) override { Set(i, std::to_string(v)); }
  void Bind(int i, double v) override {
    if (std::isnan(v)) return Set(i, "NaN");
    if (std::isinf(v)) return Set(i, v > 0 ? "Infinity" : "-Infinity");
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);  // shortest text that reads back the same
    Set(i, std::string(buf, end));
  }
  void Bind(int i, std::string_view v) override { Set(i, std::string(v)); }
  bool Step() override {
    if (err_) return false;
    // Only the first call sends the statement; row_ then climbs from -1, so two rows give true,
    // true, false. An INSERT without RETURNING gives false at once, with no error.
    if (!res_) Run();
    if (err_) return false;
    return ++row_ < PQntuples(res_.get());
  }
  int64_t Int(int col) override {
    const std::string_view v = Value(col);
    int64_t out = 0;
    // Text that is no number, such as the empty text of a NULL, leaves out at 0.
    std::from_chars(v.data(), v.data() + v.size(), out);
    return out;
  }
  double Real(int col) override {
    const std::string_view v = Value(col);
    double out = 0;
    std::from_chars(v.data(), v.data() + v.size(), out);
    return out;
  }
  std::string Text(int col) override { return std::string(Value(col)); }
  Error error() const override { return err_; }

 private:
  void Set(int i, std::string v) {
    if (err_) return;
    if (i < 1) {
      err_ = Error("storage: bind: parameter " + std::to_string(i));
      return;
    }
    // Parameters count from 1 and may come in any order: binding 3 first makes three entries, and
    // 1 and 2 stay empty strings, not NULL, until they are bound.
    if (params_.size() < static_cast<size_t>(i)) params_.resize(static_cast<size_t>(i));
    params_[static_cast<size_t>(i) - 1] = std::move(v);
  }
  void Run() {
    std::vector<const char*> values;
    for (const std::string& p : params_) values.push_back(p.c_str());
    // No types are given, so the server infers them from the statement; the null formats and the
    // final 0 mean text both ways. The pointers in values stay good because params_ does not
    // change during the call.
    res_.reset(PQexecParams(conn_, sql_.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                            nullptr, 0));
    const ExecStatusType st = res_ ? PQresultStatus(res_.get()) : PGRES_FATAL_ERROR;
    if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) err_ = PostgresError(conn_, res_.get(), "statement");
  }
  std::string_view Value(int col) const {
    // Before the first Step, after the last row or beyond the last column the value is empty. The
    // view points into res_ and is good only as long as that result.
    if (!res_ || row_ < 0 || row_ >= PQntuples(res_.get()) || col >= PQnfields(res_.get())) return {};
    return {PQgetvalue(res_.get(), row_, col), static_cast<size_t>(PQgetlength(res_.get(), row_, col))};
  }

  PGconn* conn_;
  std::string sql_;
  std::vector<std::string> params_;
  ResultPtr res_;
  int row_ = -1;
  Error err_;
};

class PostgresConnection : public SqlConnection {
 public:
  explicit PostgresConnection(PGconn* conn) : conn_(conn) {}
  ~PostgresConnection() override { PQfinish(conn_); }
  PostgresConnection(const PostgresConnection&) = delete;
  PostgresConnection& operator=(const PostgresConnection&) = delete;

  SqlBackend backend() const override { return SqlBackend::kPostgres; }
  std::unique_ptr<SqlStatement> Prepare(std::string_view sql) override {
    return std::make_unique<PostgresStatement>(conn_, sql);
  }
  Error ExecScript(std::string_view sql) override {
    // PQexec, unlike PQexecParams, takes several statements in one string. It needs a terminating
    // zero, hence the copy.
    ResultPtr r(PQexec(conn_, std::string(sql).c_str()));
    const ExecStatusType st = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) return PostgresError(conn_, r.get(), "schema");
    return {};
  }
  Error Begin() override { return Exec(*this, "BEGIN"); }
  bool Lost() const override { return PQstatus(conn_) == CONNECTION_BAD; }

 private:
  PGconn* conn_;
};

}  // namespace

bool IsPostgresUrl(std::string_view db) { return db.starts_with("postgres://") || db.starts_with("postgresql://"); }

std::string RedactedUrl(std::string_view url) {
  std::string out(url);
  // user:password@ before the host
  const size_t scheme = out.find("://");
  if (scheme != std::string::npos) {
    const size_t start = scheme + 3;
    const size_t at = out.find('@', start);
    const size_t slash = out.find('/', start);
    const size_t colon = out.find(':', start);
    if (at != std::string::npos && (slash == std::string::npos || at < slash) && colon < at) {
      out.replace(colon + 1, at - colon - 1, "***");
    }
  }
  // password=... among the parameters
  for (size_t q = out.find('?'); q != std::string::npos; q = out.find('&', q + 1)) {
    if (out.compare(q + 1, 9, "password=") != 0) continue;
    // Skips the separator and the nine characters of "password=". The value runs to the next & or
    // to the end of the URL, and the loop goes on from there.
    const size_t value = q + 10;
    const size_t end = std::min(out.find('&', value), out.size());
    out.replace(value, end - value, "***");
  }
  return out;
}

std::string PostgresPlaceholders(std::string_view sql) {
  std::string out;
  out.reserve(sql.size() + 8);
  char quote = 0;
  int next = 0;
  for (size_t i = 0; i < sql.size(); ++i) {
    const char c = sql[i];
    if (quote != 0) {
      if (c == quote) quote = 0;  // a doubled quote closes and opens again
      out += c;
    } else if (c == '\'' || c == '"') {
      quote = c;
      out += c;
    } else if (c == '?') {
      out += '$';
      size_t j = i + 1;
      while (j < sql.size() && sql[j] >= '0' && sql[j] <= '9') ++j;
      // A bare mark takes its number from a count of bare marks alone: "?, ?" gives "$1, $2", but
      // "?5, ?" would give "$5, $1", so one statement should keep to one form.
      if (j == i + 1) {
        out += std::to_string(++next);
      } else {
        out.append(sql.substr(i + 1, j - i - 1));
        i = j - 1;
      }
    } else {
      out += c;
    }
  }
  return out;
}

Result<std::unique_ptr<SqlConnection>> OpenPostgres(const std::string& url) {
  // The URL first, then what overrides it.
  const char* keys[] = {"dbname", "connect_timeout", nullptr};
  const char* values[] = {url.c_str(), kConnectTimeoutS, nullptr};
  // The final 1 makes libpq expand the dbname value as a whole URL. Later keys win, so
  // connect_timeout replaces one given in the URL.
  PGconn* conn = PQconnectdbParams(keys, values, 1);
  if (conn == nullptr) return Fail(Error(kDatabaseAway, "storage: connect: out of memory"));
  auto c = std::make_unique<PostgresConnection>(conn);
  // c already owns conn, so this return also closes it, once its message has been copied. Each
  // failed connection counts as away, a refused password as much as a silent server.
  if (PQstatus(conn) != CONNECTION_OK) {
    return Fail(Error(kDatabaseAway, "storage: connect: " + OneLine(PQerrorMessage(conn))));
  }
  // Notices ("already exists, skipping") are not errors and not for the log.
  PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
  return std::unique_ptr<SqlConnection>(std::move(c));
}

}  // namespace strelvane::server
