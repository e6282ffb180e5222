// The storage tests on both backends: a value-parameterized fixture whose
// databases are SQLite files in the test's folder or new databases on the
// test program's PostgreSQL server, and queries on them through the
// storage's own SQL layer.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "server/sql.h"
#include "server/storage.h"
#include "support/temp_dir.h"

namespace strelvane::server::testing {

class StorageBackendTest : public ::testing::TestWithParam<SqlBackend> {
 protected:
  // The database called `name` in this test (made on first use): a file
  // path or a postgres:// URL, for Storage::Open.
  const std::string& Db(const std::string& name = "zentrik");
  // Storage::Open of Db(name); null (with a test failure) when it fails.
  std::unique_ptr<Storage> Open(const std::string& name = "zentrik", const StorageOptions& options = {});
  // The first column of every row, joined by " ".
  std::string Query(const std::string& sql, const std::string& name = "zentrik");
  // A script of statements without rows.
  void Exec(const std::string& sql, const std::string& name = "zentrik");

  support::TempDir dir_{"storage-backends"};

 private:
  std::unique_ptr<SqlConnection> Connect(const std::string& name);
  std::map<std::string, std::string> dbs_;
};

// "Sqlite" or "Postgres", for the names of the instantiated tests.
std::string BackendName(const ::testing::TestParamInfo<SqlBackend>& info);

}  // namespace strelvane::server::testing

// Runs the TEST_Ps of `suite` on both backends.
#define STORAGE_ON_BOTH_BACKENDS(suite)                                                                              \
  INSTANTIATE_TEST_SUITE_P(Backends, suite,                                                                         \
                           ::testing::Values(::strelvane::server::SqlBackend::kSqlite,                               \
                                             ::strelvane::server::SqlBackend::kPostgres),                            \
                           ::strelvane::server::testing::BackendName)
