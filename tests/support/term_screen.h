// A terminal as far as our screens drive it, for tests that read what a
// player would see: text lands at the cursor; cursor moves (ESC[H,
// ESC[row;colH), erasures (ESC[K, ESC[J, ESC[2J), new lines and carriage
// returns take effect; attributes and cursor visibility are dropped.
// Columns are counted in bytes, which is exact for the renderer's whole-line
// writes from column 1.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace strelvane::support {

class TermScreen {
 public:
  // Applies output as a terminal would; safe from any thread.
  void Feed(std::string_view bytes);
  // The rows as shown, blanks at the ends of rows and empty rows at the
  // bottom trimmed, joined with "\n".
  std::string Text() const;
  // Everything fed so far, escapes included.
  std::string Raw() const;
  // Waits until Text() contains `needle`; false after `timeout`.
  bool WaitFor(const std::string& needle, std::chrono::milliseconds timeout) const;

 private:
  void put(char ch);
  void control(std::string_view params, char final);

  mutable std::mutex mu_;
  std::vector<std::string> rows_;
  size_t row_ = 0, col_ = 0;
  std::string raw_;
  std::string pending_;  // an escape sequence cut between two writes
};

}  // namespace strelvane::support
