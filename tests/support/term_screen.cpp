/*
 * Keeps a small model of a terminal: rows of bytes and a zero-based cursor. Feed splits the output
 * into plain characters for put and escape sequences for control, and holds back a sequence whose
 * end has not arrived. Readers take copies under the same mutex, so one thread can feed while
 * another waits for text.
 */
#include "support/term_screen.h"

#include <algorithm>

#include "support/wait.h"

namespace strelvane::support {

void TermScreen::Feed(std::string_view bytes) {
  std::lock_guard lock(mu_);
  raw_ += bytes;
  std::string text = pending_ + std::string(bytes);
  pending_.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\x1b') {
      put(text[i]);
      continue;
    }
    // ESC [ parameters final-byte
    size_t end = i + 2;
    while (end < text.size() && !(text[end] >= '@' && text[end] <= '~')) ++end;
    if (i + 1 >= text.size() || end >= text.size()) {
      // Cut off before its final byte: "ESC[2" waits here until the next Feed brings "J", and the
      // two are parsed together.
      pending_ = text.substr(i);
      return;
    }
    control(std::string_view(text).substr(i + 2, end - i - 2), text[end]);
    i = end;
  }
}

void TermScreen::put(char ch) {
  if (ch == '\n') {
    ++row_;
    col_ = 0;
    return;
  }
  if (ch == '\r') {
    col_ = 0;
    return;
  }
  if (rows_.size() <= row_) rows_.resize(row_ + 1);
  std::string& r = rows_[row_];
  // The cursor may stand past the row's end after a move; blanks fill the gap.
  if (r.size() < col_) r.resize(col_, ' ');
  if (col_ < r.size()) {
    r[col_] = ch;
  } else {
    r += ch;
  }
  ++col_;
}

void TermScreen::control(std::string_view params, char final) {
  if (!params.empty() && params[0] == '?') return;  // cursor shown or hidden
  // The parameter at `index`, 0 when missing or empty: "5;12" gives 5 for index 0 and 12 for index
  // 1.
  auto number = [&](size_t index) {
    size_t start = 0;
    for (size_t k = 0; k < index; ++k) {
      start = params.find(';', start);
      if (start == std::string_view::npos) return 0;
      ++start;
    }
    int n = 0;
    for (size_t k = start; k < params.size() && params[k] != ';'; ++k) n = n * 10 + (params[k] - '0');
    return n;
  };
  switch (final) {
    case 'H':
      // Positions on the wire count from 1, and a missing or zero one means 1, so ESC[H goes to
      // row 0, column 0 here.
      row_ = static_cast<size_t>(std::max(number(0), 1) - 1);
      col_ = static_cast<size_t>(std::max(number(1), 1) - 1);
      break;
    case 'K':
      if (row_ < rows_.size() && rows_[row_].size() > col_) rows_[row_].resize(col_);
      break;
    case 'J':
      if (number(0) == 2) {
        // The cursor stays where it was; put makes the rows again as needed.
        rows_.clear();
        break;
      }
      if (row_ < rows_.size()) {
        if (rows_[row_].size() > col_) rows_[row_].resize(col_);
        rows_.resize(row_ + 1);
      }
      break;
    default:  // attributes
      break;
  }
}

std::string TermScreen::Text() const {
  std::lock_guard lock(mu_);
  std::vector<std::string> rows = rows_;
  // For a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row goes.
  for (std::string& r : rows) r.erase(r.find_last_not_of(' ') + 1);
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  std::string text;
  for (size_t i = 0; i < rows.size(); ++i) text += (i == 0 ? "" : "\n") + rows[i];
  return text;
}

std::string TermScreen::Raw() const {
  std::lock_guard lock(mu_);
  return raw_;
}

bool TermScreen::WaitFor(const std::string& needle, std::chrono::milliseconds timeout) const {
  // Takes no lock itself: Text locks `mu_` on each look, and holding it here would deadlock.
  return Eventually([&] { return Text().find(needle) != std::string::npos; }, timeout);
}

}  // namespace strelvane::support
