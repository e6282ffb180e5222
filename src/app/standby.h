// Standby: the program stays available as a host on the match server, plays
// every match it is paired for, shows each result for 30 seconds and waits
// again, reconnecting after every failure, until Ctrl-C.
#pragma once

#include <filesystem>
#include <stop_token>
#include <string_view>

#include "app/match_shell.h"
#include "app/session.h"
#include "base/error.h"

namespace strelvane::app {

// The host-state file of this server, name and machine in the settings
// directory: "live-only-" and the first 8 bytes of the SHA-256 of server, a
// zero byte, name, a zero byte and machine, as 16 hex digits, ".json".
std::filesystem::path standbyStatePath(const session& s);

// Runs standby in `mode` ("ranked" or "live") until `stop` is requested, then
// returns errMatchCanceled(), or "cannot finish recording: ..." when the
// recording could not be completed. Fails at once, before touching the
// screen, with the host session's error; with the recording's error when
// --record names a file that cannot be made. Each completed match is written
// to the history (and the match log) once; the --duration and --runs
// overrides are not used. Without a screen the reconnect notices go to
// `out` as lines too.
Error playStandby(session& s, std::string_view mode, std::stop_token stop, const matchIO& io);

}  // namespace strelvane::app
