// The server's command line: every tunable of pairing and matches, with the
// defaults a public server runs with.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/duration.h"
#include "base/error.h"

namespace strelvane::server {

struct Options {
  std::string listen = "127.0.0.1:8470";  // address:port; port 0 lets the system choose
  std::string db;                          // SQLite file or postgres:// URL; empty: DefaultDatabasePath()
  std::string cluster;                     // redis://host:port of the cluster's Redis; empty: no cluster
  int dbPool = 4;                          // PostgreSQL connections at most
  Duration duration = std::chrono::seconds(10);
  int runs = 2;
  Duration leadIn = std::chrono::seconds(5);
  Duration hostsAfter = std::chrono::seconds(10);
  Duration ghostAfter = std::chrono::seconds(25);
  Duration rankedOpenAfter = std::chrono::seconds(120);
  Duration searchTimeout = std::chrono::minutes(10);
  // Chunks re-computed per run; 0: none. 40 catches a result with 5 % fake
  // values in both runs of an event 98 times in 100 (0.952^80 = 0.02).
  int verifySample = 40;
  int maxConnections = 0;           // open connections at once; 0: from the open-file limit
  // Connections without a hello from one address; 0: no limit (behind a proxy).
  int maxPendingPerAddress = 32;
  Duration requestTimeout = std::chrono::seconds(5);  // from the TCP connection to its HTTP request
  Duration helloTimeout = std::chrono::seconds(10);   // from the upgrade to a valid hello
  // Spectators of the live feeds: of one match, and of all feeds together.
  int spectatorsPerMatch = 1000;
  int spectators = 10000;
  std::vector<std::string> events;  // events to play; empty: the whole catalogue
  // The folder of ghost files imported when the storage holds no ghost;
  // empty: DefaultGhostFolder().
  std::string ghosts;
  int exportGhosts = 0;  // a match whose ghosts to print as a ghost file instead of serving; 0: serve
  std::string manifest;  // the version manifest file; empty: none published
  bool help = false;
  bool version = false;
};

// The two halves of a --listen value "host:port"; brackets around an IPv6
// host are removed and an empty host means every address.
struct ListenAddress {
  std::string host;
  std::string port;
};

// Splits a --listen value; the port must be a number from 0 to 65535.
Result<ListenAddress> SplitListen(std::string_view listen);

// Parses the arguments after the program name. Options take one or two
// dashes and "-name value" or "-name=value"; a stray argument is an error.
Result<Options> ParseOptions(const std::vector<std::string_view>& args);

// The usage listing printed for --help and after an option error.
std::string Usage();

// The shipped ghosts of the server whose program file is `program`:
// "ghosts" beside it when that folder exists (build/bin/ghosts, where the
// build copies the repository's src/server/ghosts), else the installed
// share/zentrik-server/ghosts under the prefix the program sits in
// (/usr/bin/zentrik-server: /usr/share/zentrik-server/ghosts).
std::string GhostFolderFor(const std::filesystem::path& program);

// GhostFolderFor the running program.
std::string DefaultGhostFolder();

// $XDG_DATA_HOME/zentrik/zentrik.db, else ~/.local/share/zentrik/zentrik.db.
// `getenv` is passed in so that tests need not change the environment.
Result<std::string> DefaultDatabasePath(const std::function<const char*(const char*)>& getenv);

}  // namespace strelvane::server
