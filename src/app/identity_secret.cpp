/*
 * Hands out the installation's secret by reading its file, and makes the file first only when the
 * read reports it missing. Any other read failure, malformed content included, goes back to the
 * caller with the file untouched.
 */
#include "app/identity_secret.h"

#include <array>
#include <cstdint>

#include "app/config_file.h"
#include "base/hex.h"
#include "base/text.h"
#include "sys/file.h"
#include "sys/random.h"

namespace strelvane::app {
namespace {

constexpr size_t kSecretDigits = 64;

Result<std::string> readSecret(const std::filesystem::path& path) {
  auto text = sys::readFile(path, 2 * kSecretDigits);
  if (!text) return text;
  std::string secret = *text;
  while (!secret.empty() && (secret.back() == '\n' || secret.back() == '\r')) secret.pop_back();
  if (!IsHex(secret, kSecretDigits)) {
    return Fail("identity file " + Quote(path.string()) + " does not hold a secret; move it away to make a new one");
  }
  return secret;
}

}  // namespace

std::filesystem::path identityPath() { return configDir() / "identity"; }

Result<std::string> identitySecret() {
  const auto path = identityPath();
  auto secret = readSecret(path);
  if (secret || !secret.error().Is(sys::kFileMissing)) return secret;
  std::array<uint8_t, kSecretDigits / 2> bytes{};
  if (!sys::SecureRandom(bytes)) return Fail("identity secret: the system's random source failed");
  if (Error e = makeConfigDir()) return Fail(e);
  Error made = sys::createFile(path, HexEncode(bytes) + "\n", ".identity-", 0600);
  // Another instance made it first: theirs is the one.
  if (made && !made.Is(sys::kFileExists)) return Fail(made);
  // Read back rather than returned from bytes, so that when another instance was first its secret
  // is the one returned, after the same check as for an existing file.
  return readSecret(path);
}

}  // namespace strelvane::app
