/*
 * Appends a line to a file with a single write and reports the step that failed.
 */
#include "app/append_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace strelvane::app {

Error appendLine(const std::filesystem::path& path, std::string_view line) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return Error("open " + path.string() + ": " + std::strerror(errno));
  ssize_t n;
  // An interrupted write has written nothing, so repeating it cannot duplicate the line.
  do {
    n = ::write(fd, line.data(), line.size());
  } while (n < 0 && errno == EINTR);
  Error err;
  if (n < 0) {
    err = Error("write " + path.string() + ": " + std::strerror(errno));
  } else if (static_cast<size_t>(n) != line.size()) {
    // The rest is not written later, since another writer's line could already stand in between.
    err = Error("write " + path.string() + ": short write");
  }
  ::close(fd);
  return err;
}

}  // namespace strelvane::app
