/*
 * Builds a repeatable shuffle per cell count and caches it; the lock is held while building, so no
 * size is computed twice.
 */
#include "ui/hop_order.h"

#include <map>
#include <numeric>
#include <utility>

#include "base/mutex.h"
#include "ui/viz_common.h"

namespace strelvane::ui {
namespace {

Mutex cacheMu;
// Entries are never removed or changed, so references handed out stay valid.
std::map<uint32_t, std::vector<uint32_t>> cache GUARDED_BY(cacheMu);

std::vector<uint32_t> shuffled(uint32_t n) {
  std::vector<uint32_t> p(n);
  std::iota(p.begin(), p.end(), 0U);
  // The guard keeps n - 1 from wrapping when n is 0.
  for (uint32_t i = n > 0 ? n - 1 : 0; i >= 1; --i) {
    std::swap(p[i], p[mix(i) % (static_cast<uint64_t>(i) + 1)]);
  }
  std::vector<uint32_t> order(n);
  // Inverts the shuffle from step-to-cell into cell-to-step: p = {2, 0, 1} gives order = {1, 2,
  // 0}.
  for (uint32_t i = 0; i < n; ++i) order[p[i]] = i;
  return order;
}

}  // namespace

const std::vector<uint32_t>& hopOrder(uint32_t n) {
  MutexLock lock(cacheMu);
  auto found = cache.find(n);
  if (found == cache.end()) found = cache.emplace(n, shuffled(n)).first;
  return found->second;
}

}  // namespace strelvane::ui
