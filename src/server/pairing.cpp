#include "server/pairing.h"

#include <algorithm>
#include <tuple>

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

// Waiting entries are indexed by what decides whether two can meet: searchers
// by mode and the values they play, standby hosts by mode alone. A searcher
// then looks only at the few lists that can hold a partner, each in order of
// waiting, instead of at every other entry.
enum class Kind { kRankedSearcher, kCasualSearcher, kLiveSearcher, kRankedHost, kLiveHost };

struct Key {
  Kind kind;
  int64_t durationNs;
  int runs;
  bool operator<(const Key& o) const { return std::tie(kind, durationNs, runs) < std::tie(o.kind, o.durationNs, o.runs); }
};

Key KeyOf(const Waiting& w) {
  if (w.host) return {w.mode == Mode::kRanked ? Kind::kRankedHost : Kind::kLiveHost, 0, 0};
  const Kind k = w.mode == Mode::kRanked ? Kind::kRankedSearcher
                 : w.mode == Mode::kLive ? Kind::kLiveSearcher
                                         : Kind::kCasualSearcher;
  return {k, w.duration.count(), w.runs};
}

// Entries of one key, longest waiting first: a range of `byKey`.
struct List {
  Key key;
  size_t begin, end;
  size_t first;  // entries before it are all taken
};

// Where a searcher looks for a partner: a list, whether a match found there
// is ranked, and whether the partner must be a ranked searcher that has
// opened up (for a live searcher, whom only an opened ranked one accepts).
struct Look {
  Key key;
  bool ranked;
  bool openedOnly;
};

// A searcher skips at most this many entries of its own name and machine in
// one list per pass (a flood of one identity cannot make a pass quadratic);
// the partners it misses still find it from their side.
constexpr size_t kSameIdentitySkips = 16;

}  // namespace

PairingOutcome Pair(const std::vector<Waiting>& waiting, std::chrono::steady_clock::time_point now,
                    const PairingRules& rules) {
  std::vector<const Waiting*> order;
  order.reserve(waiting.size());
  for (const auto& w : waiting) order.push_back(&w);
  // Longest waiting first; the id breaks ties so that a pass is reproducible.
  std::sort(order.begin(), order.end(), [](const Waiting* a, const Waiting* b) {
    return a->since != b->since ? a->since < b->since : a->id < b->id;
  });
  // Positions grouped by key, each group in waiting order.
  std::vector<std::pair<Key, size_t>> byKey;
  byKey.reserve(order.size());
  for (size_t i = 0; i < order.size(); ++i) byKey.emplace_back(KeyOf(*order[i]), i);
  std::sort(byKey.begin(), byKey.end(), [](const auto& a, const auto& b) {
    return a.first < b.first || (!(b.first < a.first) && a.second < b.second);
  });
  std::vector<List> lists;
  for (size_t k = 0; k < byKey.size(); ++k) {
    if (lists.empty() || lists.back().key < byKey[k].first) lists.push_back({byKey[k].first, k, k + 1, k});
    else lists.back().end = k + 1;
  }
  std::vector<bool> taken(order.size(), false);
  const auto opened = [&](const Waiting& w) { return now - w.since >= rules.rankedOpenAfter; };

  // The longest waiting entry of `look` that the searcher at position i may
  // meet; order.size() for none.
  const auto find = [&](size_t i, const Look& look) -> size_t {
    auto it = std::lower_bound(lists.begin(), lists.end(), look.key,
                               [](const List& l, const Key& k) { return l.key < k; });
    if (it == lists.end() || look.key < it->key) return order.size();
    List& list = *it;
    while (list.first < list.end && taken[byKey[list.first].second]) ++list.first;
    size_t skipped = 0;
    for (size_t k = list.first; k < list.end; ++k) {
      const size_t j = byKey[k].second;
      if (taken[j] || j == i) continue;
      // Opened ranked searchers are the longest waiting of their list.
      if (look.openedOnly && !opened(*order[j])) return order.size();
      if (order[j]->name == order[i]->name && order[j]->machine == order[i]->machine) {
        if (++skipped > kSameIdentitySkips) return order.size();
        continue;
      }
      return j;
    }
    return order.size();
  };

  PairingOutcome out;
  std::vector<Look> looks;
  for (size_t i = 0; i < order.size(); ++i) {
    const Waiting& s = *order[i];
    if (taken[i] || s.host) continue;
    const Duration waited = now - s.since;
    const int64_t d = s.duration.count();
    looks.clear();
    switch (s.mode) {
      case Mode::kRanked:
        looks.push_back({{Kind::kRankedSearcher, d, s.runs}, true, false});
        looks.push_back({{Kind::kRankedHost, 0, 0}, true, false});
        if (waited >= rules.rankedOpenAfter) {
          looks.push_back({{Kind::kLiveSearcher, d, s.runs}, false, false});
          looks.push_back({{Kind::kLiveHost, 0, 0}, false, false});
        }
        break;
      case Mode::kLive:
        looks.push_back({{Kind::kLiveSearcher, d, s.runs}, false, false});
        looks.push_back({{Kind::kRankedHost, 0, 0}, false, false});
        looks.push_back({{Kind::kLiveHost, 0, 0}, false, false});
        looks.push_back({{Kind::kRankedSearcher, d, s.runs}, false, true});
        break;
      case Mode::kCasual:
        looks.push_back({{Kind::kCasualSearcher, d, s.runs}, false, false});
        if (waited >= rules.hostsAfter) {
          looks.push_back({{Kind::kRankedHost, 0, 0}, false, false});
          looks.push_back({{Kind::kLiveHost, 0, 0}, false, false});
        }
        break;
    }
    size_t best = order.size();
    bool ranked = false;
    for (const Look& look : looks) {
      const size_t j = find(i, look);
      if (j < best) {
        best = j;
        ranked = look.ranked;
      }
    }
    if (best == order.size()) continue;
    const Waiting& c = *order[best];
    taken[i] = taken[best] = true;
    Pairing p;
    p.first = i < best ? s.id : c.id;
    p.second = i < best ? c.id : s.id;
    p.ranked = ranked;
    p.mode = ranked ? Mode::kRanked : (s.mode == Mode::kRanked ? c.mode : s.mode);
    out.pairs.push_back(p);
  }
  for (size_t i = 0; i < order.size(); ++i) {
    if (taken[i] || order[i]->host) continue;
    const Duration waited = now - order[i]->since;
    if (waited >= rules.searchTimeout) {
      out.timedOut.push_back(order[i]->id);
    } else if (order[i]->mode == Mode::kCasual && waited >= rules.ghostAfter) {
      out.ghostReady.push_back(order[i]->id);
    }
  }
  return out;
}

}  // namespace strelvane::server
