// compute KIND PARAM: the value of one chunk from its parameter.
#include <iostream>

#include "args.h"
#include "commands.h"

namespace strelvane::tool {

int ComputeCommand(std::string_view usage, Args args) {
  if (args.size() != 2) return UsageError(usage, Error("want KIND and PARAM"));
  auto workload = FindKind(args[0]);
  if (!workload) return UsageError(usage, workload.error());
  auto param = ParseUint64("PARAM", args[1]);
  if (!param) return UsageError(usage, param.error());
  if (Error e = (*workload)->Unavailable()) return Failure(e);
  (*workload)->Prepare();
  std::cout << (*workload)->NewWorker()->Compute(*param) << "\n";
  return 0;
}

}  // namespace strelvane::tool
