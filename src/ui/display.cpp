/*
 * Keeps the display state in a function-local static, built on first use.
 */
#include "ui/display.h"

namespace strelvane::ui {

DisplayState& Display() {
  static DisplayState state;
  return state;
}

bool Japanese() { return Display().lang == "ja" && !Display().ascii; }

}  // namespace strelvane::ui
