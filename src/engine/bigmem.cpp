#include "engine/bigmem.h"

#include "engine/big_table.h"
#include "engine/chain.h"
#include "engine/splitmix64.h"

namespace strelvane::engine {
namespace {

constexpr uint64_t kReads = 32768;
constexpr uint64_t kAhead = 48;  // draws between a prefetch and its read

// Reads k and k + 1: both indexes first, then both loads, so the pair never
// waits on itself.
inline void step(const uint64_t* t, SplitMix64& gen, uint64_t k, uint64_t& even, uint64_t& odd) {
  const uint64_t i0 = gen.Next() & kBigTableMask;
  const uint64_t i1 = gen.Next() & kBigTableMask;
  even += k ^ t[i0];
  odd += (k + 1) ^ t[i1];
}

class bigmemWorker final : public ChunkWorker<BigmemWorkload, bigmemWorker> {
 public:
  explicit bigmemWorker(const bigTables& tables) : tables_(tables) {}

  uint64_t Compute(uint64_t param) override {
    const uint64_t* t = tables_.local();
    if (t == nullptr) return 0;  // no table: the workload reports itself unavailable
    // The indexes do not depend on the table, so a second generator runs
    // kAhead draws in front and prefetches: the reads in flight are then
    // bounded by the memory system, not by the reorder window.
    SplitMix64 lead(param);
    for (uint64_t k = 0; k < kAhead; ++k) __builtin_prefetch(t + (lead.Next() & kBigTableMask));
    SplitMix64 gen(param);
    uint64_t even = 0;
    uint64_t odd = 0;
    uint64_t k = 0;
    for (; k < kReads - kAhead; k += 2) {
      __builtin_prefetch(t + (lead.Next() & kBigTableMask));
      __builtin_prefetch(t + (lead.Next() & kBigTableMask));
      step(t, gen, k, even, odd);
    }
    for (; k < kReads; k += 2) step(t, gen, k, even, odd);
    return 3 * even + odd;
  }

 private:
  const bigTables& tables_;
};

}  // namespace

uint64_t BigmemWorkload::ChunkParam(const Hash& runSeed, uint64_t index) const { return chunkHashWord(runSeed, index); }

std::unique_ptr<Worker> BigmemWorkload::NewWorker() const {
  return std::make_unique<bigmemWorker>(SharedBigTables());
}

void BigmemWorkload::Prepare() const { SharedBigTables(); }

void BigmemWorkload::Reserve() const { ReserveBigTables(); }

Error BigmemWorkload::Unavailable() const { return SharedBigTables().err; }

}  // namespace strelvane::engine
