#include "server/open_files.h"

#include <algorithm>

namespace strelvane::server {

int ConnectionLimit(int option, int openFiles) {
  if (option > 0) return option;
  return std::max(1, openFiles - kReservedFiles);
}

}  // namespace strelvane::server
