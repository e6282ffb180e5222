/*
 * Runs WsConn against servers in the same process: scripted WebSocket servers for ordinary
 * exchanges, and a raw TCP listener for upgrades that are refused or never answered. The scripts
 * store what they saw in locals of the test, declared before the server so that they outlive it,
 * and the test looks at them after Wait. Write and Close return an error value that is true on
 * failure, hence the many EXPECT_FALSE checks on calls that should succeed. Cancellation is told
 * from other failures by kCanceled.
 */
#include "agent/ws_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <thread>

#include "base/cancel.h"
#include "support/script_server.h"
#include "support/tcp.h"
#include "support/wait.h"

namespace strelvane::agent {
namespace {

using ::testing::HasSubstr;
using testing::ScriptServer;
using testing::ServerConn;
using Clock = std::chrono::steady_clock;

// A plain TCP listener on loopback that reads one request and answers it with
// `reply` (nothing when empty), then keeps the connection open until stopped.
class RawServer {
 public:
  // The socket listens before the thread starts, so Port() can be used as soon as the constructor
  // returns, and a client that connects before accept runs waits in the backlog.
  explicit RawServer(std::string reply) {
    fd_ = support::ListenLoopback(port_, 1);
    thread_ = std::jthread([this, reply = std::move(reply)](std::stop_token stop) {
      int conn = -1;
      // Waits in slices of 20 ms instead of blocking in accept, so that the destructor's stop is
      // noticed even when no client ever connects.
      while (!stop.stop_requested() && conn < 0) {
        pollfd pfd{fd_, POLLIN, 0};
        if (::poll(&pfd, 1, 20) > 0) conn = ::accept(fd_, nullptr, nullptr);
      }
      if (conn < 0) return;
      std::string request;
      char buf[1024];
      // An HTTP request head ends with an empty line. It may arrive split over several reads, so
      // the search covers all the text gathered so far and not just the last piece.
      while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd pfd{conn, POLLIN, 0};
        if (stop.stop_requested()) break;
        if (::poll(&pfd, 1, 20) <= 0) continue;
        ssize_t n = ::read(conn, buf, sizeof buf);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
      }
      gotRequest_ = true;
      // The negation uses the result of write; a plain cast to void would not silence the
      // unused-result warning in GCC.
      if (!reply.empty()) (void)!::write(conn, reply.data(), reply.size());
      while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ::close(conn);
    });
  }
  // The thread must be joined before the listening socket is closed, as it polls and accepts on
  // that descriptor, whose number could otherwise be reused under it.
  ~RawServer() {
    thread_.request_stop();
    thread_.join();
    ::close(fd_);
  }
  int Port() const { return port_; }
  // Whether the whole request has come.
  bool GotRequest() const { return gotRequest_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  // Written by the server's thread and polled from a thread of the test.
  std::atomic<bool> gotRequest_{false};
  std::jthread thread_;
};

// Sets SSL_CERT_FILE for the lifetime of the guard (unset when `path` is
// empty), restoring the previous value afterwards.
class CertFileEnv {
 public:
  explicit CertFileEnv(const std::string& path) {
    // Copied before the variable is changed, since setenv and unsetenv may invalidate the pointer
    // that getenv returned.
    if (const char* old = std::getenv("SSL_CERT_FILE")) old_ = old;
    if (path.empty()) {
      ::unsetenv("SSL_CERT_FILE");
    } else {
      ::setenv("SSL_CERT_FILE", path.c_str(), 1);
    }
  }
  ~CertFileEnv() {
    if (old_) {
      ::setenv("SSL_CERT_FILE", old_->c_str(), 1);
    } else {
      ::unsetenv("SSL_CERT_FILE");
    }
  }

 private:
  // Empty when the variable was not set at all, which differs from being set to an empty string.
  std::optional<std::string> old_;
};

// Dials with a token that can never be stopped. ASSERT macros need a function returning void, so a
// failure is recorded with EXPECT and gives nullptr; callers have to check for it before using the
// connection.
std::unique_ptr<WsConn> MustDial(const std::string& url) {
  auto conn = WsConn::Dial(std::stop_token{}, url);
  EXPECT_TRUE(conn.has_value()) << (conn ? "" : conn.error().text());
  return conn ? std::move(*conn) : nullptr;
}

TEST(WsClient, ExchangesTextMessagesWhileReadingAndCloses) {
  struct Case {
    int code;
    std::string reason;
  };
  // One close without a reason and one with, to show that both the code and the text reach the
  // server.
  for (const Case& c : {Case{WsConn::kCloseNormal, ""}, Case{WsConn::kCloseInvalidPayload, "failed to unmarshal JSON"}}) {
    SCOPED_TRACE(c.code);
    std::vector<std::string> got;
    bool allText = true;
    std::string target;
    int closeCode = 0;
    std::string closeReason;
    ScriptServer server([&](ServerConn& conn) {
      target = conn.target;
      for (int i = 0; i < 3; ++i) {
        auto msg = conn.Read();
        // A failed ASSERT in here returns from the script only, not from the test.
        ASSERT_TRUE(msg.has_value());
        got.push_back(*msg);
        allText = allText && conn.LastWasText();
      }
      // Sent only after three messages have come in, so the client's Read cannot return before all
      // its writes have arrived.
      ASSERT_FALSE(conn.Write("{\"type\":\"peer\"}"));
      // This read ends with the client's close, whose code and reason can be taken from the
      // connection afterwards.
      EXPECT_FALSE(conn.Read().has_value());
      closeCode = conn.closeCode;
      closeReason = conn.closeReason;
    });
    auto conn = MustDial(server.URL("/agent?v=8"));
    ASSERT_NE(conn, nullptr);
    // The reader waits in Read while another thread writes, as the agent's
    // reader task and sender do.
    Result<std::string> read = Fail("not read");
    // The thread writes to `read`, so nothing may look at it before the join.
    std::thread reader([&] { read = conn->Read(std::stop_token{}); });
    for (const char* text : {"one\n", "two\n", "three\n"}) EXPECT_FALSE(conn->Write(std::stop_token{}, text));
    reader.join();
    ASSERT_TRUE(read.has_value()) << read.error().text();
    EXPECT_EQ(*read, "{\"type\":\"peer\"}");
    EXPECT_FALSE(conn->Close(c.code, c.reason));
    server.Wait();
    EXPECT_EQ(target, "/agent?v=8");
    EXPECT_THAT(got, ::testing::ElementsAre("one\n", "two\n", "three\n"));
    EXPECT_TRUE(allText);
    EXPECT_EQ(closeCode, c.code);
    EXPECT_EQ(closeReason, c.reason);
  }
}

TEST(WsClient, MessageAboveReadLimitEndsConnectionWith1009) {
  // 1048576 bytes. A message of exactly this size must still be delivered; one byte more must end
  // the connection.
  constexpr size_t kLimit = 1 << 20;
  int closeCode = 0;
  ScriptServer server([&](ServerConn& conn) {
    ASSERT_FALSE(conn.Write(std::string(kLimit, 'a')));
    ASSERT_FALSE(conn.Write(std::string(kLimit + 1, 'b')));
    EXPECT_FALSE(conn.Read().has_value());
    closeCode = conn.closeCode;
  });
  auto conn = MustDial(server.URL());
  ASSERT_NE(conn, nullptr);
  // Has to come before the first Read; the server may already be sending by then.
  conn->SetReadLimit(kLimit);
  auto first = conn->Read(std::stop_token{});
  ASSERT_TRUE(first.has_value()) << first.error().text();
  EXPECT_EQ(first->size(), kLimit);
  auto second = conn->Read(std::stop_token{});
  ASSERT_FALSE(second.has_value());
  EXPECT_THAT(second.error().text(), HasSubstr("too big"));
  server.Wait();
  EXPECT_EQ(closeCode, WsConn::kCloseTooBig);
}

TEST(WsClient, DropAndServerDropEndWithoutClosingHandshake) {
  // The client drops: the server sees the connection end without a status.
  int closeCode = -1;
  {
    ScriptServer server([&](ServerConn& conn) {
      EXPECT_FALSE(conn.Read().has_value());
      closeCode = conn.closeCode;
    });
    auto conn = MustDial(server.URL());
    ASSERT_NE(conn, nullptr);
    conn->Drop();
    server.Wait();
  }
  // The variable started at -1, so 0 shows both that the script got past its read and that no
  // close code came.
  EXPECT_EQ(closeCode, 0);

  // The server drops: a waiting read fails, and it is no cancellation.
  ScriptServer server([&](ServerConn& conn) { conn.Drop(); });
  auto conn = MustDial(server.URL());
  ASSERT_NE(conn, nullptr);
  auto read = conn->Read(std::stop_token{});
  ASSERT_FALSE(read.has_value());
  EXPECT_FALSE(read.error().Is(kCanceled));
}

TEST(WsClient, StopEndsDialAndReadPromptly) {
  // Without the stop both calls would wait for ever; with it they end far
  // sooner than this, even on a loaded machine.
  constexpr auto kPrompt = std::chrono::seconds(10);
  // The stop is requested on another thread, so its moment is handed over as a tick count in an
  // atomic.
  std::atomic<Clock::rep> requestedAt{0};
  // The time is stored before the stop is requested. In the other order a call could end and be
  // measured against the initial 0 or the previous stop.
  const auto request = [&requestedAt](std::stop_source& stop) {
    requestedAt = Clock::now().time_since_epoch().count();
    stop.request_stop();
  };
  // Counts from the stop and not from the start of the call, so that a slow connection on a busy
  // machine does not use up the limit.
  const auto sinceRequest = [&requestedAt] {
    return Clock::now() - Clock::time_point(Clock::duration(requestedAt.load()));
  };

  // A listener that accepts but never answers the upgrade request: the stop
  // comes once the request is there.
  RawServer silent("");
  // Declared before the thread that uses it: the jthread joins when it is destroyed, which happens
  // first, also when an ASSERT leaves the test early.
  std::stop_source dialStop;
  std::jthread stopper([&] {
    support::Eventually([&] { return silent.GotRequest(); });
    request(dialStop);
  });
  auto dialed = WsConn::Dial(dialStop.get_token(), "ws://127.0.0.1:" + std::to_string(silent.Port()) + "/");
  EXPECT_LT(sinceRequest(), kPrompt);
  ASSERT_FALSE(dialed.has_value());
  EXPECT_TRUE(dialed.error().Is(kCanceled)) << dialed.error().text();

  // A server that never writes. The stop comes from another thread while the
  // read waits, or before it begins: either way the read ends cancelled.
  ScriptServer server([](ServerConn& conn) { (void)conn.Read(); });
  auto conn = MustDial(server.URL());
  ASSERT_NE(conn, nullptr);
  std::stop_source readStop;
  std::jthread readStopper([&] { request(readStop); });
  auto read = conn->Read(readStop.get_token());
  EXPECT_LT(sinceRequest(), kPrompt);
  ASSERT_FALSE(read.has_value());
  EXPECT_TRUE(read.error().Is(kCanceled)) << read.error().text();

  // The URL is one that could be dialed above, so here it is the token, stopped before the call,
  // that must make Dial fail.
  std::stop_source already;
  already.request_stop();
  auto none = WsConn::Dial(already.get_token(), server.URL());
  ASSERT_FALSE(none.has_value());
  EXPECT_TRUE(none.error().Is(kCanceled));
}

TEST(WsClient, DialFailuresSayWhy) {
  RawServer notFound("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
  int closedPort = 0;
  {
    // Started only to obtain a port. Leaving the block closes the listener, so that a connection
    // to this port is then refused.
    RawServer gone("");
    closedPort = gone.Port();
  }
  struct Case {
    std::string url;
    std::string want;
  };
  // The expected texts are parts of the message. The one for the refused connection stops at the
  // colon because the port differs from run to run.
  for (const Case& c : {
           Case{"http://127.0.0.1:8470/agent", "unsupported URL scheme"},
           Case{"ws://", "invalid URL"},
           Case{"ws://127.0.0.1:" + std::to_string(closedPort) + "/agent", "connect 127.0.0.1:"},
           Case{"ws://127.0.0.1:" + std::to_string(notFound.Port()) + "/agent", "HTTP status 404"},
       }) {
    SCOPED_TRACE(c.url);
    auto conn = WsConn::Dial(std::stop_token{}, c.url);
    ASSERT_FALSE(conn.has_value());
    EXPECT_THAT(conn.error().text(), HasSubstr(c.want));
    EXPECT_FALSE(conn.error().Is(kCanceled));
  }
}

TEST(WsClient, TlsVerifiesCertificateAndHostName) {
  const auto identity = testing::SelfSigned("localhost");
  const std::string certFile = ::testing::TempDir() + "/ws_client_test_ca.pem";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before any dial reads it.
  std::ofstream(certFile) << identity.certPem;

  struct Case {
    const char* what;
    bool trusted;
    const char* host;
    std::string wantError;  // empty: the connection works
  };
  for (const Case& c : {
           Case{"untrusted self-signed", false, "localhost", "certificate verify failed"},
           Case{"trusted through SSL_CERT_FILE", true, "localhost", ""},
           Case{"trusted but another host name", true, "127.0.0.1", "certificate verify failed"},
       }) {
    SCOPED_TRACE(c.what);
    // Must be in place before Dial. It is restored at the end of each pass, so no case sees the
    // setting of the one before.
    CertFileEnv env(c.trusted ? certFile : "");
    std::string received;
    std::string serverName;
    ScriptServer server(
        [&](ServerConn& conn) {
          serverName = conn.serverName;
          auto msg = conn.Read();
          if (msg) received = *msg;
          (void)conn.Read();  // answers the client's close
        },
        &identity);
    auto conn = WsConn::Dial(std::stop_token{}, server.URL("/agent", c.host));
    if (!c.wantError.empty()) {
      ASSERT_FALSE(conn.has_value());
      EXPECT_THAT(conn.error().text(), HasSubstr(c.wantError));
      continue;
    }
    ASSERT_TRUE(conn.has_value()) << conn.error().text();
    EXPECT_FALSE((*conn)->Write(std::stop_token{}, "hello\n"));
    EXPECT_FALSE((*conn)->Close(WsConn::kCloseNormal, ""));
    server.Wait();
    EXPECT_EQ(received, "hello\n");
    // Only the trusted localhost case gets this far; the others have left through the continue.
    EXPECT_EQ(serverName, "localhost");
  }
}

}  // namespace
}  // namespace strelvane::agent
