#include "ui/layout.h"

#include <algorithm>

#include "base/text.h"
#include "ui/color.h"
#include "ui/theme.h"

namespace strelvane::ui {
namespace {

constexpr char32_t kEsc = 0x1b;

// The width of one character outside an escape.
int charWidth(char32_t cp) {
  if (cp < 0x1100) return 1;
  if (cp >= 0x2500 && cp <= 0x25ff) return 1;
  return 2;
}

}  // namespace

int vis(std::string_view text) {
  int width = 0;
  bool inEscape = false;
  size_t pos = 0;
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    // Plain ASCII is most of every screen: no decoding needed.
    const char32_t cp = byte < 0x80 ? text[pos++] : DecodeUtf8(text, pos);
    if (inEscape) {
      if (cp == 'm') inEscape = false;
    } else if (cp == kEsc) {
      inEscape = true;
    } else {
      width += charWidth(cp);
    }
  }
  return width;
}

std::string padR(std::string_view text, int n) {
  std::string out(text);
  const int width = vis(text);
  if (width < n) out.append(static_cast<size_t>(n - width), ' ');
  return out;
}

std::string lr(std::string_view left, std::string_view right, int n) {
  const int gap = std::max(1, n - vis(left) - vis(right));
  std::string out(left);
  out.append(static_cast<size_t>(gap), ' ');
  out.append(right);
  return out;
}

std::string center(std::string_view text, int n) {
  const int pad = (n - vis(text)) / 2;
  std::string out;
  if (pad >= 1) out.assign(static_cast<size_t>(pad), ' ');
  out.append(text);
  return out;
}

std::string rule(std::string_view label, int n) {
  const std::string_view h = glyphs().h;
  std::string line = " ";
  line.append(h).append(h).append(" ").append(label).append(" ");
  line += repeat(h, n - vis(line));
  return c(dim, line);
}

std::string trunc(std::string_view text, int n) {
  if (vis(text) <= n) return std::string(text);
  const std::string_view ell = glyphs().ell;
  const int budget = n - vis(ell);
  int width = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t next = pos;
    const char32_t cp = DecodeUtf8(text, next);
    width += cp == kEsc ? 0 : charWidth(cp);
    if (width > budget) break;
    pos = next;
  }
  std::string out(text.substr(0, pos));
  out.append(ell);
  return out;
}

namespace {

// What becomes of a word too wide for a line.
enum class longWords {
  cut,   // `wrap`: lines break between words only; a word wider than a line is cut
  keep,  // `reflow`: never cut; Japanese text also breaks between its characters
};

// Closing marks that never start a line, and opening ones that never end one.
bool noBreakBefore(char32_t cp) {
  static constexpr std::u32string_view marks = U"、。，．・：；？！ー）」』】〉》〕)]}.,;:!?%";
  return marks.find(cp) != std::u32string_view::npos;
}
bool noBreakAfter(char32_t cp) {
  static constexpr std::u32string_view marks = U"（「『【〈《〔([{";
  return marks.find(cp) != std::u32string_view::npos;
}

// The parts of a word that may end up on different lines: the whole word,
// or for `keep` its runs between the places where a wide character meets
// another character, as Japanese text has no spaces to break at.
std::vector<std::string_view> pieces(std::string_view word, longWords mode) {
  if (mode == longWords::cut) return {word};
  std::vector<std::string_view> out;
  size_t start = 0;
  size_t pos = 0;
  char32_t prev = 0;
  while (pos < word.size()) {
    const size_t at = pos;
    const char32_t cp = DecodeUtf8(word, pos);
    if (at > 0 && (charWidth(prev) > 1 || charWidth(cp) > 1) && !noBreakBefore(cp) && !noBreakAfter(prev)) {
      out.push_back(word.substr(start, at - start));
      start = at;
    }
    prev = cp;
  }
  out.push_back(word.substr(start));
  return out;
}

// Greedy wrap of one text to width n, appended to `lines`.
void wrapInto(std::vector<std::string>& lines, std::string_view text, int n, longWords mode) {
  const auto first = [&](std::string_view part) {
    return mode == longWords::cut ? trunc(part, n) : std::string(part);
  };
  const size_t before = lines.size();
  std::string line;
  size_t pos = 0;
  while (pos < text.size()) {
    // Skip a run of white space, then take the word up to the next one.
    size_t next = pos;
    if (IsSpace(DecodeUtf8(text, next))) {
      pos = next;
      continue;
    }
    const size_t start = pos;
    size_t end = next;
    while (end < text.size()) {
      size_t after = end;
      if (IsSpace(DecodeUtf8(text, after))) break;
      end = after;
    }
    pos = end;
    // A space goes before a word, nothing between the pieces of one.
    int gap = 1;
    for (const std::string_view part : pieces(text.substr(start, end - start), mode)) {
      if (line.empty()) {
        line = first(part);
      } else if (vis(line) + gap + vis(part) <= n) {
        if (gap > 0) line.append(" ");
        line.append(part);
      } else {
        lines.push_back(std::move(line));
        line = first(part);
      }
      gap = 0;
    }
  }
  if (!line.empty() || lines.size() == before) lines.push_back(std::move(line));
}

}  // namespace

std::vector<std::string> wrap(std::string_view text, int n) {
  std::vector<std::string> lines;
  wrapInto(lines, text, n, longWords::cut);
  return lines;
}

std::vector<std::string> reflow(std::string_view text, int n) {
  std::vector<std::string> lines;
  for (size_t pos = 0; pos <= text.size();) {
    const size_t end = std::min(text.find('\n', pos), text.size());
    wrapInto(lines, text.substr(pos, end - pos), n, longWords::keep);
    pos = end + 1;
  }
  return lines;
}

std::string clip(std::string_view text, int n) {
  if (vis(text) <= n) return std::string(text);
  std::string out;
  int width = 0;
  bool open = false;  // an attribute set and not reset yet
  size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] == '\x1b') {
      // The same escapes `vis` skips: up to and including the next "m".
      const size_t end = text.find('m', pos + 1);
      if (end == std::string_view::npos) break;
      const std::string_view escape = text.substr(pos, end + 1 - pos);
      out.append(escape);
      open = escape != reset && escape != "\x1b[m";
      pos = end + 1;
      continue;
    }
    size_t next = pos;
    const char32_t cp = DecodeUtf8(text, next);
    width += charWidth(cp);
    if (width > n) break;
    out.append(text.substr(pos, next - pos));
    pos = next;
  }
  if (open) out.append(reset);
  return out;
}

std::string repeat(std::string_view glyph, int n) {
  std::string out;
  if (n <= 0) return out;
  out.reserve(glyph.size() * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out.append(glyph);
  return out;
}

}  // namespace strelvane::ui
