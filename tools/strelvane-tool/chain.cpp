// chain KIND SEED RUN V0 V1 ...: the final hash of a run with these chunk
// values, as the run driver computes it.
// chain FILE: every run of a `solo --json` file re-checked against its final
// hash.
#include <iostream>
#include <vector>

#include "args.h"
#include "base/format.h"
#include "base/text.h"
#include "commands.h"
#include "engine/chain.h"
#include "chain_recheck.h"
#include "solo_file.h"

namespace strelvane::tool {
namespace {

// One line per run ("ok", or what differs); status 0 when every run holds.
int chainFile(std::string_view path) {
  auto file = readSoloFile(std::string(path));
  if (!file) return Failure(file.error());
  int checked = 0;
  int failed = 0;
  for (const EventOutcome& o : file->events) {
    for (const engine::RunResult& run : o.runs) {
      std::string line = Sprintf("%-15s run %d: %s chunks  ", o.event.Name.c_str(), run.Run + 1,
                                 std::to_string(run.Chunks).c_str());
      auto hash = recheckRun(o.event.Name, run);
      if (!hash) {
        line += "cannot check: " + sanitize(hash.error().text());
        ++failed;
      } else if (*hash != run.FinalHash) {
        line += "final hash differs: the file says " + sanitize(run.FinalHash) + ", computed " + *hash;
        ++failed;
      } else {
        line += "final hash " + *hash + " ok";
      }
      ++checked;
      std::cout << line << "\n" << std::flush;
    }
  }
  std::cout << checked - failed << " of " << checked << " runs confirmed";
  if (!file->complete) std::cout << " (the file is marked incomplete: the solo run was stopped)";
  std::cout << "\n";
  return failed == 0 ? 0 : 1;
}

}  // namespace

int ChainCommand(std::string_view usage, Args args) {
  if (args.size() == 1) return chainFile(args[0]);
  if (args.size() < 3) return UsageError(usage, Error("want KIND, SEED, RUN and the values, or FILE"));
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
