// The line under each lane's picture: the chunk count in the workload's own
// units (requests, bytes hashed, numbers sieved...); and a rate alone in those
// units, for tables of results.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace strelvane::ui {

// The units text for `kind`; empty for a kind without units.
std::string readout(std::string_view kind, uint64_t chunks, double rate);

// A rate of `rate` chunks a second in the units of `kind`: "600 req/s",
// "4.0 MiB/s", "75.5M numbers/s", "327.7k reads/s", "100.0 ns/hop". Empty
// for a kind without units, and for memlat at rate 0 (no time per hop).
std::string rateReadout(std::string_view kind, double rate);

}  // namespace strelvane::ui
