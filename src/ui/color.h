// The attribute escapes of the screens and the colour wrapper through which
// every bold, dim or reverse piece is written, so that the colour switch
// removes them all.
#pragma once

#include <string>
#include <string_view>

#include "sys/console.h"

namespace strelvane::ui {

inline constexpr std::string_view reset = sys::kResetAttributes;
inline constexpr std::string_view bold = "\x1b[1m";
inline constexpr std::string_view dim = "\x1b[2m";
inline constexpr std::string_view rev = "\x1b[7m";
inline constexpr std::string_view revBold = "\x1b[7m\x1b[1m";

// code + text + reset when the colour switch is on (also for an empty text);
// the text unchanged when it is off.
std::string c(std::string_view code, std::string_view text);

}  // namespace strelvane::ui
