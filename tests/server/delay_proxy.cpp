/*
 * Forwards loopback TCP connections with a fixed delay. An accept thread dials the target for each
 * client and links the two sockets with two pipes, one for each direction. In a pipe, a reader
 * thread queues what it reads with the time it falls due, and a writer thread sends it at that
 * time; a mutex guards the queue between them. Teardown shuts the sockets down first, since that
 * gets threads out of blocking calls so that they can be joined.
 */
#include "delay_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "support/tcp.h"

namespace strelvane::server::testing {
namespace {

using Clock = std::chrono::steady_clock;

// One direction: a reader that stamps what it reads, a writer that sends it
// once its time has come.
class Pipe {
 public:
  Pipe(int from, int to, Duration delay) : from_(from), to_(to), delay_(delay) {
    reader_ = std::jthread([this] { ReadLoop(); });
    writer_ = std::jthread([this] { WriteLoop(); });
  }
  // Wakes the writer but not a reader blocked in read(): the owner must shut the socket down
  // beforehand, or joining the reader would hang.
  ~Pipe() {
    {
      std::lock_guard lock(mu_);
      done_ = true;
    }
    cv_.notify_all();
  }

 private:
  void ReadLoop() {
    char buf[64 << 10];
    while (true) {
      const ssize_t n = read(from_, buf, sizeof buf);
      std::lock_guard lock(mu_);
      if (n <= 0) {
        eof_ = true;
        cv_.notify_all();
        return;
      }
      // The due time counts from the read, so delays do not add up: with a 50 ms delay, chunks
      // read at 0 and 1 ms are due at 50 and 51 ms.
      chunks_.push_back({Clock::now() + delay_, std::string(buf, static_cast<size_t>(n))});
      cv_.notify_all();
    }
  }
  void WriteLoop() {
    std::unique_lock lock(mu_);
    while (true) {
      cv_.wait(lock, [&] { return done_ || eof_ || !chunks_.empty(); });
      if (done_) return;
      // The queue is empty here just when the reader has ended, so queued data goes out before the
      // end of stream.
      if (chunks_.empty()) {
        shutdown(to_, SHUT_WR);  // the other side ended: pass it on
        return;
      }
      const auto due = chunks_.front().first;
      if (cv_.wait_until(lock, due, [&] { return done_; })) return;
      std::string data = std::move(chunks_.front().second);
      chunks_.pop_front();
      lock.unlock();
      for (size_t off = 0; off < data.size();) {
        // A side that has gone away must end this pump, not the test (SIGPIPE).
        const ssize_t n = send(to_, data.data() + off, data.size() - off, MSG_NOSIGNAL);
        if (n <= 0) break;
        off += static_cast<size_t>(n);
      }
      lock.lock();
    }
  }

  const int from_, to_;
  const Duration delay_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::pair<Clock::time_point, std::string>> chunks_;
  bool eof_ = false;
  bool done_ = false;
  // Declared last, so both are joined before the queue and mutex they use are destroyed.
  std::jthread reader_, writer_;
};

}  // namespace

class DelayProxy::Impl {
 public:
  Impl(const std::string& target, Duration delay) : target_(target), delay_(delay) {
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
    socklen_t len = sizeof sa;
    if (listen_ < 0 || bind(listen_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(listen_, 16) != 0 ||
        getsockname(listen_, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
      return;
    }
    // The bind to port 0 let the kernel choose, and getsockname wrote the chosen port into sa.
    address_ = "127.0.0.1:" + std::to_string(ntohs(sa.sin_port));
    accepter_ = std::jthread([this] { AcceptLoop(); });
  }
  ~Impl() {
    stopping_ = true;
    shutdown(listen_, SHUT_RDWR);
    for (int fd : fds_) shutdown(fd, SHUT_RDWR);
    if (accepter_.joinable()) accepter_.join();
    // Destroying the pipes joins their threads, so no pump still uses a descriptor when it is
    // closed below.
    pipes_.clear();
    for (int fd : fds_) close(fd);
    if (listen_ >= 0) close(listen_);
  }

  std::string address_;

 private:
  void AcceptLoop() {
    while (!stopping_) {
      const int client = accept(listen_, nullptr, nullptr);
      if (client < 0) return;
      const int server = support::ConnectLoopback(target_);
      std::lock_guard lock(mu_);
      fds_.push_back(client);
      if (server < 0) continue;
      fds_.push_back(server);
      pipes_.push_back(std::make_unique<Pipe>(client, server, delay_));
      pipes_.push_back(std::make_unique<Pipe>(server, client, delay_));
    }
  }

  const std::string target_;
  const Duration delay_;
  int listen_ = -1;
  std::atomic<bool> stopping_{false};
  std::mutex mu_;
  std::vector<int> fds_;
  std::vector<std::unique_ptr<Pipe>> pipes_;
  std::jthread accepter_;
};

DelayProxy::DelayProxy(const std::string& target, Duration delay) : impl_(std::make_unique<Impl>(target, delay)) {}
DelayProxy::~DelayProxy() = default;
std::string DelayProxy::Address() const { return impl_->address_; }

}  // namespace strelvane::server::testing
