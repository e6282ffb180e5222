#include "agent/run_event.h"

#include <thread>

#include "agent/format.h"
#include "agent/queue.h"
#include "base/cancel.h"
#include "bench/run.h"
#include "match/catalogue.h"
#include "proto/codec.h"

namespace strelvane::agent {

strelvane::Result<proto::Result> runEvent(std::stop_token stop, WsConn& conn,
                                          const std::function<void(const Event&)>& onEvent, const meter& tele,
                                          const proto::Start& start, const Config& cfg) {
  const std::string& name = start.Event.Name;
  auto workload = match::Workload(name);
  if (!workload) return Fail(workload.error());
  const int threads = start.Event.Mode == "multi" ? cfg.Threads : 1;
  if (Error unavailable = (*workload)->Unavailable()) return Fail(unavailable);

  // The sender writes what the progress callback offers; a write error only
  // loses that message.
  NewestSlot<proto::Msg> progress;
  std::jthread sender([&] {
    while (auto msg = progress.Take()) (void)conn.Write(stop, proto::Encode(*msg));
  });
  auto finish = [&] {
    progress.Close();
    sender.join();
  };

  proto::Result result;
  result.Event = name;
  for (int i = 0; i < start.Runs; ++i) {
    bench::Options options;
    options.Seed = start.Seed;
    options.Run = i;
    options.Threads = threads;
    options.Duration = start.Duration;
    options.OnProgress = [&, i](uint64_t chunks, Duration elapsed) {
      proto::Msg msg;
      msg.Type = proto::kTypeProgress;
      msg.Progress = proto::Progress{.Event = name, .Run = i, .Chunks = chunks, .Elapsed = elapsed, .Tele = tele.get()};
      if (onEvent) onEvent(Event{msg, true});
      progress.Offer(std::move(msg));
    };
    bench::RunResult run = bench::Run(stop, **workload, options);
    if (stop.stop_requested()) {
      finish();
      return Fail(ContextError(stop));
    }
    cfg.Logf(Sprintf("  %-14s %d/%d回目: %llu chunks  %.2f/s", name.c_str(), i + 1, start.Runs,
                     static_cast<unsigned long long>(run.Chunks), run.Rate));
    result.Runs.push_back(std::move(run));
  }
  finish();
  return result;
}

}  // namespace strelvane::agent
