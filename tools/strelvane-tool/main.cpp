// strelvane-tool: recomputes what a benchmark run claims, for server operators
// and other implementers. main only picks the subcommand.
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "commands.h"
#include "sys/own_program.h"

namespace {

using namespace strelvane::tool;

struct Command {
  std::string_view name;
  std::string_view usage;
  int (*run)(std::string_view usage, Args args);
};

// The order here is the order of names in the error line and of the usage lines under --help. A
// new subcommand needs a row here as well as its declaration.
constexpr Command kCommands[] = {
    {"compute", "compute KIND PARAM", ComputeCommand},
    {"param", "param KIND SEED RUN INDEX", ParamCommand},
    {"chain", "chain KIND SEED RUN V0 V1 ... | chain FILE", ChainCommand},
    {"run", "run KIND [--threads N] [--duration D] [--seed S] [--run R] [--values]", RunCommand},
    {"solo", "solo [--threads N] [--duration D] [--runs R] [--events LIST] [--json FILE [--values]] [--server URL]",
     SoloCommand},
    {"deflate", "deflate LEVEL", DeflateCommand},
};

// Builds the name list from the table, so the message reads compute|param|chain|run|solo|deflate;
// 2 is the status for bad arguments.
int BadSubcommand(std::string_view problem) {
  std::string names;
  for (const Command& c : kCommands) names += (names.empty() ? "" : "|") + std::string(c.name);
  std::cerr << "strelvane-tool: " << problem << " (usage: strelvane-tool " << names
            << " ..., or --help)\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> words = strelvane::sys::mainArguments(argc, argv);
  // These views point into `words`, which therefore has to stay alive until the subcommand
  // returns.
  const std::vector<std::string_view> args(words.begin(), words.end());
  if (args.empty()) return BadSubcommand("missing subcommand");
  if (args[0] == "-h" || args[0] == "--help") {
    std::cout << "usage:\n";
    for (const Command& c : kCommands) std::cout << "  strelvane-tool " << c.usage << "\n";
    return 0;
  }
  for (const Command& c : kCommands) {
    // The subcommand's own name is cut off, so a handler's args[0] is its first real argument;
    // with nothing after the name it gets an empty span.
    if (args[0] == c.name) return c.run(c.usage, Args(args).subspan(1));
  }
  return BadSubcommand("unknown subcommand " + strelvane::Quote(args[0]));
}
