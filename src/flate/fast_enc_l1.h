// Level-1 match finder: one table of 32,768 positions keyed on a hash of 5
// bytes, checking one candidate per position and skipping ahead faster the
// longer no match turns up.
#pragma once

#include <array>

#include "flate/fast_gen.h"

namespace strelvane::flate {

class fastEncL1 final : public fastEnc, public fastGen {
 public:
  void encode(tokens* dst, std::span<const uint8_t> src) override;
  void reset() override { resetGen(); }

 private:
  // Brings the position counter back down, keeping recent entries valid.
  void protectCur();

  std::array<tableEntry, 1 << 15> table_{};
};

}  // namespace strelvane::flate
