// The command line of `solo`: threads, run length and count, the events, the
// result file and the server to compare with.
#pragma once

#include <string>
#include <vector>

#include "base/duration.h"
#include "base/error.h"
#include "commands.h"
#include "match/catalogue.h"

namespace strelvane::tool {

struct SoloOptions {
  int threads = 0;  // for all-core events: 0 every logical CPU, -N all but N
  Duration duration = std::chrono::seconds(10);  // one run, as in a match
  int runs = 2;                                  // runs per event, as in a match
  std::vector<match::Event> events;              // in catalogue order
  std::string json;                              // result file; empty: none
  bool values = false;                           // chunk values in the file
  std::string server;                            // match server URL
};

// Parses the arguments after "solo". `server` is the URL used when --server
// is not given.
Result<SoloOptions> ParseSoloOptions(Args args, std::string server);

}  // namespace strelvane::tool
