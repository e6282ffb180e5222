/*
 * Lays out dialog text as strings for the caller to print. Each function takes the width from
 * dialogWidth when called, so a resized terminal affects the next text, and subtracts its own
 * margin or lead before wrapping.
 */
#include "app/dialog_text.h"

#include <vector>

#include "sys/console.h"
#include "ui/color.h"
#include "ui/layout.h"

namespace strelvane::app {
namespace {

// The fewest columns a note is wrapped into beside its lead.
constexpr int kMinNoteWidth = 16;

}  // namespace

int dialogWidth() { return sys::termWidth() - 1; }

std::string paragraph(std::string_view text, std::string_view style) {
  std::string out;
  // On 80 columns dialogWidth is 79, which leaves 78 for the text after the margin.
  for (const std::string& line : ui::reflow(text, dialogWidth() - 1)) {
    out += " " + (style.empty() ? line : ui::c(style, line)) + "\n";
  }
  return out;
}

std::string prompt(std::string_view text) {
  // " > " and the cursor after it stay short of the last column too.
  const std::vector<std::string> lines = ui::reflow(text, dialogWidth() - 4);
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) out += " " + lines[i] + (i + 1 < lines.size() ? "\n" : " > ");
  return out;
}

std::string hanging(std::string lead, std::string_view note, int below) {
  int indent = ui::vis(lead);
  // With a width of 79, a lead of 63 columns leaves 16 and the note stays beside it; one of 64
  // moves it below.
  if (!note.empty() && dialogWidth() - indent < kMinNoteWidth) {
    // For a lead of blanks only, npos + 1 is 0 and the whole lead is erased.
    lead.erase(lead.find_last_not_of(' ') + 1);
    lead += "\n" + std::string(static_cast<size_t>(below), ' ');
    indent = below;
  }
  std::string text = lead;
  const std::vector<std::string> lines = ui::reflow(note, dialogWidth() - indent);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += "\n" + std::string(static_cast<size_t>(indent), ' ');
    text += ui::c(ui::dim, lines[i]);
  }
  return text;
}

}  // namespace strelvane::app
