/*
 * Fetches the site's manifest and decides whether it is an offer. checkUpdate returns at once for
 * a development build, otherwise it passes what fetchManifest got to offersUpdate with this
 * build's identity and platform key. Results keep three outcomes apart: an error, an empty
 * optional for no offer, and a manifest.
 */
#include "site/update_check.h"

#include "base/json.h"
#include "base/text.h"
#include "proto/site_form.h"
#include "site/http_get.h"
#include "site/site.h"
#include "sys/sysinfo.h"
#include "sys/version.h"

namespace strelvane::site {
namespace {

constexpr std::chrono::milliseconds kCheckDeadline{4000};
constexpr size_t kManifestLimit = 64 << 10;

}  // namespace

std::string platformKey() { return sys::OSName() + "-" + sys::ArchName(); }

std::string localIdentity() { return sys::Version() + "+" + sys::Rev(); }

Result<std::optional<proto::remoteVersion>> fetchManifest(const std::string& server, std::stop_token stop) {
  const std::string site = siteURL(server);
  if (site.empty()) return Fail("no site address in the server URL " + Quote(server));
  MemorySink body(kManifestLimit);
  const auto answer = httpGet(site + "api/version", GetOptions{kCheckDeadline, false, std::move(stop)}, body);
  if (!answer) return Fail(answer.error());
  if (answer->status == 404) return std::nullopt;  // nothing published
  if (answer->status != 200) return Fail("the site answered " + answer->statusLine);
  const auto doc = ParseJson(body.body(), kManifestLimit);
  if (!doc) return Fail(Error::Wrap("the site's manifest does not read: ", doc.error()));
  proto::remoteVersion m;
  if (Error e = ReadJson(*doc, m)) return Fail(Error::Wrap("the site's manifest does not read: ", e));
  return m;
}

bool offersUpdate(const proto::remoteVersion& m, std::string_view identity, std::string_view key) {
  if (m.Version.empty() || m.Version == "dev") return false;
  // Whole texts are compared, with no ordering: "0.6.5+aaa" and "0.6.5+bbb" are different builds.
  if (m.ID == identity) return false;
  // After a true result the caller can count on Files having an entry for key.
  return m.Files.contains(std::string(key));
}

Result<std::optional<proto::remoteVersion>> checkUpdate(const std::string& server, std::stop_token stop) {
  if (sys::Version() == "dev") return std::nullopt;  // development builds never update
  auto m = fetchManifest(server, std::move(stop));
  if (!m) return m;
  // m is the Result checked above and *m the optional inside it; the short circuit keeps **m from
  // being read when there is no manifest.
  if (!*m || !offersUpdate(**m, localIdentity(), platformKey())) return std::nullopt;
  return m;
}

}  // namespace strelvane::site
