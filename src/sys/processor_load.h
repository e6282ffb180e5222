// Processor load from a system's cumulative idle and total processor times,
// as the Windows sampler reads them (GetSystemTimes).
#pragma once

#include <cstdint>
#include <optional>

namespace strelvane::sys {

class ProcessorLoad {
 public:
  // The load between the previous times and these, in percent limited to
  // 0..100; nothing on the first call, or when the total has not grown (no
  // time passed). Either way these times become the baseline.
  std::optional<double> Next(uint64_t idle, uint64_t total);

 private:
  uint64_t prevIdle_ = 0;
  uint64_t prevTotal_ = 0;
};

}  // namespace strelvane::sys
