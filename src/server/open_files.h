// The process's open-file limit, which bounds how many connections the server
// can hold: raised to the hard limit at start, less a reserve for the
// database, the log and the event loop.
#pragma once

namespace strelvane::server {

// Descriptors kept back from connections: SQLite's files, standard streams,
// the event loop's own descriptors, the listening socket.
inline constexpr int kReservedFiles = 64;

// Raises the soft open-file limit to the hard limit; the limit in force after.
int RaiseOpenFileLimit();

// --max-connections as given, or for 0 the open-file limit less the reserve
// (at least 1).
int ConnectionLimit(int option, int openFiles);

}  // namespace strelvane::server
