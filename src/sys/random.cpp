/*
 * Draws bytes from OpenSSL's generator and encodes sixteen of them as an identifier.
 */
#include "sys/random.h"

#include <openssl/rand.h>

#include <array>

#include "base/hex.h"

namespace strelvane::sys {

bool SecureRandom(std::span<uint8_t> out) {
  return RAND_bytes(out.data(), static_cast<int>(out.size())) == 1;
}

Result<std::string> RandomID() {
  std::array<uint8_t, 16> bytes;
  // `bytes` is uninitialised until the draw succeeds, so a failure must return before the
  // encoding.
  if (!SecureRandom(bytes)) return Fail("the system's random source failed");
  return HexEncode(bytes);
}

}  // namespace strelvane::sys
