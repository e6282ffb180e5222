/*
 * Converts between duration text and signed nanoseconds. Both directions work on an unsigned
 * magnitude and treat the sign apart, because the smallest int64 has a magnitude of 2^63, which no
 * positive int64 can hold. The parser adds up number-and-unit pairs until the text is used up; the
 * formatter splits a magnitude into hours, minutes and seconds, or picks one smaller unit.
 */
#include "base/duration.h"

#include <cstdint>
#include <limits>

namespace strelvane {
namespace {

struct Unit {
  std::string_view name;
  uint64_t ns;
};
// Longer names first, so "ms" is not read as "m" followed by "s".
constexpr Unit kUnits[] = {
    {"ns", 1},          {"us", 1000},          {"µs", 1000},         {"ms", 1000000},
    {"s", 1000000000},  {"m", 60000000000ull}, {"h", 3600000000000ull},
};

Error badDuration(std::string_view text) {
  return Error("invalid duration \"" + std::string(text) + "\"");
}

}  // namespace

Result<Duration> ParseDuration(std::string_view text) {
  const std::string_view original = text;
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // Comes after the sign is removed, so "-0" and "+0" pass too, while a lone sign is rejected
  // below.
  if (text == "0") return Duration(0);
  if (text.empty()) return Fail(badDuration(original));

  // Total in nanoseconds, kept as unsigned to detect overflow past int64.
  constexpr uint64_t kLimit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1;
  uint64_t total = 0;
  while (!text.empty()) {
    uint64_t whole = 0;
    size_t digits = 0;
    bool overflow = false;
    while (!text.empty() && text[0] >= '0' && text[0] <= '9') {
      // Tested before the multiplication. The flag remembers the overflow while the remaining
      // digits are consumed, and the number is refused after the loop.
      if (whole > (kLimit - 9) / 10) overflow = true;
      whole = whole * 10 + static_cast<uint64_t>(text[0] - '0');
      text.remove_prefix(1);
      ++digits;
    }
    // Fraction digits, as a numerator over a power of ten.
    uint64_t frac = 0, scale = 1;
    if (!text.empty() && text[0] == '.') {
      text.remove_prefix(1);
      while (!text.empty() && text[0] >= '0' && text[0] <= '9') {
        // Keeps 18 fraction digits, so frac and scale fit in 64 bits; further digits are read but
        // dropped.
        if (scale < 1000000000000000000ull) {
          frac = frac * 10 + static_cast<uint64_t>(text[0] - '0');
          scale *= 10;
        }
        text.remove_prefix(1);
        ++digits;
      }
    }
    // One digit on either side of the point is enough: "1.s" and ".5s" pass, ".s" does not.
    if (digits == 0 || overflow) return Fail(badDuration(original));
    const Unit* unit = nullptr;
    for (const Unit& u : kUnits) {
      if (text.starts_with(u.name)) {
        unit = &u;
        break;
      }
    }
    if (unit == nullptr) return Fail(badDuration(original));
    text.remove_prefix(unit->name.size());
    if (whole > kLimit / unit->ns) return Fail(badDuration(original));
    uint64_t value = whole * unit->ns;
    // For "1.5h" frac is 5 and scale 10, which adds 1800000000000 ns to the whole hour; anything
    // below a nanosecond is cut off.
    value += static_cast<uint64_t>(static_cast<long double>(frac) * unit->ns / scale);
    total += value;
    if (total > kLimit) return Fail(badDuration(original));
  }
  // A magnitude of exactly 2^63 is valid only with a minus sign.
  if (!negative && total == kLimit) return Fail(badDuration(original));
  const int64_t signed_total = negative ? static_cast<int64_t>(0 - total) : static_cast<int64_t>(total);
  return Duration(signed_total);
}

std::string FormatDuration(Duration d) {
  int64_t ns = d.count();
  if (ns == 0) return "0s";
  std::string sign = ns < 0 ? "-" : "";
  uint64_t u = ns < 0 ? 0 - static_cast<uint64_t>(ns) : static_cast<uint64_t>(ns);

  // Below one second: a single unit with a fraction.
  auto fraction = [](uint64_t value, uint64_t per) {
    std::string s = std::to_string(value / per);
    uint64_t rest = value % per;
    if (rest != 0) {
      std::string digits;
      // Writes leading zeros too: 1050 per 1000 leaves a rest of 50, giving "050", and trimming
      // makes it "1.05".
      for (uint64_t p = per / 10; p > 0; p /= 10) digits += static_cast<char>('0' + (rest / p) % 10);
      while (!digits.empty() && digits.back() == '0') digits.pop_back();
      s += "." + digits;
    }
    return s;
  };
  if (u < 1000) return sign + std::to_string(u) + "ns";
  if (u < 1000000) return sign + fraction(u, 1000) + "µs";
  if (u < 1000000000) return sign + fraction(u, 1000000) + "ms";

  const uint64_t hours = u / 3600000000000ull;
  u %= 3600000000000ull;
  const uint64_t minutes = u / 60000000000ull;
  u %= 60000000000ull;
  std::string s = sign;
  if (hours > 0) s += std::to_string(hours) + "h";
  // Zero minutes are kept after hours, so 3600 seconds read "1h0m0s".
  if (hours > 0 || minutes > 0) s += std::to_string(minutes) + "m";
  s += fraction(u, 1000000000) + "s";
  return s;
}

}  // namespace strelvane
