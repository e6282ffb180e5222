// The process-wide display choices made at start-up (and again by the settings
// dialog) and read whenever something is drawn: the colour switch, the display
// language and whether the ASCII glyph set is in use.
#pragma once

#include <string>

namespace strelvane::ui {

struct DisplayState {
  bool color = true;  // bold/dim/reverse escapes allowed
  std::string lang;   // "ja" selects Japanese; anything else is English
  bool ascii = false; // the ASCII glyph set replaces the Unicode one
};

// The one display state of the process. Set on the main thread before any
// drawing task starts.
DisplayState& Display();

// The language rule: Japanese only when the language is "ja" and the display
// is not ASCII-only.
bool Japanese();

}  // namespace strelvane::ui
