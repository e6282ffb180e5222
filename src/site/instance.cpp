/*
 * Keeps the first draw, value or error, in a static initialised once across threads.
 */
#include "site/instance.h"

#include "sys/random.h"

namespace strelvane::site {

const Result<std::string>& instanceID() {
  static const Result<std::string> id = sys::RandomID();
  return id;
}

}  // namespace strelvane::site
