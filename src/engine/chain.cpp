/*
 * Packs hashes and integers into exactly sized buffers and digests them with SHA-256. RunSeed's
 * result feeds chunkHash for each chunk and is also where Chain starts, so each link depends on
 * all the values before it.
 */
#include "engine/chain.h"

#include <algorithm>
#include <array>
#include <vector>

#include "engine/sha256.h"
#include "engine/workload.h"

namespace strelvane::engine {
namespace {

constexpr std::string_view kSeedLabel = "zentrik/v1/seed/";

}  // namespace

Hash RunSeed(std::string_view name, uint64_t seed, int64_t run) {
  // The last 16 bytes hold the two integers; the name "bigmem/v1" gives 16 + 9 + 16 = 41 bytes.
  std::vector<uint8_t> buf(kSeedLabel.size() + name.size() + 16);
  auto* p = std::copy(kSeedLabel.begin(), kSeedLabel.end(), buf.data());
  p = std::copy(name.begin(), name.end(), p);
  PutLE64(p, seed);
  // A negative run enters as two's complement: -1 becomes eight 0xFF bytes.
  PutLE64(p + 8, static_cast<uint64_t>(run));
  return Sha256(buf);
}

Hash chunkHash(const Hash& runSeed, uint64_t index) {
  std::array<uint8_t, 40> buf;
  std::copy(runSeed.begin(), runSeed.end(), buf.data());
  PutLE64(buf.data() + 32, index);
  return Sha256(buf);
}

uint64_t chunkHashWord(const Hash& runSeed, uint64_t index) {
  return GetLE64(chunkHash(runSeed, index).data());
}

Hash ChainStep(const Hash& previous, uint64_t index, uint64_t param, uint64_t value) {
  // 32 + 3 * 8 bytes: the writes below cover the whole uninitialized buffer.
  std::array<uint8_t, 56> buf;
  std::copy(previous.begin(), previous.end(), buf.data());
  PutLE64(buf.data() + 32, index);
  PutLE64(buf.data() + 40, param);
  PutLE64(buf.data() + 48, value);
  return Sha256(buf);
}

Hash Chain(const Workload& workload, const std::vector<uint64_t>& values, const Hash& runSeed) {
  Hash h = runSeed;
  for (uint64_t i = 0; i < values.size(); ++i) {
    // The parameter always comes from the run's seed hash, never from h.
    h = ChainStep(h, i, workload.ChunkParam(runSeed, i), values[i]);
  }
  // With no values this is runSeed itself, unhashed.
  return h;
}

}  // namespace strelvane::engine
