// The handler is started through an intermediate child that forks it and
// exits at once: the handler is then adopted by init (or the nearest
// subreaper), which reaps it, and this process waits only for the
// intermediate child, by its pid, so no other child of the program is
// disturbed and no zombie is left. A close-on-exec pipe carries an exec or
// fork failure back; its end of file means the handler has started. Between
// fork and exec only async-signal-safe calls are made: the program's path,
// arguments and environment are prepared before the first fork.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "base/format.h"
#include "sys/url_handler.h"

extern char** environ;

namespace strelvane::sys {
namespace {

constexpr const char* kHandler = "xdg-open";

// The handler's file on PATH, or empty.
std::string findOnPath(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    if (dir.empty()) dir = ".";
    const std::string file = dir + "/" + std::string(name);
    struct stat st {};
    if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(file.c_str(), X_OK) == 0) return file;
    if (colon == std::string_view::npos) return "";
    dirs.remove_prefix(colon + 1);
  }
}

// Reports errno on the pipe and ends the child.
[[noreturn]] void failChild(int fd) {
  const int err = errno;
  (void)!write(fd, &err, sizeof err);
  _exit(127);
}

Error startError(int err) { return Error(Sprintf("cannot start %s: %s", kHandler, std::strerror(err))); }

}  // namespace

Error openURL(const std::string& address) {
  if (address.empty()) return Error("no URL");
  const std::string program = findOnPath(kHandler);
  if (program.empty()) return startError(ENOENT);
  const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (devNull < 0) return startError(errno);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    const int err = errno;
    close(devNull);
    return startError(err);
  }
  char* const argv[] = {const_cast<char*>(kHandler), const_cast<char*>(address.c_str()), nullptr};
  sigset_t none;
  sigemptyset(&none);

  const pid_t child = fork();
  if (child == 0) {
    const pid_t handler = fork();
    if (handler < 0) failChild(report[1]);
    if (handler > 0) _exit(0);
    setsid();                                  // Ctrl-C at the menu is not the handler's
    sigprocmask(SIG_SETMASK, &none, nullptr);  // the program blocks SIGINT and SIGTERM for its watcher
    if (dup2(devNull, STDIN_FILENO) < 0 || dup2(devNull, STDOUT_FILENO) < 0 ||
        dup2(devNull, STDERR_FILENO) < 0) {
      failChild(report[1]);
    }
    execve(program.c_str(), argv, environ);
    failChild(report[1]);
  }
  const int forkErr = errno;
  close(report[1]);
  close(devNull);
  if (child < 0) {
    close(report[0]);
    return startError(forkErr);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int err = 0;
  ssize_t n = 0;
  do {
    n = read(report[0], &err, sizeof err);
  } while (n < 0 && errno == EINTR);
  close(report[0]);
  if (n == static_cast<ssize_t>(sizeof err)) return startError(err);
  return {};
}

}  // namespace strelvane::sys
