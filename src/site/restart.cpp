#include "site/restart.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "site/self_update.h"

extern char** environ;

namespace strelvane::site {
namespace {

// This process's arguments after the program name, as the kernel keeps them.
std::vector<std::string> ownArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  for (size_t pos = 0; pos < all.size();) {
    const size_t end = std::min(all.find('\0', pos), all.size());
    args.push_back(all.substr(pos, end - pos));
    pos = end + 1;
  }
  if (!args.empty()) args.erase(args.begin());
  return args;
}

[[noreturn]] void end(int status) {
  std::cout.flush();
  std::cerr.flush();
  // Other threads of this process may still run: no static destructors.
  std::_Exit(status);
}

}  // namespace

void restart() {
  auto self = selfPath();
  if (!self) end(0);
  const std::string exe = self->string();
  std::vector<std::string> args = ownArguments();
  std::vector<char*> argv{const_cast<char*>(exe.c_str())};
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // This process keeps Ctrl-C blocked for its watcher thread; the new one
  // starts with every signal unblocked and at its default action.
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
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::cout.flush();
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, exe.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    std::cerr << " " << exe << ": " << std::strerror(rc) << '\n';
    end(1);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  end(WIFEXITED(status) ? WEXITSTATUS(status) : 0);
}

}  // namespace strelvane::site
