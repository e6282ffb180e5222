#include "agent/agent.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "agent/hello.h"
#include "agent/meter.h"
#include "agent/prepare.h"
#include "agent/queue.h"
#include "agent/report.h"
#include "agent/run_event.h"
#include "agent/ws_client.h"
#include "base/cancel.h"
#include "base/format.h"
#include "base/text.h"
#include "proto/codec.h"
#include "proto/run_bounds.h"
#include "sys/telemetry.h"

namespace strelvane::agent {

namespace {

// Messages the reader may hold for the main loop while it runs an event.
constexpr size_t kIncomingCapacity = 64;

Error send(std::stop_token stop, WsConn& conn, const proto::Msg& msg) {
  return conn.Write(std::move(stop), proto::Encode(msg));
}

// Runs and run lengths outside the bounds both sides keep end the match
// before anything runs: a server could otherwise keep the machine busy for
// ever.
Error checkRuns(int runs, Duration duration) {
  if (proto::RunsInBounds(runs, duration)) return {};
  return Error(Sprintf("サーバーの対戦情報が不正: %d runs x %s (1-%d runs of %s to %s)", runs,
                       FormatDuration(duration).c_str(), proto::kMaxRuns,
                       FormatDuration(proto::kMinRunDuration).c_str(), FormatDuration(proto::kMaxRunDuration).c_str()));
}

// Everything one connection owns; the destructor releases it in order: the
// meter stops, the reader is told to end, the connection drops, the reader
// is joined.
class connection {
 public:
  connection(std::stop_token stop, Config& cfg, std::unique_ptr<WsConn> conn, const Hooks& hooks)
      : stop_(std::move(stop)),
        cfg_(cfg),
        conn_(std::move(conn)),
        meter_(hooks.NewSampler ? hooks.NewSampler : sys::NewSystemSampler),
        onStop_(stop_, [this] { quit_.request_stop(); }) {}

  ~connection() {
    meter_.halt();
    // The reader is ended by the closed queue and the dropped socket, and
    // joined before the stop request: a stop request running the reader's
    // stop callback while the reader removes it makes the reader wait for
    // the callback to finish, a wait that MinGW's standard library can miss
    // (the program then never ends).
    incoming_.Close();
    conn_->Drop();
    if (reader_.joinable()) reader_.join();
    quit_.request_stop();
  }

  Error Play() {
    reader_ = std::thread([this] { read(); });
    bool matched = false;
    int you = 0;
    for (;;) {
      auto next = incoming_.Pop();
      if (!next) return disconnected();
      proto::Msg& msg = *next;
      if (msg.Type == proto::kTypeNotice) {
        cfg_.Logf("サーバー: " + sanitize(msg.Error));
        if (cfg_.Search && !matched && !cfg_.Loop) return Error(msg.Error);
      } else if (msg.Type == proto::kTypeError) {
        return Error("サーバー: " + msg.Error);
      } else if (msg.Type == proto::kTypeMatch && msg.Match) {
        const proto::Match& m = *msg.Match;
        if (cfg_.Host && m.Ghost) return Error("live-only mode refused a ghost match");
        if (m.You != 0 && m.You != 1) return Error(Sprintf("サーバーの対戦情報が不正: you=%d", m.You));
        if (Error e = checkRuns(m.Runs, m.Duration)) return e;
        you = m.You;
        meter_.start();
        cfg_.Logf(matchLine(m));
        matched = true;
      } else if (msg.Type == proto::kTypeStart && msg.Start) {
        if (Error e = checkRuns(msg.Start->Runs, msg.Start->Duration)) return e;
        auto result = runEvent(stop_, *conn_, cfg_.OnEvent, meter_, *msg.Start, cfg_);
        if (!result) {
          proto::Msg refusal;
          refusal.Type = proto::kTypeError;
          refusal.Error = result.error().text();
          (void)send(stop_, *conn_, refusal);
          if (stop_.stop_requested()) return ContextError(stop_);
          continue;
        }
        // A connection the reader saw end while the event ran is reported
        // as lost, not as the failure of the next write.
        if (readerEnded_.load(std::memory_order_acquire)) return disconnected();
        proto::Msg done;
        done.Type = proto::kTypeDone;
        done.Event = msg.Start->Event.Name;
        if (Error err = send(stop_, *conn_, done)) return err;
        proto::Msg answer;
        answer.Type = proto::kTypeResult;
        answer.Result = std::move(*result);
        if (Error err = send(stop_, *conn_, answer)) return err;
      } else if (msg.Type == proto::kTypeVerdict && msg.Verdict) {
        meter_.halt();
        report(you, cfg_, *msg.Verdict);
        if (cfg_.OnVerdict) cfg_.OnVerdict(you, *msg.Verdict);
        matched = false;
        if (!cfg_.Loop) {
          (void)conn_->Close(WsConn::kCloseNormal, "");
          return {};
        }
      }
    }
  }

 private:
  // The error of a connection whose reader has ended.
  Error disconnected() const {
    if (stop_.stop_requested()) return ContextError(stop_);
    return Error::Wrap("サーバーとの接続が切れた: ", readErr_);
  }

  // The reader task: every read of the connection. Every message goes to
  // OnEvent at once, so the screen and the recording see them in the order
  // they came; all but "peer" and "score" then wait in the incoming queue
  // for the match loop.
  void read() {
    for (;;) {
      auto payload = conn_->Read(quit_.get_token());
      if (!payload) {
        readErr_ = payload.error();
        break;
      }
      auto decoded = proto::Decode(*payload);
      if (!decoded) {
        (void)conn_->Close(WsConn::kCloseInvalidPayload, "failed to unmarshal JSON");
        readErr_ = decoded.error();
        break;
      }
      proto::Msg msg = std::move(*decoded);
      if (cfg_.OnEvent) cfg_.OnEvent(proto::AgentEvent{msg, false});
      if (msg.Type == proto::kTypePeer || msg.Type == proto::kTypeScore) continue;
      if (!incoming_.Push(std::move(msg), quit_.get_token())) break;
    }
    readerEnded_.store(true, std::memory_order_release);
    incoming_.Close();
  }

  std::stop_token stop_;
  Config& cfg_;
  std::unique_ptr<WsConn> conn_;
  meter meter_;
  std::stop_source quit_;  // ends the reader: requested on every way out
  std::stop_callback<std::function<void()>> onStop_;
  BoundedQueue<proto::Msg> incoming_{kIncomingCapacity};
  Error readErr_;  // set by the reader before it ends
  std::atomic<bool> readerEnded_{false};
  std::thread reader_;
};

}  // namespace

Error Run(std::stop_token stop, Config cfg) { return Run(std::move(stop), std::move(cfg), Hooks{}); }

Error Run(std::stop_token stop, Config cfg, const Hooks& hooks) {
  if (cfg.Host) {
    cfg.Loop = true;
    cfg.Search = false;
  }
  if (!cfg.Logf) cfg.Logf = [](std::string_view) {};

  cfg.Logf("下ごしらえ中(メモリ種目の 256MiB と 1GiB の表など)…");
  const auto began = std::chrono::steady_clock::now();
  if (Error err = hooks.Prepare ? hooks.Prepare(stop) : Prepare(stop)) return err;
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
  cfg.Logf(Sprintf("下ごしらえ完了 %.1fs", took.count()));

  auto dialed = hooks.Dial ? hooks.Dial(stop, cfg.URL) : WsConn::Dial(stop, cfg.URL);
  if (!dialed) return Error::Wrap("接続できない: ", dialed.error());
  std::unique_ptr<WsConn> conn = std::move(*dialed);
  conn->SetReadLimit(proto::kReadLimit);

  proto::Msg intro;
  intro.Type = proto::kTypeHello;
  intro.Hello = hello(cfg);
  if (Error err = send(stop, *conn, intro)) return err;
  if (cfg.Search) {
    proto::Msg search;
    search.Type = proto::kTypeSearch;
    search.Search = proto::SearchReq{.Duration = cfg.SearchDuration, .Runs = cfg.SearchRuns, .Mode = cfg.Mode};
    if (Error err = send(stop, *conn, search)) return err;
    cfg.Logf(Sprintf("接続しました: %s  相手を探しています", cfg.URL.c_str()));
  } else {
    cfg.Logf(Sprintf("接続しました: %s  相手を待っています", cfg.URL.c_str()));
  }
  if (cfg.OnConnected) cfg.OnConnected();

  connection s(stop, cfg, std::move(conn), hooks);
  return s.Play();
}

}  // namespace strelvane::agent
