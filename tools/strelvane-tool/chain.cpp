// chain KIND SEED RUN V0 V1 ...: the final hash of a run with these chunk
// values, as the run driver computes it.
#include <iostream>
#include <vector>

#include "args.h"
#include "commands.h"
#include "engine/chain.h"

namespace strelvane::tool {

int ChainCommand(std::string_view usage, Args args) {
  if (args.size() < 3) return UsageError(usage, Error("want KIND, SEED, RUN and the values"));
  auto workload = FindKind(args[0]);
  if (!workload) return UsageError(usage, workload.error());
  auto seed = ParseUint64("SEED", args[1]);
  if (!seed) return UsageError(usage, seed.error());
  auto run = ParseInt("RUN", args[2], 0);
  if (!run) return UsageError(usage, run.error());
  std::vector<uint64_t> values;
  values.reserve(args.size() - 3);
  for (std::string_view text : args.subspan(3)) {
    auto v = ParseUint64("value", text);
    if (!v) return UsageError(usage, v.error());
    values.push_back(*v);
  }
  const engine::Hash runSeed = engine::RunSeed((*workload)->Name(), *seed, *run);
  std::cout << engine::String(engine::Chain(**workload, values, runSeed)) << "\n";
  return 0;
}

}  // namespace strelvane::tool
