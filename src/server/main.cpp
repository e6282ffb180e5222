// zentrik-server: the match server. Parses the options, starts the server and
// serves until SIGINT or SIGTERM; with --export-ghosts it prints a ghost file
// instead.
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "server/ghost_file.h"
#include "server/log.h"
#include "server/server.h"
#include "sys/interrupt.h"
#include "sys/version.h"

// Acts on the parsed options, where the first branch that applies wins: help, then version, then
// ghost export, then the server itself. The first three return before any signal handling or
// server exists. Errors go to standard error; the exit code is 2 for options that do not parse and
// 1 for work that fails. The server path has a fixed order: hold the stop signals, start, block
// until one comes, stop.
int main(int argc, char** argv) {
  using namespace strelvane;
  // The views point into argv, which lasts as long as main; argv[0], the program name, is skipped.
  std::vector<std::string_view> args(argv + 1, argv + argc);
  auto options = server::ParseOptions(args);
  if (!options) {
    fprintf(stderr, " %s\n%s", options.error().text().c_str(), server::Usage().c_str());
    return 2;
  }
  if (options->help) {
    fputs(server::Usage().c_str(), stdout);
    return 0;
  }
  if (options->version) {
    printf("zentrik-server %s\n", sys::String().c_str());
    return 0;
  }
  if (options->exportGhosts > 0) {
    std::string db = options->db;
    if (db.empty()) {
      auto path =
          server::DefaultDatabasePath([](const char* name) -> const char* { return std::getenv(name); });
      if (!path) {
        fprintf(stderr, " %s\n", path.error().text().c_str());
        return 1;
      }
      db = *path;
    }
    server::StorageOptions storageOptions;
    storageOptions.poolSize = options->dbPool;
    auto storage = server::Storage::Open(db, storageOptions);
    if (!storage) {
      fprintf(stderr, " %s\n", storage.error().text().c_str());
      return 1;
    }
    auto file = server::ExportGhosts(**storage, options->exportGhosts);
    if (!file) {
      fprintf(stderr, " %s\n", file.error().text().c_str());
      return 1;
    }
    fputs(file->c_str(), stdout);
    return 0;
  }
  sys::holdStopSignals();

  auto srv = server::Server::Start(*options);
  if (!srv) {
    fprintf(stderr, " %s\n", srv.error().text().c_str());
    return 1;
  }
  server::Logf("stopping (%s)", sys::waitStopSignal().c_str());
  (*srv)->Stop();
  return 0;
}
