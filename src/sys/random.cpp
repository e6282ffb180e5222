#include "sys/random.h"

#include <openssl/rand.h>

#include <array>

namespace strelvane::sys {

bool SecureRandom(std::span<uint8_t> out) {
  return RAND_bytes(out.data(), static_cast<int>(out.size())) == 1;
}

Result<std::string> RandomID() {
  std::array<uint8_t, 16> bytes;
  if (!SecureRandom(bytes)) return Fail("the system's random source failed");
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string id;
  id.reserve(2 * bytes.size());
  for (uint8_t b : bytes) {
    id += kDigits[b >> 4];
    id += kDigits[b & 0xf];
  }
  return id;
}

}  // namespace strelvane::sys
