#include <windows.h>
// After windows.h, which it needs.
#include <wincrypt.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <mutex>
#include <vector>

#include "sys/trust_store.h"

namespace strelvane::sys {
namespace {

// The certificates of the current user's "ROOT" store (which also shows the
// machine's roots), decoded once and kept for the life of the process.
const std::vector<X509*>& systemRoots() {
  static std::vector<X509*> roots;
  static std::once_flag once;
  std::call_once(once, [] {
    HCERTSTORE store = CertOpenSystemStoreW(0, L"ROOT");
    if (store == nullptr) return;
    for (PCCERT_CONTEXT cert = CertEnumCertificatesInStore(store, nullptr); cert != nullptr;
         cert = CertEnumCertificatesInStore(store, cert)) {
      const unsigned char* der = cert->pbCertEncoded;
      // A certificate OpenSSL cannot decode is left out.
      if (X509* x = d2i_X509(nullptr, &der, static_cast<long>(cert->cbCertEncoded))) roots.push_back(x);
    }
    CertCloseStore(store, 0);
  });
  return roots;
}

}  // namespace

Error addSystemTrust(ssl_ctx_st* context) {
  if (SSL_CTX_set_default_verify_paths(context) != 1) return Error("TLS trust store: cannot load the default one");
  X509_STORE* store = SSL_CTX_get_cert_store(context);
  // A certificate the store refuses (one it holds already) is skipped, and
  // its error kept off the thread's queue, where a later TLS call would
  // find it.
  ERR_set_mark();
  for (X509* root : systemRoots()) X509_STORE_add_cert(store, root);
  ERR_pop_to_mark();
  return {};
}

}  // namespace strelvane::sys
