// A full disk on demand: while a FileSizeLimit lives, no file of this process
// grows past the given size (the write that would fails with "File too
// large"), so that a test can make a file's write fail without filling a disk.
#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace strelvane::support {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes);
  // Puts the previous limit and the signal's action back.
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  struct sigaction oldAction_ {};  // SIGXFSZ, ignored meanwhile so that the write fails instead
};

}  // namespace strelvane::support
