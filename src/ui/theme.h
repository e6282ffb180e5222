// The glyph sets the screens draw with: a Unicode set and an ASCII set, the
// current one (chosen by the display state's ASCII switch at the moment of
// drawing, so a change shows from the next frame on), and the big digits of
// the countdown.
#pragma once

#include <array>
#include <string_view>

namespace strelvane::ui {

struct theme {
  // Five shading levels, empty to full; cells[0] is also the separator dot
  // and the empty meter bar, cells[1] the unfilled part of the CPU bar.
  std::array<std::string_view, 5> cells;
  std::string_view h;               // horizontal rule; also the missing-value placeholder
  std::string_view v;               // vertical rule
  std::string_view tl, tr, bl, br;  // box corners
  std::string_view lt, rt;          // ends of a separator inside a box
  std::string_view td, tu;          // tees down and up
  std::string_view dbl;             // double rule
  std::string_view block;           // filled cell of the CPU bar and the big digits
  std::string_view ell;             // ellipsis; also "still in progress"
  std::string_view head;            // picture marker
  std::string_view play;            // the running event in the event strip
  std::string_view press;           // the press of the compression picture
  bool ascii = false;
};

extern const theme kUnicodeTheme;
extern const theme kASCIITheme;

// The current glyph set: the ASCII set when the display state asks for it,
// else the Unicode set.
const theme& glyphs();

// The big digits "0" to "9": five rows of five cells each, drawn with U+2588
// and spaces. Callers replace U+2588 by the current `block` glyph.
using bigDigit = std::array<std::string_view, 5>;
extern const std::array<bigDigit, 10> kBigDigits;

}  // namespace strelvane::ui
