// Random reads are limited by how many misses a core keeps in flight, and
// that by how much work the reorder window must hold between two reads.
// Drawing an index costs two 64-bit multiplies and a few shifts, about ten
// instructions, so the build for each level differs:
//   v3, v4   the plain pair loop. Built for these levels, the compiler draws
//            four or eight indexes at once in vector registers; the window
//            then holds enough reads, and prefetching gained nothing.
//   generic  each index is drawn kAhead draws before its read, kept in a
//            small ring and prefetched at once, so the reads in flight are
//            bounded by the memory system, not by the window. (Drawing the
//            indexes twice, once to prefetch and once to read, measured no
//            faster than the plain pair loop.)
// Every build reads the same entries in the same pairs and gives the same
// value.
#include "engine/bigmem.h"

#include "engine/big_table.h"
#include "engine/chain.h"
#include "engine/cpu_level.h"
#include "engine/splitmix64.h"

namespace strelvane::engine {
namespace {

constexpr uint64_t kReads = 32768;
constexpr uint64_t kAhead = 32;  // draws between a prefetch and its read
static_assert(kAhead % 2 == 0 && kReads % kAhead == 0, "a pair never straddles the ring's end");

using Reads = uint64_t (*)(const uint64_t* t, uint64_t param);

// Reads k and k + 1: both indexes first, then both loads, so the pair never
// waits on itself.
[[gnu::always_inline]] inline uint64_t pairLoop(const uint64_t* t, uint64_t param) {
  SplitMix64 gen(param);
  uint64_t even = 0;
  uint64_t odd = 0;
  for (uint64_t k = 0; k < kReads; k += 2) {
    const uint64_t i0 = gen.Next() & kBigTableMask;
    const uint64_t i1 = gen.Next() & kBigTableMask;
    even += k ^ t[i0];
    odd += (k + 1) ^ t[i1];
  }
  return 3 * even + odd;
}

uint64_t readsGeneric(const uint64_t* t, uint64_t param) {
  SplitMix64 gen(param);
  uint64_t ring[kAhead];  // ring[k % kAhead]: the index of read k, drawn and prefetched
  for (uint64_t& i : ring) {
    i = gen.Next() & kBigTableMask;
    __builtin_prefetch(t + i);
  }
  uint64_t even = 0;
  uint64_t odd = 0;
  for (uint64_t k = 0; k < kReads; k += 2) {
    uint64_t* slot = ring + k % kAhead;
    even += k ^ t[slot[0]];
    odd += (k + 1) ^ t[slot[1]];
    if (k + kAhead < kReads) {
      slot[0] = gen.Next() & kBigTableMask;
      slot[1] = gen.Next() & kBigTableMask;
      __builtin_prefetch(t + slot[0]);
      __builtin_prefetch(t + slot[1]);
    }
  }
  return 3 * even + odd;
}

#if defined(__x86_64__)
STRELVANE_TARGET_V3 uint64_t readsV3(const uint64_t* t, uint64_t param) { return pairLoop(t, param); }
STRELVANE_TARGET_V4 uint64_t readsV4(const uint64_t* t, uint64_t param) { return pairLoop(t, param); }
#endif

template <Reads R>
class bigmemWorker final : public ChunkWorker<BigmemWorkload, bigmemWorker<R>> {
 public:
  explicit bigmemWorker(const bigTables& tables) : tables_(tables) {}

  uint64_t Compute(uint64_t param) override {
    const uint64_t* t = tables_.local();
    if (t == nullptr) return 0;  // no table: the workload reports itself unavailable
    return R(t, param);
  }

 private:
  const bigTables& tables_;
};

}  // namespace

uint64_t BigmemWorkload::ChunkParam(const Hash& runSeed, uint64_t index) const { return chunkHashWord(runSeed, index); }

std::unique_ptr<Worker> BigmemWorkload::NewWorker() const {
  const bigTables& tables = SharedBigTables();
  switch (KernelLevel()) {
#if defined(__x86_64__)
    case CpuLevel::v4:
      return std::make_unique<bigmemWorker<readsV4>>(tables);
    case CpuLevel::v3:
      return std::make_unique<bigmemWorker<readsV3>>(tables);
#endif
    default:
      return std::make_unique<bigmemWorker<readsGeneric>>(tables);
  }
}

void BigmemWorkload::prepareTables(const std::stop_token& stop) const { PrepareBigTables(stop); }

void BigmemWorkload::reserveTables(const std::stop_token&) const { ReserveBigTables(); }

Error BigmemWorkload::Unavailable() const { return SharedBigTables().err; }

}  // namespace strelvane::engine
