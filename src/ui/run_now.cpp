/*
 * Compares each lane's last sample: the higher run wins outright, and within one run the larger
 * elapsed time counts.
 */
#include "ui/run_now.h"

#include <algorithm>

namespace strelvane::ui {

runReading runNow(const UI& u) {
  runReading r;
  for (const lane& l : u.lanes) {
    if (l.prog.empty()) continue;
    const auto& [run, s] = *l.prog.rbegin();
    if (run > r.run) {
      r = {run, s.e};
    } else if (run == r.run) {
      r.seconds = std::max(r.seconds, s.e);
    }
  }
  if (r.run >= 0 && u.m) {
    // Duration counts nanoseconds: 20000000000 becomes 20 seconds.
    const double length = static_cast<double>(u.m->Duration.count()) / 1e9;
    r.seconds = std::min(r.seconds, length);
  }
  return r;
}

}  // namespace strelvane::ui
