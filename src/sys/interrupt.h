// Ctrl-C handling: while an InterruptStop lives, SIGINT and SIGTERM request
// stop on its current stop source instead of ending the process. A second
// signal for the same source ends the process at once (status 130), for a
// program that no longer responds, after showing the cursor and resetting the
// attributes on a terminal. A program that runs one operation after another
// (the menu's matches) gives each a source of its own with Renew.
#pragma once

#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

namespace strelvane::sys {

class InterruptStop {
 public:
  // Create it before any other thread, so that every thread inherits the
  // blocked signals and only the watcher receives them.
  explicit InterruptStop(std::stop_source source);
  ~InterruptStop();

  // Makes a new source the current one and returns its token: the next
  // signal stops the operation that uses it, and no longer the one before.
  std::stop_token Renew();
  InterruptStop(const InterruptStop&) = delete;
  InterruptStop& operator=(const InterruptStop&) = delete;

 private:
  std::mutex mu_;
  std::stop_source source_;  // guarded by mu_
  std::jthread watcher_;
};

// From now on Ctrl-C (SIGINT, SIGTERM) does nothing to this process: no stop
// request, no forced end, with or without an InterruptStop. For a process
// that has handed the terminal to a program it started and waits for that
// program's end (the program itself gets the default actions).
void ignoreInterrupts();

// For a program whose main thread does nothing but wait to be told to stop
// (the server), instead of an InterruptStop: holdStopSignals, before the
// first other thread starts, keeps Ctrl-C and the terminate request from
// every thread (they inherit it) and makes a peer that closes its end of a
// connection harmless; waitStopSignal then waits for one and names it
// ("SIGINT").
void holdStopSignals();
std::string waitStopSignal();

}  // namespace strelvane::sys
