/*
 * Clamps terms before adding and checks products for overflow, so results stay between zero and
 * kFarAway.
 */
#include "server/deadline.h"

#include <algorithm>

namespace strelvane::server {

Duration SaturatingAdd(Duration a, Duration b) {
  const int64_t x = std::clamp(a.count(), int64_t{0}, kFarAway.count());
  const int64_t y = std::clamp(b.count(), int64_t{0}, kFarAway.count());
  return Duration(std::min(x + y, kFarAway.count()));  // both at most kFarAway: no overflow
}

Duration SaturatingMul(int64_t n, Duration d) {
  if (n <= 0 || d <= Duration::zero()) return Duration::zero();
  int64_t out = 0;
  // Both factors are positive here, so overflow can only mean a product beyond kFarAway.
  if (__builtin_mul_overflow(n, d.count(), &out)) return kFarAway;
  return Duration(std::min(out, kFarAway.count()));
}

}  // namespace strelvane::server
