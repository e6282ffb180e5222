// Child processes for tests of whole programs: the real programs of
// build/bin, their output in files, their environment pointed at a test
// folder; and zentrik-server on a port the system assigns.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace strelvane::support {

// The directory of the programs: $STRELVANE_BIN.
std::filesystem::path BinDir();

// This process's environment with HOME and the XDG directories pointed into
// `<dir>/home` (made here: ClientHomeVariables), as every child program of a
// test gets it.
std::vector<std::string> ChildEnvironment(const std::filesystem::path& dir);

// A program of BinDir() with its arguments and ChildEnvironment(dir), in the
// form exec takes them, all made before the child starts (after a fork only
// exec may run).
class ChildCommand {
 public:
  ChildCommand(const std::filesystem::path& dir, const std::string& program, const std::vector<std::string>& args);
  ChildCommand(const ChildCommand&) = delete;
  ChildCommand& operator=(const ChildCommand&) = delete;

  const char* path() const { return args_.front().c_str(); }
  char* const* argv() { return argv_.data(); }
  char* const* envp() { return envp_.data(); }

 private:
  std::vector<std::string> args_;
  std::vector<std::string> env_;
  std::vector<char*> argv_;
  std::vector<char*> envp_;
};

// Waits up to `timeout` for the child `pid` to end: its exit status (128 +
// the signal for one killed by a signal), or nullopt while it runs.
std::optional<int> WaitChild(pid_t pid, std::chrono::milliseconds timeout);

class Process {
 public:
  // Starts `program` of BinDir() with `args`; standard output and error go to
  // `<dir>/<label>.out` and `.err`, standard input comes from `input` (none:
  // /dev/null); HOME and the XDG directories point into `dir`.
  Process(const std::filesystem::path& dir, const std::string& label, const std::string& program,
          const std::vector<std::string>& args, const std::filesystem::path& input = {});
  // Stops the process (SIGTERM, then SIGKILL) if it still runs.
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // The exit status, or nullopt when it did not end within `timeout` (a
  // process killed by a signal reports 128 + the signal).
  std::optional<int> Wait(std::chrono::milliseconds timeout);
  void Signal(int sig);
  std::string Out() const;
  std::string Err() const;
  // Waits until standard error contains `text`; false on timeout or exit.
  bool WaitForErr(const std::string& text, std::chrono::milliseconds timeout);

 private:
  std::filesystem::path out_, err_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// What a program that ran to its end left behind.
struct Outcome {
  int status = -1;  // -1: it could not be started or did not end in time
  std::string out, err;
};

// Runs `program` of BinDir() with `args` and `input` on its standard input,
// in a folder of its own, and waits (at most ten minutes) for its end.
Outcome Run(const std::string& program, const std::vector<std::string>& args, const std::string& input = "");

// A zentrik-server on a port the system assigns, with its database in `dir`.
class ServerProcess {
 public:
  ServerProcess(const std::filesystem::path& dir, std::vector<std::string> options);
  // "127.0.0.1:PORT", empty when the server did not come up.
  const std::string& address() const { return address_; }
  std::string url() const { return "ws://" + address_ + "/agent"; }
  std::filesystem::path db() const { return db_; }
  Process& process() { return process_; }

 private:
  std::filesystem::path db_;
  Process process_;
  std::string address_;
};

}  // namespace strelvane::support
