#include "engine/sha256.h"

#include <openssl/evp.h>

#include <cstdlib>

namespace strelvane::engine {
namespace {

// The algorithm object is fetched once per process and shared read-only.
const EVP_MD* sha256Algorithm() {
  static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return md;
}

// One digest context per thread, freed when the thread ends.
struct ThreadContext {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~ThreadContext() { EVP_MD_CTX_free(ctx); }
};

}  // namespace

Hash Sha256(std::span<const uint8_t> data) {
  thread_local ThreadContext local;
  Hash out;
  unsigned int len = 0;
  // The engine cannot run without SHA-256; a missing provider or a failed
  // allocation is a broken installation, not an input error.
  if (local.ctx == nullptr || EVP_DigestInit_ex2(local.ctx, sha256Algorithm(), nullptr) != 1 ||
      EVP_DigestUpdate(local.ctx, data.data(), data.size()) != 1 ||
      EVP_DigestFinal_ex(local.ctx, out.data(), &len) != 1) {
    std::abort();
  }
  return out;
}

}  // namespace strelvane::engine
