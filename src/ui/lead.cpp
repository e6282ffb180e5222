/*
 * Picks the leading lane from the pooled rates of both lanes; the first leader of all is recorded
 * silently, since only a change from an earlier leader arms the flash.
 */
#include "ui/lead.h"

#include <algorithm>
#include <cmath>

namespace strelvane::ui {

void watchLead(UI& u) {
  if (u.verdict || u.evT() < 1) return;
  const double a = u.lanes[0].stats().rate;
  const double b = u.lanes[1].stats().rate;
  if (a <= 0 || b <= 0 || std::abs(a - b) / std::min(a, b) < 0.005) return;
  const int next = b > a ? 1 : 0;
  if (u.leader >= 0 && u.leader != next) {
    u.leadFlash = u.clock() + std::chrono::milliseconds(1500);
  }
  u.leader = next;
}

}  // namespace strelvane::ui
