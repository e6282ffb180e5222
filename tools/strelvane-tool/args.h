// Argument helpers shared by the subcommands: numbers, workload kinds and the
// one-line usage error.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "base/error.h"
#include "engine/workload.h"

namespace strelvane::tool {

// An unsigned 64-bit number in decimal or with a 0x prefix in hexadecimal,
// over the full range; no sign, no blanks.
Result<uint64_t> ParseUint64(std::string_view what, std::string_view text);

// A decimal int in [min, INT_MAX].
Result<int> ParseInt(std::string_view what, std::string_view text, int min);

// A decimal int in [INT_MIN, INT_MAX], sign allowed.
Result<int> ParseSignedInt(std::string_view what, std::string_view text);

// One option argument "--name" or "--name=value": the name and, after "=",
// the value.
struct OptionArg {
  std::string_view name;
  std::optional<std::string_view> value;
};
OptionArg SplitOption(std::string_view arg);

// The value of option `opt` at args[i]: the part after "=", else the next
// argument (and i moves past it). Errors: "--NAME needs a value".
Result<std::string_view> OptionValue(const OptionArg& opt, std::span<const std::string_view> args, size_t& i);

// The workload registered under the key `kind`.
Result<const engine::Workload*> FindKind(std::string_view kind);

// Writes "strelvane-tool: PROBLEM (usage: strelvane-tool USAGE)" on stderr
// and returns the exit status of bad arguments, 2.
int UsageError(std::string_view usage, const Error& problem);

// Writes "strelvane-tool: PROBLEM" on stderr and returns 1.
int Failure(const Error& problem);

}  // namespace strelvane::tool
