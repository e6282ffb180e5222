/*
 * Runs a program on a pseudo-terminal and gathers what it writes as raw bytes. A reader thread
 * appends to output_ under mu_, while the test's thread types, searches the output and waits for
 * the exit. Wait does not wait for the reader, so the last output can arrive after the status is
 * known.
 */
#include "support/pty.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "support/process.h"
#include "support/wait.h"

namespace strelvane::support {

using namespace std::chrono_literals;

PtyProcess::PtyProcess(const std::filesystem::path& dir, const std::string& program,
                       const std::vector<std::string>& args) {
  // Everything the child needs is made before the fork: after it, only exec.
  ChildCommand command(dir, program, args);

  winsize size{};
  size.ws_col = 120;
  size.ws_row = 36;
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ == 0) {
    execve(command.path(), command.argv(), command.envp());
    // Leaves the forked copy without running the parent's exit handlers; Wait then reports 127.
    _exit(127);
  }
  if (pid_ < 0) return;
  reader_ = std::jthread([this](std::stop_token stop) {
    char buf[4096];
    while (!stop.stop_requested()) {
      pollfd p{master_, POLLIN, 0};
      // The 50 ms limit lets the loop notice a stop request even when the terminal is silent.
      if (poll(&p, 1, 50) <= 0) continue;
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;  // EIO: the program and every holder of the terminal are gone
      std::lock_guard lock(mu_);
      output_.append(buf, static_cast<size_t>(n));
    }
  });
}

PtyProcess::~PtyProcess() {
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    Wait(5s);
  }
  // The reader must have ended before master_ is closed, or it could read from a closed
  // descriptor.
  if (reader_.joinable()) {
    reader_.request_stop();
    reader_.join();
  }
  if (master_ >= 0) close(master_);
}

void PtyProcess::Type(const std::string& text) {
  std::string_view rest = text;
  while (!rest.empty()) {
    const ssize_t n = write(master_, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    // A terminal may take only part of the text, so the rest is offered again.
    rest.remove_prefix(static_cast<size_t>(n));
  }
}

std::string PtyProcess::Output() {
  std::lock_guard lock(mu_);
  return output_;
}

bool PtyProcess::WaitFor(const std::string& text, std::chrono::milliseconds timeout, size_t from) {
  return Eventually(
      [&] {
        std::lock_guard lock(mu_);
        // Passing an earlier Output().size() as from restricts the match to newer output.
        return output_.size() > from && output_.find(text, from) != std::string::npos;
      },
      timeout);
}

std::optional<int> PtyProcess::Wait(std::chrono::milliseconds timeout) {
  if (!status_ && pid_ > 0) status_ = WaitChild(pid_, timeout);
  return status_;
}

}  // namespace strelvane::support
