// The standby host's session, kept in a small JSON file so that the same
// session identifier and start time are announced across program starts for
// as long as the same player stays on the same server.
#pragma once

#include <filesystem>
#include <string>

#include "base/error.h"
#include "proto/records.h"

namespace strelvane::agent {

// The host-state file's record.
struct hostState {
  std::string Server;   // server
  std::string Name;     // name
  std::string Machine;  // machine; empty when none
  proto::HostInfo Info;  // host: session and started_at (no mode in the file)
};

// The file's text: two-blank indented JSON, no line end after the object.
std::string encodeHostState(const hostState& state);

// The session stored at `path` for this server, name and machine; the file is
// created with a new session (16 secure random bytes as 32 lower-case hex
// digits, started now) when there is none. A file of another server, name or
// machine, a file that does not decode or lacks its start time, and a session
// identifier that is not 16 bytes of hex are refused and left untouched; the
// error names the file to remove or move for a new session. The returned
// record has no mode: the caller sets it.
Result<proto::HostInfo> HostSession(const std::filesystem::path& path, const std::string& server,
                                    const std::string& name, const std::string& machine);

// Creates the file at `path` holding `state`: the missing folders (0700), a
// temporary file beside it (0600), written and flushed, then moved into place
// only when nothing is there yet. When another process created the file
// first, the error is "host state appeared while creating it: PATH" and that
// file stays as it is. No temporary file survives a failure.
Error createHostState(const std::filesystem::path& path, const hostState& state);

}  // namespace strelvane::agent
