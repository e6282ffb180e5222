/*
 * Adds OpenSSL's default certificate lookup paths to a context, turning failure into an Error.
 */
#include <openssl/ssl.h>

#include "sys/trust_store.h"

namespace strelvane::sys {

Error addSystemTrust(ssl_ctx_st* context) {
  if (SSL_CTX_set_default_verify_paths(context) != 1) return Error("TLS trust store: cannot load the system's");
  return {};
}

}  // namespace strelvane::sys
