/*
 * Checks the JSON ghost file format and its import into Storage. One valid record is the base of
 * the tests: it is written and read back to see what survives and what is cleaned, then damaged in
 * one place at a time to see it refused with the matching reason. The last test puts such files in
 * a folder and imports them into a fresh database, which must take the whole folder or nothing.
 */
#include "server/ghost_file.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace strelvane::server {
namespace {

// One run and two events, so each event carries one rate and one chunk count. The damaged cases
// below rely on this record being valid as it stands.
GhostRecord Sample(int64_t match) {
  GhostRecord g;
  g.matchId = match;
  g.player = 1;
  g.recordedAt = "2026-12-15T04:00:00.25Z";
  g.hello.Version = 8;
  g.hello.Name = "wren";
  g.hello.Machine = "box";
  g.hello.Bench = "cat-1";
  g.hello.NumCPU = 4;
  g.durationNs = 1'000'000'000;
  g.runs = 1;
  g.events.push_back({"hash-single",
                      {123.5},
                      {124},
                      {"ab"},
                      {{0, 12, 100'000'000, 130'000'000}, {0, 124, 1'004'000'000, 1'020'000'000}}});
  // Values that a lossy number format would spoil: 0.1 + 0.2 is 0.30000000000000004 as a double,
  // and the chunk count is the largest uint64, which neither int64 nor double can hold exactly.
  g.events.push_back({"prime-single", {0.1 + 0.2}, {18446744073709551615ULL}, {}, {{0, 1, 2, 3}}});
  return g;
}

TEST(GhostFile, RoundTripAndCleanedHello) {
  GhostRecord a = Sample(3);
  a.hello.Name = "wr\x1b[31men";  // an edited file cannot carry escapes to a screen
  a.hello.Host = proto::HostInfo{"session", std::nullopt, "live"};
  auto read = ReadGhostFile(WriteGhostFile({a, Sample(4)}));
  ASSERT_TRUE(read.has_value()) << read.error().text();
  ASSERT_EQ(read->size(), 2u);
  const GhostRecord& g = (*read)[0];
  // Just the escape byte is removed and the printable rest of the sequence stays; the host details
  // are dropped altogether.
  EXPECT_EQ(g.hello.Name, "wr[31men");
  EXPECT_FALSE(g.hello.Host.has_value());
  EXPECT_EQ(g.matchId, 3);
  EXPECT_EQ(g.recordedAt, a.recordedAt);
  EXPECT_EQ(g.durationNs, a.durationNs);
  ASSERT_EQ(g.events.size(), 2u);
  EXPECT_EQ(g.events[1].runRates, a.events[1].runRates);
  EXPECT_EQ(g.events[1].runChunks, a.events[1].runChunks);
  ASSERT_EQ(g.events[0].timeline.size(), 2u);
  EXPECT_EQ(g.events[0].timeline[1].elapsedNs, 1'004'000'000);
  EXPECT_EQ(g.events[0].timeline[1].atNs, 1'020'000'000);
  EXPECT_EQ((*read)[1].matchId, 4);
}

TEST(GhostFile, BadFilesAreRefusedWithTheReason) {
  // Relies on WriteGhostFile writing bad records without complaint, so that the reader is what
  // refuses them. Raising runs to 11 also leaves too few rates, so the range has to be the reason
  // reported.
  const auto with = [](auto change) {
    GhostRecord g = Sample(1);
    change(g);
    return WriteGhostFile({g});
  };
  const struct {
    std::string text;
    std::string want;
  } cases[] = {
      {"", "JSON"},
      {"[]", "want an object"},
      {R"({"ghosts":{}})", "want a list"},
      {R"({"ghosts":[{"runs":"two"}]})", "ghost 0: runs: "},
      {with([](GhostRecord& g) { g.runs = 11; }), "runs out of range"},
      {with([](GhostRecord& g) { g.durationNs = 0; }), "duration_ns"},
      {with([](GhostRecord& g) { g.player = 2; }), "player"},
      {with([](GhostRecord& g) { g.events.clear(); }), "no events"},
      {with([](GhostRecord& g) { g.events[0].runRates.push_back(1); }), "one rate"},
      {with([](GhostRecord& g) { g.events[0].runRates[0] = -1; }), "not negative"},
      {with([](GhostRecord& g) { g.events[0].timeline.clear(); }), "no timeline"},
      {with([](GhostRecord& g) { g.events[0].timeline[0].run = 1; }), "bad timeline point"},
      {with([](GhostRecord& g) { g.events[1].event = "hash-single"; }), "twice"},
      {with([](GhostRecord& g) { g.recordedAt = "yesterday"; }), "recorded_at"},
      {R"({"ghosts":[{"events":[{"timeline":[[0,1,2]]}]}]})", "want [run, chunks, elapsed_ns, at_ns]"},
  };
  for (const auto& c : cases) {
    auto read = ReadGhostFile(c.text);
    ASSERT_FALSE(read.has_value()) << c.text;
    EXPECT_NE(read.error().text().find(c.want), std::string::npos) << c.want << " in " << read.error().text();
  }
}

TEST(GhostFile, ShippedGhostsGoIntoAStorageWithoutGhostsOnce) {
  support::TempDir dir("ghost-file");
  dir.write("ghosts/a.json", WriteGhostFile({Sample(1), Sample(2)}));
  dir.write("ghosts/b.json", WriteGhostFile({Sample(3)}));
  dir.write("ghosts/notes.txt", "not a ghost");
  auto storage = Storage::Open((dir / "z.db").string());
  ASSERT_TRUE(storage.has_value());
  Storage& s = **storage;
  EXPECT_EQ(ImportShippedGhosts(s, dir / "none"), 0);
  // Two ghosts from a.json and one from b.json; notes.txt is passed over. The repeat adds none
  // because the storage now holds ghosts.
  EXPECT_EQ(ImportShippedGhosts(s, dir / "ghosts"), 3);
  EXPECT_EQ(ImportShippedGhosts(s, dir / "ghosts"), 0);
  EXPECT_EQ(s.GhostCount(), 3);
  // Imported ghosts are found like recorded ones, but exported only by the
  // server that recorded them.
  auto g = s.FindGhost({"cat-1", 1'000'000'000, 1, {"prime-single"}, {"carol", "", "", 0}}, 0);
  ASSERT_TRUE(g.has_value() && g->has_value());
  EXPECT_EQ((*g)->matchId, 3);
  EXPECT_FALSE(ExportGhosts(s, 3).has_value());

  // One bad file: nothing of the folder goes in.
  support::TempDir other("ghost-file-bad");
  other.write("ghosts/a.json", WriteGhostFile({Sample(1)}));
  other.write("ghosts/b.json", "{\"ghosts\":[{}]}");
  auto fresh = Storage::Open((other / "z.db").string());
  ASSERT_TRUE(fresh.has_value());
  // a.json is valid on its own, so a count of 0 afterwards shows that the failure of b.json kept
  // it out as well.
  auto bad = ImportShippedGhosts(**fresh, other / "ghosts");
  ASSERT_FALSE(bad.has_value());
  EXPECT_NE(bad.error().text().find("b.json"), std::string::npos) << bad.error().text();
  EXPECT_EQ((*fresh)->GhostCount(), 0);
}

}  // namespace
}  // namespace strelvane::server
