/*
 * Lifts the soft descriptor limit to the hard one, which needs no privilege, and reports the
 * result as an int.
 */
#include "sys/open_files.h"

#include <sys/resource.h>

#include <climits>

namespace strelvane::sys {

int raiseOpenFileLimit() {
  rlimit r{};
  if (getrlimit(RLIMIT_NOFILE, &r) != 0) return 1024;
  if (r.rlim_cur < r.rlim_max) {
    rlimit raised = r;
    raised.rlim_cur = r.rlim_max;
    // `r` changes only on success, so a refused raise reports the old soft limit.
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) r = raised;
  }
  if (r.rlim_cur == RLIM_INFINITY || r.rlim_cur > static_cast<rlim_t>(INT_MAX)) return INT_MAX;
  return static_cast<int>(r.rlim_cur);
}

}  // namespace strelvane::sys
