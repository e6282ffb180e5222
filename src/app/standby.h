// Standby: the program stays available as a host on the match server, plays
// every match it is paired for, shows each result for 30 seconds and waits
// again, reconnecting after every failure, until Ctrl-C.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <ostream>
#include <stop_token>
#include <string_view>

#include "agent/agent.h"
#include "app/session.h"
#include "base/error.h"
#include "ui/model.h"
#include "ui/render.h"

namespace strelvane::app {

// How standby is shown.
struct standbyIO {
  // Draw the screens through `render`. Off when the output is not a terminal:
  // then no frames and no escapes; the agent's log lines and the reconnect
  // notices go to `out` one per line instead.
  bool screen = true;
  ui::renderIO render;
  std::ostream* out = &std::cout;
  // Where history and match-log failures are reported.
  std::ostream* err = &std::cerr;
  // The agent's machine hooks (tests use cheap ones).
  agent::Hooks hooks;
  // The screen's clock; empty: the wall clock.
  std::function<ui::Time()> clock;
};

// The host-state file of this server, name and machine in the settings
// directory: "live-only-" and the first 8 bytes of the SHA-256 of server, a
// zero byte, name, a zero byte and machine, as 16 hex digits, ".json".
std::filesystem::path standbyStatePath(const session& s);

// Runs standby in `mode` ("ranked" or "live") until `stop` is requested, then
// returns errMatchCanceled(). Fails at once, before touching the screen, with
// the host session's error; with the recording's error when --record names a
// file that cannot be made. Each completed match is written to the history
// (and the match log) once; the --duration and --runs overrides are not used.
Error playStandby(session& s, std::string_view mode, std::stop_token stop, const standbyIO& io);

}  // namespace strelvane::app
