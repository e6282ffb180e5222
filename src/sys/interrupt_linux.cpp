#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdlib>

#include "sys/console.h"
#include "sys/interrupt.h"

namespace strelvane::sys {
namespace {

// Set once by ignoreInterrupts, never cleared.
std::atomic<bool> ignoring{false};

sigset_t interruptSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

InterruptStop::InterruptStop(std::stop_source source) : source_(std::move(source)) {
  const sigset_t set = interruptSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  watcher_ = std::jthread([this](std::stop_token own) {
    const sigset_t signals = interruptSignals();
    const timespec tick{0, 100'000'000};
    while (!own.stop_requested()) {
      if (sigtimedwait(&signals, nullptr, &tick) < 0 || ignoring) continue;
      std::stop_source current;
      {
        std::lock_guard lock(mu_);
        current = source_;
      }
      if (current.stop_requested()) {
        // Ending at once: the terminal is still put back for the user.
        if (isTerminal(stream::output)) out(kRestoreTerminal);
        std::_Exit(130);
      }
      current.request_stop();  // outside the lock: a stop callback may renew
    }
  });
}

std::stop_token InterruptStop::Renew() {
  std::lock_guard lock(mu_);
  source_ = std::stop_source();
  return source_.get_token();
}

InterruptStop::~InterruptStop() {
  watcher_.request_stop();
  watcher_.join();
  const sigset_t set = interruptSignals();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void ignoreInterrupts() {
  ignoring = true;
  // Without a watcher the signals are not blocked: their action decides.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, nullptr);
  sigaction(SIGTERM, &ignore, nullptr);
}

void holdStopSignals() {
  const sigset_t set = interruptSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

std::string waitStopSignal() {
  const sigset_t set = interruptSignals();
  int sig = 0;
  sigwait(&set, &sig);
  return sig == SIGINT ? "SIGINT" : "SIGTERM";
}

}  // namespace strelvane::sys
