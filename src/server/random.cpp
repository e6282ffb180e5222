#include "server/random.h"

#include <openssl/rand.h>

#include <cstdlib>
#include <cstring>

#include "server/log.h"

namespace strelvane::server {

uint64_t SecureRandom64() {
  unsigned char bytes[8];
  if (RAND_bytes(bytes, sizeof bytes) != 1) {
    // A seed a player could guess would let it prepare its values in advance.
    Logf("fatal: the system random generator failed");
    std::abort();
  }
  uint64_t v;
  std::memcpy(&v, bytes, sizeof v);
  return v;
}

}  // namespace strelvane::server
