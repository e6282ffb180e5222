// What File does the same way on every platform: it owns its handle, moves
// it on, and closes it on the way out.
#include <utility>

#include "sys/file.h"

namespace strelvane::sys {

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, -1)), path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    (void)close();
    handle_ = std::exchange(other.handle_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

File::~File() { (void)close(); }

}  // namespace strelvane::sys
