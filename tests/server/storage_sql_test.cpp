// The PostgreSQL wrapper's pure parts: parameters renumbered outside quoted
// text, and URLs shown without their password.
#include <gtest/gtest.h>

#include "server/sql_postgres.h"

namespace strelvane::server {
namespace {

TEST(StorageSql, PlaceholdersAreRenumberedOutsideQuotedText) {
  const struct {
    const char* sql;
    const char* want;
  } cases[] = {
      {"SELECT ?1, ?12 FROM t WHERE a = ?2", "SELECT $1, $12 FROM t WHERE a = $2"},
      {"VALUES (?, ?, ?)", "VALUES ($1, $2, $3)"},
      {"SELECT '?1', \"?\" FROM t WHERE a = ?1", "SELECT '?1', \"?\" FROM t WHERE a = $1"},
      {"SELECT 'it''s ?', ?3", "SELECT 'it''s ?', $3"},
      {"SELECT 1", "SELECT 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(PostgresPlaceholders(c.sql), c.want) << c.sql;
}

TEST(StorageSql, UrlsAreShownWithoutTheirPassword) {
  const struct {
    const char* url;
    const char* shown;
  } cases[] = {
      {"postgres://zentrik:s3cret@db.example:5432/zentrik", "postgres://zentrik:***@db.example:5432/zentrik"},
      {"postgresql://u:p%40ss@h/d?sslmode=require", "postgresql://u:***@h/d?sslmode=require"},
      {"postgres://zentrik@db.example/zentrik", "postgres://zentrik@db.example/zentrik"},
      {"postgres://db.example:5432/zentrik", "postgres://db.example:5432/zentrik"},
      {"postgres://h/d?user=a@b", "postgres://h/d?user=a@b"},
      {"postgres://h/d?user=u&password=p&sslmode=require", "postgres://h/d?user=u&password=***&sslmode=require"},
      {"postgres://h/d?password=p", "postgres://h/d?password=***"},
  };
  for (const auto& c : cases) EXPECT_EQ(RedactedUrl(c.url), c.shown) << c.url;
}

TEST(StorageSql, OnlyPostgresUrlsLeaveSqlite) {
  EXPECT_TRUE(IsPostgresUrl("postgres://h/d"));
  EXPECT_TRUE(IsPostgresUrl("postgresql://h/d"));
  EXPECT_FALSE(IsPostgresUrl("/var/lib/zentrik-server/zentrik.db"));
  EXPECT_FALSE(IsPostgresUrl("postgres.db"));
}

}  // namespace
}  // namespace strelvane::server
