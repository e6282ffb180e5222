// The client's own CPU use during an all-core event, as a share of one core.
// The event's worker threads are the measurement and are left out; what is
// measured is everything the client does around them for ten seconds of
// wall time: the render task drawing the race at 120 x 36 (or, with the output
// piped, nothing drawn), the meter sampling the machine every 500 ms, the
// progress sender encoding our progress ten times a second, and the agent
// passing our progress and the opponent's to the screen record. Goal: under
// 1 % of one core.
//
//   build/bench/client_cpu_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "agent/meter.h"
#include "match/catalogue.h"
#include "proto/codec.h"
#include "support/cpu_time.h"
#include "sys/telemetry.h"
#include "ui/display.h"
#include "ui/model.h"
#include "ui/render.h"

namespace strelvane {
namespace {

using namespace std::chrono_literals;

proto::Match allCoreMatch() {
  proto::Match m;
  m.ID = 4242;
  for (int p = 0; p < 2; ++p) {
    proto::Hello& h = m.Players[static_cast<size_t>(p)];
    h.Name = p == 0 ? "alice" : "bob";
    h.OS = "linux";
    h.Arch = "amd64";
    h.NumCPU = 16;
    h.Sockets = 1;
    h.CPU = "AMD Ryzen 9 7950X 16-Core Processor";
    h.Threads = 16;
  }
  for (const match::Event& e : match::Catalogue()) m.Events.push_back(e);
  m.Duration = 10s;
  m.Runs = 2;
  return m;
}

void BM_ClientShareOfOneCore(benchmark::State& state) {
  const bool screen = state.range(0) == 1;
  ui::Display() = ui::DisplayState{.color = true, .lang = "en", .ascii = false};
  for (auto _ : state) {
    auto u = ui::newUI();
    proto::Msg match;
    match.Type = "match";
    match.Match = allCoreMatch();
    u->handle({match, false});
    const proto::Event event = match.Match->Events[1];  // the all-core sieve
    proto::Msg start;
    start.Type = "start";
    start.Start = proto::Start{.Event = event, .Seed = 1, .Duration = 10s, .Runs = 2};
    u->handle({start, false});

    size_t written = 0;
    std::function<void()> stopRender = [] {};
    const double cpu0 = benchsupport::processCpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    if (screen) {
      stopRender =
          ui::startRender(*u, ui::renderIO{.write = [&written](std::string_view t) { written += t.size(); },
                                           .size =
                                               [] {
                                                 return sys::termDims{120, 36};
                                               }});
    }
    agent::meter meter(sys::NewSystemSampler);
    meter.start();
    size_t sent = 0;
    for (int tick = 1; tick <= 100; ++tick) {
      std::this_thread::sleep_until(wall0 + tick * 100ms);
      for (int own = 1; own >= 0; --own) {
        proto::Msg msg;
        msg.Type = own == 1 ? "progress" : "peer";
        msg.Progress = proto::Progress{event.Name, 0, static_cast<uint64_t>(tick) * (own == 1 ? 1300 : 1270),
                                       std::chrono::milliseconds(tick * 100), meter.get()};
        if (own == 1) sent += proto::Encode(msg).size();
        u->handle({msg, own == 1});
      }
    }
    meter.halt();
    stopRender();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const double cpu = benchsupport::processCpuSeconds() - cpu0;
    state.SetIterationTime(wall);
    state.counters["cpu_pct_of_one_core"] = 100 * cpu / wall;
    state.counters["bytes_drawn_per_s"] = static_cast<double>(written) / wall;
    state.counters["bytes_sent_per_s"] = static_cast<double>(sent) / wall;
  }
}
BENCHMARK(BM_ClientShareOfOneCore)
    ->ArgName("screen")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace strelvane

BENCHMARK_MAIN();
