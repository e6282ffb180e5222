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

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "proto/codec.h"
#include "server/lobby.h"
#include "server/storage.h"
#include "support/fake_client.h"
#include "support/manual_scheduler.h"
#include "support/triple.h"

namespace {

using namespace strelvane;
using namespace strelvane::server;
using server::testing::FakeClient;
using server::testing::ManualScheduler;
using server::testing::Triple;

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
  std::array<bool, 4> ended{};  // the connection's end was delivered
  const auto end = [&](size_t c) {
    if (ended[c]) return;
    ended[c] = true;
    if (auto h = std::move(clients[c]->handler)) h->OnClosed(clients[c]);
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
      const size_t c = static_cast<size_t>(op - '0');
      if (ended[c] || !clients[c]->handler) continue;
      auto msg = proto::Decode(arg, proto::kReadLimit);
      if (!msg) {
        end(c);  // the connection closes on text that is not a message
        continue;
      }
      clients[c]->handler->OnMessage(clients[c], std::move(*msg));
    } else if (op == 'a') {
      unsigned ms = 0;
      std::from_chars(arg.data(), arg.data() + arg.size(), ms);
      sched.Advance(std::chrono::milliseconds(std::min(ms, 600'000u)));
    } else if (op == 'r') {
      sched.RunSpawned();
    } else if (op == 'c' && !arg.empty()) {
      end(static_cast<size_t>(arg[0] - '0') % 4);
    } else if (op == 't') {
      lobby->Tick();
    }
    for (size_t c = 0; c < clients.size(); ++c) {
      // What the server sent goes through the encoder, as on the wire.
      for (const auto& m : clients[c]->sent) (void)proto::Encode(m);
      for (const auto& m : clients[c]->peers) (void)proto::Encode(m);
      clients[c]->sent.clear();
      clients[c]->peers.clear();
      // A connection closed by the server ends once its last write is out.
      if (clients[c]->closed) end(c);
    }
  }
  sched.RunSpawned();
  lobby->Stop();
  lobby->Release();
  for (auto& c : clients) c->handler.reset();
  sched.Clear();
  return 0;
}
