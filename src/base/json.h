// JSON helpers for every record that travels or is stored as JSON.
//
// Writing is done by hand into a std::string: keys come out in the order the
// caller writes them, integers (unsigned 64-bit included) through
// std::to_chars, floats in the shortest text that reads back exactly. This is
// several times faster than building a document first, which matters for a
// result message carrying hundreds of thousands of chunk values.
//
// Reading parses into an nlohmann document without exceptions and then walks
// it field by field: unknown keys are ignored, missing keys and nulls leave
// the field as it was, a value of the wrong type is an error naming the key.
// Integers are taken from the document's integer representations only, so an
// unsigned 64-bit value never passes through a double.
//
// Include this header from .cpp files only: it pulls in the whole JSON library.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/duration.h"
#include "base/error.h"

namespace strelvane {

// A wall-clock time as JSON records carry it. Empty is the zero time, written
// as 0001-01-01T00:00:00Z.
using JsonTime = std::optional<std::chrono::system_clock::time_point>;

// ---- writing ----

// Appends `text` as a JSON string: quotes, \" \\ and control characters
// escaped; invalid UTF-8 bytes become U+FFFD so that the output always parses.
void AppendJsonString(std::string& out, std::string_view text);
void AppendJsonInt(std::string& out, int64_t value);
void AppendJsonUint(std::string& out, uint64_t value);
// The shortest text that reads back to the same double: plain decimal
// notation for magnitudes in [1e-6, 1e21) (100 is "100", 0.5 is "0.5"),
// exponent form outside it ("1e+21", "1e-7"). NaN and infinities, which JSON
// cannot hold, are written as null.
void AppendJsonFloat(std::string& out, double value);
std::string FormatJsonFloat(double value);

// RFC 3339 in UTC with only the non-zero fraction digits (up to nanoseconds):
// 2026-11-04T15:43:23.5Z.
std::string FormatRFC3339(std::chrono::system_clock::time_point t);
// Appends the time as a quoted RFC 3339 text (the zero time for an empty one).
void AppendJsonTime(std::string& out, const JsonTime& t);
// Parses an RFC 3339 time with any zone offset. The zero time gives an empty
// value; a time outside what a system_clock time point can hold (about years
// 1678 to 2261) is an error.
Result<JsonTime> ParseRFC3339(std::string_view text);

// Writes one object's members with the commas in between. Keys are written as
// given and must need no escaping.
class JsonObjectWriter {
 public:
  explicit JsonObjectWriter(std::string& out) : out_(out) { out_ += '{'; }
  // Starts member `key`; the caller appends the value to the returned string.
  std::string& Key(std::string_view key) {
    if (!first_) out_ += ',';
    first_ = false;
    out_ += '"';
    out_ += key;
    out_ += "\":";
    return out_;
  }
  void End() { out_ += '}'; }

 private:
  std::string& out_;
  bool first_ = true;
};

// ---- reading ----

// Parses one JSON value (surrounding white space allowed, nothing else).
// Texts longer than `limit` bytes are refused before parsing. Never throws.
Result<nlohmann::json> ParseJson(std::string_view text, size_t limit);

// Reads `value` into `out`. A null leaves `out` unchanged; any other value of
// the wrong type, or an integer out of the field's range, is an error.
Error ReadJson(const nlohmann::json& value, bool& out);
Error ReadJson(const nlohmann::json& value, int& out);
Error ReadJson(const nlohmann::json& value, int64_t& out);
Error ReadJson(const nlohmann::json& value, uint64_t& out);
Error ReadJson(const nlohmann::json& value, double& out);
Error ReadJson(const nlohmann::json& value, std::string& out);
// Integer nanoseconds.
Error ReadJson(const nlohmann::json& value, Duration& out);
// An RFC 3339 text.
Error ReadJson(const nlohmann::json& value, JsonTime& out);
// A non-null value fills a new T; null leaves the optional empty.
template <typename T>
Error ReadJson(const nlohmann::json& value, std::optional<T>& out);
// Any array length; null leaves the list unchanged.
template <typename T>
Error ReadJson(const nlohmann::json& value, std::vector<T>& out);
// Exactly N elements (pairs are arrays of two).
template <typename T, size_t N>
Error ReadJson(const nlohmann::json& value, std::array<T, N>& out);

// Reads the members of one object:
//   JsonObjectReader r(value);
//   r.Field("seed", s.Seed).Field("runs", s.Runs);
//   if (Error e = r.Done()) ...
// Stops at the first error, which names the key ("seed: ...").
class JsonObjectReader {
 public:
  explicit JsonObjectReader(const nlohmann::json& value);

  template <typename T>
  JsonObjectReader& Field(std::string_view key, T& out) {
    if (err_) return *this;
    const auto it = value_.find(key);
    if (it == value_.end()) return *this;
    if (Error e = ReadJson(*it, out)) err_ = Error::Wrap(std::string(key) + ": ", e);
    return *this;
  }
  Error Done() const { return err_; }

 private:
  const nlohmann::json& value_;
  Error err_;
};

// The error for a value of the wrong JSON type ("want an integer, got text").
Error JsonTypeError(std::string_view want, const nlohmann::json& got);

template <typename T>
Error ReadJson(const nlohmann::json& value, std::optional<T>& out) {
  if (value.is_null()) return {};
  T item{};
  if (Error e = ReadJson(value, item)) return e;
  out = std::move(item);
  return {};
}

template <typename T>
Error ReadJson(const nlohmann::json& value, std::vector<T>& out) {
  if (value.is_null()) return {};
  if (!value.is_array()) return JsonTypeError("an array", value);
  const auto& items = value.get_ref<const nlohmann::json::array_t&>();
  std::vector<T> list(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    if (Error e = ReadJson(items[i], list[i])) return Error::Wrap("[" + std::to_string(i) + "]: ", e);
  }
  out = std::move(list);
  return {};
}

template <typename T, size_t N>
Error ReadJson(const nlohmann::json& value, std::array<T, N>& out) {
  if (value.is_null()) return {};
  if (!value.is_array()) return JsonTypeError("an array", value);
  if (value.size() != N) {
    return Error("want an array of " + std::to_string(N) + " elements, got " + std::to_string(value.size()));
  }
  std::array<T, N> items{};
  for (size_t i = 0; i < N; ++i) {
    if (Error e = ReadJson(value[i], items[i])) return Error::Wrap("[" + std::to_string(i) + "]: ", e);
  }
  out = std::move(items);
  return {};
}

}  // namespace strelvane
