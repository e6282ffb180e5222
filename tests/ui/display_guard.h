// Sets the process-wide display choices for one test and restores them after.
#pragma once

#include <string>

#include "ui/display.h"

namespace strelvane::ui {

class DisplayGuard {
 public:
  DisplayGuard(bool color, std::string lang, bool ascii) : saved_(Display()) {
    Display() = DisplayState{color, std::move(lang), ascii};
  }
  ~DisplayGuard() { Display() = saved_; }
  DisplayGuard(const DisplayGuard&) = delete;
  DisplayGuard& operator=(const DisplayGuard&) = delete;

 private:
  DisplayState saved_;
};

}  // namespace strelvane::ui
