// The saved settings record of the client.
#pragma once

#include <optional>
#include <string>

namespace strelvane::app {

struct config {
  std::string Name;                    // display name, cleaned
  std::optional<std::string> Machine;  // absent: never chosen; empty: no device name
  std::string Preset;                  // kept unchanged
  int Threads = 0;                     // 0 = all logical CPUs, -k = all but k
  bool ASCII = false;                  // draw with the ASCII glyph set
  std::string Lang;                    // "en" or "ja"; anything else shows English
};

}  // namespace strelvane::app
