/*
 * Checks the Ed25519 signature of a release manifest against a public key given in hex.
 * VerifyManifest first refuses malformed input, then rebuilds the signed text with SignedBytes and
 * lets OpenSSL compare; an empty Error means the signature matches.
 */
#include "site/manifest_signature.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <memory>

#include "base/hex.h"
#include "proto/site_form.h"

namespace strelvane::site {
namespace {

constexpr std::string_view kSignedHeader = "strelvane release manifest 1\n";
constexpr size_t kPublicKeyBytes = 32;
constexpr size_t kSignatureBytes = 64;

using keyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using digestPtr = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

}  // namespace

std::string SignedBytes(const proto::remoteVersion& m) {
  // A signature cannot cover itself, so it is emptied in a copy. The signer must produce the same
  // bytes, so a change to the header or to the JSON form invalidates existing signatures.
  proto::remoteVersion body = m;
  body.Signature.clear();
  std::string out(kSignedHeader);
  proto::AppendJson(out, body);
  return out;
}

Error VerifyManifest(const proto::remoteVersion& m, std::string_view publicKeyHex) {
  if (m.Signature.empty()) return Error("the update is not signed");
  // 64 bytes are 128 digits. This test is why the decoded signature is used below without a check
  // of its own.
  if (!IsHex(m.Signature, 2 * kSignatureBytes)) return Error("the update's signature is malformed");
  auto key = HexDecode(publicKeyHex);
  if (!key || key->size() != kPublicKeyBytes) return Error("this program's release key is malformed");
  const auto signature = HexDecode(m.Signature);

  keyPtr pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key->data(), key->size()),
              EVP_PKEY_free);
  digestPtr ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // No digest is named because Ed25519 does its own hashing and takes the message in one call.
  if (!pkey || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) {
    ERR_clear_error();
    return Error("cannot check the update's signature: no Ed25519 in the cryptographic library");
  }
  const std::string bytes = SignedBytes(m);
  // Anything but 1 is refused, so an error inside the library counts as a mismatch.
  if (EVP_DigestVerify(ctx.get(), signature->data(), signature->size(),
                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) != 1) {
    ERR_clear_error();  // the library's reason would otherwise wait for the next TLS call
    return Error("the update's signature does not match this program's release key");
  }
  return {};
}

}  // namespace strelvane::site
