/*
 * Formats a time point as RFC 3339 text by splitting it into whole seconds and nanoseconds and
 * breaking the seconds down in the local zone.
 */
#include "app/local_time.h"

#include <cstdlib>
#include <ctime>

#include "base/format.h"

namespace strelvane::app {

std::string localRFC3339(std::chrono::system_clock::time_point t, bool fraction) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  long long secs = ns / 1'000'000'000;
  long long frac = ns % 1'000'000'000;
  // Division rounds toward zero, so before 1970 the remainder can be negative: -0.5 s gives secs 0
  // and frac -500000000, turned here into secs -1 and frac 500000000.
  if (frac < 0) {
    frac += 1'000'000'000;
    --secs;
  }
  const std::time_t tt = static_cast<std::time_t>(secs);
  std::tm tm{};
  localtime_r(&tt, &tm);
  std::string out = Sprintf("%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                            tm.tm_hour, tm.tm_min, tm.tm_sec);
  if (fraction && frac != 0) {
    std::string digits = Sprintf("%09lld", frac);
    while (digits.back() == '0') digits.pop_back();
    out += "." + digits;
  }
  const long offset = tm.tm_gmtoff;
  if (offset == 0) {
    out += "Z";
  } else {
    // The sign is written separately, so that an offset of -1800 s keeps it and becomes -00:30.
    const long minutes = std::labs(offset) / 60;
    out += Sprintf("%c%02ld:%02ld", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
  }
  return out;
}

}  // namespace strelvane::app
