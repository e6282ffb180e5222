#include "sys/random.h"

#include <openssl/rand.h>

namespace strelvane::sys {

bool SecureRandom(std::span<uint8_t> out) {
  return RAND_bytes(out.data(), static_cast<int>(out.size())) == 1;
}

}  // namespace strelvane::sys
