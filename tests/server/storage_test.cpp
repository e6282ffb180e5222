#include "server/storage.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace strelvane::server {
namespace {

class StorageTest : public ::testing::Test {
 protected:
  std::string Path() const { return (dir_ / "sub" / "zentrik.db").string(); }

  // A query on the file through SQLite itself, independent of Storage.
  std::string Query(const std::string& sql) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(Path().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(st, 0);
      out = t ? reinterpret_cast<const char*>(t) : "";
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
  }

  static MatchRecord Sample(int64_t id) {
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

  support::TempDir dir_{"server-storage"};
};

TEST_F(StorageTest, MatchRoundTripAndPlayersAreShared) {
  {
    auto s = Storage::Open(Path());
    ASSERT_TRUE(s.has_value()) << s.error().text();
    auto id = (*s)->NextMatchNumber();
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(*id, 1);
    ASSERT_FALSE((*s)->SaveMatch(Sample(*id)));
    MatchRecord second = Sample(*(*s)->NextMatchNumber());
    ASSERT_FALSE((*s)->SaveMatch(second));
  }
  EXPECT_EQ(Query("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(Query("SELECT count(*) FROM players"), "2");
  EXPECT_EQ(Query("SELECT group_concat(id) FROM matches"), "1,2");

  auto s = Storage::Open(Path());
  ASSERT_TRUE(s.has_value());
  auto got = (*s)->LoadMatch(1);
  ASSERT_TRUE(got.has_value() && got->has_value());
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
  EXPECT_EQ(m.events[0].players[0].runRates, want.events[0].players[0].runRates);
  EXPECT_EQ(m.events[0].players[0].runChunks, want.events[0].players[0].runChunks);
  EXPECT_EQ(m.events[0].players[0].finalHashes, want.events[0].players[0].finalHashes);
  ASSERT_EQ(m.events[0].players[0].timeline.size(), 2u);
  EXPECT_EQ(m.events[0].players[0].timeline[1].chunks, 1015u);
  EXPECT_EQ(m.events[0].players[0].timeline[1].atNs, 21000);
  EXPECT_EQ(m.events[0].players[1].error, "disconnected");
  EXPECT_FALSE((*s)->LoadMatch(99)->has_value());
}

// Where a rate stands: among accepted results only (a rejected one is not a
// result), equal rates not below, per processor model and in all; the same
// after a restart, when the figures come back from the file.
TEST_F(StorageTest, RateStandingsAreKeptAcrossRestarts) {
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
    auto s = Storage::Open(Path());
    ASSERT_TRUE(s.has_value()) << s.error().text();
    // alice 101 (CPU X), bob rejected; then alice 200 and bob 7 (CPU Y).
    ASSERT_FALSE((*s)->SaveMatch(Sample(1)));
    MatchRecord m = Sample(2);
    m.events[0].players[0].rate = 200;
    m.events[0].players[1] = m.events[0].players[0];
    m.events[0].players[1].rate = 7;
    m.events[0].players[1].error = "";
    ASSERT_FALSE((*s)->SaveMatch(m));
    check(**s, "as stored");
  }
  auto s = Storage::Open(Path());
  ASSERT_TRUE(s.has_value()) << s.error().text();
  check(**s, "after a restart");
}

TEST_F(StorageTest, MakesItsFoldersWritableByTheOwnerOnly) {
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

TEST_F(StorageTest, MatchNumbersSurviveRestartsAndUnsavedMatches) {
  for (int64_t want = 1; want <= 3; ++want) {
    auto s = Storage::Open(Path());
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(*(*s)->NextMatchNumber(), want);  // never saved: the number is still used up
  }
}

TEST_F(StorageTest, FailedSaveLeavesNothingBehind) {
  auto s = Storage::Open(Path());
  ASSERT_TRUE(s.has_value());
  ASSERT_FALSE((*s)->SaveMatch(Sample(7)));
  // Same number again: the match insert fails after the players were written,
  // and the whole transaction goes.
  MatchRecord again = Sample(7);
  again.players[0].name = "carol";
  EXPECT_TRUE((*s)->SaveMatch(again));
  EXPECT_EQ(Query("SELECT count(*) FROM players WHERE name = 'carol'"), "0");
  EXPECT_EQ(Query("SELECT count(*) FROM match_events"), "2");
}

TEST_F(StorageTest, SchemaVersionChecks) {
  { ASSERT_TRUE(Storage::Open(Path()).has_value()); }
  EXPECT_EQ(Query("PRAGMA user_version"), std::to_string(Storage::kSchemaVersion));
  Query("PRAGMA user_version = 99");
  auto s = Storage::Open(Path());
  ASSERT_FALSE(s.has_value());
  EXPECT_NE(s.error().text().find("newer"), std::string::npos) << s.error().text();
  EXPECT_FALSE(Storage::Open("/proc/nope/x.db").has_value());
}

}  // namespace
}  // namespace strelvane::server
