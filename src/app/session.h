// The per-process record of the run's choices, made by the entry point and
// passed to the play flow, the menu and standby mode.
#pragma once

#include <optional>
#include <string>

#include "app/config.h"
#include "base/duration.h"

namespace strelvane::app {

struct session {
  std::string server;          // match server URL
  config cfg;                  // saved settings, changed by the options
  Duration dur{};              // 0: the server's default
  int runs = 0;                // 0: the server's default
  std::optional<int> threads;  // present only when --threads was given
  std::string logPath;         // match log; empty = none
  std::string record;          // recording path; empty = none

  // Worker threads for all-core events: `threads` when given, else the saved
  // setting, resolved for this machine; all logical CPUs when that fails.
  int threadCount() const;
};

}  // namespace strelvane::app
