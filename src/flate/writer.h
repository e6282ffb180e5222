// Writer: a raw DEFLATE stream encoder at level 1 or 6 writing into a memory
// buffer. The bytes it produces for a given input are fixed by its design and
// identical on every machine; a reset writer produces exactly the bytes of a
// new one.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/error.h"
#include "flate/compressor.h"

namespace strelvane::flate {

class Writer {
 public:
  // A writer at `level` appending to `*dst`. Levels outside −2 … 9 are an
  // error; levels other than 1 and 6 are not provided.
  static Result<std::unique_ptr<Writer>> New(std::vector<uint8_t>* dst, int level);

  // Compresses p; a full window is encoded once more input arrives or at
  // Close. After Close it fails with "flate: closed writer".
  Result<size_t> Write(std::span<const uint8_t> p);
  // Encodes what is left and ends the stream. Later calls return no error.
  Error Close();
  // Starts a new stream into `*dst`, forgetting everything of the old one.
  void Reset(std::vector<uint8_t>* dst);

  // The match finder, for tests of its position counter.
  fastGen& finderForTest() { return d_.finder(); }

 private:
  Writer(std::vector<uint8_t>* dst, int level) : d_(dst, level) {}

  compressor d_;
  std::vector<uint8_t> dict_;  // preset dictionary; always empty here
};

}  // namespace strelvane::flate
