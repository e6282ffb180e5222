// The line under each lane's picture: the chunk count in the workload's own
// units (requests, bytes hashed, numbers sieved...).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace strelvane::ui {

// The units text for `kind`; empty for a kind without units.
std::string readout(std::string_view kind, uint64_t chunks, double rate);

}  // namespace strelvane::ui
