#include "server/random.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include "server/log.h"
#include "sys/random.h"

namespace strelvane::server {

uint64_t SecureRandom64() {
  std::array<uint8_t, 8> bytes;
  if (!sys::SecureRandom(bytes)) {
    // A seed a player could guess would let it prepare its values in advance.
    Logf("fatal: the system random generator failed");
    std::abort();
  }
  uint64_t v;
  std::memcpy(&v, bytes.data(), sizeof v);
  return v;
}

}  // namespace strelvane::server
