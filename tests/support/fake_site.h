// The public site on loopback, for the client's site requests: it answers
// every request by a table of routes and keeps the request lines in the order
// they came.
#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace strelvane::support {

class FakeSite {
 public:
  struct Answer {
    int status = 200;
    std::string body;
  };
  // The answer to every request whose target starts with `prefix` ("" for
  // every target).
  struct Route {
    std::string prefix;
    Answer answer;
  };

  // The first route that fits answers; a request no route fits gets 404.
  explicit FakeSite(std::vector<Route> routes);
  ~FakeSite();
  FakeSite(const FakeSite&) = delete;
  FakeSite& operator=(const FakeSite&) = delete;

  // The match server URL whose site this is: "ws://127.0.0.1:PORT/agent".
  std::string server() const;
  // The site's own address: "http://127.0.0.1:PORT/".
  std::string address() const;
  // The request lines so far ("GET /api/online HTTP/1.1"), oldest first.
  std::vector<std::string> requests();

 private:
  void answer(int connection, std::stop_token stop);

  const std::vector<Route> routes_;
  int fd_ = -1;
  int port_ = 0;
  std::mutex mu_;
  std::vector<std::string> requests_;
  std::jthread thread_;
};

// The routes of a site that gives every request `status` with `body`.
inline std::vector<FakeSite::Route> EveryRequest(int status, std::string body) {
  return {{"", {status, std::move(body)}}};
}

}  // namespace strelvane::support
