// Keyboard input. One buffered reader over standard input serves the menu,
// the dialogs, the history view and the close pause, so that lines fed ahead
// through a pipe are never lost between them. Keys typed at a terminal while
// no prompt was shown (during a match, say) are dropped before the next
// prompt instead: they were meant for no question that is asked now.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "sys/file.h"

namespace strelvane::app {

class lineReader {
 public:
  explicit lineReader(int fd = sys::kStandardInput) : fd_(fd) {}

  // The next line without its "\n" (a last line without one counts too);
  // none when the input ended or failed before anything was read. Only the
  // first kMaxLine bytes of a longer line are kept; the rest of it is read
  // and dropped, so a huge paste cannot exhaust memory.
  std::optional<std::string> next();

  // On a terminal, drops what was typed and not yet taken: the terminal's
  // pending input and what this reader holds. Input that is not a terminal
  // is kept whole.
  void discardTypedAhead();

  static constexpr size_t kMaxLine = 64 * 1024;

 private:
  int fd_;
  std::array<char, 4096> buf_{};
  size_t begin_ = 0, end_ = 0;  // the unread part of buf_
};

// The one reader over standard input, made on first use. Tests replace it
// with a reader over a pipe of their own.
lineReader& stdinReader();

// discardTypedAhead of the shared reader; called just before a prompt is
// drawn, so that what is typed once it shows is kept.
void discardTypedAhead();

// One line from the shared reader with white space trimmed at both ends;
// "0" when the input has ended and nothing was read, so that every menu and
// dialog takes the end of input as "back" or "quit".
std::string readLine();

// `text` without Unicode white space at either end.
std::string trimSpace(std::string_view text);

// A decimal integer as typed at a prompt: an optional sign and digits only;
// none for anything else, or a number out of range.
std::optional<long long> parseDecimal(std::string_view text);

}  // namespace strelvane::app
