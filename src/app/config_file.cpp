/*
 * Keeps the client's settings as a JSON file in the user's settings folder. Saving creates the
 * folder, encodes the record and replaces the file; loading reads and decodes it, and turns every
 * failure into an empty record marked as not loaded. The paths all derive from configDir, so the
 * settings and the history stay in one folder.
 */
#include "app/config_file.h"

#include "base/json.h"
#include "sys/config_home.h"
#include "sys/file.h"

namespace strelvane::app {
namespace {

// Settings files are a few hundred bytes; anything far larger is not ours.
constexpr size_t kConfigLimit = 1 << 20;

}  // namespace

std::filesystem::path configDir() { return sys::configHome() / "kolvimet"; }

std::filesystem::path configPath() { return configDir() / "config.json"; }
std::filesystem::path historyPath() { return configDir() / "wyl.log"; }

Error makeConfigDir() { return sys::makeDirs(configDir(), 0755); }

// The name is written unconditionally and first, so each later field can begin with its own comma.
std::string encodeConfig(const config& cfg) {
  std::string out = "{\n  \"name\": ";
  AppendJsonString(out, cfg.Name);
  // An absent machine leaves the key out, while an empty one is written as "". Reading keeps the
  // two apart, so a user who chose no device name is not asked again.
  if (cfg.Machine) {
    out += ",\n  \"machine\": ";
    AppendJsonString(out, *cfg.Machine);
  }
  if (!cfg.Preset.empty()) {
    out += ",\n  \"preset\": ";
    AppendJsonString(out, cfg.Preset);
  }
  out += ",\n  \"threads\": ";
  AppendJsonInt(out, cfg.Threads);
  out += ",\n  \"ascii\": ";
  out += cfg.ASCII ? "true" : "false";
  out += ",\n  \"lang\": ";
  AppendJsonString(out, cfg.Lang);
  out += "\n}";
  return out;
}

Result<config> decodeConfig(std::string_view text) {
  auto doc = ParseJson(text, kConfigLimit);
  if (!doc) return Fail(doc.error());
  if (!doc->is_object()) return Fail(JsonTypeError("an object", *doc));
  config cfg;
  // A null machine is a machine never chosen, as a missing key is.
  Error e = JsonObjectReader(*doc)
                .Field("name", cfg.Name)
                .Field("machine", cfg.Machine)
                .Field("preset", cfg.Preset)
                .Field("threads", cfg.Threads)
                .Field("ascii", cfg.ASCII)
                .Field("lang", cfg.Lang)
                .Done();
  // A record filled only in part is not returned.
  if (e) return Fail(e);
  return cfg;
}

loadedConfig loadConfig() {
  auto text = sys::readFile(configPath(), kConfigLimit);
  if (!text) return {};
  auto cfg = decodeConfig(*text);
  // A record without a name counts as not loaded, even if its other fields were read well.
  if (!cfg || cfg->Name.empty()) return {};
  return {*cfg, true};
}

Error saveConfig(const config& cfg) {
  if (Error e = makeConfigDir()) return e;
  return sys::replaceFile(configPath(), encodeConfig(cfg));
}

}  // namespace strelvane::app
