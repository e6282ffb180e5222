#include "proto/codec.h"

#include "proto/json_form.h"

namespace strelvane::proto {

namespace {

// Parses `text` into a record of type T, turning every failure into an error
// value that says what was being read.
template <typename T>
strelvane::Result<T> DecodeAs(std::string_view what, std::string_view text, size_t limit) {
  auto doc = ParseJson(text, limit);
  if (!doc) return Fail(Error::Wrap(std::string(what) + ": ", doc.error()));
  if (!doc->is_object()) return Fail(Error::Wrap(std::string(what) + ": ", JsonTypeError("an object", *doc)));
  T value{};
  if (Error e = ReadJson(*doc, value)) return Fail(Error::Wrap(std::string(what) + ": ", e));
  return value;
}

// A generous first guess at the text size, so that a result with many values
// is written without repeated reallocation: up to 20 digits and a comma each.
size_t EstimateSize(const Msg& msg) {
  size_t size = 256;
  if (msg.Result) {
    for (const auto& run : msg.Result->Runs) size += run.Values.size() * 21 + run.Telemetry.size() * 96 + 256;
  }
  return size;
}

}  // namespace

std::string Encode(const Msg& msg) {
  std::string out;
  out.reserve(EstimateSize(msg));
  AppendJson(out, msg);
  out += '\n';
  return out;
}

strelvane::Result<Msg> Decode(std::string_view payload, size_t limit) { return DecodeAs<Msg>("message", payload, limit); }

std::string EncodeRunResult(const engine::RunResult& run) {
  std::string out;
  out.reserve(256 + run.Values.size() * 21 + run.Telemetry.size() * 96);
  engine::AppendJson(out, run);
  return out;
}

strelvane::Result<engine::RunResult> DecodeRunResult(std::string_view text, size_t limit) {
  return DecodeAs<engine::RunResult>("run result", text, limit);
}

std::string EncodeReading(const sys::Reading& reading) {
  std::string out;
  sys::AppendJson(out, reading);
  return out;
}

strelvane::Result<sys::Reading> DecodeReading(std::string_view text, size_t limit) {
  return DecodeAs<sys::Reading>("reading", text, limit);
}

}  // namespace strelvane::proto
