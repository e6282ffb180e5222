// The match agent: plays matches over one connection to the match server. It
// prepares the workloads, connects, introduces the machine, asks to be paired
// (or waits as a standby host), runs every event the server starts, streams
// progress, answers with results and reports the verdict. It owns no screen:
// what it sees goes to the caller's callbacks, its log lines to `Logf`.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "agent/ws_client.h"
#include "base/duration.h"
#include "base/error.h"
#include "proto/agent_event.h"
#include "proto/records.h"
#include "sys/telemetry.h"

namespace strelvane::agent {

// The settings of one Run (taken by value).
struct Config {
  std::string URL;      // server WebSocket URL
  std::string Name;     // Hello.name
  std::string Machine;  // Hello.machine; empty: none
  int Threads = 0;      // worker threads for "multi" events; also Hello.threads
  bool Loop = false;    // after a verdict keep the connection for the next match
  // A standby host session; when present Loop is forced on and Search off.
  std::optional<proto::HostInfo> Host;
  bool Search = false;  // send a search request after the hello
  Duration SearchDuration{};
  int SearchRuns = 0;
  std::string Mode;  // "ranked", "casual" or "live"
  // The installation's identity secret; the hello carries the key derived
  // from it for this server (see identity_key.h). Empty: no key.
  std::string IdentitySecret;

  // Every log line, one finished line per call (Japanese texts). None: the
  // lines are discarded.
  std::function<void(std::string_view line)> Logf;
  // After each verdict: this client's player index and the verdict.
  std::function<void(int you, const proto::Verdict& verdict)> OnVerdict;
  // Every received message and every own progress message. Called from the
  // caller's thread, the reader task and the run driver's progress task,
  // possibly at the same time.
  std::function<void(const proto::AgentEvent& event)> OnEvent;
  // Once the hello (and search) were sent.
  std::function<void()> OnConnected;
};

// The machine-facing parts of Run that a caller may replace (tests use cheap
// ones, or a connection that fails where they want). Empty members take the
// defaults.
struct Hooks {
  // The one-time preparation, ended by a stop request with the context's
  // error; default: Prepare(stop).
  std::function<Error(const std::stop_token& stop)> Prepare;
  // A new telemetry source for the meter; default: the Linux sampler.
  std::function<std::unique_ptr<sys::Sampler>()> NewSampler;
  // Opens the connection to the server; default: WsConn::Dial.
  std::function<Result<std::unique_ptr<WsConn>>(std::stop_token stop, std::string_view url)> Dial;
};

// Plays until the match ends (with Loop: until the connection or the context
// ends). Empty only after a verdict in one-match operation.
Error Run(std::stop_token stop, Config cfg);
Error Run(std::stop_token stop, Config cfg, const Hooks& hooks);

}  // namespace strelvane::agent
