/*
 * Serves one WebSocket client on a loopback port and hands the connection to a script supplied by
 * the test, with or without TLS. The constructor binds and listens, then a thread accepts,
 * performs the handshakes, wraps the stream in a Conn and runs the script on it. SelfSigned makes
 * the certificate and key that the TLS variant loads. The thread and the ScriptServer share a
 * State, whose mutex guards the pointer through which the destructor interrupts a running script.
 */
#include "support/script_server.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <gtest/gtest.h>

#include <stdexcept>

namespace strelvane::agent::testing {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

std::string BioText(BIO* bio) {
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  // The bytes belong to the BIO and carry no terminator, so they are copied by length before the
  // caller frees it.
  return std::string(data, static_cast<size_t>(n));
}

void AddExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The certificate is passed as both issuer and subject, because it signs itself.
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) throw std::runtime_error("certificate extension");
  // -1 appends the extension; the certificate stores a copy, so ext is still freed here.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// One implementation for plain and TLS streams, so scripts see only ServerConn. The calls block,
// and stream errors come back as return values instead of exceptions.
template <typename Stream>
class Conn final : public ServerConn {
 public:
  explicit Conn(Stream ws) : ws_(std::move(ws)) {}

  Result<std::string> Read() override {
    beast::flat_buffer buffer;
    beast::error_code ec;
    ws_.read(buffer, ec);
    if (ec) {
      if (ec == websocket::error::closed) {
        // Keeps the peer's close code and reason for the script, since the returned failure
        // carries only a message.
        closeCode = ws_.reason().code;
        closeReason.assign(ws_.reason().reason.data(), ws_.reason().reason.size());
      }
      return Fail(ec.message());
    }
    lastText_ = ws_.got_text();
    return beast::buffers_to_string(buffer.data());
  }

  bool LastWasText() const override { return lastText_; }

  Error Write(std::string_view payload) override {
    beast::error_code ec;
    ws_.text(true);
    ws_.write(asio::buffer(payload.data(), payload.size()), ec);
    if (ec) return Error(ec.message());
    return {};
  }

  Error Close(int code, std::string_view reason) override {
    beast::error_code ec;
    // This blocks for the closing handshake, so it also waits for the peer's close frame.
    ws_.close(websocket::close_reason(static_cast<websocket::close_code>(code), reason), ec);
    if (ec) return Error(ec.message());
    return {};
  }

  // Shuts the socket down without closing it: a read blocked in the script's thread returns with
  // an error, while the descriptor stays owned by ws_.
  void Drop() override { ::shutdown(beast::get_lowest_layer(ws_).native_handle(), SHUT_RDWR); }

 private:
  Stream ws_;
  bool lastText_ = false;
};

// Reads the upgrade request, remembers its target and accepts it.
template <typename Stream>
std::unique_ptr<ServerConn> Upgrade(Stream ws) {
  beast::flat_buffer buffer;
  http::request<http::string_body> request;
  // The request is read separately so that its target can be kept; accept then answers that same
  // request instead of reading another.
  http::read(ws.next_layer(), buffer, request);
  std::string target(request.target());
  ws.accept(request);
  auto conn = std::make_unique<Conn<Stream>>(std::move(ws));
  conn->target = std::move(target);
  return conn;
}

}  // namespace

Identity SelfSigned(std::string_view dnsName) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  if (key == nullptr || cert == nullptr) throw std::runtime_error("certificate generation");
  // The field counts from zero, so 2 means X.509 version 3, which extensions require.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  // Valid from one hour ago (-3600 s), which tolerates small clock differences, until one day
  // ahead (86400 s).
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  std::string cn(dnsName);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.c_str()),
                             -1, -1, 0);
  // Copies the subject as issuer, so the common name must already have been added.
  X509_set_issuer_name(cert, name);
  AddExtension(cert, NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(cert, NID_key_usage, "critical,digitalSignature,keyCertSign");
  // "hash" is computed from the public key, so X509_set_pubkey has to come earlier.
  AddExtension(cert, NID_subject_key_identifier, "hash");
  AddExtension(cert, NID_subject_alt_name, ("DNS:" + cn).c_str());
  // The signature covers all the fields above, so signing comes after the last change.
  if (X509_sign(cert, key, EVP_sha256()) == 0) throw std::runtime_error("certificate signing");

  Identity id;
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  id.certPem = BioText(bio);
  BIO_free(bio);
  bio = BIO_new(BIO_s_mem());
  // Without a cipher the key is written unencrypted, and loading it needs no password.
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  id.keyPem = BioText(bio);
  BIO_free(bio);
  X509_free(cert);
  EVP_PKEY_free(key);
  return id;
}

// Held by shared_ptr from both the server object and its thread. The acceptor is built from ioc,
// so ioc must be declared first.
struct ScriptServer::State {
  asio::io_context ioc;
  tcp::acceptor acceptor{ioc};
  std::unique_ptr<ssl::context> tls;
  std::mutex mu;
  ServerConn* conn = nullptr;  // while the script runs
};

ScriptServer::ScriptServer(Script script, const Identity* tls) : state_(std::make_shared<State>()) {
  auto& acceptor = state_->acceptor;
  acceptor.open(tcp::v4());
  acceptor.set_option(tcp::acceptor::reuse_address(true));
  // Port 0 lets the system choose; port_ is read back after the bind. Listening starts before the
  // constructor returns, so a client may connect at once.
  acceptor.bind(tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  acceptor.listen();
  // A blocking accept could not notice a stop request, so the thread polls for 20 ms at a time
  // instead.
  acceptor.non_blocking(true);
  port_ = acceptor.local_endpoint().port();
  if (tls != nullptr) {
    tls_ = true;
    state_->tls = std::make_unique<ssl::context>(ssl::context::tls_server);
    state_->tls->use_certificate_chain(asio::buffer(tls->certPem));
    state_->tls->use_private_key(asio::buffer(tls->keyPem), ssl::context::pem);
  }
  thread_ = std::jthread([state = state_, script = std::move(script)](std::stop_token stop) {
    tcp::socket socket(state->ioc);
    for (;;) {
      if (stop.stop_requested()) return;
      beast::error_code ec;
      state->acceptor.accept(socket, ec);
      if (!ec) break;
      if (ec != asio::error::would_block && ec != asio::error::try_again) {
        ADD_FAILURE() << "accept: " << ec.message();
        return;
      }
      pollfd pfd{state->acceptor.native_handle(), POLLIN, 0};
      ::poll(&pfd, 1, 20);
    }
    std::unique_ptr<ServerConn> conn;
    try {
      if (state->tls) {
        websocket::stream<ssl::stream<tcp::socket>> ws(std::move(socket), *state->tls);
        ws.next_layer().handshake(ssl::stream_base::server);
        // The name is known only after the TLS handshake. It belongs to the SSL object, which
        // moves into conn along with the stream, so it can still be read after Upgrade.
        const char* sni = SSL_get_servername(ws.next_layer().native_handle(), TLSEXT_NAMETYPE_host_name);
        conn = Upgrade(std::move(ws));
        conn->serverName = sni != nullptr ? sni : "";
      } else {
        conn = Upgrade(websocket::stream<tcp::socket>(std::move(socket)));
      }
    } catch (const std::exception&) {
      // A client that gave up during the handshake (a refused certificate,
      // for instance): nothing for the script to do.
      return;
    }
    {
      std::lock_guard lock(state->mu);
      // Checked under the same lock the destructor takes: either this thread sees the stop
      // request, or the destructor sees conn and drops it.
      if (stop.stop_requested()) return;
      state->conn = conn.get();
    }
    // Runs without the lock, since the destructor needs it to interrupt a blocked script.
    script(*conn);
    std::lock_guard lock(state->mu);
    // Cleared before conn is destroyed, so the destructor cannot call Drop on a dead object.
    state->conn = nullptr;
  });
}

ScriptServer::~ScriptServer() {
  if (thread_.joinable()) {
    // The lock ends with this block. The jthread joins later, when the members are destroyed, and
    // its thread needs the mutex to finish.
    std::lock_guard lock(state_->mu);
    thread_.request_stop();
    if (state_->conn != nullptr) state_->conn->Drop();
  }
}

std::string ScriptServer::URL(std::string_view path, std::string_view host) const {
  return std::string(tls_ ? "wss" : "ws") + "://" + std::string(host) + ":" + std::to_string(port_) +
         std::string(path);
}

void ScriptServer::Wait() {
  // Returns once the script has ended or the connection attempt has failed; until a client
  // connects it keeps waiting. Afterwards the destructor finds nothing left to stop.
  if (thread_.joinable()) thread_.join();
}

}  // namespace strelvane::agent::testing
