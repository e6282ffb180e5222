// The chunk's digests go through OpenSSL's low-level SHA-256 interface: it
// runs the same processor-specific code as the EVP interface (the SHA
// extensions where present) but keeps its state in a plain struct, while an
// EVP context allocates a fresh provider state at every initialisation, which
// the chunk path must not do. The interface is deprecated, not removed.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "engine/hash.h"

#include <openssl/sha.h>

#include <cstring>

#include "engine/chain.h"
#include "engine/sha256.h"
#include "engine/splitmix64.h"

namespace strelvane::engine {
namespace {

constexpr size_t kBufferBytes = 65536;
constexpr int kRounds = 128;

class hashWorker final : public ChunkWorker<HashWorkload, hashWorker> {
 public:
  hashWorker() : buf_(new uint8_t[kBufferBytes]) {}

  uint64_t Compute(uint64_t param) override {
    uint8_t* buf = buf_.get();
    SplitMix64 gen(param);
    for (size_t off = 0; off < kBufferBytes; off += 8) PutLE64(buf + off, gen.Next());
    uint8_t d[SHA256_DIGEST_LENGTH] = {};
    for (int r = 0; r < kRounds; ++r) {
      std::memcpy(buf, d, sizeof d);
      SHA256_CTX ctx;
      SHA256_Init(&ctx);
      SHA256_Update(&ctx, buf, kBufferBytes);
      SHA256_Final(d, &ctx);
    }
    return GetLE64(d);
  }

 private:
  std::unique_ptr<uint8_t[]> buf_;  // refilled by every chunk
};

}  // namespace

uint64_t HashWorkload::ChunkParam(const Hash& runSeed, uint64_t index) const { return chunkHashWord(runSeed, index); }

std::unique_ptr<Worker> HashWorkload::NewWorker() const { return std::make_unique<hashWorker>(); }

}  // namespace strelvane::engine
