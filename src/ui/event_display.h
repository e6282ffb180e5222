// The display texts of each event: a title, a one-line description and a
// short tag, in English and Japanese, looked up by the event's name.
#pragma once

#include <string>
#include <string_view>

namespace strelvane::ui {

struct EventInfo {
  std::string title, titleJa;
  std::string what, whatJa;
  std::string tag, tagJa;
};

// The entry for `name`; a name the table lacks gets itself as title and tag
// and empty texts otherwise.
EventInfo evInfo(std::string_view name);

// The title, description and tag to draw. `ja` says whether the language rule
// selects Japanese (display language "ja" and a non-ASCII glyph set); even
// then the English text is used when the Japanese one is empty.
std::string evTitle(std::string_view name, bool ja);
std::string evWhat(std::string_view name, bool ja);
std::string evTag(std::string_view name, bool ja);

// An event's scope by its mode: "ALL CORES" for "multi", else "1 CORE"; in
// short "ALL" or "1C". Chosen by the language rule when drawn.
std::string modeText(std::string_view mode);
std::string modeTag(std::string_view mode);

}  // namespace strelvane::ui
