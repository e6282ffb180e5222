// Text layout by display width. Widths are terminal columns: escapes ending
// in "m" take none, characters below U+1100 and the box-drawing, block and
// geometric shapes U+2500-U+25FF take one, everything else (Japanese text,
// the ellipsis "…") two.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace strelvane::ui {

// The display width of `text` (invalid UTF-8 bytes count as U+FFFD: two).
int vis(std::string_view text);

// `text` followed by spaces up to width n; never cut.
std::string padR(std::string_view text, int n);

// left, at least one space, right: right flush at width n.
std::string lr(std::string_view left, std::string_view right, int n);

// (n - vis(text)) / 2 spaces, then the text; nothing on the right.
std::string center(std::string_view text, int n);

// " ── label ───…", exactly n columns (wider only when the label is), dim.
std::string rule(std::string_view label, int n);

// `text` when it fits in n columns, otherwise the longest prefix that leaves
// room for the current ellipsis glyph, followed by it. Meant for plain text:
// each character of an escape counts as one column and no reset is added.
std::string trunc(std::string_view text, int n);

// Greedy word wrap to width n: words split at Unicode white space, a word
// wider than n cut by `trunc`. An empty or all-blank text gives one empty line.
std::vector<std::string> wrap(std::string_view text, int n);

// Word wrap for texts a player must be able to read whole (menu notes,
// messages that carry an address): each "\n"-separated paragraph wrapped like
// `wrap`, but a word wider than n stays uncut on a line of its own, and
// Japanese text may also break where a wide character meets another
// character (never before a closing mark such as "。" or ")", nor after an
// opening one). An empty paragraph gives an empty line.
std::vector<std::string> reflow(std::string_view text, int n);

// A line cut at n columns for a console n columns wide, so that the console
// never wraps it: the line itself when it fits; otherwise its characters up
// to the last that fits whole (a wide one that would straddle the edge is
// left out), with the escapes among them, and a reset at the end when an
// attribute is still open there. No ellipsis.
std::string clip(std::string_view text, int n);

// n copies of `glyph`.
std::string repeat(std::string_view glyph, int n);

}  // namespace strelvane::ui
