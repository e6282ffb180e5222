// The big table: 2^27 64-bit entries (1 GiB) shared read-only by the memory
// bandwidth and random-read workloads, optionally with one copy per memory
// node. Entries come in blocks of 256: each block starts from its own seed,
// so blocks can be filled independently and in parallel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "base/error.h"

namespace strelvane::engine {

inline constexpr size_t kBigTableEntries = size_t{1} << 27;
inline constexpr uint64_t kBigTableMask = kBigTableEntries - 1;
inline constexpr size_t kBigTableBlock = 256;

// The mixing step from one entry of a block to the next.
constexpr uint64_t bigStep(uint64_t x) {
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCD;
  x ^= x >> 29;
  x *= 0xC4CEB9FE1A85EC53;
  return x ^ (x >> 32);
}

// Where the copies of the big table go. Set by the program before the first
// preparation; without one, exactly one ordinary copy is built with no
// free-memory check.
struct Placement {
  int Nodes = 1;  // memory nodes to place copies on
  // One copy of `count` entries on `node`, or an error.
  std::function<Result<std::shared_ptr<uint64_t[]>>(size_t count, int node)> Alloc;
  std::function<int()> Node;  // the node the calling thread runs on
  // Free memory in bytes, or nothing when the figure is unknown.
  std::function<std::optional<uint64_t>()> Available;
};

struct bigTables {
  // One array of kBigTableEntries per node, all with the same values; a node
  // whose allocation failed shares the first node's array.
  std::vector<std::shared_ptr<const uint64_t[]>> copies;
  std::function<int()> node;  // current node index; constant 0 with one copy
  Error err;                  // the build error; no copies when set

  // The copy for the calling thread's node (copy 0 for an index out of
  // range), or null when the table could not be built.
  const uint64_t* local() const;
};

// Sets the placement used by the first build of the shared big table.
void SetPlacement(Placement placement);

// The shared big table, built on the first call with the placement set
// before it; the same object, error included, ever after.
const bigTables& SharedBigTables();

// The first step of the shared table on its own: the free-memory check and
// the allocation of the copies, which PrepareBigTables then fills; later
// calls return at once.
void ReserveBigTables();

// Builds the shared big table unless `stop` is requested first: the fill
// looks at it every 2 MiB of each thread's range. A cut fill publishes
// nothing (the memory stays reserved) and the next call fills again from the
// start. True once the table is built.
bool PrepareBigTables(const std::stop_token& stop);

// A new big table built with `placement` (none: one ordinary copy). Behind
// SharedBigTables; callable on its own for a table with a different placement.
bigTables buildBigTables(const Placement* placement);

// Fills the blocks lo>>8 up to (not including) hi>>8 of `t`.
void fillBig(uint64_t* t, uint64_t lo, uint64_t hi);

}  // namespace strelvane::engine
