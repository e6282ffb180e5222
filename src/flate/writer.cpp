/*
 * Checks the level before a writer exists, then passes writing, closing and resetting to the one
 * compressor it owns.
 */
#include "flate/writer.h"

#include <string>

namespace strelvane::flate {

Result<std::unique_ptr<Writer>> Writer::New(std::vector<uint8_t>* dst, int level) {
  if (level < -2 || level > 9) {
    return Fail("flate: invalid compression level " + std::to_string(level) + ": want value in range [-2, 9]");
  }
  // Levels -2, -1 and 0 pass the range test above and end here, with the other error text.
  if (level != 1 && level != 6) {
    return Fail("flate: compression level " + std::to_string(level) + " is not supported: want 1 or 6");
  }
  auto w = std::unique_ptr<Writer>(new Writer(dst, level));
  return w;
}

Result<size_t> Writer::Write(std::span<const uint8_t> p) { return d_.write(p); }

Error Writer::Close() { return d_.close(); }

void Writer::Reset(std::vector<uint8_t>* dst) {
  d_.reset(dst);
  d_.fillWindow(dict_);
}

}  // namespace strelvane::flate
