// The system's cryptographic random source.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/error.h"

namespace strelvane::sys {

// Fills `out` with unpredictable bytes; false when the source failed.
bool SecureRandom(std::span<uint8_t> out);

// A fresh identifier: 16 bytes of the secure source as 32 lower-case
// hexadecimal digits. A failed source is an error, never a weaker identifier.
Result<std::string> RandomID();

}  // namespace strelvane::sys
