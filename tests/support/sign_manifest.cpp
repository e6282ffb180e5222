/*
 * Signs a version manifest in place: the canonical bytes come from site::SignedBytes, OpenSSL
 * signs them in one call, and the result is stored as hex in the manifest. If the key file cannot
 * be opened the manifest stays as it was; a later failure leaves its signature empty.
 */
#include "support/sign_manifest.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <memory>

#include "base/hex.h"
#include "site/manifest_signature.h"

namespace strelvane::support {

std::filesystem::path ReleaseKeyFile(std::string_view name) {
  return std::filesystem::path(STRELVANE_TEST_RELEASE_KEYS) / name;
}

Error SignManifest(proto::remoteVersion& m, const std::filesystem::path& pem) {
  std::unique_ptr<BIO, decltype(&BIO_free)> file(BIO_new_file(pem.c_str(), "r"), BIO_free);
  if (!file) return Error("cannot open " + pem.string());
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      PEM_read_bio_PrivateKey(file.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  m.Signature.clear();
  const std::string bytes = site::SignedBytes(m);
  std::vector<uint8_t> signature(64);
  size_t length = signature.size();
  // Ed25519 takes no separate digest, hence the null one. `length` goes in as the room available
  // and comes back as the size written, so a key whose signatures are not 64 bytes ends here too.
  if (!key || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), signature.data(), &length,
                     reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) != 1 ||
      length != signature.size()) {
    // OpenSSL's error queue belongs to the thread; entries left in it could be taken for a later
    // call's failure.
    ERR_clear_error();
    return Error("cannot sign with " + pem.string() + ": not an Ed25519 private key");
  }
  m.Signature = HexEncode(signature);
  return {};
}

}  // namespace strelvane::support
