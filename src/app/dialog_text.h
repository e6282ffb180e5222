// The text of the menu and its dialogs laid out for the terminal's width:
// long texts wrap at words, never inside one, and no line reaches the
// terminal's last column, where the console would wrap it.
#pragma once

#include <string>
#include <string_view>

namespace strelvane::app {

// The columns the menu and its dialogs lay out in: the terminal's, less the
// last one.
int dialogWidth();

// `text` word-wrapped (ui::reflow: a word longer than a line keeps a line of
// its own, uncut) after a margin of one blank, each line in the attribute
// `style` (none when empty) and ended by a new line.
std::string paragraph(std::string_view text, std::string_view style = {});

// A prompt: `text` wrapped as a paragraph, its last line followed by " > "
// and no new line, where the answer is typed.
std::string prompt(std::string_view text);

// `lead`, then `note` (dim) word-wrapped into the columns right of it, each
// further line indented as far. When that leaves fewer than 16 columns, the
// lead stands alone (its trailing blanks dropped) and the note goes on the
// lines below, indented by `below`. The lines joined by "\n", none at the end.
std::string hanging(std::string lead, std::string_view note, int below);

}  // namespace strelvane::app
