// Building the big table. Entry j of block B is bigStep applied j + 1 times
// to the first SplitMix64 draw from B XOR the "bigmemv1" label. A block is a
// chain of 256 dependent multiplications, so one chain at a time leaves the
// multiplier idle most of the time: the fill advances several blocks in
// lock-step, and one thread per processor takes a contiguous range of blocks.
#include "bench/big_table.h"

#include <sched.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/splitmix64.h"
#include "bench/table_memory.h"

namespace strelvane::bench {
namespace {

constexpr uint64_t kBlocks = kBigTableEntries / kBigTableBlock;  // 2^19
constexpr uint64_t kMiB = uint64_t{1} << 20;

// Blocks advanced together: enough independent chains to cover the latency of
// the step, few enough to stay in registers.
constexpr uint64_t kLanes = 8;

template <uint64_t Lanes>
void fillBlocks(uint64_t* t, uint64_t block) {
  uint64_t x[Lanes];
  for (uint64_t l = 0; l < Lanes; ++l) x[l] = SplitMix64((block + l) ^ kSeedBigmem).Next();
  uint64_t* out = t + block * kBigTableBlock;
  for (uint64_t j = 0; j < kBigTableBlock; ++j) {
#pragma GCC unroll 8
    for (uint64_t l = 0; l < Lanes; ++l) {
      x[l] = bigStep(x[l]);
      out[l * kBigTableBlock + j] = x[l];
    }
  }
}

// Processors this process may run on.
int processorCount() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? static_cast<int>(n) : 1;
}

void fillParallel(uint64_t* t) {
  const auto n = static_cast<uint64_t>(processorCount());
  const uint64_t per = kBlocks / n;
  std::vector<std::jthread> tasks;
  tasks.reserve(n);
  for (uint64_t k = 0; k < n; ++k) {
    const uint64_t lo = per * k * kBigTableBlock;
    const uint64_t hi = k + 1 == n ? kBigTableEntries : per * (k + 1) * kBigTableBlock;
    tasks.emplace_back([t, lo, hi] { fillBig(t, lo, hi); });
  }
}  // the jthreads join here

std::mutex placementMu;
std::optional<Placement> placementSet;  // guarded by placementMu

}  // namespace

void fillBig(uint64_t* t, uint64_t lo, uint64_t hi) {
  uint64_t b = lo >> 8;
  const uint64_t end = hi >> 8;
  for (; b + kLanes <= end; b += kLanes) fillBlocks<kLanes>(t, b);
  for (; b < end; ++b) fillBlocks<1>(t, b);
}

const uint64_t* bigTables::local() const {
  // One copy is the usual case: no need to ask for the node.
  if (copies.size() <= 1) return copies.empty() ? nullptr : copies.front().get();
  int k = node ? node() : 0;
  if (k < 0 || static_cast<size_t>(k) >= copies.size()) k = 0;
  return copies[static_cast<size_t>(k)].get();
}

bigTables buildBigTables(const Placement* placement) {
  bigTables r;
  r.node = [] { return 0; };
  const bool multi = placement != nullptr && placement->Nodes >= 2 && placement->Alloc && placement->Node;
  const int copies = multi ? placement->Nodes : 1;

  if (placement != nullptr && placement->Available) {
    const std::optional<uint64_t> free = placement->Available();
    const uint64_t need = static_cast<uint64_t>(copies) * (kMiB << 10) + (kMiB << 9);
    if (free && *free < need) {
      char text[96];
      std::snprintf(text, sizeof text, "not enough free memory: needs %llu MiB, %llu MiB free",
                    static_cast<unsigned long long>(copies) * 1024 + 512,
                    static_cast<unsigned long long>(*free / kMiB));
      r.err = Error(text);
      return r;
    }
  }

  for (int k = 0; k < copies; ++k) {
    std::shared_ptr<uint64_t[]> copy;
    if (multi) {
      Result<std::shared_ptr<uint64_t[]>> a = placement->Alloc(kBigTableEntries, k);
      if (a && *a) {
        copy = std::move(*a);
      } else if (k > 0) {
        r.copies.push_back(r.copies.front());
        continue;
      }
    }
    // One copy, or the first node's own allocation failed: ordinary memory.
    if (!copy) copy = NewTableArray<uint64_t>(kBigTableEntries);
    if (!copy) {
      r.copies.clear();
      r.err = Error("not enough free memory: cannot allocate " + std::to_string(kBigTableEntries * 8 / kMiB) + " MiB");
      return r;
    }
    fillParallel(copy.get());
    r.copies.push_back(std::move(copy));
  }
  if (multi) r.node = placement->Node;
  return r;
}

void SetPlacement(Placement placement) {
  std::lock_guard lock(placementMu);
  placementSet = std::move(placement);
}

const bigTables& SharedBigTables() {
  static const bigTables tables = [] {
    std::optional<Placement> p;
    {
      std::lock_guard lock(placementMu);
      p = placementSet;
    }
    return buildBigTables(p ? &*p : nullptr);
  }();
  return tables;
}

}  // namespace strelvane::bench
