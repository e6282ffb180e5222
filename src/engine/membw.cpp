// The fold's multiplications, not the memory, limit one core on recent
// processors: a scalar multiplier retires one product per cycle. Where the
// processor has 64-bit vector multiplies the worker uses a 512-bit fold
// chosen once, in NewWorker, so a chunk still costs a single indirect call.
// The sum is the same in any order, so every form gives the same value.
#include "engine/membw.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "engine/big_table.h"
#include "engine/chain.h"
#include "engine/splitmix64.h"

namespace strelvane::engine {
namespace {

constexpr uint64_t kEntries = uint64_t{1} << 20;

// The chunk: entries base .. base + kEntries of t, wrapping at the end of
// the table, folded by Fold.
template <uint64_t (*Fold)(const uint64_t*, size_t, uint64_t, uint64_t)>
inline uint64_t computeChunk(const uint64_t* t, uint64_t param) {
  SplitMix64 gen(param);
  const uint64_t c1 = gen.Next();
  const uint64_t c2 = gen.Next();
  const uint64_t base = param & kBigTableMask;
  const uint64_t first = std::min<uint64_t>(kEntries, kBigTableEntries - base);
  uint64_t sum = Fold(t + base, first, c1, c2);
  if (first < kEntries) sum += Fold(t, kEntries - first, c1, c2);
  return sum;
}

template <uint64_t (*Fold)(const uint64_t*, size_t, uint64_t, uint64_t)>
class membwWorker final : public ChunkWorker<MembwWorkload, membwWorker<Fold>> {
 public:
  explicit membwWorker(const bigTables& tables) : tables_(tables) {}

  uint64_t Compute(uint64_t param) override {
    const uint64_t* t = tables_.local();
    if (t == nullptr) return 0;  // no table: the workload reports itself unavailable
    return computeChunk<Fold>(t, param);
  }

 private:
  const bigTables& tables_;
};

}  // namespace

uint64_t foldPortable(const uint64_t* v, size_t n, uint64_t c1, uint64_t c2) {
  // Even and odd entries in separate accumulators: two independent chains.
  uint64_t even = 0;
  uint64_t odd = 0;
  size_t i = 0;
  for (; i + 2 <= n; i += 2) {
    even += (c1 ^ v[i]) * (c2 ^ v[i]);
    odd += (c1 ^ v[i + 1]) * (c2 ^ v[i + 1]);
  }
  if (i < n) even += (c1 ^ v[i]) * (c2 ^ v[i]);
  return even + odd;
}

#if defined(__x86_64__)

__attribute__((target("avx512f,avx512dq"))) uint64_t foldWide(const uint64_t* v, size_t n, uint64_t c1,
                                                               uint64_t c2) {
  const __m512i k1 = _mm512_set1_epi64(static_cast<long long>(c1));
  const __m512i k2 = _mm512_set1_epi64(static_cast<long long>(c2));
  __m512i acc0 = _mm512_setzero_si512();
  __m512i acc1 = _mm512_setzero_si512();
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m512i x0 = _mm512_loadu_si512(v + i);
    const __m512i x1 = _mm512_loadu_si512(v + i + 8);
    acc0 = _mm512_add_epi64(acc0, _mm512_mullo_epi64(_mm512_xor_si512(x0, k1), _mm512_xor_si512(x0, k2)));
    acc1 = _mm512_add_epi64(acc1, _mm512_mullo_epi64(_mm512_xor_si512(x1, k1), _mm512_xor_si512(x1, k2)));
  }
  alignas(64) uint64_t lanes[8];
  _mm512_store_si512(lanes, _mm512_add_epi64(acc0, acc1));
  uint64_t sum = 0;
  for (const uint64_t lane : lanes) sum += lane;
  for (; i < n; ++i) sum += (c1 ^ v[i]) * (c2 ^ v[i]);
  return sum;
}

bool WideFoldSupported() {
  static const bool supported = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
  return supported;
}

#else  // no wide fold on other processors yet

uint64_t foldWide(const uint64_t* v, size_t n, uint64_t c1, uint64_t c2) { return foldPortable(v, n, c1, c2); }

bool WideFoldSupported() { return false; }

#endif

uint64_t MembwWorkload::ChunkParam(const Hash& runSeed, uint64_t index) const { return chunkHashWord(runSeed, index); }

std::unique_ptr<Worker> MembwWorkload::NewWorker() const {
  const bigTables& tables = SharedBigTables();
  if (WideFoldSupported()) return std::make_unique<membwWorker<foldWide>>(tables);
  return std::make_unique<membwWorker<foldPortable>>(tables);
}

void MembwWorkload::Prepare() const { SharedBigTables(); }

void MembwWorkload::Reserve() const { ReserveBigTables(); }

Error MembwWorkload::Unavailable() const { return SharedBigTables().err; }

}  // namespace strelvane::engine
