/*
 * Derives a per-server key by running HMAC-SHA-256, keyed with the secret, over a fixed prefix and
 * the server's host and port.
 */
#include "agent/identity_key.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <boost/url/parse.hpp>
#include <cctype>

#include "base/hex.h"

namespace strelvane::agent {

std::string identityKey(std::string_view secret, std::string_view url) {
  if (secret.empty()) return {};
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed || parsed->encoded_host().empty()) return {};
  // The server as its players name it; host names are not case-sensitive.
  std::string server = "identity " + std::string(parsed->encoded_host_and_port());
  // HOST:8443 and host:8443 give the same key, but a URL that leaves the port out gives a
  // different one.
  for (char& c : server) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  uint8_t mac[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  if (!HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
            reinterpret_cast<const uint8_t*>(server.data()), server.size(), mac, &size)) {
    return {};
  }
  // SHA-256 fills 32 bytes of the buffer, giving 64 digits.
  return HexEncode({mac, size});
}

}  // namespace strelvane::agent
