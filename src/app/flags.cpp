/*
 * Parses command-line options into variables the caller owns. Each registering method stores a
 * pointer to a variable and takes its present value as the default shown by Usage, so defaults are
 * set first, then the options are registered, then Parse runs. Parse walks the arguments up to the
 * first that is no option, has set convert and store each value, and keeps the remaining
 * arguments. The variables must live until Parse is done.
 */
#include "app/flags.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "base/text.h"

namespace strelvane::app {

// Reads an optional sign, an optional base prefix (0x, 0b or 0o) and digits up to the end of the
// text. "-0x10" gives -16, while "010" is decimal 10.
std::optional<long long> ParseInteger(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  // The length test asks for a digit after the prefix: a bare "0x" stays decimal and fails at the
  // 'x'.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'b' || text[1] == 'B')) {
    base = 2;
    text.remove_prefix(2);
  } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'o' || text[1] == 'O')) {
    base = 8;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  unsigned long long magnitude = 0;
  // Parsing into an unsigned type accepts no further sign, so "--5" fails; the check of `end`
  // refuses trailing text as in "12a".
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  constexpr unsigned long long kMax = std::numeric_limits<long long>::max();
  if (negative) {
    // The negative range reaches one further: a magnitude of kMax + 1 is the smallest long long.
    // Negating while unsigned wraps instead of overflowing, and the cast then gives the negative
    // value.
    if (magnitude > kMax + 1) return std::nullopt;
    return static_cast<long long>(0 - magnitude);
  }
  if (magnitude > kMax) return std::nullopt;
  return static_cast<long long>(magnitude);
}

// Only these spellings count; "yes" or "tRUE" gives no value.
std::optional<bool> ParseBool(std::string_view text) {
  for (std::string_view t : {"1", "t", "T", "true", "TRUE", "True"}) {
    if (text == t) return true;
  }
  for (std::string_view f : {"0", "f", "F", "false", "FALSE", "False"}) {
    if (text == f) return false;
  }
  return std::nullopt;
}

std::optional<double> ParseFloat(std::string_view text) {
  // from_chars takes no leading '+', so it is removed first.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// The type of `var` is lost here; `kind` must match it, because set casts the pointer back by it.
// Registering a name again replaces the earlier entry.
void FlagSet::add(Kind kind, void* var, std::string name, std::string help, std::string defaultText) {
  flags_[std::move(name)] = Flag{kind, var, std::move(help), std::move(defaultText)};
}

void FlagSet::String(std::string* var, std::string name, std::string help) {
  add(Kind::kString, var, std::move(name), std::move(help), var->empty() ? "" : Quote(*var));
}
void FlagSet::Int(int* var, std::string name, std::string help) {
  add(Kind::kInt, var, std::move(name), std::move(help), *var == 0 ? "" : std::to_string(*var));
}
void FlagSet::Bool(bool* var, std::string name, std::string help) {
  add(Kind::kBool, var, std::move(name), std::move(help), *var ? "true" : "");
}
void FlagSet::Float(double* var, std::string name, std::string help) {
  std::string text;
  // As for the other kinds, a zero value leaves the default text empty, and Usage then shows no
  // default.
  if (*var != 0) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, *var);
    text.assign(buf, ec == std::errc() ? end : buf);
  }
  add(Kind::kFloat, var, std::move(name), std::move(help), text);
}
void FlagSet::Duration(strelvane::Duration* var, std::string name, std::string help) {
  add(Kind::kDuration, var, std::move(name), std::move(help),
      var->count() == 0 ? "" : FormatDuration(*var));
}

// Converts `value` by the flag's kind. The variable is written only after the conversion has
// succeeded, so an invalid value leaves it unchanged.
Error FlagSet::set(const std::string& name, Flag& flag, const std::string& value) {
  const auto invalid = [&] {
    return Error("invalid value " + Quote(value) + " for flag -" + name);
  };
  switch (flag.kind) {
    case Kind::kString:
      *static_cast<std::string*>(flag.var) = value;
      return {};
    case Kind::kInt: {
      auto v = ParseInteger(value);
      // ParseInteger covers long long, so the narrower range of int is checked before the cast.
      if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max()) {
        return Error(invalid().text() + ": value out of range or not a number");
      }
      *static_cast<int*>(flag.var) = static_cast<int>(*v);
      return {};
    }
    case Kind::kBool: {
      auto v = ParseBool(value);
      if (!v) return Error("invalid boolean value " + Quote(value) + " for -" + name);
      *static_cast<bool*>(flag.var) = *v;
      return {};
    }
    case Kind::kFloat: {
      auto v = ParseFloat(value);
      if (!v) return Error(invalid().text() + ": not a number");
      *static_cast<double*>(flag.var) = *v;
      return {};
    }
    case Kind::kDuration: {
      auto v = ParseDuration(value);
      if (!v) return Error(invalid().text() + ": " + v.error().text());
      *static_cast<strelvane::Duration*>(flag.var) = *v;
      return {};
    }
  }
  return invalid();
}

// Options earlier in `args` are already stored when a later one fails, and an option given twice
// keeps its last value. rest_ is set only when parsing succeeds.
FlagSet::Outcome FlagSet::Parse(std::span<const std::string> args) {
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" counts as an ordinary argument and ends the options, but unlike "--" it stays in
    // the rest.
    if (arg.size() < 2 || arg[0] != '-') break;
    size_t dashes = 1;
    if (arg[1] == '-') {
      dashes = 2;
      if (arg.size() == 2) {  // "--" ends the options and is consumed
        ++i;
        break;
      }
    }
    std::string name = arg.substr(dashes);
    // Refuses forms such as "---x" and "-=x".
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return Error("bad flag syntax: " + arg);
    }
    std::optional<std::string> value;
    // Splits at the first '=' only: "-name=a=b" gives the name "name" and the value "a=b".
    if (const size_t eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    auto it = flags_.find(name);
    if (it == flags_.end()) {
      // Asks for help only when the caller has not registered a flag under that name.
      if (name == "h" || name == "help") return Help{};
      return Error("flag provided but not defined: -" + name);
    }
    Flag& flag = it->second;
    // A boolean never takes the next argument: in "-ascii false" the flag becomes true, and
    // "false" ends the options as the first remaining argument. Turning it off needs
    // "-ascii=false".
    if (flag.kind == Kind::kBool && !value) {
      value = "true";
    } else if (!value) {
      if (i + 1 >= args.size()) return Error("flag needs an argument: -" + name);
      // The next argument is taken whatever it looks like, so "-threads -2" gives -2.
      value = args[++i];
    }
    if (Error e = set(name, flag, *value)) return e;
    // Recorded only after the value was accepted.
    given_.insert(name);
  }
  rest_.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return std::monostate{};
}

std::string FlagSet::Usage() const {
  std::string out = "Usage of " + program_ + ":\n";
  for (const auto& [name, flag] : flags_) {
    out += "  -" + name;
    switch (flag.kind) {
      case Kind::kString: out += " string"; break;
      case Kind::kInt: out += " int"; break;
      case Kind::kFloat: out += " float"; break;
      case Kind::kDuration: out += " duration"; break;
      // No type word, since a boolean needs no value.
      case Kind::kBool: break;
    }
    out += "\n    \t" + flag.help;
    if (!flag.defaultText.empty()) out += " (default " + flag.defaultText + ")";
    out += "\n";
  }
  return out;
}

}  // namespace strelvane::app
