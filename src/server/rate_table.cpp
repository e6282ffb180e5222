/*
 * Each rate goes into two ascending lists, one for its event and one for its event and processor,
 * and a standing is read from both by binary search. One mutex covers filling and reading, so a
 * reader never meets a list that is half filled or not yet sorted.
 */
#include "server/rate_table.h"

#include <algorithm>

namespace strelvane::server {

void RateTable::Sorted::Insert(double rate) {
  rates.insert(std::upper_bound(rates.begin(), rates.end(), rate), rate);
}

int64_t RateTable::Sorted::Below(double rate) const {
  // Stops at the first rate not less than the given one, so equals do not count: in 1, 2, 2, 3
  // there is one below 2.
  return std::lower_bound(rates.begin(), rates.end(), rate) - rates.begin();
}

void RateTable::Sorted::Sort() { std::sort(rates.begin(), rates.end()); }

std::pair<RateTable::Sorted*, RateTable::Sorted*> RateTable::Lists(std::string_view event, std::string_view cpu) {
  auto ev = events_.find(event);
  if (ev == events_.end()) ev = events_.emplace(std::string(event), Event{}).first;
  auto same = ev->second.byCPU.find(cpu);
  if (same == ev->second.byCPU.end()) same = ev->second.byCPU.emplace(std::string(cpu), Sorted{}).first;
  // Pointers into std::map nodes stay valid when later calls add other events or processors.
  return {&ev->second.all, &same->second};
}

void RateTable::Add(std::string_view event, std::string_view cpu, double rate) {
  MutexLock lock(mu_);
  auto [all, same] = Lists(event, cpu);
  all->Insert(rate);
  same->Insert(rate);
}

void RateTable::AddAll(const std::vector<Result>& results) {
  MutexLock lock(mu_);
  for (const Result& r : results) {
    auto [all, same] = Lists(r.event, r.cpu);
    // Appending breaks the ascending order until the sort below, which runs under the same lock.
    all->rates.push_back(r.rate);
    same->rates.push_back(r.rate);
  }
  for (auto& [name, event] : events_) {
    event.all.Sort();
    for (auto& [cpu, list] : event.byCPU) list.Sort();
  }
}

RateStanding RateTable::Of(std::string_view event, std::string_view cpu, double rate) const {
  MutexLock lock(mu_);
  RateStanding out;
  auto ev = events_.find(event);
  // An unknown event leaves all four counts zero, and an unknown processor only the last two; a
  // lookup adds no entry.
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
