// run KIND [--threads N] [--duration D] [--seed S] [--run R] [--values]: one
// timed run through the run driver, written as one JSON line.
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "args.h"
#include "base/duration.h"
#include "base/text.h"
#include "commands.h"
#include "engine/run.h"

namespace strelvane::tool {
namespace {

// `kind` is a view into the command line, so a RunArgs must not outlive the arguments it was
// parsed from.
struct RunArgs {
  std::string_view kind;
  engine::Options options;
  bool values = false;
};

// Options take their value as the next argument or after "=", and may come
// before or after KIND.
Result<RunArgs> ParseRunArgs(Args args) {
  RunArgs out;
  out.options.Threads = 1;
  out.options.Duration = std::chrono::seconds(10);
  bool haveKind = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    // Only a leading "--" marks an option; a word such as "-x" is taken as KIND and left to
    // FindKind.
    if (!arg.starts_with("--")) {
      if (haveKind) return Fail("more than one KIND: " + Quote(arg));
      out.kind = arg;
      haveKind = true;
      continue;
    }
    const OptionArg opt = SplitOption(arg);
    const std::string_view name = opt.name;
    if (name == "values") {
      if (opt.value) return Fail("--values takes no value");
      out.values = true;
      continue;
    }
    // Checking the name first reports a misspelt option as unknown before its value is looked for.
    // It also means that the last branch below can only be "run".
    if (name != "threads" && name != "duration" && name != "seed" && name != "run") {
      return Fail("unknown option " + Quote(arg));
    }
    // The loop index goes along because the value may be the next argument, which must not be read
    // again as KIND.
    auto value = OptionValue(opt, args, i);
    if (!value) return Fail(value.error());
    if (name == "threads") {
      auto n = ParseInt("--threads", *value, 1);
      if (!n) return Fail(n.error());
      out.options.Threads = *n;
    } else if (name == "duration") {
      auto d = ParseDuration(*value);
      // Zero passes here, while solo insists on a positive duration.
      if (!d || *d < Duration::zero()) {
        return Fail("--duration must be a duration such as 10s or 1m30s: " + Quote(*value));
      }
      out.options.Duration = *d;
    } else if (name == "seed") {
      auto s = ParseUint64("--seed", *value);
      if (!s) return Fail(s.error());
      out.options.Seed = *s;
    } else {
      auto r = ParseInt("--run", *value, 0);
      if (!r) return Fail(r.error());
      out.options.Run = *r;
    }
  }
  if (!haveKind) return Fail("missing KIND");
  return out;
}

}  // namespace

int RunCommand(std::string_view usage, Args args) {
  auto parsed = ParseRunArgs(args);
  if (!parsed) return UsageError(usage, parsed.error());
  auto workload = FindKind(parsed->kind);
  if (!workload) return UsageError(usage, workload.error());
  // Bad arguments have already been turned away with the usage line; from here on a problem is a
  // failure, not a usage error.
  if (Error e = (*workload)->Unavailable()) return Failure(e);

  // The empty stop token can never request a stop, so this run ends by its options alone.
  const engine::RunResult r = engine::Run({}, **workload, parsed->options);
  // ordered_json keeps the keys in the order written here, where plain json would sort them by
  // name; "values", when asked for, comes last.
  nlohmann::ordered_json line = {
      {"workload", r.Workload},
      {"threads", r.Threads},
      {"chunks", r.Chunks},
      {"elapsed_ns", r.Elapsed.count()},
      {"rate", r.Rate},
      {"final_hash", r.FinalHash},
  };
  if (parsed->values) line["values"] = r.Values;
  std::cout << line.dump() << "\n";
  return 0;
}

}  // namespace strelvane::tool
