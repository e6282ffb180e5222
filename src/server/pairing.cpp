#include "server/pairing.h"

#include <algorithm>
#include <optional>

namespace strelvane::server {

const char* ModeName(Mode m) {
  switch (m) {
    case Mode::kRanked: return "ranked";
    case Mode::kLive: return "live";
    case Mode::kCasual: break;
  }
  return "casual";
}

namespace {

// Whether searcher `s`, waiting `waited`, accepts `c`; the answer says whether
// the match is ranked.
std::optional<bool> Accepts(const Waiting& s, Duration waited, const Waiting& c, const PairingRules& r) {
  if (s.host) return std::nullopt;
  switch (s.mode) {
    case Mode::kRanked:
      if (c.mode == Mode::kRanked) return true;
      if (waited >= r.rankedOpenAfter && (c.host || c.mode == Mode::kLive)) return false;
      return std::nullopt;
    case Mode::kLive:
      if (c.host || c.mode == Mode::kLive) return false;
      return std::nullopt;
    case Mode::kCasual:
      if (!c.host && c.mode == Mode::kCasual) return false;
      if (c.host && waited >= r.hostsAfter) return false;
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

PairingOutcome Pair(const std::vector<Waiting>& waiting, std::chrono::steady_clock::time_point now,
                    const PairingRules& rules) {
  std::vector<const Waiting*> order;
  for (const auto& w : waiting) order.push_back(&w);
  // Longest waiting first; the id breaks ties so that a pass is reproducible.
  std::sort(order.begin(), order.end(), [](const Waiting* a, const Waiting* b) {
    return a->since != b->since ? a->since < b->since : a->id < b->id;
  });
  std::vector<bool> taken(order.size(), false);
  PairingOutcome out;
  for (size_t i = 0; i < order.size(); ++i) {
    const Waiting& s = *order[i];
    if (taken[i] || s.host) continue;
    for (size_t j = 0; j < order.size(); ++j) {
      const Waiting& c = *order[j];
      if (j == i || taken[j] || (c.name == s.name && c.machine == s.machine)) continue;
      if (!c.host && (c.duration != s.duration || c.runs != s.runs)) continue;
      auto ranked = Accepts(s, now - s.since, c, rules);
      if (!ranked) ranked = Accepts(c, now - c.since, s, rules);
      if (!ranked) continue;
      taken[i] = taken[j] = true;
      Pairing p;
      p.first = i < j ? s.id : c.id;
      p.second = i < j ? c.id : s.id;
      p.ranked = *ranked;
      p.mode = *ranked ? Mode::kRanked : (s.mode == Mode::kRanked ? c.mode : s.mode);
      out.pairs.push_back(p);
      break;
    }
  }
  for (size_t i = 0; i < order.size(); ++i) {
    if (!taken[i] && !order[i]->host && now - order[i]->since >= rules.searchTimeout) {
      out.timedOut.push_back(order[i]->id);
    }
  }
  return out;
}

}  // namespace strelvane::server
