// The seed and chain hashes that make a run checkable: the run's seed hash,
// the per-chunk hash every parameter starts from, and the chain that folds
// every chunk value into the final hash. Integers enter as 8 little-endian
// bytes; these byte layouts are what every checker must reproduce.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/digest.h"

namespace strelvane::engine {

class Workload;

// The run's seed hash: SHA-256 of "zentrik/v1/seed/", name, the server's
// seed, run.
Hash RunSeed(std::string_view name, uint64_t seed, int64_t run);
// The per-chunk hash every ChunkParam starts from: SHA-256 of the run seed
// hash, index.
Hash chunkHash(const Hash& runSeed, uint64_t index);
// The first 8 bytes of chunkHash as a little-endian number.
uint64_t chunkHashWord(const Hash& runSeed, uint64_t index);
// One link of the chain: SHA-256 of previous, index, param, value.
Hash ChainStep(const Hash& previous, uint64_t index, uint64_t param, uint64_t value);
// The whole chain over `values`, starting from the run seed hash.
Hash Chain(const Workload& workload, const std::vector<uint64_t>& values, const Hash& runSeed);

}  // namespace strelvane::engine
