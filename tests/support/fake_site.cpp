/*
 * Serves HTTP from one background thread, which takes one connection at a time, reads the
 * request's head, answers by the first fitting route and closes. The kept request lines are shared
 * with the test under the mutex; the routes are const and need no lock.
 */
#include "support/fake_site.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string_view>

#include "support/tcp.h"

namespace strelvane::support {
namespace {

std::string reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

// Waits up to 50 ms for `fd` to become readable; false on a stop request or
// when nothing came.
bool readable(int fd, const std::stop_token& stop) {
  // The short wait lets the loops notice a stop request within about 50 ms.
  pollfd p{fd, POLLIN, 0};
  return !stop.stop_requested() && poll(&p, 1, 50) == 1;
}

}  // namespace

FakeSite::FakeSite(std::vector<Route> routes) : routes_(std::move(routes)) {
  // The socket listens and the port is known before the thread starts, so the addresses are valid
  // once the constructor returns.
  fd_ = ListenLoopback(port_);
  thread_ = std::jthread([this](std::stop_token stop) {
    while (!stop.stop_requested()) {
      if (readable(fd_, stop)) answer(accept(fd_, nullptr, nullptr), stop);
    }
  });
}

FakeSite::~FakeSite() {
  thread_.request_stop();
  // Joined before the close, so the thread cannot use a closed descriptor.
  thread_.join();
  close(fd_);
}

std::string FakeSite::server() const { return "ws://127.0.0.1:" + std::to_string(port_) + "/agent"; }

std::string FakeSite::address() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

std::vector<std::string> FakeSite::requests() {
  std::lock_guard lock(mu_);
  return requests_;
}

void FakeSite::answer(int connection, std::stop_token stop) {
  if (connection < 0) return;
  std::string request;
  char buf[4096];
  while (request.find("\r\n\r\n") == std::string::npos) {
    if (!readable(connection, stop)) {
      if (stop.stop_requested()) break;
      continue;
    }
    const ssize_t n = read(connection, buf, sizeof buf);
    if (n <= 0) break;
    request.append(buf, static_cast<size_t>(n));
  }
  const std::string line = request.substr(0, request.find("\r\n"));
  // "GET <target> HTTP/1.1"
  const size_t from = line.find(' ') + 1;
  // For "GET /api/online HTTP/1.1", `from` is 4 and the next space is at 15, which leaves the 11
  // characters "/api/online".
  const std::string target = line.substr(from, line.find(' ', from) - from);
  Answer a{404, "not found"};
  for (const Route& r : routes_) {
    if (target.starts_with(r.prefix)) {
      a = r.answer;
      break;
    }
  }
  {
    // Kept before the response goes out, so a client that has its answer finds its request listed.
    std::lock_guard lock(mu_);
    requests_.push_back(line);
  }
  const std::string response = "HTTP/1.1 " + std::to_string(a.status) + " " + reason(a.status) +
                               "\r\nContent-Length: " + std::to_string(a.body.size()) +
                               "\r\nConnection: close\r\n\r\n" + a.body;
  std::string_view rest = response;
  while (!rest.empty()) {
    // A client may hang up early; MSG_NOSIGNAL makes that an error here, where SIGPIPE would end
    // the test program.
    const ssize_t n = send(connection, rest.data(), rest.size(), MSG_NOSIGNAL);
    if (n <= 0) break;
    rest.remove_prefix(static_cast<size_t>(n));
  }
  close(connection);
}

}  // namespace strelvane::support
