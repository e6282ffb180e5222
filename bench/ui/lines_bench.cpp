// The render task's work per frame on a busy race screen, 200 x 60 with the
// side panel: building the lines (`lines`, budget 30 ms, aim under 2 ms) in
// each event of the catalogue, so that every workload picture is drawn, and
// the bytes `frame` writes per frame while progress arrives ten times a
// second from both lanes.
#include <benchmark/benchmark.h>

#include <chrono>

#include "match/catalogue.h"
#include "ui/display.h"
#include "ui/model.h"
#include "ui/screen.h"

namespace strelvane::ui {
namespace {

using namespace std::chrono_literals;

const Time kT0 = std::chrono::sys_days{std::chrono::year{2026} / 1 / 1};

proto::Match raceMatch() {
  proto::Match m;
  m.ID = 31337;
  m.You = 0;
  for (int p = 0; p < 2; ++p) {
    proto::Hello& h = m.Players[static_cast<size_t>(p)];
    h.Name = p == 0 ? "alice" : "bob";
    h.Machine = p == 0 ? "workstation" : "";
    h.OS = "linux";
    h.Arch = "amd64";
    h.NumCPU = p == 0 ? 32 : 16;
    h.Sockets = p == 0 ? 2 : 1;
    h.CPU = p == 0 ? "Intel(R) Xeon(R) Gold 6248R CPU @ 3.00GHz" : "AMD Ryzen 9 7950X 16-Core Processor";
    h.Threads = h.NumCPU;
  }
  for (const match::Event& e : match::Catalogue()) m.Events.push_back(e);
  m.Duration = 10s;
  m.Runs = 2;
  m.LeadIn = 5s;
  m.Ranked = true;
  return m;
}

proto::AgentEvent message(proto::Msg msg, bool self = false) { return {std::move(msg), self}; }

// A record at the start of event `current` (0-based), the events before it
// scored. `*now` drives its clock.
std::unique_ptr<UI> busyRace(const Time* now, size_t current) {
  std::unique_ptr<UI> u = newUI();
  {
    MutexLock lock(u->mu);
    u->clock = [now] { return *now; };
  }
  u->setSize(200, 60);
  proto::Msg match;
  match.Type = "match";
  match.Match = raceMatch();
  u->handle(message(match));
  for (size_t i = 0; i <= current; ++i) {
    proto::Msg start;
    start.Type = "start";
    start.Start = proto::Start{.Event = match.Match->Events[i], .Seed = i, .Duration = 10s, .Runs = 2};
    u->handle(message(start));
    if (i == current) break;
    proto::Msg score;
    score.Type = "score";
    score.Score = proto::EventScore{};
    score.Score->Event = match.Match->Events[i].Name;
    score.Score->Rate = {1234.5 + static_cast<double>(i), 1200.25};
    score.Score->Winner = static_cast<int>(i % 2);
    score.Score->Margin = 2.8;
    u->handle(message(score));
  }
  return u;
}

// Reports for both lanes at time `tick` (tenths of a second into the run).
void progressAt(UI& u, const std::string& event, int tick) {
  for (int own = 0; own < 2; ++own) {
    proto::Msg msg;
    msg.Type = own == 1 ? "progress" : "peer";
    msg.Progress = proto::Progress{
        event, 1, static_cast<uint64_t>(tick) * (own == 1 ? 130 : 127), std::chrono::milliseconds(tick * 100),
        proto::Tele{.CPU = 90.0 + tick % 10, .MHz = 4000.0 + tick % 50, .TempC = 60.0 + tick % 30}};
    u.handle(message(msg, own == 1));
  }
}

// Argument: the running event's index in the catalogue; the title card is
// over and both lanes are half way through their second run.
void BM_LinesRace(benchmark::State& state) {
  Display() = DisplayState{true, "en", false};
  Time now = kT0;
  const auto current = static_cast<size_t>(state.range(0));
  std::unique_ptr<UI> u = busyRace(&now, current);
  const std::string event = match::Catalogue()[current].Name;
  state.SetLabel(event);
  now += 5s;
  progressAt(*u, event, 50);
  size_t lineCount = 0;
  for (auto _ : state) {
    now += 1ms;  // the header clock changes every frame
    std::vector<std::string> lines = u->lines();
    lineCount = lines.size();
    benchmark::DoNotOptimize(lines);
  }
  state.counters["lines"] = static_cast<double>(lineCount);
}
BENCHMARK(BM_LinesRace)
    ->DenseRange(0, static_cast<int64_t>(match::Catalogue().size()) - 1)
    ->Unit(benchmark::kMicrosecond);

void BM_FrameBytesDuringRace(benchmark::State& state) {
  Display() = DisplayState{true, "en", false};
  Time now = kT0;
  std::unique_ptr<UI> u = busyRace(&now, 3);
  const std::string event = match::Catalogue()[3].Name;
  now += 2s;  // past the title card
  screen scr;
  scr.frame(u->lines());  // the first, whole frame is not part of the race
  int tick = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    now += 100ms;
    progressAt(*u, event, ++tick % 100);
    bytes += scr.frame(u->lines()).size();
  }
  state.counters["bytes_per_frame"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FrameBytesDuringRace)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace strelvane::ui

BENCHMARK_MAIN();
