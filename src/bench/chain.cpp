// The seed and chain hashes that make a run checkable: the run's seed hash,
// the per-chunk hash every parameter starts from, and the chain that folds
// every chunk value into the final hash. Integers enter as 8 little-endian
// bytes; the byte layouts below are part of the wire contract.
#include <algorithm>
#include <array>
#include <vector>

#include "bench/run.h"
#include "bench/sha256.h"

namespace strelvane::bench {
namespace {

constexpr std::string_view kSeedLabel = "zentrik/v1/seed/";

}  // namespace

Hash RunSeed(std::string_view name, uint64_t seed, int64_t run) {
  std::vector<uint8_t> buf(kSeedLabel.size() + name.size() + 16);
  auto* p = std::copy(kSeedLabel.begin(), kSeedLabel.end(), buf.data());
  p = std::copy(name.begin(), name.end(), p);
  PutLE64(p, seed);
  PutLE64(p + 8, static_cast<uint64_t>(run));
  return Sha256(buf);
}

Hash chunkHash(const Hash& seed, uint64_t index) {
  std::array<uint8_t, 40> buf;
  std::copy(seed.begin(), seed.end(), buf.data());
  PutLE64(buf.data() + 32, index);
  return Sha256(buf);
}

uint64_t chunkHashWord(const Hash& seed, uint64_t index) {
  return GetLE64(chunkHash(seed, index).data());
}

Hash ChainStep(const Hash& previous, uint64_t index, uint64_t param, uint64_t value) {
  std::array<uint8_t, 56> buf;
  std::copy(previous.begin(), previous.end(), buf.data());
  PutLE64(buf.data() + 32, index);
  PutLE64(buf.data() + 40, param);
  PutLE64(buf.data() + 48, value);
  return Sha256(buf);
}

Hash Chain(const Workload& workload, const std::vector<uint64_t>& values, const Hash& seed) {
  Hash h = seed;
  for (uint64_t i = 0; i < values.size(); ++i) {
    // The parameter always comes from the run's seed hash, never from h.
    h = ChainStep(h, i, workload.ChunkParam(seed, i), values[i]);
  }
  return h;
}

}  // namespace strelvane::bench
