/*
 * Holds the glyph tables as constant data and selects one by the display state. The choice is made
 * again on each call, so a picture that takes the reference once at its start is drawn in one set
 * throughout.
 */
#include "ui/theme.h"

#include "ui/display.h"

namespace strelvane::ui {

const theme kUnicodeTheme = {
    .cells = {"·", "░", "▒", "▓", "█"},
    .h = "─",
    .v = "│",
    .tl = "┌",
    .tr = "┐",
    .bl = "└",
    .br = "┘",
    .lt = "├",
    .rt = "┤",
    .td = "┬",
    .tu = "┴",
    .dbl = "═",
    .block = "█",
    .ell = "…",
    .head = "◆",
    .play = "▶",
    .press = "▶┃◀",
    .ascii = false,
};

// Widths can differ between the sets: the ellipsis is three characters here and one in the Unicode
// set, so layouts have to measure a glyph and not assume one cell.
const theme kASCIITheme = {
    .cells = {".", ":", "+", "#", "@"},
    .h = "-",
    .v = "|",
    .tl = "+",
    .tr = "+",
    .bl = "+",
    .br = "+",
    .lt = "+",
    .rt = "+",
    .td = "+",
    .tu = "+",
    .dbl = "=",
    .block = "#",
    .ell = "...",
    .head = "@",
    .play = ">",
    .press = ">|<",
    .ascii = true,
};

const theme& glyphs() { return Display().ascii ? kASCIITheme : kUnicodeTheme; }

// Indexed by the digit itself, rows from top to bottom. The spaces at the row ends keep
// neighbouring digits aligned.
const std::array<bigDigit, 10> kBigDigits = {{
    {"█████", "█   █", "█   █", "█   █", "█████"},
    {"  ██ ", "   █ ", "   █ ", "   █ ", "  ███"},
    {"█████", "    █", "█████", "█    ", "█████"},
    {"█████", "    █", " ████", "    █", "█████"},
    {"█   █", "█   █", "█████", "    █", "    █"},
    {"█████", "█    ", "█████", "    █", "█████"},
    {"█████", "█    ", "█████", "█   █", "█████"},
    {"█████", "    █", "   █ ", "  █  ", "  █  "},
    {"█████", "█   █", "█████", "█   █", "█████"},
    {"█████", "█   █", "█████", "    █", "█████"},
}};

}  // namespace strelvane::ui
