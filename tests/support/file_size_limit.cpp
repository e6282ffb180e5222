/*
 * Ignores SIGXFSZ before lowering the limit, as its default action ends the process; the
 * destructor undoes both in reverse order.
 */
#include "support/file_size_limit.h"

#include <stdexcept>

namespace strelvane::support {

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, &oldAction_);
  getrlimit(RLIMIT_FSIZE, &old_);
  // The hard limit stays, so the soft one can be raised again without privileges.
  const rlimit limit{bytes, old_.rlim_max};
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("cannot limit the file size");
}

FileSizeLimit::~FileSizeLimit() {
  setrlimit(RLIMIT_FSIZE, &old_);
  sigaction(SIGXFSZ, &oldAction_, nullptr);
}

}  // namespace strelvane::support
