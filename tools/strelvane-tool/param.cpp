// param KIND SEED RUN INDEX: the parameter of one chunk of a run.
#include <iostream>

#include "args.h"
#include "commands.h"
#include "engine/chain.h"

namespace strelvane::tool {

int ParamCommand(std::string_view usage, Args args) {
  if (args.size() != 4) return UsageError(usage, Error("want KIND, SEED, RUN and INDEX"));
  auto workload = FindKind(args[0]);
  if (!workload) return UsageError(usage, workload.error());
  auto seed = ParseUint64("SEED", args[1]);
  if (!seed) return UsageError(usage, seed.error());
  auto run = ParseInt("RUN", args[2], 0);
  if (!run) return UsageError(usage, run.error());
  auto index = ParseUint64("INDEX", args[3]);
  if (!index) return UsageError(usage, index.error());
  // The run seed depends on the workload's own name, the seed and the run number. recheckRun
  // derives it by the same call, so for equal inputs the parameter printed here is the one a
  // recheck computes at that index.
  const engine::Hash runSeed = engine::RunSeed((*workload)->Name(), *seed, *run);
  std::cout << (*workload)->ChunkParam(runSeed, *index) << "\n";
  return 0;
}

}  // namespace strelvane::tool
