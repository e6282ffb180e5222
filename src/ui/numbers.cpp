#include "ui/numbers.h"

#include <cmath>

#include "base/format.h"
#include "ui/lang.h"

namespace strelvane::ui {
namespace {

// The first value that a uint64_t cannot hold: 2^64.
constexpr double kBeyondUnsigned = 18446744073709551616.0;

// x rounded half away from zero, as an integer; values that are not numbers
// count as 0 and values beyond the integer range are held at its ends.
uint64_t roundUnsigned(double x) {
  if (!(x > 0)) return 0;
  const double r = std::round(x);
  if (r >= kBeyondUnsigned) return UINT64_MAX;
  return static_cast<uint64_t>(r);
}

// A figure that cannot be negative: below zero (and minus infinity) it is 0.
double nonNegative(double x) { return x > 0 ? x : 0; }

// A string of digits with a comma between each group of three.
std::string grouped(const std::string& digits) {
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// The largest figure of a form in n columns: nines, grouped by thousands or
// not, with `decimals` nines after the point; when not even one digit and
// the decimals fit, the whole nines alone; empty when no digit fits.
std::string nines(int n, bool group, int decimals) {
  const std::string fraction = decimals > 0 ? "." + std::string(static_cast<size_t>(decimals), '9') : "";
  for (const std::string& tail : {fraction, std::string()}) {
    std::string best;
    for (size_t digits = 1;; ++digits) {
      const std::string integer(digits, '9');
      std::string figure = (group ? grouped(integer) : integer) + tail;
      if (static_cast<int>(figure.size()) > n) break;
      best = std::move(figure);
    }
    if (!best.empty()) return best;
  }
  return "";
}

// ">" and the largest figure of the form in the rest of the field.
std::string ceiling(int width, int decimals, bool group) { return ">" + nines(width - 1, group, decimals); }

// The usual text when it fits `width` columns (all figures are ASCII),
// otherwise the ceiling of the form.
std::string held(std::string text, int width, int decimals, bool group) {
  if (static_cast<int>(text.size()) <= width) return text;
  return ceiling(width, decimals, group);
}

// A unit and the value from which it is used.
struct Scale {
  double threshold;
  const char* unit;
};

// x with one decimal, `gap` and the first unit it reaches; below them all,
// "%.0f", `gap` and `ones`. Wider than `width`: `top`.
template <size_t N>
std::string scaled(double x, const Scale (&scales)[N], const char* gap, const char* ones, int width,
                   const char* top) {
  if (std::isnan(x)) return "-";
  x = nonNegative(x);
  if (std::isinf(x)) return top;
  std::string text = Sprintf("%.0f%s%s", x, gap, ones);
  for (const Scale& s : scales) {
    if (x >= s.threshold) {
      text = Sprintf("%.1f%s%s", x / s.threshold, gap, s.unit);
      break;
    }
  }
  return static_cast<int>(text.size()) <= width ? text : top;
}

}  // namespace

std::string commas(uint64_t n) { return grouped(std::to_string(n)); }

std::string count(uint64_t n, int width) { return held(commas(n), width, 0, true); }

std::string whole(int64_t n, int width, int minDigits) {
  return held(Sprintf("%0*lld", minDigits, static_cast<long long>(n > 0 ? n : 0)), width, 0, false);
}

std::string matchNumber(int64_t id) { return "#" + whole(id, kMatchNumberWidth, 5); }

std::string fixed(double x, int decimals, int width) {
  if (std::isnan(x)) return "-";
  x = nonNegative(x);
  if (std::isinf(x)) return ceiling(width, decimals, false);
  return held(Sprintf("%.*f", decimals, x), width, decimals, false);
}

std::string gain(double x, int decimals, int width) {
  if (std::isnan(x)) return "-";
  x = nonNegative(x);
  const std::string figure = Sprintf("%.*f", decimals, x);
  if (!std::isinf(x) && static_cast<int>(figure.size()) + 2 <= width) return "+" + figure + "%";
  return ">" + nines(width - 2, false, decimals) + "%";
}

std::string rate(double x, int width) {
  if (std::isnan(x)) return "-";
  x = nonNegative(x);
  if (x * 100 >= kBeyondUnsigned) return ceiling(width, 2, true);
  const uint64_t hundredths = roundUnsigned(x * 100);
  return held(commas(hundredths / 100) + Sprintf(".%02u", static_cast<unsigned>(hundredths % 100)), width, 2,
              true);
}

std::string rateShort(double x, int width) {
  if (std::isnan(x)) return "-";
  x = nonNegative(x);
  if (x >= kBeyondUnsigned) return ceiling(width, 0, true);
  if (x >= 1000) return held(commas(roundUnsigned(x)), width, 0, true);
  return held(Sprintf("%.1f", x), width, 0, true);
}

std::string si(double x) {
  static constexpr Scale kScales[] = {{1e18, "E"}, {1e15, "P"}, {1e12, "T"},
                                      {1e9, "G"},  {1e6, "M"},  {1e3, "k"}};
  return scaled(x, kScales, "", "", 7, ">999.9E");
}

std::string bytesText(double x) {
  static constexpr Scale kScales[] = {
      {1152921504606846976.0, "EiB"}, {1125899906842624.0, "PiB"}, {1099511627776.0, "TiB"},
      {1073741824.0, "GiB"},          {1048576.0, "MiB"},          {1024.0, "KiB"}};
  return scaled(x, kScales, " ", "B", 10, ">999.9 EiB");
}

std::string fmtT(double seconds) {
  if (seconds < 0) return "-" + fmtT(-seconds);
  const uint64_t hundredths = roundUnsigned(seconds * 100);
  const uint64_t minutes = hundredths / 6000;
  const uint64_t rest = hundredths - minutes * 6000;
  return Sprintf("%02llu:%02llu.%02llu", static_cast<unsigned long long>(minutes),
                 static_cast<unsigned long long>(rest / 100), static_cast<unsigned long long>(rest % 100));
}

std::string coresText(int n) { return txf("%s logical cores", "%s 論理コア", whole(n, 4).c_str()); }

}  // namespace strelvane::ui
