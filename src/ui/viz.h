// The workload pictures inside each lane of the race view: what the machine
// is doing in the current event, drawn from the lane's live figures only.
// Every picture is a pure function of its inputs (the hop order is cached but
// depends on the cell count alone), so replays and snapshots look the same
// as the live screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "proto/records.h"

namespace strelvane::ui {

// The figures one picture is drawn from.
struct vizInputs {
  std::string kind;  // the event's workload kind: "prime", "memlat", ...
  int threads = 1;   // the lane's worker threads for this event
  double frac = 0;   // the lane's progress, 0 to 1
  uint64_t chunks = 0;
  double t = 0;     // seconds since the event started on this screen
  double rate = 0;  // chunks per second
  int socket = 0;   // 0 the whole machine, 1..4 one package's share
  int width = 0;    // columns
  int height = 0;   // lines
};

// Exactly `height` lines (at least one) for an area at least 8 wide; an
// unknown kind draws a progress bar.
std::vector<std::string> viz(vizInputs in);

// The picture of a lane, split side by side into one picture per processor
// package (up to four, with "CPU n" headings) for an all-core event on a
// multi-package machine when each part gets at least 12 columns.
std::vector<std::string> vizSockets(const proto::Hello& player, std::string_view mode, const vizInputs& in);

}  // namespace strelvane::ui
