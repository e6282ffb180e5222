/*
 * Cuts raw reads of a file descriptor into lines, and lines into trimmed text or numbers. Bytes
 * read past a newline stay in the reader's buffer for the next call, so all users of standard
 * input have to share the one reader.
 */
#include "app/read_line.h"

#include <charconv>

#include "base/text.h"
#include "sys/console_input.h"

namespace strelvane::app {

std::optional<std::string> lineReader::next() {
  std::string line;
  bool any = false;
  for (;;) {
    if (begin_ == end_) {
      const Result<size_t> n = sys::readSome(fd_, buf_);
      if (!n || *n == 0) break;  // end of input or a read error: what was read so far
      begin_ = 0;
      end_ = *n;
    }
    any = true;
    size_t stop = begin_;
    while (stop < end_ && buf_[stop] != '\n') ++stop;
    // Never underflows, since no append exceeds it; at 0 the scan still runs on to the newline.
    const size_t room = kMaxLine - line.size();
    line.append(buf_.data() + begin_, std::min(stop - begin_, room));
    if (stop < end_) {
      begin_ = stop + 1;
      return line;
    }
    begin_ = end_;
  }
  // Tells an empty line, which is returned, from input that ended at once.
  if (!any) return std::nullopt;
  return line;
}

void lineReader::discardTypedAhead() {
  if (sys::discardPendingInput(fd_)) begin_ = end_;
}

lineReader& stdinReader() {
  static lineReader reader;
  return reader;
}

std::string trimSpace(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    size_t pos = begin;
    if (!IsSpace(DecodeUtf8(text, pos))) break;
    begin = pos;
  }
  size_t end = begin;
  for (size_t pos = begin; pos < text.size();) {
    // Moves past each character that is not white space, so inner blanks stay and "a b  " ends
    // after "b".
    if (!IsSpace(DecodeUtf8(text, pos))) end = pos;
  }
  return std::string(text.substr(begin, end - begin));
}

std::optional<long long> parseDecimal(std::string_view text) {
  // from_chars takes a "-" but no "+"; a "+" may lead only digits.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) return std::nullopt;
  }
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first other character; without the end check "12x" would read as 12.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

void discardTypedAhead() { stdinReader().discardTypedAhead(); }

std::string readLine() {
  const std::optional<std::string> line = stdinReader().next();
  if (!line) return "0";
  return trimSpace(*line);
}

}  // namespace strelvane::app
