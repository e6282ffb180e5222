// The settings directory and the settings file config.json in it.
#pragma once

#include <filesystem>

#include "app/config.h"
#include "base/error.h"

namespace strelvane::app {

// kolvimet in the user's settings folder (sys::configHome: $XDG_CONFIG_HOME,
// else ~/.config, else "." on Linux; the roaming application data on Windows).
std::filesystem::path configDir();
std::filesystem::path configPath();   // configDir()/config.json
std::filesystem::path historyPath();  // configDir()/wyl.log

// Creates the settings directory with its parents (0755).
Error makeConfigDir();

struct loadedConfig {
  config cfg;
  bool loaded = false;
};

// The saved settings. A missing, unreadable or malformed file, one larger than
// 1 MiB (read no further than that), or one without a name, gives the empty
// record and `loaded` false.
loadedConfig loadConfig();

// Writes the record as two-blank indented JSON. The text goes to a uniquely
// named temporary file beside config.json that then replaces it, so a failed
// write never leaves a cut file behind.
Error saveConfig(const config& cfg);

// The JSON text saveConfig writes, and its reader (exposed for tests).
std::string encodeConfig(const config& cfg);
Result<config> decodeConfig(std::string_view text);

}  // namespace strelvane::app
