/*
 * Spawns a program with its signal handling reset, then blocks until it ends and folds its exit
 * status or fatal signal into one int.
 */
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "sys/process.h"

extern char** environ;

namespace strelvane::sys {

Result<int> runProgram(const std::filesystem::path& program, std::span<const std::string> args) {
  const std::string file = program.string();
  std::vector<std::string> words(args.begin(), args.end());
  // These pointers lead into `file` and `words`, which must stay alive and unchanged until
  // posix_spawn returns.
  std::vector<char*> argv{const_cast<char*>(file.c_str())};
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  // The caller may block Ctrl-C for its watcher thread or ignore it; the
  // program starts with every signal unblocked and at its default action.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // Without these flags the mask and the default set stored above would have no effect.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, file.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  // posix_spawn returns the error number itself, so errno is not consulted.
  if (rc != 0) return Fail(file + ": " + std::strerror(rc));

  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    // A signal handled by this process can interrupt the wait; the program is still running then,
    // so wait again.
    if (errno != EINTR) return Fail("wait for " + file + ": " + std::strerror(errno));
  }
  // With no options waitpid reports only ended programs, so one that did not exit was killed by a
  // signal: SIGKILL (9) gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace strelvane::sys
