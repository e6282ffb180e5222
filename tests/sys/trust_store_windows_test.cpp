#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "sys/trust_store.h"

namespace strelvane::sys {
namespace {

using contextPtr = std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)>;

int certificates(SSL_CTX* context) {
  return sk_X509_OBJECT_num(X509_STORE_get0_objects(SSL_CTX_get_cert_store(context)));
}

// The roots come from the system's certificate store (Wine's holds the host's
// roots): a new context holds none, and each one the trust was added to holds
// them all. Only the first context pays for reading the store. OpenSSL's own
// file and folder are switched off, so that only the store counts.
TEST(TrustStore, SystemRootsInEveryContext) {
  _putenv_s("SSL_CERT_FILE", "nul");
  _putenv_s("SSL_CERT_DIR", "nul");
  for (int round = 0; round < 2; ++round) {
    contextPtr context(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(certificates(context.get()), 0);
    const auto start = std::chrono::steady_clock::now();
    const Error err = addSystemTrust(context.get());
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(err) << err.text();
    EXPECT_GT(certificates(context.get()), 10);
    std::printf("context %d: %d certificates in %.2f ms\n", round + 1, certificates(context.get()),
                std::chrono::duration<double, std::milli>(took).count());
  }
}

}  // namespace
}  // namespace strelvane::sys
