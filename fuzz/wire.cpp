// The wire decoder: any payload through the general decoder (1 MiB) and the
// server's result reader; what the general decoder reads must write back as
// a message that reads again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "proto/codec.h"
#include "proto/result_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace strelvane;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto tree = proto::Decode(text, proto::kReadLimit);
  const proto::ResultBounds bounds{proto::kReadLimit, 8, 4096, 64};
  (void)proto::DecodeResult(text, bounds);
  if (tree) {
    // Whatever was read writes back as a message that reads again.
    if (!proto::Decode(proto::Encode(*tree), size_t{64} << 20)) std::abort();
  }
  return 0;
}
