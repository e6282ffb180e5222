// The prime workload: each chunk counts the primes in a window of
// span * segs integers with a segmented sieve of Eratosthenes that keeps one
// byte per odd number. The sieve is the benchmark: no wheel, no bit packing.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/workload.h"

namespace strelvane::engine {

class PrimeWorkload final : public Workload {
 public:
  uint64_t ChunkParam(const Hash& runSeed, uint64_t index) const override;
  std::string Name() const override { return "prime/v1"; }
  std::unique_ptr<Worker> NewWorker() const override;

  uint64_t lo = 0;    // lowest window start (even)
  uint64_t band = 0;  // width of the range of window starts
  uint64_t span = 0;  // integers per segment (even)
  uint64_t segs = 0;  // segments per chunk
  std::vector<uint32_t> base;  // odd primes 3, 5, 7, ... up to sqrt(lo + band + span * segs) + 2
};

// A workload with its base primes. The preconditions (lo and span even, span,
// band and segs positive) are the caller's: breaking them stops the program.
PrimeWorkload newPrimeWorkload(uint64_t lo, uint64_t band, uint64_t span, uint64_t segs);

// The number of odd primes among start+1, start+3, ..., start+n-1 (start and n
// even), sieved in buf[0 .. n/2), where entry k stands for start + 2k + 1.
// `base` must hold every odd prime up to the square root of start + n - 1.
uint64_t countOddPrimes(uint64_t start, uint64_t n, std::span<const uint32_t> base, uint8_t* buf);

}  // namespace strelvane::engine
