#include "site/instance.h"

#include <array>
#include <cstdint>
#include <random>

#include "base/hex.h"
#include "sys/random.h"

namespace strelvane::site {
namespace {

std::string drawInstanceID() {
  std::array<uint8_t, 16> bytes;
  if (!sys::SecureRandom(bytes)) {
    // Still one identity per process, only a less secret one.
    std::random_device device;
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(device());
  }
  return HexEncode(bytes);
}

}  // namespace

const std::string& instanceID() {
  static const std::string id = drawInstanceID();
  return id;
}

}  // namespace strelvane::site
