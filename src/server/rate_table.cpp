#include "server/rate_table.h"

#include <algorithm>

namespace strelvane::server {

void RateTable::Sorted::Insert(double rate) {
  rates.insert(std::upper_bound(rates.begin(), rates.end(), rate), rate);
}

int64_t RateTable::Sorted::Below(double rate) const {
  return std::lower_bound(rates.begin(), rates.end(), rate) - rates.begin();
}

void RateTable::Add(std::string_view event, std::string_view cpu, double rate) {
  MutexLock lock(mu_);
  auto ev = events_.find(event);
  if (ev == events_.end()) ev = events_.emplace(std::string(event), Event{}).first;
  ev->second.all.Insert(rate);
  auto same = ev->second.byCPU.find(cpu);
  if (same == ev->second.byCPU.end()) same = ev->second.byCPU.emplace(std::string(cpu), Sorted{}).first;
  same->second.Insert(rate);
}

RateStanding RateTable::Of(std::string_view event, std::string_view cpu, double rate) const {
  MutexLock lock(mu_);
  RateStanding out;
  auto ev = events_.find(event);
  if (ev == events_.end()) return out;
  out.allCount = static_cast<int64_t>(ev->second.all.rates.size());
  out.allBelow = ev->second.all.Below(rate);
  if (auto same = ev->second.byCPU.find(cpu); same != ev->second.byCPU.end()) {
    out.sameCount = static_cast<int64_t>(same->second.rates.size());
    out.sameBelow = same->second.Below(rate);
  }
  return out;
}

}  // namespace strelvane::server
