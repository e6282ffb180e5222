// Windows keeps no permission bits: the `mode` arguments are not used. A file
// is opened so that others may still read, rename or delete it, as on Linux.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <optional>
#include <utility>

#include "sys/file.h"
#include "sys/random.h"
#include "sys/win32.h"

namespace strelvane::sys {
namespace {

// Files are read a piece of this size at a time.
constexpr DWORD kReadPiece = 64 << 10;
// The most one WriteFile call is given.
constexpr size_t kWritePiece = size_t{1} << 30;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The C runtime's standard streams carry bytes unchanged: in its text mode
// every "\n" written through std::cout would become "\r\n", and input would
// lose its "\r". Set before main, for every program linking this file.
[[maybe_unused]] const bool binaryStreams = [] {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  return true;
}();

Error osError(std::string_view step, const std::filesystem::path& path, DWORD err) {
  return Error(std::string(step) + " " + PathText(path) + ": " + SystemMessage(err));
}

bool isMissing(DWORD err) { return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND; }

// Writes all of `bytes` to `h`; false with the last error set on failure.
bool writeAll(HANDLE h, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD n = 0;
    if (!WriteFile(h, bytes.data(), static_cast<DWORD>(std::min(bytes.size(), kWritePiece)), &n, nullptr)) return false;
    if (n == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    bytes.remove_prefix(n);
  }
  return true;
}

// One read from `h`: the count, 0 at the end of input (a pipe whose writer
// has gone ends there too); nothing with the last error set on failure.
std::optional<DWORD> readOnce(HANDLE h, char* out, DWORD size) {
  DWORD n = 0;
  if (ReadFile(h, out, size, &n, nullptr)) return n;
  const DWORD err = GetLastError();
  if (err == ERROR_BROKEN_PIPE || err == ERROR_HANDLE_EOF) return 0;
  SetLastError(err);
  return std::nullopt;
}

// Reads `h` to its end, or to `limit` + 1 bytes; false with the last error
// set on failure.
bool readUpTo(HANDLE h, size_t limit, std::string& text) {
  while (text.size() <= limit) {
    const DWORD piece = static_cast<DWORD>(std::min<size_t>(kReadPiece, limit + 1 - text.size()));
    const size_t had = text.size();
    text.resize(had + piece);
    const auto n = readOnce(h, text.data() + had, piece);
    text.resize(had + n.value_or(0));
    if (!n) return false;
    if (*n == 0) break;
  }
  return true;
}

bool isFolder(const std::filesystem::path& dir) {
  const DWORD attrs = GetFileAttributesW(dir.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Creates `dir` alone; an existing folder counts as made. False with the
// last error set otherwise.
bool makeDir(const std::filesystem::path& dir) {
  if (CreateDirectoryW(dir.c_str(), nullptr)) return true;
  if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
  if (isFolder(dir)) return true;
  SetLastError(ERROR_ALREADY_EXISTS);  // something else stands there
  return false;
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
    DeleteFileW(file->path().c_str());
    return Fail(err);
  }
  return file->path();
}

// The standard handle behind the C runtime's descriptor `fd`.
HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

bool isConsole(HANDLE h) {
  DWORD mode = 0;
  return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}

// Console input is read as UTF-16 and handed on as UTF-8, whatever the
// console's code page; what does not fit the caller's buffer waits here for
// the next read.
std::mutex consoleMu;
std::string consolePending;  // guarded by consoleMu

Result<size_t> readConsole(HANDLE h, std::span<char> out) {
  std::lock_guard lock(consoleMu);
  while (consolePending.empty()) {
    wchar_t buf[1024];
    DWORD n = 0;
    if (!ReadConsoleW(h, buf, static_cast<DWORD>(std::size(buf)), &n, nullptr)) {
      return Fail("read: " + SystemMessage(GetLastError()));
    }
    // Ctrl-Z typed at the start of a line ends the input, as cmd.exe's own
    // programs take it. A read cut short by Ctrl-C returns nothing: it is
    // tried again, as an interrupted read on Linux.
    if (n > 0 && buf[0] == 0x1a) return 0;
    std::string text = Narrow(std::wstring_view(buf, n));
    // The console ends a line with "\r\n"; the program's lines end with "\n".
    for (size_t pos; (pos = text.find("\r\n")) != std::string::npos;) text.erase(pos, 1);
    consolePending = std::move(text);
  }
  const size_t n = std::min(out.size(), consolePending.size());
  std::copy_n(consolePending.begin(), n, out.begin());
  consolePending.erase(0, n);
  return n;
}

}  // namespace

Result<File> File::create(const std::filesystem::path& path, unsigned) {
  const HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
  if (h == INVALID_HANDLE_VALUE) return Fail(osError("open", path, GetLastError()));
  return File(reinterpret_cast<intptr_t>(h), path);
}

Result<File> File::createUnique(const std::filesystem::path& dir, std::string_view prefix, unsigned) {
  // A name already taken is tried again with other digits; with 128 random
  // bits a second clash means something other than chance. CREATE_NEW fails
  // for any name already there, a link included.
  for (int attempt = 0;; ++attempt) {
    auto id = RandomID();
    if (!id) return Fail(Error::Wrap("create a file in " + PathText(dir) + ": ", id.error()));
    const std::filesystem::path path = dir / Widen(std::string(prefix) + *id);
    const HANDLE h =
        CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) return File(reinterpret_cast<intptr_t>(h), path);
    const DWORD err = GetLastError();
    if ((err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) || attempt > 0) {
      return Fail(osError("create", path, err));
    }
  }
}

Error File::write(std::string_view bytes) {
  if (!writeAll(reinterpret_cast<HANDLE>(handle_), bytes)) return osError("write", path_, GetLastError());
  return {};
}

Error File::sync() {
  if (!FlushFileBuffers(reinterpret_cast<HANDLE>(handle_))) return osError("sync", path_, GetLastError());
  return {};
}

Error File::close() {
  if (handle_ == -1) return {};
  const auto h = reinterpret_cast<HANDLE>(std::exchange(handle_, -1));
  if (!CloseHandle(h)) return osError("close", path_, GetLastError());
  return {};
}

Error makeDirs(const std::filesystem::path& dir, unsigned mode) {
  if (dir.empty() || makeDir(dir)) return {};
  if (GetLastError() != ERROR_PATH_NOT_FOUND || dir.parent_path() == dir) {
    return osError("mkdir", dir, GetLastError());
  }
  if (Error e = makeDirs(dir.parent_path(), mode)) return e;
  if (makeDir(dir)) return {};
  return osError("mkdir", dir, GetLastError());
}

Error replaceFile(const std::filesystem::path& path, std::string_view text, unsigned mode) {
  auto written = writeBeside(path, text, "." + Narrow(path.filename().native()) + ".", mode);
  if (!written) return written.error();
  if (!MoveFileExW(written->c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const Error err = osError("rename", path, GetLastError());
    DeleteFileW(written->c_str());
    return err;
  }
  return {};
}

Error createFile(const std::filesystem::path& path, std::string_view text, std::string_view tempPrefix,
                 unsigned mode) {
  auto written = writeBeside(path, text, tempPrefix, mode);
  if (!written) return written.error();
  // Without MOVEFILE_REPLACE_EXISTING the move fails when anything stands
  // at `path`: the look and the move are one step.
  if (MoveFileExW(written->c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) return {};
  const DWORD err = GetLastError();
  DeleteFileW(written->c_str());
  if (err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS) {
    return Error(kFileExists, "create " + PathText(path) + ": " + SystemMessage(err));
  }
  return osError("rename", path, err);
}

Error appendFile(const std::filesystem::path& path, std::string_view line, unsigned) {
  // Opened for appending alone, every write lands at the end of the file as
  // one piece, whatever other writers do.
  const HANDLE h = CreateFileW(path.c_str(), FILE_APPEND_DATA, kShareAll, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
  if (h == INVALID_HANDLE_VALUE) return osError("open", path, GetLastError());
  DWORD n = 0;
  Error err;
  if (!WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &n, nullptr)) {
    err = osError("write", path, GetLastError());
  } else if (n != line.size()) {
    err = Error("write " + PathText(path) + ": short write");
  }
  CloseHandle(h);
  return err;
}

Result<std::string> readFile(const std::filesystem::path& path, size_t limit) {
  const HANDLE h =
      CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    if (isMissing(err)) return Fail(Error(kFileMissing, osError("open", path, err).text()));
    return Fail(osError("open", path, err));
  }
  std::string text;
  const bool read = readUpTo(h, limit, text);
  const DWORD err = GetLastError();
  CloseHandle(h);
  if (!read) return Fail(osError("read", path, err));
  if (text.size() > limit) {
    return Fail(Error(kFileTooLarge, PathText(path) + " is larger than " + std::to_string(limit) + " bytes"));
  }
  return text;
}

Result<size_t> readSome(int fd, std::span<char> out) {
  const HANDLE h = handleOf(fd);
  if (isConsole(h)) return readConsole(h, out);
  const auto n = readOnce(h, out.data(), static_cast<DWORD>(std::min<size_t>(out.size(), kReadPiece)));
  if (!n) return Fail("read: " + SystemMessage(GetLastError()));
  return static_cast<size_t>(*n);
}

Result<std::string> readStandardInput() {
  std::string text;
  char buf[kReadPiece];
  for (;;) {
    const auto n = readSome(kStandardInput, buf);
    if (!n) return Fail("reading standard input: " + n.error().text());
    if (*n == 0) return text;
    text.append(buf, *n);
  }
}

Error writeStandardOutput(std::string_view bytes) {
  const HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
  if (isConsole(h)) {
    // The console takes UTF-16 whatever its code page.
    const std::wstring text = Widen(bytes);
    for (std::wstring_view rest = text; !rest.empty();) {
      DWORD n = 0;
      if (!WriteConsoleW(h, rest.data(), static_cast<DWORD>(std::min<size_t>(rest.size(), 1 << 14)), &n, nullptr) ||
          n == 0) {
        return Error("writing standard output: " + SystemMessage(GetLastError()));
      }
      rest.remove_prefix(n);
    }
    return {};
  }
  if (!writeAll(h, bytes)) return Error("writing standard output: " + SystemMessage(GetLastError()));
  return {};
}

}  // namespace strelvane::sys
