/*
 * Returns the built-in URL, or the loopback one when it is null or empty.
 */
#include "site/default_server.h"

namespace strelvane::site {

std::string DefaultServer(const char* built_in) {
  if (built_in != nullptr && *built_in != '\0') return built_in;
  return "ws://127.0.0.1:8470/agent";
}

}  // namespace strelvane::site
