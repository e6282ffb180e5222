// For a program whose main thread does nothing but wait to be told to stop
// (the server): Ctrl-C and the system's terminate request held back from
// every thread and taken by that wait alone; a peer that closes its end of a
// connection never ends the program.
#pragma once

#include <string>

namespace strelvane::sys {

// Call before the first other thread starts: the threads inherit it.
void holdStopSignals();

// Waits for Ctrl-C or the terminate request and names it ("SIGINT").
std::string waitStopSignal();

}  // namespace strelvane::sys
