// Signing a version manifest as a publisher does, with the throwaway keys of
// release_key/: throwaway.pem, whose public half the test builds trust
// (the object library release_key_throwaway), and other.pem, which they do
// not.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/error.h"
#include "proto/site_records.h"

namespace strelvane::support {

// The key file `name` of tests/support/release_key ("throwaway.pem",
// "other.pem", "throwaway.pub.hex").
std::filesystem::path ReleaseKeyFile(std::string_view name);

// Sets `m.Signature` to the Ed25519 signature of site::SignedBytes(m) by the
// PEM private key at `pem`; an error when the key cannot be read or used.
Error SignManifest(proto::remoteVersion& m, const std::filesystem::path& pem);

}  // namespace strelvane::support
