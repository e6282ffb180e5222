#include "ui/numbers.h"

#include <cmath>

#include "base/format.h"
#include "ui/lang.h"

namespace strelvane::ui {
namespace {

// x rounded half away from zero, as an integer; values that are not numbers
// count as 0 and values beyond the integer range are held at its ends.
uint64_t roundUnsigned(double x) {
  if (!(x > 0)) return 0;
  const double r = std::round(x);
  if (r >= 18446744073709551615.0) return UINT64_MAX;
  return static_cast<uint64_t>(r);
}

// A unit and the value from which it is used.
struct Scale {
  double threshold;
  const char* unit;
};

}  // namespace

std::string commas(uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string rate(double x) {
  if (x < 0) return "-" + rate(-x);
  const uint64_t hundredths = roundUnsigned(x * 100);
  return commas(hundredths / 100) + Sprintf(".%02u", static_cast<unsigned>(hundredths % 100));
}

std::string rateShort(double x) {
  if (x >= 1000) return commas(roundUnsigned(x));
  return Sprintf("%.1f", x);
}

std::string si(double x) {
  static constexpr Scale kScales[] = {{1e12, "T"}, {1e9, "G"}, {1e6, "M"}, {1e3, "k"}};
  for (const Scale& s : kScales) {
    if (x >= s.threshold) return Sprintf("%.1f%s", x / s.threshold, s.unit);
  }
  return Sprintf("%.0f", x);
}

std::string bytesText(double x) {
  static constexpr Scale kScales[] = {
      {1099511627776.0, "TiB"}, {1073741824.0, "GiB"}, {1048576.0, "MiB"}, {1024.0, "KiB"}};
  for (const Scale& s : kScales) {
    if (x >= s.threshold) return Sprintf("%.1f %s", x / s.threshold, s.unit);
  }
  return Sprintf("%.0f B", x);
}

std::string fmtT(double seconds) {
  if (seconds < 0) return "-" + fmtT(-seconds);
  const uint64_t hundredths = roundUnsigned(seconds * 100);
  const uint64_t minutes = hundredths / 6000;
  const uint64_t rest = hundredths - minutes * 6000;
  return Sprintf("%02llu:%02llu.%02llu", static_cast<unsigned long long>(minutes),
                 static_cast<unsigned long long>(rest / 100), static_cast<unsigned long long>(rest % 100));
}

std::string coresText(int n) { return txf("%d logical cores", "%d 論理コア", n); }

}  // namespace strelvane::ui
