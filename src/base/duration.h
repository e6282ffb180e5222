// Durations written as a decimal number with a unit (ns, us, ms, s, m, h),
// combinations allowed ("1m30s", "1.5s", "-5s"). The same form is used on the
// command line and in every text that shows a duration.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/error.h"

namespace strelvane {

using Duration = std::chrono::nanoseconds;

// Parses "1m30s", "250ms", "0", "-5s", "1.5h". "0" alone needs no unit.
Result<Duration> ParseDuration(std::string_view text);

// The shortest form of `d` in the same notation: "0s", "1.5s", "1m30s", "250ms".
std::string FormatDuration(Duration d);

}  // namespace strelvane
