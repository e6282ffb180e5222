// The language switch: every bilingual text is chosen when it is drawn.
// Japanese is used when the display language is "ja", the glyph set is not
// the ASCII one and the Japanese text is non-empty; otherwise English.
#pragma once

#include <string>
#include <string_view>

#include "base/format.h"

namespace strelvane::ui {

std::string tx(std::string_view en, std::string_view ja);

// The chosen format filled in printf style. Both formats carry the same
// placeholders in the same order (the compiler checks the English one).
std::string txf(const char* en, const char* ja, ...) __attribute__((format(STRELVANE_PRINTF_DIALECT, 1, 3)));

}  // namespace strelvane::ui
