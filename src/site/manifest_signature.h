// The publisher's signature of a version manifest. A manifest carries, under
// "signature", an Ed25519 signature (128 lower-case hex digits) of its
// canonical bytes: a fixed header line and the manifest as proto's writer
// writes it without the signature. The file entries (address, size,
// SHA-256) are among those bytes, so a downloaded file that passes the size
// and digest checks of selfUpdate is the file the publisher signed.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "proto/site_records.h"

namespace strelvane::site {

// What the publisher signs: "strelvane release manifest 1\n" followed by the
// manifest's JSON with the signature left out.
std::string SignedBytes(const proto::remoteVersion& m);

// No error when `m.Signature` is a signature of SignedBytes(m) by the key
// `publicKeyHex` (64 hex digits); otherwise the reason: not signed, a
// malformed signature, or one that this key does not verify.
Error VerifyManifest(const proto::remoteVersion& m, std::string_view publicKeyHex);

}  // namespace strelvane::site
