/*
 * Redirects standard output at the descriptor level and feeds the shared input reader from a pipe.
 */
#include "support/live_console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "app/read_line.h"
#include "support/temp_dir.h"

namespace strelvane::support {

LiveConsole::LiveConsole(std::filesystem::path file) : file_(std::move(file)) {
  // Text still buffered belongs to the old output, so it must leave before the switch.
  std::fflush(stdout);
  savedOut_ = dup(STDOUT_FILENO);
  const int out = open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  dup2(out, STDOUT_FILENO);
  close(out);
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) == 0) {
    input_ = ends[0];
    keys_ = ends[1];
  }
  app::stdinReader() = app::lineReader(input_);
}

LiveConsole::~LiveConsole() {
  app::stdinReader() = app::lineReader();
  if (keys_ >= 0) close(keys_);
  if (input_ >= 0) close(input_);
  // Flushed while the descriptor still leads to the file, or the last text would land on the real
  // output.
  std::fflush(stdout);
  dup2(savedOut_, STDOUT_FILENO);
  close(savedOut_);
}

void LiveConsole::type(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(keys_, text.data(), text.size());
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

void LiveConsole::endInput() {
  if (keys_ >= 0) close(keys_);
  // Marks the end as closed, so the destructor does not close it twice.
  keys_ = -1;
}

std::string LiveConsole::screen() const { return ReadFile(file_); }

}  // namespace strelvane::support
