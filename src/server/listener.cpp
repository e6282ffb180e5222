#include "server/listener.h"

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>

#include "server/connection.h"
#include "server/log.h"
#include "server/options.h"

namespace strelvane::server {
namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;

class TcpListener : public Listener, public std::enable_shared_from_this<TcpListener> {
 public:
  TcpListener(net::io_context& io, std::function<void(std::shared_ptr<Client>)> opened)
      : io_(io), acceptor_(net::make_strand(io)), opened_(std::move(opened)) {}

  Error Bind(const std::string& listen) {
    auto address = SplitListen(listen);
    if (!address) return address.error();
    boost::system::error_code ec;
    tcp::resolver resolver(io_);
    auto found = resolver.resolve(address->host, address->port,
                                  tcp::resolver::passive | tcp::resolver::numeric_service, ec);
    if (ec || found.empty()) return Error("--listen " + listen + ": " + ec.message());
    tcp::endpoint ep = found.begin()->endpoint();
    acceptor_.open(ep.protocol(), ec);
    if (!ec) acceptor_.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) acceptor_.bind(ep, ec);
    if (!ec) acceptor_.listen(net::socket_base::max_listen_connections, ec);
    if (ec) return Error("--listen " + listen + ": " + ec.message());
    return {};
  }

  void Accept() {
    acceptor_.async_accept(net::make_strand(io_), [self = shared_from_this()](boost::system::error_code ec,
                                                                               tcp::socket socket) {
      if (ec == net::error::operation_aborted || !self->acceptor_.is_open()) return;
      if (!ec) {
        socket.set_option(tcp::no_delay(true), ec);
        ServeConnection(std::move(socket), ++self->nextId_, self->opened_);
      } else {
        Logf("accept: %s", ec.message().c_str());
      }
      self->Accept();
    });
  }

  std::string Address() const override {
    boost::system::error_code ec;
    auto ep = acceptor_.local_endpoint(ec);
    if (ec) return "";
    auto a = ep.address();
    return (a.is_v6() ? "[" + a.to_string() + "]" : a.to_string()) + ":" + std::to_string(ep.port());
  }

  void Stop() override {
    net::post(acceptor_.get_executor(), [self = shared_from_this()] {
      boost::system::error_code ignored;
      self->acceptor_.close(ignored);
    });
  }

 private:
  net::io_context& io_;
  tcp::acceptor acceptor_;
  std::function<void(std::shared_ptr<Client>)> opened_;
  std::atomic<uint64_t> nextId_{0};
};

}  // namespace

Result<std::shared_ptr<Listener>> Listener::Start(net::io_context& io, const std::string& listen,
                                                  std::function<void(std::shared_ptr<Client>)> opened) {
  auto l = std::make_shared<TcpListener>(io, std::move(opened));
  if (Error e = l->Bind(listen)) return Fail(e);
  l->Accept();
  return std::shared_ptr<Listener>(l);
}

}  // namespace strelvane::server
