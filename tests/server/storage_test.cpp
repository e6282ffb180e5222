#include "server/storage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "base/json.h"
#include "server/sql_postgres.h"
#include "server/sql_sqlite.h"
#include "server/storage_backends.h"
#include "support/manual_scheduler.h"
#include "support/postgres_server.h"
#include "support/temp_dir.h"

namespace strelvane::server {
namespace {

using namespace std::chrono_literals;

class StorageTest : public testing::StorageBackendTest {};
STORAGE_ON_BOTH_BACKENDS(StorageTest);

MatchRecord Sample(int64_t id) {
    MatchRecord m;
  m.id = id;
  m.startedAt = "2026-12-15T03:00:00Z";
  m.mode = "ranked";
  m.ranked = true;
  m.players = {PlayerIdentity{"alice", "rig", "CPU X", 16}, PlayerIdentity{"bob", "", "CPU Y", 8}};
  m.hellos = {R"({"name":"alice"})", R"({"name":"bob"})"};
  m.durationNs = 10'000'000'000;
  m.runs = 2;
  EventRecord ev;
  ev.name = "hash-single";
  ev.seed = 0xFEDCBA9876543210ULL;  // above 2^63: must survive the signed column
  ev.players[0] = {{100.5, 101.5}, {1005, 1015}, {"aa", "bb"}, 101.0, "", {{0, 10, 100, 120}, {1, 1015, 9000, 21000}}};
  ev.players[1] = {{}, {}, {}, 0, "disconnected", {}};
  m.events.push_back(ev);
  m.verdict = R"({"id":1,"winner":0})";
  m.winner = 0;
  m.by = "points";
  return m;
}

TEST_P(StorageTest, MatchRoundTripAndPlayersAreShared) {
  {
    auto s = Open();
    ASSERT_TRUE(s);
    auto id = s->NextMatchNumber();
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(*id, 1);
    ASSERT_FALSE(s->SaveMatch(Sample(*id)));
    MatchRecord second = Sample(*s->NextMatchNumber());
    ASSERT_FALSE(s->SaveMatch(second));
  }
  EXPECT_EQ(Query("SELECT count(*) FROM players"), "2");
  EXPECT_EQ(Query("SELECT id FROM matches ORDER BY id"), "1 2");

  auto s = Open();
  ASSERT_TRUE(s);
  auto got = s->LoadMatch(1);
  ASSERT_TRUE(got.has_value() && got->has_value()) << (got ? "none" : got.error().text());
  const MatchRecord& m = **got;
  MatchRecord want = Sample(1);
  EXPECT_EQ(m.mode, "ranked");
  EXPECT_TRUE(m.ranked);
  EXPECT_EQ(m.players[0].name, "alice");
  EXPECT_EQ(m.players[1].numCPU, 8);
  EXPECT_EQ(m.hellos, want.hellos);
  EXPECT_EQ(m.verdict, want.verdict);
  EXPECT_EQ(m.by, "points");
  ASSERT_EQ(m.events.size(), 1u);
  EXPECT_EQ(m.events[0].seed, 0xFEDCBA9876543210ULL);
  EXPECT_EQ(m.events[0].players[0].rate, 101.0);
  EXPECT_EQ(m.events[0].players[0].runRates, want.events[0].players[0].runRates);
  EXPECT_EQ(m.events[0].players[0].runChunks, want.events[0].players[0].runChunks);
  EXPECT_EQ(m.events[0].players[0].finalHashes, want.events[0].players[0].finalHashes);
  ASSERT_EQ(m.events[0].players[0].timeline.size(), 2u);
  EXPECT_EQ(m.events[0].players[0].timeline[1].chunks, 1015u);
  EXPECT_EQ(m.events[0].players[0].timeline[1].atNs, 21000);
  EXPECT_EQ(m.events[0].players[1].error, "disconnected");
  EXPECT_FALSE(s->LoadMatch(99)->has_value());
}

// Where a rate stands: among accepted results only (a rejected one is not a
// result), equal rates not below, per processor model and in all; the same
// after a restart, when the figures come back from the database.
TEST_P(StorageTest, RateStandingsAreKeptAcrossRestarts) {
  auto check = [](const Storage& s, const char* when) {
    const struct {
      const char* event;
      const char* cpu;
      double rate;
      RateStanding want;
    } cases[] = {
        {"hash-single", "CPU X", 101.0, {3, 1, 2, 0}},
        {"hash-single", "CPU X", 101.5, {3, 2, 2, 1}},
        {"hash-single", "CPU Y", 1e9, {3, 3, 1, 1}},
        {"hash-single", "CPU Z", 0, {3, 0, 0, 0}},
        {"membw-multi", "CPU X", 5, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
      const RateStanding got = s.RateStandingOf(c.event, c.cpu, c.rate);
      EXPECT_EQ(got.allCount, c.want.allCount) << when << " " << c.cpu << " " << c.rate;
      EXPECT_EQ(got.allBelow, c.want.allBelow) << when << " " << c.cpu << " " << c.rate;
      EXPECT_EQ(got.sameCount, c.want.sameCount) << when << " " << c.cpu << " " << c.rate;
      EXPECT_EQ(got.sameBelow, c.want.sameBelow) << when << " " << c.cpu << " " << c.rate;
    }
  };
  {
    auto s = Open();
    ASSERT_TRUE(s);
    // alice 101 (CPU X), bob rejected; then alice 200 and bob 7 (CPU Y).
    ASSERT_FALSE(s->SaveMatch(Sample(1)));
    MatchRecord m = Sample(2);
    m.events[0].players[0].rate = 200;
    m.events[0].players[1] = m.events[0].players[0];
    m.events[0].players[1].rate = 7;
    m.events[0].players[1].error = "";
    ASSERT_FALSE(s->SaveMatch(m));
    check(*s, "as stored");
  }
  auto s = Open();
  ASSERT_TRUE(s);
  check(*s, "after a restart");
}

TEST_P(StorageTest, MatchNumbersSurviveRestartsAndUnsavedMatches) {
  for (int64_t want = 1; want <= 3; ++want) {
    auto s = Open();
    ASSERT_TRUE(s);
    EXPECT_EQ(*s->NextMatchNumber(), want);  // never saved: the number is still used up
  }
}

TEST_P(StorageTest, FailedSaveLeavesNothingBehind) {
  auto s = Open();
  ASSERT_TRUE(s);
  ASSERT_FALSE(s->SaveMatch(Sample(7)));
  // Same number again: the match insert fails after the players were written,
  // and the whole transaction goes.
  MatchRecord again = Sample(7);
  again.players[0].name = "carol";
  EXPECT_TRUE(s->SaveMatch(again));
  EXPECT_EQ(s->PendingCount(), 0u);  // a refused match is not kept for later
  EXPECT_EQ(Query("SELECT count(*) FROM players WHERE name = 'carol'"), "0");
  EXPECT_EQ(Query("SELECT count(*) FROM match_events"), "2");
}

// Every step is recorded once, also when two servers open the same fresh
// database at once.
TEST_P(StorageTest, SchemaStepsAreRecordedOnce) {
  {
    std::unique_ptr<Storage> a, b;
    std::thread other([&] { b = Open(); });
    a = Open();
    other.join();
    ASSERT_TRUE(a && b);
  }
  std::string want;
  for (int v = 1; v <= Storage::kSchemaVersion; ++v) want += (v > 1 ? " " : "") + std::to_string(v);
  EXPECT_EQ(Query("SELECT version FROM schema_migrations ORDER BY version"), want);
}

class SqliteStorageTest : public ::testing::Test {
 protected:
  std::string Path() const { return (dir_ / "sub" / "zentrik.db").string(); }
  support::TempDir dir_{"server-storage"};
};

TEST_F(SqliteStorageTest, MakesItsFoldersWritableByTheOwnerOnly) {
  namespace fs = std::filesystem;
  const fs::perms before = fs::status(dir_.path()).permissions();
  const mode_t umaskWas = umask(0);  // nothing taken away: the folders' own mode shows
  auto s = Storage::Open((dir_ / "a" / "b" / "z.db").string());
  umask(umaskWas);
  ASSERT_TRUE(s.has_value()) << s.error().text();
  for (const fs::path& made : {dir_ / "a", dir_ / "a" / "b"}) {
    EXPECT_EQ(static_cast<unsigned>(fs::status(made).permissions()), 0755u) << made;
  }
  EXPECT_EQ(fs::status(dir_.path()).permissions(), before);  // a folder that was there is left alone

  dir_.write("file", "");
  auto blocked = Storage::Open((dir_ / "file" / "c" / "z.db").string());
  ASSERT_FALSE(blocked.has_value());
  EXPECT_EQ(blocked.error().text().rfind("storage: mkdir " + (dir_ / "file").string(), 0), 0u)
      << blocked.error().text();
}

// A file as the server wrote it before steps were recorded in a table:
// user_version 5, ghost events in row order. It opens, its matches and
// ghosts read back, and it is on the current version afterwards.
TEST_F(SqliteStorageTest, FileOfTheEarlierSchemaOpensAndMigrates) {
  GhostRecord g;
  g.recordedAt = "2026-12-15T03:00:00Z";
  g.hello.Name = "imported";
  g.hello.Bench = "cat-1";
  g.runs = 2;
  for (const char* ev : {"prime-single", "hash-single", "aes-multi"}) g.events.push_back({ev, {}, {}, {}, {}});
  {
    auto s = Storage::Open(Path());
    ASSERT_TRUE(s.has_value()) << s.error().text();
    ASSERT_FALSE((*s)->SaveMatch(Sample(4)));
    ASSERT_FALSE((*s)->ImportGhosts({g}));
  }
  {
    auto db = OpenSqlite(Path(), SqliteMode::kWrite);
    ASSERT_TRUE(db.has_value());
    ASSERT_FALSE((*db)->ExecScript("DROP TABLE schema_migrations; ALTER TABLE ghost_events DROP COLUMN seq; "
                                   "PRAGMA user_version = 5;"));
  }
  auto s = Storage::Open(Path());
  ASSERT_TRUE(s.has_value()) << s.error().text();
  auto m = (*s)->LoadMatch(4);
  ASSERT_TRUE(m.has_value() && m->has_value());
  EXPECT_EQ((**m).players[0].name, "alice");
  auto ghosts = (*s)->FindGhost({"cat-1", 0, 2, {"hash-single"}, {"someone", "", "", 0}}, 0);
  ASSERT_TRUE(ghosts.has_value() && ghosts->has_value()) << (ghosts ? "none" : ghosts.error().text());
  std::vector<std::string> order;
  for (const GhostEvent& ev : (**ghosts).events) order.push_back(ev.event);
  EXPECT_EQ(order, (std::vector<std::string>{"prime-single", "hash-single", "aes-multi"}));
  auto db = OpenSqlite(Path(), SqliteMode::kReadOnly);
  ASSERT_TRUE(db.has_value());
  Stmt versions(**db, "SELECT count(*), max(version) FROM schema_migrations");
  ASSERT_TRUE(versions.Step());
  EXPECT_EQ(versions.Int(0), Storage::kSchemaVersion);
  EXPECT_EQ(versions.Int(1), Storage::kSchemaVersion);
}

TEST_F(SqliteStorageTest, WalJournalAndSchemaVersionChecks) {
  { ASSERT_TRUE(Storage::Open(Path()).has_value()); }
  auto query = [&](const std::string& sql) {
    auto db = OpenSqlite(Path(), SqliteMode::kWrite);
    if (!db) return std::string("open failed");
    Stmt st(**db, sql);
    return st.Step() ? st.Text(0) : std::string();
  };
  EXPECT_EQ(query("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(query("PRAGMA user_version"), std::to_string(Storage::kSchemaVersion));
  query("PRAGMA user_version = 99");
  auto s = Storage::Open(Path());
  ASSERT_FALSE(s.has_value());
  EXPECT_NE(s.error().text().find("newer"), std::string::npos) << s.error().text();
  EXPECT_FALSE(Storage::Open("/proc/nope/x.db").has_value());
}

// PostgreSQL going away and coming back while matches end.
class PostgresAwayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pg_.error(), "");
    url_ = pg_.CreateDatabase();
    ASSERT_NE(url_, "");
  }
  void TearDown() override {
    if (stopped_) pg_.Start();
  }
  void StopDatabase() {
    ASSERT_TRUE(pg_.Stop());
    stopped_ = true;
  }
  void StartDatabase() {
    ASSERT_TRUE(pg_.Start());
    stopped_ = false;
  }

  support::PostgresServer& pg_ = support::SharedPostgres();
  std::string url_;
  bool stopped_ = false;
};

// A match that ends while the database is away waits in memory; retries
// while it stays away come further apart; once it is back, the match is
// written on the work pool and reads answer again, on new connections.
TEST_F(PostgresAwayTest, MatchFinishedWhileAwayIsStoredWhenItReturns) {
  auto s = Storage::Open(url_);
  ASSERT_TRUE(s.has_value()) << s.error().text();
  testing::ManualScheduler scheduler;
  (*s)->RetryOn(&scheduler);
  ASSERT_FALSE((*s)->SaveMatch(Sample(1)));

  StopDatabase();
  EXPECT_FALSE((*s)->SaveMatch(Sample(2)));  // kept: no error
  EXPECT_EQ((*s)->PendingCount(), 1u);
  auto recent = (*s)->RecentMatches(10);
  ASSERT_FALSE(recent.has_value());
  EXPECT_TRUE(recent.error().Is(kDatabaseAway)) << recent.error().text();

  scheduler.Advance(500ms);  // the first retry, still away
  scheduler.RunSpawned();
  EXPECT_EQ((*s)->PendingCount(), 1u);

  const std::string away = FormatRFC3339(std::chrono::system_clock::now()).substr(0, 19);
  StartDatabase();
  scheduler.Advance(500ms);  // the next retry waits twice as long
  scheduler.RunSpawned();
  EXPECT_EQ((*s)->PendingCount(), 1u);
  scheduler.Advance(500ms);
  scheduler.RunSpawned();
  EXPECT_EQ((*s)->PendingCount(), 0u);

  recent = (*s)->RecentMatches(10);
  ASSERT_TRUE(recent.has_value()) << recent.error().text();
  ASSERT_EQ(recent->size(), 2u);
  EXPECT_EQ((*recent)[0].id, 2);
  auto m = (*s)->LoadMatch(2);
  ASSERT_TRUE(m.has_value() && m->has_value());
  EXPECT_EQ((**m).events[0].seed, 0xFEDCBA9876543210ULL);
  const RateStanding got = (*s)->RateStandingOf("hash-single", "CPU X", 1000);
  EXPECT_EQ(got.allCount, 2);  // the late match's result counts too
  auto db = OpenPostgres(url_);  // it ended while the database was away, not when it was written
  ASSERT_TRUE(db.has_value()) << db.error().text();
  Stmt ended(**db, "SELECT ended_at FROM matches WHERE id = 2");
  ASSERT_TRUE(ended.Step()) << ended.error().text();
  EXPECT_LE(ended.Text(0).substr(0, 19), away);
  scheduler.Clear();
}

// A database restarted between two calls leaves the pool's connections
// dead: the next call finds out on its first statement and is run again on
// a new connection, unseen by its caller.
TEST_F(PostgresAwayTest, RestartBetweenCallsIsNotSeen) {
  StorageOptions options;
  options.poolSize = 1;
  auto s = Storage::Open(url_, options);
  ASSERT_TRUE(s.has_value()) << s.error().text();
  ASSERT_FALSE((*s)->SaveMatch(Sample(1)));
  StopDatabase();
  StartDatabase();
  auto recent = (*s)->RecentMatches(10);
  ASSERT_TRUE(recent.has_value()) << recent.error().text();
  EXPECT_EQ(recent->size(), 1u);
  StopDatabase();
  StartDatabase();
  EXPECT_FALSE((*s)->SaveMatch(Sample(2)));
  EXPECT_EQ((*s)->PendingCount(), 0u);
}

// With no room left, a match that ends while the database is away is
// refused with an error that says so, and nothing else waits.
TEST_F(PostgresAwayTest, FullQueueRefusesTheMatchPlainly) {
  StorageOptions options;
  options.pendingLimit = 2;
  auto s = Storage::Open(url_, options);
  ASSERT_TRUE(s.has_value()) << s.error().text();
  StopDatabase();
  EXPECT_FALSE((*s)->SaveMatch(Sample(1)));
  EXPECT_FALSE((*s)->SaveMatch(Sample(2)));
  const Error full = (*s)->SaveMatch(Sample(3));
  ASSERT_TRUE(full);
  EXPECT_NE(full.text().find("2 finished matches already wait"), std::string::npos) << full.text();
  EXPECT_EQ((*s)->PendingCount(), 2u);
  StartDatabase();
  EXPECT_EQ((*s)->FlushPending(), 0u);
  auto recent = (*s)->RecentMatches(10);
  ASSERT_TRUE(recent.has_value()) << recent.error().text();
  EXPECT_EQ(recent->size(), 2u);
}

}  // namespace
}  // namespace strelvane::server
