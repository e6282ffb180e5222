#include "sys/thread_priority.h"

#include <sys/resource.h>
#include <unistd.h>

namespace strelvane::sys {

void lowerThreadPriority(int niceness) {
  // On Linux the niceness belongs to the thread, named by its thread ID.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), niceness);
}

}  // namespace strelvane::sys
