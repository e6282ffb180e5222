// A server's message handling fed an arbitrary sequence of messages: the
// lobby and its matches, with four clients and a clock the input moves.
//
// The input is lines; the first character says what happens:
//   0..3 JSON   client 0..3 sends the message (lines that are not a message
//               are skipped: the connection closes on them)
//   a MS        the clock moves MS milliseconds (at most 10 minutes)
//   r           spawned work (verification, storage) runs
//   c N         client N's connection ends
//   t           a pairing pass
#include <unistd.h>

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/chain.h"
#include "proto/codec.h"
#include "server/lobby.h"
#include "server/scheduler.h"
#include "server/storage.h"

namespace {

using namespace strelvane;
using namespace strelvane::server;

class ManualScheduler : public Scheduler {
 public:
  struct Pending : Timer {
    std::chrono::steady_clock::time_point at;
    std::function<void()> fn;
    bool canceled = false;
    void Cancel() override { canceled = true; }
  };
  std::chrono::steady_clock::time_point Now() const override { return now_; }
  std::shared_ptr<Timer> After(Duration d, std::function<void()> fn) override {
    auto t = std::make_shared<Pending>();
    t->at = now_ + std::min(d, Duration(std::chrono::hours(24 * 365)));
    t->fn = std::move(fn);
    timers_.push_back(t);
    return t;
  }
  void Spawn(std::function<void()> fn) override { spawned_.push_back(std::move(fn)); }
  void Advance(Duration d) {
    now_ += d;
    for (size_t i = 0; i < timers_.size(); ++i) {
      auto t = timers_[i];
      if (!t->canceled && t->at <= now_) {
        t->canceled = true;
        t->fn();
      }
    }
  }
  void RunSpawned() {
    while (!spawned_.empty()) {
      auto fn = std::move(spawned_.front());
      spawned_.erase(spawned_.begin());
      fn();
    }
  }
  void Clear() {
    timers_.clear();
    spawned_.clear();
  }

 private:
  std::chrono::steady_clock::time_point now_{};
  std::vector<std::shared_ptr<Pending>> timers_;
  std::vector<std::function<void()>> spawned_;
};

class FakeClient : public Client {
 public:
  explicit FakeClient(uint64_t id) : id_(id) {}
  uint64_t Id() const override { return id_; }
  std::string Address() const override { return "fuzz"; }
  void Send(const proto::Msg& m) override { (void)proto::Encode(m); }
  void SendPeer(const proto::Msg& m) override { (void)proto::Encode(m); }
  void ExpectResult(const proto::ResultBounds&) override {}
  void Close() override { closing = true; }
  void SetHandler(std::shared_ptr<Handler> h) override { handler = std::move(h); }

  bool closing = false;
  bool ended = false;
  std::shared_ptr<Handler> handler;

 private:
  uint64_t id_;
};

// Values 3 x param + 1: cheap, and easy for the seeds to state.
class Triple : public engine::Workload {
 public:
  uint64_t ChunkParam(const engine::Hash& runSeed, uint64_t index) const override {
    return engine::chunkHashWord(runSeed, index) % 1000;
  }
  std::string Name() const override { return "triple/v1"; }
  std::unique_ptr<engine::Worker> NewWorker() const override {
    struct W : engine::Worker {
      uint64_t Compute(uint64_t p) override { return 3 * p + 1; }
    };
    return std::make_unique<W>();
  }
};

// One database for the whole run, in the temporary folder (WAL needs a file).
Storage& SharedStorage() {
  static std::unique_ptr<Storage> storage = [] {
    const auto path = std::filesystem::temp_directory_path() / ("fuzz_session-" + std::to_string(getpid()) + ".db");
    auto s = Storage::Open(path.string());
    if (!s) std::abort();
    return std::move(*s);
  }();
  return *storage;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Triple triple;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ManualScheduler sched;
  MatchServices svc;
  svc.scheduler = &sched;
  svc.storage = &SharedStorage();
  svc.workload = [](std::string_view) -> strelvane::Result<const engine::Workload*> { return &triple; };
  uint64_t counter = 0;
  svc.random = [&counter] { return ++counter * 0x9E3779B97F4A7C15ULL; };
  Options options;
  options.duration = std::chrono::milliseconds(20);
  options.runs = 2;
  options.leadIn = std::chrono::seconds(1);
  options.verifySample = 2;
  std::vector<proto::Event> events = {{"a-single", "single", "triple"}, {"b-multi", "multi", "triple"}};
  auto lobby = std::make_shared<Lobby>(options, svc, events, "fuzz");
  std::vector<std::shared_ptr<FakeClient>> clients;
  for (uint64_t id = 1; id <= 4; ++id) {
    clients.push_back(std::make_shared<FakeClient>(id));
    lobby->Add(clients.back());
  }
  const auto end = [&](FakeClient& c) {
    if (c.ended) return;
    c.ended = true;
    if (auto h = std::move(c.handler)) h->OnClosed(clients[c.Id() - 1]);
  };

  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    const std::string_view line = text.substr(pos, nl - pos);
    pos = nl + 1;
    if (line.empty()) continue;
    const char op = line[0];
    const std::string_view arg = line.substr(1);
    if (op >= '0' && op <= '3') {
      FakeClient& c = *clients[static_cast<size_t>(op - '0')];
      if (c.ended || !c.handler) continue;
      auto msg = proto::Decode(arg, proto::kReadLimit);
      if (!msg) {
        end(c);  // the connection closes on text that is not a message
        continue;
      }
      c.handler->OnMessage(clients[c.Id() - 1], std::move(*msg));
    } else if (op == 'a') {
      unsigned ms = 0;
      std::from_chars(arg.data(), arg.data() + arg.size(), ms);
      sched.Advance(std::chrono::milliseconds(std::min(ms, 600'000u)));
    } else if (op == 'r') {
      sched.RunSpawned();
    } else if (op == 'c' && !arg.empty()) {
      end(*clients[static_cast<size_t>(arg[0] - '0') % 4]);
    } else if (op == 't') {
      lobby->Tick();
    }
    // A connection closed by the server ends once its last write is out.
    for (auto& c : clients) {
      if (c->closing) end(*c);
    }
  }
  sched.RunSpawned();
  lobby->Stop();
  lobby->Release();
  for (auto& c : clients) c->handler.reset();
  sched.Clear();
  return 0;
}
