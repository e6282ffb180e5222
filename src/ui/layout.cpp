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

std::vector<std::string> wrap(std::string_view text, int n) {
  std::vector<std::string> lines;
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
    const std::string_view word = text.substr(start, end - start);
    if (line.empty()) {
      line = trunc(word, n);
    } else if (vis(line) + 1 + vis(word) <= n) {
      line.append(" ").append(word);
    } else {
      lines.push_back(std::move(line));
      line = trunc(word, n);
    }
  }
  if (!line.empty() || lines.empty()) lines.push_back(std::move(line));
  return lines;
}

std::string repeat(std::string_view glyph, int n) {
  std::string out;
  if (n <= 0) return out;
  out.reserve(glyph.size() * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out.append(glyph);
  return out;
}

}  // namespace strelvane::ui
