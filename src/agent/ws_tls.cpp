// The wss:// connection: the stream template over TLS, with the system's
// trust store.
#include "agent/ws_stream_conn.h"
#include "sys/trust_store.h"

namespace strelvane::agent {
namespace {

using namespace detail;

Result<std::unique_ptr<ssl::context>> NewTlsContext() {
  auto context = std::make_unique<ssl::context>(ssl::context::tls_client);
  ErrorCode ec;
  if (Error e = sys::addSystemTrust(context->native_handle())) return Fail(e);
  context->set_verify_mode(ssl::verify_peer, ec);
  if (ec) return Fail("TLS setup: " + ec.message());
  return context;
}
}  // namespace

Result<std::unique_ptr<WsConn::Impl>> NewTlsConn(Target target) {
  auto context = NewTlsContext();
  if (!context) return Fail(context.error());
  return std::make_unique<StreamConn<true>>(std::move(target), std::move(*context));
}

}  // namespace strelvane::agent
