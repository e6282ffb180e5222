/*
 * Wraps text in an attribute escape and a reset, or returns it bare, according to the display's
 * colour switch.
 */
#include "ui/color.h"

#include "ui/display.h"

namespace strelvane::ui {

std::string c(std::string_view code, std::string_view text) {
  if (!Display().color) return std::string(text);
  std::string out;
  out.reserve(code.size() + text.size() + reset.size());
  out.append(code).append(text).append(reset);
  return out;
}

}  // namespace strelvane::ui
