/*
 * Maps the names a test uses to real databases and opens them either as a Storage or as a bare SQL
 * connection. Both ways go through one name map, so a query reads what the storage wrote under the
 * same name. Queries and scripts each take a connection of their own, which closes when they
 * return.
 */
#include "server/storage_backends.h"

#include "server/sql_postgres.h"
#include "server/sql_sqlite.h"
#include "support/postgres_server.h"

namespace strelvane::server::testing {

const std::string& StorageBackendTest::Db(const std::string& name) {
  // Each new PostgreSQL database gets its own URL, so the name has to be remembered: a later Query
  // on "case0" must reach the database that Open("case0") filled.
  auto it = dbs_.find(name);
  if (it != dbs_.end()) return it->second;
  std::string db;
  if (GetParam() == SqlBackend::kSqlite) {
    db = (dir_ / (name + ".db")).string();
  } else {
    support::PostgresServer& pg = support::SharedPostgres();
    EXPECT_EQ(pg.error(), "");
    db = pg.CreateDatabase();
    EXPECT_NE(db, "") << "no database made";
  }
  return dbs_.emplace(name, db).first->second;
}

std::unique_ptr<Storage> StorageBackendTest::Open(const std::string& name, const StorageOptions& options) {
  auto s = Storage::Open(Db(name), options);
  EXPECT_TRUE(s.has_value()) << s.error().text();
  return s ? std::move(*s) : nullptr;
}

std::unique_ptr<SqlConnection> StorageBackendTest::Connect(const std::string& name) {
  auto c = GetParam() == SqlBackend::kSqlite ? OpenSqlite(Db(name), SqliteMode::kWrite) : OpenPostgres(Db(name));
  EXPECT_TRUE(c.has_value()) << c.error().text();
  return c ? std::move(*c) : nullptr;
}

std::string StorageBackendTest::Query(const std::string& sql, const std::string& name) {
  auto db = Connect(name);
  if (!db) return "";
  Stmt st(*db, sql);
  std::string out;
  // No rows give "", and two rows "a" and "b" give "a b".
  for (bool first = true; st.Step(); first = false) out += (first ? "" : " ") + st.Text(0);
  EXPECT_FALSE(st.error()) << sql << ": " << st.error().text();
  return out;
}

void StorageBackendTest::Exec(const std::string& sql, const std::string& name) {
  auto db = Connect(name);
  if (!db) return;
  Error e = db->ExecScript(sql);
  EXPECT_FALSE(e) << e.text();
}

std::string BackendName(const ::testing::TestParamInfo<SqlBackend>& info) {
  return info.param == SqlBackend::kSqlite ? "Sqlite" : "Postgres";
}

}  // namespace strelvane::server::testing
