// The one-line match log of --log and the connection log (connection.log in
// the settings directory): tab-separated lines, one per completed match and
// one per match that ended in an error.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "app/session.h"
#include "base/error.h"
#include "ui/model.h"

namespace strelvane::app {

// The match-log line of the match `u` shows (verdict present), written at
// `at`, with its line end.
std::string matchLogLine(const ui::UI& u, std::chrono::system_clock::time_point at) REQUIRES(u.mu);

// Appends that line to `path`; its folder is never made.
Error writeLog(const ui::UI& u, const std::filesystem::path& path) EXCLUDES(u.mu);

// How far the match had come: "before the match", "#28", "#28 hash run 2
// 3.4s", "... finished".
std::string disconnectWhere(const ui::UI& u) EXCLUDES(u.mu);

// Appends a connection-log line for `err` and returns the suffix the caller
// adds to the error it reports ("\n (recorded in PATH)"); empty when the log
// could not be written.
std::string logDisconnect(const session& s, const ui::UI& u, const Error& err) EXCLUDES(u.mu);

}  // namespace strelvane::app
