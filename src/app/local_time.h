// Local wall-clock times as the history and the log files write them.
#pragma once

#include <chrono>
#include <string>

namespace strelvane::app {

// RFC 3339 in the local zone: "Z" for a zero offset, else "+hh:mm"/"-hh:mm".
// With `fraction`, up to nine fraction digits with the trailing zeros dropped
// (none for a whole second); without, whole seconds.
std::string localRFC3339(std::chrono::system_clock::time_point t, bool fraction);

}  // namespace strelvane::app
