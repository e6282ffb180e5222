// Every operation of the agent's connection failing in turn: the dial (the
// handshake), each read, each write and the close. One match is played
// through the whole play flow again and again; in round N the Nth operation
// fails, until a round plays the whole match without reaching N. Each round
// must end within a deadline, with the terminal restored, and with a clean
// error unless the verdict was already read.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

#include "agent/ws_conn_impl.h"
#include "app/play.h"
#include "base/cancel.h"
#include "proto/codec.h"
#include "support/client_env.h"
#include "support/script_server.h"
#include "support/wait.h"

namespace strelvane::agent {
namespace {

using namespace std::chrono_literals;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using testing::ScriptServer;
using testing::ServerConn;

// What the failing connection saw, for the round's checks.
struct Steps {
  int failAt = 0;             // the operation to fail, counted from 1
  std::atomic<int> count{0};  // operations begun
  std::atomic<bool> verdictRead{false};
  // Set by the one thread whose operation failed.
  std::string failed;         // "handshake", "read", "write" or "close"
  bool afterVerdict = false;  // the verdict had been read before it
};

// A real connection whose Nth operation fails. The failing operation drops
// the real connection, as a broken network would, so that every operation
// after it fails as well.
class FailAt final : public WsConn::Impl {
 public:
  FailAt(std::string url, Steps& steps) : url_(std::move(url)), steps_(steps) {}

  Error Dial(std::stop_token stop) override {
    if (Error e = step("handshake")) return e;
    auto real = WsConn::Dial(std::move(stop), url_);
    if (!real) return real.error();
    real_ = std::move(*real);
    return {};
  }
  void SetReadLimit(std::size_t bytes) override { real_->SetReadLimit(bytes); }
  Result<std::string> Read(std::stop_token stop) override {
    if (Error e = step("read")) return Fail(e);
    auto payload = real_->Read(std::move(stop));
    if (payload && payload->find("\"type\":\"verdict\"") != std::string::npos) steps_.verdictRead = true;
    return payload;
  }
  Error Write(std::stop_token stop, std::string_view payload) override {
    if (Error e = step("write")) return e;
    return real_->Write(std::move(stop), payload);
  }
  Error Close(int code, std::string_view reason) override {
    if (Error e = step("close")) return e;
    return real_->Close(code, reason);
  }
  void Drop() override {
    if (real_) real_->Drop();
  }

 private:
  Error step(const char* what) {
    if (++steps_.count != steps_.failAt) return {};
    steps_.failed = what;
    steps_.afterVerdict = steps_.verdictRead;
    if (real_) real_->Drop();
    return Error(std::string("injected failure of the ") + what);
  }

  const std::string url_;
  Steps& steps_;
  std::unique_ptr<WsConn> real_;
};

proto::Msg typed(std::string type) {
  proto::Msg m;
  m.Type = std::move(type);
  return m;
}

// The server's side of a short match: one event of one 10 ms run (so that
// its progress is one message: the run ends long before the first 100 ms
// report), its score, a draw. It ends wherever the connection does.
void shortMatch(ServerConn& conn) {
  if (!conn.Read() || !conn.Read()) return;  // hello, search
  proto::Msg match = typed("match");
  match.Match.emplace();
  match.Match->ID = 9;
  match.Match->Players[1].Name = "rival";
  match.Match->Events = {{"hash-single", "single", "hash"}};
  match.Match->Duration = 100ms;
  match.Match->Runs = 1;
  proto::Msg start = typed("start");
  start.Start = proto::Start{{"hash-single", "single", "hash"}, 1, 100ms, 1};
  if (conn.Write(proto::Encode(match)) || conn.Write(proto::Encode(start))) return;
  for (;;) {
    auto m = conn.Read();
    if (!m) return;
    if (m->find("\"type\":\"result\"") != std::string::npos) break;
  }
  proto::Msg score = typed("score");
  score.Score = proto::EventScore{"hash-single", {1, 1}, {"", ""}, -1, 0};
  proto::Msg verdict = typed("verdict");
  verdict.Verdict.emplace();
  verdict.Verdict->ID = 9;
  verdict.Verdict->Winner = -1;
  verdict.Verdict->By = "draw";
  if (conn.Write(proto::Encode(score)) || conn.Write(proto::Encode(verdict))) return;
  while (conn.Read()) {
  }
}

TEST(ConnectionFailure, EachOperationFailingInTurnEndsTheMatchCleanly) {
  support::ClientEnv env("connection-failure");
  for (int n = 1;; ++n) {
    SCOPED_TRACE("operation " + std::to_string(n) + " fails");
    ASSERT_LT(n, 100) << "a match of one short event takes far fewer operations";
    Steps steps;
    steps.failAt = n;
    ScriptServer server(shortMatch);

    app::session s;
    s.server = server.URL();
    s.cfg.Name = "tester";
    s.cfg.Machine = "box";
    s.threads = 1;
    std::ostringstream out;
    app::playIO io;
    io.out = &out;  // the screen stays on: its end must restore the terminal
    io.hooks.Prepare = [](const std::stop_token&) { return Error(); };
    io.hooks.NewSampler = [] { return std::unique_ptr<sys::Sampler>(); };
    io.hooks.Dial = [&steps](std::stop_token stop, std::string_view url) -> Result<std::unique_ptr<WsConn>> {
      auto conn = std::make_unique<FailAt>(std::string(url), steps);
      if (Error e = conn->Dial(std::move(stop))) return Fail(e);
      return std::make_unique<WsConn>(std::move(conn));
    };
    io.rank = [](const app::session&, std::stop_token) { return std::optional<proto::Rank>(); };

    Error err;
    std::atomic<bool> ended{false};
    bool hung = false;
    std::stop_source ctrlC;
    ::testing::internal::CaptureStdout();
    {
      std::jthread play([&] {
        err = app::playMatch(s, "casual", ctrlC.get_token(), io);
        ended = true;
      });
      hung = !support::Eventually([&] { return ended.load(); });
      if (hung) {
        ctrlC.request_stop();  // a round that only Ctrl-C ends still fails
        if (!support::Eventually([&] { return ended.load(); })) {
          std::fprintf(stderr, "operation %d failing: the match hangs, also after Ctrl-C\n", n);
          std::abort();  // the thread cannot be joined: end the program with the reason
        }
      }
    }
    const std::string screen = ::testing::internal::GetCapturedStdout();

    ASSERT_FALSE(hung) << "the match did not end after " << steps.failed;
    EXPECT_THAT(screen, EndsWith("\x1b[0m\x1b[?25h\n")) << "terminal left as it was drawn";
    if (steps.count < n) {
      // The whole match ran without reaching operation n: every operation
      // has had its turn.
      EXPECT_FALSE(err) << err.text();
      EXPECT_THAT(out.str(), HasSubstr("MATCH  #00009"));
      EXPECT_GT(n, 10);
      break;
    }
    SCOPED_TRACE(steps.failed);
    if (steps.afterVerdict) {
      EXPECT_FALSE(err) << err.text();  // the match was over
      continue;
    }
    ASSERT_TRUE(err);
    EXPECT_FALSE(err.Is(kCanceled)) << err.text();
    // The agent's error, as the play flow wraps it with the connection log's place.
    const Error cause = err.cause();
    EXPECT_THAT(
        cause.text(),
        MatchesRegex("(接続できない: |サーバーとの接続が切れた: |write: |injected failure of the write).*"));
    EXPECT_EQ(cause.text().find('\n'), std::string::npos) << cause.text();
    EXPECT_THAT(err.text(), HasSubstr("\n (recorded in "));
  }
}

}  // namespace
}  // namespace strelvane::agent
