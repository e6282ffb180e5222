/*
 * Plays the agent's side of the protocol over a blocking WebSocket client, with helpers for
 * building messages and for plain HTTP requests. Dial resolves, connects and upgrades before a
 * TestClient exists, so its methods always start from an open connection. Sends block until
 * written, while reads run asynchronously on the client's own io_context, which is what lets them
 * time out. That context runs only inside Read, so nothing arrives in `buffer` between calls.
 */
#include "support/test_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "match/catalogue.h"
#include "proto/codec.h"

namespace strelvane::server::testing {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

// The connection and the state of its one outstanding read. It lives on the heap at a fixed
// address, because a pending read's handler keeps a reference to it.
class TestClient::Impl {
 public:
  // Declared before `ws` so that it outlives the stream built on it.
  net::io_context io;
  websocket::stream<beast::tcp_stream> ws{io};
  beast::flat_buffer buffer;
  std::string server;
  int closeCode = 0;
  // `reading` is set from the start of a read until its result is taken; `done` is set by the
  // handler when it completes.
  bool reading = false;
  bool done = false;
  beast::error_code ec;
};

namespace {

Result<tcp::endpoint> Endpoint(net::io_context& io, const std::string& address) {
  auto colon = address.rfind(':');
  tcp::resolver resolver(io);
  boost::system::error_code ec;
  auto found = resolver.resolve(address.substr(0, colon), address.substr(colon + 1), ec);
  if (ec || found.empty()) return Fail("resolve " + address + ": " + ec.message());
  return found.begin()->endpoint();
}

}  // namespace

TestClient::TestClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

const std::string& TestClient::ServerHeader() const { return impl_->server; }
TestClient::~TestClient() {
  boost::system::error_code ignored;
  // Closes the socket without a WebSocket close frame; the error code keeps the destructor from
  // throwing.
  beast::get_lowest_layer(impl_->ws).socket().close(ignored);
}

Result<std::unique_ptr<TestClient>> TestClient::Dial(const std::string& address, int receiveBuffer) {
  auto impl = std::make_unique<Impl>();
  auto ep = Endpoint(impl->io, address);
  if (!ep) return Fail(ep.error());
  auto& sock = beast::get_lowest_layer(impl->ws).socket();
  boost::system::error_code ec;
  sock.open(ep->protocol(), ec);
  // Set between open and connect, since TCP agrees on its window scaling during the connection
  // handshake. A small buffer lets a test that never reads fill up the sender sooner.
  if (!ec && receiveBuffer > 0) sock.set_option(net::socket_base::receive_buffer_size(receiveBuffer), ec);
  if (!ec) sock.connect(*ep, ec);
  websocket::response_type res;
  if (!ec) impl->ws.handshake(res, address, "/agent", ec);
  impl->server = res[http::field::server];
  if (ec) return Fail("dial " + address + ": " + ec.message());
  // Allows messages up to 64 MiB (67,108,864 bytes), the same limit Read passes to Decode.
  impl->ws.read_message_max(size_t{64} << 20);
  return std::unique_ptr<TestClient>(new TestClient(std::move(impl)));
}

Error TestClient::Send(const proto::Msg& msg) { return SendText(proto::Encode(msg)); }

Error TestClient::SendText(std::string_view text) {
  boost::system::error_code ec;
  // The frame type stays set on the stream, so each send chooses it again.
  impl_->ws.text(true);
  impl_->ws.write(net::buffer(text.data(), text.size()), ec);
  return ec ? Error("write: " + ec.message()) : Error();
}

Error TestClient::SendBinary(std::string_view data) {
  boost::system::error_code ec;
  impl_->ws.binary(true);
  impl_->ws.write(net::buffer(data.data(), data.size()), ec);
  return ec ? Error("write: " + ec.message()) : Error();
}

Result<proto::Msg> TestClient::Read(std::chrono::milliseconds timeout) {
  Impl& c = *impl_;
  // A read that timed out stays pending, so the next call picks up its message.
  if (!c.reading) {
    c.reading = true;
    c.done = false;
    c.buffer.clear();
    c.ws.async_read(c.buffer, [&c](beast::error_code e, size_t) {
      c.ec = e;
      c.done = true;
    });
  }
  // A context that ran out of work stays stopped, and run_for would return at once without this.
  c.io.restart();
  c.io.run_for(timeout);
  // `reading` stays true and the buffer is left alone, because the pending read still writes to
  // it.
  if (!c.done) return Fail("read: nothing within the timeout");
  c.reading = false;
  // Only this error means that a close frame came; a dropped connection leaves the code at 0.
  if (c.ec == websocket::error::closed) c.closeCode = c.ws.reason().code;
  if (c.ec) return Fail("read: " + c.ec.message());
  return proto::Decode(beast::buffers_to_string(c.buffer.data()), size_t{64} << 20);
}

Result<proto::Msg> TestClient::ReadUntil(std::string_view type, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (true) {
    // One deadline covers all the skipped messages: if the first takes 3 of 10 seconds, the next
    // Read gets at most 7.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left <= std::chrono::milliseconds::zero()) return Fail("no \"" + std::string(type) + "\" within the timeout");
    auto m = Read(left);
    // An error ends the wait as well, so a closed connection is reported without using up the
    // timeout.
    if (!m || m->Type == type) return m;
  }
}

int TestClient::CloseCode() const { return impl_->closeCode; }

proto::Hello TestHello(const std::string& name, int threads) {
  proto::Hello h;
  h.Version = proto::kProtocolVersion;
  h.Name = name;
  h.OS = "linux";
  h.Arch = "amd64";
  h.NumCPU = 2;
  h.Sockets = 1;
  h.CPU = "Test CPU";
  h.Threads = threads;
  // Taken from the catalogue at run time, so the hello follows changes to it.
  h.Bench = match::BenchVersion();
  h.Toolchain = "test";
  h.Rev = "test";
  h.Machine = name;
  return h;
}

proto::Msg HelloMsg(const proto::Hello& hello) {
  proto::Msg m;
  m.Type = "hello";
  m.Hello = hello;
  return m;
}

proto::Msg SearchMsg(std::string mode, std::chrono::nanoseconds duration, int runs) {
  proto::Msg m;
  m.Type = "search";
  m.Search = proto::SearchReq{duration, runs, std::move(mode)};
  return m;
}

Result<std::string> HttpRaw(const std::string& address, const std::string& request) {
  net::io_context io;
  auto ep = Endpoint(io, address);
  if (!ep) return Fail(ep.error());
  tcp::socket sock(io);
  boost::system::error_code ec;
  sock.connect(*ep, ec);
  if (!ec) net::write(sock, net::buffer(request), ec);
  std::string answer;
  char buf[4096];
  // Reads until an error, since the end of the stream also arrives as one. `n` is 0 then, so
  // appending adds nothing.
  while (!ec) {
    const size_t n = sock.read_some(net::buffer(buf), ec);
    answer.append(buf, n);
  }
  // End of stream is the expected way out; a failed connect or write skips the loop and is
  // reported here.
  if (ec != net::error::eof) return Fail("http: " + ec.message());
  return answer;
}

Result<int> HttpGet(const std::string& address, const std::string& target) {
  net::io_context io;
  auto ep = Endpoint(io, address);
  if (!ep) return Fail(ep.error());
  beast::tcp_stream stream(io);
  boost::system::error_code ec;
  stream.socket().connect(*ep, ec);
  if (ec) return Fail("connect: " + ec.message());
  // 11 is Beast's notation for HTTP/1.1, which requires the Host field set next.
  http::request<http::empty_body> req(http::verb::get, target, 11);
  req.set(http::field::host, address);
  http::write(stream, req, ec);
  beast::flat_buffer buf;
  http::response<http::string_body> res;
  if (!ec) http::read(stream, buf, res, ec);
  if (ec) return Fail("http: " + ec.message());
  return static_cast<int>(res.result_int());
}

}  // namespace strelvane::server::testing
