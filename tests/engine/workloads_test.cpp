// The workloads' chunk values, checked against the reference values of the
// design and against plain restatements of the chunk definitions. The tables
// are built once for the whole program, on first use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/big_table.h"
#include "engine/bigmem.h"
#include "engine/chain.h"
#include "engine/cpu_level.h"
#include "engine/hash.h"
#include "engine/membw.h"
#include "engine/memlat.h"
#include "engine/prime.h"
#include "engine/registry.h"
#include "engine/splitmix64.h"

namespace strelvane::engine {
namespace {

const Workload& Registered(const char* key) {
  const auto [w, found] = Lookup(key);
  EXPECT_TRUE(found) << key;
  return *w;
}

uint64_t ComputeOnce(const char* key, uint64_t param) { return Registered(key).NewWorker()->Compute(param); }

TEST(Registry, KeysAndNames) {
  const struct {
    const char* key;
    const char* name;
  } cases[] = {
      {"prime", "prime/v1"},   {"compress", "compress/v1"}, {"memlat", "memlat/v2"}, {"hash", "hash/v1"},
      {"membw", "membw/v3"},   {"bigmem", "bigmem/v1"},     {"web", "web/v1"},
  };
  for (const auto& c : cases) {
    const auto [w, found] = Lookup(c.key);
    ASSERT_TRUE(found) << c.key;
    ASSERT_NE(w, nullptr) << c.key;
    EXPECT_EQ(w->Name(), c.name);
    EXPECT_EQ(Lookup(c.key).first, w) << c.key << ": one object per key";
  }
  for (const char* key : {"", "Prime", "prime/v1", "unknown"}) {
    const auto [w, found] = Lookup(key);
    EXPECT_FALSE(found) << key;
    EXPECT_EQ(w, nullptr) << key;
  }
}

TEST(Workloads, ReferenceValues) {
  const struct {
    const char* key;
    uint64_t param;
    uint64_t want;
  } cases[] = {
      {"prime", 10'000'000'000, 364'537},  // primes in (10^10, 10^10 + 2^23)
      {"prime", 0, 564'162},               // odd primes below 2^23
      {"memlat", 0, 0x3B2E5DB},
      {"membw", 0, 0x65DAC96D7D6489FA},
      {"bigmem", 0, 0x278E97B10C2F51A9},
      {"hash", 0, 0x151EBF40B220C14F},
      {"hash", 1, 0x73E3734A51AB4E9A},
  };
  for (const auto& c : cases) EXPECT_EQ(ComputeOnce(c.key, c.param), c.want) << c.key << " " << c.param;
}

TEST(Workloads, RunStepEqualsParamThenCompute) {
  // The driver's one-call chunk step must agree with ChunkParam + Compute.
  const Hash runSeed = RunSeed("test", 42, 0);
  for (const char* key : {"prime", "memlat", "membw", "bigmem", "hash"}) {
    const Workload& w = Registered(key);
    const std::unique_ptr<Worker> worker = w.NewWorker();
    EXPECT_EQ(worker->Chunk(w, runSeed, 7), worker->Compute(w.ChunkParam(runSeed, 7))) << key;
  }
}

TEST(Workloads, TableWorkloadsAreAvailableOnceBuilt) {
  for (const char* key : {"membw", "bigmem"}) EXPECT_FALSE(Registered(key).Unavailable()) << key;
}

// countOddPrimes on small windows with known prime counts; the base primes of
// the registered workload cover any of them.
TEST(Prime, CountOddPrimes) {
  const auto& w = static_cast<const PrimeWorkload&>(Registered("prime"));
  const struct {
    uint64_t start, n, want;
    const char* why;
  } cases[] = {
      {0, 2, 0, "1 alone is not prime"},
      {0, 10, 3, "3, 5, 7: base primes inside their own segment survive"},
      {0, 100, 24, "the 25 primes below 100 except 2"},
      {100, 100, 21, "101 .. 199; stops at 17, whose square is beyond 199"},
  };
  std::vector<uint8_t> buf(1024, 0xFF);
  for (const auto& c : cases) EXPECT_EQ(countOddPrimes(c.start, c.n, w.base, buf.data()), c.want) << c.why;
}

TEST(Prime, CountOddPrimesAgreesWithTrialDivision) {
  const auto& w = static_cast<const PrimeWorkload&>(Registered("prime"));
  std::vector<uint8_t> buf(1000, 0xFF);
  for (const uint64_t start : {uint64_t{1'000'000}, uint64_t{10'000'000'000}, uint64_t{19'999'998'000}}) {
    uint64_t want = 0;
    for (uint64_t v = start + 1; v < start + 2000; v += 2) {
      bool prime = true;
      for (uint64_t d = 3; d * d <= v && prime; d += 2) prime = v % d != 0;
      want += prime;
    }
    EXPECT_EQ(countOddPrimes(start, 2000, w.base, buf.data()), want) << start;
  }
}

TEST(Prime, BasePrimesAndParams) {
  const auto& w = static_cast<const PrimeWorkload&>(Registered("prime"));
  ASSERT_GE(w.base.size(), 3u);
  EXPECT_EQ(w.base[0], 3u);
  EXPECT_EQ(w.base[1], 5u);
  EXPECT_EQ(w.base[2], 7u);
  EXPECT_EQ(w.base.back(), 141'443u);  // the largest prime not above sqrt(20,008,388,608) + 2
  const Hash runSeed = RunSeed(w.Name(), 1, 0);
  for (uint64_t i = 0; i < 1000; ++i) {
    const uint64_t a = w.ChunkParam(runSeed, i);
    ASSERT_EQ(a % 2, 0u) << i;
    ASSERT_GE(a, w.lo) << i;
    ASSERT_LT(a, w.lo + w.band) << i;
  }
}

TEST(Prime, WorkerReuseKeepsValues) {
  // The segment buffer is reused: a value must not depend on earlier chunks.
  const Workload& w = Registered("prime");
  const std::unique_ptr<Worker> used = w.NewWorker();
  const uint64_t first = used->Compute(10'000'000'000);
  used->Compute(0);
  EXPECT_EQ(used->Compute(10'000'000'000), first);
}

TEST(Memlat, ValuesStayInsideThePermutation) {
  const std::unique_ptr<Worker> w = Registered("memlat").NewWorker();
  SplitMix64 gen(7);
  for (int i = 0; i < 8; ++i) EXPECT_LT(w->Compute(gen.Next()), uint64_t{1} << 26);
}

// The bandwidth fold as defined: one plain wrapping sum over the 2^20
// entries from base, reading past the last entry at entry 0.
uint64_t membwByDefinition(uint64_t a) {
  const uint64_t* T = SharedBigTables().local();
  SplitMix64 gen(a);
  const uint64_t c1 = gen.Next();
  const uint64_t c2 = gen.Next();
  uint64_t sum = 0;
  for (uint64_t i = 0; i < (1u << 20); ++i) {
    const uint64_t v = T[((a & kBigTableMask) + i) & kBigTableMask];
    sum += (c1 ^ v) * (c2 ^ v);
  }
  return sum;
}

// The chunk kernels of membw and bigmem exist in one build per processor
// level; each level runs here as the workers of a processor of that level
// would, forced through the test hook. A level this processor lacks cannot
// run and is skipped.
class KernelBuild : public ::testing::TestWithParam<CpuLevel> {
 protected:
  void SetUp() override {
    if (!LevelSupported(GetParam())) GTEST_SKIP() << LevelName(GetParam()) << " is not supported here";
    forced_.emplace(GetParam());
  }
  void TearDown() override { forced_.reset(); }

 private:
  std::optional<ForcedKernelLevel> forced_;
};

TEST_P(KernelBuild, ReferenceValues) {
  EXPECT_EQ(ComputeOnce("membw", 0), 0x65DAC96D7D6489FAu);
  EXPECT_EQ(ComputeOnce("bigmem", 0), 0x278E97B10C2F51A9u);
}

TEST_P(KernelBuild, MembwWrapsAtTheEndOfTheTable) {
  const std::unique_ptr<Worker> w = Registered("membw").NewWorker();
  // Stretches before the wrap of 1000, 1003 and 1 entries leave every
  // remainder of the vector loops, the last one a stretch of 2^20 - 1 after.
  for (const uint64_t a : {kBigTableEntries - 1000, kBigTableEntries - 1003, kBigTableEntries - 1,
                           (uint64_t{0xABCD} << 27) | (kBigTableEntries - 1), kBigTableEntries - (1u << 20),
                           uint64_t{0x123456789}}) {
    EXPECT_EQ(w->Compute(a), membwByDefinition(a)) << std::hex << a;
  }
}

TEST_P(KernelBuild, BigmemMatchesItsDefinition) {
  const uint64_t* T = SharedBigTables().local();
  const std::unique_ptr<Worker> w = Registered("bigmem").NewWorker();
  for (const uint64_t a : {~uint64_t{0}, uint64_t{1}, uint64_t{0x8000000000000000}}) {
    SplitMix64 gen(a);
    uint64_t even = 0, odd = 0;
    for (uint64_t k = 0; k < 32768; ++k) {
      const uint64_t v = T[gen.Next() & kBigTableMask];
      (k % 2 == 0 ? even : odd) += k ^ v;
    }
    EXPECT_EQ(w->Compute(a), 3 * even + odd) << std::hex << a;
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, KernelBuild, ::testing::ValuesIn(kCpuLevels),
                         [](const ::testing::TestParamInfo<CpuLevel>& p) {
                           std::string name(LevelName(p.param));
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

TEST(KernelLevel, HighestSupportedUnlessForced) {
  CpuLevel highest = CpuLevel::generic;
  for (const CpuLevel level : kCpuLevels) {
    if (LevelSupported(level)) highest = level;
  }
  EXPECT_TRUE(LevelSupported(CpuLevel::generic));
  EXPECT_EQ(KernelLevel(), highest);
  {
    ForcedKernelLevel outer(CpuLevel::generic);
    EXPECT_EQ(KernelLevel(), CpuLevel::generic);
    {
      ForcedKernelLevel inner(highest);
      EXPECT_EQ(KernelLevel(), highest);
    }
    EXPECT_EQ(KernelLevel(), CpuLevel::generic) << "an inner guard restores the outer one";
  }
  EXPECT_EQ(KernelLevel(), highest);
}

}  // namespace
}  // namespace strelvane::engine
