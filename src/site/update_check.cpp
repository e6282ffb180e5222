#include "site/update_check.h"

#include "base/json.h"
#include "proto/site_form.h"
#include "site/http_get.h"
#include "site/site.h"
#include "sys/sysinfo.h"
#include "sys/version.h"

namespace strelvane::site {
namespace {

constexpr std::chrono::milliseconds kDeadline{4000};
constexpr size_t kManifestLimit = 64 << 10;

}  // namespace

std::string platformKey() { return sys::OSName() + "-" + sys::ArchName(); }

std::string localIdentity() { return sys::Version() + "+" + sys::Rev(); }

std::optional<proto::remoteVersion> fetchManifest(const std::string& server, std::stop_token stop) {
  const std::string site = siteURL(server);
  if (site.empty()) return std::nullopt;
  const auto body = httpGet(site + "api/version", kManifestLimit, kDeadline, std::move(stop));
  if (!body) return std::nullopt;
  const auto doc = ParseJson(*body, kManifestLimit);
  if (!doc) return std::nullopt;
  proto::remoteVersion m;
  if (ReadJson(*doc, m)) return std::nullopt;
  return m;
}

bool offersUpdate(const proto::remoteVersion& m, std::string_view identity, std::string_view key) {
  if (m.Version.empty() || m.Version == "dev") return false;
  if (m.ID == identity) return false;
  return m.Files.contains(std::string(key));
}

std::optional<proto::remoteVersion> checkUpdate(const std::string& server, std::stop_token stop) {
  if (sys::Version() == "dev") return std::nullopt;  // development builds never update
  auto m = fetchManifest(server, std::move(stop));
  if (!m || !offersUpdate(*m, localIdentity(), platformKey())) return std::nullopt;
  return m;
}

}  // namespace strelvane::site
