// The result file of `solo --json`: every run of every event with its seed
// and final hash (and its chunk values when asked), the machine's system
// facts as a match's hello gives them, the catalogue version and the tool's
// version. `chain FILE` reads it back to re-check the runs.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/duration.h"
#include "base/error.h"
#include "proto/records.h"
#include "solo_result.h"

namespace strelvane::tool {

struct SoloFile {
  std::string version;   // the tool's version text
  std::string bench;     // the catalogue version
  bool complete = true;  // false: stopped (Ctrl-C) before its last run
  std::string startedAt;  // RFC 3339
  proto::Hello system;   // the system facts of the hello (no name, no machine)
  int threads = 0;       // threads for all-core events
  Duration duration{};   // one run
  int runs = 0;          // runs per event
  std::vector<EventOutcome> events;
};

// The file's JSON text (one line, with a final newline).
std::string encodeSoloFile(const SoloFile& file);

// Reads a file written by encodeSoloFile; errors name what is wrong.
Result<SoloFile> readSoloFile(const std::filesystem::path& path);

}  // namespace strelvane::tool
