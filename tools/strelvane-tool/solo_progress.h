// What a solo run shows while it runs. On a terminal the running figures of
// the current run (event, run, elapsed time, chunks so far, rate) are one
// line redrawn in place; otherwise nothing is redrawn and no escape is
// written: one plain line per finished run.
#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>

#include "base/duration.h"
#include "engine/run.h"
#include "match/catalogue.h"

namespace strelvane::tool {

class ProgressLine {
 public:
  ProgressLine(std::ostream& out, bool terminal) : out_(out), terminal_(terminal) {}

  // An event begins: its name, threads and seed.
  void Event(const match::Event& event, int threads, uint64_t seed);
  // An event that cannot run here, and why.
  void Unavailable(const match::Event& event, std::string_view reason);
  // A live report of run `run` (from 0) of `runs`; drawn on a terminal only.
  // Called from the run driver's progress task.
  void Update(int run, int runs, uint64_t chunks, Duration elapsed);
  // The run is finished: its figures stay as a line.
  void Done(const engine::RunResult& result, int runs, std::string_view kind);
  // The run was stopped: the redrawn line, if any, is cleared.
  void Stopped();

 private:
  std::ostream& out_;
  bool terminal_;
  bool drawn_ = false;  // a redrawn line is on the terminal
};

}  // namespace strelvane::tool
