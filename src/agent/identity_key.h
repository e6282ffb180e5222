// The key that proves this installation's claim on its ranked identity to one
// server: an HMAC-SHA-256 of the installation's secret over the server's host
// and port. A server learns only its own key, which is worth nothing on any
// other server; the secret itself never leaves the settings folder.
#pragma once

#include <string>
#include <string_view>

namespace strelvane::agent {

// 64 lower-case hexadecimal digits; empty when `secret` is empty or `url` has
// no host.
std::string identityKey(std::string_view secret, std::string_view url);

}  // namespace strelvane::agent
