/*
 * Keeps SIGINT and SIGTERM blocked, so that they stay pending until sigwait takes one.
 */
#include "sys/stop_signal.h"

#include <pthread.h>

#include <csignal>

namespace strelvane::sys {
namespace {

sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

void holdStopSignals() {
  const sigset_t set = stopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // A write to a closed connection then fails with EPIPE instead of ending the process.
  signal(SIGPIPE, SIG_IGN);
}

std::string waitStopSignal() {
  const sigset_t set = stopSignals();
  int sig = 0;
  // sigwait needs its signals blocked beforehand, so holdStopSignals has to run first.
  sigwait(&set, &sig);
  return sig == SIGINT ? "SIGINT" : "SIGTERM";
}

}  // namespace strelvane::sys
