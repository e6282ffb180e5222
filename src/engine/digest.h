// The SHA-256 digest every hash of the engine produces, and its text form.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace strelvane::engine {

// A SHA-256 digest, passed and stored by value.
using Hash = std::array<uint8_t, 32>;

// The text form of a hash: 64 lowercase hexadecimal digits, high nibble first.
std::string String(const Hash& h);

}  // namespace strelvane::engine
