/*
 * Runs open, write, sync, close and rename in that order, and reports the first step that failed.
 */
#include "app/replace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace strelvane::app {
namespace {

Error osError(const std::string& what, const std::filesystem::path& path, int err) {
  return Error(what + " " + path.string() + ": " + std::strerror(err));
}

// Writes all of `text` to `fd`; false with errno set on failure.
bool writeAll(int fd, std::string_view text) {
  // write may take only part of the text, so the loop goes on with the rest.
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of 0 bytes sets no errno; without this the caller would report a stale one.
      if (n == 0) errno = EIO;
      return false;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

Error replaceFile(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::path tmp = path;
  tmp += ".tmp";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return osError("open", tmp, errno);
  const bool written = writeAll(fd, text);
  // Each errno is copied at once, since the fsync and close that follow may overwrite it.
  const int writeErr = errno;
  // The new text must be on disk before it replaces the old one.
  const bool synced = written && ::fsync(fd) == 0;
  const int syncErr = errno;
  // Reached after a failed write or sync too, so the descriptor is closed on every path.
  const bool closed = ::close(fd) == 0;
  const int closeErr = errno;
  Error err;
  if (!written) {
    err = osError("write", tmp, writeErr);
  } else if (!synced) {
    err = osError("sync", tmp, syncErr);
  } else if (!closed) {
    err = osError("close", tmp, closeErr);
  } else if (::rename(tmp.c_str(), path.c_str()) != 0) {
    err = osError("rename", path, errno);
  }
  // Also covers a failed rename, which leaves the temporary file behind.
  if (err) ::unlink(tmp.c_str());
  return err;
}

}  // namespace strelvane::app
