// The public half of the publisher's release key that this build trusts: a
// manifest is taken for an update only when this key verifies its signature
// (manifest_signature.h). Set when the build is configured
// (STRELVANE_RELEASE_KEY); a build without one cannot update itself.
#pragma once

#include <string_view>

namespace strelvane::site {

// The Ed25519 public key as 64 lower-case hex digits; empty for a build made
// without a release key.
std::string_view releaseKey();

}  // namespace strelvane::site
