#include "site/update_check.h"

#include "base/json.h"
#include "site/http_get.h"
#include "site/site.h"
#include "sys/sysinfo.h"
#include "sys/version.h"

namespace strelvane::site {
namespace {

constexpr std::chrono::milliseconds kDeadline{4000};
constexpr size_t kManifestLimit = 64 << 10;

}  // namespace

// Readers of the manifest; found by argument-dependent lookup from the JSON
// helpers, so they live beside the records.
Error ReadJson(const nlohmann::json& j, verFile& v) {
  if (!j.is_object()) return JsonTypeError("an object", j);
  return JsonObjectReader(j).Field("url", v.URL).Field("size", v.Size).Field("sha256", v.SHA256).Done();
}

Error ReadJson(const nlohmann::json& j, std::map<std::string, verFile>& files) {
  if (j.is_null()) return {};
  if (!j.is_object()) return JsonTypeError("an object", j);
  std::map<std::string, verFile> read;
  for (const auto& [key, value] : j.items()) {
    if (Error e = ReadJson(value, read[key])) return Error::Wrap(key + ": ", e);
  }
  files = std::move(read);
  return {};
}

Error ReadJson(const nlohmann::json& j, remoteVersion& v) {
  if (!j.is_object()) return JsonTypeError("an object", j);
  return JsonObjectReader(j)
      .Field("version", v.Version)
      .Field("id", v.ID)
      .Field("text", v.Text)
      .Field("files", v.Files)
      .Done();
}

std::string platformKey() { return sys::OSName() + "-" + sys::ArchName(); }

std::string localIdentity() { return sys::Version() + "+" + sys::Rev(); }

std::optional<remoteVersion> fetchManifest(const std::string& server, std::stop_token stop) {
  const std::string site = siteURL(server);
  if (site.empty()) return std::nullopt;
  const auto body = httpGet(site + "api/version", kManifestLimit, kDeadline, std::move(stop));
  if (!body) return std::nullopt;
  const auto doc = ParseJson(*body, kManifestLimit);
  if (!doc) return std::nullopt;
  remoteVersion m;
  if (ReadJson(*doc, m)) return std::nullopt;
  return m;
}

bool offersUpdate(const remoteVersion& m, std::string_view identity, std::string_view key) {
  if (m.Version.empty() || m.Version == "dev") return false;
  if (m.ID == identity) return false;
  return m.Files.contains(std::string(key));
}

std::optional<remoteVersion> checkUpdate(const std::string& server, std::stop_token stop) {
  if (sys::Version() == "dev") return std::nullopt;  // development builds never update
  auto m = fetchManifest(server, std::move(stop));
  if (!m || !offersUpdate(*m, localIdentity(), platformKey())) return std::nullopt;
  return m;
}

}  // namespace strelvane::site
