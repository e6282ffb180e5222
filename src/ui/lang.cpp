/*
 * Reads the language on each call, so a changed setting takes effect at the next draw.
 */
#include "ui/lang.h"

#include <cstdarg>

#include "base/format.h"
#include "ui/display.h"

namespace strelvane::ui {

std::string tx(std::string_view en, std::string_view ja) {
  return std::string(Japanese() && !ja.empty() ? ja : en);
}

std::string txf(const char* en, const char* ja, ...) {
  // A null Japanese format also selects English.
  const char* format = Japanese() && ja != nullptr && *ja != '\0' ? ja : en;
  va_list args;
  va_start(args, ja);
  std::string out = Vsprintf(format, args);
  va_end(args);
  return out;
}

}  // namespace strelvane::ui
