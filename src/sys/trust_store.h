// The certificates a TLS client trusts: the system's own. On Linux that is
// OpenSSL's default store (the system's bundle and folder, or SSL_CERT_FILE
// and SSL_CERT_DIR when set). On Windows the system keeps its trusted roots
// in its certificate store, which OpenSSL does not read: they are read from
// there once per process and added to each TLS context, beside the default
// store (which still honours SSL_CERT_FILE and SSL_CERT_DIR).
#pragma once

#include "base/error.h"

struct ssl_ctx_st;

namespace strelvane::sys {

// Adds the system's trusted certificates to the verify store of `context`
// (an OpenSSL SSL_CTX).
Error addSystemTrust(ssl_ctx_st* context);

}  // namespace strelvane::sys
