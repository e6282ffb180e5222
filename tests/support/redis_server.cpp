/*
 * Runs a private redis-server on a loopback port and checks it by speaking the Redis protocol
 * directly over a socket. The constructor picks the port once, and Start and Stop reuse it, so a
 * client's URL survives a restart. Readiness means an answered PING, not merely a running process.
 */
#include "support/redis_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "support/tcp.h"
#include "support/wait.h"

namespace strelvane::support {
namespace {

constexpr const char* kProgram = "/usr/bin/redis-server";

}  // namespace

bool RedisAnswers(int port) {
  const int fd = ConnectLoopback("127.0.0.1:" + std::to_string(port));
  if (fd < 0) return false;
  constexpr std::string_view kPing = "*1\r\n$4\r\nPING\r\n";
  // MSG_NOSIGNAL turns a closed connection into a failed send instead of a SIGPIPE that would end
  // the test program.
  bool ok = send(fd, kPing.data(), kPing.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(kPing.size());
  char reply[16] = {};
  // "+PONG\r\n" is 7 bytes; the last byte of reply stays zero, so the text is terminated.
  ok = ok && recv(fd, reply, sizeof reply - 1, 0) >= 7 && std::string_view(reply).starts_with("+PONG");
  close(fd);
  return ok;
}

RedisServer::RedisServer() {
  if (!std::filesystem::exists(kProgram)) {
    error_ = std::string("no ") + kProgram + " (scripts/setup installs redis-server)";
    return;
  }
  const int fd = ListenLoopback(port_);
  if (fd < 0) {
    error_ = "no free port";
    return;
  }
  close(fd);  // free again for the server, which binds it at once
  if (!Start())
    error_ = "redis-server did not start: " + dir_.read("redis-" + std::to_string(starts_) + ".out");
}

RedisServer::~RedisServer() { Stop(); }

bool RedisServer::Start() {
  // Numbering the starts keeps each run's output: redis-1.out, then redis-2.out after a restart.
  const std::string label = "redis-" + std::to_string(++starts_);
  process_ = std::make_unique<Process>(
      dir_.path(), label, kProgram,
      std::vector<std::string>{"--port", std::to_string(port_), "--bind", "127.0.0.1", "--save", "",
                               "--appendonly", "no", "--dir", dir_.path().string(), "--daemonize", "no"});
  return process_->started() && Eventually([&] {
           // An early exit also ends the wait, so the PING is repeated afterwards to tell the two
           // outcomes apart.
           return RedisAnswers(port_) || process_->Wait(std::chrono::milliseconds(0)).has_value();
         }) &&
         RedisAnswers(port_);
}

bool RedisServer::Stop() {
  if (!process_) return true;
  process_->Signal(SIGTERM);
  const bool ended = process_->Wait(kPatience).has_value();
  // If the wait timed out, destroying the Process escalates to SIGKILL.
  process_.reset();
  return ended;
}

}  // namespace strelvane::support
