#include "flate/histogram.h"

#include <array>

namespace strelvane::flate {

void histogram(std::span<const uint8_t> b, std::span<uint16_t, 256> h) {
  if (b.size() < 8192) {
    for (uint8_t v : b) ++h[v];
    return;
  }
  // Four independent counters let consecutive equal bytes proceed without
  // waiting on each other's increments.
  std::array<std::array<uint16_t, 256>, 4> c{};
  const size_t q = b.size() / 4;
  const uint8_t* p0 = b.data();
  const uint8_t* p1 = p0 + q;
  const uint8_t* p2 = p1 + q;
  const uint8_t* p3 = p2 + q;
  for (size_t i = 0; i < q; ++i) {
    ++c[0][p0[i]];
    ++c[1][p1[i]];
    ++c[2][p2[i]];
    ++c[3][p3[i]];
  }
  for (size_t i = 4 * q; i < b.size(); ++i) ++c[0][p0[i]];
  for (int v = 0; v < 256; ++v) {
    h[v] = static_cast<uint16_t>(h[v] + c[0][v] + c[1][v] + c[2][v] + c[3][v]);
  }
}

}  // namespace strelvane::flate
