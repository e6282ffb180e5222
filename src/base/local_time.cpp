#include "base/local_time.h"

#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string_view>

#include "base/format.h"

namespace strelvane {
namespace {

// The local zone's fields of `t`, the nanoseconds past its second, and the
// zone's offset from UTC in seconds.
struct localFields {
  std::tm tm{};
  long long nanos = 0;
  long long offset = 0;
};

// std::localtime fills one buffer that the whole program shares: the fields
// are copied out under this lock.
std::mutex localtimeLock;

// The zone's offset at `secs`: the local fields read as a UTC time, less the
// time itself (the standard C library has no field for it).
long long offsetOf(const std::tm& tm, long long secs) {
  using namespace std::chrono;
  const sys_days day = year{tm.tm_year + 1900} / (tm.tm_mon + 1) / tm.tm_mday;
  const long long asUtc = duration_cast<seconds>(day.time_since_epoch()).count() + tm.tm_hour * 3600LL +
                          tm.tm_min * 60LL + tm.tm_sec;
  return asUtc - secs;
}

localFields localOf(std::chrono::system_clock::time_point t) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  long long secs = ns / 1'000'000'000;
  localFields f;
  f.nanos = ns % 1'000'000'000;
  if (f.nanos < 0) {
    f.nanos += 1'000'000'000;
    --secs;
  }
  const std::time_t tt = static_cast<std::time_t>(secs);
  {
    const std::lock_guard lock(localtimeLock);
    if (const std::tm* fields = std::localtime(&tt)) f.tm = *fields;
  }
  f.offset = offsetOf(f.tm, secs);
  return f;
}

std::string date(const std::tm& tm) {
  return Sprintf("%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

// The zone's abbreviation ("UTC", "JST", "CEST"). Some systems name a zone
// in full instead ("Tokyo Standard Time"), too long for a screen line: the
// offset stands in for such a name ("UTC", "UTC+9", "UTC-3:30").
std::string zoneText(const localFields& f) {
  char zone[64];
  const size_t n = std::strftime(zone, sizeof zone, "%Z", &f.tm);
  const std::string_view name(zone, n);
  const bool abbreviation = !name.empty() && name.size() <= 6 && name.find(' ') == std::string_view::npos;
  if (abbreviation) return std::string(name);
  if (f.offset == 0) return "UTC";
  const long long minutes = std::llabs(f.offset) / 60;
  std::string text = Sprintf("UTC%c%lld", f.offset < 0 ? '-' : '+', minutes / 60);
  if (minutes % 60 != 0) text += Sprintf(":%02lld", minutes % 60);
  return text;
}

}  // namespace

std::string LocalTime(std::chrono::system_clock::time_point t, LocalForm form) {
  const localFields f = localOf(t);
  const std::tm& tm = f.tm;
  const std::string monthDay = Sprintf("%02d/%02d", tm.tm_mon + 1, tm.tm_mday);
  const std::string hourMinute = Sprintf("%02d:%02d", tm.tm_hour, tm.tm_min);
  switch (form) {
    case LocalForm::kMonthDay:
      return monthDay;
    case LocalForm::kMonthDayTime:
      return monthDay + " " + hourMinute;
    case LocalForm::kDateTime:
      return date(tm) + " " + hourMinute;
    case LocalForm::kDateTimeZone:
      return date(tm) + " " + hourMinute + " " + zoneText(f);
  }
  return "";
}

std::string LocalRFC3339(std::chrono::system_clock::time_point t, bool fraction) {
  const localFields f = localOf(t);
  const std::tm& tm = f.tm;
  std::string out = date(tm) + Sprintf("T%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  if (fraction && f.nanos != 0) {
    std::string digits = Sprintf("%09lld", f.nanos);
    while (digits.back() == '0') digits.pop_back();
    out += "." + digits;
  }
  if (f.offset == 0) {
    out += "Z";
  } else {
    const long long minutes = std::llabs(f.offset) / 60;
    out += Sprintf("%c%02lld:%02lld", f.offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
  }
  return out;
}

}  // namespace strelvane
