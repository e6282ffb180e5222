// The settings file: any text through the reader of config.json; a record it
// reads writes back as a file that reads the same, so that saving never
// changes what was loaded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/config_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace strelvane;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto cfg = app::decodeConfig(text);
  if (!cfg) return 0;
  auto again = app::decodeConfig(app::encodeConfig(*cfg));
  if (!again) std::abort();
  if (again->Name != cfg->Name || again->Machine != cfg->Machine || again->Preset != cfg->Preset ||
      again->Threads != cfg->Threads || again->ASCII != cfg->ASCII || again->Lang != cfg->Lang) {
    std::abort();
  }
  return 0;
}
