// The JSON reader: any text into a document and into the records that are
// stored or sent as JSON of their own (run results, telemetry readings).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/json.h"
#include "proto/codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace strelvane;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)ParseJson(text, 1 << 20);
  (void)proto::DecodeRunResult(text, 1 << 20);
  (void)proto::DecodeReading(text);
  (void)ParseRFC3339(text);
  return 0;
}
