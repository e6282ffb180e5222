// What both match finders share: the history of the stream (earlier input
// followed by the current window), the position counter that table entries are
// stored relative to, and the helpers to load, hash and compare history bytes.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "flate/tokens.h"

namespace strelvane::flate {

// A match finder: turns one window into tokens, keeping history across the
// windows of one stream.
class fastEnc {
 public:
  virtual ~fastEnc() = default;
  virtual void encode(tokens* dst, std::span<const uint8_t> src) = 0;
  virtual void reset() = 0;
};

inline constexpr int32_t kHistoryCapacity = 5 * kMaxStoreBlockSize;  // 327,675
// Past this the position counter is brought back down before it can overflow.
inline constexpr int32_t kBufferReset =
    static_cast<int32_t>((int64_t{1} << 31) - kHistoryCapacity - kMaxStoreBlockSize - 1);  // 0x7FFA0005
inline constexpr int32_t kInputMargin = 11;
inline constexpr int32_t kMinNonLiteralBlockSize = 13;

struct tableEntry {
  int32_t offset = 0;
};

struct tableEntryPrev {
  tableEntry cur;
  tableEntry prev;
};

inline uint32_t load32(const uint8_t* b, int32_t i) {
  uint32_t v;
  std::memcpy(&v, b + i, 4);
  if constexpr (std::endian::native != std::endian::little) v = std::byteswap(v);
  return v;
}

inline uint64_t load64(const uint8_t* b, int32_t i) {
  uint64_t v;
  std::memcpy(&v, b + i, 8);
  if constexpr (std::endian::native != std::endian::little) v = std::byteswap(v);
  return v;
}

// 15-bit hashes of the low 4, 5 and 7 bytes of u.
inline uint32_t hash4(uint64_t u) { return (static_cast<uint32_t>(u) * 0x9E3779B1u) >> 17; }
inline uint32_t hash5(uint64_t u) { return static_cast<uint32_t>((u * 0xCF1BBCDCBB000000ull) >> 49); }
inline uint32_t hash7(uint64_t u) { return static_cast<uint32_t>((u * 0xCF1BBCDCBFA56300ull) >> 49); }

// Number of equal leading bytes of a[0 … n) and b[0 … n).
inline int32_t matchLen(const uint8_t* a, const uint8_t* b, int32_t n) {
  int32_t i = 0;
  for (; n - i >= 8; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (const uint64_t diff = x ^ y; diff != 0) {
      if constexpr (std::endian::native == std::endian::little) {
        return i + std::countr_zero(diff) / 8;
      } else {
        return i + std::countl_zero(diff) / 8;
      }
    }
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

class fastGen {
 public:
  fastGen();

  // Appends src to the history (first dropping all but its last 32 KiB when
  // it would not fit) and returns where src starts in it.
  int32_t addBlock(std::span<const uint8_t> src);
  // Forgets the history by moving the position counter past every entry.
  void resetGen();

  // Match length of hist[s …) against hist[t …), at most 258 − 4 bytes.
  int32_t matchLenLimited(int32_t s, int32_t t) const {
    int32_t n = histLen - s;
    if (n > kMaxMatchLength - 4) n = kMaxMatchLength - 4;
    return matchLen(hist.get() + s, hist.get() + t, n);
  }
  // Match length of hist[s …) against hist[t …) without a limit.
  int32_t matchLenLong(int32_t s, int32_t t) const { return matchLen(hist.get() + s, hist.get() + t, histLen - s); }

  // Position counter; exposed for tests of its overflow protection.
  int32_t cur = kMaxStoreBlockSize;

 protected:
  std::unique_ptr<uint8_t[]> hist;  // capacity kHistoryCapacity (+ load slack)
  int32_t histLen = 0;
};

}  // namespace strelvane::flate
