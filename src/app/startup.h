// The client's start-up: parse the command line, prepare the console, load
// the settings and take exactly one path (version, replay, standby, one match
// or the menu). main() only forwards to Start, so tests can run it whole.
#pragma once

#include <ostream>
#include <span>
#include <stop_token>
#include <string>

#include "app/config.h"
#include "app/menu.h"
#include "app/options.h"

namespace strelvane::app {

// Applies the display settings: the glyph set (ASCII when `ascii`) and the
// language (the saved one, replaced by a non-empty `langOverride`).
void applyTheme(const config& cfg, bool ascii, const std::string& langOverride);

// The same for a changed settings record (the settings dialog): its ASCII
// switch and language, with the --lang of this run still taking precedence.
void applyTheme(const config& cfg);

// Runs the program with the arguments after its name and returns the exit
// status. `stop` is requested by Ctrl-C. `renew` makes the context of each
// match the menu starts, which the next Ctrl-C stops; without it `stop` serves
// them all.
int Start(std::span<const std::string> args, const GetEnv& getenv, std::ostream& out, std::ostream& err,
          std::stop_token stop, const newContext& renew = {});

}  // namespace strelvane::app
