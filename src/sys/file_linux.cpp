#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "sys/file.h"
#include "sys/random.h"

namespace strelvane::sys {
namespace {

// Files are read a piece of this size at a time.
constexpr size_t kReadPiece = 64 << 10;

Error osError(std::string_view step, const std::filesystem::path& path, int err) {
  return Error(std::string(step) + " " + path.string() + ": " + std::strerror(err));
}

// Writes all of `bytes` to `fd`; false with errno set on failure.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Reads `fd` to its end, or to `limit` + 1 bytes; false with errno set on
// failure.
bool readUpTo(int fd, size_t limit, std::string& text) {
  while (text.size() <= limit) {
    const size_t piece = std::min(kReadPiece, limit + 1 - text.size());
    const size_t had = text.size();
    text.resize(had + piece);
    const ssize_t n = ::read(fd, text.data() + had, piece);
    text.resize(had + static_cast<size_t>(std::max<ssize_t>(n, 0)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
  }
  return true;
}

bool isFolder(const std::filesystem::path& dir) {
  struct stat st {};
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates `dir` alone; an existing folder counts as made.
bool makeDir(const std::filesystem::path& dir, unsigned mode) {
  if (::mkdir(dir.c_str(), static_cast<mode_t>(mode)) == 0) return true;
  if (errno != EEXIST) return false;
  return isFolder(dir);  // errno stays EEXIST for something else there
}

// Moves `from` to `to` unless something stands at `to`. The kernel's
// no-replace rename makes the look and the move one step, so that of two
// processes creating the same file at once only one can succeed; a file
// system without it gets the look followed by the rename.
Error moveIfFree(const std::filesystem::path& from, const std::filesystem::path& to) {
  const Error taken(kFileExists, "create " + to.string() + ": " + std::strerror(EEXIST));
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno == EEXIST) return taken;
  if (errno != EINVAL && errno != ENOSYS) return osError("rename", to, errno);
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) return taken;
  if (errno != ENOENT) return osError("stat", to, errno);
  if (::rename(from.c_str(), to.c_str()) != 0) return osError("rename", to, errno);
  return {};
}

// Writes `text` into a new unique file beside `path`, synced and closed:
// the file's path, or the error of the step that failed (the file gone).
Result<std::filesystem::path> writeBeside(const std::filesystem::path& path, std::string_view text,
                                          std::string_view prefix, unsigned mode) {
  const std::filesystem::path dir = path.parent_path();
  auto file = File::createUnique(dir.empty() ? std::filesystem::path(".") : dir, prefix, mode);
  if (!file) return Fail(file.error());
  Error err = file->write(text);
  if (!err) err = file->sync();
  const Error closed = file->close();
  if (!err) err = closed;
  if (err) {
    ::unlink(file->path().c_str());
    return Fail(err);
  }
  return file->path();
}

}  // namespace

Result<File> File::create(const std::filesystem::path& path, unsigned mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return Fail(osError("open", path, errno));
  return File(fd, path);
}

Result<File> File::createUnique(const std::filesystem::path& dir, std::string_view prefix, unsigned mode) {
  // A name already taken is tried again with other digits; with 128 random
  // bits a second clash means something other than chance.
  for (int attempt = 0;; ++attempt) {
    auto id = RandomID();
    if (!id) return Fail(Error::Wrap("create a file in " + dir.string() + ": ", id.error()));
    const std::filesystem::path path = dir / (std::string(prefix) + *id);
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd >= 0) return File(fd, path);
    if (errno != EEXIST || attempt > 0) return Fail(osError("create", path, errno));
  }
}

Error File::write(std::string_view bytes) {
  if (!writeAll(static_cast<int>(handle_), bytes)) return osError("write", path_, errno);
  return {};
}

Error File::sync() {
  if (::fsync(static_cast<int>(handle_)) != 0) return osError("sync", path_, errno);
  return {};
}

Error File::close() {
  if (handle_ < 0) return {};
  const int fd = static_cast<int>(std::exchange(handle_, -1));
  if (::close(fd) != 0) return osError("close", path_, errno);
  return {};
}

Error makeDirs(const std::filesystem::path& dir, unsigned mode) {
  if (dir.empty() || makeDir(dir, mode)) return {};
  if (errno != ENOENT || dir.parent_path() == dir) return osError("mkdir", dir, errno);
  if (Error e = makeDirs(dir.parent_path(), mode)) return e;
  if (makeDir(dir, mode)) return {};
  return osError("mkdir", dir, errno);
}

Error replaceFile(const std::filesystem::path& path, std::string_view text, unsigned mode) {
  auto written = writeBeside(path, text, "." + path.filename().string() + ".", mode);
  if (!written) return written.error();
  if (::rename(written->c_str(), path.c_str()) != 0) {
    const Error err = osError("rename", path, errno);
    ::unlink(written->c_str());
    return err;
  }
  return {};
}

Error createFile(const std::filesystem::path& path, std::string_view text, std::string_view tempPrefix,
                 unsigned mode) {
  auto written = writeBeside(path, text, tempPrefix, mode);
  if (!written) return written.error();
  const Error err = moveIfFree(*written, path);
  if (err) ::unlink(written->c_str());
  return err;
}

Error appendFile(const std::filesystem::path& path, std::string_view line, unsigned mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return osError("open", path, errno);
  ssize_t n;
  do {
    n = ::write(fd, line.data(), line.size());
  } while (n < 0 && errno == EINTR);
  Error err;
  if (n < 0) {
    err = osError("write", path, errno);
  } else if (static_cast<size_t>(n) != line.size()) {
    err = Error("write " + path.string() + ": short write");
  }
  ::close(fd);
  return err;
}

Result<std::string> readFile(const std::filesystem::path& path, size_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    if (err == ENOENT) return Fail(Error(kFileMissing, osError("open", path, err).text()));
    return Fail(osError("open", path, err));
  }
  std::string text;
  const bool read = readUpTo(fd, limit, text);
  const int err = errno;
  ::close(fd);
  if (!read) return Fail(osError("read", path, err));
  if (text.size() > limit) {
    return Fail(Error(kFileTooLarge, path.string() + " is larger than " + std::to_string(limit) + " bytes"));
  }
  return text;
}

Result<size_t> readSome(int fd, std::span<char> out) {
  for (;;) {
    const ssize_t n = ::read(fd, out.data(), out.size());
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return Fail(std::string("read: ") + std::strerror(errno));
  }
}

Result<std::string> readStandardInput() {
  std::string text;
  if (!readUpTo(STDIN_FILENO, text.max_size() - kReadPiece, text)) {
    return Fail(std::string("reading standard input: ") + std::strerror(errno));
  }
  return text;
}

Error writeStandardOutput(std::string_view bytes) {
  if (!writeAll(STDOUT_FILENO, bytes))
    return Error(std::string("writing standard output: ") + std::strerror(errno));
  return {};
}

}  // namespace strelvane::sys
