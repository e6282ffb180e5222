/*
 * Writes a digest as text by handing its bytes to HexEncode.
 */
#include "engine/digest.h"

#include "base/hex.h"

namespace strelvane::engine {

std::string String(const Hash& h) { return HexEncode(h); }

}  // namespace strelvane::engine
