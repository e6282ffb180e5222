// One core cannot stream the table through a scalar multiplier: it retires
// one 64-bit product per cycle, about half of what the memory delivers. So
// the fold exists in three builds, picked in NewWorker from KernelLevel():
//   generic  two scalar accumulators, as defined;
//   v3       AVX2, four entries per 256-bit vector, each 64-bit product made
//            from three 32-bit multiplies (AVX2 has no 64-bit multiply);
//   v4       AVX-512's 64-bit multiply on 256-bit vectors. 512-bit vectors
//            measured slower here (about 0.75 of the 256-bit rate on one
//            core): the loads, not the multiplies, are the limit there.
// Both vector builds keep two accumulators so that consecutive vectors do
// not wait on each other's sum. The sum is the same in any order modulo
// 2^64, so every build gives the same value.
#include "engine/membw.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "engine/big_table.h"
#include "engine/chain.h"
#include "engine/cpu_level.h"
#include "engine/splitmix64.h"

namespace strelvane::engine {
namespace {

constexpr uint64_t kEntries = uint64_t{1} << 20;

using Fold = uint64_t (*)(const uint64_t* v, size_t n, uint64_t c1, uint64_t c2);

// The sum over v[0 .. n) of (c1 ^ v) * (c2 ^ v) from entry i on.
inline uint64_t foldTail(const uint64_t* v, size_t i, size_t n, uint64_t c1, uint64_t c2) {
  uint64_t sum = 0;
  for (; i < n; ++i) sum += (c1 ^ v[i]) * (c2 ^ v[i]);
  return sum;
}

uint64_t foldGeneric(const uint64_t* v, size_t n, uint64_t c1, uint64_t c2) {
  // Even and odd entries in separate accumulators: two independent chains.
  uint64_t even = 0;
  uint64_t odd = 0;
  size_t i = 0;
  for (; i + 2 <= n; i += 2) {
    even += (c1 ^ v[i]) * (c2 ^ v[i]);
    odd += (c1 ^ v[i + 1]) * (c2 ^ v[i + 1]);
  }
  return even + odd + foldTail(v, i, n, c1, c2);
}

#if defined(__x86_64__)

STRELVANE_TARGET_V3 inline uint64_t laneSum(__m256i x) {
  alignas(32) uint64_t lanes[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), x);
  return lanes[0] + lanes[1] + lanes[2] + lanes[3];
}

// a * b modulo 2^64 in each lane: lo(a)lo(b) + (hi(a)lo(b) + lo(a)hi(b)) << 32;
// hi(a)hi(b) lies wholly above bit 63.
STRELVANE_TARGET_V3 inline __m256i mulLow64(__m256i a, __m256i b) {
  const __m256i low = _mm256_mul_epu32(a, b);
  const __m256i cross = _mm256_add_epi64(_mm256_mul_epu32(_mm256_srli_epi64(a, 32), b),
                                         _mm256_mul_epu32(a, _mm256_srli_epi64(b, 32)));
  return _mm256_add_epi64(low, _mm256_slli_epi64(cross, 32));
}

STRELVANE_TARGET_V3 uint64_t foldV3(const uint64_t* v, size_t n, uint64_t c1, uint64_t c2) {
  const __m256i k1 = _mm256_set1_epi64x(static_cast<long long>(c1));
  const __m256i k2 = _mm256_set1_epi64x(static_cast<long long>(c2));
  __m256i acc0 = _mm256_setzero_si256();
  __m256i acc1 = _mm256_setzero_si256();
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + i));
    const __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + i + 4));
    acc0 = _mm256_add_epi64(acc0, mulLow64(_mm256_xor_si256(x0, k1), _mm256_xor_si256(x0, k2)));
    acc1 = _mm256_add_epi64(acc1, mulLow64(_mm256_xor_si256(x1, k1), _mm256_xor_si256(x1, k2)));
  }
  return laneSum(_mm256_add_epi64(acc0, acc1)) + foldTail(v, i, n, c1, c2);
}

STRELVANE_TARGET_V4 uint64_t foldV4(const uint64_t* v, size_t n, uint64_t c1, uint64_t c2) {
  const __m256i k1 = _mm256_set1_epi64x(static_cast<long long>(c1));
  const __m256i k2 = _mm256_set1_epi64x(static_cast<long long>(c2));
  __m256i acc0 = _mm256_setzero_si256();
  __m256i acc1 = _mm256_setzero_si256();
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + i));
    const __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + i + 4));
    acc0 = _mm256_add_epi64(acc0, _mm256_mullo_epi64(_mm256_xor_si256(x0, k1), _mm256_xor_si256(x0, k2)));
    acc1 = _mm256_add_epi64(acc1, _mm256_mullo_epi64(_mm256_xor_si256(x1, k1), _mm256_xor_si256(x1, k2)));
  }
  return laneSum(_mm256_add_epi64(acc0, acc1)) + foldTail(v, i, n, c1, c2);
}

#endif

// The chunk: entries base .. base + kEntries of t, wrapping at the end of
// the table, folded by Fold.
template <Fold F>
inline uint64_t computeChunk(const uint64_t* t, uint64_t param) {
  SplitMix64 gen(param);
  const uint64_t c1 = gen.Next();
  const uint64_t c2 = gen.Next();
  const uint64_t base = param & kBigTableMask;
  const uint64_t first = std::min<uint64_t>(kEntries, kBigTableEntries - base);
  uint64_t sum = F(t + base, first, c1, c2);
  if (first < kEntries) sum += F(t, kEntries - first, c1, c2);
  return sum;
}

template <Fold F>
class membwWorker final : public ChunkWorker<MembwWorkload, membwWorker<F>> {
 public:
  explicit membwWorker(const bigTables& tables) : tables_(tables) {}

  uint64_t Compute(uint64_t param) override {
    const uint64_t* t = tables_.local();
    if (t == nullptr) return 0;  // no table: the workload reports itself unavailable
    return computeChunk<F>(t, param);
  }

 private:
  const bigTables& tables_;
};

}  // namespace

uint64_t MembwWorkload::ChunkParam(const Hash& runSeed, uint64_t index) const { return chunkHashWord(runSeed, index); }

std::unique_ptr<Worker> MembwWorkload::NewWorker() const {
  const bigTables& tables = SharedBigTables();
  switch (KernelLevel()) {
#if defined(__x86_64__)
    case CpuLevel::v4:
      return std::make_unique<membwWorker<foldV4>>(tables);
    case CpuLevel::v3:
      return std::make_unique<membwWorker<foldV3>>(tables);
#endif
    default:
      return std::make_unique<membwWorker<foldGeneric>>(tables);
  }
}

void MembwWorkload::prepareTables(const std::stop_token& stop) const { PrepareBigTables(stop); }

void MembwWorkload::reserveTables(const std::stop_token&) const { ReserveBigTables(); }

Error MembwWorkload::Unavailable() const { return SharedBigTables().err; }

}  // namespace strelvane::engine
