#include "agent/run_event.h"

#include <algorithm>
#include <thread>

#include "agent/queue.h"
#include "base/cancel.h"
#include "base/format.h"
#include "engine/run.h"
#include "engine/threads.h"
#include "match/catalogue.h"
#include "proto/codec.h"

namespace strelvane::agent {

strelvane::Result<proto::Result> runEvent(std::stop_token stop, WsConn& conn,
                                          const std::function<void(const proto::AgentEvent&)>& onEvent,
                                          const meter& tele, const proto::Start& start, const Config& cfg) {
  const std::string& name = start.Event.Name;
  auto workload = match::Workload(name);
  if (!workload) return Fail(workload.error());
  // cfg.Threads is already a count (the hello announced it), so a "multi"
  // event takes it as it is, at least 1; an event of another mode runs on one.
  const Result<int> resolved = engine::ResolveThreads(start.Event.Mode, std::max(cfg.Threads, 1), 1);
  const int threads = resolved ? *resolved : 1;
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
    engine::Options options;
    options.Seed = start.Seed;
    options.Run = i;
    options.Threads = threads;
    options.Duration = start.Duration;
    options.OnProgress = [&, i](uint64_t chunks, Duration elapsed) {
      proto::Msg msg;
      msg.Type = proto::kTypeProgress;
      msg.Progress = proto::Progress{.Event = name, .Run = i, .Chunks = chunks, .Elapsed = elapsed, .Tele = tele.get()};
      if (onEvent) onEvent(proto::AgentEvent{msg, true});
      progress.Offer(std::move(msg));
    };
    engine::RunResult run = engine::Run(stop, **workload, options);
    if (stop.stop_requested()) {
      finish();
      return Fail(ContextError(stop));
    }
    cfg.Logf(Sprintf("  %s %d/%d回目: %llu chunks  %.2f/s", PadRight(name, 14).c_str(), i + 1, start.Runs,
                     static_cast<unsigned long long>(run.Chunks), run.Rate));
    result.Runs.push_back(std::move(run));
  }
  finish();
  return result;
}

}  // namespace strelvane::agent
