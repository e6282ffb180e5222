// The client's start-up: parse the command line, prepare the console, load
// the settings and take exactly one path (version, replay, standby, one match
// or the menu). main() only forwards to Start, so tests can run it whole.
#pragma once

#include <ostream>
#include <span>
#include <stop_token>
#include <string>

#include "app/options.h"

namespace strelvane::app {

// Runs the program with the arguments after its name and returns the exit
// status. `stop` is requested by Ctrl-C.
int Start(std::span<const std::string> args, const GetEnv& getenv, std::ostream& out, std::ostream& err,
          std::stop_token stop);

}  // namespace strelvane::app
