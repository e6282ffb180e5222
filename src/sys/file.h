// File helpers: every write carried out whole or failed with the step and
// the file named; a whole file replaced so that no reader ever sees it half
// written; a file created only where none is; a line appended in one write;
// a small file read with a bound; the standard streams as plain bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"

namespace strelvane::sys {

// The file to read is not there (readFile).
inline constexpr ErrorKind kFileMissing{"file missing"};
// Something already stands where a file was to be created (createFile).
inline constexpr ErrorKind kFileExists{"file exists"};
// The file to read is larger than the reader's bound (readFile).
inline constexpr ErrorKind kFileTooLarge{"file too large"};

// A file open for writing, closed when the object goes. Each error names the
// step and the file: "write PATH: reason".
class File {
 public:
  // Creates `path`, or empties it when it is there, for writing; `mode` is
  // the permission bits of a new file before the umask.
  static Result<File> create(const std::filesystem::path& path, unsigned mode);
  // Creates a new file in `dir` named `prefix` and 32 random hexadecimal
  // digits: exclusively (never an existing file, never through a symbolic
  // link), with the permission bits `mode` before the umask.
  static Result<File> createUnique(const std::filesystem::path& dir, std::string_view prefix, unsigned mode);

  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  ~File();

  const std::filesystem::path& path() const { return path_; }
  // Writes all of `bytes`, however many system writes that takes.
  Error write(std::string_view bytes);
  // Puts what was written on stable storage.
  Error sync();
  // Closes the file; once closed, does nothing.
  Error close();

 private:
  File(intptr_t handle, std::filesystem::path path) : handle_(handle), path_(std::move(path)) {}
  intptr_t handle_ = -1;  // the system's handle of the open file; -1 once closed
  std::filesystem::path path_;
};

// Creates `dir` and its missing parents, each with the permission bits `mode`
// before the umask; an existing folder is fine. "mkdir DIR: reason".
Error makeDirs(const std::filesystem::path& dir, unsigned mode = 0755);

// Replaces the whole of `path` with `text`: written to a new uniquely named
// file beside it (see File::createUnique; `mode` before the umask), synced,
// then renamed over `path`. On failure `path` is as it was and the temporary
// file is gone; the error names the step and the file.
Error replaceFile(const std::filesystem::path& path, std::string_view text, unsigned mode = 0644);

// Creates `path` holding `text` only when nothing stands there: written to a
// new uniquely named file beside it (`tempPrefix` and random digits, `mode`
// before the umask), synced, then moved to `path` in one step that fails when
// something is there already (an error of kind kFileExists, that file left as
// it is). No temporary file survives a failure.
Error createFile(const std::filesystem::path& path, std::string_view text, std::string_view tempPrefix,
                 unsigned mode);

// Appends `line` to `path` (created when missing, `mode` before the umask)
// with one write, so that lines of several writers never interleave or split.
Error appendFile(const std::filesystem::path& path, std::string_view line, unsigned mode = 0644);

// The whole of the small file `path`, reading no more than `limit` + 1 bytes:
// a longer file is an error of kind kFileTooLarge, a missing one of kind
// kFileMissing.
Result<std::string> readFile(const std::filesystem::path& path, size_t limit);

// The descriptor of standard input, for readSome.
inline constexpr int kStandardInput = 0;
// One read of at most `out.size()` bytes from the open descriptor `fd`,
// repeated when a signal cut it short: the count read, 0 at the end of input.
Result<size_t> readSome(int fd, std::span<char> out);

// Standard input to its end, as bytes: "reading standard input: reason".
Result<std::string> readStandardInput();
// Writes all of `bytes` to standard output: "writing standard output: reason".
Error writeStandardOutput(std::string_view bytes);

}  // namespace strelvane::sys
