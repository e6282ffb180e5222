// How many connections the server holds by default: the process's open-file
// limit (raised to the hard limit at start, sys/open_files.h) less a reserve
// for the database, the log and the event loop.
#pragma once

namespace strelvane::server {

// Descriptors kept back from connections: SQLite's files, standard streams,
// the event loop's own descriptors, the listening socket.
inline constexpr int kReservedFiles = 64;

// --max-connections as given, or for 0 the open-file limit less the reserve
// (at least 1).
int ConnectionLimit(int option, int openFiles);

}  // namespace strelvane::server
