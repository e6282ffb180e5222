// A program of build/bin on a pseudo-terminal, for tests that type at its
// prompts and read its screen as a terminal would receive it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace strelvane::support {

class PtyProcess {
 public:
  // Starts `program` of BinDir() with `args` on a new 120x36 terminal, its
  // environment from ChildEnvironment(dir).
  PtyProcess(const std::filesystem::path& dir, const std::string& program, const std::vector<std::string>& args);
  // Stops the program (SIGKILL) if it still runs.
  ~PtyProcess();
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  bool started() const { return pid_ > 0; }
  // Types `text` at the terminal ("\r" is Enter, "\x04" end of input at the
  // start of a line).
  void Type(const std::string& text);
  // Everything the program wrote so far.
  std::string Output();
  // Waits until the output contains `text` after its first `from` bytes;
  // false on timeout.
  bool WaitFor(const std::string& text, std::chrono::milliseconds timeout, size_t from = 0);
  // The exit status (128 + the signal for a killed program), or nullopt when
  // it did not end within `timeout`.
  std::optional<int> Wait(std::chrono::milliseconds timeout);

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::mutex mu_;
  std::string output_;
  std::jthread reader_;
};

}  // namespace strelvane::support
