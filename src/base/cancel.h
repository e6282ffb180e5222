// Cancellation. The "context" of an operation is a std::stop_token; Ctrl-C
// requests stop on the running operation's source (see signals.h).
#pragma once

#include <chrono>
#include <stop_token>

#include "base/error.h"

namespace strelvane {

// The error of a cancelled operation ("context canceled").
extern const ErrorKind kCanceled;
// The error of an operation whose deadline passed.
extern const ErrorKind kDeadlineExceeded;

Error CanceledError();
Error DeadlineExceededError();

// The user stopped a match, a replay or standby with Ctrl-C ("match
// canceled"). The program ends quietly or with that line, never with a
// connection-log entry.
extern const ErrorKind kMatchCanceled;
Error errMatchCanceled();

// The context's error: CanceledError() when stop was requested, else empty.
Error ContextError(const std::stop_token& stop);

// Sleeps for `d`, or until `until`, or until stop is requested; false when
// stop ended the wait. The one way this program pauses a thread.
bool SleepFor(const std::stop_token& stop, std::chrono::nanoseconds d);
bool SleepUntil(const std::stop_token& stop, std::chrono::steady_clock::time_point until);

}  // namespace strelvane
