// A program of build/bin run in a pseudo-terminal, as a player would run it:
// its output is read into a terminal model, keys are typed into it (Ctrl-C
// included, which the terminal turns into SIGINT), its exit status is kept.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/term_screen.h"

namespace strelvane::support {

class PtyProcess {
 public:
  // Starts `program` of BinDir() with `args` on a terminal of `cols` x
  // `rows`; HOME and the XDG directories point into `dir`.
  PtyProcess(const std::filesystem::path& dir, const std::string& program, const std::vector<std::string>& args,
             int cols = 100, int rows = 40);
  // Kills the program if it still runs.
  ~PtyProcess();
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  bool started() const { return pid_ > 0; }
  // Types `keys` ("\x03" is Ctrl-C).
  void Type(const std::string& keys);
  // The exit status, or nullopt when it did not end within `timeout`; once
  // there is one, Screen() holds all the program wrote.
  std::optional<int> Wait(std::chrono::milliseconds timeout);
  // What the terminal shows and everything written to it.
  const TermScreen& Screen() const { return screen_; }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  std::optional<int> status_;
  TermScreen screen_;
  std::jthread reader_;
};

}  // namespace strelvane::support
