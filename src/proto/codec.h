// The JSON form of the wire records: keys in a fixed order, optional members
// left out when absent, unsigned 64-bit values exact over their whole range,
// durations as integer nanoseconds, times as RFC 3339, pairs as arrays of two.
//
// (Inside this namespace `Result` is the wire record; the error-or-value
// template is spelled strelvane::Result.)
//
// Decoding never throws: a payload that is not a valid record gives an error
// value. Unknown keys are ignored, missing keys (and nulls) leave fields at
// zero, a value of the wrong type is an error.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"
#include "engine/run.h"
#include "proto/records.h"
#include "sys/telemetry.h"

namespace strelvane::proto {

// The payload of one WebSocket message: the object followed by a line feed.
std::string Encode(const Msg& msg);

// Reads one message. Payloads longer than `limit` bytes are refused without
// parsing; the default is the client's read limit, a server reading results
// passes its own.
strelvane::Result<Msg> Decode(std::string_view payload, size_t limit = kReadLimit);

// The JSON objects of the engine's records, for files that store them.
std::string EncodeRunResult(const engine::RunResult& run);
strelvane::Result<engine::RunResult> DecodeRunResult(std::string_view text, size_t limit);
std::string EncodeReading(const sys::Reading& reading);
strelvane::Result<sys::Reading> DecodeReading(std::string_view text, size_t limit = kReadLimit);

}  // namespace strelvane::proto
