#include "flate/fast_gen.h"

namespace strelvane::flate {

// The slack past the capacity keeps 8-byte loads near the end of the history
// inside the allocation; their excess bytes never decide anything.
fastGen::fastGen() : hist(new uint8_t[kHistoryCapacity + 16]()) {}

int32_t fastGen::addBlock(std::span<const uint8_t> src) {
  const int32_t n = static_cast<int32_t>(src.size());
  if (histLen + n > kHistoryCapacity) {
    const int32_t keep = kMaxMatchOffset;
    const int32_t offset = histLen - keep;
    std::memmove(hist.get(), hist.get() + offset, keep);
    cur += offset;
    histLen = keep;
  }
  const int32_t s = histLen;
  if (n > 0) std::memcpy(hist.get() + histLen, src.data(), src.size());
  histLen += n;
  return s;
}

void fastGen::resetGen() {
  if (cur <= kBufferReset) cur += kMaxMatchOffset + histLen;
  histLen = 0;
}

}  // namespace strelvane::flate
