/*
 * Accepts TCP connections and hands each admitted one to ServeConnection. One accept is pending at
 * a time: its handler serves the socket and accepts again, or on an error leaves the next accept
 * to MakeRoom or Pause. These handlers, the pause timer and the log limiters share the acceptor's
 * strand and so need no lock. Closing the acceptor ends the chain, which is why each path tests
 * that it is open before accepting again.
 */
#include "server/listener.h"

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include "server/connection.h"
#include "server/connection_slots.h"
#include "server/log.h"
#include "server/log_limit.h"
#include "server/options.h"

namespace strelvane::server {
namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;

// Every pending handler holds a shared pointer to the listener, so it must be owned by one before
// Accept is called, and it lives until the last handler has run.
class TcpListener : public Listener, public std::enable_shared_from_this<TcpListener> {
 public:
  TcpListener(net::io_context& io, const ListenerLimits& limits, std::function<void(std::shared_ptr<Client>)> opened)
      : io_(io),
        acceptor_(net::make_strand(io)),
        pause_(acceptor_.get_executor()),
        limits_(limits),
        opened_(std::move(opened)) {}

  // Resolves the name while the caller waits and uses only the first address found. Each step runs
  // only if the one before succeeded, so `ec` holds the first failure.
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
    // Has to be set before bind to have an effect; it lets a restarted server take a port whose
    // old connections still linger.
    if (!ec) acceptor_.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) acceptor_.bind(ep, ec);
    if (!ec) acceptor_.listen(net::socket_base::max_listen_connections, ec);
    if (ec) return Error("--listen " + listen + ": " + ec.message());
    return {};
  }

  // Runs on the acceptor's strand.
  void Accept() {
    // Each new socket gets a strand of its own, so connections run in parallel with each other and
    // with accepting.
    acceptor_.async_accept(net::make_strand(io_), [self = shared_from_this()](boost::system::error_code ec,
                                                                               tcp::socket socket) {
      // The listener was stopped: returning without another accept lets go of this handler's
      // reference.
      if (ec == net::error::operation_aborted || !self->acceptor_.is_open()) return;
      if (ec) {
        // Whichever of the two takes the error also arranges the next accept, so accepting here as
        // well would leave two pending.
        if (!self->MakeRoom(ec)) self->Pause(ec);
        return;
      }
      self->Serve(std::move(socket));
      self->Accept();
    });
  }

  // Asks the socket rather than the option, so it gives the port really bound. IPv6 is bracketed
  // to keep its colons apart from the port's, as in [::1]:80; a closed acceptor gives an empty
  // string.
  std::string Address() const override {
    boost::system::error_code ec;
    auto ep = acceptor_.local_endpoint(ec);
    if (ec) return "";
    auto a = ep.address();
    return (a.is_v6() ? "[" + a.to_string() + "]" : a.to_string()) + ":" + std::to_string(ep.port());
  }

  // Posted to the strand because the acceptor must not be used from two threads at once; the call
  // may return before the port is closed. Cancelling the pause frees its handler early.
  void Stop() override {
    net::post(acceptor_.get_executor(), [self = shared_from_this()] {
      boost::system::error_code ignored;
      self->acceptor_.close(ignored);
      self->pause_.cancel();
    });
  }

 private:
  void Serve(tcp::socket socket) {
    boost::system::error_code ec;
    const auto peer = socket.remote_endpoint(ec);
    // The peer may be gone already; its address is then empty and the connection still goes
    // through admission.
    const std::string address = ec ? std::string() : peer.address().to_string();
    // Under a flood a connection waits in the backlog: an honest client's
    // request is there by the time it is accepted, a silent one's is not.
    const bool spoke = socket.available(ec) > 0 && !ec;
    // Admission may evict others to make room, so a slot can come back together with eviction
    // counts; both are logged before the slot is looked at.
    auto admitted = slots_->Admit(address, spoke);
    const auto now = std::chrono::steady_clock::now();
    if (admitted.evictedForAddress > 0) {
      // Zero means no line is due now; otherwise `n` is the number to report, so a flood gives few
      // lines.
      if (uint64_t n = addressLog_.Count(now)) {
        Logf("more than %d connections without a hello from one address: %llu evicted (the last from %s)",
             limits_.maxPendingPerAddress, static_cast<unsigned long long>(n), address.c_str());
      }
    }
    if (admitted.evictedForSlots > 0) {
      if (uint64_t n = evictLog_.Count(now)) {
        Logf("connection limit %d reached: %llu connection(s) without a hello evicted", limits_.maxConnections,
             static_cast<unsigned long long>(n));
      }
    }
    if (!admitted.slot) {
      socket.close(ec);
      if (uint64_t n = fullLog_.Count(now)) {
        Logf("connection limit %d reached, all past their hello: %llu connection(s) closed at once",
             limits_.maxConnections, static_cast<unsigned long long>(n));
      }
      return;
    }
    // Sends small messages at once instead of gathering them; a failure here is ignored, as the
    // connection works without it.
    socket.set_option(tcp::no_delay(true), ec);
    // A copy for each connection, because the slot moved into it belongs to this one alone.
    ConnectionSettings settings = limits_.connection;
    settings.slot = std::move(admitted.slot);
    // Incremented before use, so connection ids start at 1.
    ServeConnection(std::move(socket), ++nextId_, std::move(settings), opened_);
  }

  // Out of descriptors: a connection without a hello makes room, and
  // accepting goes on once its descriptor is closed.
  bool MakeRoom(const boost::system::error_code& ec) {
    // Covers both the process's own limit on descriptors and the system's; other errors are left
    // to Pause.
    if (ec != net::error::no_descriptors && ec != boost::system::errc::too_many_files_open_in_system) return false;
    // The callback goes through the strand because it may run on another thread, and tests the
    // acceptor there since Stop may have come first.
    const bool evicting = slots_->EvictOldest([self = shared_from_this()] {
      net::post(self->acceptor_.get_executor(), [self] {
        if (self->acceptor_.is_open()) self->Accept();
      });
    });
    if (evicting) {
      if (uint64_t n = errorLog_.Count(std::chrono::steady_clock::now())) {
        Logf("accept: %s (%llu time(s); each evicts the oldest connection without a hello)", ec.message().c_str(),
             static_cast<unsigned long long>(n));
      }
    }
    // True promises that the callback will accept again; on false the caller must pause instead.
    return evicting;
  }

  // Another accept error, or no one to evict: wait before the next try, so
  // that the loop neither spins nor floods the log.
  void Pause(const boost::system::error_code& ec) {
    if (uint64_t n = errorLog_.Count(std::chrono::steady_clock::now())) {
      Logf("accept: %s (%llu time(s); accepting pauses %lld ms each time)", ec.message().c_str(),
           static_cast<unsigned long long>(n), static_cast<long long>(kAcceptPause.count()));
    }
    pause_.expires_after(kAcceptPause);
    pause_.async_wait([self = shared_from_this()](boost::system::error_code e) {
      // A cancelled wait comes with an error. The second test covers a timer that had already
      // expired, its handler queued, when the acceptor closed.
      if (!e && self->acceptor_.is_open()) self->Accept();
    });
  }

  net::io_context& io_;
  // Declared before `pause_`, which is built from this acceptor's executor; members are
  // constructed in the order of declaration.
  tcp::acceptor acceptor_;
  net::steady_timer pause_;
  const ListenerLimits limits_;
  std::function<void(std::shared_ptr<Client>)> opened_;
  std::atomic<uint64_t> nextId_{0};
  // Reads `limits_`, so it must stay declared after it.
  std::shared_ptr<ConnectionSlots> slots_ =
      ConnectionSlots::Create({limits_.maxConnections, limits_.maxPendingPerAddress});
  // On the acceptor's strand:
  LogLimiter errorLog_;
  LogLimiter fullLog_;
  LogLimiter evictLog_;
  LogLimiter addressLog_;
};

}  // namespace

// A failed Bind returns before any accept is pending, so the listener is destroyed right here and
// its socket with it. On success the pending accept holds a reference too: dropping the returned
// pointer does not end the listening, Stop does.
Result<std::shared_ptr<Listener>> Listener::Start(net::io_context& io, const std::string& listen,
                                                  const ListenerLimits& limits,
                                                  std::function<void(std::shared_ptr<Client>)> opened) {
  auto l = std::make_shared<TcpListener>(io, limits, std::move(opened));
  if (Error e = l->Bind(listen)) return Fail(e);
  l->Accept();
  return std::shared_ptr<Listener>(l);
}

}  // namespace strelvane::server
