// Whether the site publishes a build other than this one: the version
// manifest ("api/version") and the rules that turn it into an offer. The
// download and the swap build on the manifest's file entry for this platform.
#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/error.h"
#include "proto/site_records.h"

namespace strelvane::site {

// This build's platform key: system and architecture joined by a hyphen
// ("linux-amd64", "linux-arm64").
std::string platformKey();

// This build's identity: version, "+", revision ("0.6.5+1234abc").
std::string localIdentity();

// The manifest at the site address + "api/version" (4 s for the whole
// exchange, at most the first 64 KiB of the body); none when the site
// publishes none (404). An error says why the site could not be asked or
// its answer not read.
Result<std::optional<proto::remoteVersion>> fetchManifest(const std::string& server,
                                                          std::stop_token stop = {});

// True when `m` offers a build for `key` whose identity differs from
// `identity` (newer or older alike) and whose version is neither empty nor
// "dev".
bool offersUpdate(const proto::remoteVersion& m, std::string_view identity, std::string_view key);

// The manifest when the site offers another build for this platform; none
// for a development build or when nothing else is on offer. An error when
// the check itself failed (no site address, the site unreachable or too
// slow, an answer other than 200 or 404, a manifest that does not read), so
// that a failure is never taken for "no newer build".
Result<std::optional<proto::remoteVersion>> checkUpdate(const std::string& server, std::stop_token stop = {});

}  // namespace strelvane::site
