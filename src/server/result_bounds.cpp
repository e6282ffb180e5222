/*
 * Computes the size limits of a match result from the number and length of its runs.
 */
#include "server/result_bounds.h"

#include <algorithm>
#include <chrono>

namespace strelvane::server {

proto::ResultBounds ResultBoundsFor(int runs, Duration duration) {
  // In double: a long duration must not overflow the products.
  const double longest = 2 * std::chrono::duration<double>(duration).count() + 10;
  const double values = std::min(kHonestValuesPerSecond * longest, double{kMaxResultBytes});
  const double readings = std::min(kReadingsPerSecond * longest + 16, double{kMaxResultBytes});
  proto::ResultBounds b;
  // Zero or negative runs count as one; a negative int would become a huge size_t.
  b.maxRuns = static_cast<size_t>(std::max(runs, 1));
  b.maxValues = static_cast<size_t>(values);
  b.maxReadings = static_cast<size_t>(readings);
  // One run of 1 s: longest is 12, values 1,200,000 and readings 64, so bytes is 65,536 +
  // 25,200,000 + 6,400 + 1,024 = 25,272,960, below the cap.
  const double bytes = kMessageOverheadBytes + static_cast<double>(b.maxRuns) *
                                                   (values * kValueBytes + readings * kReadingBytes + kRunOverheadBytes);
  b.maxBytes = static_cast<size_t>(std::min(bytes, double{kMaxResultBytes}));
  return b;
}

}  // namespace strelvane::server
