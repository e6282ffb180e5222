#include "engine/prime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/chain.h"

namespace strelvane::engine {
namespace {

class primeWorker final : public ChunkWorker<PrimeWorkload, primeWorker> {
 public:
  explicit primeWorker(const PrimeWorkload& w) : w_(w), buf_(new uint8_t[w.span / 2]) {}

  uint64_t Compute(uint64_t param) override {
    uint64_t total = 0;
    for (uint64_t s = 0; s < w_.segs; ++s) total += countOddPrimes(param + s * w_.span, w_.span, w_.base, buf_.get());
    return total;
  }

 private:
  const PrimeWorkload& w_;
  std::unique_ptr<uint8_t[]> buf_;  // overwritten by every segment
};

// The number of entries set to 1 in buf[0 .. n), every entry being 0 or 1.
// Eight entries are added at a time as the bytes of one word; a byte lane can
// take 255 additions before it could carry into the next.
uint64_t countOnes(const uint8_t* buf, uint64_t n) {
  constexpr uint64_t kLow = 0x00FF00FF00FF00FF;
  uint64_t ones = 0;
  uint64_t k = 0;
  while (n - k >= 8) {
    const uint64_t words = std::min<uint64_t>((n - k) / 8, 255);
    uint64_t lanes = 0;
    for (uint64_t w = 0; w < words; ++w, k += 8) {
      uint64_t v;
      std::memcpy(&v, buf + k, 8);
      lanes += v;
    }
    // Byte lanes to four 16-bit lanes (each at most 510), then their sum.
    const uint64_t pairs = (lanes & kLow) + ((lanes >> 8) & kLow);
    ones += (pairs * 0x0001000100010001) >> 48;
  }
  for (; k < n; ++k) ones += buf[k];
  return ones;
}

}  // namespace

uint64_t PrimeWorkload::ChunkParam(const Hash& runSeed, uint64_t index) const {
  return (lo + chunkHashWord(runSeed, index) % band) & ~uint64_t{1};
}

std::unique_ptr<Worker> PrimeWorkload::NewWorker() const { return std::make_unique<primeWorker>(*this); }

PrimeWorkload newPrimeWorkload(uint64_t lo, uint64_t band, uint64_t span, uint64_t segs) {
  if (lo % 2 != 0 || span % 2 != 0 || span == 0 || band == 0 || segs == 0) {
    std::fputs("prime: lo と span は偶数、span・band・segs は正であること\n", stderr);
    std::abort();
  }
  PrimeWorkload w;
  w.lo = lo;
  w.band = band;
  w.span = span;
  w.segs = segs;
  const uint64_t n = lo + band + span * segs;
  const auto lim = static_cast<uint64_t>(std::sqrt(static_cast<double>(n)));
  if (lim + 2 >= 3) {
    const uint64_t top = lim + 2;
    std::vector<uint8_t> crossed(lim + 3, 0);
    for (uint64_t i = 3; i <= top; i += 2) {
      if (crossed[i] != 0) continue;
      w.base.push_back(static_cast<uint32_t>(i));
      for (uint64_t k = i * i; k <= top; k += 2 * i) crossed[k] = 1;
    }
  }
  return w;
}

uint64_t countOddPrimes(uint64_t start, uint64_t n, std::span<const uint32_t> base, uint8_t* buf) {
  const uint64_t c = n / 2;
  const uint64_t last = start + n - 1;
  std::memset(buf, 0, c);
  for (const uint32_t p32 : base) {
    const uint64_t p = p32;
    if (p * p > last) break;
    uint64_t f = p * ((start + p) / p);  // the first multiple of p above start
    if (f < p * p) f = p * p;
    if (f % 2 == 0) f += p;
    for (uint64_t k = (f - start - 1) / 2; k < c; k += p) buf[k] = 1;
  }
  if (start == 0) buf[0] = 1;  // 1 is not prime
  return c - countOnes(buf, c);
}

}  // namespace strelvane::engine
