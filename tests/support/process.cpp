/*
 * Starts child programs with a private home folder and files for their output, and collects their
 * exit status. ChildCommand prepares the arguments and environment, Process spawns from them, and
 * WaitChild polls for the end. Run wraps this for programs that finish by themselves, while
 * ServerProcess keeps a server alive and learns its address from its standard error. A child can
 * be reaped just once, so Process keeps the status and checks it before waiting or signalling
 * again.
 */
#include "support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "support/client_home.h"
#include "support/temp_dir.h"
#include "support/wait.h"

extern char** environ;

namespace strelvane::support {

using namespace std::chrono_literals;

std::filesystem::path BinDir() {
  const char* bin = std::getenv("STRELVANE_BIN");
  // The fallback is relative, so it depends on the working directory of the test program.
  return bin != nullptr ? std::filesystem::path(bin) : std::filesystem::path("build/bin");
}

std::vector<std::string> ChildEnvironment(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir / "home");
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view v(*e);
    // Inherited values are dropped rather than followed by a second entry, since a lookup commonly
    // returns the first match.
    if (v.starts_with("HOME=") || v.starts_with("XDG_")) continue;
    env.emplace_back(v);
  }
  for (const auto& [name, value] : ClientHomeVariables(dir)) env.push_back(name + "=" + value);
  return env;
}

ChildCommand::ChildCommand(const std::filesystem::path& dir, const std::string& program,
                           const std::vector<std::string>& args)
    : env_(ChildEnvironment(dir)) {
  // An absolute program replaces BinDir() in this join, so "/bin/chown" stays "/bin/chown".
  args_.push_back((BinDir() / program).string());
  args_.insert(args_.end(), args.begin(), args.end());
  // The pointers refer to the strings' own storage, so args_ and env_ must not change from here
  // on; copying is deleted for the same reason.
  for (auto& a : args_) argv_.push_back(a.data());
  argv_.push_back(nullptr);
  for (auto& e : env_) envp_.push_back(e.data());
  envp_.push_back(nullptr);
}

Process::Process(const std::filesystem::path& dir, const std::string& label, const std::string& program,
                 const std::vector<std::string>& args, const std::filesystem::path& input)
    : out_(dir / (label + ".out")), err_(dir / (label + ".err")) {
  ChildCommand command(dir, program, args);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, input.empty() ? "/dev/null" : input.c_str(), O_RDONLY, 0);
  // O_TRUNC means that reusing a label in the same folder discards the earlier output.
  posix_spawn_file_actions_addopen(&fa, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (posix_spawn(&pid_, command.path(), &fa, nullptr, command.argv(), command.envp()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&fa);
}

Process::~Process() {
  if (pid_ <= 0 || status_) return;
  Signal(SIGTERM);
  if (!Wait(5s)) {
    Signal(SIGKILL);
    Wait(5s);
  }
}

std::optional<int> WaitChild(pid_t pid, std::chrono::milliseconds timeout) {
  std::optional<int> status;
  Eventually(
      [&] {
        int st = 0;
        // waitpid gives 0 while the child runs and -1 on error; both keep the polling going until
        // the timeout.
        if (waitpid(pid, &st, WNOHANG) != pid) return false;
        // A child ended by SIGKILL (9) reports 128 + 9 = 137.
        status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return true;
      },
      timeout);
  return status;
}

std::optional<int> Process::Wait(std::chrono::milliseconds timeout) {
  if (!status_ && pid_ > 0) status_ = WaitChild(pid_, timeout);
  return status_;
}

void Process::Signal(int sig) {
  // After reaping, the system may give the pid to another process, so no signal is sent then.
  if (pid_ > 0 && !status_) kill(pid_, sig);
}

std::string Process::Out() const { return ReadFile(out_); }
std::string Process::Err() const { return ReadFile(err_); }

bool Process::WaitForErr(const std::string& text, std::chrono::milliseconds timeout) {
  Eventually([&] { return Err().find(text) != std::string::npos || Wait(0ms).has_value(); }, timeout);
  // Looks once more, because the text may have been written just before the exit that ended the
  // wait.
  return Err().find(text) != std::string::npos;
}

Outcome Run(const std::string& program, const std::vector<std::string>& args, const std::string& input) {
  const TempDir dir(program);
  const std::filesystem::path in = dir / "stdin";
  // The temporary stream closes at the end of this statement, so the input is on file before the
  // child opens it.
  std::ofstream(in, std::ios::binary) << input;
  Process p(dir.path(), "run", program, args, in);
  if (!p.started()) return {};
  const std::optional<int> status = p.Wait(10min);
  return {status.value_or(-1), p.Out(), p.Err()};
}

ServerProcess::ServerProcess(const std::filesystem::path& dir, std::vector<std::string> options)
    : db_(dir / "zentrik.db"), process_(dir, "server", "zentrik-server", [&] {
        std::vector<std::string> a{"--listen", "127.0.0.1:0", "--db", (dir / "zentrik.db").string()};
        a.insert(a.end(), options.begin(), options.end());
        return a;
      }()) {
  const std::string marker = "listening on ws://";
  if (!process_.WaitForErr(marker, kPatience)) return;
  const std::string err = process_.Err();
  const size_t at = err.find(marker) + marker.size();
  address_ = err.substr(at, err.find('/', at) - at);
}

}  // namespace strelvane::support
