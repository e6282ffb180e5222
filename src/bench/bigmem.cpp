/*
 * Turns a chunk parameter into a value by summing pseudo-random reads from a shared table, two per
 * loop step. Prepare, NewWorker and Unavailable all go through SharedBigTables, and a worker keeps
 * only a reference to its result.
 */
#include "bench/bigmem.h"

#include "bench/big_table.h"
#include "bench/run.h"
#include "bench/splitmix64.h"

namespace strelvane::bench {
namespace {

constexpr uint64_t kReads = 32768;

class bigmemWorker final : public ChunkWorker<BigmemWorkload, bigmemWorker> {
 public:
  explicit bigmemWorker(const bigTables& tables) : tables_(tables) {}

  uint64_t Compute(uint64_t param) override {
    const uint64_t* t = tables_.local();
    if (t == nullptr) return 0;  // no table: the workload reports itself unavailable
    SplitMix64 gen(param);
    uint64_t even = 0;
    uint64_t odd = 0;
    for (uint64_t k = 0; k < kReads; k += 2) {
      // Both indexes first, then both loads: the pair never waits on itself.
      const uint64_t i0 = gen.Next() & kBigTableMask;
      const uint64_t i1 = gen.Next() & kBigTableMask;
      // XOR with the read's position ties each entry to its place in the sequence: at k = 2, an
      // entry of 7 adds 5.
      even += k ^ t[i0];
      odd += (k + 1) ^ t[i1];
    }
    // Unequal weights keep the sums apart: even 5, odd 7 gives 22, swapped 26.
    return 3 * even + odd;
  }

 private:
  const bigTables& tables_;
};

}  // namespace

uint64_t BigmemWorkload::ChunkParam(const Hash& seed, uint64_t index) const { return chunkHashWord(seed, index); }

std::unique_ptr<Worker> BigmemWorkload::NewWorker() const {
  return std::make_unique<bigmemWorker>(SharedBigTables());
}

void BigmemWorkload::Prepare() const { SharedBigTables(); }

Error BigmemWorkload::Unavailable() const { return SharedBigTables().err; }

}  // namespace strelvane::bench
