// OpenSSL's low-level SHA-256 interface, as in engine/hash.cpp: the same
// processor-specific code as the EVP interface, with the state in a plain
// struct on the stack, so a digest allocates nothing and no thread keeps a
// context. (A per-thread EVP context needs a thread_local with a destructor;
// where thread-local storage is emulated, as with MinGW, that storage can be
// freed before the destructor runs.) The interface is deprecated, not removed.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "engine/sha256.h"

#include <openssl/sha.h>

#include <cstdlib>

namespace strelvane::engine {

Hash Sha256(std::span<const uint8_t> data) {
  Hash out;
  SHA256_CTX ctx;
  // The engine cannot run without SHA-256: a failure here is a broken
  // installation, not an input error.
  if (SHA256_Init(&ctx) != 1 || SHA256_Update(&ctx, data.data(), data.size()) != 1 ||
      SHA256_Final(out.data(), &ctx) != 1) {
    std::abort();
  }
  return out;
}

}  // namespace strelvane::engine
