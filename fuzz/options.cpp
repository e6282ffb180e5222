// The server's option parser: the input split at NUL bytes into arguments.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "server/options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> args;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\0', pos);
    if (end == std::string_view::npos) end = text.size();
    args.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  (void)strelvane::server::ParseOptions(args);
  return 0;
}
