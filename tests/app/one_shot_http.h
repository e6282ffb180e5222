// A site on loopback for the site client's tests: it answers one connection
// with one canned HTTP response and remembers the request line.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <thread>

#include "support/tcp.h"

namespace strelvane::app {

class OneShotHTTP {
 public:
  // The socket listens before the thread starts, so server() gives a reachable address as soon as
  // the constructor returns.
  explicit OneShotHTTP(std::string response) : response_(std::move(response)) {
    fd_ = support::ListenLoopback(port_, 4);
    thread_ = std::jthread([this] {
      const int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      std::string request;
      char buf[4096];
      // Reads up to the blank line that ends the headers; a request body is not waited for.
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = read(c, buf, sizeof buf);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
      }
      requestLine_ = request.substr(0, request.find("\r\n"));
      std::string_view rest = response_;
      while (!rest.empty()) {
        // A send may take part of the response, hence the loop. MSG_NOSIGNAL turns a client that
        // hung up into an error here instead of a SIGPIPE that ends the test process.
        const ssize_t n = send(c, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (n <= 0) break;
        rest.remove_prefix(static_cast<size_t>(n));
      }
      close(c);
    });
  }
  ~OneShotHTTP() {
    // Wakes a thread still blocked in accept when no client came; otherwise the join in thread_'s
    // destructor would hang.
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
  }
  std::string server() const { return "ws://127.0.0.1:" + std::to_string(port_) + "/agent"; }
  // Blocks until the one connection is answered, and the join makes requestLine_ readable here.
  // Call it once: a second join throws.
  std::string requestLine() {
    thread_.join();
    return requestLine_;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::string response_;
  std::string requestLine_;
  // Declared last so that it is destroyed, and joined, before the strings its thread uses.
  std::jthread thread_;
};

inline std::string response(int status, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace strelvane::app
