#include "sys/processor_load.h"

#include <algorithm>

namespace strelvane::sys {

std::optional<double> ProcessorLoad::Next(uint64_t idle, uint64_t total) {
  std::optional<double> load;
  if (prevTotal_ != 0 && total > prevTotal_) {
    // Signed: an idle count that stepped back gives a load of 100, not a
    // wrapped difference.
    const double didle = static_cast<double>(static_cast<int64_t>(idle - prevIdle_));
    const double dtotal = static_cast<double>(total - prevTotal_);
    load = std::clamp((1 - didle / dtotal) * 100, 0.0, 100.0);
  }
  prevIdle_ = idle;
  prevTotal_ = total;
  return load;
}

}  // namespace strelvane::sys
