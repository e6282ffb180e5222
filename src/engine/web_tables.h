// The web tables: session values and the route table of the web workload.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/word_list.h"

namespace strelvane::engine {

inline constexpr size_t kSessionCount = size_t{1} << 21;
inline constexpr size_t kPathCount = 64;

// Hashes std::string and std::string_view alike, so that `routes` can be
// searched with a view into a request without building a string.
struct PathHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct webTables {
  std::vector<uint64_t> sessions;  // kSessionCount values
  // Path text -> its index in `paths`.
  std::unordered_map<std::string, int, PathHash, std::equal_to<>> routes;
  std::vector<std::string> paths;  // kPathCount distinct "/api/vN/<word>s"
  int candidates = 0;  // paths drawn to fill `paths`, duplicates included
};

// The web tables, built on the first call (the word list first) and the same
// object ever after.
const webTables& SharedWebTables();

// New web tables from `words`: what SharedWebTables builds once, built again.
webTables buildWebTables(const WordList& words);

}  // namespace strelvane::engine
