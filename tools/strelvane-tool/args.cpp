/*
 * Turns command-line text into checked values for the subcommands and reports what fails. The
 * parsers return a Result whose message names the argument through `what` and quotes the text; a
 * subcommand hands that error to UsageError or Failure and returns the status it gets back.
 * Options go through SplitOption first, then OptionValue, which may advance the caller's index.
 */
#include "args.h"

#include <charconv>
#include <climits>
#include <iostream>
#include <string>

#include "base/text.h"
#include "engine/registry.h"

namespace strelvane::tool {

Result<uint64_t> ParseUint64(std::string_view what, std::string_view text) {
  int base = 10;
  std::string_view digits = text;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    base = 16;
    digits.remove_prefix(2);
  }
  uint64_t v = 0;
  // from_chars takes no sign for unsigned types, but it would take a second
  // "0x" in base 16 as 0 followed by garbage: the full-match check catches it.
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v, base);
  // A bare "0x" leaves no digits, and 18446744073709551616 (2^64) sets ec to out of range.
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
    return Fail(std::string(what) + " must be an unsigned 64-bit number (decimal or 0x hex): " +
                Quote(text));
  }
  return v;
}

Result<int> ParseInt(std::string_view what, std::string_view text, int min) {
  int v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars stops at the first character it can't use, so "7x" yields 7 with `end` short of the
  // text; comparing `end` refuses it.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || v < min) {
    return Fail(std::string(what) + " must be a whole number from " + std::to_string(min) + ": " +
                Quote(text));
  }
  return v;
}

Result<int> ParseSignedInt(std::string_view what, std::string_view text) {
  int v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
    return Fail(std::string(what) + " must be a whole number: " + Quote(text));
  }
  return v;
}

// `arg` must start with "--": two characters are dropped unseen. "--a=b=c" splits at the first '='
// into "a" and "b=c", and "--a=" has an empty value, not a missing one. The views point into
// `arg`.
OptionArg SplitOption(std::string_view arg) {
  OptionArg out{arg.substr(2), std::nullopt};
  if (auto eq = out.name.find('='); eq != std::string_view::npos) {
    out.value = out.name.substr(eq + 1);
    out.name = out.name.substr(0, eq);
  }
  return out;
}

Result<std::string_view> OptionValue(const OptionArg& opt, std::span<const std::string_view> args, size_t& i) {
  if (opt.value) return *opt.value;
  if (i + 1 == args.size()) return Fail("--" + std::string(opt.name) + " needs a value");
  return args[++i];
}

Result<const engine::Workload*> FindKind(std::string_view kind) {
  auto [workload, found] = engine::Lookup(kind);
  if (!found) return Fail("unknown workload kind " + Quote(kind));
  return workload;
}

// The message may quote user input, so it is sanitized before it reaches the terminal.
int UsageError(std::string_view usage, const Error& problem) {
  std::cerr << "strelvane-tool: " << sanitize(problem.text()) << " (usage: strelvane-tool " << usage
            << ")\n";
  return 2;
}

int Failure(const Error& problem) {
  std::cerr << "strelvane-tool: " << sanitize(problem.text()) << "\n";
  return 1;
}

}  // namespace strelvane::tool
