// The processor name as the screens show it: trade marks and filler words
// removed, white space collapsed.
#pragma once

#include <string>
#include <string_view>

namespace strelvane::ui {

// "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz" -> "Intel Core i7-8700 @ 3.20GHz";
// an empty name is "unknown CPU" / "CPU 不明".
std::string shortCPU(std::string_view name);

}  // namespace strelvane::ui
