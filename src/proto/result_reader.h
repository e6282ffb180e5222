// Reads a "result" message straight into its record, without a document
// tree: the chunk values go into their vector as the parser meets them, so
// decoding costs the record's own memory and nothing per value beyond it.
// Bounds on runs, values and readings stop a hostile message early.
//
// The rules are those of codec.h (unknown keys ignored, nulls leave fields
// unchanged, wrong types are errors). Only `type` and `result` are read;
// every other member of the envelope is skipped.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/error.h"
#include "proto/records.h"

namespace strelvane::proto {

struct ResultBounds {
  size_t maxBytes = 0;     // the message's length; 0: no result expected
  size_t maxRuns = 0;      // runs in the result
  size_t maxValues = 0;    // chunk values per run
  size_t maxReadings = 0;  // telemetry readings per run
};

// The bytes a result message written by our encoder begins with.
inline constexpr std::string_view kResultPrefix = R"({"type":"result")";

strelvane::Result<Msg> DecodeResult(std::string_view payload, const ResultBounds& bounds);

}  // namespace strelvane::proto
