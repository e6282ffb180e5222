// The system's cryptographic random source.
#pragma once

#include <cstdint>
#include <span>

namespace strelvane::sys {

// Fills `out` with unpredictable bytes; false when the source failed.
bool SecureRandom(std::span<uint8_t> out);

}  // namespace strelvane::sys
