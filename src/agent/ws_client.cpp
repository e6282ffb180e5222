/*
 * Turns a WebSocket URL into an open connection and passes later operations on to it. Dial parses
 * the URL into a Target, picks the TLS or the plain implementation by its scheme and dials that
 * before wrapping it in a WsConn, so its callers get a connection only once the handshake has
 * succeeded. Reading, writing and closing then go straight to the implementation.
 */
#include "agent/ws_client.h"

#include <boost/url/parse.hpp>

#include <cctype>
#include <exception>

#include "agent/ws_conn_impl.h"
#include "base/cancel.h"
#include "base/text.h"

namespace strelvane::agent {
namespace {

Result<Target> ParseTarget(std::string_view text) {
  auto parsed = boost::urls::parse_uri(text);
  if (!parsed) return Fail("invalid URL " + Quote(text) + ": " + parsed.error().message());
  const auto& u = *parsed;
  Target t;
  std::string scheme(u.scheme());
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme == "wss") {
    t.tls = true;
  } else if (scheme != "ws") {
    return Fail("unsupported URL scheme " + Quote(scheme) + " (want ws or wss)");
  }
  // hostIsIP later decides whether the certificate is checked against an address or a name. Other
  // host types, such as no host at all, are refused.
  switch (u.host_type()) {
    case boost::urls::host_type::ipv4:
    case boost::urls::host_type::ipv6:
      t.hostIsIP = true;
      break;
    case boost::urls::host_type::name:
      break;
    default:
      return Fail("invalid URL " + Quote(text) + ": no host");
  }
  t.host = u.host_address();
  if (t.host.empty()) return Fail("invalid URL " + Quote(text) + ": no host");
  t.port = u.has_port() && !u.port().empty() ? std::string(u.port()) : (t.tls ? "443" : "80");
  t.hostHeader = std::string(u.encoded_host_and_port());
  t.path = std::string(u.encoded_target());
  // With a query but no path the target starts with '?': "?a=1" becomes "/?a=1", and an empty
  // target becomes "/".
  if (t.path.empty() || t.path.front() != '/') t.path.insert(0, "/");
  return t;
}

}  // namespace

WsConn::WsConn(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
WsConn::~WsConn() = default;

Result<std::unique_ptr<WsConn>> WsConn::Dial(std::stop_token stop, std::string_view url) {
  if (stop.stop_requested()) return Fail(ContextError(stop));
  auto target = ParseTarget(url);
  if (!target) return Fail(target.error());
  std::unique_ptr<Impl> impl;
  // Building the connection starts its I/O thread and can throw; the caller gets an Error instead.
  try {
    if (target->tls) {
      auto conn = NewTlsConn(std::move(*target));
      if (!conn) return Fail(conn.error());
      impl = std::move(*conn);
    } else {
      impl = NewPlainConn(std::move(*target));
    }
  } catch (const std::exception& e) {
    return Fail(std::string("WebSocket setup: ") + e.what());
  }
  // On failure impl is destroyed on return, which also joins its I/O thread.
  if (Error err = impl->Dial(stop)) return Fail(err);
  return std::unique_ptr<WsConn>(new WsConn(std::move(impl)));
}

void WsConn::SetReadLimit(std::size_t bytes) { impl_->SetReadLimit(bytes); }
Result<std::string> WsConn::Read(std::stop_token stop) { return impl_->Read(std::move(stop)); }
Error WsConn::Write(std::stop_token stop, std::string_view payload) {
  return impl_->Write(std::move(stop), payload);
}
Error WsConn::Close(int code, std::string_view reason) { return impl_->Close(code, reason); }
void WsConn::Drop() { impl_->Drop(); }

}  // namespace strelvane::agent
