/*
 * Converts between C++ values and JSON text. The Append functions add to the end of the caller's
 * string and keep no state of their own, so a record is built by calling them in output order. In
 * the other direction ParseJson yields a document, JsonObjectReader walks its members, and the
 * type of the target picks the ReadJson overload. Failures travel back as Error or Result values,
 * and the overloads defined here assign their target after the value has been accepted, so a
 * refused value leaves the old one in place.
 */
#include "base/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "base/format.h"
#include "base/hex.h"
#include "base/text.h"

namespace strelvane {

namespace {

using std::chrono::days;
using std::chrono::nanoseconds;
using std::chrono::seconds;
using std::chrono::system_clock;

// Seconds from 1970-01-01 to 0001-01-01, the zero time.
constexpr int64_t kZeroTimeUnix = -62135596800;

}  // namespace

// Everything before `run` has already been written to `out`. Plain and valid bytes just move `pos`
// on; the stretch is copied in one append when an escape or a replacement interrupts it, and once
// more after the loop.
void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  size_t run = 0;  // start of the pending stretch of bytes copied as they are
  for (size_t pos = 0; pos < text.size();) {
    const auto b = static_cast<unsigned char>(text[pos]);
    if (b >= 0x20 && b != '"' && b != '\\' && b < 0x80) {
      ++pos;
      continue;
    }
    if (b >= 0x80) {
      const size_t start = pos;
      // DecodeUtf8 gives U+FFFD for a damaged byte as well as for the real character, and the
      // advance tells them apart: one byte against three. The bytes 41 FF 42 therefore come out as
      // A, EF BF BD, B.
      if (DecodeUtf8(text, pos) != 0xFFFD || pos - start == 3) continue;  // valid, or a real U+FFFD
      out.append(text, run, start - run);
      out += "\xEF\xBF\xBD";
      run = pos;
      continue;
    }
    out.append(text, run, pos - run);
    switch (b) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        out += "\\u00";
        AppendHex(out, b);
    }
    run = ++pos;
  }
  out.append(text, run, text.size() - run);
  out += '"';
}

void AppendJsonInt(std::string& out, int64_t value) {
  // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
  // room and its error code needs no check.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

void AppendJsonUint(std::string& out, uint64_t value) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

void AppendJsonFloat(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buf[64];
  const double mag = std::fabs(value);
  // Zero needs its own test: it lies below 1e-6 and would otherwise be written in exponent form.
  if (mag == 0 || (mag >= 1e-6 && mag < 1e21)) {
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    out.append(buf, r.ptr);
    return;
  }
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  // to_chars writes at least two exponent digits ("1e-07"); keep only the
  // significant ones ("1e-7").
  char* exp = std::find(buf, r.ptr, 'e');
  // The distance counts the e, the sign and the digits. "e-07" is 4 long with a leading 0 and
  // shrinks to "e-7"; "e+21" has no leading 0 and "e-100" is 5 long, so both stay.
  if (r.ptr - exp == 4 && exp[2] == '0') {
    exp[2] = exp[3];
    --r.ptr;
  }
  out.append(buf, r.ptr);
}

std::string FormatJsonFloat(double value) {
  std::string out;
  AppendJsonFloat(out, value);
  return out;
}

std::string FormatRFC3339(system_clock::time_point t) {
  const auto ns = std::chrono::time_point_cast<nanoseconds>(t);
  // Rounding down rather than toward zero keeps the time of day non-negative before 1970: one
  // second before the epoch is 1969-12-31 plus 23:59:59.
  const auto day = std::chrono::floor<days>(ns);
  const std::chrono::year_month_day ymd{day};
  const std::chrono::hh_mm_ss hms{ns - day};
  std::string out = Sprintf("%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(ymd.year()),
                             static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                             static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                             static_cast<int>(hms.seconds().count()));
  if (int64_t frac = hms.subseconds().count(); frac != 0) {
    // Padding to nine digits keeps the place value: 5000000 ns is "005000000" and ends as ".005".
    // The trimming loop stops because `frac` is not zero.
    std::string digits = Sprintf("%09lld", static_cast<long long>(frac));
    while (digits.back() == '0') digits.pop_back();
    out += '.';
    out += digits;
  }
  out += 'Z';
  return out;
}

void AppendJsonTime(std::string& out, const JsonTime& t) {
  out += '"';
  out += t ? FormatRFC3339(*t) : "0001-01-01T00:00:00Z";
  out += '"';
}

// A cursor parser: `num` and `lit` move `pos` forward on success and leave it alone on failure,
// which lets `lit` also probe for the optional fraction and the Z. Field widths are fixed and
// letters must be upper case.
Result<JsonTime> ParseRFC3339(std::string_view text) {
  const auto bad = [&] { return Fail("invalid RFC 3339 time " + Quote(text)); };
  size_t pos = 0;
  // Reads exactly `n` digits.
  const auto num = [&](size_t n, int& out) {
    if (pos + n > text.size()) return false;
    out = 0;
    for (size_t i = 0; i < n; ++i) {
      const char c = text[pos + i];
      if (c < '0' || c > '9') return false;
      out = out * 10 + (c - '0');
    }
    pos += n;
    return true;
  };
  const auto lit = [&](char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
  };
  int year, month, day, hour, minute, second;
  if (!num(4, year) || !lit('-') || !num(2, month) || !lit('-') || !num(2, day) || !lit('T') || !num(2, hour) ||
      !lit(':') || !num(2, minute) || !lit(':') || !num(2, second)) {
    return bad();
  }
  int64_t frac = 0;
  if (lit('.')) {
    int digits = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      if (++digits > 9) return bad();
      frac = frac * 10 + (text[pos++] - '0');
    }
    if (digits == 0) return bad();
    // Scales the digits read to nanoseconds: ".5" gives 5, then eight multiplications make it
    // 500000000.
    for (int i = digits; i < 9; ++i) frac *= 10;
  }
  int offset = 0;  // seconds east of UTC
  if (!lit('Z')) {
    if (pos >= text.size() || (text[pos] != '+' && text[pos] != '-')) return bad();
    const int sign = text[pos++] == '-' ? -1 : 1;
    int oh, om;
    if (!num(2, oh) || !lit(':') || !num(2, om) || oh > 23 || om > 59) return bad();
    // The offset is subtracted below, so 09:00:00+09:00 (32400 seconds) becomes 00:00:00 UTC.
    offset = sign * (oh * 3600 + om * 60);
  }
  if (pos != text.size()) return bad();
  const std::chrono::year_month_day ymd{std::chrono::year(year), std::chrono::month(month),
                                        std::chrono::day(day)};
  // `num` checks digits, not ranges; here month 13, February 30 and a leap second written as :60
  // are refused.
  if (!ymd.ok() || hour > 23 || minute > 59 || second > 59) return bad();
  const int64_t unix = static_cast<int64_t>(std::chrono::sys_days(ymd).time_since_epoch().count()) * 86400 +
                       hour * 3600 + minute * 60 + second - offset;
  // This must precede the range check, which would refuse the year 1. The offset is already
  // applied, so 0001-01-01T01:00:00+01:00 counts as the zero time too.
  if (unix == kZeroTimeUnix && frac == 0) return JsonTime{};
  // A nanosecond time point spans about ±292 years around 1970.
  constexpr int64_t kMaxSeconds = std::numeric_limits<int64_t>::max() / 1'000'000'000 - 1;
  // The limit is 9223372035, one second short of the largest whole second, so adding up to
  // 999999999 ns cannot overflow.
  if (unix > kMaxSeconds || unix < -kMaxSeconds) return Fail("time out of range " + Quote(text));
  return JsonTime{system_clock::time_point(
      std::chrono::duration_cast<system_clock::duration>(seconds(unix) + nanoseconds(frac)))};
}

Result<nlohmann::json> ParseJson(std::string_view text, size_t limit) {
  if (text.size() > limit) {
    return Fail("message too big: " + std::to_string(text.size()) + " bytes, limit " + std::to_string(limit));
  }
  // With exceptions turned off, a syntax error comes back as a discarded value. The catch covers
  // what can still be thrown, such as a failed allocation.
  try {
    nlohmann::json value = nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return Fail("invalid JSON");
    return value;
  } catch (const std::exception& e) {
    return Fail(std::string("invalid JSON: ") + e.what());
  }
}

Error JsonTypeError(std::string_view want, const nlohmann::json& got) {
  std::string_view name;
  switch (got.type()) {
    case nlohmann::json::value_t::null: name = "null"; break;
    case nlohmann::json::value_t::object: name = "an object"; break;
    case nlohmann::json::value_t::array: name = "an array"; break;
    case nlohmann::json::value_t::string: name = "a text"; break;
    case nlohmann::json::value_t::boolean: name = "a boolean"; break;
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: name = "an integer"; break;
    case nlohmann::json::value_t::number_float: name = "a fractional number"; break;
    default: name = "an unknown value"; break;
  }
  return Error("want " + std::string(want) + ", got " + std::string(name));
}

namespace {

// Reads any JSON integer into the range [lo, hi].
Error ReadInteger(const nlohmann::json& value, int64_t lo, uint64_t hi, std::string_view want, int64_t& out) {
  // The unsigned test has to come first, because is_number_integer is true for unsigned values as
  // well and reading a large one as int64_t would change it. This branch compares with `hi` alone,
  // so `lo` must not be above zero, and `hi` must fit int64_t for the cast to keep the value.
  if (value.is_number_unsigned()) {
    const uint64_t v = value.get<uint64_t>();
    if (v > hi) return Error(std::string(want) + " out of range");
    out = static_cast<int64_t>(v);
    return {};
  }
  if (value.is_number_integer()) {
    const int64_t v = value.get<int64_t>();
    // The sign is tested before the cast, since -1 as uint64_t would be 18446744073709551615 and
    // exceed every int64_t limit.
    if (v < lo || (v >= 0 && static_cast<uint64_t>(v) > hi)) return Error(std::string(want) + " out of range");
    out = v;
    return {};
  }
  // Numbers written with a fraction or exponent, such as 1.0 or 1e3, are stored as floats and end
  // here.
  return JsonTypeError(want, value);
}

}  // namespace

Error ReadJson(const nlohmann::json& value, bool& out) {
  if (value.is_null()) return {};
  if (!value.is_boolean()) return JsonTypeError("a boolean", value);
  out = value.get<bool>();
  return {};
}

Error ReadJson(const nlohmann::json& value, int& out) {
  if (value.is_null()) return {};
  // Reading through 64 bits lets 2147483648 be refused instead of wrapping to a negative int.
  int64_t v;
  if (Error e = ReadInteger(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                            "an integer", v)) {
    return e;
  }
  out = static_cast<int>(v);
  return {};
}

Error ReadJson(const nlohmann::json& value, int64_t& out) {
  if (value.is_null()) return {};
  return ReadInteger(value, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(),
                     "an integer", out);
}

Error ReadJson(const nlohmann::json& value, uint64_t& out) {
  if (value.is_null()) return {};
  // ReadInteger is not used here because its int64_t result cannot hold values above
  // 9223372036854775807.
  if (value.is_number_unsigned()) {
    out = value.get<uint64_t>();
    return {};
  }
  if (value.is_number_integer()) {
    // Non-negative integers parse as unsigned; this is a negative one.
    const int64_t v = value.get<int64_t>();
    if (v < 0) return Error("an unsigned integer out of range");
    // A non-negative signed value can occur in a document built in code rather than parsed.
    out = static_cast<uint64_t>(v);
    return {};
  }
  return JsonTypeError("an unsigned integer", value);
}

Error ReadJson(const nlohmann::json& value, double& out) {
  if (value.is_null()) return {};
  // Integers are accepted too; beyond 2^53 they may round, so 9007199254740993 reads as
  // 9007199254740992.
  if (!value.is_number()) return JsonTypeError("a number", value);
  out = value.get<double>();
  return {};
}

Error ReadJson(const nlohmann::json& value, std::string& out) {
  if (value.is_null()) return {};
  if (!value.is_string()) return JsonTypeError("a text", value);
  out = value.get_ref<const std::string&>();
  return {};
}

Error ReadJson(const nlohmann::json& value, Duration& out) {
  if (value.is_null()) return {};
  int64_t ns;
  if (Error e = ReadInteger(value, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(),
                            "integer nanoseconds", ns)) {
    return e;
  }
  // The number is taken as it stands: 1500000000 means 1.5 seconds.
  out = Duration(ns);
  return {};
}

Error ReadJson(const nlohmann::json& value, JsonTime& out) {
  if (value.is_null()) return {};
  if (!value.is_string()) return JsonTypeError("an RFC 3339 text", value);
  auto t = ParseRFC3339(value.get_ref<const std::string&>());
  if (!t) return t.error();
  // The zero-time text clears `out` to empty, whereas a null keeps its earlier value.
  out = *t;
  return {};
}

// The reader keeps a reference, so the document must outlive it. A null passes as an object
// without members: each lookup finds nothing and the fields keep their values. An error set here
// makes every Field call return at once.
JsonObjectReader::JsonObjectReader(const nlohmann::json& value) : value_(value) {
  if (!value.is_object() && !value.is_null()) err_ = JsonTypeError("an object", value);
}

}  // namespace strelvane
