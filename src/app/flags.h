// The command-line option parser. Options are written with one or two leading
// dashes, as `-name value` or `-name=value`; a boolean as `-name` or
// `-name=false`. Parsing stops at the first argument that is not an option
// (or after a lone "--"); the rest is left over. No general option library
// follows this syntax, hence our own.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/duration.h"
#include "base/error.h"

namespace strelvane::app {

class FlagSet {
 public:
  explicit FlagSet(std::string program) : program_(std::move(program)) {}

  // Registers an option; the pointed-to variable holds the default and
  // receives the parsed value. Variables must outlive the set.
  void String(std::string* var, std::string name, std::string help);
  void Int(int* var, std::string name, std::string help);
  void Bool(bool* var, std::string name, std::string help);
  void Float(double* var, std::string name, std::string help);
  void Duration(strelvane::Duration* var, std::string name, std::string help);

  // The outcome of Parse: success, a request for help, or an error whose
  // text describes the fault in one line.
  struct Help {};
  using Outcome = std::variant<std::monostate, Help, Error>;
  Outcome Parse(std::span<const std::string> args);

  // Options that were given on the command line, by name.
  bool Given(std::string_view name) const { return given_.contains(std::string(name)); }
  // Arguments left after the options.
  const std::vector<std::string>& Args() const { return rest_; }
  // The usage listing: every option with its type, help text and default
  // when that is not zero or empty.
  std::string Usage() const;

 private:
  enum class Kind { kString, kInt, kBool, kFloat, kDuration };
  struct Flag {
    Kind kind;
    void* var;
    std::string help;
    std::string defaultText;  // empty when the default is the zero value
  };
  void add(Kind kind, void* var, std::string name, std::string help, std::string defaultText);
  Error set(const std::string& name, Flag& flag, const std::string& value);

  std::string program_;
  std::map<std::string, Flag> flags_;
  std::set<std::string> given_;
  std::vector<std::string> rest_;
};

// Number forms shared with other readers of numeric text.
std::optional<long long> ParseInteger(std::string_view text);
std::optional<bool> ParseBool(std::string_view text);
std::optional<double> ParseFloat(std::string_view text);

}  // namespace strelvane::app
