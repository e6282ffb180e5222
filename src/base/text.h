// Text helpers shared by every layer: the control-character filter that every
// outside text goes through, and the clean-up of player and machine names.
#pragma once

#include <string>
#include <string_view>

namespace strelvane {

// Removes C0 controls, DEL and C1 controls (code points < 32, 127, 128..159)
// and the invisible format characters that can disguise a text: the
// bidirectional controls (U+061C, U+200E, U+200F, U+202A..U+202E,
// U+2066..U+2069) and the zero-width ones (U+180E, U+200B..U+200D,
// U+2060..U+2064, U+FEFF), and the line and paragraph separators U+2028
// and U+2029. Invalid UTF-8 comes out as U+FFFD. Everything
// else passes unchanged.
std::string sanitize(std::string_view text);

// sanitize, then white space runs collapsed to one blank (ends trimmed), then
// at most 24 code points.
std::string cleanName(std::string_view text);

// Decodes one code point at `pos`, advancing it; invalid or truncated
// sequences give U+FFFD and advance one byte.
char32_t DecodeUtf8(std::string_view text, size_t& pos);

// Appends the UTF-8 encoding of `cp` to `out`.
void AppendUtf8(std::string& out, char32_t cp);

// Unicode white space (the White_Space property).
bool IsSpace(char32_t cp);

// The text in double quotes with Go-style escapes (\" \\ \n \t \xNN \uNNNN),
// as the "%q" of a formatted message writes it.
std::string Quote(std::string_view text);

}  // namespace strelvane
