// One generator, seeded with the "websrv1" label, first fills the sessions and
// then draws the route words; a path drawn twice keeps its first index and
// its second draw is simply spent.
#include "engine/web_tables.h"

#include "engine/splitmix64.h"

namespace strelvane::engine {
webTables buildWebTables(const WordList& words) {
  webTables t;
  SplitMix64 gen(kSeedWeb);
  t.sessions.resize(kSessionCount);
  for (uint64_t& s : t.sessions) s = gen.Next();
  for (uint64_t n = 0; t.paths.size() < kPathCount; ++n) {
    ++t.candidates;
    std::string path = "/api/v" + std::to_string(n % 3 + 1) + "/" + words[gen.Next() % kWordCount] + "s";
    if (t.routes.contains(path)) continue;
    t.routes.emplace(path, static_cast<int>(t.paths.size()));
    t.paths.push_back(std::move(path));
  }
  return t;
}

const webTables& SharedWebTables() {
  static const webTables tables = buildWebTables(SharedWordList());
  return tables;
}

}  // namespace strelvane::engine
