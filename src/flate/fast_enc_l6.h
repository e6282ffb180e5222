// Level-6 match finder: a table keyed on 4 bytes plus a table keyed on 7
// bytes holding the two newest positions per slot; it tries several
// candidates, the distance of the previous match, and a longer match found
// from the end of each match.
#pragma once

#include <array>

#include "flate/fast_gen.h"

namespace strelvane::flate {

class fastEncL6 final : public fastEnc, public fastGen {
 public:
  void encode(tokens* dst, std::span<const uint8_t> src) override;
  void reset() override { resetGen(); }

 private:
  void protectCur();

  std::array<tableEntry, 1 << 15> table_{};
  std::array<tableEntryPrev, 1 << 15> bTable_{};
};

}  // namespace strelvane::flate
