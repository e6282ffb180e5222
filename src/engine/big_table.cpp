// Building the big table. Entry j of block B is bigStep applied j + 1 times
// to the first SplitMix64 draw from B XOR the "bigmemv1" label. A block is a
// chain of 256 dependent multiplications, so one chain at a time leaves the
// multiplier idle most of the time: the fill advances several blocks in
// lock-step, and one thread per processor takes a contiguous range of blocks.
// The blocks are computed into a buffer that stays in the first-level cache
// and streamed out in whole lines with non-temporal stores: the table is far
// larger than any cache, and ordinary stores would first read every line
// they are about to overwrite.
#include "engine/big_table.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "base/format.h"
#include "engine/splitmix64.h"
#include "engine/stoppable_once.h"
#include "engine/table_memory.h"
#include "sys/sysinfo.h"

namespace strelvane::engine {
namespace {

constexpr uint64_t kBlocks = kBigTableEntries / kBigTableBlock;  // 2^19
constexpr uint64_t kMiB = uint64_t{1} << 20;

// Blocks advanced together: enough independent chains to cover the latency of
// the step, few enough to stay in registers.
constexpr uint64_t kLanes = 8;

// Blocks block .. block + Lanes - 1, written to out[0 .. Lanes * 256).
template <uint64_t Lanes>
void computeBlocks(uint64_t* out, uint64_t block) {
  uint64_t x[Lanes];
  for (uint64_t l = 0; l < Lanes; ++l) x[l] = SplitMix64((block + l) ^ kSeedBigmem).Next();
  for (uint64_t j = 0; j < kBigTableBlock; ++j) {
#pragma GCC unroll 8
    for (uint64_t l = 0; l < Lanes; ++l) {
      x[l] = bigStep(x[l]);
      out[l * kBigTableBlock + j] = x[l];
    }
  }
}

// Copies `words` 64-bit words to dst, bypassing the caches where possible.
void streamOut(uint64_t* dst, const uint64_t* src, uint64_t words) {
#if defined(__x86_64__)
  if (reinterpret_cast<uintptr_t>(dst) % 16 == 0) {
    auto* d = reinterpret_cast<__m128i*>(dst);
    const auto* s = reinterpret_cast<const __m128i*>(src);
    for (uint64_t q = 0; q < words / 2; ++q) _mm_stream_si128(d + q, _mm_load_si128(s + q));
    return;
  }
#endif
  std::memcpy(dst, src, words * sizeof *dst);
}

// Blocks filled between two looks at the stop request: 2 MiB, a few
// milliseconds of one thread's work.
constexpr uint64_t kSliceBlocks = 1024;

// Fills entries lo .. hi (whole blocks) a slice at a time; false when `stop`
// cut it short.
bool fillRange(uint64_t* t, uint64_t lo, uint64_t hi, const std::stop_token& stop) {
  for (uint64_t at = lo; at < hi; at = std::min(hi, at + kSliceBlocks * kBigTableBlock)) {
    if (stop.stop_requested()) return false;
    fillBig(t, at, std::min(hi, at + kSliceBlocks * kBigTableBlock));
  }
  return true;
}

// False when `stop` cut any thread's range short.
bool fillParallel(uint64_t* t, const std::stop_token& stop) {
  const auto n = static_cast<uint64_t>(sys::LogicalCPUs());
  const uint64_t per = kBlocks / n;
  std::atomic<bool> cut{false};
  {
    std::vector<std::jthread> tasks;
    tasks.reserve(n);
    for (uint64_t k = 0; k < n; ++k) {
      const uint64_t lo = per * k * kBigTableBlock;
      const uint64_t hi = k + 1 == n ? kBigTableEntries : per * (k + 1) * kBigTableBlock;
      try {
        tasks.emplace_back([t, lo, hi, &stop, &cut] {
          if (!fillRange(t, lo, hi, stop)) cut = true;
        });
      } catch (const std::system_error&) {
        // No more threads: this one fills the rest.
        if (!fillRange(t, lo, kBigTableEntries, stop)) cut = true;
        break;
      }
    }
  }  // the jthreads join here
  return !cut;
}

// A big table whose memory is taken but not yet filled.
struct reservedTables {
  bigTables tables;
  std::vector<uint64_t*> unfilled;  // the distinct copies
};

reservedTables reserve(const Placement* placement) {
  reservedTables r;
  bigTables& t = r.tables;
  t.node = [] { return 0; };
  const bool multi = placement != nullptr && placement->Nodes >= 2 && placement->Alloc && placement->Node;
  const int copies = multi ? placement->Nodes : 1;

  if (placement != nullptr && placement->Available) {
    const std::optional<uint64_t> free = placement->Available();
    const uint64_t need = static_cast<uint64_t>(copies) * (kMiB << 10) + (kMiB << 9);
    if (free && *free < need) {
      t.err = Error(Sprintf("not enough free memory: needs %llu MiB, %llu MiB free",
                            static_cast<unsigned long long>(copies) * 1024 + 512,
                            static_cast<unsigned long long>(*free / kMiB)));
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
        t.copies.push_back(t.copies.front());
        continue;
      }
    }
    // One copy, or the first node's own allocation failed: ordinary memory.
    if (!copy) copy = NewTableArray<uint64_t>(kBigTableEntries);
    if (!copy) {
      t.copies.clear();
      r.unfilled.clear();
      t.err = Error("not enough free memory: cannot allocate " + std::to_string(kBigTableEntries * 8 / kMiB) + " MiB");
      return r;
    }
    r.unfilled.push_back(copy.get());
    t.copies.push_back(std::move(copy));
  }
  if (multi) t.node = placement->Node;
  return r;
}

// False when `stop` cut the fill short; the copies then stay listed as
// unfilled, for the next fill to start again.
bool fill(reservedTables& r, const std::stop_token& stop) {
  for (uint64_t* copy : r.unfilled) {
    if (!fillParallel(copy, stop)) return false;
  }
  r.unfilled.clear();
  return true;
}

std::mutex placementMu;
std::optional<Placement> placementSet;  // guarded by placementMu

}  // namespace

void fillBig(uint64_t* t, uint64_t lo, uint64_t hi) {
  alignas(64) uint64_t buf[kLanes * kBigTableBlock];  // 16 KiB
  uint64_t b = lo >> 8;
  const uint64_t end = hi >> 8;
  for (; b + kLanes <= end; b += kLanes) {
    computeBlocks<kLanes>(buf, b);
    streamOut(t + b * kBigTableBlock, buf, kLanes * kBigTableBlock);
  }
  for (; b < end; ++b) computeBlocks<1>(t + b * kBigTableBlock, b);
#if defined(__x86_64__)
  _mm_sfence();  // the streamed lines are complete before the caller goes on
#endif
}

const uint64_t* bigTables::local() const {
  // One copy is the usual case: no need to ask for the node.
  if (copies.size() <= 1) return copies.empty() ? nullptr : copies.front().get();
  int k = node ? node() : 0;
  if (k < 0 || static_cast<size_t>(k) >= copies.size()) k = 0;
  return copies[static_cast<size_t>(k)].get();
}

bigTables buildBigTables(const Placement* placement) {
  reservedTables r = reserve(placement);
  fill(r, std::stop_token{});
  return std::move(r.tables);
}

void SetPlacement(Placement placement) {
  std::lock_guard lock(placementMu);
  placementSet = std::move(placement);
}

namespace {

// The shared table in its two steps: the reservation done once, the fill
// once unless a stop cuts it short.
struct bigTableBuild {
  std::once_flag reserved;
  stoppableOnce filled;
  reservedTables table;
};

bigTableBuild& sharedBigTable() {
  static bigTableBuild b;
  return b;
}

}  // namespace

void ReserveBigTables() {
  bigTableBuild& b = sharedBigTable();
  std::call_once(b.reserved, [&] {
    std::optional<Placement> p;
    {
      std::lock_guard lock(placementMu);
      p = placementSet;
    }
    b.table = reserve(p ? &*p : nullptr);
  });
}

bool PrepareBigTables(const std::stop_token& stop) {
  ReserveBigTables();
  bigTableBuild& b = sharedBigTable();
  return b.filled.run(stop, [&] { return fill(b.table, stop); });
}

const bigTables& SharedBigTables() {
  PrepareBigTables(std::stop_token{});
  return sharedBigTable().table.tables;
}

}  // namespace strelvane::engine
