// Playing one match from the command line (--play): the match agent with its
// log lines written to the output, one per line, after a short header.
#pragma once

#include <iostream>
#include <ostream>
#include <stop_token>
#include <string_view>

#include "agent/agent.h"
#include "app/session.h"
#include "base/error.h"

namespace strelvane::app {

// The shell's cancellation error ("match canceled"): the user stopped a
// match, a replay or standby with Ctrl-C.
extern const ErrorKind kMatchCanceled;
Error errMatchCanceled();

// Plays one match in `mode` ("ranked", "casual" or "live", passed on
// unchecked). Empty after the verdict; errMatchCanceled() when `stop` was
// requested; otherwise the agent's error.
Error playMatch(session& s, std::string_view mode, std::stop_token stop, std::ostream& out = std::cout);
// The same with the agent's machine hooks replaced (tests use cheap ones).
Error playMatch(session& s, std::string_view mode, std::stop_token stop, std::ostream& out,
                const agent::Hooks& hooks);

}  // namespace strelvane::app
