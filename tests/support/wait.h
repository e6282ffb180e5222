// Waiting for what a test can see. A test on a loaded machine never knows how
// long a step takes, so it asks again every few milliseconds until the
// condition holds or a deadline far beyond any normal run has passed; only a
// fault makes it wait that long.
#pragma once

#include <chrono>
#include <functional>

namespace strelvane::support {

// Far beyond any normal step, even on a loaded 2-core machine.
inline constexpr std::chrono::milliseconds kPatience{30'000};

// Asks `condition` every 10 ms until it holds (true) or `deadline` has passed
// (false, after one last look).
bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds deadline = kPatience);

}  // namespace strelvane::support
