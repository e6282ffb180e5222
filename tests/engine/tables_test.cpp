// The shared tables and the generator conventions, checked against the
// reference values of the design. The big table is built once for the whole
// program, with free memory reported at exactly the amount it needs.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/big_table.h"
#include "engine/latency_permutation.h"
#include "engine/splitmix64.h"
#include "engine/web_tables.h"
#include "engine/word_list.h"

namespace strelvane::engine {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;

// The shared big table, built on first use with 1536 MiB free: the smallest
// figure that lets one copy be built.
const bigTables& Tables() {
  static const bigTables& tables = []() -> const bigTables& {
    Placement p;
    p.Available = [] { return std::optional<uint64_t>(1536 * kMiB); };
    SetPlacement(std::move(p));
    return SharedBigTables();
  }();
  return tables;
}

TEST(SplitMix64, DrawsAddTheIncrementThenMix) {
  // The n-th draw of a generator seeded with s is the mix of s + n * increment.
  SplitMix64 gen(12345);
  for (uint64_t n = 1; n <= 3; ++n) EXPECT_EQ(gen.Next(), SplitMix64::Mix(12345 + n * SplitMix64::kIncrement));
}

TEST(BigTable, ReferenceEntries) {
  const bigTables& t = Tables();
  ASSERT_FALSE(t.err) << t.err.text();
  ASSERT_EQ(t.copies.size(), 1u);
  const uint64_t* T = t.local();
  ASSERT_NE(T, nullptr);
  EXPECT_EQ(T[0], 0x6DEABC09F9CF077Bu);
  EXPECT_EQ(T[1], 0xA3085E7BBCBCAB7Du);
  EXPECT_EQ(T[255], 0x21642A3D0B68BF7Du);
  EXPECT_EQ(T[256], 0x48D72C2A4AF0E2B8u);
  EXPECT_EQ(T[kBigTableEntries - 1], 0xBA7197C78EB40520u);
}

TEST(BigTable, BlocksChainInsideAndRestartAtTheirOwnSeed) {
  const uint64_t* T = Tables().local();
  for (const uint64_t b : {uint64_t{0}, uint64_t{1}, uint64_t{4097}, uint64_t{(1 << 19) - 2}}) {
    const uint64_t i = b * 256;
    EXPECT_EQ(T[i], bigStep(SplitMix64(b ^ kSeedBigmem).Next())) << "block " << b;
    EXPECT_EQ(T[i + 255], bigStep(T[i + 254])) << "block " << b;
    EXPECT_EQ(T[i + 256], bigStep(SplitMix64((b + 1) ^ kSeedBigmem).Next())) << "block " << b + 1;
  }
}

TEST(BigTable, FillBigCoversExactlyItsBlocks) {
  // Blocks 2 to 12 of a small array: the lanes of several blocks filled
  // together and the single-block tail must both land where they belong.
  std::vector<uint64_t> a(16 * 256, 0);
  fillBig(a.data(), 2 * 256, 13 * 256);
  const uint64_t* T = Tables().local();
  for (size_t i = 0; i < a.size(); ++i) {
    const bool inside = i >= 2 * 256 && i < 13 * 256;
    ASSERT_EQ(a[i], inside ? T[i] : 0) << "entry " << i;
  }
}

TEST(BigTable, FreeMemoryCheck) {
  struct Case {
    const char* name;
    int nodes;
    uint64_t free;
    std::string want;
  } cases[] = {
      {"one copy, one byte short", 1, 1536 * kMiB - 1, "not enough free memory: needs 1536 MiB, 1535 MiB free"},
      {"one copy, nothing free", 1, 0, "not enough free memory: needs 1536 MiB, 0 MiB free"},
      {"two nodes", 2, 2048 * kMiB, "not enough free memory: needs 2560 MiB, 2048 MiB free"},
  };
  for (const Case& c : cases) {
    int allocs = 0;
    Placement p;
    p.Nodes = c.nodes;
    p.Alloc = [&allocs](size_t, int) -> Result<std::shared_ptr<uint64_t[]>> {
      ++allocs;
      return Fail("no node memory");
    };
    p.Node = [] { return 0; };
    p.Available = [&c] { return std::optional<uint64_t>(c.free); };
    const bigTables t = buildBigTables(&p);
    EXPECT_EQ(t.err.text(), c.want) << c.name;
    EXPECT_TRUE(t.copies.empty()) << c.name;
    EXPECT_EQ(t.local(), nullptr) << c.name;
    EXPECT_EQ(allocs, 0) << c.name << ": allocated despite the check";
  }
}

TEST(BigTable, LocalPicksTheNodesCopyAndFallsBackToTheFirst) {
  uint64_t a = 0, b = 0, c = 0;
  bigTables t;
  t.copies = {std::shared_ptr<const uint64_t[]>(&a, [](const uint64_t*) {}),
              std::shared_ptr<const uint64_t[]>(&b, [](const uint64_t*) {}),
              std::shared_ptr<const uint64_t[]>(&c, [](const uint64_t*) {})};
  int node = 0;
  t.node = [&node] { return node; };
  const struct {
    int node;
    const uint64_t* want;
  } cases[] = {{0, &a}, {1, &b}, {2, &c}, {3, &a}, {-1, &a}, {1000, &a}};
  for (const auto& k : cases) {
    node = k.node;
    EXPECT_EQ(t.local(), k.want) << "node " << k.node;
  }
}

TEST(BigTable, NodeWithoutItsOwnMemorySharesTheFirstCopy) {
  // Two nodes whose allocator always fails: node 0 gets ordinary memory,
  // node 1 shares it, and the placement's node query decides from then on.
  Placement p;
  p.Nodes = 2;
  p.Alloc = [](size_t, int) -> Result<std::shared_ptr<uint64_t[]>> { return Fail("no node memory"); };
  p.Node = [] { return 1; };
  const bigTables t = buildBigTables(&p);
  ASSERT_FALSE(t.err) << t.err.text();
  ASSERT_EQ(t.copies.size(), 2u);
  EXPECT_EQ(t.copies[0].get(), t.copies[1].get());
  EXPECT_EQ(t.node(), 1);
  EXPECT_EQ(t.local()[kBigTableEntries - 1], 0xBA7197C78EB40520u);
}

TEST(LatencyPermutation, ReferenceEntries) {
  const uint32_t* P = SharedPermutation();
  EXPECT_EQ(P[0], 0x2BB46B9u);
  EXPECT_EQ(P[1], 0x3881161u);
  EXPECT_EQ(P[2], 0x1374048u);
  EXPECT_EQ(P[3], 0x2E93262u);
}

TEST(LatencyPermutation, IsOneCycleThroughEveryEntry) {
  const uint32_t* P = SharedPermutation();
  for (uint32_t i = 0; i < kPermutationEntries; ++i) ASSERT_NE(P[i], i) << "fixed point";
  // Following P from 0 must first return to 0 after exactly 2^26 steps. One
  // walk would wait on every load in turn, so the walk is cut at 1024 marks
  // (0 among them) and the pieces are walked side by side: piece w runs from
  // mark w to the next mark it meets. The pieces joined mark to mark form one
  // loop from 0 of length 2^26 exactly when P is a single cycle.
  constexpr uint32_t kMarks = 1024;
  constexpr uint32_t kGap = kPermutationEntries / kMarks;
  std::vector<uint32_t> pos(kMarks), next(kMarks, kMarks);
  std::vector<uint32_t> active(kMarks);
  for (uint32_t w = 0; w < kMarks; ++w) {
    pos[w] = w * kGap;
    active[w] = w;
  }
  uint64_t steps = 0;
  while (!active.empty()) {
    for (size_t a = 0; a < active.size();) {
      const uint32_t w = active[a];
      ASSERT_LT(pos[w], kPermutationEntries);
      pos[w] = P[pos[w]];
      ASSERT_LE(++steps, kPermutationEntries) << "the pieces are longer than the table";
      if (pos[w] % kGap == 0) {
        next[w] = pos[w] / kGap;
        active[a] = active.back();
        active.pop_back();
      } else {
        ++a;
      }
    }
  }
  EXPECT_EQ(steps, kPermutationEntries);
  uint32_t mark = 0;
  uint32_t pieces = 0;
  do {
    mark = next[mark];
    ++pieces;
  } while (mark != 0 && pieces <= kMarks);
  EXPECT_EQ(pieces, kMarks) << "0 comes back before every piece is used";
}

TEST(WordList, ReferenceWordsAndShape) {
  const WordList& w = SharedWordList();
  EXPECT_EQ(w[0], "l");
  EXPECT_EQ(w[1], "dktqeakr");
  EXPECT_EQ(w[2], "ge");
  EXPECT_EQ(w[3], "v");
  EXPECT_EQ(w[4095], "pulm");
  for (const std::string& word : w) {
    ASSERT_GE(word.size(), 1u);
    ASSERT_LE(word.size(), 9u);
    ASSERT_EQ(word.find_first_not_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos) << word;
  }
}

TEST(WebTables, ReferenceValues) {
  const webTables& t = SharedWebTables();
  ASSERT_EQ(t.sessions.size(), kSessionCount);
  EXPECT_EQ(t.sessions[0], 0x2A8A9F3674C0AEA0u);
  EXPECT_EQ(t.sessions[1], 0xC4F2C7477C97F805u);
  ASSERT_EQ(t.paths.size(), kPathCount);
  EXPECT_EQ(t.paths[0], "/api/v1/rps");
  EXPECT_EQ(t.paths[1], "/api/v2/miiysls");
  EXPECT_EQ(t.paths[2], "/api/v3/qpds");
  EXPECT_EQ(t.paths[3], "/api/v1/kynbs");
  EXPECT_EQ(t.candidates, 65);
}

TEST(WebTables, RoutesIndexDistinctPaths) {
  const webTables& t = SharedWebTables();
  EXPECT_EQ(std::set<std::string>(t.paths.begin(), t.paths.end()).size(), kPathCount);
  ASSERT_EQ(t.routes.size(), kPathCount);
  for (size_t k = 0; k < t.paths.size(); ++k) {
    const auto it = t.routes.find(std::string_view(t.paths[k]));
    ASSERT_NE(it, t.routes.end()) << t.paths[k];
    EXPECT_EQ(it->second, static_cast<int>(k)) << t.paths[k];
    EXPECT_TRUE(t.paths[k].starts_with("/api/v") && t.paths[k].ends_with("s")) << t.paths[k];
  }
}

}  // namespace
}  // namespace strelvane::engine
