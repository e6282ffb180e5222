// SHA-256 of short byte strings, as the engine hashes them (seeds, chunk
// hashes, chain links), through OpenSSL's low-level interface: its state is
// a plain struct, so a digest allocates nothing (the one-shot SHA256() call
// looks the algorithm up again and allocates its context every time).
#pragma once

#include <cstdint>
#include <span>

#include "engine/workload.h"

namespace strelvane::engine {

// The SHA-256 digest of `data`. Safe to call from any number of threads.
Hash Sha256(std::span<const uint8_t> data);

// Writes `v` as 8 little-endian bytes at `out`: the form in which every
// 64-bit integer enters a hash.
inline void PutLE64(uint8_t* out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Reads 8 little-endian bytes at `in`.
inline uint64_t GetLE64(const uint8_t* in) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(in[i]) << (8 * i);
  return v;
}

}  // namespace strelvane::engine
