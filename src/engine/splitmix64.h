// SplitMix64, the one pseudo-random generator of the benchmark engine, and the
// label seeds its tables start from. Every table and chunk value depends on
// these exact conventions, so they are fixed forever: changing one changes the
// values the match server checks.
#pragma once

#include <cstdint>

namespace strelvane::engine {

// The generator: each draw adds the increment to the state, then mixes it, so
// the n-th draw (n = 1, 2, ...) of a generator seeded with s is
// Mix(s + n * kIncrement).
class SplitMix64 {
 public:
  static constexpr uint64_t kIncrement = 0x9E3779B97F4A7C15;

  constexpr explicit SplitMix64(uint64_t state) : state_(state) {}

  // The standard output mix.
  static constexpr uint64_t Mix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
    return z ^ (z >> 31);
  }

  constexpr uint64_t Next() {
    state_ += kIncrement;
    return Mix(state_);
  }

 private:
  uint64_t state_;
};

// A label read as a big-endian number: its first byte becomes the highest
// byte in use ("websrv1", seven bytes, leaves the top byte zero).
constexpr uint64_t LabelSeed(const char* label) {
  uint64_t v = 0;
  for (int i = 0; label[i] != '\0' && i < 8; ++i) v = (v << 8) | static_cast<uint8_t>(label[i]);
  return v;
}

inline constexpr uint64_t kSeedCompress = LabelSeed("compress");
inline constexpr uint64_t kSeedMemlat = LabelSeed("memlat2v");
inline constexpr uint64_t kSeedWeb = LabelSeed("websrv1");
inline constexpr uint64_t kSeedBigmem = LabelSeed("bigmemv1");

static_assert(kSeedCompress == 0x636F6D7072657373);
static_assert(kSeedMemlat == 0x6D656D6C61743276);
static_assert(kSeedWeb == 0x0077656273727631);
static_assert(kSeedBigmem == 0x6269676D656D7631);

}  // namespace strelvane::engine
