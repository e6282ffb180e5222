// Checks on finished streams with independent decoders: libdeflate's
// decompressor for the content, zlib's block-by-block inflate for the kinds
// of blocks a stream is made of.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace strelvane::flate::testing {

// The decoded bytes, or nothing when the stream does not decode to exactly
// `expectedSize` bytes.
std::optional<std::vector<uint8_t>> Inflate(std::span<const uint8_t> stream, size_t expectedSize);

// The header of every block of the stream in order: BFINAL | BTYPE << 1
// (stored 0, fixed 2, dynamic 4; +1 when final).
std::vector<int> BlockHeaders(std::span<const uint8_t> stream, size_t expectedSize);

inline constexpr int kStored = 0;
inline constexpr int kFixed = 2;
inline constexpr int kDynamic = 4;
inline constexpr int kFinal = 1;

}  // namespace strelvane::flate::testing
