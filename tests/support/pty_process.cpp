/*
 * Runs a program on a pseudo-terminal of a chosen size and feeds its output to a terminal model.
 * The constructor prepares arguments and environment, forks, and leaves a reader thread to pass
 * each chunk to screen_. Wait joins that thread once the child is reaped, so the screen is
 * complete when a status is returned.
 */
#include "support/pty_process.h"

#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "support/process.h"

extern char** environ;

namespace strelvane::support {

using namespace std::chrono_literals;

PtyProcess::PtyProcess(const std::filesystem::path& dir, const std::string& program,
                       const std::vector<std::string>& args, int cols, int rows) {
  const std::string home = (dir / "home").string();
  std::filesystem::create_directories(home);
  const std::string exe = (BinDir() / program).string();
  std::vector<std::string> argv{exe};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  // These pointers refer into argv, which must not grow after this loop; env and cenv below follow
  // the same rule.
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);

  // The environment is made before the fork: the child only calls exec.
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view v(*e);
    // HOME, TERM and two XDG directories are set anew below. NO_COLOR is not, so a setting in the
    // developer's shell does not reach the program.
    if (v.starts_with("HOME=") || v.starts_with("XDG_") || v.starts_with("TERM=") || v.starts_with("NO_COLOR=")) {
      continue;
    }
    env.emplace_back(v);
  }
  env.push_back("HOME=" + home);
  env.push_back("XDG_CONFIG_HOME=" + home + "/.config");
  env.push_back("XDG_DATA_HOME=" + home + "/.local/share");
  env.push_back("TERM=xterm-256color");
  std::vector<char*> cenv;
  for (auto& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);

  winsize size{};
  size.ws_col = static_cast<unsigned short>(cols);
  size.ws_row = static_cast<unsigned short>(rows);
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ == 0) {
    execve(exe.c_str(), cargv.data(), cenv.data());
    // Reached only when execve fails; the parent sees exit status 127.
    _exit(127);
  }
  if (pid_ < 0) return;
  reader_ = std::jthread([this] {
    char buf[4096];
    for (;;) {
      // This read blocks with no stop check, so the thread ends only when the terminal reports an
      // error or end of file.
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;  // EIO once the program and its terminal are gone
      screen_.Feed(std::string_view(buf, static_cast<size_t>(n)));
    }
  });
}

PtyProcess::~PtyProcess() {
  // A known status means that Wait has already reaped the child and joined the reader.
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    Wait(5s);
  }
  // The program is gone, so the reader's next read fails and it ends.
  if (reader_.joinable()) reader_.join();
  if (master_ >= 0) close(master_);
}

void PtyProcess::Type(const std::string& keys) {
  if (master_ >= 0) (void)write(master_, keys.data(), keys.size());
}

std::optional<int> PtyProcess::Wait(std::chrono::milliseconds timeout) {
  if (status_ || pid_ <= 0) return status_;
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int st = 0;
    if (waitpid(pid_, &st, WNOHANG) == pid_) {
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      // Everything the program wrote is read before its status is reported.
      if (reader_.joinable()) reader_.join();
      return status_;
    }
    // The check comes after waitpid, so a timeout of zero still polls once.
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(20ms);
  }
}

}  // namespace strelvane::support
