// Byte histogram of a window, for literal-only blocks.
#pragma once

#include <cstdint>
#include <span>

namespace strelvane::flate {

// Adds the count of every byte value of `b` to h[0 … 255].
void histogram(std::span<const uint8_t> b, std::span<uint16_t, 256> h);

}  // namespace strelvane::flate
