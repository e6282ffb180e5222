// solo: measures this machine without an opponent. The tables are prepared
// once, then the catalogue's events run in order through the run driver, on
// the threads a match would use, each with a fresh secure seed; a results
// table follows, with the standing among the server's stored results when the
// server answers.
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <stop_token>

#include "agent/hello.h"
#include "agent/prepare.h"
#include "args.h"
#include "base/format.h"
#include "base/json.h"
#include "commands.h"
#include "engine/threads.h"
#include "match/catalogue.h"
#include "solo_progress.h"
#include "site/default_server.h"
#include "solo_file.h"
#include "solo_options.h"
#include "solo_standing.h"
#include "solo_table.h"
#include "sys/console.h"
#include "sys/file.h"
#include "sys/interrupt.h"
#include "sys/random.h"
#include "sys/sysinfo.h"
#include "sys/version.h"

namespace strelvane::tool {
namespace {

// The match server when --server is not given, as the client finds it.
std::string defaultServer() {
  const char* env = std::getenv("ZENTRIK_SERVER");
  return env != nullptr && *env != '\0' ? env : site::DefaultServer(STRELVANE_DEFAULT_SERVER);
}

Result<uint64_t> secureSeed() {
  uint8_t bytes[8];
  if (!sys::SecureRandom(bytes)) return Fail("the system's secure random source failed");
  uint64_t seed = 0;
  for (uint8_t b : bytes) seed = seed << 8 | b;
  return seed;
}

// Every run of one event, until the last or a stop request.
Error playEvent(std::stop_token stop, const SoloOptions& opts, ProgressLine& progress, EventOutcome& o) {
  auto workload = match::Workload(o.event.Name);
  if (!workload) return workload.error();
  if (Error e = (*workload)->Unavailable()) {
    o.unavailable = e.text();
    progress.Unavailable(o.event, o.unavailable);
    return {};
  }
  auto seed = secureSeed();
  if (!seed) return seed.error();
  o.seed = *seed;
  progress.Event(o.event, o.threads, o.seed);
  for (int i = 0; i < opts.runs; ++i) {
    engine::Options options;
    options.Seed = o.seed;
    options.Run = i;
    options.Threads = o.threads;
    options.Duration = opts.duration;
    options.OnProgress = [&, i](uint64_t chunks, Duration elapsed) { progress.Update(i, opts.runs, chunks, elapsed); };
    engine::RunResult run = engine::Run(stop, **workload, options);
    if (stop.stop_requested()) {
      progress.Stopped();
      return {};
    }
    progress.Done(run, opts.runs, o.event.Kind);
    if (!opts.values) run.Values.clear();
    o.runs.push_back(std::move(run));
  }
  return {};
}

}  // namespace

int SoloCommand(std::string_view usage, Args args) {
  auto parsed = ParseSoloOptions(args, defaultServer());
  if (!parsed) return UsageError(usage, parsed.error());
  const SoloOptions& opts = *parsed;
  const int cpus = sys::LogicalCPUs();
  // The thread rule of a match: --threads resolved for this machine once (the
  // count a hello announces), then per event by its mode.
  auto threads = engine::ResolveThreads("multi", opts.threads, cpus);
  if (!threads) return UsageError(usage, threads.error());

  std::stop_source source;
  sys::InterruptStop interrupt(source);
  const std::stop_token stop = source.get_token();

  SoloFile file;
  file.version = sys::String();
  file.bench = match::BenchVersion();
  file.startedAt = FormatRFC3339(std::chrono::system_clock::now());
  agent::Config cfg;
  cfg.Threads = *threads;
  file.system = agent::hello(cfg);
  file.threads = *threads;
  file.duration = opts.duration;
  file.runs = opts.runs;

  std::cout << Sprintf("solo: %s, %d logical CPUs; all-core events on %d threads; %d run%s of %s per event\n",
                       file.system.CPU.empty() ? "unknown processor" : file.system.CPU.c_str(), cpus, *threads,
                       opts.runs, opts.runs == 1 ? "" : "s", FormatDuration(opts.duration).c_str());
  std::cout << "preparing the benchmark tables..." << std::flush;
  const auto prepStart = std::chrono::steady_clock::now();
  agent::Prepare(opts.events);
  std::cout << Sprintf(" %.1fs\n",
                       std::chrono::duration<double>(std::chrono::steady_clock::now() - prepStart).count())
            << std::flush;

  ProgressLine progress(std::cout, sys::isTerminal(sys::stream::output));
  for (const match::Event& e : opts.events) {
    if (stop.stop_requested()) break;
    EventOutcome& o = file.events.emplace_back();
    o.event = e;
    o.threads = engine::ResolveThreads(e.Mode, *threads, cpus).value_or(1);
    if (Error err = playEvent(stop, opts, progress, o)) return Failure(err);
  }
  file.complete = !stop.stop_requested();

  int status = 0;
  if (!opts.json.empty()) {
    if (Error e = sys::replaceFile(opts.json, encodeSoloFile(file))) {
      Failure(e);
      status = 1;
    }
  }
  // A stopped run ends at once: no questions to the server.
  std::vector<std::optional<proto::Standing>> standings;
  if (file.complete) standings = fetchStandings(opts.server, file.system.CPU, file.events, stop);
  std::cout << "\n" << resultsTable(file.events, standings);
  if (!file.complete) {
    size_t runs = 0;
    for (const EventOutcome& o : file.events) runs += o.runs.size();
    std::string where = opts.json.empty() ? "" : " in " + opts.json + ", marked incomplete";
    std::cerr << "strelvane-tool: stopped; " << runs << " finished run" << (runs == 1 ? "" : "s") << " kept" << where
              << "\n";
    return 1;
  }
  return status;
}

}  // namespace strelvane::tool
