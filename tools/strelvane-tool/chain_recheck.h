// Re-checking a run of a result file: its final hash computed again here.
#pragma once

#include <string>

#include "base/error.h"
#include "engine/run.h"

namespace strelvane::tool {

// The final hash of `run` as this machine computes it for the workload of
// `event`: the chain over the run's values when it carries them, otherwise
// over values computed again from the run's seed, index by index, on every
// logical CPU. Errors: an unknown event, a workload name other than the
// event's, a value count that is neither the chunk count nor zero, or a
// workload that cannot run here.
Result<std::string> recheckRun(const std::string& event, const engine::RunResult& run);

}  // namespace strelvane::tool
