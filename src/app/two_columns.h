// Two columns side by side: the menu's own lines on the left and, when the
// terminal leaves room for it, a column of other lines (the recent matches)
// on the right, behind a dim vertical rule.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace strelvane::app {

struct besideWidths {
  int left = 0;  // the widest left line
  int side = 0;  // the side column; 0 when there is no room for it
};

// The left width is the widest of `lines` (display columns); the side width
// is what the terminal leaves after it and 5 columns of gap, at most 46, and
// 0 when that is below 28.
besideWidths besideLayout(const std::vector<std::string>& lines);

// The side column's lines for a width and a row limit.
using sideColumn = std::function<std::vector<std::string>(int width, int maxRows)>;

// The two columns as text: with no room, each left line and "\n"; otherwise
// the side column asked for with the side width and a row limit of the left
// line count minus 2 (at least 8), and each row the left line padded to the
// left width, two blanks, the rule, a blank and the side line cut at the
// side width.
std::string besideText(const std::vector<std::string>& lines, const sideColumn& side);

// Writes besideText to the terminal.
void printBeside(const std::vector<std::string>& lines, const sideColumn& side);

}  // namespace strelvane::app
